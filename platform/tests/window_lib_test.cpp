// The window library: sizes, writing, the cursor at the edges, copies and
// the refresh through the screen image.
#include "platform/window_lib.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/display.h"
#include "platform/testing.h"

namespace {

// The characters of one window line.
std::string line(const Window* w, int y) {
  // Only the low byte of each cell is taken, so attributes are dropped. The result keeps the
  // trailing blanks and has exactly w->cols characters, so the strings compared with it must be
  // padded to the full width.
  std::string s;
  for (int x = 0; x < w->cols; ++x) s += static_cast<char>(w->cells[y * w->cols + x] & 0xFF);
  return s;
}

TEST(WindowLib, WindowsMustFitTheScreen) {
  const struct {
    int mode, lines, cols, y, x;
    int want_lines, want_cols;  // 0: no window
  } cases[] = {
      {3, 0, 0, 0, 0, 25, 80},   {3, 0, 0, 10, 31, 15, 49}, {3, 4, 26, 10, 31, 4, 26},
      {3, 25, 80, 0, 0, 25, 80}, {3, 26, 1, 0, 0, 0, 0},    {3, 1, 81, 0, 0, 0, 0},
      {3, 1, 17, 0, 64, 0, 0}, {3, 1, 1, -1, 0, 0, 0}, {3, 0, 0, 25, 0, 0, 0},
      {1, 0, 0, 0, 0, 25, 40},   {1, 4, 26, 10, 31, 0, 0},  {1, 0, 0, 0, 39, 25, 1},
  };
  for (const auto& c : cases) {
    // The limits come from the current mode, so it is set before each win_new. Mode 3 is 80
    // columns wide and mode 1 is 40: 26 columns from column 31 end at 57, which fits the first and
    // not the second.
    platform_test_start("", c.mode);
    Window* w = win_new(c.lines, c.cols, c.y, c.x);
    if (c.want_lines == 0 || c.want_cols == 0) {
      EXPECT_EQ(w, nullptr) << c.lines << "x" << c.cols << " at " << c.y << "," << c.x;
    } else {
      ASSERT_NE(w, nullptr) << c.lines << "x" << c.cols << " at " << c.y << "," << c.x;
      EXPECT_EQ(w->lines, c.want_lines);
      EXPECT_EQ(w->cols, c.want_cols);
      EXPECT_EQ(w->cells.size(), static_cast<size_t>(c.want_lines * c.want_cols));
    }
    // Also reached with nullptr after a refused size, which win_delete ignores.
    win_delete(w);
  }
}

TEST(WindowLib, WritingWrapsAndStopsOnTheLastCell) {
  platform_test_start("", 3);
  Window* w = win_new(2, 4, 5, 5);
  ASSERT_NE(w, nullptr);
  win_setattr(w, 0x1E);
  // The "d" fills column 3 and wraps the cursor to the second line; "efg" leaves it on column 3
  // there, the last cell, still blank.
  EXPECT_EQ(win_addstr(w, "abcdefg"), 0);
  EXPECT_EQ(line(w, 0), "abcd");
  EXPECT_EQ(line(w, 1), "efg ");
  // X, Y and Z each land on that last cell, so only Z remains. Being held there is not an error,
  // hence the 0.
  EXPECT_EQ(win_addstr(w, "XYZ"), 0);
  // Scrolling off: the last cell takes every further character.
  EXPECT_EQ(line(w, 1), "efgZ");
  EXPECT_EQ(w->cury, 1);
  EXPECT_EQ(w->curx, 3);
  // The shift binds tighter than the or, so the expected value is 0x1E5A.
  EXPECT_EQ(win_inch(w), 'Z' | 0x1E << 8);
  win_delete(w);
}

TEST(WindowLib, ScrollingOnMovesTheLinesUp) {
  platform_test_start("", 3);
  Window* w = win_new(2, 3, 0, 0);
  ASSERT_NE(w, nullptr);
  win_scrollok(w, true);
  win_setblank(w, 0x70);
  // The "f" fills the last cell and scrolls at once, before another character arrives. "def" is
  // then the top line, and "gh" goes into the fresh bottom line.
  win_addstr(w, "abcdefgh");
  EXPECT_EQ(line(w, 0), "def");
  EXPECT_EQ(line(w, 1), "gh ");
  EXPECT_EQ(w->cells[5] >> 8, 0x70);  // the new line is blank in the blank attribute
  win_delete(w);
}

TEST(WindowLib, ControlCharactersMoveTheCursor) {
  platform_test_start("", 3);
  Window* w = win_new(3, 20, 0, 0);
  ASSERT_NE(w, nullptr);
  win_addstr(w, "abcdefghij");
  win_move(w, 0, 3);
  // The X replaces "d" in column 3. On the next line the tab runs from column 1 to 8, T goes into
  // column 8, the backspace returns to it and U overwrites T.
  win_addstr(w, "X\nline\r>\tT\bU");
  EXPECT_EQ(line(w, 0), "abcX                ");  // the newline cleared the rest
  EXPECT_EQ(line(w, 1), ">       U           ");  // the tab wrote blanks
  win_move(w, 2, 0);
  EXPECT_EQ(win_addch(w, '\n'), -1);  // no line below with scrolling off
  win_delete(w);
}

TEST(WindowLib, CellsKeepTheirOwnAttribute) {
  platform_test_start("", 3);
  Window* w = win_new(1, 10, 0, 0);
  ASSERT_NE(w, nullptr);
  win_setattr(w, 0x70);
  // The attribute passed here applies to this one cell; the win_addch that follows is back to
  // 0x70.
  win_addcell(w, 0xC9, 0x17);
  win_addch(w, 0x10);  // drawing characters below 20h are written as they are
  win_move(w, 0, 0);
  EXPECT_EQ(win_inch(w), 0x17C9);
  win_move(w, 0, 1);
  EXPECT_EQ(win_inch(w), 0x7010);
  EXPECT_EQ(win_move(w, 1, 0), -1);
  EXPECT_EQ(win_move(w, 0, 10), -1);
  EXPECT_EQ(win_move(w, 0, -1), -1);
  win_setblank(w, 0x1E);
  win_clear(w);
  // Neither the refused moves nor win_setblank touch a cell. win_clear puts the cursor at 0,0 and
  // fills with a blank (20h) in the new blank attribute.
  EXPECT_EQ(win_inch(w), 0x1E20);
  win_delete(w);
}

TEST(WindowLib, FormattedOutputOfAnyLength) {
  platform_test_start("", 3);
  Window* w = win_new(0, 0, 0, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(win_printw(w, "%7.2f|%-4s|%d", 12.5, "ab", -3), 0);
  EXPECT_EQ(line(w, 0).substr(0, 16), "  12.50|ab  |-3 ");
  win_move(w, 1, 0);
  // Longer than the 256-byte buffer win_printw tries first, so the text is formatted a second time
  // into a larger one.
  const std::string long_text(300, 'x');
  win_printw(w, "%s!", long_text.c_str());
  EXPECT_EQ(static_cast<char>(w->cells[(1 + 300 / 80) * 80 + 300 % 80] & 0xFF), '!');
  win_delete(w);
}

TEST(WindowLib, OverwriteCopiesTheOverlapInScreenPositions) {
  platform_test_start("", 3);
  Window* big = win_new(5, 10, 0, 0);
  Window* small = win_new(2, 4, 3, 8);  // sticks out right and below of big
  ASSERT_TRUE(big && small);
  win_addstr(small, "abcdefgh");
  EXPECT_EQ(win_overwrite(small, big), 0);
  // The small window covers screen columns 8 to 11 and the big one ends at column 9, so two
  // characters of each line are copied.
  EXPECT_EQ(line(big, 3), "        ab");
  EXPECT_EQ(line(big, 4), "        ef");
  EXPECT_EQ(line(big, 2), "          ");
  EXPECT_EQ(win_overwrite(nullptr, big), -1);
  win_delete(big);
  win_delete(small);
}

TEST(WindowLib, RefreshGoesThroughTheScreenImage) {
  platform_test_start("", 3);
  win_curscr = win_new(0, 0, 0, 0);
  win_stdscr = win_new(0, 0, 0, 0);
  Window* a = win_new(1, 5, 2, 10);
  Window* b = win_new(1, 5, 4, 20);
  ASSERT_TRUE(a && b);
  win_addstr(a, "first");
  win_addstr(b, "sec");
  EXPECT_EQ(win_refresh(a), 0);
  EXPECT_EQ(win_refresh(b), 0);
  const auto rows = platform_test_screen();
  EXPECT_EQ(rows[2].substr(10, 5), "first");  // still shown: the screen image keeps it
  EXPECT_EQ(rows[4].substr(20, 5), "sec  ");
  int row, col;
  video_get_cursor(&row, &col);
  EXPECT_EQ(row, 4);
  // The window starts at column 20 and "sec" moved its cursor on by 3.
  EXPECT_EQ(col, 23);
  win_delete(a);
  win_delete(b);
  win_end();
  EXPECT_EQ(win_curscr, nullptr);
  EXPECT_EQ(win_stdscr, nullptr);
}

TEST(WindowLib, EndRestoresTheStartMode) {
  platform_test_start("", 3);
  win_set_start_mode(3);
  win_curscr = win_new(0, 0, 0, 0);
  win_end();
  EXPECT_EQ(video_get_mode(), 3);
  video_set_mode(1);
  display_memory()[0] = 'K';
  win_end();
  EXPECT_EQ(video_get_mode(), 3);
  // Going back to mode 3 blanked the display, which removed the K.
  EXPECT_EQ(display_memory()[0], ' ');
  // Unchanged mode: the picture stays.
  display_memory()[0] = 'K';
  win_end();
  EXPECT_EQ(display_memory()[0], 'K');
  // The start mode outlives the test; -1 keeps win_end from changing the mode in tests that run
  // later.
  win_set_start_mode(-1);
}

}  // namespace
