/*
 * Checks what start_display picks up from the headless display and how the standard screen and
 * other windows use it. The tests set a video mode, some plant cells in display memory, and after
 * the start they compare display_state, window cells or the picture shown. Whatever is to be
 * picked up must be in memory before start_display runs. Tests that loop over cases call win_end
 * before the next start.
 */
#include <cstring>
#include <string>

#include "fixture.h"

namespace {

using DisplayTest = ScreenTest;

TEST_F(DisplayTest, ModesNamesAndColumns) {
  // start_mode keeps the mode found, while mode is the one in use: 4 and 6 run as 3, and 9 runs as
  // 7.
  const struct {
    int start_mode;
    int mode;
    int columns;
    const char* name;
    bool mono;
  } cases[] = {
      {0, 0, 40, "IBM PC  25x40  Color monitor mode 0 (color disabled)", false},
      {1, 1, 40, "IBM PC  25x40  Color monitor mode 1 (color enabled)", false},
      {2, 2, 80, "IBM PC  25x80  Color monitor mode 2 (color disabled)", true},
      {3, 3, 80, "IBM PC  25x80  Color monitor mode 3 (color enabled)", false},
      {4, 3, 80, "IBM PC  25x80  Color monitor mode 3 (color enabled)", false},
      {6, 3, 80, "IBM PC  25x80  Color monitor mode 3 (color enabled)", false},
      {7, 7, 80, "IBM PC  25x80  Monochrome monitor mode 7", true},
      {9, 7, 80, "Unknown mode  -  assuming 25x80 momochrome", true},
  };
  for (const auto& c : cases) {
    start("", c.start_mode);
    EXPECT_EQ(display_state.start_mode, c.start_mode);
    EXPECT_EQ(display_state.current_mode, c.mode) << c.start_mode;
    EXPECT_EQ(display_state.columns, c.columns) << c.start_mode;
    EXPECT_EQ(display_state.lines, 25);
    EXPECT_STREQ(display_state.display_name, c.name);
    EXPECT_EQ(display_is_mono(), c.mono) << c.start_mode;
    ASSERT_NE(win_curscr, nullptr);
    ASSERT_NE(win_stdscr, nullptr);
    EXPECT_EQ(win_curscr->cols, c.columns);
    win_end();
  }
}

TEST_F(DisplayTest, GraphicsModeIsSwitchedToTextAndBackAtTheEnd) {
  start("", 5);
  EXPECT_EQ(video_get_mode(), 3);
  win_end();
  EXPECT_EQ(video_get_mode(), 5);
}

TEST_F(DisplayTest, AttributesComeFromTheCellUnderTheCursor) {
  // The expected highlight is the attribute with its two hex digits swapped, then masked with 77h:
  // 1Fh gives F1h, then 71h.
  const struct {
    int attr;
    int highlight;
  } cases[] = {{0x1F, 0x71}, {0x07, 0x70}, {0x70, 0x07}, {0xCE, 0x64}};
  for (const auto& c : cases) {
    platform_test_start("", 3);
    video_set_cursor(4, 9);
    // A cell is a character byte followed by an attribute byte; row 4, column 9 is cell 329, so
    // its attribute is byte 659.
    display_memory()[(4 * 80 + 9) * 2 + 1] = static_cast<uint8_t>(c.attr);
    // Puts the attributes back to -1, so that they are read afresh from the planted cell.
    display_state = DisplayState{};
    start_display(1);
    EXPECT_EQ(display_state.default_attr, c.attr);
    EXPECT_EQ(display_state.blank_attr, c.attr);
    EXPECT_EQ(display_state.highlight_attr, c.highlight) << std::hex << c.attr;
    win_end();
  }
}

TEST_F(DisplayTest, StandardScreenKeepsThePictureFoundAtStart) {
  platform_test_start("", 3);
  const char* prompt = "C:\\VOK>";
  uint8_t* mem = display_memory();
  for (int i = 0; prompt[i]; ++i) {
    mem[(24 * 80 + i) * 2] = static_cast<uint8_t>(prompt[i]);
    mem[(24 * 80 + i) * 2 + 1] = 0x1F;
  }
  display_state = DisplayState{};
  start_display(1);
  EXPECT_EQ(cells(24, 0, 7), "C:\\VOK>");
  EXPECT_EQ(win_stdscr->cells[24 * 80] & 0xFF, 'C');
  EXPECT_EQ(win_stdscr->cells[24 * 80] >> 8, 0x1F);

  // A box over the prompt, then the standard screen refreshed: the prompt is back.
  {
    // The box takes rows 22 to 24 and columns 0 to 29, which covers the prompt; the scope deletes
    // it before the standard screen is refreshed.
    WindowPtr w(open_window(3, 30, 22, 0));
    ASSERT_TRUE(w);
    refresh_window(w.get());
  }
  EXPECT_EQ(cells(24, 0, 7), "       ");
  refresh_window(win_stdscr);
  EXPECT_EQ(cells(24, 0, 7), "C:\\VOK>");
  EXPECT_EQ(platform_test_attr(24, 0), 0x1F);
}

TEST_F(DisplayTest, WithoutKeepTheStandardScreenIsBlank) {
  platform_test_start("", 3);
  display_memory()[0] = 'Z';
  display_state = DisplayState{};
  start_display(0);
  EXPECT_EQ(win_stdscr->cells[0] & 0xFF, ' ');
}

}  // namespace
