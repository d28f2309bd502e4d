// The console device writing into display memory like a teletype.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/display.h"
#include "platform/testing.h"

namespace {

std::string row_text(int row, int len) { return platform_test_screen()[row].substr(0, len); }

void cursor_is(int row, int col) {
  int r, c;
  video_get_cursor(&r, &c);
  EXPECT_EQ(r, row);
  EXPECT_EQ(c, col);
}

TEST(Console, WritesAtTheCursorKeepingAttributes) {
  platform_test_start("", 3);
  display_memory()[(5 * 80 + 10) * 2 + 1] = 0x1E;
  video_set_cursor(5, 10);
  con_write("Hi");
  EXPECT_EQ(platform_test_screen()[5].substr(10, 2), "Hi");
  EXPECT_EQ(platform_test_attr(5, 10), 0x1E);
  cursor_is(5, 12);
}

TEST(Console, ControlCharacters) {
  platform_test_start("", 3);
  con_write("abc\bX\r\n12\tT\n\tU");
  EXPECT_EQ(row_text(0, 4), "abX ");
  EXPECT_EQ(row_text(1, 10), "12      T ");
  // A line feed alone keeps the column, as on the console.
  EXPECT_EQ(row_text(2, 17), std::string(16, ' ') + "U");
  cursor_is(2, 17);
  con_write("\a");
  con_beep();
  EXPECT_EQ(platform_test_beeps(), 2);
  EXPECT_EQ(row_text(2, 17), std::string(16, ' ') + "U");
  con_write("\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\bZ");
  EXPECT_EQ(row_text(2, 1), "Z");  // backspace stops at column 0
}

TEST(Console, WrapsAndScrollsTheWholeScreen) {
  platform_test_start("", 3);
  display_memory()[1] = 0x70;  // the top line leaves with the scroll
  con_write("top\r\n");
  video_set_cursor(24, 78);
  con_write("xyz");
  // The line ran over the last column: the screen moved up one line.
  EXPECT_EQ(platform_test_screen()[23].substr(78, 2), "xy");
  EXPECT_EQ(row_text(24, 2), "z ");
  EXPECT_NE(row_text(0, 3), "top");
  cursor_is(24, 1);
  EXPECT_EQ(platform_test_attr(24, 5), 0x07);
}

TEST(Console, FortyColumnsWrapAtForty) {
  platform_test_start("", 1);
  con_write(std::string(41, 'w'));
  EXPECT_EQ(platform_test_screen()[0], std::string(40, 'w'));
  EXPECT_EQ(row_text(1, 2), "w ");
  cursor_is(1, 1);
}

}  // namespace
