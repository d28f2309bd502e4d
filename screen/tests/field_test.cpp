// The field editor's state machine, key by key, without a display.
#include "screen/field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_cases.h"
#include "platform/keyboard.h"
#include "platform/testing.h"

namespace {

// Forms a key the way field_key takes one that was delivered as 0 and a scan code: Ext(0x48) is
// 148h, clear of the byte values.
constexpr int Ext(int scan) { return kFieldExtended + scan; }
constexpr int kUp = Ext(0x48), kDown = Ext(0x50), kLeft = Ext(0x4B), kRight = Ext(0x4D);
constexpr int kHome = Ext(0x47), kEnd = Ext(0x4F), kIns = Ext(0x52), kDel = Ext(0x53);
constexpr int kShiftTab = Ext(0x0F), kPgUp = Ext(0x49);
constexpr int kF1 = Ext(0x3B), kF10 = Ext(0x44);
constexpr int kEnter = '\r', kEsc = 0x1B, kBs = 0x08;

// What a run leaves behind. The text comes from field_text, so trailing blanks and FFh cells are
// gone from it whatever ended the run.
struct Edited {
  int result;
  std::string text;  // the accepted text, or the cells when no key ended the run
  int cursor;
};

// Types `text` and then `keys`; stops at the first key that ends the field.
Edited edit(int width, const char* value, const std::string& text, const std::vector<int>& keys,
            FieldKeys set = FieldKeys::Viewer, int columns = kFieldMaxWidth) {
  FieldState f;
  field_start(&f, width, true, value, set);
  // With the default of kFieldMaxWidth columns this changes nothing, since the width is held to
  // the field's length; a smaller number cuts the field as the screen edge would.
  field_clip(&f, columns);
  std::vector<int> all(text.begin(), text.end());
  // Where char is signed, byte 9Bh arrives as -101 and would not be recognised as a key code; the
  // mask brings it back to 155.
  for (auto& k : all) k &= 0xFF;
  all.insert(all.end(), keys.begin(), keys.end());
  // Remains the result when no key ends the field, as the cases with only End or arrow keys
  // expect.
  int result = kFieldContinue;
  for (int k : all) {
    result = field_key(&f, k);
    if (result != kFieldContinue) break;
  }
  char out[kFieldMaxWidth + 1];
  field_text(&f, out);
  return {result, out, f.cursor};
}

// The characters in typed are sent before keys, which can also hold extended keys that no string
// byte can stand for.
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

TEST(FieldViewerKeys, KeysActAsTheViewerExpects) {
  // Control keys that act in a form are typed here, because field_key skips its form switch for
  // the viewer. The literal "\x19" "1" is split so that the 1 is not read as another hex digit.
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
    EXPECT_EQ(r.result, c.result) << c.name;
    EXPECT_EQ(r.text, c.text) << c.name;
    EXPECT_EQ(r.cursor, c.cursor) << c.name;
  }
}

TEST(FieldViewerKeys, FlushesTypeAheadAfterEditingAndMovingKeys) {
  for (int k : {kBs, kDel, kLeft, kRight}) EXPECT_TRUE(field_key_flushes(k)) << k;
  for (int k : {int{'1'}, kHome, kEnd, kIns, kEnter}) EXPECT_FALSE(field_key_flushes(k)) << k;
}

// The keys of a script in the key-file notation, as the keyboard delivers
// them (the <SNAP> pauses are passed over).
std::vector<int> script_keys(const char* script) {
  platform_test_start(script);
  std::vector<int> keys;
  try {
    // The loop has no end test of its own: kbd_getch throws KeysExhausted once the script is used
    // up, and that is the way out.
    for (;;) {
      const int c = kbd_getch();
      // A 0 announces an extended key, so the next read belongs to the same key: Up arrives as 0
      // and 48h and is stored as 148h.
      keys.push_back(c == 0 ? Ext(kbd_getch()) : c);
    }
  } catch (const KeysExhausted&) {
  }
  return keys;
}

TEST(FieldFormKeys, EditorCases) {
  for (const auto& c : kEditorCases) {
    // edit_test.cpp runs the same table through edit_field, which holds the state machine and the
    // display loop to the same answers. Each script ends in an accepting key.
    const Edited r = edit(c.width, c.value, "", script_keys(c.keys), FieldKeys::Form);
    EXPECT_EQ(r.result, kFieldAccept) << c.keys;
    EXPECT_EQ(r.text, c.out) << c.keys;
  }
}

TEST(FieldFormKeys, KeysThatHandBackACode) {
  const struct {
    std::vector<int> keys;
    int code;
  } cases[] = {
      {{'a', kEsc}, 0x9B}, {{kF1}, 0xBB},  {{Ext(0x3F)}, 0xBF}, {{0x04}, 0xBF},
      {{Ext(0x40)}, 0xC0}, {{0x06}, 0xC0}, {{kF10}, 0xC4},      {{kUp}, 0xC5},
      {{kShiftTab}, 0xC5}, {{0x18}, 0xC5},
  };
  for (const auto& c : cases) {
    const Edited r = edit(8, "VALUE", "", c.keys, FieldKeys::Form);
    EXPECT_EQ(r.result, c.code) << c.code;
  }
  for (int k : {kEnter, int{'\n'}, int{'\t'}, 0x19, kDown})
    EXPECT_EQ(edit(8, "", "", {k}, FieldKeys::Form).result, kFieldAccept) << k;
}

// A byte equal to a key code would read as that key only as the first
// character of the answer; anywhere else it is typed like any other.
TEST(FieldFormKeys, KeyCodeBytesAreRefusedOnlyAsTheFirstCharacter) {
  // In the first case 9Bh, BBh and C5h are refused in turn and the cursor stays at column 0, so a
  // is the first character stored. C9h and CDh lie above the key code range and are typed even
  // there.
  const struct {
    const char* name;
    const char* value;
    std::string typed;
    std::vector<int> keys;
    std::string text;
  } cases[] = {
      {"refused at column 0", "", "\x9B\xBB\xC5" "a", {kEnter}, "a"},
      {"typed after the first", "", "a\xBB\xC9\xBC\x9B", {kEnter}, "a\xBB\xC9\xBC\x9B"},
      {"refused at column 0 over a value", "XY", "\xBC", {kEnter}, "XY"},
      {"typed over the second column", "XY", "", {kRight, 0xC4, kEnter}, "X\xC4"},
      {"frame bytes that are not key codes stay", "", "\xC9\xCD", {kEnter}, "\xC9\xCD"},
  };
  for (const auto& c : cases) {
    const Edited r = edit(8, c.value, c.typed, c.keys, FieldKeys::Form);
    EXPECT_EQ(r.result, kFieldAccept) << c.name;
    EXPECT_EQ(r.text, c.text) << c.name;
  }
}

// A field cut at the screen edge edits only the columns shown; the stored
// value past the edge comes back unchanged.
TEST(FieldFormKeys, CutFieldKeepsTheHiddenPart) {
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // A to T fill the 20 shown columns and U to Z are hidden. Del moves B to T one column left and
  // blanks column 19, which leaves a gap before U. Insert drops T, the last shown letter, not Z.
  const struct {
    const char* name;
    std::vector<int> keys;
    std::string text;
    int cursor;
  } cases[] = {
      {"accepted as it is", {kEnter}, alphabet, 0},
      {"typed into the shown part", {'a', kEnter}, "aBCDEFGHIJKLMNOPQRSTUVWXYZ", 1},
      {"the last shown column keeps being replaced", {kEnd, 'x', 'y', kEnter},
       "ABCDEFGHIJKLMNOPQRSyUVWXYZ", 19},
      {"del pulls only the shown part left", {kDel, kEnter}, "BCDEFGHIJKLMNOPQRST UVWXYZ", 0},
      {"insert loses the last shown character", {kIns, '-', kEnter}, "-ABCDEFGHIJKLMNOPQRSUVWXYZ", 1},
      {"right stops at the edge", std::vector<int>(25, kRight), alphabet, 19},
  };
  for (const auto& c : cases) {
    const Edited r = edit(30, alphabet, "", c.keys, FieldKeys::Form, 20);
    EXPECT_EQ(r.text, c.text) << c.name;
    EXPECT_EQ(r.cursor, c.cursor) << c.name;
  }
  // Blanks in the shown part stay when the hidden part follows them.
  EXPECT_EQ(edit(10, "AB      YZ", "", {kEnter}, FieldKeys::Form, 4).text, "AB      YZ");
  // The four shown columns go from AB and two blanks to B and three blanks, then to all blank; YZ
  // keeps columns 8 and 9, with eight blanks before it.
  EXPECT_EQ(edit(10, "AB      YZ", "", {kDel, kDel, kEnter}, FieldKeys::Form, 4).text,
            std::string(8, ' ') + "YZ");
}

}  // namespace
