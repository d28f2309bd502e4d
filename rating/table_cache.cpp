#include "rating/table_cache.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "dbase/table_face.h"
#include "rating/rating_text.h"

struct CachedTable {
  Lookup status = Lookup::no_table;  // found: the table and its index were read
  int key_length = 0;
  std::vector<FieldDescriptor> fields;
  size_t record_size = 0;
  std::vector<std::string> records;  // record images, record 1 first
  std::unordered_map<std::string, size_t> by_key;  // key -> the lowest record number's image

  template <size_t N>
  Lookup find(const std::string& key, RatingRecord<N>* out) const {
    out->blank();
    if (status == Lookup::no_table || !out->take_fields(fields)) return Lookup::no_table;
    if (status != Lookup::found) return status;
    char k[kMaxKeyLength + 1] = {};
    if (make_field_key(key, 'C', false, key_length, k) != 0) return Lookup::no_index;
    auto it = by_key.find(std::string(k, static_cast<size_t>(key_length)));
    if (it == by_key.end()) return Lookup::not_found;
    std::memcpy(out->image, records[it->second].data(), std::min(N, records[it->second].size()));
    return Lookup::found;
  }
};

namespace {

std::unique_ptr<CachedTable> load(const std::string& dbf, const std::string& ndx, size_t record_size) {
  auto t = std::make_unique<CachedTable>();
  DbTable table;
  if (table.open_fit(dbf.c_str(), record_size) != DB_OK) return t;
  t->fields = table.fields().fields;
  t->status = Lookup::no_index;
  DbIndex index;
  if (index.open(ndx.c_str()) != DB_OK || index.numeric()) return t;
  t->key_length = index.key_length();
  const uint32_t count = table.count();
  t->records.reserve(count);
  for (uint32_t r = 1; r <= count; ++r) {
    std::string image(record_size, ' ');
    uint8_t deleted = 0;
    if (table.read(r, image.data(), &deleted) != DB_OK) image.assign(record_size, ' ');
    t->records.push_back(std::move(image));
  }
  // The first entry of equal keys that ndx_find would give is the one of
  // the lowest record number; entries past the table's end find nothing.
  std::unordered_map<std::string, int32_t> lowest;
  std::string key(static_cast<size_t>(t->key_length), '\0');
  int32_t record = 0;
  const uint64_t bound = 2 * static_cast<uint64_t>(count) + 1024;  // a damaged index runs in circles
  ndx_top(index.handle());
  for (uint64_t steps = 0; steps < bound && ndx_next(index.handle(), key.data(), &record) == DB_OK; ++steps) {
    if (record < 1 || static_cast<uint32_t>(record) > count) continue;
    auto [it, fresh] = lowest.emplace(key, record);
    if (!fresh && record < it->second) it->second = record;
  }
  for (const auto& [k, r] : lowest) t->by_key[k] = static_cast<size_t>(r - 1);
  t->status = Lookup::found;
  return t;
}

}  // namespace

RatingTableCache::RatingTableCache() {
  lookups_.zip_carrier = [this](const char* zip, ZipCarrierRecord* out) {
    if (!zip_carriers_) zip_carriers_ = load("VOKZC.DBF", "VOKZC.NDX", kZoneRecordSize);
    return zip_carriers_->find(zip_prefix(zip), out);
  };
  lookups_.zip_zone = [this](const char* code, const char* zip, ZoneRecord* out) {
    CarrierTables& c = carrier_tables(code);
    if (!c.zip_zone) {
      const std::string name = fixed_text(code, 3) + "ZZ";
      c.zip_zone = load(name + ".DBF", name + ".NDX", kZoneRecordSize);
    }
    return c.zip_zone->find(zip_prefix(zip), out);
  };
  lookups_.carrier = [this](const char* code, CarrierRecord* out) {
    if (!carriers_) carriers_ = load("VOKCAR.DBF", "VOKCAR.NDX", kCarrierRecordSize);
    return carriers_->find(fixed_text(code, 3), out);
  };
  lookups_.zone = [this](const char* code, const char* zone, ZoneRecord* out) {
    CarrierTables& c = carrier_tables(code);
    if (!c.zone) {
      const std::string name = fixed_text(code, 3) + "ZONE";
      c.zone = load(name + ".DBF", name + ".NDX", kZoneRecordSize);
    }
    return c.zone->find(zone_key(zone), out);
  };
  lookups_.price = [this](const char* code, const char* zone, int weight, PriceRecord* out) {
    CarrierTables& c = carrier_tables(code);
    if (!c.price) {
      const std::string name = fixed_text(code, 3) + "ZP";
      c.price = load(name + ".DBF", name + ".NDX", kPriceRecordSize);
    }
    return c.price->find(price_key(zone, weight), out);
  };
  lookups_.services = [this](const char* code, ServicesRecord* out) { return services(code, out); };
}

RatingTableCache::~RatingTableCache() = default;

RatingTableCache::CarrierTables& RatingTableCache::carrier_tables(const char* code) {
  // The code as fixed_text(code, 3) gives it.
  char c[3] = {' ', ' ', ' '};
  for (size_t i = 0; i < 3 && code != nullptr && code[i] != '\0'; ++i) c[i] = code[i];
  if (last_ == nullptr || std::memcmp(c, last_code_, 3) != 0) {
    last_ = &tables_[std::string(c, 3)];  // map nodes stay where they are
    std::memcpy(last_code_, c, 3);
  }
  return *last_;
}

Lookup RatingTableCache::services(const char* code, ServicesRecord* out) {
  CarrierTables& c = carrier_tables(code);
  if (!c.services) {
    c.services = std::make_unique<ServicesRecord>();
    c.services_found = find_services(fixed_text(code, 3).c_str(), c.services.get());
  }
  out->copy_from(*c.services);
  return c.services_found;
}
