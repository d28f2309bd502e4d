// The parcel entry form driven key by key on a copy of the demo
// installation.  A UPS parcel to Rochester NY (ZIP prefix 146) is zone 3;
// its price for 5 pounds is 4.31 and its cost 3.44.
#include "parcels/entry_form.h"

#include <fstream>
#include <string>

#include "demo_fixture.h"
#include "rating/rating.h"

namespace {

// Keys from the invoice to the weight field of a parcel to Rochester NY;
// `invoice` ends the invoice field itself.
std::string to_weight(const std::string& invoice, const std::string& zip = "14623") {
  return invoice + " <ENTER> <ENTER> JOHN<SPACE>SMITH<ENTER> <ENTER> 1<SPACE>MAIN<SPACE>ST<ENTER>"
                   "<ENTER> ROCHESTER<ENTER> ny<ENTER>" + zip + "<ENTER> <ENTER>";
}
// The zone proposed, the services screen left with F5.
const std::string kZoneAndServices = "<ENTER> <F5>";

class EntryFormTest : public DemoEntryTest {
 protected:
  int run_form(int add_change, const std::string& keys) {
    start_screen(keys);
    if (add_change == kFormAdd) position_for_add();
    return enter_parcel(state_, add_change, count(), fields_.data(), image_);
  }
  static bool help_line_has(const std::vector<std::string>& screen, const std::string& text) {
    return screen.at(24).find(text) != std::string::npos;
  }
};

TEST_F(EntryFormTest, ParcelFromInvoiceToLastPrintFlag) {
  const std::string keys = to_weight("T100<ENTER>") + "5<ENTER>" + kZoneAndServices +
                           "<ENTER> N<ENTER> N<ENTER> <ENTER> <ENTER> N<ENTER> Y<ENTER> N<ENTER> N<ENTER>";
  ASSERT_EQ(run_form(kFormAdd, keys), 0);
  const std::pair<const char*, const char*> expected[] = {
      {"INVOICE", "T100"}, {"NAME", "JOHN SMITH"}, {"ADDRESS", "1 MAIN ST"}, {"CITY", "ROCHESTER"},
      {"STATE", "NY"},     {"ZIP", "14623"},       {"ACTUAL_WT", "5"},       {"WEIGHT", "5"},
      {"OVERSIZE", "N"},   {"SHIPPED", "UPS"},     {"ZONE", "3"},            {"CHARGES", "4.31"},
      {"VALUE", "100"},    {"DV_CHARGE", "0.00"},  {"CALLTAG", "N"},         {"AOD", "N"},
      {"COD_AMOUNT", "0.00"}, {"COD_PRT", "N"},    {"STD_PRT", "Y"},         {"CUSTOM_PRT", "N"},
      {"OTHER_PRT", "N"},  {"MANIF_DATE", "19000101"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(field(name), value) << name;
  EXPECT_EQ(state_.last_invoice, "T100");
  // The carrier prints standard labels at once; COD tags only for COD parcels.
  EXPECT_EQ(state_.label_flags.standard, 'Y');
  EXPECT_EQ(state_.label_flags.cod_tag, 'N');

  rate_parcel(count(), fields_.data(), image_);
  EXPECT_EQ(field("T_CHARGES"), "4.31");
  EXPECT_EQ(field("COST"), "3.44");
  EXPECT_EQ(field("T_COST"), "3.44");
}

TEST_F(EntryFormTest, WeightsAsTyped) {
  struct Case {
    const char* typed;
    const char* actual;
    const char* billable;
  } cases[] = {{"L", "1", "1"}, {"l2", "1", "1"}, {"0.5", "0.5", "1"}, {"12.1", "12.1", "13"}, {"2", "2", "2"}};
  for (const Case& c : cases) {
    std::memset(image_, ' ', sizeof image_);
    const std::string keys = to_weight("W1<ENTER>") + c.typed + "<ENTER>" + kZoneAndServices + "E<ENTER>";
    ASSERT_EQ(run_form(kFormAdd, keys), 0) << c.typed;
    EXPECT_EQ(field("ACTUAL_WT"), c.actual) << c.typed;
    EXPECT_EQ(field("WEIGHT"), c.billable) << c.typed;
  }
}

// A text that is no plain number, or more pounds than the record holds.
TEST_F(EntryFormTest, WeightThatCannotBeStoredIsAskedAgain) {
  for (const char* typed : {"abc", "1e3", "inf", "1.2.3", "1000"}) {
    std::memset(image_, ' ', sizeof image_);
    const std::string keys = to_weight("W2<ENTER>") + typed + "<ENTER> <SNAP> <ESC>";
    EXPECT_EQ(run_form(kFormAdd, keys), 1) << typed;
    const auto snaps = platform_test_snapshots();
    ASSERT_FALSE(snaps.empty());
    EXPECT_TRUE(help_line_has(snaps.front(), "Enter Weight of parcel.")) << typed;
    EXPECT_EQ(field("ACTUAL_WT"), "") << typed;
    // Nothing of it is kept: the field is asked again as it started.
    EXPECT_EQ(field("WEIGHT"), "") << typed;
    EXPECT_NE(snaps.front().at(14).find("Weight  [" + state_.settings.weight.substr(0, 1) + "     ]"),
              std::string::npos)
        << typed << ": " << snaps.front().at(14);
  }
}

// A scale that pads its answer gives its weight; one whose answer is no
// number says so on the help line of the weight field.
TEST_F(EntryFormTest, ScaleAnswersInTheWeightField) {
  const struct {
    const char* answer;  // the 10 bytes the scale writes, as printf takes them
    const char* help;    // the weight field's help line after the scale
    const char* actual;  // ACTUAL_WT once the field is accepted
  } cases[] = {
      {"     2.5\\r\\n", nullptr, "2.5"},
      {"2.5       ", nullptr, "2.5"},
      {"  2.5 kg  ", "Scale Reading Not Understood.  Enter Weight of parcel.", "3"},
  };
  for (const auto& c : cases) {
    std::memset(image_, ' ', sizeof image_);
    {
      std::ofstream scale(dir_ / "SCALE.EXE");
      scale << "#!/bin/sh\nprintf '" << c.answer << "' > WEIGHT.DAT\n";
    }
    std::filesystem::permissions(dir_ / "SCALE.EXE", std::filesystem::perms::owner_all);
    // Read at once in an add form; a reading is taken as typed.
    const std::string keys = to_weight("S1<ENTER>") + (c.help ? "<SNAP> 3<ENTER>" : "") + kZoneAndServices + "E<ENTER>";
    ASSERT_EQ(run_form(kFormAdd, keys), 0) << c.answer;
    EXPECT_EQ(field("ACTUAL_WT"), c.actual) << c.answer;
    if (c.help) {
      ASSERT_FALSE(platform_test_snapshots().empty());
      EXPECT_TRUE(help_line_has(platform_test_snapshots().front(), c.help)) << platform_test_snapshots().front().at(24);
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "WEIGHT.DAT"));
  }
}

TEST_F(EntryFormTest, EscapeInTheInvoiceLeavesTheImageAlone) {
  EXPECT_EQ(run_form(kFormAdd, "<ESC>"), 1);
  EXPECT_EQ(std::string(image_, sizeof image_), std::string(sizeof image_, ' '));
}

TEST_F(EntryFormTest, CallTagSkipsAcknowledgmentAndCod) {
  const std::string keys = to_weight("CT1<ENTER>") + "3<ENTER>" + kZoneAndServices +
                           "<ENTER> Y<ENTER> <SNAP> <ENTER> <F5>";
  ASSERT_EQ(run_form(kFormAdd, keys), 0);
  EXPECT_EQ(field("CALLTAG"), "Y");
  EXPECT_EQ(field("CT_CHARGE"), "3.50");
  EXPECT_EQ(field("COD_PRT"), "N");
  const auto snaps = platform_test_snapshots();
  ASSERT_FALSE(snaps.empty());
  EXPECT_TRUE(help_line_has(snaps.front(), "Tracker Number")) << snaps.front().at(24);
}

TEST_F(EntryFormTest, ZoneWithoutCodGoesFromAcknowledgmentToTrackerAndBack) {
  // RT zones of UPS offer neither declared value nor COD.
  const std::string keys = to_weight("RT1<ENTER>") + "3<ENTER> RT<ENTER> <F5>" +
                           "<ENTER> <ENTER> <SNAP> <UP> <SNAP> <ESC>";
  EXPECT_EQ(run_form(kFormAdd, keys), 1);
  EXPECT_EQ(field("ZONE"), "RT3");
  const auto snaps = platform_test_snapshots();
  ASSERT_GE(snaps.size(), 2u);
  EXPECT_TRUE(help_line_has(snaps[0], "Tracker Number")) << snaps[0].at(24);
  EXPECT_TRUE(help_line_has(snaps[1], "Acknowledgment of Delivery")) << snaps[1].at(24);
}

TEST_F(EntryFormTest, ValueFieldEndsTheFormWithE) {
  const std::string keys = to_weight("E1<ENTER>") + "4<ENTER>" + kZoneAndServices + "E<ENTER>";
  ASSERT_EQ(run_form(kFormAdd, keys), 0);
  EXPECT_EQ(field("ZONE"), "3");
  EXPECT_EQ(field("WEIGHT"), "4");
  EXPECT_EQ(field("VALUE"), "100");
}

TEST_F(EntryFormTest, EscapeInTheCodAmountAsksItAgain) {
  const std::string keys = to_weight("COD1<ENTER>") + "4<ENTER>" + kZoneAndServices +
                           "<ENTER> N<ENTER> N<ENTER> <ESC> <SNAP> 25<ENTER> <ENTER> A<ENTER> <F5>";
  ASSERT_EQ(run_form(kFormAdd, keys), 0);
  const auto snaps = platform_test_snapshots();
  ASSERT_FALSE(snaps.empty());
  EXPECT_TRUE(help_line_has(snaps.front(), "Enter the COD amount")) << snaps.front().at(24);
  EXPECT_EQ(field("COD_AMOUNT"), "25.00");
  EXPECT_EQ(field("COD_CHARGE"), "4.50");
  EXPECT_EQ(field("COD_TYPE"), "A");
  EXPECT_EQ(field("COD_PRT"), "Y");
  EXPECT_EQ(state_.label_flags.cod_tag, 'Y');
}

TEST_F(EntryFormTest, ChangedZipLooksCarrierAndZoneUpAgain) {
  const std::string first = to_weight("Z1<ENTER>") + "4<ENTER>" + kZoneAndServices + "E<ENTER>";
  ASSERT_EQ(run_form(kFormAdd, first), 0);
  ASSERT_EQ(field("ZONE"), "3");
  // Change: the invoice and the fields up to the ZIP kept, a Seattle ZIP
  // (prefix 981, UPS zone 8) typed.
  const std::string change = "<ENTER> <F5> 98101<DEL><ENTER> <ENTER> <ENTER>" + kZoneAndServices + "E<ENTER>";
  state_.record_position.current = 1;
  ASSERT_EQ(run_form(kFormChange, change), 0);
  EXPECT_EQ(field("ZIP"), "98101");
  EXPECT_EQ(field("SHIPPED"), "UPS");
  EXPECT_EQ(field("ZONE"), "8");

  // From the value field to the notes with F2, back to the ZIP and a new one
  // typed: the form goes on at the weight, not back at the value.
  std::memset(image_, ' ', sizeof image_);
  const std::string jump = to_weight("Z2<ENTER>") + "4<ENTER>" + kZoneAndServices +
                           "<F2> <UP> 98101<DEL><ENTER> <ENTER> <ENTER>" + kZoneAndServices + "E<ENTER>";
  ASSERT_EQ(run_form(kFormAdd, jump), 0);
  EXPECT_EQ(field("ZIP"), "98101");
  EXPECT_EQ(field("SHIPPED"), "UPS");
  EXPECT_EQ(field("ZONE"), "8");
}

// A ZIP the carrier's ZIP-to-zone table lacks: the message comes once, and
// an empty answer asks the zone again without looking the ZIP up anew.
TEST_F(EntryFormTest, ZipZoneMessageOncePerLookUp) {
  const std::string keys = to_weight("ZZ1<ENTER>", "D1A11") + "2<ENTER> <SNAP><ENTER> <ENTER> <SNAP> 3<ENTER> <F5> E<ENTER>";
  ASSERT_EQ(run_form(kFormAdd, keys), 0);
  const auto snaps = platform_test_snapshots();
  ASSERT_GE(snaps.size(), 2u);
  const auto has = [](const std::vector<std::string>& screen, const char* text) {
    for (const std::string& row : screen)
      if (row.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has(snaps[0], "Zip-Zone Not Found"));
  EXPECT_FALSE(has(snaps[1], "Zip-Zone Not Found"));
  EXPECT_TRUE(help_line_has(snaps[1], "Enter Zone.")) << snaps[1].at(24);
  EXPECT_EQ(field("SHIPPED"), "UPS");
  EXPECT_EQ(field("ZONE"), "3");
}

TEST_F(EntryFormTest, TypedCarrierStaysOutOfTheRecordUntilFound) {
  // Back from the zone to the carrier, an unknown code typed: after "Carrier
  // Not Found" the field is asked again and the record holds no carrier.
  const std::string keys = to_weight("K1<ENTER>") + "4<ENTER> <UP> ZZZ<ENTER> <ENTER> <ESC>";
  EXPECT_EQ(run_form(kFormAdd, keys), 1);
  EXPECT_EQ(field("SHIPPED"), "");
}

TEST_F(EntryFormTest, CustomerIdFillsTheConsignee) {
  const std::string keys = "C1<ENTER> <ENTER> BRIGHTON<ENTER> <SNAP> 2<ENTER>" + kZoneAndServices + "E<ENTER>";
  ASSERT_EQ(run_form(kFormAdd, keys), 0);
  EXPECT_EQ(field("NAME"), "BRIGHTON OFFICE INTERIORS");
  EXPECT_EQ(field("CITY"), "ROCHESTER");
  EXPECT_EQ(field("ZIP"), "14623");
  EXPECT_EQ(field("DEPARTMENT"), "SALES");
  EXPECT_EQ(field("COD_TYPE"), "A");
  const auto snaps = platform_test_snapshots();
  ASSERT_FALSE(snaps.empty());
  EXPECT_NE(snaps.front().at(3).find("<CUSTOMER>"), std::string::npos) << snaps.front().at(3);
}

TEST_F(EntryFormTest, CustomerIdFoundOnlyInTheHistory) {
  // Without the customer index the customers count as not found, silently.
  std::filesystem::remove("DATA/VOKC.NDX");
  const std::string keys = "H1<ENTER> MINE<ENTER> DUNMORE<ENTER> <SNAP> 2<ENTER>" + kZoneAndServices + "E<ENTER>";
  ASSERT_EQ(run_form(kFormAdd, keys), 0);
  EXPECT_EQ(field("NAME"), "DUNMORE LIBRARY SERVICES");
  EXPECT_EQ(field("CITY"), "SCRANTON");
  EXPECT_EQ(field("STATE"), "PA");
  EXPECT_EQ(field("DEPARTMENT"), "MINE") << "the history does not supply the department";
  const auto snaps = platform_test_snapshots();
  ASSERT_FALSE(snaps.empty());
  EXPECT_NE(snaps.front().at(3).find("<HISTORY> "), std::string::npos) << snaps.front().at(3);
  EXPECT_EQ(snaps.front().at(10).find("Cannot"), std::string::npos) << "no message";
}

TEST_F(EntryFormTest, ConsigneePickedInTheBrowse) {
  // F4: the customers from the first (BRIGHTON), F2 there picks the record.
  std::string keys = "K1<ENTER> <ENTER> <F4> <SNAP> <F2> <SNAP> 2<ENTER>" + kZoneAndServices + "E<ENTER>";
  ASSERT_EQ(run_form(kFormAdd, keys), 0);
  auto snaps = platform_test_snapshots();
  ASSERT_GE(snaps.size(), 2u);
  EXPECT_NE(snaps[0].at(21).find("Press F2 to save."), std::string::npos) << snaps[0].at(21);
  EXPECT_NE(snaps[1].at(3).find("<CUSTOMER>"), std::string::npos) << snaps[1].at(3);
  // The browse's menu and box are gone once the form goes on.
  EXPECT_EQ(snaps[1].at(21).find("Press F2 to save."), std::string::npos) << snaps[1].at(21);
  EXPECT_EQ(snaps[1].at(1).find("Find"), std::string::npos) << snaps[1].at(1);
  EXPECT_EQ(field("CUSTID"), "BRIGHTON");
  EXPECT_EQ(field("NAME"), "BRIGHTON OFFICE INTERIORS");
  EXPECT_EQ(state_.record_position.count, today_count_ + 1) << "the form's position comes back";

  // F3: the history; leaving the browse without F2 asks the customer ID again.
  std::memset(image_, ' ', sizeof image_);
  keys = "K2<ENTER> <ENTER> <F3> q <SNAP> <F3> <F2> <SNAP> <ESC>";
  EXPECT_EQ(run_form(kFormAdd, keys), 1);
  snaps = platform_test_snapshots();
  ASSERT_GE(snaps.size(), 2u);
  EXPECT_NE(snaps[0].at(24).find("Optional Customer ID number."), std::string::npos) << snaps[0].at(24);
  EXPECT_NE(snaps[1].at(3).find("<HISTORY> "), std::string::npos) << snaps[1].at(3);
  EXPECT_FALSE(field("NAME").empty());
}

// A customer's carrier and zone stand for the rest of the form: a history
// consignee picked afterwards changes the address, not the carrier.
TEST_F(EntryFormTest, HistoryPickKeepsTheCustomersCarrierAndZone) {
  std::string keys = "K3<ENTER> <ENTER> LAKESIDE<ENTER>";  // RPS, marker R
  for (int i = 0; i < 9; ++i) keys += " <UP>";               // back to the customer ID
  keys += " <F3> <F2> <SNAP> 2<ENTER> <SNAP> <ENTER> E<ENTER>";
  ASSERT_EQ(run_form(kFormAdd, keys), 0);
  const auto snaps = platform_test_snapshots();
  ASSERT_GE(snaps.size(), 2u);
  EXPECT_NE(snaps[0].at(3).find("<HISTORY> "), std::string::npos) << snaps[0].at(3);
  EXPECT_NE(field("NAME"), "ANN PORTER");
  EXPECT_EQ(field("SHIPPED"), "RPS");
  EXPECT_EQ(field("ZONE").substr(0, 1), "R") << field("ZONE");
}

TEST_F(EntryFormTest, PreviousParcelWithF2) {
  // The first parcel of a run has no previous parcel: F2 asks again.
  state_.last_parcel = LastParcel{};
  ASSERT_EQ(run_form(kFormAdd, "P1<ENTER> <F2> <SNAP> <ESC>"), 1);
  EXPECT_TRUE(help_line_has(platform_test_snapshots().front(), "Optional department number.  F5=Jump"));

  std::memset(image_, ' ', sizeof image_);
  state_.last_parcel.values = {"DOCK", "", "ANNA LEE", "", "9 OAK ROAD", "", "ROCHESTER", "NY",
                                  "14623", "*RUSH", "", "UPS", "R3"};
  ASSERT_EQ(run_form(kFormAdd, "P2<ENTER> <F2> 2<ENTER> <ENTER> <F5> E<ENTER>"), 0);
  EXPECT_EQ(field("DEPARTMENT"), "DOCK");
  EXPECT_EQ(field("NAME"), "ANNA LEE");
  EXPECT_EQ(field("SP_NOTE"), "*RUSH");
  EXPECT_EQ(field("ZONE"), "R3");
}

TEST_F(EntryFormTest, GeneratedInvoiceAndRpsTracker) {
  // A ZIP of prefix 250 goes to RPS, whose tracking numbers are shortened;
  // RPS offers no extra services, so no services screen follows the zone.
  const std::string keys = to_weight("<F7>", "25001") + "2<ENTER> <ENTER>" +
                           "<ENTER> N<ENTER> N<ENTER> <ENTER> 998877123455<ENTER> <F5>";
  ASSERT_EQ(run_form(kFormAdd, keys), 0);
  const std::string invoice = field("INVOICE");
  ASSERT_EQ(invoice.size(), 13u) << invoice;
  char count[16];
  std::snprintf(count, sizeof count, "%05d", today_count_ + 1);
  EXPECT_EQ(invoice.substr(6, 5), count);
  EXPECT_EQ(field("SHIPPED"), "RPS");
  EXPECT_EQ(field("TRACKER"), "1234558");
}

// Trackers typed for a UPS parcel: a number of a UPS scheme must pass its
// check digit; other forms are taken as typed.  F5 at the tracker saves.
TEST_F(EntryFormTest, TypedTrackersAreCheckedForTheParcelsCarrier) {
  struct Case {
    const char* typed;
    const char* stored;
    bool refused;
  } cases[] = {
      {"1Z5R89390357567127", "1Z5R89390357567127", false},
      {"1Z5R89390357567128", "", true},             // last digit changed
      {"1z 5r89390357567128", "", true},            // lower case, with a blank
      {"1z 5r89390357567127", "1Z5R89390357567127", false},  // kept as the barcode holds it
      {"03071790000523483741", "03071790000523483741", false},  // a USPS number
      {"CALLTAG-778", "CALLTAG-778", false},       // of no scheme
  };
  for (const Case& c : cases) {
    std::memset(image_, ' ', sizeof image_);
    std::string typed;
    for (const char* p = c.typed; *p; ++p) typed += *p == ' ' ? std::string("<SPACE>") : std::string(1, *p);
    const std::string script = to_weight("TR1<ENTER>") + "5<ENTER>" + kZoneAndServices +
                               "<ENTER> N<ENTER> N<ENTER> <ENTER>" + typed + "<ENTER> <SNAP>" +
                               (c.refused ? "<ENTER> <F5>" : "<F5>");
    ASSERT_EQ(run_form(kFormAdd, script), 0) << c.typed;
    const auto snaps = platform_test_snapshots();
    ASSERT_FALSE(snaps.empty());
    std::string screen;
    for (const std::string& line : snaps.front()) screen += line + "\n";
    EXPECT_EQ(screen.find("Bad Check Digit") != std::string::npos, c.refused) << c.typed << "\n" << screen;
    EXPECT_EQ(field("TRACKER"), c.stored) << c.typed;
    EXPECT_EQ(field("SHIPPED"), "UPS");
  }
}

}  // namespace
