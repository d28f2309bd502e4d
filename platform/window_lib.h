// A small curses-style window library over CP437 cells.
//
// A window is a rectangle of (character, attribute) cells with a cursor and
// a current attribute.  Windows are drawn into, then copied into the screen
// image (`win_curscr`), which refresh writes to display memory.  Writing past
// the last cell of a window with scrolling off stops at the last cell.
#pragma once

#include <cstdint>
#include <vector>

struct Window {
  int begy = 0, begx = 0;   // screen position of the top-left cell
  int lines = 0, cols = 0;  // size
  int cury = 0, curx = 0;   // cursor inside the window
  uint8_t attr = 0x07;      // attribute given to written characters
  uint8_t blank_attr = 0x07;// attribute of cleared cells
  bool scroll = false;
  std::vector<uint16_t> cells;  // lines*cols: character | attribute << 8
};

// The full-screen screen image and the standard screen; created by the
// display start of the screen toolkit, deleted by win_end.
extern Window* win_curscr;
extern Window* win_stdscr;

// 0 lines or columns means "to the screen edge".  nullptr when the window
// does not fit on the 25-row screen of the current width.
Window* win_new(int lines, int cols, int begy, int begx);
void win_delete(Window* w);
void win_scrollok(Window* w, bool on);
void win_setattr(Window* w, uint8_t attr);   // attribute for later writes
void win_setblank(Window* w, uint8_t attr);  // attribute for cleared cells

// All return 0 on success, -1 when the position is outside the window.
int win_move(Window* w, int y, int x);
// In the window's attribute.  Line feed clears the rest of the line and
// goes to the start of the next one (-1 on the last line with scrolling
// off), carriage return goes to column 0, backspace one column left, tab
// writes blanks to the next multiple of 8; every other byte is a character.
int win_addch(Window* w, uint8_t ch);
// Any byte as a character, in a given attribute.
int win_addcell(Window* w, uint8_t ch, uint8_t attr);
int win_addstr(Window* w, const char* s);
int win_printw(Window* w, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int win_clear(Window* w);
// Character (low byte) and attribute (high byte) at the cursor.
uint16_t win_inch(const Window* w);
// Copies the overlapping cells of src onto dst.
int win_overwrite(const Window* src, Window* dst);
// The library's own refresh: copy the window into the screen image, write
// the screen image to display memory and show it with the cursor at the
// window's cursor.  Without a screen image the window alone is written.
int win_refresh(Window* w);
// Ends the library: restores the start-up display mode if it changed and
// deletes the screen image and the standard screen.
void win_end();
// The display mode found at start (restored by win_end when different).
void win_set_start_mode(int mode);
