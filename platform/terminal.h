// The terminal backend's state and the pieces its sources share: drawing
// (terminal_draw.cpp), input (terminal_input.cpp), opening and closing
// (terminal_backend.cpp); its signal handling is in tty_signals.cpp.
// Internal to the platform layer.
#pragma once

#include <termios.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/display.h"
#include "platform/terminal_keys.h"
#include "platform/terminal_style.h"

#include <curses.h>

// Terminal mouse reporting: buttons, any-motion tracking, SGR coordinates.
constexpr char kMouseOn[] = "\033[?1000h\033[?1003h\033[?1006h";
constexpr char kMouseOff[] = "\033[?1006l\033[?1003l\033[?1000l";

struct Term {
  bool open = false;
  bool child = false;      // a system program started by another one
  bool suspended = false;  // a child program has the terminal
  bool utf8 = false;
  bool mouse = false;
  bool small = false;      // the "window too small" message is showing
  bool redraw = false;     // next present repaints every cell
  bool cursor_shown = true;
  bool has_blink = false;
  TermColours colours;
  // Styles of the 256 attributes in the mode they were worked out for.
  struct Cached {
    attr_t attrs;
    int pair;
    bool invisible;
  } styles[256] = {};
  int styles_mode = -1;
  int fd = -1;
  FILE* out = nullptr;
  FILE* in = nullptr;
  SCREEN* screen = nullptr;
  struct termios shell_modes {};
  std::string reset;  // what a signal handler writes to put the terminal back
  void (*signal_cleanup)() = nullptr;
  int escdelay_ms = 25;
  TermKeyState keys;
  std::vector<uint8_t> inbuf;
  long long last_byte_ms = 0;
  std::deque<InputEvent> pending;
  // The last picture presented, for repaints after resizes and hand-overs.
  uint8_t cells[kDisplayBytesMax] = {};
  int cols = 80, mode = 3, cur_row = 0, cur_col = 0;
  bool have_picture = false;
};

extern Term g_term;

// A terminfo string, or null when the terminal has none.
const char* term_cap(const char* name);
// Appends a terminfo string when the terminal has it.
void term_append_cap(std::string& s, const char* name);
// Writes to the terminal past ncurses.
void term_raw_write(const char* s);

// Drawing.
void term_init_colours();
// Draws the last picture; with `full` every cell is sent again.  A window
// smaller than the picture shows a message instead.
void term_draw(bool full);
// The picture drawn on the shell screen after the program has left the
// alternate screen, with the cursor on the line below it.
void term_print_picture();
// Takes over a new window size and repaints; after a stop, takes the
// terminal back first.
void term_handle_resize();

// Input.
void term_add_terminfo_keys();
bool term_reports_mouse(const char* term);
// Drops what the terminal has sent and not yet been taken.
void term_drain_input();
bool term_poll(int timeout_ms, InputEvent* ev);

// Hand-over to a child program and back (terminal_backend.cpp).
void term_suspend(bool system_child);
void term_resume(bool system_child);
