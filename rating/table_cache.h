// The rating tables read once and kept in memory, for rating many parcels
// (the audit of a whole table): each table is read in full on its first
// look-up, through its index, and answers every later look-up as the files
// would, record for record.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "rating/rating.h"

struct CachedTable;

class RatingTableCache {
 public:
  RatingTableCache();
  ~RatingTableCache();
  RatingTableCache(const RatingTableCache&) = delete;
  RatingTableCache& operator=(const RatingTableCache&) = delete;

  // Look-ups for rate_parcel_with; valid while the cache lives.
  const RatingLookups& lookups() const { return lookups_; }

 private:
  const CachedTable& table(const std::string& dbf, const std::string& ndx, size_t record_size);
  Lookup services(const char* code, ServicesRecord* out);

  RatingLookups lookups_;
  std::map<std::string, std::unique_ptr<CachedTable>> tables_;
  std::map<std::string, std::pair<Lookup, std::unique_ptr<ServicesRecord>>> services_;
};
