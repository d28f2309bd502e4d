// Look-ups in the rating tables: the demo installation's tables, missing and
// damaged tables, records too long for the buffers.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixture.h"
#include "rating/rating.h"

namespace {

using namespace rating_test;
using LookupTest = RatingTest;

// Follows the chain a parcel takes: zip to carrier, carrier and zip to zone, then zone and weight
// to price. The expected values belong to the demo tables, so changing those tables changes this
// test.
TEST_F(LookupTest, DemoTablesFromZipToPrice) {
  copy_demo();
  const struct {
    const char* zip;
    const char* carrier;
    const char* zone;
  } cases[] = {
      {"10001", "UPS", "3"}, {"18015", "UPS", "2"}, {"30301", "RPS", "5"},
      {"75201", "RPS", "7"}, {"M5H 2N2", "CAN", "3"}, {"99201", "UPS", "8"},
  };
  // The zone look-up is given the expected carrier, not the one just read, so a wrong carrier in
  // VOKZC does not also upset the zone check.
  for (const auto& c : cases) {
    ZipCarrierRecord zc;
    ASSERT_EQ(find_zip_carrier(c.zip, &zc), Lookup::found) << c.zip;
    EXPECT_EQ(record_text(zc, "SHIPPED", 3), c.carrier) << c.zip;
    ZoneRecord zz;
    ASSERT_EQ(find_zip_zone(c.carrier, c.zip, &zz), Lookup::found) << c.zip;
    EXPECT_EQ(record_text(zz, "ZONE", 4), c.zone) << c.zip;
  }
  CarrierRecord car;
  ASSERT_EQ(find_carrier("UPS", &car), Lookup::found);
  EXPECT_EQ(record_text(car, "SSTATE", 2), "PA");
  EXPECT_DOUBLE_EQ(record_number(car, "DV_CHARGE"), 0.35);
  ZoneRecord zone;
  ASSERT_EQ(find_zone("UPS", "R5", &zone), Lookup::found);
  // zone_rules turns the stored record into flags and weight limits; without intrastate prices
  // only the interstate limit of 70 matters for this zone.
  const ZoneRules rules = zone_rules(zone);
  EXPECT_FALSE(rules.intrastate_prices);
  EXPECT_EQ(rules.max_inter, 70);
  EXPECT_EQ(rules.oversize_weight, 30);
  EXPECT_TRUE(rules.dv_ok && rules.ct_ok && rules.aod_ok && rules.cod_ok);
  PriceRecord price;
  ASSERT_EQ(find_price("UPS", "R5", 3, &price), Lookup::found);
  // base 3.95, 2 further pounds at 0.52, residential 1.00
  EXPECT_DOUBLE_EQ(record_number(price, "PRICE"), 5.99);
  // The key joins the zone right-justified in four places and the weight in three, so "R5" and 3
  // give seven characters.
  EXPECT_EQ(price_key("R5", 3), "  R5  3");
}

TEST_F(LookupTest, MissingKeysAndFilesGiveTheirMessages) {
  copy_demo();
  ZoneRecord zone;
  // A miss must also leave the record starting with blanks, which is checked here for the four
  // bytes of the zone and below for a carrier.
  EXPECT_EQ(find_zone("UPS", "9", &zone), Lookup::not_found);
  EXPECT_TRUE(zone.blank_start(4));
  EXPECT_STREQ(lookup_message(RatingTable::zone, Lookup::not_found), "Zone Not Found");
  PriceRecord price;
  // One pound above the 70 that the interstate limit allows.
  EXPECT_EQ(find_price("UPS", "5", 71, &price), Lookup::not_found);
  CarrierRecord car;
  EXPECT_EQ(find_carrier("XYZ", &car), Lookup::not_found);
  EXPECT_TRUE(car.blank_start(2));
  ZipCarrierRecord zc;
  EXPECT_EQ(find_zip_carrier("ABC", &zc), Lookup::not_found);
  // A zip without a carrier has no message, so a caller has to expect a null pointer here.
  EXPECT_EQ(lookup_message(RatingTable::zip_carrier, Lookup::not_found), nullptr);

  // The price table itself is still present, so only the index can be reported.
  std::filesystem::remove("UPSZP.NDX");
  EXPECT_EQ(find_price("UPS", "5", 3, &price), Lookup::no_index);
  // The zone index stays behind, yet the missing table decides the result.
  std::filesystem::remove("UPSZONE.DBF");
  EXPECT_EQ(find_zone("UPS", "5", &zone), Lookup::no_table);
  EXPECT_EQ(find_zone("XYZ", "5", &zone), Lookup::no_table);

  // Zip-carrier and carrier messages name their fixed files; zone and price tables are named after
  // the carrier, so their messages stay general.
  const struct {
    RatingTable table;
    Lookup result;
    const char* message;
  } messages[] = {
      {RatingTable::zip_carrier, Lookup::no_table, "Cannot Open VOKZC.DBF"},
      {RatingTable::zip_carrier, Lookup::no_index, "Cannot Open VOKZC.NDX"},
      {RatingTable::carrier, Lookup::no_table, "Cannot Open VOKCAR.DBF"},
      {RatingTable::carrier, Lookup::no_index, "Cannot Open VOKCAR.NDX"},
      {RatingTable::carrier, Lookup::not_found, "Carrier Not Found"},
      {RatingTable::zip_zone, Lookup::no_table, "Cannot Open Zone File"},
      {RatingTable::zip_zone, Lookup::no_index, "Cannot Open Zone Index"},
      {RatingTable::zip_zone, Lookup::not_found, "Zip-Zone Not Found"},
      {RatingTable::zone, Lookup::no_index, "Cannot Open Zone Index"},
      {RatingTable::price, Lookup::no_table, "Cannot Open Price File"},
      {RatingTable::price, Lookup::no_index, "Cannot Open Price Index"},
      {RatingTable::price, Lookup::not_found, "Price Not Found"},
  };
  for (const auto& m : messages) EXPECT_STREQ(lookup_message(m.table, m.result), m.message);
}

TEST_F(LookupTest, RecordsTooLongForTheirBufferAreNotOpened) {
  // A zone record of 40 bytes does not fit the 36-byte buffer; one of 36 does.
  for (int width : {31, 35}) {
    // The fields take 4 + 31 = 35 or 4 + 35 = 39 bytes; the sizes 36 and 40 also count the
    // deletion flag that leads each dBase record.
    make_table("XYZZONE.DBF", {{"ZONE", 'C', 4, 0}, {"EXTRA", 'C', width, 0}},
               {{{"ZONE", "   5"}, {"EXTRA", "X"}}});
    // Both widths get a valid index, so the record length alone makes the difference.
    make_index("XYZZONE.NDX", "XYZZONE.DBF", {"ZONE"}, 4);
    ZoneRecord zone;
    EXPECT_EQ(find_zone("XYZ", "5", &zone), width == 31 ? Lookup::found : Lookup::no_table) << width;
  }
  // Two filler fields are needed because a dBase character field holds at most 254 bytes.
  make_table("VOKCAR.DBF", {{"SHIPPED", 'C', 3, 0}, {"A", 'C', 254, 0}, {"B", 'C', 44, 0}},
             {{{"SHIPPED", "UPS"}}});
  make_index("VOKCAR.NDX", "VOKCAR.DBF", {"SHIPPED"}, 3);
  CarrierRecord car;
  EXPECT_EQ(find_carrier("UPS", &car), Lookup::no_table);  // 301 bytes
}

TEST_F(LookupTest, AnIndexOfAnotherKindIsRefused) {
  make_table("XYZZONE.DBF", {{"ZONE", 'C', 4, 0}}, {{{"ZONE", "   5"}}});
  // A numeric index with 8-byte keys cannot serve the four-character zone key, even though it
  // opens under the right name.
  ASSERT_EQ(ndx_create("XYZZONE.NDX", "ZONE", 8, 'N'), 0);
  ZoneRecord zone;
  EXPECT_EQ(find_zone("XYZ", "5", &zone), Lookup::no_index);
  // An index pointing past the table's end finds nothing.
  ASSERT_EQ(ndx_create("XYZZONE.NDX", "ZONE", 4, 'C'), 0);
  IndexHandle x;
  ASSERT_EQ(ndx_open("XYZZONE.NDX", &x), 0);
  // The key matches, but record 9 lies beyond the table's single record.
  ASSERT_EQ(ndx_add(x, "   5", 9), 0);
  ASSERT_EQ(ndx_close(x), 0);
  // Such an entry counts as an ordinary miss, with the record blanked in the same way.
  EXPECT_EQ(find_zone("XYZ", "5", &zone), Lookup::not_found);
  EXPECT_TRUE(zone.blank_start(4));
}

}  // namespace
