/*
 * Runs edit_field on the headless display, from scripted keys and mouse actions to the returned
 * code, the output text, the picture and the hardware cursor. The edit helper starts the display
 * with the script, puts the cursor where the field is to appear, and leaves the return value in
 * result for the test to check. A test that edits more than once calls win_end before the next
 * start.
 */
#include <cstring>
#include <string>

#include "editor_cases.h"
#include "fixture.h"

namespace {

class EditTest : public ScreenTest {
 protected:
  // Runs the field editor at (row, col) and returns its output.
  std::string edit(int width, const char* value, const char* keys, int mode = 3,
                   int row = 5, int col = 10) {
    start(keys, mode);
    // This follows start because edit_field takes the field's place from the hardware cursor.
    video_set_cursor(row, col);
    char out[100];
    std::memset(out, '#', sizeof out);
    result = edit_field(width, 1, out, value);
    const std::string text(out);
    EXPECT_LE(text.size(), static_cast<size_t>(width)) << keys;
    return text;
  }
  int result = -1;
};

TEST_F(EditTest, Editing) {
  for (const auto& c : kEditorCases) {
    EXPECT_EQ(edit(c.width, c.value, c.keys), c.out) << c.keys;
    EXPECT_EQ(result, 0) << c.keys;
    win_end();
  }
}

TEST_F(EditTest, KeysThatHandBackACode) {
  const struct {
    const char* keys;
    int code;
  } cases[] = {
      {"abc<ESC>", 0x9B}, {"<F1>", 0xBB},   {"<F5>", 0xBF},   {"<C-D>", 0xBF},
      {"<F6>", 0xC0},     {"<C-F>", 0xC0},  {"<F10>", 0xC4},  {"<UP>", 0xC5},
      {"<S-TAB>", 0xC5},  {"<C-X>", 0xC5},  {"<RCLICK>", 0x9B},
  };
  for (const auto& c : cases) {
    const std::string out = edit(8, "VALUE", c.keys);
    // The output is the key code alone: even after abc has been typed, no text is handed back.
    ASSERT_EQ(out.size(), 1u) << c.keys;
    EXPECT_EQ(static_cast<unsigned char>(out[0]), c.code) << c.keys;
    EXPECT_EQ(result, c.code) << c.keys;
    win_end();
  }
}

TEST_F(EditTest, BytesThatReadAsKeyCodesAreNotTyped) {
  // ¢ is 9Bh (Escape's code), ╗ is BBh (F1's); é (82h) is an ordinary letter.
  EXPECT_EQ(edit(6, "", "¢╗é<ENTER>"), "\x82");
}

TEST_F(EditTest, KeyCodeBytesAfterTheFirstCharacterAreTyped) {
  // The a moves the cursor to column 1, where bytes equal to key codes are no longer held back.
  EXPECT_EQ(edit(6, "", "a¢╗╔<ENTER>"), "a\x9B\xBB\xC9");
}

TEST_F(EditTest, LeftClickAccepts) {
  EXPECT_EQ(edit(8, "AB", "x<LCLICK>"), "xB");
}

// Sideways mouse motion moves the cursor a column, never past either end.
TEST_F(EditTest, MouseMotionMovesTheCursor) {
  EXPECT_EQ(edit(4, "ABCD", "<MOUSERIGHT><MOUSERIGHT>x<ENTER>"), "ABxD");
  win_end();
  EXPECT_EQ(edit(4, "ABCD", "<MOUSERIGHT><MOUSELEFT><MOUSELEFT>x<ENTER>"), "xBCD");
  win_end();
  // The third step finds the cursor on column 2, the last of three, and leaves it there.
  EXPECT_EQ(edit(3, "ABC", "<MOUSERIGHT><MOUSERIGHT><MOUSERIGHT>x<ENTER>"), "ABx");
}

TEST_F(EditTest, FieldPictureAndColours) {
  EXPECT_EQ(edit(6, "AB", "c<SNAP><ENTER>", 3), "cB");
  EXPECT_EQ(cells(5, 10, 6), "cB    ");  // the last picture stays
  EXPECT_EQ(platform_test_attr(5, 10), 0x70);
  EXPECT_EQ(platform_test_attr(5, 15), 0x70);
  // Column 16 is the first one past the field, which covers 10 to 15.
  EXPECT_EQ(platform_test_attr(5, 16), 0x07);
  EXPECT_EQ(colour_normal(), 0x07);
  win_end();
  for (int mono_mode : {2, 7}) {
    EXPECT_EQ(edit(6, "AB", "<SNAP><ENTER>", mono_mode), "AB");
    EXPECT_EQ(platform_test_attr(5, 10), 0x07) << mono_mode;
    win_end();
  }
}

TEST_F(EditTest, CursorFollowsTheEditing) {
  start("ab<ENTER>");
  video_set_cursor(7, 3);
  char out[10];
  edit_field(6, 1, out, "");
  int row = -1, col = -1;
  video_get_cursor(&row, &col);
  EXPECT_EQ(row, 7);
  // The field starts at column 3 and two characters were typed.
  EXPECT_EQ(col, 5);
}

TEST_F(EditTest, FieldEndsAtTheScreenEdge) {
  // Columns 77 to 79 leave room for three characters, so d replaces c in the last one.
  EXPECT_EQ(edit(10, "", "abcd<SNAP><ENTER>", 3, 2, 77), "abd");
  EXPECT_EQ(cells(2, 77, 3), "abd");
}

// In 40 columns a 30-wide field at column 20 shows 20 columns; the rest of
// the stored value is returned as it was.
TEST_F(EditTest, FieldCutAtTheEdgeKeepsTheHiddenValue) {
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  EXPECT_EQ(edit(30, alphabet, "<SNAP><ENTER>", 1, 4, 20), alphabet);
  EXPECT_EQ(cells(4, 20, 20), "ABCDEFGHIJKLMNOPQRST");
  win_end();
  // End goes to column 19, the last one shown, because the shown part is full; y replaces T there
  // and U to Z stay.
  EXPECT_EQ(edit(30, alphabet, "x<END>y<ENTER>", 1, 4, 20), "xBCDEFGHIJKLMNOPQRSyUVWXYZ");
}

TEST_F(EditTest, WidthOutsideTheLimitsIsRefused) {
  // 90 is one more than kFieldMaxWidth. edit_field refuses these widths, where field_start alone
  // would clamp them.
  for (int width : {0, -3, 90}) {
    start("");
    video_set_cursor(0, 0);
    char out[4] = "xx";
    EXPECT_EQ(edit_field(width, 1, out, "A"), 0x9B);
    EXPECT_EQ(static_cast<unsigned char>(out[0]), 0x9B);
    EXPECT_EQ(out[1], '\0');
    win_end();
  }
}

TEST_F(EditTest, ShowFlagOffStartsBlank) {
  start("<ENTER>");
  video_set_cursor(0, 0);
  char out[10];
  EXPECT_EQ(edit_field(6, 0, out, "ABC"), 0);
  EXPECT_STREQ(out, "");
}

}  // namespace
