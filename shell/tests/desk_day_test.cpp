// The desk's day without leaving vok, headless on copies of the demo
// installation: today's parcels as a list from the menu.
#include <string>
#include <vector>

#include "shell/tests/vok_support.h"

namespace vok_test {
namespace {

class DeskDay : public Installation {
 protected:
  std::string today() const { return data("VOK.DBF"); }
};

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

}  // namespace
}  // namespace vok_test
