// PC attributes on 16-colour, 8-colour and colourless terminals, and the
// monochrome look of mode 7.
#include "platform/terminal_style.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(TerminalStyle, PcColoursBecomeTerminalColours) {
  // PC order blue, green, cyan, red, magenta, brown to the terminal's.
  const struct {
    int pc, term;
  } order[] = {{0, 0}, {1, 4}, {2, 2}, {3, 6}, {4, 1}, {5, 5}, {6, 3}, {7, 7}};
  for (auto o : order) {
    EXPECT_EQ(term_pair(TermColours::Sixteen, o.pc, 0).fg, o.term) << o.pc;
    EXPECT_EQ(term_pair(TermColours::Sixteen, o.pc + 8, 0).fg, o.term + 8) << o.pc;
    EXPECT_EQ(term_pair(TermColours::Eight, 0, o.pc).bg, o.term) << o.pc;
  }
}

TEST(TerminalStyle, EveryCombinationHasItsOwnPair) {
  std::set<int> sixteen, eight;
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 16; ++fg) {
      int p16 = term_pair(TermColours::Sixteen, fg, bg).pair;
      EXPECT_GE(p16, 1);
      EXPECT_LE(p16, 128);
      sixteen.insert(p16);
      if (fg < 8) {
        int p8 = term_pair(TermColours::Eight, fg, bg).pair;
        EXPECT_GE(p8, 0);
        EXPECT_LT(p8, 64);  // TERM=xterm has 64 pairs, 0 among them
        eight.insert(p8);
      }
    }
  EXPECT_EQ(sixteen.size(), 128u);
  EXPECT_EQ(eight.size(), 64u);
  // Pair 0 cannot be redefined: it must be the terminal's grey on black.
  EXPECT_EQ(term_pair(TermColours::Eight, 7, 0).pair, 0);
}

TEST(TerminalStyle, AttributesByModeAndTerminal) {
  struct Case {
    TermColours colours;
    int mode;
    uint8_t attr;
    int fg, bg;
    bool bold, blink, reverse, underline, invisible;
  };
  using C = TermColours;
  const Case cases[] = {
      // Colour modes: the colours themselves; bright as bold only on 8 colours.
      {C::Sixteen, 3, 0x1E, 14, 1, false, false, false, false, false},
      {C::Eight, 3, 0x1E, 14, 1, true, false, false, false, false},
      {C::Sixteen, 3, 0x8E, 14, 0, false, true, false, false, false},
      {C::Sixteen, 3, 0x01, 1, 0, false, false, false, false, false},
      // Mode 7 looks as on a monochrome screen whatever the terminal.
      {C::Sixteen, 7, 0x07, 7, 0, false, false, false, false, false},
      {C::Sixteen, 7, 0x70, 0, 7, false, false, false, false, false},
      {C::Sixteen, 7, 0x0F, 15, 0, false, false, false, false, false},
      {C::Eight, 7, 0x0F, 15, 0, true, false, false, false, false},
      {C::Sixteen, 7, 0x01, 7, 0, false, false, false, true, false},
      {C::Sixteen, 7, 0x1E, 15, 0, false, false, false, false, false},
      {C::Sixteen, 7, 0x00, 7, 0, false, false, false, false, true},
      {C::Sixteen, 7, 0x87, 7, 0, false, true, false, false, false},
      // No colours at all: video attributes only.
      {C::None, 7, 0x70, 0, 7, false, false, true, false, false},
      {C::None, 3, 0x70, 0, 7, false, false, true, false, false},
      {C::None, 3, 0x1E, 14, 1, true, false, false, false, false},
      {C::None, 3, 0x11, 1, 1, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    TermStyle st = term_style(c.colours, c.mode, c.attr);
    SCOPED_TRACE(testing::Message() << "colours " << static_cast<int>(c.colours) << " mode " << c.mode
                                    << " attr " << std::hex << int(c.attr));
    EXPECT_EQ(st.fg, c.fg);
    EXPECT_EQ(st.bg, c.bg);
    EXPECT_EQ(st.bold, c.bold);
    EXPECT_EQ(st.blink, c.blink);
    EXPECT_EQ(st.reverse, c.reverse);
    EXPECT_EQ(st.underline, c.underline);
    EXPECT_EQ(st.invisible, c.invisible);
    EXPECT_EQ(st.pair, term_pair(c.colours, st.fg, st.bg).pair);
  }
}

}  // namespace
