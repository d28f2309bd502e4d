// Keyboard and mouse in the test mode: the key notation, the <SNAP> pause,
// the end of the keys, and the order of keys and mouse events.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

// Every byte the keys deliver, up to their end.
std::vector<int> all_bytes(std::string_view keys) {
  platform_test_start(keys);
  std::vector<int> out;
  try {
    for (;;) out.push_back(kbd_getch());
  } catch (const KeysExhausted&) {
  }
  return out;
}

TEST(KeyNotation, KeysBecomeTheirCodes) {
  const struct {
    const char* keys;
    std::vector<int> bytes;
  } cases[] = {
      {"aZ9~", {'a', 'Z', '9', '~'}},
      {"<ENTER><ESC><TAB><BS><SPACE><LF>", {0x0D, 0x1B, 0x09, 0x08, 0x20, 0x0A}},
      {"<S-TAB><DEL><INS><HOME><END>", {0, 0x0F, 0, 0x53, 0, 0x52, 0, 0x47, 0, 0x4F}},
      {"<UP><DOWN><LEFT><RIGHT><PGUP><PGDN>", {0, 0x48, 0, 0x50, 0, 0x4B, 0, 0x4D, 0, 0x49, 0, 0x51}},
      {"<F1><F10><f5>", {0, 0x3B, 0, 0x44, 0, 0x3F}},
      {"<C-A><C-Z><c-d>", {0x01, 0x1A, 0x04}},
      {"<<a<<", {'<', 'a', '<'}},
      {"a b\n\tc\r\n", {'a', 'b', 'c'}},  // white space is not typed
      {"<x9B><x00>", {0x9B, 0x00}},
      {"é╔", {0x82, 0xC9}},  // UTF-8 look-alikes type their code page 437 byte
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(all_bytes(c.keys), c.bytes) << c.keys;
}

TEST(KeyNotation, MalformedKeysAreRefused) {
  for (const char* bad : {"<FOO>", "<ENTER", "a<", "<F11>", "<F0>", "<C-1>", "<>", "\xC3",
                          "\xE2\x82", "€", "<ENTERENTERENTERENTER>"}) {
    EXPECT_THROW(platform_test_start(bad), std::invalid_argument) << bad;
  }
}

TEST(KeyScript, KeysAreWaitingUntilAPause) {
  platform_test_start("ab<SNAP>c");
  EXPECT_TRUE(kbd_hit());
  EXPECT_EQ(kbd_getch(), 'a');
  EXPECT_TRUE(kbd_hit());
  EXPECT_EQ(kbd_getch(), 'b');
  // At the pause nothing is waiting, so a refresh reaches the display ...
  EXPECT_FALSE(kbd_hit());
  con_write("drawn");
  EXPECT_TRUE(platform_test_snapshots().empty());
  // ... and the next read takes the snapshot and goes on.
  EXPECT_EQ(kbd_getch(), 'c');
  const auto snaps = platform_test_snapshots();
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0][0].substr(0, 5), "drawn");
}

TEST(KeyScript, AWaitLoopOfKeyboardChecksPassesThePause) {
  platform_test_start("<SNAP><SNAP>x");
  int checks = 0;
  while (!kbd_hit()) ASSERT_LT(++checks, 10);
  EXPECT_EQ(kbd_getch(), 'x');
  EXPECT_EQ(platform_test_snapshots().size(), 2u);
}

TEST(KeyScript, DrawingBetweenChecksIsNotWaiting) {
  // refresh_window looks at the keyboard before each drawing: looks with
  // drawing between them never pass the pause.
  platform_test_start("<SNAP>x");
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(kbd_hit());
    video_set_cursor(0, i);
    display_update();
  }
  EXPECT_TRUE(platform_test_snapshots().empty());
  EXPECT_EQ(kbd_getch(), 'x');
}

TEST(KeyScript, TheEndOfTheKeysEndsEveryKindOfWait) {
  platform_test_start("a");
  EXPECT_EQ(kbd_getch(), 'a');
  EXPECT_THROW(kbd_getch(), KeysExhausted);
  EXPECT_EQ(platform_test_snapshots().size(), 1u);  // the last snapshot

  platform_test_start("");
  EXPECT_FALSE(kbd_hit());
  EXPECT_THROW(while (!kbd_hit()) {}, KeysExhausted);

  platform_test_start("");
  EXPECT_FALSE(kbd_hit());
  EXPECT_THROW(for (;;) mouse_buttons(), KeysExhausted);
}

TEST(KeyScript, TestModeNeverEndsTheProcess) {
  platform_test_start("");
  try {
    platform_exit(4);
    FAIL() << "platform_exit returned";
  } catch (const PlatformExit& e) {
    EXPECT_EQ(e.code, 4);
  }
}

TEST(KeyScript, FlushKeepsTheScriptedKeys) {
  platform_test_start("abc");
  EXPECT_TRUE(kbd_hit());
  kbd_flush();
  EXPECT_EQ(kbd_getch(), 'a');
  EXPECT_EQ(kbd_getch(), 'b');
}

// The wait loop of a bar menu: keyboard first, then the mouse.
struct Input {
  enum { Key, Left, Right, Up, Down } kind;
  int key;
  bool operator==(const Input& o) const { return kind == o.kind && key == o.key; }
};

Input wait_input() {
  int acc = 0;
  for (;;) {
    if (kbd_hit()) return {Input::Key, kbd_getch()};
    const int b = mouse_buttons();
    if (b & 2) {
      while (mouse_buttons() & 2) {
      }
      return {Input::Right, 0};
    }
    if (b & 1) {
      while (mouse_buttons() & 1) {
      }
      return {Input::Left, 0};
    }
    int dx, dy;
    mouse_motion(&dx, &dy);
    acc += dy;
    if (acc > 20) return {Input::Down, 0};
    if (acc < -20) return {Input::Up, 0};
  }
}

TEST(Mouse, KeysAndMouseArriveInOrder) {
  platform_test_start("a<LCLICK>b<RCLICK><WHEELDOWN><WHEELUP>c");
  ASSERT_TRUE(mouse_installed());
  ASSERT_TRUE(mouse_reset());
  EXPECT_EQ(mouse_buttons(), 0);  // the read after the reset takes no input
  const std::vector<Input> want = {{Input::Key, 'a'},  {Input::Left, 0}, {Input::Key, 'b'},
                                   {Input::Right, 0},  {Input::Down, 0}, {Input::Up, 0},
                                   {Input::Key, 'c'}};
  std::vector<Input> got;
  for (size_t i = 0; i < want.size(); ++i) got.push_back(wait_input());
  EXPECT_TRUE(got == want);
  EXPECT_THROW(wait_input(), KeysExhausted);
}

TEST(Mouse, ProgramsNotLookingAtTheMouseStillGetTheirKeys) {
  platform_test_start("<LCLICK>x<WHEELUP>yz");
  EXPECT_EQ(kbd_getch(), 'x');
  int checks = 0;
  while (!kbd_hit()) ASSERT_LT(++checks, 10);
  EXPECT_EQ(kbd_getch(), 'y');
  EXPECT_EQ(mouse_buttons(), 0);  // the dropped click left the buttons up
  EXPECT_EQ(kbd_getch(), 'z');
}

TEST(Mouse, ALoopReadingOnlyMotionStillGetsItsKeys) {
  platform_test_start("<LCLICK><WHEELDOWN>k");
  int dy_total = 0;
  int checks = 0;
  while (!kbd_hit()) {
    ASSERT_LT(++checks, 10);
    int dx, dy;
    mouse_motion(&dx, &dy);
    dy_total += dy;
  }
  EXPECT_EQ(kbd_getch(), 'k');
  EXPECT_EQ(dy_total, 24);
}

TEST(Mouse, HorizontalMotionAndNoDriver) {
  platform_test_start("<MOUSELEFT><MOUSERIGHT><MOUSERIGHT>");
  int dx = 0, dy = 0;
  mouse_motion(&dx, &dy);
  EXPECT_LT(dx, 0);
  mouse_motion(&dx, &dy);
  EXPECT_GT(dx, 0);
  EXPECT_EQ(dy, 0);

  platform_test_start("<LCLICK>z");
  platform_test_set_mouse(false);
  EXPECT_FALSE(mouse_installed());
  EXPECT_FALSE(mouse_reset());
  EXPECT_EQ(mouse_buttons(), 0);
  EXPECT_EQ(kbd_getch(), 'z');
}

}  // namespace
