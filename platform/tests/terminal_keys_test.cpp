// The terminal byte decoder: key sequences of the common terminals, partial
// and unknown sequences, and mouse reports.
#include "platform/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Events as text: "k1B" for a key byte, "x48" for an extended key,
// "m<buttons>,<dx>,<dy>" for mouse events.
std::string describe(const std::vector<InputEvent>& evs) {
  std::string s;
  char buf[32];
  for (const InputEvent& e : evs) {
    if (!s.empty()) s += ' ';
    if (e.kind == InputEvent::Key && e.count == 1) std::snprintf(buf, sizeof buf, "k%02X", e.bytes[0]);
    else if (e.kind == InputEvent::Key) std::snprintf(buf, sizeof buf, "x%02X", e.bytes[1]);
    else std::snprintf(buf, sizeof buf, "m%d,%d,%d", e.buttons, e.dx, e.dy);
    s += buf;
  }
  return s;
}

// Decodes all of `bytes` as one read followed by the escape delay.
std::string decode_all(const std::string& bytes, TermKeyState st = {}) {
  std::vector<InputEvent> evs;
  const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t used = term_decode(st, d, bytes.size(), false, evs);
  used += term_decode(st, d + used, bytes.size() - used, true, evs);
  EXPECT_EQ(used, bytes.size()) << "every byte is consumed";
  return describe(evs);
}

struct Case {
  const char* name;
  std::string bytes;
  const char* events;
};

TEST(TerminalKeys, SequencesOfTheCommonTerminals) {
  const Case cases[] = {
      // Plain bytes.
      {"letters", "aZ5", "k61 k5A k35"},
      {"enter", "\r", "k0D"},
      {"line feed stays", "\n", "k0A"},
      {"tab", "\t", "k09"},
      {"backspace as DEL", "\x7f", "k08"},
      {"backspace as BS", "\x08", "k08"},
      {"ctrl letters", "\x01\x04\x06\x18\x19", "k01 k04 k06 k18 k19"},
      {"ctrl-@ is the NUL key", std::string("\0", 1), "x03"},
      {"lone escape", "\x1b", "k1B"},
      {"two escapes", "\x1b\x1b", "k1B k1B"},
      {"escape then letter", "\x1bq", "k1B k71"},
      // Function keys: xterm SS3, vt220 tilde, Linux console, rxvt.
      {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", "x3B x3C x3D x3E"},
      {"F1-F4 tilde", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", "x3B x3C x3D x3E"},
      {"F1-F5 Linux console", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", "x3B x3C x3D x3E x3F"},
      {"F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", "x3F x40 x41 x42 x43 x44"},
      {"F11 F12", "\x1b[23~\x1b[24~", "x85 x86"},
      {"shift-F1 xterm", "\x1b[1;2P", "x54"},
      {"ctrl-F5", "\x1b[15;5~", "x62"},
      {"alt-F10", "\x1b[21;3~", "x71"},
      // Cursor keys in normal and application mode.
      {"arrows CSI", "\x1b[A\x1b[B\x1b[D\x1b[C", "x48 x50 x4B x4D"},
      {"arrows SS3", "\x1bOA\x1bOB\x1bOD\x1bOC", "x48 x50 x4B x4D"},
      {"ctrl-left/right", "\x1b[1;5D\x1b[1;5C", "x73 x74"},
      {"shift-up is up", "\x1b[1;2A", "x48"},
      // Home and End in all their forms.
      {"home end CSI", "\x1b[H\x1b[F", "x47 x4F"},
      {"home end SS3", "\x1bOH\x1bOF", "x47 x4F"},
      {"home end 1~ 4~", "\x1b[1~\x1b[4~", "x47 x4F"},
      {"home end 7~ 8~", "\x1b[7~\x1b[8~", "x47 x4F"},
      {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "x52 x53 x49 x51"},
      {"shift-tab", "\x1b[Z", "x0F"},
      // Keypad in application mode.
      {"keypad enter and digits", "\x1bOM\x1bOp\x1bOy\x1bOk", "k0D k30 k39 k2B"},
      // modifyOtherKeys and CSI u reports of plain keys.
      {"modified other key", "\x1b[27;5;97~", "k01"},
      {"csi u", "\x1b[97u\x1b[13u", "k61 k0D"},
      // Ctrl-@ (and Ctrl-`) is the PC's NUL key, never a lone 0 byte.
      {"ctrl-@ reported", "\x1b[64;6u\x1b[27;5;64~\x1b[96;5u", "x03 x03 x03"},
      // Typed text beyond ASCII becomes CP437 where it has a look-alike.
      {"utf-8 letters", "\xc3\xa9\xc3\x84", "k82 k8E"},
      {"utf-8 without look-alike dropped", "\xe2\x82\xac" "a", "k61"},
      {"stray continuation byte dropped", "\x80" "a", "k61"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_all(c.bytes), c.events) << c.name;
}

TEST(TerminalKeys, UnknownAndCutSequencesAreNeverTyped) {
  const Case cases[] = {
      {"unknown CSI", "\x1b[99~x", "k78"},
      {"unknown final", "\x1b[5$", ""},
      {"focus in/out", "\x1b[I\x1b[O", ""},
      {"bracketed paste marks", "\x1b[200~ab\x1b[201~", "k61 k62"},
      {"keypad 5", "\x1b[E\x1bOE", ""},
      {"private reply", "\x1b[?1;2c", ""},
      {"cut CSI", "\x1b[1;", ""},
      {"cut Linux console", "\x1b[[", ""},
      {"cut SS3", "\x1bO", ""},
      {"control byte ends a sequence", "\x1b[12\r", "k0D"},
      {"overlong parameters skipped", "\x1b[" + std::string(100, '1') + "~z", "k7A"},
      {"cut utf-8", "\xc3", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_all(c.bytes), c.events) << c.name;
}

TEST(TerminalKeys, SequenceSplitAcrossReadsWaitsForTheRest) {
  TermKeyState st;
  std::vector<InputEvent> evs;
  const uint8_t first[] = {0x1B, '[', '1'};
  EXPECT_EQ(term_decode(st, first, 3, false, evs), 0u);
  EXPECT_TRUE(evs.empty());
  const uint8_t whole[] = {0x1B, '[', '1', '5', '~'};
  EXPECT_EQ(term_decode(st, whole, 5, false, evs), 5u);
  EXPECT_EQ(describe(evs), "x3F");

  // A lone ESC is held back until the delay says nothing follows.
  evs.clear();
  const uint8_t esc[] = {0x1B};
  EXPECT_EQ(term_decode(st, esc, 1, false, evs), 0u);
  EXPECT_EQ(term_decode(st, esc, 1, true, evs), 1u);
  EXPECT_EQ(describe(evs), "k1B");

  // An overlong sequence split over reads is still dropped to its end.
  evs.clear();
  std::string a = "\x1b[" + std::string(60, '2');
  std::string b = std::string(30, '3') + "~q";
  term_decode(st, reinterpret_cast<const uint8_t*>(a.data()), a.size(), false, evs);
  term_decode(st, reinterpret_cast<const uint8_t*>(b.data()), b.size(), false, evs);
  EXPECT_EQ(describe(evs), "k71");
}

TEST(TerminalKeys, TerminfoStringsComeFirst) {
  TermKeyState st;
  st.extra.push_back({"\x1b[G", 0x4C, 0});       // a terminal's own key
  st.extra.push_back({"\x1bO2Z", 0x3B, 0});      // longer than a built-in match
  EXPECT_EQ(decode_all("\x1b[G", st), "x4C");
  EXPECT_EQ(decode_all("\x1bO2Z", st), "x3B");
  // Waiting for the longer string does not lose the built-in one when cut.
  std::vector<InputEvent> evs;
  const uint8_t part[] = {0x1B, 'O', '2'};
  EXPECT_EQ(term_decode(st, part, 3, false, evs), 0u);
}

TEST(TerminalKeys, MouseReports) {
  const Case cases[] = {
      // SGR reports: ESC [ < b ; col ; row M (press/motion) or m (release).
      {"left click", "\x1b[<0;10;5M\x1b[<0;10;5m", "m1,0,0 m0,0,0"},
      {"right click", "\x1b[<2;10;5M\x1b[<2;10;5m", "m2,0,0 m0,0,0"},
      {"wheel notches", "\x1b[<64;10;5M\x1b[<65;10;5M", "m0,0,-24 m0,0,24"},
      {"pointer moves right then left", "\x1b[<35;10;5M\x1b[<35;12;5M\x1b[<35;11;9M",
       "m0,16,0 m0,-8,0"},
      {"vertical pointer motion is no event", "\x1b[<35;10;5M\x1b[<35;10;7M", ""},
      {"motion with the button held keeps it down", "\x1b[<0;10;5M\x1b[<32;11;5M", "m1,0,0 m1,8,0"},
      {"motion without a button ends a lost release", "\x1b[<0;10;5M\x1b[<35;10;6M", "m1,0,0 m0,0,0"},
      {"middle button ignored", "\x1b[<1;3;3M\x1b[<1;3;3m", ""},
      // X10 reports: ESC [ M b+32 col+32 row+32; release is button 3.
      {"x10 click", "\x1b[M ((\x1b[M#((", "m1,0,0 m0,0,0"},
      {"x10 wheel down", "\x1b[Ma((", "m0,0,24"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_all(c.bytes), c.events) << c.name;
}

}  // namespace
