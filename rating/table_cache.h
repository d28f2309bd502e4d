// The rating tables read once and kept in memory, for rating many parcels
// (the audit of a whole table): each table is read in full on its first
// look-up, through its index, and answers every later look-up as the files
// would, record for record.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <string>

#include "rating/rating.h"

struct CachedTable;

class RatingTableCache {
 public:
  // `open_lock`, when given, is held while a table is read from its files:
  // caches that work side by side on threads share it, as the file layer's
  // table of open files is one for the whole program.
  explicit RatingTableCache(std::mutex* open_lock = nullptr);
  ~RatingTableCache();
  RatingTableCache(const RatingTableCache&) = delete;
  RatingTableCache& operator=(const RatingTableCache&) = delete;

  // Look-ups for rate() and rate_parcel_with; valid while the cache lives.
  const RatingLookups& lookups() const { return lookups_; }

 private:
  // The tables of one carrier, each read when first needed.
  struct CarrierTables {
    std::unique_ptr<CachedTable> zip_zone, zone, price;
    std::unique_ptr<ServicesRecord> services;
    Lookup services_found = Lookup::not_found;
  };
  CarrierTables& carrier_tables(const char* code);
  Lookup services(const char* code, ServicesRecord* out);

  std::unique_ptr<CachedTable> load(const std::string& dbf, const std::string& ndx, size_t record_size);

  std::mutex* open_lock_;
  RatingLookups lookups_;
  std::unique_ptr<CachedTable> carriers_, zip_carriers_;
  std::unordered_map<uint32_t, CarrierTables> tables_;  // by the code's three bytes
  // The carriers looked up last, latest first: a history holds the
  // parcels of a few carriers.
  struct Recent {
    uint32_t code = 0;  // its three bytes
    CarrierTables* tables = nullptr;
  };
  std::array<Recent, 4> recent_;
};
