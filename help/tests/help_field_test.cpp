/*
 * Checks the field editor by feeding it whole key sequences and comparing the final result, text
 * and cursor. A table of cases goes through one helper, which starts a new field for each case, so
 * no state passes from one to the next. A separate test covers which keys discard type-ahead.
 */
#include "help/help_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a key in the form field_key takes: scan code 4Bh becomes 14Bh, which no single byte can
// equal.
constexpr int Ext(int scan) { return kFieldExtended + scan; }
constexpr int kUp = Ext(0x48), kDown = Ext(0x50), kLeft = Ext(0x4B), kRight = Ext(0x4D);
constexpr int kHome = Ext(0x47), kEnd = Ext(0x4F), kIns = Ext(0x52), kDel = Ext(0x53);
constexpr int kShiftTab = Ext(0x0F), kPgUp = Ext(0x49);
constexpr int kF1 = Ext(0x3B), kF10 = Ext(0x44);
constexpr int kEnter = '\r', kEsc = 0x1B, kBs = 0x08;

struct Edited {
  int result;
  std::string text;  // the accepted text, or the cells when no key ended the run
  int cursor;
};

// Types `text` and then `keys`; stops at the first key that ends the field.
Edited edit(int width, const char* value, const std::string& text, const std::vector<int>& keys) {
  FieldState f;
  field_start(&f, width, true, value);
  std::vector<int> all(text.begin(), text.end());
  // Where char is signed, the byte FFh would arrive as -1; the mask turns it back into 255, within
  // the range of byte keys.
  for (auto& k : all) k &= 0xFF;
  // The special keys come after the typed text, so they act with the cursor where typing left it.
  // A case that edits its starting value leaves the typed text empty and begins at column 0.
  all.insert(all.end(), keys.begin(), keys.end());
  int result = kFieldContinue;
  for (int k : all) {
    result = field_key(&f, k);
    if (result != kFieldContinue) break;
  }
  // Sized for the widest field plus the terminating NUL, so it suits every width a case can ask
  // for.
  char out[kFieldMaxWidth + 1];
  field_text(&f, out);
  return {result, out, f.cursor};
}

struct FieldCase {
  const char* name;
  int width;
  const char* value;
  std::string typed;
  std::vector<int> keys;
  int result;
  std::string text;
  int cursor;
};

TEST(HelpField, KeysActAsTheViewerExpects) {
  // In a field of width 3, typing 1234 puts 1, 2 and 3 in columns 0 to 2; the cursor stays at 2,
  // so 4 replaces 3 and the text is 124. With abcde in width 5, two Rights and Ins put X at column
  // 2, cde moves right and e drops off, giving abXcd with the cursor at 3. The literal for Ctrl-Y
  // followed by 1 is split because a hex escape would otherwise take the 1 as another digit.
  const std::vector<FieldCase> cases = {
      {"enter accepts", 3, "", "12", {kEnter}, kFieldAccept, "12", 2},
      {"line feed accepts", 3, "", "5", {'\n'}, kFieldAccept, "5", 1},
      {"tab accepts", 3, "", "7", {'\t'}, kFieldAccept, "7", 1},
      {"escape hands back 9Bh", 3, "", "12", {kEsc}, 0x9B, "12", 2},
      {"F1 hands back BBh", 3, "", "", {kF1}, 0xBB, "", 0},
      {"F10 hands back C4h", 3, "", "", {kF10}, 0xC4, "", 0},
      {"Ctrl-D is typed, not F5", 3, "", "\x04", {kEnter}, kFieldAccept, "\x04", 1},
      {"Ctrl-F is typed, not F6", 3, "", "\x06", {kEnter}, kFieldAccept, "\x06", 1},
      {"Ctrl-X is typed, not back", 3, "", "\x18", {kEnter}, kFieldAccept, "\x18", 1},
      {"Ctrl-Y is typed, not accept", 3, "", "\x19" "1", {kEnter}, kFieldAccept, "\x19" "1", 2},
      {"arrows up and down, Shift-Tab, PgUp are ignored", 3, "", "4",
       {kUp, kDown, kShiftTab, kPgUp, kEnter}, kFieldAccept, "4", 1},
      {"last column is overwritten in place", 3, "", "1234", {kEnter}, kFieldAccept, "124", 2},
      {"insert mode loses the last character", 5, "abcde", "",
       {kRight, kRight, kIns, 'X', kEnter}, kFieldAccept, "abXcd", 3},
      {"insert toggles off again", 5, "abcde", "", {kIns, kIns, 'X', kEnter}, kFieldAccept, "Xbcde", 1},
      {"backspace at column 0 changes nothing", 3, "12", "", {kBs, kEnter}, kFieldAccept, "12", 0},
      {"backspace pulls the rest left", 5, "", "abc", {kLeft, kBs, kEnter}, kFieldAccept, "ac", 1},
      {"del at the last column blanks it", 3, "", "abc", {kDel, kEnter}, kFieldAccept, "ab", 2},
      {"del pulls the rest left", 5, "abcd", "", {kRight, kDel, kEnter}, kFieldAccept, "acd", 1},
      {"home and end", 5, "ab", "", {kEnd}, kFieldContinue, "ab", 2},
      {"end of a full field is its last column", 3, "999", "", {kEnd}, kFieldContinue, "999", 2},
      {"left stops at column 0", 3, "", "", {kLeft, kLeft}, kFieldContinue, "", 0},
      {"right stops at the last column", 3, "", "", {kRight, kRight, kRight, kRight}, kFieldContinue, "", 2},
      {"leading blanks stay", 5, "", "  AB", {kEnter}, kFieldAccept, "  AB", 4},
      {"trailing FFh cells are dropped", 3, "", "1\xFF", {kEnter}, kFieldAccept, "1", 2},
      {"value is cut at the width", 3, "123456", "", {kEnter}, kFieldAccept, "123", 0},
  };
  for (const auto& c : cases) {
    Edited r = edit(c.width, c.value, c.typed, c.keys);
    // These checks do not stop the loop, so one run reports every failing case, each by its name.
    EXPECT_EQ(r.result, c.result) << c.name;
    EXPECT_EQ(r.text, c.text) << c.name;
    EXPECT_EQ(r.cursor, c.cursor) << c.name;
  }
}

TEST(HelpField, FlushesTypeAheadAfterEditingAndMovingKeys) {
  for (int k : {kBs, kDel, kLeft, kRight}) EXPECT_TRUE(field_key_flushes(k)) << k;
  // The braces make the character an int, because all elements of the list must have the same type
  // for the loop to compile.
  for (int k : {int{'1'}, kHome, kEnd, kIns, kEnter}) EXPECT_FALSE(field_key_flushes(k)) << k;
}

}  // namespace
