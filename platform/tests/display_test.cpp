// Display memory and the video services, in the in-process test mode.
#include "platform/display.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/testing.h"

namespace {

// Stores one cell straight into display memory: the character byte first, then its attribute. The
// offset follows the mode in force, so set the mode first: at 80 columns, row 3, column 5 is byte
// (3 * 80 + 5) * 2 = 490.
void put(int row, int col, char ch, uint8_t attr) {
  uint8_t* cell = display_memory() + (row * display_columns() + col) * 2;
  cell[0] = static_cast<uint8_t>(ch);
  cell[1] = attr;
}

TEST(Display, ColumnsByMode) {
  const struct {
    int mode, columns;
  } cases[] = {{0, 40}, {1, 40}, {2, 80}, {3, 80}, {4, 80}, {7, 80}, {19, 80}};
  for (const auto& c : cases) {
    platform_test_start("", c.mode);
    EXPECT_EQ(video_get_mode(), c.mode);
    EXPECT_EQ(display_columns(), c.columns) << "mode " << c.mode;
    const auto rows = platform_test_screen();
    // Stops the test here on a wrong row count, since rows[24] below would read past the end.
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[24], std::string(c.columns, ' '));
  }
}

TEST(Display, SettingTheModeClearsTheDisplayAndHomesTheCursor) {
  platform_test_start("", 3);
  // Column 79 puts marks all through the 80-column memory; from row 12 on (byte 2078) they lie
  // past the 2000 bytes that 40 columns use.
  for (int r = 0; r < 25; ++r) put(r, 79, '#', 0x1E);
  video_set_cursor(12, 40);
  video_select_page(1);
  video_set_mode(1);
  EXPECT_EQ(video_get_mode(), 1);
  EXPECT_EQ(display_columns(), 40);
  int row = -1, col = -1;
  video_get_cursor(&row, &col);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(video_active_page(), 0);
  // All 4000 bytes are blank: back in an 80-column mode nothing shows.
  video_set_mode(3);
  for (int i = 0; i < kDisplayBytesMax; i += 2) {
    ASSERT_EQ(display_memory()[i], ' ');
    ASSERT_EQ(display_memory()[i + 1], 0x07);
  }
}

TEST(Display, NumbersOutOfRangeChangeNothing) {
  platform_test_start("", 3);
  video_set_mode(-1);
  video_set_mode(256);
  EXPECT_EQ(video_get_mode(), 3);
  video_select_page(8);
  video_select_page(-1);
  EXPECT_EQ(video_active_page(), 0);
  video_select_page(2);
  EXPECT_EQ(video_active_page(), 2);
}

TEST(Display, ReadCellAtTheCursor) {
  platform_test_start("", 3);
  put(3, 5, 'X', 0x1F);
  video_set_cursor(3, 5);
  // The attribute is the high byte and the character the low one: 1Fh and 'X' (58h).
  EXPECT_EQ(video_read_cell(), 0x1F58);
  // In 40 columns the last cell of the display is row 24, column 39.
  video_set_mode(0);
  put(24, 39, 'Z', 0x70);
  video_set_cursor(24, 39);
  EXPECT_EQ(video_read_cell(), 0x705A);
  // Off the display (the hidden cursor) reads a blank.
  video_set_cursor(25, 0);
  EXPECT_EQ(video_read_cell(), 0x0720);
  // Column 40 is off a 40-column display and must not run on into row 1.
  video_set_cursor(0, 40);
  EXPECT_EQ(video_read_cell(), 0x0720);
  // The cursor is stored clamped, not refused: -3 becomes 0 and 999 becomes 255.
  video_set_cursor(-3, 999);
  int row, col;
  video_get_cursor(&row, &col);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 255);
}

TEST(Display, ScreenRowsShowCodePage437AsUnicode) {
  platform_test_start("", 3);
  put(0, 0, static_cast<char>(0xC9), 0x70);
  put(0, 1, static_cast<char>(0xCD), 0x70);
  put(0, 2, static_cast<char>(0x10), 0x70);
  put(0, 3, 'A', 0x70);
  const auto rows = platform_test_screen();
  // substr counts bytes: three characters of three UTF-8 bytes each plus 'A' make 10.
  EXPECT_EQ(rows[0].substr(0, 10), "╔═►A");
  EXPECT_EQ(platform_test_attr(0, 3), 0x70);
  EXPECT_EQ(platform_test_attr(0, 4), 0x07);
  EXPECT_EQ(platform_test_attr(25, 0), 0);
}

}  // namespace
