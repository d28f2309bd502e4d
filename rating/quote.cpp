// The quote of every carrier for one parcel.
#include "rating/quote.h"

#include "dbase/record_view.h"
#include "dbase/table_face.h"
#include "rating/rate.h"
#include "rating/rating_text.h"

// Walks the index rather than the table, which gives the key order. The list is emptied first, so
// a failed open leaves no old codes in it.
Lookup carrier_codes(std::vector<std::string>* codes) {
  codes->clear();
  DbTable table;
  if (table.open_fit("VOKCAR.DBF", kCarrierRecordSize) != DB_OK) return Lookup::no_table;
  DbIndex index;
  if (index.open("VOKCAR.NDX") != DB_OK || index.numeric()) return Lookup::no_index;
  // Bounds both the record numbers taken from the index and the walk: with 10 records the steps
  // run from 0 to 36, at most 37 entries.
  const uint32_t count = table.count();
  std::string key(static_cast<size_t>(index.key_length()), '\0');
  int32_t record = 0;
  std::vector<char> image(kCarrierRecordSize, ' ');
  ndx_top(index.handle());
  // A damaged index cannot walk for ever: no more steps than twice its records.
  for (uint32_t steps = 0; steps <= 2 * count + 16 && ndx_next(index.handle(), key.data(), &record) == DB_OK;
       ++steps) {
    uint8_t deleted = 0;
    if (record < 1 || static_cast<uint32_t>(record) > count ||
        table.read(static_cast<uint32_t>(record), image.data(), &deleted) != DB_OK || deleted)
      continue;
    const std::string c = RecordView(table.fields(), image.data()).text("SHIPPED");
    if (!c.empty()) codes->push_back(c);
  }
  return Lookup::found;
}

std::vector<CarrierQuote> quote_carriers(const RatingLookups& lookups, const std::vector<std::string>& codes,
                                         const QuoteParcel& parcel, const std::string& proposed) {
  std::vector<CarrierQuote> quotes;
  // Shared by all the carriers. rate() returns a reference into it that the next call overwrites,
  // so each quote copies what it needs within its own turn.
  RatingWork work;
  ParcelInput in;
  in.propose_zone = true;
  in.zip = parcel.zip;
  in.state = parcel.state;
  in.weight = parcel.weight;
  in.oversize = parcel.oversize;
  CarrierQuote* cheapest = nullptr;
  for (const std::string& code : codes) {
    in.carrier = code;
    const RateResult& r = rate(lookups, in, work);
    CarrierQuote q;
    q.carrier = code;
    q.proposed = !proposed.empty() && code == proposed;
    if (r.status != RateStatus::carrier_missing && r.status != RateStatus::zip_zone_missing)
      q.zone = trimmed(r.zone);
    // A parcel without weight is charged nothing, as parcel entry charges it.
    q.rated = r.status == RateStatus::ok || r.status == RateStatus::no_weight;
    // An overweight parcel can have a charge in `r`, but it is not rated, so its quote keeps 0 and
    // gets the refusal text instead.
    if (q.rated) {
      q.charge = r.charge;
      q.cost = r.cost;
    } else if (const char* why = rate_message(r, true)) {
      q.refusal = why;
    }
    quotes.push_back(q);
  }
  // Done after the loop because push_back may move the quotes and leave a pointer dangling. The
  // strict comparison keeps the first of equals: of 5.00, 4.50 and 4.50 the second is marked.
  for (CarrierQuote& q : quotes)
    if (q.rated && (cheapest == nullptr || q.charge < cheapest->charge)) cheapest = &q;
  if (cheapest) cheapest->cheapest = true;
  return quotes;
}
