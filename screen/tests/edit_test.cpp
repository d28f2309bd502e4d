#include <cstring>
#include <string>

#include "fixture.h"

namespace {

class EditTest : public ScreenTest {
 protected:
  // Runs the field editor at (row, col) and returns its output.
  std::string edit(int width, const char* value, const char* keys, int mode = 3,
                   int row = 5, int col = 10) {
    start(keys, mode);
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
  const struct {
    int width;
    const char* value;
    const char* keys;
    const char* out;
  } cases[] = {
      {8, "ABC", "<ENTER>", "ABC"},
      {8, "  AB", "<ENTER>", "  AB"},              // leading blanks stay
      {8, "    ", "<ENTER>", ""},
      {8, "", "<ENTER>", ""},
      {5, "HELLO", "J<ENTER>", "JELLO"},           // overwrite
      {5, "ABCDE", "<RIGHT><SNAP><RIGHT><SNAP><INS>x<ENTER>", "ABxCD"},  // insert loses the last
      {5, "ABCDE", "<INS><INS>x<ENTER>", "xBCDE"},  // insert toggled off again
      {3, "", "abcde<ENTER>", "abe"},              // the last column keeps being replaced
      {5, "ABCD", "<BS><SNAP><ENTER>", "ABCD"},     // backspace at column 0
      {5, "ABCD", "<RIGHT><SNAP><RIGHT><SNAP><BS><SNAP><ENTER>", "ACD"},
      {5, "ABCD", "<RIGHT><SNAP><BS><SNAP>x<ENTER>", "xCD"},
      {5, "ABCDE", "<END><DEL><SNAP><ENTER>", "ABCD"},  // Del at the last column blanks it
      {5, "ABCDE", "<DEL><SNAP><ENTER>", "BCDE"},
      {5, "ABCDE", "<RIGHT><SNAP><DEL><SNAP>x<ENTER>", "AxDE"},
      {6, "AB", "<END>x<ENTER>", "ABx"},
      {6, "A C", "<END>x<ENTER>", "A Cx"},
      {4, "ABCD", "<END>x<ENTER>", "ABCx"},       // full field: End is the last column
      {6, "AB", "<END><HOME>x<ENTER>", "xB"},
      {6, "ABC", "<END><LEFT><SNAP><LEFT><SNAP><LEFT><SNAP><LEFT><SNAP>x<ENTER>", "xBC"},
      {3, "ABC", "<RIGHT><SNAP><RIGHT><SNAP><RIGHT><SNAP>x<ENTER>", "ABx"},
      {6, "AB", "<PGUP><PGDN>x<ENTER>", "xB"},  // other extended keys are ignored
      {6, "", "<C-A>b<ENTER>", "\x01" "b"},          // control characters are typed
      {6, "", "a<TAB>", "a"},
      {6, "", "a<C-J>", "a"},
      {6, "", "a<C-Y>", "a"},
      {6, "", "a<DOWN>", "a"},
      {6, "AB  ", "<SPACE><SPACE><SPACE><ENTER>", ""},
      // Control bytes in a stored value are characters like any other.
      {8, "A\tB\nC\rD", "<ENTER>", "A\tB\nC\rD"},
      {6, "\bXY", "<RIGHT><SNAP>z<ENTER>", "\bzY"},
  };
  for (const auto& c : cases) {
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

TEST_F(EditTest, LeftClickAccepts) {
  EXPECT_EQ(edit(8, "AB", "x<LCLICK>"), "xB");
}

TEST_F(EditTest, FieldPictureAndColours) {
  EXPECT_EQ(edit(6, "AB", "c<SNAP><ENTER>", 3), "cB");
  EXPECT_EQ(cells(5, 10, 6), "cB    ");  // the last picture stays
  EXPECT_EQ(platform_test_attr(5, 10), 0x70);
  EXPECT_EQ(platform_test_attr(5, 15), 0x70);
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
  EXPECT_EQ(col, 5);
}

TEST_F(EditTest, FieldEndsAtTheScreenEdge) {
  EXPECT_EQ(edit(10, "", "abcd<SNAP><ENTER>", 3, 2, 77), "abd");
  EXPECT_EQ(cells(2, 77, 3), "abd");
}

TEST_F(EditTest, WidthOutsideTheLimitsIsRefused) {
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
