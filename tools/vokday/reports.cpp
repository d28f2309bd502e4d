// vokday outstanding and summary: what the history holds, for chasing
// receipts and for the desk's figures per day and carrier.
#include <algorithm>
#include <cstring>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "dbase/number.h"
#include "dbase/record_view.h"
#include "dbase/table_face.h"
#include "parcels/records.h"
#include "platform/dos.h"
#include "tools/vokday/vokday.h"
#include "tools/vokdb/csv.h"

namespace {

// The active parcels of the history, one callback a record.
template <typename Fn>
bool each_history_parcel(const DayEndPlace& place, Fn fn) {
  // False means that the table did not open or that a record could not be read. In the second case
  // fn has already run for the active records before it, so the caller must drop what it gathered.
  DbTable t;
  if (t.open_fit(place.paths.history.c_str(), kRecordImageSize) != DB_OK) {
    std::fprintf(stderr, "vokday: Cannot read %s\n", host_path(place.paths.history).c_str());
    return false;
  }
  std::string image(kRecordImageSize, ' ');
  for (uint32_t r = 1; r <= t.count(); ++r) {
    uint8_t deleted = 0;
    if (t.read(r, image.data(), &deleted) != DB_OK) {
      std::fprintf(stderr, "vokday: Cannot read record %u of %s\n", r, host_path(place.paths.history).c_str());
      return false;
    }
    if (deleted) continue;
    // Reads from the one image buffer, which the next pass of the loop overwrites, so fn has to
    // take the fields it wants during its own call.
    const auto text = [&](const char* name, int width) {
      return RecordView(t.fields(), static_cast<const char*>(image.data())).text(name, static_cast<size_t>(width));
    };
    fn(text);
  }
  return true;
}

double number(const std::string& text) { return read_number(text).value; }

}  // namespace

// Works in two passes: the first gathers a small row for each open receipt, then the rows are
// sorted and each one's record is read again for its line. Returns 2 when the history cannot be
// opened or read, otherwise 0, also when nothing is outstanding.
int vokday_outstanding(const DayEndPlace& place, const OutstandingOptions& options) {
  // A receipt to chase, as small as it can be kept (a million parcels with
  // three receipts each fit in 72 MB, a history's usual share in a few):
  // the rest of its line is read from its record again when it is shown.
  struct Row {
    // The fields take 4 + 4 + 1 + 14 = 23 bytes, padded to 24 to align the integers; three million
    // rows of 24 bytes are the 72 MB above.
    int32_t days;
    uint32_t record;
    uint8_t kind;  // 0 COD, 1 AOD, 2 CALLTAG
    char invoice[14];
  };
  // Indexed by Row::kind, so the order here must match its numbers.
  static const char* const kKinds[] = {"COD", "AOD", "CALLTAG"};
  std::vector<Row> rows;
  const long today = day_number(options.today);
  DbTable t;
  if (t.open_fit(place.paths.history.c_str(), kRecordImageSize) != DB_OK) {
    std::fprintf(stderr, "vokday: Cannot read %s\n", place.paths.history.c_str());
    return 2;
  }
  std::string image(kRecordImageSize, ' ');
  const auto text = [&](const char* name, int width) {
    return RecordView(t.fields(), static_cast<const char*>(image.data())).text(name, static_cast<size_t>(width));
  };
  // Gives 1 for an active record, 0 for a voided one and -1 after a failed read, which it has
  // already reported. It refills the shared image, so text() speaks of the record read last.
  const auto read = [&](uint32_t r) {
    uint8_t deleted = 0;
    if (t.read(r, image.data(), &deleted) == DB_OK) return deleted == 0 ? 1 : 0;
    std::fprintf(stderr, "vokday: Cannot read record %u of %s\n", r, place.paths.history.c_str());
    return -1;
  };
  for (uint32_t r = 1; r <= t.count(); ++r) {
    const int active = read(r);
    if (active < 0) return 2;
    if (active == 0) continue;
    const std::string date = text("MANIF_DATE", 8);
    if (!valid_date(date)) continue;  // not manifested: no age to chase it by
    const long days = today - day_number(date);
    // A negative limit turns the age test off. The limit itself is excluded: with 30, a parcel of
    // 30 days is passed over and one of 31 is kept.
    if (options.older >= 0 && days <= options.older) continue;
    if (!options.carrier.empty() && text("SHIPPED", 3) != options.carrier) continue;
    // The empty braces fill the invoice with zeros. At most 13 of its 14 bytes are copied over, so
    // it stays terminated for the strcmp in the sort.
    Row row{static_cast<int32_t>(days), r, 0, {}};
    const std::string invoice = text("INVOICE", 13);
    std::memcpy(row.invoice, invoice.data(), std::min<size_t>(invoice.size(), 13));
    // One parcel can give up to three rows, alike but for the kind. Any mark other than Y, a blank
    // included, counts as still open.
    if (number(text("COD_AMOUNT", 8)) > 0 && text("COD_PAID", 1) != "Y") rows.push_back(row);
    row.kind = 1;
    if (text("AOD", 1) == "Y" && text("AOD_RECEIV", 1) != "Y") rows.push_back(row);
    row.kind = 2;
    if (text("CALLTAG", 1) == "Y" && text("CT_RECEIVE", 1) != "Y") rows.push_back(row);
  }
  // Oldest first, then by invoice. Being stable, the sort leaves full ties in the order they were
  // gathered: by record, and within one parcel COD, AOD, CALLTAG.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.days != b.days) return a.days > b.days;
    return std::strcmp(a.invoice, b.invoice) < 0;
  });
  struct Line {
    std::string date, invoice, kind, carrier, name;
    long days;
    double amount;
    bool has_amount;
  };
  // The line of a row, from its record.
  const auto line_of = [&](const Row& row, Line* l) {
    if (read(row.record) < 0) return false;
    l->date = text("MANIF_DATE", 8);
    l->invoice = row.invoice;
    l->kind = kKinds[row.kind];
    l->carrier = text("SHIPPED", 3);
    l->name = text("NAME", 30);
    l->days = row.days;
    // Only COD rows carry an amount. The others get 0, which prints as an empty column and adds
    // nothing to the totals.
    l->has_amount = row.kind == 0;
    l->amount = l->has_amount ? number(text("COD_AMOUNT", 8)) : 0;
    return true;
  };
  Line r;
  if (options.csv) {
    std::printf("invoice,kind,manif_date,days,amount,carrier,name\r\n");
    for (const Row& row : rows) {
      // Earlier lines are already printed by now, so only the exit code and the message tell that
      // the list is incomplete.
      if (!line_of(row, &r)) return 2;
      std::printf("%s,%s,%s,%ld,%s,%s,%s\r\n", csv_field(r.invoice).c_str(), r.kind.c_str(), r.date.c_str(), r.days,
                  r.has_amount ? money(r.amount).c_str() : "", csv_field(r.carrier).c_str(),
                  csv_field(r.name).c_str());
    }
    return 0;
  }
  std::printf("Invoice       Kind     Shipped     Days      Amount  Carrier  Consignee\n");
  std::map<std::string, std::pair<int, double>> totals;
  for (const Row& row : rows) {
    if (!line_of(row, &r)) return 2;
    // Cuts YYYYMMDD into month, day and short year: 20261222 prints as 12/22/26.
    std::printf("%-13s %-7s  %s/%s/%s %5ld  %10s  %-7s  %s\n", r.invoice.c_str(), r.kind.c_str(),
                r.date.substr(4, 2).c_str(), r.date.substr(6, 2).c_str(), r.date.substr(2, 2).c_str(), r.days,
                r.has_amount ? money(r.amount).c_str() : "", r.carrier.c_str(), r.name.c_str());
    auto& t = totals[r.kind];
    ++t.first;
    t.second += r.amount;
  }
  std::printf("\n");
  // Listed by hand because the map would put AOD first. Looking up a kind without rows creates a
  // zero entry, so its line still appears, with 0 outstanding.
  for (const char* kind : {"COD", "AOD", "CALLTAG"}) {
    const auto& t = totals[kind];
    if (std::string(kind) == "COD")
      std::printf("%-7s  %d outstanding, %s to collect\n", kind, t.first, money(t.second).c_str());
    else
      std::printf("%-7s  %d outstanding\n", kind, t.first);
  }
  return 0;
}

int vokday_summary(const DayEndPlace& place, const SummaryOptions& options) {
  struct Sum {
    int parcels = 0;
    long weight = 0;
    double charges = 0, cost = 0;
    void add(const Sum& o) {
      parcels += o.parcels;
      weight += o.weight;
      charges += o.charges;
      cost += o.cost;
    }
  };
  // The map's key order is also the order of the report: by date, then by carrier.
  std::map<std::pair<std::string, std::string>, Sum> sums;  // (date, carrier)
  const bool ok = each_history_parcel(place, [&](auto text) {
    const std::string date = text("MANIF_DATE", 8);
    // Both ends are included. Dates as YYYYMMDD compare as text in calendar order; a blank date
    // sorts before them all, so a from date drops it, while without one it forms its own group.
    if ((!options.from.empty() && date < options.from) || (!options.to.empty() && date > options.to)) return;
    Sum& s = sums[{date, text("SHIPPED", 3)}];
    ++s.parcels;
    s.weight += read_number(text("WEIGHT", 3)).integer;
    s.charges += number(text("T_CHARGES", 10));
    s.cost += number(text("T_COST", 10));
  });
  // Nothing has been printed yet, so a failed read leaves no partial figures on standard output.
  if (!ok) return 2;
  Sum total;
  if (options.csv) std::printf("date,carrier,parcels,weight,charges,cost,margin\r\n");
  else std::printf("Date      Carrier  Parcels   Weight     Charges        Cost      Margin\n");
  for (const auto& [key, s] : sums) {
    total.add(s);
    if (options.csv)
      std::printf("%s,%s,%d,%ld,%s,%s,%s\r\n", csv_field(key.first).c_str(), csv_field(key.second).c_str(), s.parcels,
                  s.weight, money(s.charges).c_str(), money(s.cost).c_str(), money(s.charges - s.cost).c_str());
    else
      std::printf("%-8s  %-7s  %7d  %7ld  %10s  %10s  %10s\n", key.first.c_str(), key.second.c_str(), s.parcels,
                  s.weight, money(s.charges).c_str(), money(s.cost).c_str(), money(s.charges - s.cost).c_str());
  }
  // The CSV form has no total line, so that each row after its header is one date and carrier.
  if (!options.csv)
    std::printf("Total              %7d  %7ld  %10s  %10s  %10s\n", total.parcels, total.weight,
                money(total.charges).c_str(), money(total.cost).c_str(), money(total.charges - total.cost).c_str());
  return 0;
}
