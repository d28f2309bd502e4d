// The today mode of vok, headless on copies of the demo installation: the
// road of a parcel from its invoice to the stored, rated record and its
// label, the invoice rules, changes, continuous entry, printing, saving a
// customer and the day-input exchange.
#include <csignal>
#include <ctime>
#include <filesystem>
#include <string>

#include "shell/tests/vok_support.h"

namespace vok_test {
namespace {

// A parcel to Rochester NY (UPS zone 3) of 5 pounds, from the menu's "Add"
// to its last print flag; `invoice` ends the invoice field.  The weight is
// typed into the scale's box, the services screen left with F5, the
// carrier's defaults taken, the standard label asked for.
std::string add_parcel(const std::string& invoice, const std::string& weight = "5") {
  return "a " + invoice +
         " <ENTER> <ENTER> JOHN<SPACE>SMITH<ENTER> <ENTER> 1<SPACE>MAIN<SPACE>ST<ENTER> <ENTER>"
         " ROCHESTER<ENTER> ny<ENTER> 14623<ENTER> <ENTER> " + weight +
         "<ENTER> <ENTER> <F5> <ENTER> N<ENTER> N<ENTER> <ENTER> <ENTER> N<ENTER> Y<ENTER> N<ENTER>"
         " N<ENTER> ";
}

std::string today_mm_dd_yy() {
  const std::time_t now = std::time(nullptr);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%y", std::localtime(&now));
  return text;
}

class Today : public Installation {
 protected:
  std::string today() const { return data("VOK.DBF"); }
  std::string last(const char* field) const {
    const std::vector<std::string> v = column(today(), field, 40);
    return v.empty() ? "" : v.back();
  }
  std::string printer() const { return root + "/printer.out"; }
  HeadlessResult today_run(const std::string& keys) {
    return vok({"T"}, keys, {"VOK_PRINTER=" + printer()});
  }
};

TEST_F(Today, ParcelStoredRatedAndItsLabelPrinted) {
  const long before = records(today());
  // The label's date is the day of the run, which may end past midnight.
  const std::string day_before = today_mm_dd_yy();
  HeadlessResult r = today_run(add_parcel("T100<ENTER>") + "q");
  const std::string day_after = today_mm_dd_yy();
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(records(today()), before + 1);
  const std::pair<const char*, const char*> stored[] = {
      {"INVOICE", "T100"}, {"NAME", "JOHN SMITH"}, {"STATE", "NY"},       {"WEIGHT", "5"},
      {"SHIPPED", "UPS"},  {"ZONE", "3"},          {"CHARGES", "4.31"},   {"T_CHARGES", "4.31"},
      {"COST", "3.44"},    {"T_COST", "3.44"},     {"STD_PRT", "Y"},      {"MANIF_DATE", "19000101"},
  };
  for (const auto& [field, value] : stored) EXPECT_EQ(last(field), value) << field;
  EXPECT_TRUE(index_matches(data("VOK.NDX"), today(), "INVOICE"));
  // Rated again from the tables, no stored total or cost differs.
  const std::string audit = "cd '" + dir + "' && '" + bin("vokrate") + "' audit DATA/VOK.DBF >/dev/null";
  EXPECT_EQ(std::system(audit.c_str()), 0);

  // The demo's UPS account gives the parcel the next number of its 1Z form,
  // valid by the courier definitions.
  const std::string tracker = last("TRACKER");
  EXPECT_EQ(tracker.rfind("1Z4R711203", 0), 0u) << tracker;
  const std::string check = "'" + bin("voktrack") + "' " + tracker + " >/dev/null";
  EXPECT_EQ(std::system(check.c_str()), 0) << tracker;
  EXPECT_EQ(column(data("VOKTRK.DBF"), "NEXT_SER", 10), std::vector<std::string>{"1001"});

  // UPS prints its standard label right after the parcel is saved.
  const std::string lines[] = {
      "FROM: KEYSTONE BINDERY SUPPLY CO.", "      1450 INDUSTRIAL PARKWAY", "      ALLENTOWN, PA 18109",
      "SHIPPER NO. 4R7-1129", "", "SHIP TO:", "    JOHN SMITH", "    1 MAIN ST",
      "    ROCHESTER, NY  14623", "", "WEIGHT   5 LBS    ZONE 3", "TRACKING " + tracker, "INVOICE  T100",
  };
  auto label_of = [&](const std::string& day) {
    std::string label;
    for (const std::string& l : lines) label += l + "\r\n";
    label += "SHIP DATE " + day + "\r\n";
    for (int i = 0; i < 10; ++i) label += "\r\n";  // the form feed fills the 24-line label
    return label;
  };
  const std::string printed = read_file(printer());
  if (printed != label_of(day_before)) {
    EXPECT_EQ(printed, label_of(day_after));
  }

  // The day end lists it on the manifest, and in the CSV's last column.
  const std::string manifest = "cd '" + dir + "' && '" + bin("vokday") + "' manifest --csv day.csv > manifest.txt";
  ASSERT_EQ(std::system(manifest.c_str()), 0);
  const std::string listed = read_file(path("manifest.txt"));
  EXPECT_NE(listed.find(" " + tracker + "\n"), std::string::npos) << listed;
  EXPECT_NE(read_file(path("day.csv")).find("," + tracker + "\r\n"), std::string::npos);
}

// While the scale's box is up, the help line is the weight field's.
TEST_F(Today, ScaleBoxUnderTheWeightsHelpLine) {
  HeadlessResult r = today_run(add_parcel("SCL1<ENTER>", "<SNAP> 5") + "q");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_GE(r.snapshots.size(), 1u);
  EXPECT_NE(r.snapshots[0].rows[24].find("Enter Weight of parcel."), std::string::npos) << r.snapshots[0].rows[24];
  EXPECT_EQ(last("INVOICE"), "SCL1");
}

TEST_F(Today, LabelThatCannotBeHandedOverIsReported) {
  HeadlessResult r = vok({"T"}, add_parcel("T101<ENTER>") + "<SNAP><ENTER> q",
                         {"VOK_PRINTER=" + root + "/no/such/folder/printer.out"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_EQ(box_message(r.snapshots[0]), "Label Not Printed!");
  EXPECT_EQ(last("INVOICE"), "T101") << "the parcel is stored all the same";
}

// F8 in the zone field runs the calculator; its last picture stays beside
// the form, and the zone is proposed again.
TEST_F(Today, CalculatorFromTheZoneField) {
  HeadlessResult r = today_run(
      "a CALC1<ENTER> <ENTER> <ENTER> ANN<ENTER> <ENTER> 2<SPACE>ELM<ENTER> <ENTER> ROCHESTER<ENTER>"
      " NY<ENTER> 14623<ENTER> <ENTER> 5<ENTER> <F8> 12+30= <SNAP> <ESC> <SNAP> <ESC> q");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.snapshots.size(), 2u);
  EXPECT_NE(r.snapshots[0].cells(5, 50, 24).find("42"), std::string::npos) << r.snapshots[0].text();
  // Back in the zone field nothing of the calculator stays beside the form.
  const Snapshot& back = r.snapshots[1];
  EXPECT_EQ(back.cells(5, 58, 22), std::string(22, ' ')) << back.text();
  EXPECT_NE(back.rows[24].find("Enter Zone."), std::string::npos) << back.rows[24];
}

// F1 shows TODAY.HLP, and in the zone field ZONE.HLP; the form goes on after.
TEST_F(Today, HelpFromTheFields) {
  HeadlessResult r = today_run(
      "a <F1> <SNAP> <ESC> HLP1<ENTER> <ENTER> <ENTER> ANN<ENTER> <ENTER> 2<SPACE>ELM<ENTER> <ENTER>"
      " ROCHESTER<ENTER> NY<ENTER> 14623<ENTER> <ENTER> 5<ENTER> <F1> <SNAP> <ESC> <SNAP> <ESC> q");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.snapshots.size(), 3u);
  EXPECT_TRUE(r.snapshots[0].contains("THE TODAY SCREEN")) << r.snapshots[0].text();
  EXPECT_TRUE(r.snapshots[1].contains("ZONES")) << r.snapshots[1].text();
  EXPECT_NE(r.snapshots[2].rows[24].find("Enter Zone."), std::string::npos) << r.snapshots[2].rows[24];
  EXPECT_TRUE(r.snapshots[2].contains("Invoice [HLP1")) << r.snapshots[2].text();
}

TEST_F(Today, PackagesOfOneShipmentAndTheGeneratedNumber) {
  // INV?? numbers the packages; the second copies the first's consignee and
  // goes on at the weight.
  const std::string second =
      "a INV?\?<ENTER> <SNAP> 3<ENTER> <ENTER> <F5> <ENTER> N<ENTER> N<ENTER> <ENTER> <ENTER> <F5> ";
  HeadlessResult r = today_run(add_parcel("INV?\?<ENTER>") + second + add_parcel("<F7>") + "q");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // While the scale is read, the numbered invoice and the copied consignee show.
  ASSERT_EQ(r.snapshots.size(), 1u);
  EXPECT_TRUE(r.snapshots[0].contains("Invoice [INV02")) << r.snapshots[0].text();
  EXPECT_TRUE(r.snapshots[0].contains("[JOHN SMITH")) << r.snapshots[0].text();
  const std::vector<std::string> invoices = column(today(), "INVOICE", 13);
  const std::vector<std::string> names = column(today(), "NAME", 30);
  ASSERT_GE(invoices.size(), 3u);
  const size_t n = invoices.size();
  EXPECT_EQ(invoices[n - 3], "INV01");
  EXPECT_EQ(invoices[n - 2], "INV02");
  EXPECT_EQ(names[n - 2], "JOHN SMITH");
  EXPECT_EQ(column(today(), "WEIGHT", 3)[n - 2], "3");
  // YYMMDD, the new record's number in five digits, the second.
  const std::string generated = invoices[n - 1];
  ASSERT_EQ(generated.size(), 13u) << generated;
  char number[8];
  std::snprintf(number, sizeof number, "%05zu", n);
  EXPECT_EQ(generated.substr(6, 5), number);
  EXPECT_TRUE(index_matches(data("VOK.NDX"), today(), "INVOICE"));
}

TEST_F(Today, InvoiceOfAnotherParcelIsRefused) {
  const std::vector<std::string> before = column(today(), "INVOICE", 13);
  ASSERT_FALSE(before.empty());
  // A new parcel with a stored invoice, and a changed parcel given another's.
  HeadlessResult r = today_run("a " + before[0] + "<ENTER> <SNAP><ENTER> <ESC> f q c " + before[1] +
                               "<ENTER> <SNAP><ENTER> <ESC> <ESC> q");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_GE(r.snapshots.size(), 2u);
  EXPECT_EQ(box_message(r.snapshots[0]), "Previous Invoice");
  EXPECT_EQ(box_message(r.snapshots[1]), "Previous Invoice");
  EXPECT_EQ(column(today(), "INVOICE", 13), before);
}

TEST_F(Today, ChangedInvoiceVoidsTheOldRecordAndThePackRemovesIt) {
  std::vector<std::string> invoices = column(today(), "INVOICE", 13);
  const std::string name = column(today(), "NAME", 30).front();
  HeadlessResult r = today_run("f q c NEWINVOICE001<ENTER> <ESC> q");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  invoices.erase(invoices.begin());
  invoices.push_back("NEWINVOICE001");
  EXPECT_EQ(column(today(), "INVOICE", 13), invoices);
  EXPECT_EQ(last("NAME"), name);
  EXPECT_TRUE(index_matches(data("VOK.NDX"), today(), "INVOICE"));
}

// A parcel given back an invoice it had earlier in the run takes back its
// own voided record; another parcel's voided record stays refused.
TEST_F(Today, ChangedInvoiceChangedBack) {
  const std::vector<std::string> invoices = column(today(), "INVOICE", 13);
  ASSERT_GE(invoices.size(), 2u);
  const std::string first = invoices[0];
  // First parcel to NEWINVOICE001, then (now the last record) back to its
  // invoice, to another, and back again; the second parcel voided, and the
  // first asking for the second's invoice.
  HeadlessResult r = today_run("f q c NEWINVOICE001<ENTER> <ESC> c " + first + "<ENTER> <ESC> c NEWINVOICE002<ENTER> <ESC> c " +
                               first + "<ENTER> <ESC> f n q d <ENTER> f f q c " + invoices[1] + "<ENTER> <SNAP><ENTER> <ESC> <ESC> q");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_GE(r.snapshots.size(), 1u);
  EXPECT_EQ(box_message(r.snapshots[0]), "Previous Invoice");
  std::vector<std::string> kept = invoices;
  kept.erase(kept.begin() + 1);
  EXPECT_EQ(column(today(), "INVOICE", 13), kept);
  EXPECT_TRUE(index_matches(data("VOK.NDX"), today(), "INVOICE"));
}

TEST_F(Today, ChangedInvoiceThatCannotBeStoredKeepsTheOldRecord) {
  const std::vector<std::string> invoices = column(today(), "INVOICE", 13);
  // No file of the run may grow past the table's present size, so the
  // parcel under its new invoice cannot be appended; the record under the
  // old invoice must stay live, or the pack drops it.
  const auto size = std::filesystem::file_size(today());
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  HeadlessResult r = run_headless("/usr/bin/prlimit", {"--fsize=" + std::to_string(size), bin("vok"), "T"},
                                  "f q c NEWINVOICE001<ENTER> <ESC> <SNAP><ENTER> q", dir,
                                  {"VOK_MOUSE=off", "VOK_PRINTER=" + printer()});
  std::signal(SIGXFSZ, old_handler);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_GE(r.snapshots.size(), 1u);
  // The append writes the record at once, so the store itself fails.
  EXPECT_EQ(box_message(r.snapshots[0]), "Unable To Change");
  EXPECT_EQ(column(today(), "INVOICE", 13), invoices);
  EXPECT_TRUE(index_matches(data("VOK.NDX"), today(), "INVOICE"));
}

TEST_F(Today, ChangedWeightKeepsTheRecordInPlaceAndRatesItAgain) {
  const std::vector<std::string> invoices = column(today(), "INVOICE", 13);
  // The second parcel goes to Burlington VT, UPS zone 4: 3 pounds cost 4.46.
  // Its standard label was printed, and the weight it shows changed: the
  // label is offered again and printed on Enter.
  HeadlessResult r = today_run(
      "f n q c <ENTER> <F5> <ENTER> <ENTER> 3<DEL><DEL><ENTER> <ENTER> <F5> <F5> <SNAP> <ENTER> q");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(column(today(), "INVOICE", 13), invoices);
  EXPECT_EQ(column(today(), "WEIGHT", 3)[1], "3");
  EXPECT_EQ(column(today(), "CHARGES", 6)[1], "4.46");
  EXPECT_EQ(column(today(), "T_CHARGES", 8)[1], "4.46");
  EXPECT_EQ(column(today(), "COST", 6)[1], "3.56");
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_TRUE(r.snapshots[0].contains("Reprint Labels?"));
  const std::string label = read_file(printer());
  EXPECT_NE(label.find("WEIGHT   3 LBS"), std::string::npos) << label;
  EXPECT_NE(label.find("INVOICE  " + invoices[1]), std::string::npos) << label;
}

// A weight change offers again only the labels that were printed: those
// marked "P" and those marked "Y" that the carrier prints by itself at the
// save (the demo's UPS its standard label, RPS its custom tag only).
TEST_F(Today, ReprintOffersOnlyTheLabelsThatWerePrinted) {
  struct Case {
    const char* carrier;
    const char* standard;  // STD_PRT
    const char* custom;    // CUSTOM_PRT
    bool asked, standard_printed, custom_printed;
  } cases[] = {
      {"UPS", "Y", "N", true, true, false},
      {"RPS", "Y", "Y", true, false, true},
      {"RPS", "Y", "N", false, false, false},  // asked for, never printed
      {"RPS", "P", "N", true, true, false},    // marked printed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.carrier) + " " + c.standard + c.custom);
    reset();
    std::filesystem::remove(printer());
    // The second parcel, to zone 4, which both carriers serve.
    set_field(today(), 2, "SHIPPED", c.carrier);
    set_field(today(), 2, "STD_PRT", c.standard);
    set_field(today(), 2, "CUSTOM_PRT", c.custom);
    // UPS has a services screen after the zone, RPS none.
    const std::string services = std::string(c.carrier) == "UPS" ? "<F5> " : "";
    HeadlessResult r = today_run("f n q c <ENTER> <F5> <ENTER> <ENTER> 3<DEL><DEL><ENTER> <ENTER> " + services +
                                 "<F5> <SNAP> " + (c.asked ? "<ENTER> " : "") + "q");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    ASSERT_FALSE(r.snapshots.empty());
    EXPECT_EQ(column(today(), "WEIGHT", 3)[1], "3");
    EXPECT_EQ(r.snapshots[0].contains("Reprint Labels?"), c.asked);
    const std::string out = std::filesystem::exists(printer()) ? read_file(printer()) : "";
    EXPECT_EQ(out.find("SHIP TO:") != std::string::npos, c.standard_printed) << out;
    EXPECT_EQ(out.find("RETURN: ") != std::string::npos, c.custom_printed) << out;
  }
}

// A change its labels do not show asks nothing; Escape at the question
// leaves the labels as they were printed.
TEST_F(Today, NoReprintQuestionWhenTheLabelsShowNothingChanged) {
  struct Case {
    const char* keys;
    bool asked;
  } cases[] = {
      {"f n q c <ENTER> <F5> <ENTER> FRAGILE<ENTER> <ENTER> <ENTER> <F5> <F5> <SNAP> q", false},
      {"f n q c <ENTER> <F5> <ENTER> <ENTER> 9<DEL><DEL><ENTER> <ENTER> <F5> <F5> <SNAP> <ESC> q", true},
  };
  for (const Case& c : cases) {
    reset();
    std::filesystem::remove(printer());
    HeadlessResult r = today_run(c.keys);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    ASSERT_FALSE(r.snapshots.empty());
    EXPECT_EQ(r.snapshots[0].contains("Reprint Labels?"), c.asked) << c.keys;
    EXPECT_FALSE(std::filesystem::exists(printer())) << c.keys;
    if (!c.asked) {
      EXPECT_NE(column(today(), "SP_NOTE", 30)[1].find("FRAGILE"), std::string::npos);
    }
  }
  EXPECT_EQ(column(today(), "WEIGHT", 3)[1], "9");
}

TEST_F(Today, PrintMenuAndCodTagsOnlyForCodParcels) {
  // The first demo parcel has a COD amount, the second has none.
  HeadlessResult r = today_run("f q p t f n q p t q");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::string out = read_file(printer());
  EXPECT_NE(out.find("C.O.D."), std::string::npos) << out;
  EXPECT_EQ(out.find("CEDAR HILL"), std::string::npos) << "no tag for a parcel without COD";

  // The options are 13 characters wide, and so is the highlight.
  r = today_run("f q p <SNAP><ESC> q");
  ASSERT_GE(r.snapshots.size(), 1u);
  const Snapshot& menu = r.snapshots[0];
  EXPECT_EQ(menu.cells(3, 62, 13), "Standard     ");
  EXPECT_EQ(menu.attr(3, 74), menu.attr(3, 62));
  EXPECT_NE(menu.attr(3, 74), menu.attr(4, 74));
}

TEST_F(Today, SaveCustomerWithAnExistingIdAndEscape) {
  const std::vector<std::string> names = column(data("VOKC.DBF"), "NAME", 30);
  // The second demo parcel belongs to the customer CEDARHILL.
  HeadlessResult r = today_run("f n q s <SNAP><ESC> <SNAP> q");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_GE(r.snapshots.size(), 2u);
  EXPECT_EQ(box_message(r.snapshots[0]), "Overwrite Old ID?");
  EXPECT_FALSE(r.snapshots[1].contains("Customer Saved..."));
  EXPECT_EQ(column(data("VOKC.DBF"), "NAME", 30), names);
}

TEST_F(Today, SaveCustomerStoresANewOne) {
  HeadlessResult r = today_run(add_parcel("S1<ENTER>") + "s <SNAP> q");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.snapshots.size(), 1u);
  EXPECT_TRUE(r.snapshots[0].contains("Customer Saved...")) << "the box shows beside the menu";
  // The parcel has no customer ID: it is saved under the blank ID.
  EXPECT_EQ(column(data("VOKC.DBF"), "NAME", 30).back(), "JOHN SMITH");
  EXPECT_TRUE(index_matches(data("VOKC.NDX"), data("VOKC.DBF"), "CUSTID"));
}

TEST_F(Today, WeightEntryFindsChangesAndAddsTheMissingInvoice) {
  const std::vector<std::string> invoices = column(today(), "INVOICE", 13);
  // Weight entry: the second parcel found by its invoice and weighed (its
  // label printed), then a missing invoice added with that invoice; Escape
  // in the next add form ends the cycle.
  const std::string keys = "w " + invoices[1] + "<ENTER> 3<DEL><DEL><ENTER> <ENTER> <F5> <F5> " +
                           "WE1<ENTER> <ENTER> <ENTER> ANN<ENTER> <ENTER> 2<SPACE>ELM<SPACE>ST<ENTER>"
                           " <ENTER> ROCHESTER<ENTER> NY<ENTER> 14623<ENTER> <ENTER> 2<ENTER> <ENTER> <F5> E<ENTER>"
                           " <ESC> <SNAP> q";
  HeadlessResult r = today_run(keys);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(column(today(), "WEIGHT", 3)[1], "3");
  EXPECT_EQ(last("INVOICE"), "WE1");
  EXPECT_EQ(last("NAME"), "ANN");
  EXPECT_NE(read_file(printer()).find("CEDAR HILL"), std::string::npos);
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_TRUE(r.snapshots.back().contains("Options")) << r.snapshots.back().text();
}

TEST_F(Today, ZipAndRegularEntryRepeatTheAddUntilEscape) {
  const struct {
    const char* option;
    const char* first_fields;  // after the invoice, up to the weight
    const char* name;
  } cases[] = {
      {"z", "14623<ENTER> <ENTER>", ""},  // the ZIP right after the invoice
      {"r", "<ENTER> <ENTER> ANN<ENTER> <ENTER> 2<SPACE>ELM<ENTER> <ENTER> ROCHESTER<ENTER> NY<ENTER>"
            " 14623<ENTER> <ENTER>", "ANN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    reset();
    HeadlessResult r = today_run(std::string(c.option) + " REP1<ENTER> " + c.first_fields +
                                 "5<ENTER> <ENTER> <F5> E<ENTER> <SNAP> <ESC> <SNAP> q");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    ASSERT_EQ(r.snapshots.size(), 2u);
    EXPECT_TRUE(r.snapshots[0].contains("<ADD>")) << r.snapshots[0].text();
    EXPECT_TRUE(r.snapshots[1].contains("Options")) << r.snapshots[1].text();
    EXPECT_EQ(last("INVOICE"), "REP1");
    EXPECT_EQ(last("ZIP"), "14623");
    EXPECT_EQ(last("NAME"), c.name);
    EXPECT_EQ(last("T_CHARGES"), "4.31");
  }
}

// A day-input exchange: VOKDAY.IN in \VOK of drive C, the operator weighs
// and saves parcels, Escape in an empty add form writes VOKDAY.OUT and ends.
class DayInput : public Today {
 protected:
  std::string drive = root + "/drive";
  void SetUp() override {
    fs::create_directories(drive);
    fs::copy(demo_dir(), drive + "/VOK", fs::copy_options::recursive);
    fs::create_directories(root + "/elsewhere");
    std::string rec(228, ' ');
    auto put = [&](size_t at, const std::string& s) { rec.replace(at, s.size(), s); };
    put(0, "UPS");
    put(3, "DAY CUSTOMER");
    put(65, "5 RIVER ROAD");
    put(127, "ROCHESTER");
    put(148, "NY");
    put(151, "14623");
    put(171, "DAY1");
    ASSERT_TRUE(write_file(drive + "/VOK/VOKDAY.IN", rec));
  }
  HeadlessResult exchange(const std::string& keys) {
    return vok({"T"}, keys, {"VOK_DRIVE=C", "VOK_DRIVE_C=" + drive, "VOK_PRINTER=" + printer()},
               root + "/elsewhere");
  }
};

TEST_F(DayInput, TwoParcelsAnswerTheirCharges) {
  // 5 pounds (4.31) and 1 pound (3.35) to zone 3; the second form starts
  // with the same record and is given its own invoice.
  std::string imported;  // department to notes, as imported
  for (int i = 0; i < 10; ++i) imported += "<ENTER> ";
  const std::string rest = "<ENTER> <ENTER> <F5> E<ENTER> ";
  HeadlessResult r =
      exchange("<ENTER> " + imported + "5" + rest + "DAY2<ENTER> " + imported + "1" + rest + "<ESC>");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(read_file(drive + "/VOK/VOKDAY.OUT"), "   7.66\n");
  EXPECT_FALSE(fs::exists(drive + "/VOK/VOKDAY.IN"));
  const std::vector<std::string> invoices = column(drive + "/VOK/DATA/VOK.DBF", "INVOICE", 13);
  ASSERT_GE(invoices.size(), 2u);
  EXPECT_EQ(invoices[invoices.size() - 2], "DAY1");
  EXPECT_EQ(invoices.back(), "DAY2");
  EXPECT_EQ(column(drive + "/VOK/DATA/VOK.DBF", "NAME", 30).back(), "DAY CUSTOMER");
}

TEST_F(DayInput, NoParcelAnswersZero) {
  HeadlessResult r = exchange("<ESC>");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(read_file(drive + "/VOK/VOKDAY.OUT"), "   0.00\n");
  EXPECT_FALSE(fs::exists(drive + "/VOK/VOKDAY.IN"));
}

// After voksetup has built the ZIP-carrier table from a changed source, vok
// proposes the new carrier for a ZIP of the changed range.
TEST_F(Today, NewZipCarrierTableFromSetupIsUsed) {
  std::string source = read_file(path("VOKZC.TBL"));
  const std::string range = "000-199=UPS\n";
  const size_t at = source.find(range);
  ASSERT_NE(at, std::string::npos) << source.substr(0, 40);
  source.replace(at, range.size(), "000-145=UPS\n146-149=RPS\n150-199=UPS\n");
  ASSERT_TRUE(write_file(path("VOKZC.TBL"), source));
  HeadlessResult setup = run_headless(bin("voksetup"), {}, "<ESC>", dir, {"VOK_MOUSE=off"});
  ASSERT_EQ(setup.exit_code, 0) << setup.output;

  // RPS has no services screen after the zone.
  HeadlessResult r = today_run(
      "a SET1<ENTER> <ENTER> <ENTER> ANN<ENTER> <ENTER> 2<SPACE>ELM<ENTER> <ENTER> ROCHESTER<ENTER>"
      " NY<ENTER> 14623<ENTER> <ENTER> 5<ENTER> <ENTER> E<ENTER> q");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(last("INVOICE"), "SET1");
  EXPECT_EQ(last("SHIPPED"), "RPS");
  EXPECT_EQ(last("ZONE"), "3");
}

}  // namespace
}  // namespace vok_test
