// PC text attributes as terminal colours and video attributes.
#include "platform/terminal_style.h"

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to
// the terminal's (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int kTermColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

TermPair term_pair(TermColours colours, int fg, int bg) {
  TermPair p;
  fg &= 15;
  bg &= 7;
  switch (colours) {
    case TermColours::Sixteen:
      p.pair = 1 + bg * 16 + fg;
      p.fg = kTermColour[fg & 7] + (fg & 8);
      p.bg = kTermColour[bg];
      break;
    case TermColours::Eight: {
      int n = bg * 8 + (fg & 7);
      p.pair = n == 7 ? 0 : n == 0 ? 7 : n;
      p.fg = kTermColour[fg & 7];
      p.bg = kTermColour[bg];
      break;
    }
    case TermColours::None:
      break;
  }
  return p;
}

TermStyle term_style(TermColours colours, int mode, uint8_t attr) {
  TermStyle st;
  int fg = attr & 15;
  int bg = (attr >> 4) & 7;
  st.blink = (attr & 0x80) != 0;
  if (mode >= 7) {
    // Monochrome: only normal, reverse, underline and invisible, each
    // normal or bright.
    const int f = fg & 7;
    const bool bright = (fg & 8) != 0;
    if (f == 0 && bg == 0) {
      st.invisible = true;
      fg = 7;
      bg = 0;
    } else if (f == 0 && bg == 7) {
      fg = bright ? 8 : 0;
      bg = 7;
      st.reverse = colours == TermColours::None;
    } else {
      st.underline = f == 1 && bg == 0;
      fg = bright ? 15 : 7;
      bg = 0;
    }
    if (colours == TermColours::Eight && bright) st.bold = true;
    if (colours == TermColours::None && bright) st.bold = true;
  } else if (colours == TermColours::None) {
    st.invisible = fg == bg;
    st.reverse = bg != 0 && ((fg & 7) == 0 || bg == 7);
    st.bold = (fg & 8) != 0;
  } else if (colours == TermColours::Eight) {
    st.bold = (fg & 8) != 0;
  }
  st.fg = fg;
  st.bg = bg;
  st.pair = term_pair(colours, fg, bg).pair;
  return st;
}
