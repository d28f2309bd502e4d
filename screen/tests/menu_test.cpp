/*
 * Feeds scripted keys and mouse events to options_box and bar_menu on the headless display, then
 * checks the returned option index or key code, the beeps, and the attributes that show which
 * option is highlighted. Each test calls start() first, because that queues the script and sets
 * the colour pair the expected attributes rely on. The number passed after the option list is the
 * index of the last option, not a count.
 */
#include "fixture.h"

namespace {

using MenuTest = ScreenTest;

// Twelve options, so the tests pass 11 as the last index. No two share a first letter, so a letter
// picks exactly one, and the padding to 13 characters gives every highlight bar the same width.
const char* const kOptions[] = {
    "Add          ", "Change       ", "Find         ", "Help         ",
    "Delete (Void)", "Un-Delete    ", "Quit         ", "Print        ",
    "Weight Entry ", "Zip Entry    ", "Regular Entry", "Save Customer",
};

// A first letter returns its option at once in either case, while ENTER returns the highlighted
// one. ESC and the function keys come back as codes of 0x80 and above, which cannot be mistaken
// for an index here.
TEST_F(MenuTest, KeysAndResults) {
  const struct {
    const char* keys;
    int result;
    int beeps;
  } cases[] = {
      {"a", 0, 0},
      {"q", 6, 0},
      {"Q", 6, 0},
      {"s", 11, 0},
      {"<ENTER>", 0, 0},
      {"<DOWN><DOWN><ENTER>", 2, 0},
      {"<UP><ENTER>", 11, 0},          // from the first to the last
      {"<END><DOWN><ENTER>", 0, 0},    // from the last to the first
      {"<DOWN><DOWN><HOME><ENTER>", 0, 0},
      {"<END><UP><ENTER>", 10, 0},
      {"<DOWN><C-J>", 1, 0},
      {"<ESC>", 0x9B, 0},
      {"<F1>", 0xBB, 0},
      {"<F10>", 0xC4, 0},
      {"<SPACE><PGUP><PGDN><LEFT><RIGHT><INS><DEL><ENTER>", 0, 7},
      {"x1<TAB><C-A><ENTER>", 0, 4},  // no match, digits and control keys
  };
  for (const auto& c : cases) {
    start(c.keys);
    // The count is taken after start(), and only the difference is compared, so beeps from an
    // earlier case do not matter.
    const int before = platform_test_beeps();
    EXPECT_EQ(options_box(kOptions, 11, "Options"), c.result) << c.keys;
    EXPECT_EQ(platform_test_beeps() - before, c.beeps) << c.keys;
    win_end();
  }
}

// The letter fits index 0 (Apple) and index 2 (Avocado); the later one wins, so 2 is returned.
TEST_F(MenuTest, SharedFirstLetterTakesTheLastMatch) {
  static const char* const kFruit[] = {"Apple", "Banana", "Avocado", "Cherry"};
  start("a");
  WindowPtr w(open_window(6, 20, 5, 5));
  ASSERT_TRUE(w);
  EXPECT_EQ(bar_menu(w.get(), kFruit, 3, 1, 1), 2);
}

TEST_F(MenuTest, OptionsBoxPictureFollowsTheHighlight) {
  static const char* const kPrint[] = {"Standard     ", "Custom       ", "Other        ",
                                       "Tag (COD)    ", "Quit         "};
  // A refresh skips the display while a key waits, so each <SNAP> gives the picture before it a
  // chance to be written.
  start("<SNAP><DOWN><SNAP><ENTER>");
  EXPECT_EQ(options_box(kPrint, 4, "Print"), 1);
  // The box is 17 columns wide: 13 of text, a blank on each side and the frame. The title row, a
  // blank row, five options and the bottom edge fill rows 1 to 8.
  EXPECT_EQ(cells(1, 60, 17), "╔▓▌Print      ▐▓╗");
  EXPECT_EQ(cells(2, 60, 17), "║               ║");
  EXPECT_EQ(cells(3, 60, 17), "║ Standard      ║");
  EXPECT_EQ(cells(4, 60, 17), "║ Custom        ║");
  EXPECT_EQ(cells(7, 60, 17), "║ Quit          ║");
  EXPECT_EQ(cells(8, 60, 17), "╚═══════════════╝");
  EXPECT_EQ(cells(9, 60, 17), std::string(17, ' '));
  // The box uses the pair from start() the other way round: 0x70 is its normal attribute and 0x07
  // its highlight. The bar covers the 13 text columns 62 to 74, so column 75 is normal again.
  EXPECT_EQ(platform_test_attr(3, 62), 0x70);  // the old option back to normal
  EXPECT_EQ(platform_test_attr(4, 62), 0x07);  // the chosen one highlighted
  EXPECT_EQ(platform_test_attr(4, 74), 0x07);
  EXPECT_EQ(platform_test_attr(4, 75), 0x70);
  int row = -1, col = -1;
  video_get_cursor(&row, &col);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(col, 62);
}

TEST_F(MenuTest, FirstLetterMovesTheHighlightBeforeReturning) {
  // Nothing waits once the letter is read, so the last refresh can show the bar on row 4 before
  // the call returns.
  start("<SNAP>c");
  EXPECT_EQ(options_box(kOptions, 11, "Options"), 1);
  EXPECT_EQ(platform_test_attr(3, 62), 0x70);
  EXPECT_EQ(platform_test_attr(4, 62), 0x07);
}

TEST_F(MenuTest, BarMenuUsesTheCallersWindowAndPair) {
  static const char* const kTwo[] = {"One", "Two"};
  start("<SNAP><DOWN><SNAP><ENTER>");
  // The pair is set before the window is opened, since open_window copies the normal attribute
  // into the new window.
  set_colour_pair(0x17, 0x70);
  WindowPtr w(open_window(3, 10, 20, 0));
  ASSERT_TRUE(w);
  // Window row 0, column 2 is screen row 20, column 2. After <DOWN> the second option, on row 21,
  // has the highlight 0x70.
  EXPECT_EQ(bar_menu(w.get(), kTwo, 1, 0, 2), 1);
  EXPECT_EQ(cells(20, 2, 3), "One");
  EXPECT_EQ(platform_test_attr(20, 2), 0x17);
  EXPECT_EQ(platform_test_attr(21, 2), 0x70);
  EXPECT_EQ(colour_normal(), 0x17);  // the caller's pair is left alone
}

// A left click answers like ENTER and a right click like ESC. The wheel moves the bar one option
// and wraps, so one step up from option 0 gives 11.
TEST_F(MenuTest, MouseButtonsAndMotion) {
  const struct {
    const char* keys;
    int result;
  } cases[] = {
      {"<LCLICK>", 0},
      {"<RCLICK>", 0x9B},
      {"<WHEELDOWN><LCLICK>", 1},
      {"<WHEELDOWN><WHEELDOWN><ENTER>", 2},
      {"<WHEELUP><LCLICK>", 11},
  };
  for (const auto& c : cases) {
    start(c.keys);
    EXPECT_EQ(options_box(kOptions, 11, "Options"), c.result) << c.keys;
    win_end();
  }
}

TEST_F(MenuTest, WithoutAMouseOnlyKeysCount) {
  start("<LCLICK><WHEELDOWN><DOWN><ENTER>");
  // With a mouse the script would end at <LCLICK> with 0. Without one only <DOWN> moves the bar,
  // giving 1.
  platform_test_set_mouse(false);
  EXPECT_EQ(options_box(kOptions, 11, "Options"), 1);
}

TEST_F(MenuTest, BrokenArgumentsReturnEscape) {
  // With no keys queued, a call that went on to wait for one would throw instead of returning
  // 0x9B.
  start("");
  WindowPtr w(open_window(3, 10, 0, 0));
  EXPECT_EQ(bar_menu(nullptr, kOptions, 1, 0, 0), 0x9B);
  EXPECT_EQ(bar_menu(w.get(), nullptr, 1, 0, 0), 0x9B);
  EXPECT_EQ(bar_menu(w.get(), kOptions, -1, 0, 0), 0x9B);
  // A last index of 30 means 31 option rows, more than the 25-line display holds even before the
  // frame is added.
  EXPECT_EQ(options_box(kOptions, 30, "Too Tall"), 0x9B);
}

}  // namespace
