// The carrier-module services screen: choices, the amount line kinds,
// data fields, navigation, and the view of a stored parcel.
#include <gtest/gtest.h>

#include <filesystem>

#include "rating/rating.h"
#include "parcels/services_screen.h"
#include "rating_screen_fixture.h"

namespace {

using namespace rating_test;
using ServicesTest = RatingScreenTest;

// A UPS parcel priced at 4.99 (zone 5, 3 pounds).
Image priced_parcel() {
  Image p(parcel_columns());
  p.put("SHIPPED", "UPS");
  p.put("ZONE", "   5");
  p.put("WEIGHT", "3");
  p.put("CHARGES", "4.99");
  return p;
}

void enter(Image& p, int add_change = 0) { enter_services(add_change, p.count(), p.fields.data(), p.bytes.data()); }

TEST_F(ServicesTest, ChoicesAmountKindsAndData) {
  copy_demo();
  // UPS: 1 SATURDAY 10.00, 2 SIGNATURE 1.50, amount line HANDLING, data
  // fields PO NUMBER (12) and DOCK (6, "REAR" proposed).
  const struct {
    const char* used;  // CHRG_USED
    const char* keys;
    const char* charges;
    const char* serv;  // MCM_SERV1..4
    const char* amount;
    const char* field1;
    const char* field2;
  } cases[] = {
      {"C", "<ENTER>Y<ENTER>3<ENTER>PO-1<ENTER><ENTER>", "9.49", "NYNN", "3", "PO-1", "REAR"},
      {"T", "<ENTER>Y<ENTER>3<ENTER>PO-1<ENTER><ENTER>", "6.49", "NYNN", "3", "PO-1", "REAR"},
      {"Y", "Y<ENTER>N<ENTER>2<ENTER><ENTER>FRONT<ENTER>", "16.99", "YNNN", "2", "", "FRONT"},
      {"N", "Y<ENTER>Y<ENTER><ENTER>DOCK<ENTER>", "16.49", "YYNN", "0", "", "DOCK"},
      // F5 on the amount: the choices so far stand, the data keep their proposals.
      {"Y", "<ENTER>Y<ENTER><F5>", "6.49", "NYNN", "0", "", "REAR"},
      // Answers other than Y and N, and other keys, ask the same line again.
      {"C", "x<ENTER><F2>y<ENTER><ENTER>a<ENTER><ESC>", "14.99", "YNNN", "0", "", "REAR"},
  };
  for (const auto& c : cases) {
    update_record("UPSMCM.DBF", 1, {{"CHRG_USED", c.used}});
    start_screen(c.keys);
    Image p = priced_parcel();
    enter(p);
    EXPECT_EQ(p.get("CHARGES"), c.charges) << c.used << " " << c.keys;
    EXPECT_EQ(p.get("MCM_SERV1") + p.get("MCM_SERV2") + p.get("MCM_SERV3") + p.get("MCM_SERV4"), c.serv)
        << c.keys;
    EXPECT_EQ(p.get("MCM_CHARGE"), std::string(c.used) == "N" ? "0.00" : std::string(c.amount) + ".00")
        << c.keys;
    EXPECT_EQ(p.get("MCM_FIELD1"), c.field1) << c.keys;
    EXPECT_EQ(p.get("MCM_FIELD2"), c.field2) << c.keys;
  }
}

TEST_F(ServicesTest, EscOnTheFirstServiceKeepsTheChoicesShown) {
  copy_demo();
  start_screen("<SNAP><ESC>");
  Image p = priced_parcel();
  p.put("MCM_SERV2", "Y");  // chosen before (change mode)
  p.put("MCM_CHARGE", "2.5");
  p.put("MCM_FIELD1", "PO-77");
  enter(p, 1);
  const auto snaps = platform_test_snapshots();
  ASSERT_GE(snaps.size(), 1u);
  EXPECT_EQ(rows(snaps[0], 13, 22), expected("services_entry.txt"));
  EXPECT_EQ(p.get("CHARGES"), "8.99");  // 4.99 + 1.50 + 2.50
  EXPECT_EQ(p.get("MCM_SERV1") + p.get("MCM_SERV2"), "NY");
  EXPECT_EQ(p.get("MCM_CHARGE"), "2.50");
  EXPECT_EQ(p.get("MCM_FIELD1"), "PO-77");
  EXPECT_EQ(p.get("MCM_FIELD2"), "");  // change mode: no proposal for an empty field
}

TEST_F(ServicesTest, BackWalksToEarlierLines) {
  copy_demo();
  // Data field 2, Back to data field 1, Back to the amount ("Y"), Back to
  // service 2, Back to service 1, Back asks service 1 again, then Esc.
  start_screen("<ENTER><ENTER>1<ENTER><ENTER><UP><UP><UP><UP><UP><UP>Y<ENTER><ESC>");
  Image p = priced_parcel();
  enter(p);
  EXPECT_EQ(p.get("MCM_SERV1") + p.get("MCM_SERV2"), "YN");
  EXPECT_EQ(p.get("MCM_CHARGE"), "1.00");
  EXPECT_EQ(p.get("CHARGES"), "15.99");  // 4.99 + 10.00 + 1.00: nothing counted twice or lost
}

TEST_F(ServicesTest, NothingOfferedOrNoModuleLeavesTheParcel) {
  copy_demo();
  for (const char* code : {"RPS", "CAN"}) {  // all lines "N"; no module table
    start_screen("");
    Image p = priced_parcel();
    p.put("SHIPPED", code);
    const std::string before = p.bytes;
    enter(p);
    EXPECT_EQ(p.bytes, before) << code;
  }
  // A module table that cannot be read.
  write_file("CANMCM.DBF", "not a table");
  start_screen("<SNAP><ENTER>");
  Image p = priced_parcel();
  p.put("SHIPPED", "CAN");
  const std::string before = p.bytes;
  enter(p);
  EXPECT_EQ(p.bytes, before);
  ASSERT_FALSE(platform_test_snapshots().empty());
  EXPECT_TRUE(screen_has(platform_test_snapshots()[0], "Cannot Open DBF"));
}

TEST_F(ServicesTest, ShowServicesWorksThePriceBackwards) {
  copy_demo();
  start_screen("<SNAP>x<ENTER><F7>");
  Image p = priced_parcel();
  p.put("MCM_SERV1", "Y");
  p.put("MCM_SERV2", "Y");
  p.put("MCM_CHARGE", "2.5");
  p.put("MCM_FIELD1", "PO-77");
  p.put("MCM_FIELD2", "SIDE");
  p.put("CHARGES", "18.99");  // 4.99 + 10.00 + 1.50 + 2.50
  const std::string before = p.bytes;
  show_services(p.count(), p.fields.data(), p.bytes.data());
  const auto snaps = platform_test_snapshots();
  ASSERT_GE(snaps.size(), 1u);
  EXPECT_EQ(rows(snaps[0], 13, 22), expected("services_view.txt"));
  EXPECT_EQ(rows(snaps[0], 24, 24, 80).find("Press F7 to continue..."), 29u);
  EXPECT_EQ(p.bytes, before);
}

}  // namespace
