/*
 * Checks window refreshing and the ready-made boxes by reading characters, attributes and the
 * cursor back from the headless display. The key script has two roles: it answers the boxes, and a
 * key still waiting makes refresh_window hold back its write. Tests that look at a picture
 * therefore use an empty script, a <SNAP> pause or set_refresh_always.
 */
#include <cstring>

#include "fixture.h"
#include "platform/keyboard.h"

namespace {

using WindowTest = ScreenTest;

// Draws a text into a small window at (row, col) and refreshes it.
void draw(const char* text, int row, int col) {
  // The window is exactly as wide as the text and is gone when draw returns. The text stays in the
  // screen image, from which a later refresh can still show it.
  WindowPtr w(open_window(1, static_cast<int>(std::strlen(text)), row, col));
  ASSERT_TRUE(w);
  win_addstr(w.get(), text);
  refresh_window(w.get());
}

TEST_F(WindowTest, RefreshWritesTheScreenImageAndPlacesTheCursor) {
  start("");
  set_colour_pair(0x1E, 0x07);
  WindowPtr w(open_window(2, 10, 5, 20));
  ASSERT_TRUE(w);
  // Window position (1, 2) in a window at (5, 20) is screen position (6, 22). Two characters later
  // the cursor is at column 24.
  win_move(w.get(), 1, 2);
  win_addstr(w.get(), "Hi");
  EXPECT_EQ(refresh_window(w.get()), 1);
  EXPECT_EQ(cells(6, 22, 2), "Hi");
  EXPECT_EQ(platform_test_attr(6, 22), 0x1E);
  EXPECT_EQ(platform_test_attr(5, 20), 0x1E);  // cleared cells in the normal attribute
  int row = -1, col = -1;
  video_get_cursor(&row, &col);
  EXPECT_EQ(row, 6);
  EXPECT_EQ(col, 24);
}

TEST_F(WindowTest, WindowsWithoutAColourPairTakeTheAttributeFoundAtStart) {
  // The platform is started directly because start() would set a colour pair and hide the
  // attribute found on the screen.
  platform_test_start("", 3);
  // Each cell is a character byte followed by its attribute, so byte 1 belongs to the first cell.
  // It must be set before start_display reads it.
  display_memory()[1] = 0x1F;  // the cell under the cursor at (0, 0)
  display_state = DisplayState{};
  start_display(1);
  WindowPtr w(open_window(1, 4, 2, 2));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->attr, 0x1F);
  // Exchanging the two hex digits of 0x1F gives 0xF1, which is 0x71 without the top bit.
  EXPECT_EQ(colour_highlight(), 0x71);
  set_colour_pair(0x70, 0x07);
  WindowPtr next(open_window(1, 4, 3, 2));
  EXPECT_EQ(next->attr, 0x70);
}

TEST_F(WindowTest, RefreshLeavesTheDisplayAloneWhileAKeyWaits) {
  start("x");
  draw("first", 3, 0);
  EXPECT_EQ(cells(3, 0, 5), "     ");
  int row = -1, col = -1;
  video_get_cursor(&row, &col);
  EXPECT_EQ(row, 3);  // the cursor is placed all the same
  // The five characters fill columns 0 to 4 of a five-column window, and the cursor stays in the
  // last one.
  EXPECT_EQ(col, 4);

  // Reading the key empties the queue, so the next refresh writes the whole screen image,
  // including the text held back before.
  EXPECT_EQ(kbd_getch(), 'x');
  draw("second", 4, 0);
  EXPECT_EQ(cells(3, 0, 5), "first");  // the skipped change shows now
  EXPECT_EQ(cells(4, 0, 6), "second");
}

TEST_F(WindowTest, RefreshAlwaysWritesEvenWhileAKeyWaits) {
  start("x");
  // The same waiting key as in the test before, but the flag overrides it. The next start()
  // switches the flag off again.
  set_refresh_always(true);
  draw("shown", 3, 0);
  EXPECT_EQ(cells(3, 0, 5), "shown");
}

TEST_F(WindowTest, RefreshIn40ColumnModeUsesTheNarrowLayout) {
  start("", 1);
  ASSERT_EQ(display_columns(), 40);
  draw("end", 1, 37);
  EXPECT_EQ(cells(1, 37, 3), "end");
  // Rows are 40 cells apart, so the cell is at byte (40 + 37) * 2 = 154; a spacing of 80 would put
  // it at 234.
  EXPECT_EQ(display_memory()[(1 * 40 + 37) * 2], 'e');
}

TEST_F(WindowTest, MessageBoxPicture) {
  start("<SNAP><ENTER>");  // the pause lets the box reach the display
  EXPECT_EQ(message_box("Cannot Open Index"), 0);
  EXPECT_EQ(cells(10, 31, 26), "╔▓▌Cannot Open Index   ▐▓╗");
  EXPECT_EQ(cells(11, 31, 26), "║                        ║");
  EXPECT_EQ(cells(12, 31, 26), "║ Press ENTER to Confirm ║");
  EXPECT_EQ(cells(13, 31, 26), "╚════════════════════════╝");
  EXPECT_EQ(platform_test_attr(10, 31), 0x70);
  EXPECT_EQ(platform_test_attr(12, 32), 0x70);
  // The bar covers the 22 characters of the confirm text, columns 33 to 54. The blanks and the
  // frame around it keep the box's normal 0x70.
  EXPECT_EQ(platform_test_attr(12, 33), 0x07);  // the highlighted confirm bar
  EXPECT_EQ(platform_test_attr(12, 54), 0x07);
  EXPECT_EQ(platform_test_attr(12, 55), 0x70);
  // Left outside the box: the columns on either side stay blank.
  EXPECT_EQ(cells(10, 30, 1), " ");
  EXPECT_EQ(cells(10, 57, 1), " ");
  // The box swaps the colours only while it is open; the caller's pair is back when it returns.
  EXPECT_EQ(colour_normal(), 0x07);
  EXPECT_EQ(colour_highlight(), 0x70);
}

TEST_F(WindowTest, MessageBoxTitleSlotNeverGrows) {
  // One pause and one answer for each of the three boxes.
  start("<SNAP><ENTER><SNAP><ENTER><SNAP><ENTER>");
  message_box("12345678901234567890");
  EXPECT_EQ(cells(10, 31, 26), "╔▓▌12345678901234567890▐▓╗");
  // The slot holds 20 characters from column 34 to 53. Uncut, this 28-character title would run on
  // to column 61, over the right edge of the frame.
  message_box("12345678901234567890TOO LONG");
  EXPECT_EQ(cells(10, 31, 26), "╔▓▌12345678901234567890▐▓╗");
  EXPECT_EQ(cells(10, 57, 8), "        ");
  // A line feed in the text is a character; it does not wipe the frame.
  message_box("Line\nFeed");
  EXPECT_EQ(cells(10, 31, 26), "╔▓▌Line◙Feed           ▐▓╗");
}

// P is accepted because the only option begins with it, while y, a blank and n each beep. With one
// option the movement keys have nowhere to go, so they stay on it silently.
TEST_F(WindowTest, MessageBoxAnswers) {
  const struct {
    const char* keys;
    int result;
    int beeps;
  } cases[] = {
      {"<ENTER>", 0, 0},   {"p", 0, 0},        {"P", 0, 0},
      {"<C-M>", 0, 0},     {"<C-J>", 0, 0},    {"<ESC>", 0x9B, 0},
      {"<F1>", 0xBB, 0},   {"<F10>", 0xC4, 0}, {"y<SPACE>n<ENTER>", 0, 3},
      {"<LCLICK>", 0, 0},  {"<RCLICK>", 0x9B, 0},
      {"<UP><DOWN><HOME><END><ENTER>", 0, 0},
  };
  for (const auto& c : cases) {
    start(c.keys);
    const int before = platform_test_beeps();
    EXPECT_EQ(message_box("Delete Parcel?"), c.result) << c.keys;
    EXPECT_EQ(platform_test_beeps() - before, c.beeps) << c.keys;
    win_end();
  }
}

TEST_F(WindowTest, BoxLeftByAnExceptionPutsThePairBack) {
  start("");
  // With no keys left the wait throws inside the box, so the pair must be restored while the
  // exception unwinds, not only on a normal return.
  EXPECT_THROW(message_box("No Keys"), KeysExhausted);
  EXPECT_EQ(colour_normal(), 0x07);
  EXPECT_EQ(colour_highlight(), 0x70);
}

TEST_F(WindowTest, TextBoxDrawsWithoutWaiting) {
  start("");  // no keys: waiting for one would end the test
  // The first four entries are numbers as text: last line, last column, screen row and screen
  // column. 2 and 20 therefore describe a box of 3 lines by 21 columns, reaching from column 59 to
  // the right edge at 79.
  static const char* const kSaved[] = {
      "2", "20", "2", "59",
      "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB",
      "\xBA Customer Saved... \xBA",
      "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC",
  };
  text_box(kSaved);
  EXPECT_EQ(cells(2, 59, 21), "╔═══════════════════╗");
  EXPECT_EQ(cells(3, 59, 21), "║ Customer Saved... ║");
  EXPECT_EQ(cells(4, 59, 21), "╚═══════════════════╝");
  EXPECT_EQ(platform_test_attr(3, 61), 0x70);
  EXPECT_EQ(cells(3, 58, 1), " ");
  EXPECT_EQ(cells(3, 80 - 1, 1), "║");
  EXPECT_EQ(colour_normal(), 0x07);
}

// A bad number, a box taller than the display and a null table draw nothing. A table that ends
// early keeps the lines before the gap, so only its "a" appears.
TEST_F(WindowTest, TextBoxRefusesBrokenTables) {
  start("");
  static const char* const kBadNumber[] = {"x", "20", "2", "59", "text"};
  static const char* const kTooTall[] = {"30", "5", "0", "0", "text"};
  static const char* const kShortTable[] = {"2", "5", "0", "0", "a", nullptr};
  text_box(kBadNumber);
  text_box(kTooTall);
  text_box(nullptr);
  text_box(kShortTable);  // stops at the missing line
  EXPECT_EQ(cells(2, 59, 4), "    ");
  EXPECT_EQ(cells(0, 0, 6), "a     ");
}

// A 26-column box at column 31 would need 57 columns, so on 40 it moves to 40 - 26 = 14.
TEST_F(WindowTest, BoxesMoveLeftToFitA40ColumnScreen) {
  start("<SNAP><ENTER>", 1);
  EXPECT_EQ(message_box("Narrow"), 0);
  EXPECT_EQ(cells(10, 14, 26), "╔▓▌Narrow              ▐▓╗");
}

}  // namespace
