// Keyed look-ups in the rating tables and the field readers of rating.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rating/rating.h"
#include "rating/rating_text.h"
#include "setup/weight.h"

namespace {

// Opens a table and its index, finds `key` (blank-padded to the index's key
// length) and reads the record it points to.  Both files are closed again.
template <size_t N>
Lookup read_keyed(const std::string& dbf, const std::string& ndx, const std::string& key,
                  RatingRecord<N>* out) {
  out->blank();
  out->field_count = 0;
  TableHandle t;
  if (db_open_fit(dbf.c_str(), N, &t) != DB_OK) return Lookup::no_table;
  uint8_t count = 0;
  if (db_info(t, nullptr, nullptr, nullptr, nullptr, &count, out->fields) != DB_OK) {
    db_close(t);
    return Lookup::no_table;
  }
  out->field_count = count;
  IndexHandle x;
  if (ndx_open(ndx.c_str(), &x) != DB_OK) {
    db_close(t);
    return Lookup::no_index;
  }
  int key_length = 0;
  bool numeric = false;
  // A numeric index cannot hold these text keys: it is the wrong index.
  if (ndx_info(x, &key_length, &numeric) != DB_OK || numeric || key_length < 1 ||
      key_length > kMaxKeyLength) {
    ndx_close(x);
    db_close(t);
    return Lookup::no_index;
  }
  char k[kMaxKeyLength + 1];
  std::memset(k, ' ', sizeof k);
  std::memcpy(k, key.data(), std::min(key.size(), static_cast<size_t>(key_length)));
  k[key_length] = '\0';
  int32_t record = 0;
  Lookup result = Lookup::not_found;
  uint8_t deleted = 0;
  if (ndx_find(x, k, &record) == DB_OK && record > 0 &&
      db_read(t, static_cast<uint32_t>(record), out->image, &deleted) == DB_OK)
    result = Lookup::found;
  else
    out->blank();
  ndx_close(x);
  db_close(t);
  return result;
}

}  // namespace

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

Lookup find_zip_zone(const char* code, const char* zip, ZoneRecord* out) {
  const std::string c = fixed_text(code, 3);
  return read_keyed(c + "ZZ.DBF", c + "ZZ.NDX", zip_prefix(zip), out);
}

Lookup find_zone(const char* code, const char* zone, ZoneRecord* out) {
  const std::string c = fixed_text(code, 3);
  return read_keyed(c + "ZONE.DBF", c + "ZONE.NDX", zone_key(zone), out);
}

Lookup find_price(const char* code, const char* zone, int weight, PriceRecord* out) {
  const std::string c = fixed_text(code, 3);
  return read_keyed(c + "ZP.DBF", c + "ZP.NDX", price_key(zone, weight), out);
}

std::string field_text(const char* name, int width, int field_count,
                       const FieldDescriptor* fields, const char* image) {
  char buf[256];
  if (width < 1) width = 1;
  if (width > 253) width = 253;
  get_field(name, width, buf, field_count, fields, image);
  std::string s(buf);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

double field_number(const char* name, int field_count, const FieldDescriptor* fields,
                    const char* image) {
  return number_value(field_text(name, 253, field_count, fields, image));
}

int field_integer(const char* name, int field_count, const FieldDescriptor* fields,
                  const char* image) {
  return integer_value(field_text(name, 253, field_count, fields, image).c_str());
}
