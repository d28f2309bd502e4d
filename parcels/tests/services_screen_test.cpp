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

// CHARGES and MCM_CHARGE hold at most 999.99: a choice or an amount that
// would go past that is refused with a message and asked again, so nothing
// chosen is stored without being billed.
TEST_F(ServicesTest, AmountsAtAndAboveTheFieldsLimits) {
  copy_demo();
  const struct {
    const char* used;  // CHRG_USED
    const char* keys;  // <SNAP> right after the message, when there is one
    const char* message;
    const char* charges;
    const char* serv1;
    const char* amount;
  } cases[] = {
      {"C", "<ENTER><ENTER>995<ENTER><F5>", "", "999.99", "N", "995.00"},
      {"C", "<ENTER><ENTER>995.01<ENTER><SNAP><ENTER>1<ENTER><F5>", "Charges Too Large", "5.99", "N", "1.00"},
      {"C", "<ENTER><ENTER>999999<ENTER><SNAP><ENTER>2<ENTER><F5>", "Amount Too Large", "6.99", "N", "2.00"},
      {"C", "Y<ENTER><ENTER>985<ENTER><F5>", "", "999.99", "Y", "985.00"},
      {"C", "Y<ENTER><ENTER>995<ENTER><SNAP><ENTER>5<ENTER><F5>", "Charges Too Large", "19.99", "Y", "5.00"},
      // Costed only: the amount does not raise CHARGES, but must fit its field.
      {"T", "<ENTER><ENTER>999.99<ENTER><F5>", "", "4.99", "N", "999.99"},
      {"T", "<ENTER><ENTER>1000<ENTER><SNAP><ENTER>9<ENTER><F5>", "Amount Too Large", "4.99", "N", "9.00"},
  };
  for (const auto& c : cases) {
    update_record("UPSMCM.DBF", 1, {{"CHRG_USED", c.used}});
    start_screen(c.keys);
    Image p = priced_parcel();
    enter(p);
    EXPECT_EQ(p.get("CHARGES"), c.charges) << c.keys;
    EXPECT_EQ(p.get("MCM_SERV1"), c.serv1) << c.keys;
    EXPECT_EQ(p.get("MCM_CHARGE"), c.amount) << c.keys;
    const auto snaps = platform_test_snapshots();
    if (*c.message) {
      ASSERT_GE(snaps.size(), 1u) << c.keys;
      EXPECT_TRUE(screen_has(snaps[0], c.message)) << c.keys;
    }
  }

  // A parcel whose earlier choices no longer fit (a price raised in a
  // change): leaving at once brings the message, and the screen is walked
  // again until the sum can be stored.
  update_record("UPSMCM.DBF", 1, {{"CHRG_USED", "C"}});
  start_screen("<F5><SNAP><ENTER>N<ENTER><ENTER><ENTER><F5>");
  Image p = priced_parcel();
  p.put("CHARGES", "990.00");
  p.put("MCM_SERV1", "Y");
  enter(p, 1);
  ASSERT_GE(platform_test_snapshots().size(), 1u);
  EXPECT_TRUE(screen_has(platform_test_snapshots()[0], "Charges Too Large"));
  EXPECT_EQ(p.get("MCM_SERV1"), "N");
  EXPECT_EQ(p.get("CHARGES"), "990.00");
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
