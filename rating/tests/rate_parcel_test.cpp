// The rating of a saved parcel: totals and costs from the carrier's tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "fixture.h"
#include "rating/rating.h"

namespace {

using namespace rating_test;
using RateParcelTest = RatingTest;

const char* const kRated[] = {"T_CHARGES", "COST", "DV_COST", "CT_COST", "AOD_COST", "COD_COST", "T_COST"};

// A UPS parcel to Newark (interstate from the Allentown desk) with the
// charges the entry form would have left.
Image ups_parcel(const char* zone, const char* weight, const char* state = "NJ") {
  Image p(parcel_columns());
  p.put("INVOICE", "A1");
  p.put("STATE", state);
  p.put("ZIP", "07102");
  p.put("WEIGHT", weight);
  p.put("OVERSIZE", "N");
  p.put("SHIPPED", "UPS");
  p.put("ZONE", std::string(" ") + zone);
  p.put("CHARGES", "4.10");
  p.put("DV_CHARGE", "0.00");
  p.put("CT_CHARGE", "0.00");
  p.put("AOD_CHARGE", "0.00");
  p.put("COD_CHARGE", "0.00");
  for (const char* f : kRated) p.put(f, "9.99");
  return p;
}

void rate(Image& p) { rate_parcel(p.count(), p.fields.data(), p.bytes.data()); }

TEST_F(RateParcelTest, DemoHistoryIsRatedAsStored) {
  copy_demo(true);
  const TableRecords history = read_active_records("DATA/VOKH.DBF");
  ASSERT_GT(history.images.size(), 100u);
  int differing = 0;
  for (size_t r = 0; r < history.images.size() && differing <= 5; ++r) {
    const std::string& stored = history.images[r];
    std::string image = stored;
    rate_parcel(history.count(), history.fields.data(), image.data());
    for (const char* name : kRated) {
      const double a = RecordView(history.count(), history.fields.data(), stored.data()).number(name);
      const double b = RecordView(history.count(), history.fields.data(), image.data()).number(name);
      if (std::fabs(a - b) > 0.005) {
        ++differing;
        ADD_FAILURE() << "active record " << r + 1 << " " << name << ": stored " << a << ", rated " << b;
      }
    }
  }
}

TEST_F(RateParcelTest, IntrastateAgainstInterstateAndTheLimits) {
  copy_demo();
  const struct {
    const char* zone;
    const char* weight;
    const char* state;
    const char* cost;  // empty: all seven 0.00
  } cases[] = {
      {"2", "3", "NJ", "2.73"},   // interstate: COST
      {"2", "3", "PA", "2.51"},   // the carrier's state, a zone with intrastate prices: ICOST
      {"5", "3", "PA", "3.99"},   // a zone without intrastate prices
      {"2", "60", "PA", ""},      // over the intrastate limit of 50
      {"2", "60", "NJ", "10.03"},  // within the interstate limit of 70
      {"5", "71", "NJ", ""},      // over the interstate limit
      {"5", "0", "NJ", ""},       // no weight
      {"9", "3", "NJ", ""},       // a zone the carrier does not have
  };
  for (const auto& c : cases) {
    Image p = ups_parcel(c.zone, c.weight, c.state);
    rate(p);
    if (*c.cost == '\0') {
      for (const char* f : kRated) EXPECT_EQ(p.get(f), "0.00") << c.zone << "/" << c.weight << " " << f;
      continue;
    }
    EXPECT_EQ(p.get("COST"), c.cost) << c.zone << "/" << c.weight << "/" << c.state;
    EXPECT_EQ(p.get("T_CHARGES"), "4.10");
    EXPECT_EQ(p.get("T_COST"), c.cost);
    EXPECT_EQ(p.get("DV_COST"), "0.00");
  }
}

TEST_F(RateParcelTest, OversizeParcelIsCostedAtTheOversizeWeight) {
  copy_demo();
  Image p = ups_parcel("5", "3");
  p.put("OVERSIZE", "Y");
  rate(p);
  EXPECT_EQ(p.get("COST"), "15.22");  // the price record of weight 30
  Image heavy = ups_parcel("5", "40");
  heavy.put("OVERSIZE", "Y");
  rate(heavy);
  EXPECT_EQ(heavy.get("COST"), "19.38");  // above the oversize weight: its own weight
}

TEST_F(RateParcelTest, ServiceCostsFollowTheCharges) {
  copy_demo();
  Image p = ups_parcel("5", "3");
  p.put("DV_CHARGE", "0.70");   // two units at 0.35
  p.put("CT_CHARGE", "3.50");
  p.put("AOD_CHARGE", "0.00");
  p.put("COD_CHARGE", "4.50");
  rate(p);
  EXPECT_EQ(p.get("T_CHARGES"), "12.80");
  EXPECT_EQ(p.get("DV_COST"), "0.50");
  EXPECT_EQ(p.get("CT_COST"), "2.75");
  EXPECT_EQ(p.get("AOD_COST"), "0.00");
  EXPECT_EQ(p.get("COD_COST"), "3.75");
  EXPECT_EQ(p.get("T_COST"), "10.99");

  // A carrier whose declared-value rate became 0 after entry.
  update_record("VOKCAR.DBF", 1, {{"DV_CHARGE", "0"}});
  rate(p);
  EXPECT_EQ(p.get("DV_COST"), "0.00");
  EXPECT_EQ(p.get("T_COST"), "10.49");
}

TEST_F(RateParcelTest, CarrierRemovedAfterEntryZeroesEverything) {
  copy_demo();
  Image p = ups_parcel("5", "3");
  p.put("SHIPPED", "XYZ");
  rate(p);
  for (const char* f : kRated) EXPECT_EQ(p.get(f), "0.00") << f;
  std::filesystem::remove("VOKCAR.NDX");
  Image q = ups_parcel("5", "3");
  rate(q);
  for (const char* f : kRated) EXPECT_EQ(q.get(f), "0.00") << f;
}

// Charges whose total is too wide for T_CHARGES (a damaged record: each
// field holds six digits without a point) leave no earlier total or cost
// behind: the parcel is rated 0.00.
TEST_F(RateParcelTest, TotalTooWideForItsFieldZeroesEverything) {
  copy_demo();
  Image p = ups_parcel("5", "3");
  size_t at = 0;
  for (const FieldDescriptor& f : p.fields) {
    if (std::string(f.name) == "CHARGES" || std::string(f.name) == "DV_CHARGE") p.bytes.replace(at, 6, "999999");
    at += f.width;
  }
  rate(p);
  for (const char* f : kRated) EXPECT_EQ(p.get(f), "0.00") << f;
}

TEST_F(RateParcelTest, CarrierModuleCosts) {
  copy_demo();
  // UPS services: 1 SATURDAY 10.00/8.00, 2 SIGNATURE 1.50/1.10; amount line HANDLING.
  const struct {
    const char* serv1;
    const char* serv2;
    const char* used;
    const char* amount;
    const char* cost;
  } cases[] = {
      {"N", "N", "Y", "0", "3.99"},   {"N", "Y", "Y", "0", "5.09"},
      {"Y", "Y", "Y", "0", "13.09"},  {"N", "Y", "Y", "3", "8.09"},
      {"N", "Y", "C", "3", "5.09"},   // charged only
      {"N", "N", "T", "3", "6.99"},   // costed only
      {"N", "N", "N", "3", "3.99"},
  };
  for (const auto& c : cases) {
    update_record("UPSMCM.DBF", 1, {{"CHRG_USED", c.used}});
    Image p = ups_parcel("5", "3");
    p.put("MCM_SERV1", c.serv1);
    p.put("MCM_SERV2", c.serv2);
    p.put("MCM_CHARGE", c.amount);
    rate(p);
    EXPECT_EQ(p.get("COST"), c.cost) << c.serv1 << c.serv2 << " " << c.used << " " << c.amount;
  }
  // A service the module no longer offers costs nothing; a missing module adds nothing.
  update_record("UPSMCM.DBF", 1, {{"SRV2_USED", "N"}});
  Image p = ups_parcel("5", "3");
  p.put("MCM_SERV2", "Y");
  rate(p);
  EXPECT_EQ(p.get("COST"), "3.99");
  std::filesystem::remove("UPSMCM.DBF");
  p.put("MCM_SERV1", "Y");
  rate(p);
  EXPECT_EQ(p.get("COST"), "3.99");
}

}  // namespace
