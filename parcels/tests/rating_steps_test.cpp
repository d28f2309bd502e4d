// The rating steps of parcel entry on the demo installation: carrier
// default and check, zone proposal and check, the zone's charges and
// defaults, and the recomputation of the service charges.
#include <gtest/gtest.h>

#include <filesystem>

#include "parcels/rating_steps.h"
#include "rating_screen_fixture.h"

namespace {

using namespace rating_test;

class EntryStepsTest : public RatingScreenTest {
 protected:
  void SetUp() override {
    RatingScreenTest::SetUp();
    copy_demo();
  }
  // A parcel to `zip`, with a form over it (no window unless asked for).
  RatingForm form_for(const char* zip, const char* weight = "3", const char* state = "NJ") {
    parcel_.put("ZIP", zip);
    parcel_.put("STATE", state);
    parcel_.put("WEIGHT", weight);
    parcel_.put("OVERSIZE", "N");
    RatingForm f;
    f.field_count = parcel_.count();
    f.fields = parcel_.fields.data();
    f.image = parcel_.bytes.data();
    f.default_carrier = "CAN";
    f.label_flags = &state_.label_flags;
    return f;
  }
  // The form after carrier and zone were accepted.
  RatingForm priced_form(const char* zone, const char* weight = "3", const char* state = "NJ") {
    RatingForm f = form_for("07102", weight, state);
    parcel_.put("SHIPPED", "UPS");
    EXPECT_EQ(carrier_check(f), 0);
    EXPECT_EQ(zone_check(f, zone_key_of(zone)), 0);
    return f;
  }
  static std::string zone_key_of(const char* zone) { return std::string(4 - std::strlen(zone), ' ') + zone; }
  // Whether a message box showed `text` (a box holds 20 characters of it).
  bool shown(const std::string& text) const {
    for (const auto& s : platform_test_snapshots())
      if (screen_has(s, text.substr(0, 20))) return true;
    return false;
  }
  Image parcel_{parcel_columns()};
};

TEST_F(EntryStepsTest, CarrierDefault) {
  const struct {
    const char* zip;
    const char* shipped;    // SHIPPED before
    const char* preferred;  // a customer's preferred carrier
    const char* result;
  } cases[] = {
      {"10001", "", "", "UPS"},  {"30301", "", "", "RPS"}, {"M5H 2N2", "", "", "CAN"},
      {"ZZZ", "", "", "CAN"},    // prefix missing from VOKZC: the settings' default
      {"10001", "", "RPS", "RPS"}, {"10001", "CAN", "", "CAN"},
  };
  for (const auto& c : cases) {
    start_screen("");
    RatingForm f = form_for(c.zip);
    parcel_.put("SHIPPED", c.shipped);
    f.preferred_carrier = c.preferred;
    carrier_default(f);
    EXPECT_EQ(parcel_.get("SHIPPED"), c.result) << c.zip;
  }
  std::filesystem::remove("VOKZC.NDX");
  start_screen("<SNAP><ENTER>");
  RatingForm f = form_for("10001");
  parcel_.put("SHIPPED", "");
  carrier_default(f);
  EXPECT_EQ(parcel_.get("SHIPPED"), "");
  EXPECT_TRUE(shown("Cannot Open VOKZC.NDX"));
}

TEST_F(EntryStepsTest, CarrierCheck) {
  start_screen("<SNAP><ENTER>");
  RatingForm f = form_for("10001");
  parcel_.put("SHIPPED", "RPS");
  EXPECT_EQ(carrier_check(f), 0);
  EXPECT_EQ(record_text(f.carrier, "SSTATE", 2), "PA");
  EXPECT_EQ(carrier_check(f, "XYZ"), 1);
  EXPECT_EQ(parcel_.get("SHIPPED"), "");  // a changed carrier waits until it is found
  EXPECT_TRUE(shown("Carrier Not Found"));
  EXPECT_EQ(carrier_check(f, "UPS"), 0);
  EXPECT_EQ(parcel_.get("SHIPPED"), "UPS");
}

TEST_F(EntryStepsTest, ZoneProposalWithMarkers) {
  const struct {
    const char* zip;
    const char* zone;       // ZONE before
    const char* preferred;  // a customer's preferred zone
    const char* proposal;
  } cases[] = {
      {"10001", "", "", "3"},     {"10001", "   R", "", "R3"}, {"10001", "  rt", "", "RT3"},
      {"10001", "   T", "", "T3"},  {"06103", "", "R", "R4"},  // preferred R turns 4 into R4
      {"10001", "  R5", "", "R5"},  // a zone already set is proposed again
      {"10001", "", "7", "7"},      // a preferred zone replaces the proposal
      {"99201", "", "R", "R8"},     {"10001", "   9", "R", "9"},  // only the digits 2 to 8 take a marker
  };
  for (const auto& c : cases) {
    start_screen("");
    RatingForm f = form_for(c.zip);
    parcel_.put("SHIPPED", "UPS");
    parcel_.put("ZONE", c.zone);
    f.preferred_zone = c.preferred;
    ASSERT_EQ(carrier_check(f), 0);
    EXPECT_EQ(zone_proposal(f), c.proposal) << c.zip << " '" << c.zone << "' " << c.preferred;
  }
}

TEST_F(EntryStepsTest, ZoneOfTheZipTableMissingFromTheZoneTable) {
  update_record("UPSZZ.DBF", 101, {{"ZONE", "   9"}});  // prefix 100
  start_screen("<SNAP><ENTER>");
  RatingForm f = form_for("10001");
  parcel_.put("SHIPPED", "UPS");
  ASSERT_EQ(carrier_check(f), 0);
  const std::string proposal = zone_proposal(f);
  EXPECT_EQ(proposal, "9");
  std::string zone;
  ASSERT_EQ(zone_shortcut(0, proposal.c_str(), proposal.c_str(), &zone), 0);
  EXPECT_EQ(zone_check(f, zone), 1);
  EXPECT_TRUE(shown("Zone Not Found"));
  EXPECT_EQ(parcel_.get("ZONE"), "");

  start_screen("<SNAP><ENTER>");
  RatingForm g = form_for("ZZZ");
  parcel_.put("SHIPPED", "UPS");
  ASSERT_EQ(carrier_check(g), 0);
  EXPECT_EQ(zone_proposal(g), "");
  EXPECT_TRUE(shown("Zip-Zone Not Found"));
  EXPECT_EQ(zone_check(g, "  R5"), 0);
  EXPECT_EQ(parcel_.get("ZONE"), "R5");
  EXPECT_TRUE(g.rules.dv_ok);
}

TEST_F(EntryStepsTest, ZoneChargesPriceAndDefaults) {
  const struct {
    const char* zone;
    const char* weight;
    const char* state;
    const char* oversize;
    const char* charges;
  } cases[] = {
      {"2", "3", "NJ", "N", "3.42"},  {"2", "3", "PA", "N", "3.14"},  // intrastate price
      {"5", "3", "PA", "N", "4.99"},  {"5", "3", "NJ", "Y", "19.03"},  // priced at the oversize 30
      {"2", "70", "NJ", "N", "14.14"},
  };
  for (const auto& c : cases) {
    start_screen("<ESC>");  // Esc on the first service of the UPS services screen
    RatingForm f = priced_form(c.zone, c.weight, c.state);
    parcel_.put("OVERSIZE", c.oversize);
    EXPECT_EQ(zone_charges(f), kZoneDone) << c.zone << "/" << c.weight;
    EXPECT_EQ(parcel_.get("CHARGES"), c.charges) << c.zone << "/" << c.weight << " " << c.state;
    EXPECT_DOUBLE_EQ(f.running_total, std::stod(c.charges));
  }
  // The defaults of the UPS carrier record.
  EXPECT_EQ(parcel_.get("VALUE"), "100");
  EXPECT_EQ(parcel_.get("DV_CHARGE"), "0.00");
  EXPECT_EQ(parcel_.get("CALLTAG") + parcel_.get("AOD"), "NN");
  EXPECT_EQ(parcel_.get("COD_AMOUNT"), "0.00");
  EXPECT_EQ(parcel_.get("COD_PRT") + parcel_.get("STD_PRT") + parcel_.get("CUSTOM_PRT") + parcel_.get("OTHER_PRT"),
            "NYNN");
  EXPECT_EQ(parcel_.get("CT_RECEIVE") + parcel_.get("AOD_RECEIV") + parcel_.get("COD_PAID"), "NNN");
  EXPECT_EQ(parcel_.get("MANIF_DATE"), "19000101");
  EXPECT_EQ(std::string() + state_.label_flags.cod_tag + state_.label_flags.standard +
                state_.label_flags.custom + state_.label_flags.other,
            "NYNN");
}

TEST_F(EntryStepsTest, NoWeightTooMuchWeightAndNoPrice) {
  start_screen("");
  RatingForm f = priced_form("5", "0");
  parcel_.put("VALUE", "550");
  parcel_.put("CT_CHARGE", "3.50");
  EXPECT_EQ(zone_charges(f), kZoneDone);
  EXPECT_TRUE(f.no_weight);
  for (const char* c : {"CHARGES", "DV_CHARGE", "CT_CHARGE", "AOD_CHARGE", "COD_CHARGE"})
    EXPECT_EQ(parcel_.get(c), "0.00") << c;
  EXPECT_DOUBLE_EQ(f.running_total, 0);

  start_screen("<SNAP><ENTER>");
  RatingForm g = priced_form("2", "51", "PA");  // intrastate limit 50
  EXPECT_EQ(zone_charges(g), kBackToWeight);
  EXPECT_TRUE(shown("Too Much Weight"));

  std::filesystem::remove("UPSZP.NDX");
  start_screen("<SNAP><ENTER>");
  RatingForm h = priced_form("5");
  EXPECT_EQ(zone_charges(h), kBackToZone);
  EXPECT_TRUE(shown("Cannot Open Price Index"));
}

TEST_F(EntryStepsTest, DeclaredValueOfAChangedParcel) {
  start_screen("<ESC><SNAP><ENTER>");
  RatingForm f = priced_form("5");
  parcel_.put("VALUE", "550");  // 5 started hundreds above the first at 0.35
  EXPECT_EQ(zone_charges(f), kZoneDone);
  EXPECT_EQ(parcel_.get("DV_CHARGE"), "1.75");
  EXPECT_DOUBLE_EQ(f.running_total, 4.99 + 1.75);

  // A charge too large for its field (999 units at 2.00) is refused with a
  // message, so that the value is asked again instead of going unbilled.
  update_record("VOKCAR.DBF", 1, {{"DV_CHARGE", "2.00"}});
  ASSERT_EQ(carrier_check(f), 0);
  clear_service_charge(f, Service::value);
  parcel_.put("VALUE", "99999");
  EXPECT_EQ(service_charge(f, Service::value), kChargeRefused);
  EXPECT_TRUE(shown("Charges Too Large"));
  EXPECT_EQ(parcel_.get("DV_CHARGE"), "0.00");
  EXPECT_DOUBLE_EQ(f.running_total, 4.99);
  // 499 units at 2.00 fit.
  parcel_.put("VALUE", "49999");
  EXPECT_EQ(service_charge(f, Service::value), 0);
  EXPECT_EQ(parcel_.get("DV_CHARGE"), "998.00");
}

TEST_F(EntryStepsTest, ServiceChargesRecomputed) {
  start_screen("<ESC>");
  RatingForm f = priced_form("5");
  ASSERT_EQ(zone_charges(f), kZoneDone);
  const struct {
    Service service;
    const char* field;
    const char* value;
    const char* charge_field;
    const char* charge;
  } cases[] = {
      {Service::value, "VALUE", "201", "DV_CHARGE", "0.70"},
      {Service::value, "VALUE", "100", "DV_CHARGE", "0.00"},
      {Service::calltag, "CALLTAG", "Y", "CT_CHARGE", "3.50"},
      {Service::calltag, "CALLTAG", "N", "CT_CHARGE", "0.00"},
      {Service::aod, "AOD", "Y", "AOD_CHARGE", "1.10"},
  };
  for (const auto& c : cases) {
    const double before = f.running_total;
    const double old_charge = std::stod(parcel_.get(c.charge_field));
    clear_service_charge(f, c.service);
    EXPECT_EQ(parcel_.get(c.charge_field), "0.00");
    parcel_.put(c.field, c.value);
    service_charge(f, c.service);
    EXPECT_EQ(parcel_.get(c.charge_field), c.charge) << c.field << "=" << c.value;
    EXPECT_NEAR(f.running_total, before - old_charge + std::stod(c.charge), 1e-9) << c.field;
  }
  EXPECT_NEAR(f.running_total, 4.99 + 3.50 * 0 + 1.10, 1e-9);
}

TEST_F(EntryStepsTest, CodAmountChoices) {
  // Running total before the COD: 4.99; the COD charge 4.50 makes it 9.49;
  // the carrier's handling amount is 2.00.
  const struct {
    const char* typed;
    const char* keys;
    const char* amount;
  } cases[] = {
      {"50", "a", "50.00"}, {"50", "s", "59.49"}, {"50", "h", "52.00"}, {"50", "c", "61.49"},
      {"50", "<ESC>", "50.00"},
      // A sum too wide for COD_AMOUNT (99999.99 at most) is refused and the
      // choice offered again.
      {"99990", "s", "99999.49"},
      {"99999", "s<SNAP><ENTER>a", "99999.00"},
  };
  for (const auto& c : cases) {
    start_screen(std::string("<ESC>") + c.keys);
    RatingForm f = priced_form("5");
    ASSERT_EQ(zone_charges(f), kZoneDone);
    clear_service_charge(f, Service::cod);
    parcel_.put("COD_PRT", "N");
    parcel_.put("COD_AMOUNT", c.typed);
    service_charge(f, Service::cod);
    EXPECT_EQ(parcel_.get("COD_AMOUNT"), c.amount) << c.keys;
    if (std::string(c.keys).find("<SNAP>") != std::string::npos) {
      EXPECT_TRUE(shown("Amount Too Large"));
    }
    EXPECT_EQ(parcel_.get("COD_CHARGE"), "4.50");
    EXPECT_EQ(parcel_.get("COD_PRT"), "Y");  // the carrier's, even over the parcel's
    EXPECT_EQ(state_.label_flags.cod_tag, 'Y');
  }
  // No amount: no charge, no tag, no choice offered.
  start_screen("<ESC>");
  RatingForm f = priced_form("5");
  ASSERT_EQ(zone_charges(f), kZoneDone);
  parcel_.put("COD_AMOUNT", "0");
  service_charge(f, Service::cod);
  EXPECT_EQ(parcel_.get("COD_CHARGE"), "0.00");
  EXPECT_EQ(parcel_.get("COD_PRT"), "N");
  EXPECT_EQ(state_.label_flags.cod_tag, 'N');
}

TEST_F(EntryStepsTest, PrintFlagsFollowTheCarriersAutomaticPrinting) {
  start_screen("");
  RatingForm f = form_for("30301");
  parcel_.put("SHIPPED", "RPS");  // AUTO_COD Y, AUTO_STD N, AUTO_CUST Y, AUTO_OTHER N
  ASSERT_EQ(carrier_check(f), 0);
  for (const char* p : {"COD_PRT", "STD_PRT", "CUSTOM_PRT", "OTHER_PRT"}) {
    parcel_.put(p, "Y");
    print_flag_accepted(f, p);
  }
  const LabelFlags& l = state_.label_flags;
  EXPECT_EQ(std::string() + l.cod_tag + l.standard + l.custom + l.other, "YNYN");
  parcel_.put("CUSTOM_PRT", "P");  // printed already
  print_flag_accepted(f, "CUSTOM_PRT");
  EXPECT_EQ(l.custom, 'N');
}

TEST_F(EntryStepsTest, StepsShowWhatTheyStoreOnTheTodayScreen) {
  start_screen("<ESC>");
  WindowPtr w(open_window(24, 58, 0, 0));
  RatingForm f = form_for("10001");
  f.window = w.get();
  parcel_.put("SHIPPED", "");
  carrier_default(f);
  ASSERT_EQ(carrier_check(f), 0);
  const std::string proposal = zone_proposal(f);
  ASSERT_EQ(zone_check(f, zone_key_of(proposal.c_str())), 0);
  ASSERT_EQ(zone_charges(f), kZoneDone);
  refresh_window(w.get());
  const std::vector<std::string> screen = platform_test_screen();
  EXPECT_EQ(rows(screen, 15, 15).substr(11, 3), "UPS");
  EXPECT_EQ(rows(screen, 15, 15).substr(31, 4), "   3");
  EXPECT_EQ(rows(screen, 15, 15).substr(49, 7), "   3.83");
  EXPECT_EQ(rows(screen, 16, 16).substr(18, 5), "  100");
  EXPECT_EQ(rows(screen, 20, 20).substr(49, 7), "   3.83");
  EXPECT_EQ(rows(screen, 22, 22).substr(32, 1), "Y");
}

}  // namespace
