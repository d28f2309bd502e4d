// The desk's day without leaving vok, headless on copies of the demo
// installation: today's parcels as a list from the menu, the rates of
// every carrier at the carrier field of parcel entry, and the day end from
// the menu.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "shell/tests/vok_support.h"

namespace vok_test {
namespace {

class DeskDay : public Installation {
 protected:
  std::string today() const { return data("VOK.DBF"); }
  std::string last(const char* field) const {
    const std::vector<std::string> v = column(today(), field, 40);
    return v.empty() ? "" : v.back();
  }
  // The lines of `vokrate quote ZIP WEIGHT --state ST --csv` in the
  // installation, header left out.
  std::vector<std::vector<std::string>> quote(const std::string& args) const {
    const std::string out = dir + "/quote.csv";
    const std::string cmd = "cd '" + dir + "' && '" + bin("vokrate") + "' quote " + args + " --csv > '" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(read_file(out));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::vector<std::string> cells;
      std::istringstream fields(line);
      for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
      if (line.back() == ',') cells.push_back("");
      rows.push_back(cells);
    }
    return rows;
  }
};

// A parcel to Rochester NY of `weight` pounds up to its zone field, then
// Back to the carrier field.
std::string to_the_carrier_field(const std::string& weight) {
  return "a RATE1<ENTER> <ENTER> <ENTER> JOHN<SPACE>SMITH<ENTER> <ENTER> 1<SPACE>MAIN<SPACE>ST<ENTER> <ENTER>"
         " ROCHESTER<ENTER> ny<ENTER> 14623<ENTER> <ENTER> " + weight + "<ENTER> <UP> ";
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

TEST_F(DeskDay, ParcelListFromTheMenuAndTheParcelPickedThere) {
  const std::vector<std::string> invoices = column(today(), "INVOICE", 13);
  ASSERT_GE(invoices.size(), 3u);
  HeadlessResult r = vok({"T"}, "<SNAP><F9><SNAP><DOWN><DOWN><ENTER><SNAP><F9><SNAP><ESC><SNAP>q");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.snapshots.size(), 5u);
  EXPECT_NE(r.snapshots[0].rows[24].find("F9=Parcel List"), std::string::npos) << r.snapshots[0].rows[24];
  const Snapshot& list = r.snapshots[1];
  EXPECT_TRUE(list.contains("TODAY'S PARCELS")) << list.text();
  EXPECT_EQ(list.cells(2, 4, 13), invoices[0]);
  // Enter shows the third parcel in the record frame, as Find would.
  const Snapshot& shown = r.snapshots[2];
  EXPECT_EQ(shown.cells(2, 11, 13), invoices[2]) << shown.text();
  EXPECT_EQ(shown.cells(0, 36, 14), "    3 OF " + std::string(5 - std::to_string(invoices.size()).size(), ' ') +
                                        std::to_string(invoices.size()));
  EXPECT_EQ(shown.cells(1, 63, 7), "Options");
  // The list opens again on that parcel; Escape keeps it current.
  EXPECT_NE(r.snapshots[3].rows[0].find("PARCEL     3 OF"), std::string::npos) << r.snapshots[3].rows[0];
  EXPECT_EQ(r.snapshots[4].cells(2, 11, 13), invoices[2]);
}

// Outside the today menu F9 does what it did: it redraws.
TEST_F(DeskDay, NoListOutsideTheTodayMenu) {
  HeadlessResult r = vok({"C"}, "<F9><SNAP>q");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_FALSE(r.snapshots[0].contains("TODAY'S PARCELS"));
  EXPECT_EQ(r.snapshots[0].rows[24].find("F9="), std::string::npos) << r.snapshots[0].rows[24];
}

// The box shows what vokrate quotes for the same parcel: at 5 pounds every
// carrier with UPS proposed and RPS the cheapest, at 60 pounds only UPS,
// the others refusing with their message.  A refused carrier is not picked.
TEST_F(DeskDay, RatesBoxShowsWhatVokrateQuotes) {
  for (const char* weight : {"5", "60"}) {
    SCOPED_TRACE(weight);
    reset();
    const std::vector<std::vector<std::string>> quoted = quote(std::string("14623 ") + weight + " --state NY");
    ASSERT_EQ(quoted.size(), 3u);
    HeadlessResult r = vok({"T"}, to_the_carrier_field(weight) + "<SNAP><F3><SNAP><HOME><ENTER><SNAP><ESC><ESC> q");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    ASSERT_EQ(r.snapshots.size(), 3u);
    EXPECT_NE(r.snapshots[0].rows[24].find("What carrier is to be used?  F3=Rates"), std::string::npos)
        << r.snapshots[0].rows[24];
    const Snapshot& box = r.snapshots[1];
    EXPECT_NE(box.cells(2, 4, 50).find(std::string("Rates, ") + weight + " lbs to 14623"), std::string::npos)
        << box.text();
    double cheapest = 1e9;
    for (const auto& q : quoted)
      if (q[4] == "ok") cheapest = std::min(cheapest, std::stod(q[2]));
    for (size_t i = 0; i < quoted.size(); ++i) {
      const std::vector<std::string>& q = quoted[i];  // carrier,zone,charge,cost,status,proposed
      SCOPED_TRACE(q[0]);
      const int row = 4 + static_cast<int>(i);
      const std::vector<std::string> shown = words(box.cells(row, 6, 46));
      ASSERT_GE(shown.size(), 3u) << box.text();
      EXPECT_EQ(shown[0], q[0]);
      EXPECT_EQ(shown[1], q[1]);
      if (q[4] != "ok") {
        EXPECT_EQ(box.cells(row, 16, static_cast<int>(q[4].size())), q[4]) << box.text();
        continue;
      }
      EXPECT_EQ(shown[2], q[2]);
      EXPECT_EQ(shown[3], q[3]);
      std::vector<std::string> marks;
      if (q[5] == "Y") marks.push_back("proposed");
      if (std::stod(q[2]) == cheapest) marks.push_back("cheapest");
      EXPECT_EQ(std::vector<std::string>(shown.begin() + 4, shown.end()), marks);
    }
    // Enter on the first line: a pick at 5 pounds, a beep at 60, where the
    // box stays.
    const bool refused = quoted[0][4] != "ok";
    EXPECT_EQ(r.snapshots[2].beeps > r.snapshots[1].beeps, refused);
    EXPECT_EQ(r.snapshots[2].contains("Rates,"), refused) << r.snapshots[2].text();
  }
}

// CAN picked by its letter goes on at the value field as if carrier and
// zone had been typed, and the parcel is saved as CAN's.
TEST_F(DeskDay, PickFromTheRatesBoxFillsCarrierAndZone) {
  const std::vector<std::vector<std::string>> quoted = quote("14623 5 --state NY");
  ASSERT_EQ(quoted.size(), 3u);
  ASSERT_EQ(quoted[0][0], "CAN");
  HeadlessResult r = vok({"T"}, to_the_carrier_field("5") + "<F3>c<SNAP><F5> q", {"VOK_PRINTER=" + root + "/printer.out"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.snapshots.size(), 1u);
  const Snapshot& picked = r.snapshots[0];
  EXPECT_EQ(picked.cells(15, 11, 3), "CAN") << picked.text();
  EXPECT_EQ(picked.cells(15, 31, 4), "   " + quoted[0][1]);
  EXPECT_EQ(picked.cells(15, 49, 7), "   " + quoted[0][2]);
  EXPECT_NE(picked.rows[24].find("Enter optional value."), std::string::npos) << picked.rows[24];
  EXPECT_FALSE(picked.contains("Rates,"));
  EXPECT_EQ(last("INVOICE"), "RATE1");
  EXPECT_EQ(last("SHIPPED"), "CAN");
  EXPECT_EQ(last("ZONE"), quoted[0][1]);
  EXPECT_EQ(std::stod(last("CHARGES")), std::stod(quoted[0][2]));
}

TEST_F(DeskDay, EscapeInTheRatesBoxLeavesTheCarrierField) {
  HeadlessResult r = vok({"T"}, to_the_carrier_field("5") + "<F3><ESC><SNAP><ESC> q");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.snapshots.size(), 1u);
  const Snapshot& s = r.snapshots[0];
  EXPECT_FALSE(s.contains("Rates,")) << s.text();
  EXPECT_NE(s.rows[24].find("What carrier is to be used?"), std::string::npos) << s.rows[24];
  EXPECT_EQ(s.cells(15, 11, 3), "UPS");
  EXPECT_EQ(s.cells(15, 31, 4), "3   ") << "the zone as the zone field left it";
  EXPECT_EQ(s.cursor_row, 15);
  EXPECT_EQ(s.cursor_col, 11);
}

// F10 closes the day as vokday does: the active parcels go into the
// history (void ones are dropped), the report to the printer, the today
// table is empty, and the screen says how many went.
TEST_F(DeskDay, DayEndFromTheMenu) {
  {
    DbTable t;
    ASSERT_EQ(t.open(today().c_str()), 0);
    ASSERT_EQ(t.remove(2), 0);
    ASSERT_EQ(t.close(), 0);
  }
  std::vector<std::string> active;
  for (const std::string& v : column(today(), "INVOICE", 13))
    if (v[0] != '*') active.push_back(v);
  ASSERT_EQ(active.size(), 5u);
  const long history = records(data("VOKH.DBF"));
  const std::string printed = root + "/printer.out";

  // Escape at the question changes nothing.
  HeadlessResult asked = vok({"T"}, "<F10><SNAP><ESC>q", {"VOK_PRINTER=" + printed});
  ASSERT_EQ(asked.exit_code, 0) << asked.output;
  EXPECT_EQ(box_message(asked.snapshots.at(0)), "Close The Day?");
  EXPECT_EQ(records(data("VOKH.DBF")), history);

  HeadlessResult r = vok({"T"}, "f q <F10><ENTER><SNAP><ENTER><SNAP>q", {"VOK_PRINTER=" + printed});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.snapshots.size(), 2u);
  const Snapshot& told = r.snapshots[0];
  EXPECT_EQ(box_message(told), "Day Closed");
  EXPECT_NE(told.rows[24].find("The day is closed: 5 parcels went into the history."), std::string::npos)
      << told.rows[24];
  EXPECT_EQ(told.cells(0, 36, 14), "    0 OF     0") << "the empty today table";
  EXPECT_EQ(told.cells(2, 11, 13), std::string(13, ' '));
  EXPECT_EQ(r.snapshots[1].cells(1, 63, 7), "Options");

  EXPECT_EQ(records(today()), 0);
  EXPECT_TRUE(index_matches(data("VOK.NDX"), today(), "INVOICE"));
  ASSERT_EQ(records(data("VOKH.DBF")), history + 5);
  const std::vector<std::string> manifested = column(data("VOKH.DBF"), "INVOICE", 13);
  EXPECT_EQ(std::vector<std::string>(manifested.end() - 5, manifested.end()), active);
  for (const HistoryIndex& x : kHistoryIndexes)
    EXPECT_TRUE(index_matches(data(x.index), data("VOKH.DBF"), x.field)) << x.index;
  EXPECT_NE(read_file(printed).find("MANIFEST"), std::string::npos);
  EXPECT_FALSE(fs::exists(data("VOKDAY.JNL")));

  // The next day starts empty: nothing to close.
  HeadlessResult again = vok({"T"}, "<F10><ENTER><SNAP><ENTER>q", {"VOK_PRINTER=" + printed});
  EXPECT_EQ(box_message(again.snapshots.at(0)), "No Parcels To Close");
  EXPECT_EQ(again.snapshots.at(0).rows[24].find("Closing the day"), std::string::npos)
      << again.snapshots.at(0).rows[24];
  EXPECT_EQ(records(data("VOKH.DBF")), history + 5);
}

}  // namespace
}  // namespace vok_test
