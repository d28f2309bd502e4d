// Keyed look-ups in the rating tables and the field readers of rating.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbase/number.h"
#include "dbase/table_face.h"
#include "platform/dos.h"
#include "rating/rating.h"
#include "rating/rating_text.h"

namespace {

// Opens a table and its index, finds `key` (blank-padded to the index's key
// length) and reads the record it points to.  Both files are closed again.
template <size_t N>
Lookup read_keyed(const std::string& dbf, const std::string& ndx, const std::string& key,
                  RatingRecord<N>* out) {
  // Emptied before anything can fail, so no early return leaves the record of an earlier look-up
  // in `out`.
  out->blank();
  out->clear_fields();
  DbTable table;
  // The table comes before the index, so when both are missing the caller hears of the table.
  if (table.open_fit(dbf.c_str(), N) != DB_OK) return Lookup::no_table;
  if (!out->take_fields(table.fields().fields)) return Lookup::no_table;
  DbIndex index;
  // A numeric index cannot hold these text keys: it is the wrong index.
  if (index.open(ndx.c_str()) != DB_OK || index.numeric()) return Lookup::no_index;
  char k[kMaxKeyLength + 1] = {};
  // A key that cannot be made for this index counts as an index fault, not as a missing record.
  if (make_field_key(key, 'C', false, index.key_length(), k) != 0) return Lookup::no_index;
  int32_t record = 0;
  uint8_t deleted = 0;
  // The record number is tested before the cast to unsigned, so zero or a negative one never
  // reaches the read.
  if (index.find(k, &record) == DB_OK && record > 0 &&
      table.read(static_cast<uint32_t>(record), out->image, &deleted) == DB_OK)
    return Lookup::found;
  // The read goes straight into out->image, so it is blanked again. A failed read ends here too
  // and looks the same as a missing key.
  out->blank();
  return Lookup::not_found;
}

}  // namespace

// Null does not prove success: a ZIP without a carrier also gives null, because propose_carrier
// then falls back to the default carrier.
const char* lookup_message(RatingTable table, Lookup result) {
  if (result == Lookup::found) return nullptr;
  switch (table) {
    case RatingTable::zip_carrier:
      if (result == Lookup::no_table) return "Cannot Open VOKZC.DBF";
      if (result == Lookup::no_index) return "Cannot Open VOKZC.NDX";
      return nullptr;
    case RatingTable::carrier:
      if (result == Lookup::no_table) return "Cannot Open VOKCAR.DBF";
      if (result == Lookup::no_index) return "Cannot Open VOKCAR.NDX";
      return "Carrier Not Found";
    case RatingTable::zip_zone:
      if (result == Lookup::no_table) return "Cannot Open Zone File";
      if (result == Lookup::no_index) return "Cannot Open Zone Index";
      return "Zip-Zone Not Found";
    case RatingTable::zone:
      if (result == Lookup::no_table) return "Cannot Open Zone File";
      if (result == Lookup::no_index) return "Cannot Open Zone Index";
      return "Zone Not Found";
    case RatingTable::price:
      if (result == Lookup::no_table) return "Cannot Open Price File";
      if (result == Lookup::no_index) return "Cannot Open Price Index";
      return "Price Not Found";
  }
  return nullptr;
}

Lookup find_zip_carrier(const char* zip, ZipCarrierRecord* out) {
  return read_keyed("VOKZC.DBF", "VOKZC.NDX", zip_prefix(zip), out);
}

Lookup find_carrier(const char* code, CarrierRecord* out) {
  return read_keyed("VOKCAR.DBF", "VOKCAR.NDX", fixed_text(code, 3), out);
}

// Each carrier has its own files, named by its code: "ABC" reads ABCZZ.DBF through ABCZZ.NDX. Only
// three characters count, so rate() turns longer codes away before it gets here.
Lookup find_zip_zone(const char* code, const char* zip, ZoneRecord* out) {
  const std::string c = fixed_text(code, 3);
  return read_keyed(c + "ZZ.DBF", c + "ZZ.NDX", zip_prefix(zip), out);
}

Lookup find_zone(const char* code, const char* zone, ZoneRecord* out) {
  const std::string c = fixed_text(code, 3);
  return read_keyed(c + "ZONE.DBF", c + "ZONE.NDX", zone_key(zone), out);
}

// The weight is part of the key. rate() passes the priced weight, which oversize and the zone's
// rules can make differ from the parcel's own.
Lookup find_price(const char* code, const char* zone, int weight, PriceRecord* out) {
  const std::string c = fixed_text(code, 3);
  return read_keyed(c + "ZP.DBF", c + "ZP.NDX", price_key(zone, weight), out);
}

Lookup find_services(const char* code, ServicesRecord* out) {
  out->blank();
  out->clear_fields();
  const std::string name = fixed_text(code, 3) + "MCM.DBF";
  // Must come before the open: entry charges take not_found as a carrier without extra services
  // and go on, but fail on no_table.
  if (!dos_exists(name)) return Lookup::not_found;
  DbTable table;
  uint8_t deleted = 0;
  // There is no index here; the services are record 1. A table without a readable first record is
  // therefore reported as no_table.
  if (table.open_fit(name.c_str(), kServicesRecordSize) != DB_OK || !out->take_fields(table.fields().fields) ||
      table.read(1, out->image, &deleted) != DB_OK) {
    out->blank();
    return Lookup::no_table;
  }
  return Lookup::found;
}

