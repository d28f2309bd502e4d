// The rating core on the demo installation's tables: one result per parcel,
// a status for each refusal, and the one rule for typed weights.
#include <gtest/gtest.h>

#include "fixture.h"
#include "rating/rate.h"
#include "rating/table_cache.h"

namespace {

using namespace rating_test;
using RateTest = RatingTest;

// Part pounds round up, so 2.0001 bills as 3. A text starting with L or l bills as 1 whatever
// follows; empty, zero and negative texts give 0; an exponent, a leading blank or other letters
// give -1; a number too big for an int stops at 2147483647.
TEST(BillableWeight, TypedWeights) {
  const struct {
    const char* typed;
    int pounds;
  } cases[] = {{"0.0001", 1}, {".0001", 1}, {"0.5", 1}, {"2", 2}, {"2.0001", 3}, {"12.1", 13}, {"L", 1},
               {"l2", 1},     {"", 0},      {"0", 0},   {"-3", 0}, {"abc", -1},   {"1e3", -1},  {" 2", -1},
               {"99999999999999", 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(billable_weight(c.typed), c.pounds) << '"' << c.typed << '"';
}

// UPSX must be refused although its first three letters are a real carrier: the cache keys its
// tables by three bytes, so a longer code must not be cut down to UPS.
TEST_F(RateTest, StatusOfEachRefusal) {
  copy_demo();
  const struct {
    const char* carrier;
    const char* zip;
    const char* zone;  // nullptr: proposed from the ZIP
    int weight;
    RateStatus status;
    const char* message;
  } cases[] = {
      {"UPS", "14623", nullptr, 5, RateStatus::ok, nullptr},
      {"UPS", "14623", nullptr, 0, RateStatus::no_weight, nullptr},
      {"XYZ", "14623", nullptr, 5, RateStatus::carrier_missing, "Carrier Not Found"},
      {"UPSX", "14623", nullptr, 5, RateStatus::carrier_missing, "Carrier Not Found"},
      {"UPS", "M5H", nullptr, 5, RateStatus::zip_zone_missing, "Zip-Zone Not Found"},
      {"UPS", "14623", "9", 5, RateStatus::zone_missing, "Zone Not Found"},
      {"UPS", "14623", nullptr, 71, RateStatus::too_much_weight, "Too Much Weight"},
  };
  // One cache and one work area serve all the cases, so a result left over from an earlier parcel
  // would show in a later one.
  RatingTableCache cache;
  RatingWork work;
  for (const auto& c : cases) {
    ParcelInput in;
    in.carrier = c.carrier;
    in.zip = c.zip;
    in.propose_zone = c.zone == nullptr;
    in.zone = c.zone ? c.zone : "";
    in.state = "NY";
    in.weight = c.weight;
    // The files and the tables read once give the same result.
    const RateResult from_files = rate(file_lookups(), in);
    const RateResult& cached = rate(cache.lookups(), in, work);
    for (const RateResult* r : {&from_files, &cached}) {
      EXPECT_EQ(r->status, c.status) << c.carrier << " " << c.zip << " " << c.weight;
      // No message comes back for ok or no_weight; null is turned into "" because EXPECT_STREQ
      // tells the two apart.
      const char* m = rate_message(*r, true);
      EXPECT_STREQ(m ? m : "", c.message ? c.message : "") << c.carrier << " " << c.zip;
    }
  }
  ParcelInput in;
  in.carrier = "UPS";
  in.zip = "14623";
  in.propose_zone = true;
  in.weight = 5;
  const RateResult& r = rate(file_lookups(), in, work);
  // The proposed zone comes back right-justified in four characters, as the tables store it.
  EXPECT_EQ(r.zone, "   3");
  EXPECT_DOUBLE_EQ(r.charge, 4.31);
  EXPECT_DOUBLE_EQ(r.cost, 3.44);
  EXPECT_EQ(r.limit, 70);
}

}  // namespace
