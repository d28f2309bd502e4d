// PC text attributes as terminal colours and video attributes.  Internal to
// the platform layer.
#pragma once

#include <cstdint>

enum class TermColours { None, Eight, Sixteen };

// A colour pair: its number and its foreground and background as terminal
// colour numbers (0-7, and 8-15 for bright foregrounds on 16 colours).
struct TermPair {
  int pair = 0;
  int fg = 7, bg = 0;
};

struct TermStyle {
  int pair = 0;
  int fg = 7, bg = 0;  // PC colours after the mode's mapping (fg 0-15, bg 0-7)
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
  bool invisible = false;  // the character is not shown at all
};

// The pair that shows PC foreground `fg` (0-15) on background `bg` (0-7).
// With eight colours the bright bit is dropped (shown as bold instead), and
// pair 0 stands for light grey on black so all 64 combinations have one.
TermPair term_pair(TermColours colours, int fg, int bg);

// How attribute `attr` looks in display mode `mode`: colours in the colour
// modes; in mode 7 and above as on a monochrome screen (07h normal, 70h
// reverse, 0Fh bright, 01h underline, 00h invisible).  Blink stays blink.
TermStyle term_style(TermColours colours, int mode, uint8_t attr);
