// The rating tables held in memory for the audit answer every look-up as
// the files do.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixture.h"
#include "rating/rating.h"
#include "rating/table_cache.h"

namespace {

using namespace rating_test;
using TableCacheTest = RatingTest;

int max_inter(const ZoneRecord& zone) { return zone_rules(zone).max_inter; }

TEST_F(TableCacheTest, LookupsAnswerAsTheFiles) {
  // Zone 5 three times (the index finds the first), zone 6 indexed past the
  // table's end and at another zone's record, zone 7 once, zone 8 missing.
  make_table("XYZZONE.DBF", {{"ZONE", 'C', 4, 0}, {"MAXINTER", 'N', 3, 0}},
             {{{"ZONE", "   5"}, {"MAXINTER", "10"}},
              {{"ZONE", "   5"}, {"MAXINTER", "20"}},
              {{"ZONE", "   7"}, {"MAXINTER", "70"}},
              {{"ZONE", "   5"}, {"MAXINTER", "30"}}});
  make_index("XYZZONE.NDX", "XYZZONE.DBF", {"ZONE"}, 4);
  IndexHandle x;
  ASSERT_EQ(ndx_open("XYZZONE.NDX", &x), 0);
  ASSERT_EQ(ndx_add(x, "   6", 9), 0);
  ASSERT_EQ(ndx_add(x, "   6", 3), 0);
  ASSERT_EQ(ndx_close(x), 0);

  RatingTableCache cache;
  for (const char* zone : {"5", "6", "7", "8"}) {
    ZoneRecord from_file, from_cache;
    const Lookup a = find_zone("XYZ", zone, &from_file);
    const Lookup b = cache.lookups().zone("XYZ", zone, &from_cache);
    EXPECT_EQ(a == Lookup::found && !from_file.blank_start(4), b == Lookup::found && !from_cache.blank_start(4))
        << zone;
    EXPECT_EQ(max_inter(from_file), max_inter(from_cache)) << zone;
  }
}

TEST_F(TableCacheTest, DemoHistoryRatedAsByTheFiles) {
  copy_demo(true);
  const TableRecords history = read_active_records("DATA/VOKH.DBF");
  ASSERT_GT(history.images.size(), 100u);
  // A lowered weight limit, so that some parcels now rate as 0.00.
  update_record("UPSZONE.DBF", 3, {{"MAXINTER", "2"}});
  RatingTableCache cache;
  for (size_t r = 0; r < history.images.size(); ++r) {
    std::string by_file = history.images[r], by_cache = history.images[r];
    rate_parcel(history.count(), history.fields.data(), by_file.data());
    rate_parcel_with(cache.lookups(), history.count(), history.fields.data(), by_cache.data());
    ASSERT_EQ(by_file, by_cache) << "active record " << r + 1;
  }
}

}  // namespace
