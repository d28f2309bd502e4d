#include "rating/table_cache.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dbase/table_face.h"
#include "rating/rating_text.h"

namespace {

// Each field list a cache holds gets a number of its own, never given twice
// in a run, so that records and field slots can tell it from any other.
uint64_t new_list_id() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

// The keys of a table read once, each with the record it finds: an open
// hash table of fixed-length keys, built once and only read from then on.
class KeyTable {
 public:
  void build(size_t length, const std::vector<std::pair<std::string, size_t>>& entries) {
    length_ = length;
    size_t places = 16;
    while (places < 2 * entries.size()) places *= 2;
    mask_ = places - 1;
    slots_.assign(places, -1);
    keys_.clear();
    records_.clear();
    for (const auto& [key, record] : entries) {
      size_t at = hash(key.data()) & mask_;
      while (slots_[at] >= 0) at = (at + 1) & mask_;
      slots_[at] = static_cast<int32_t>(records_.size());
      keys_ += key;
      records_.push_back(record);
    }
    keys_.append(8, '\0');  // so that the last key can be read eight bytes at a time
  }
  // The record of a key of the table's length (held in at least eight
  // bytes), or -1.
  long find(const char* key) const {
    if (slots_.empty()) return -1;
    for (size_t at = hash(key) & mask_;; at = (at + 1) & mask_) {
      const int32_t i = slots_[at];
      if (i < 0) return -1;
      if (same_key(keys_.data() + static_cast<size_t>(i) * length_, key))
        return static_cast<long>(records_[static_cast<size_t>(i)]);
    }
  }

 private:
  bool same_key(const char* a, const char* b) const {
    if (length_ > 8) return std::memcmp(a, b, length_) == 0;
    // Short keys (carrier codes, zones, prices): one word each.
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    const uint64_t mask = length_ == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * length_)) - 1;
    return ((x ^ y) & mask) == 0;
  }
  uint64_t hash(const char* key) const {
    // Eight bytes at a time, each step mixing every bit into the low ones
    // that pick the place.
    const auto mix = [](uint64_t h) {
      h ^= h >> 33;
      h *= 0xFF51AFD7ED558CCDull;
      h ^= h >> 33;
      h *= 0xC4CEB9FE1A85EC53ull;
      return h ^ (h >> 33);
    };
    uint64_t h = length_;
    size_t i = 0;
    for (; i + 8 <= length_; i += 8) {
      uint64_t w;
      std::memcpy(&w, key + i, 8);
      h = mix(h ^ w);
    }
    uint64_t w = 0;
    std::memcpy(&w, key + i, length_ - i);
    return mix(h ^ w);
  }

  size_t length_ = 0, mask_ = 0;
  std::vector<int32_t> slots_;  // index into the keys, -1 for an empty place
  std::string keys_;            // the keys one after the other
  std::vector<size_t> records_;
};

}  // namespace

struct CachedTable {
  Lookup status = Lookup::no_table;  // found: the table and its index were read
  int key_length = 0;
  std::vector<FieldDescriptor> fields;
  uint64_t list_id = new_list_id();
  std::vector<std::string> records;  // record images, record 1 first
  KeyTable by_key;                   // key -> the lowest record number's image

  template <size_t N>
  Lookup find(std::string_view key, RatingRecord<N>* out) const {
    const long at = status == Lookup::found ? index_of(key) : -1;
    if (at < 0 || !out->take_fields(fields, list_id)) {
      out->blank();
      if (status == Lookup::no_table || !out->take_fields(fields, list_id)) return Lookup::no_table;
      if (status != Lookup::found) return status;
      return at == kNoKey ? Lookup::no_index : Lookup::not_found;
    }
    const std::string& image = records[static_cast<size_t>(at)];
    const size_t n = std::min(N, image.size());
    std::memcpy(out->image, image.data(), n);
    std::memset(out->image + n, ' ', N - n);
    out->record = static_cast<uint32_t>(at + 1);
    return Lookup::found;
  }

 private:
  static constexpr long kNoKey = -2;  // the key cannot be made: no index fits
  long index_of(std::string_view key) const {
    char k[kMaxKeyLength + 1] = {};
    if (make_field_key(key, 'C', false, key_length, k) != 0) return kNoKey;
    return by_key.find(k);
  }
};

namespace {

// The carrier code as fixed_text(code, 3) gives it.
std::array<char, 3> carrier_tables_key(const char* code) {
  std::array<char, 3> c = {' ', ' ', ' '};
  for (size_t i = 0; i < 3 && code != nullptr && code[i] != '\0'; ++i) c[i] = code[i];
  return c;
}

std::unique_ptr<CachedTable> load_table(const std::string& dbf, const std::string& ndx, size_t record_size) {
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
  std::vector<std::pair<std::string, size_t>> entries;
  entries.reserve(lowest.size());
  for (const auto& [k, r] : lowest) entries.emplace_back(k, static_cast<size_t>(r - 1));
  t->by_key.build(static_cast<size_t>(t->key_length), entries);
  t->status = Lookup::found;
  return t;
}

}  // namespace

std::unique_ptr<CachedTable> RatingTableCache::load(const std::string& dbf, const std::string& ndx,
                                                   size_t record_size) {
  if (open_lock_ == nullptr) return load_table(dbf, ndx, record_size);
  const std::lock_guard<std::mutex> hold(*open_lock_);
  return load_table(dbf, ndx, record_size);
}

RatingTableCache::RatingTableCache(std::mutex* open_lock) : open_lock_(open_lock) {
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
    return carriers_->find(std::string_view(carrier_tables_key(code).data(), 3), out);
  };
  lookups_.zone = [this](const char* code, const char* zone, ZoneRecord* out) {
    CarrierTables& c = carrier_tables(code);
    if (!c.zone) {
      const std::string name = fixed_text(code, 3) + "ZONE";
      c.zone = load(name + ".DBF", name + ".NDX", kZoneRecordSize);
    }
    char key[4];
    zone_key_into(zone, key);
    return c.zone->find(std::string_view(key, sizeof key), out);
  };
  lookups_.price = [this](const char* code, const char* zone, int weight, PriceRecord* out) {
    CarrierTables& c = carrier_tables(code);
    if (!c.price) {
      const std::string name = fixed_text(code, 3) + "ZP";
      c.price = load(name + ".DBF", name + ".NDX", kPriceRecordSize);
    }
    char key[16];
    return c.price->find(std::string_view(key, price_key_into(zone, weight, key)), out);
  };
  lookups_.services = [this](const char* code, ServicesRecord* out) { return services(code, out); };
}

RatingTableCache::~RatingTableCache() = default;

RatingTableCache::CarrierTables& RatingTableCache::carrier_tables(const char* code) {
  const std::array<char, 3> c = carrier_tables_key(code);
  const uint32_t key = static_cast<uint32_t>(static_cast<unsigned char>(c[0])) << 16 |
                       static_cast<uint32_t>(static_cast<unsigned char>(c[1])) << 8 |
                       static_cast<unsigned char>(c[2]);
  for (Recent& r : recent_)
    if (r.tables != nullptr && r.code == key) return *r.tables;
  CarrierTables* tables = &tables_[key];  // map nodes stay where they are
  std::move_backward(recent_.begin(), recent_.end() - 1, recent_.end());
  recent_[0] = {key, tables};
  return *tables;
}

Lookup RatingTableCache::services(const char* code, ServicesRecord* out) {
  CarrierTables& c = carrier_tables(code);
  if (!c.services) {
    c.services = std::make_unique<ServicesRecord>();
    std::unique_lock<std::mutex> hold;
    if (open_lock_ != nullptr) hold = std::unique_lock<std::mutex>(*open_lock_);
    c.services_found = find_services(fixed_text(code, 3).c_str(), c.services.get());
    c.services->list_id = new_list_id();  // the record's fields never change from here on
  }
  out->copy_from(*c.services);
  return c.services_found;
}
