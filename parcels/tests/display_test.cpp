// The record frames of the three screens, their fields and the help line,
// drawn on the headless display.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "parcels/display.h"
#include "parcels/records.h"
#include "parcels/tests/record_fixture.h"
#include "platform/dos.h"
#include "screen/tests/fixture.h"

namespace {

// A missing snapshot file fails here and gives no rows, so the size check in expect_screen then
// stops the comparison.
std::vector<std::string> expected_rows(const std::string& name) {
  std::ifstream in(std::string(VOK_PARCELS_EXPECTED) + "/" + name);
  EXPECT_TRUE(in.good()) << "missing expected snapshot " << name;
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

// The year is cut to two digits, so 1991 gives 91 and the text stays eight characters wide, the
// same as the MM-DD-YY placeholder it replaces.
std::string today_date() {
  const DosDate d = dos_date();
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", d.month, d.day, d.year % 100);
  return text;
}

// A parcel with every field of the screens set.
TestRecord full_parcel() {
  // The five charges, 4.25, 1.5, 2, 0.35 and 3.75, add up to 11.85. T_CHARGES is not set here.
  return parcel({{"INVOICE", "9105030001"}, {"DEPARTMENT", "SHIP"}, {"CUSTID", "BRIGHTON"},
                 {"NAME", "BRIGHTON OFFICE INTERIORS"}, {"LINE_2", "ATTN: RECEIVING"},
                 {"ADDRESS", "220 COMMERCE DRIVE"}, {"ADDRESS_2", "DOCK 4"},
                 {"CITY", "ROCHESTER"}, {"STATE", "NY"}, {"ZIP", "14623-1234"},
                 {"SP_NOTE", "*FRAGILE"}, {"WEIGHT", "13"}, {"ACTUAL_WT", "12.1"},
                 {"OVERSIZE", "N"}, {"SHIPPED", "UPS"}, {"CHARGES", "4.25"},
                 {"VALUE", "250"}, {"DV_CHARGE", "1.5"}, {"CALLTAG", "Y"},
                 {"CT_CHARGE", "2"}, {"AOD", "Y"}, {"AOD_CHARGE", "0.35"},
                 {"COD_AMOUNT", "125.5"}, {"COD_TYPE", "B"}, {"COD_CHARGE", "3.75"},
                 {"TRACKER", "1Z999AA10123456784"}, {"COD_PRT", "P"}, {"STD_PRT", "Y"},
                 {"CUSTOM_PRT", "N"}, {"OTHER_PRT", "N"}, {"MANIF_DATE", "19910305"},
                 {"MANIF_NUM", "M0042"}, {"CT_RECEIVE", "N"}, {"AOD_RECEIV", "Y"},
                 {"COD_PAID", "N"}})
      .set("ZONE", "R4", 'l');
}

class DisplayTest : public ScreenTest {
 protected:
  RunState state_;
  void SetUp() override {
    state_ = RunState{};
    state_.screen_colour = 0x1F;
  }
  void expect_screen(const std::string& expected_name) {
    const auto rows = platform_test_screen();
    auto expected = expected_rows(expected_name);
    // Both row lists are indexed together below, so differing sizes must stop here. The assertion
    // leaves only this helper; the calling test goes on to its next statement.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t r = 0; r < rows.size(); ++r) {
      // The snapshots hold a placeholder where the screen shows the current date, so they match on
      // any day. Only the first placeholder in a row is replaced.
      if (const size_t at = expected[r].find("MM-DD-YY"); at != std::string::npos)
        expected[r].replace(at, 8, today_date());
      EXPECT_EQ(rows[r], expected[r]) << "row " << r;
    }
  }
};

TEST_F(DisplayTest, TodayHistoryAndCustomerFramesWithTheirFields) {
  struct Case {
    char screen;
    bool customer;
    bool voided;
    const char* expected;
  } cases[] = {{'t', false, false, "today_record.txt"},
               {'H', false, true, "history_record.txt"},
               {'c', true, false, "customer_record.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    start("");
    // The position comes first, then the count, then the void flag: record 12 of 345.
    state_.record_position = {12, 345, c.voided};
    TestRecord r = c.customer ? customer({{"CUSTID", "CEDARHILL"}, {"DEPARTMENT", "PRINT"},
                                          {"NAME", "CEDAR HILL PRINT SHOP"}, {"LINE_2", "REAR"},
                                          {"ADDRESS", "18 MAIN STREET"}, {"ADDRESS_2", "SUITE 4"},
                                          {"CITY", "BURLINGTON"}, {"STATE", "VT"},
                                          {"ZIP", "05401"}, {"SP_NOTE", "*FRAGILE - GLASS"},
                                          {"COD_TYPE", "B"}, {"SHIPPED", "RPS"},
                                          {"ZONE", "RT"}})
                              : full_parcel();
    show_record(state_.record_position, state_.screen_colour, c.screen, 1, r.count(), r.fields.data(), r.image.data());
    expect_screen(c.expected);
    // Each case starts a display of its own, so the windows are ended before the next one starts.
    win_end();
  }
}

// The fourth argument of show_record is 0 here. The record is full and flagged void on purpose:
// the name places stay blank, the charge of 4.25 shows as 0.00, and the border stands unbroken
// where VOID would be.
TEST_F(DisplayTest, EmptyFrameShowsThePositionButNoFieldsOrVoid) {
  start("");
  state_.record_position = {0, 7, true};
  TestRecord r = full_parcel();
  show_record(state_.record_position, state_.screen_colour, 'T', 0, r.count(), r.fields.data(), r.image.data());
  EXPECT_EQ(cells(0, 36, 14), "    0 OF     7");
  EXPECT_EQ(cells(0, 53, 4), "════");
  EXPECT_EQ(cells(2, 11, 13), "             ");
  EXPECT_EQ(cells(15, 49, 7), "   0.00");
  EXPECT_EQ(cells(20, 49, 7), "   0.00");
}

// Numbers are right-aligned in their width, so weight 7 becomes two blanks and a 7, and an empty
// number shows as zero. Dates are stored year first, so 19911231 shows as 12/31/91. Tab and
// newline appear as glyphs and do not move the text after them.
TEST_F(DisplayTest, FieldFormats) {
  // Each case sets one field and reads the cells of its place on the today
  // screen (or on the history screen for the history fields).
  struct Case {
    const char* field;
    const char* value;
    char screen;
    // The columns depend on the screen: ZONE is read at column 31 on the today screen but at 32 on
    // the history screen.
    int row, col, len;
    const char* shown;
  } cases[] = {
      {"WEIGHT", "7", 't', 14, 11, 3, "  7"},
      {"WEIGHT", "", 't', 14, 11, 3, "  0"},
      {"VALUE", "1500", 't', 16, 18, 5, " 1500"},
      {"ZONE", "R", 't', 15, 31, 4, "   R"},
      {"ZONE", "RT", 'h', 15, 32, 4, "  RT"},
      {"CHARGES", "12.5", 't', 15, 49, 7, "  12.50"},
      {"CHARGES", "", 't', 15, 49, 7, "   0.00"},
      {"COD_AMOUNT", "1234.5", 't', 19, 14, 8, " 1234.50"},
      {"COD_AMOUNT", "", 't', 19, 14, 8, "    0.00"},
      {"MANIF_DATE", "19000101", 'h', 13, 18, 8, "01/01/00"},
      {"MANIF_DATE", "19911231", 'h', 13, 18, 8, "12/31/91"},
      {"NAME", "\t\nTAB", 't', 4, 18, 5, "○◙TAB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + "=" + c.value);
    start("");
    TestRecord r = parcel();
    // The std::string makes this a comparison of text; two const char pointers would compare
    // addresses.
    r.set(c.field, c.value, c.field == std::string("ZONE") ? 'r' : 'l');
    show_record(state_.record_position, state_.screen_colour, c.screen, 1, r.count(), r.fields.data(), r.image.data());
    EXPECT_EQ(cells(c.row, c.col, c.len), c.shown);
    win_end();
  }
}

// 10.5 + 1.25 + 2 + 0.35 + 3.9 makes 18.00. The stored T_CHARGES of 99 is there to prove that the
// total is added up from the charges and not read from the record.
TEST_F(DisplayTest, TotalIsTheSumOfTheFiveChargesInTheNormalAttribute) {
  start("");
  TestRecord r = parcel({{"CHARGES", "10.5"}, {"DV_CHARGE", "1.25"}, {"CT_CHARGE", "2"},
                         {"AOD_CHARGE", "0.35"}, {"COD_CHARGE", "3.9"}, {"T_CHARGES", "99"}});
  show_record(state_.record_position, state_.screen_colour, 't', 1, r.count(), r.fields.data(), r.image.data());
  EXPECT_EQ(cells(20, 49, 7), "  18.00");
  // Only the total is in 0x07; another cell of the same row and the single charge above keep the
  // screen colour 0x1F.
  EXPECT_EQ(platform_test_attr(20, 49), 0x07);
  EXPECT_EQ(platform_test_attr(20, 31), 0x1F);
  EXPECT_EQ(platform_test_attr(15, 49), 0x1F);
}

TEST_F(DisplayTest, FieldsMissingFromTheTableStayBlank) {
  start("");
  // A table with only an invoice: the other places keep the frame's blanks.
  TestRecord r(std::span<const RecordField>(ParcelRecord::fields, 1));
  // The span covers just the first entry of ParcelRecord::fields, so this test relies on INVOICE
  // standing first in that list.
  r.set("INVOICE", "A1");
  show_record(state_.record_position, state_.screen_colour, 'h', 1, r.count(), r.fields.data(), r.image.data());
  EXPECT_EQ(cells(2, 12, 13), "A1           ");
  EXPECT_EQ(cells(13, 18, 8), "        ");
  // A missing charge still prints as 0.00, whereas the missing date above leaves blanks.
  EXPECT_EQ(cells(15, 50, 7), "   0.00");
}

// The text starts at column 40 minus half its length, the half rounded down: 12 characters start
// at 34, 3 at 39, 1 at 40 and a full 80 at 0. The attribute depends on the mode, 0x1E in mode 3
// and 0x70 in modes 7 and 2.
TEST_F(DisplayTest, HelpLineIsCentredInTheModesAttribute) {
  struct Case {
    int mode;
    std::string text;
    int col;
    uint8_t attr;
  } cases[] = {{3, "X", 40, 0x1E},
               {3, std::string(80, 'A'), 0, 0x1E},
               {3, "Make changes", 34, 0x1E},
               {7, "Make changes", 34, 0x70},
               {2, "odd", 39, 0x70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    start("", c.mode);
    show_help_line(c.text.c_str());
    EXPECT_EQ(cells(24, c.col, static_cast<int>(c.text.size())), c.text);
    // Both ends of the row are checked because the attribute must cover the whole line, not just
    // the cells under the text.
    EXPECT_EQ(platform_test_attr(24, 0), c.attr);
    EXPECT_EQ(platform_test_attr(24, 79), c.attr);
    // Text of full width has nothing to its left, so there are no blanks to read.
    if (c.col > 0) {
      EXPECT_EQ(cells(24, 0, c.col), std::string(c.col, ' '));
    }
    // Later windows take the help line's attribute as their own.
    WindowPtr w(open_window(1, 5, 3, 3));
    // The window must exist before its attribute is read, so a failed open ends the test here.
    ASSERT_TRUE(w);
    EXPECT_EQ(w->attr, c.attr);
    win_end();
  }
}

}  // namespace
