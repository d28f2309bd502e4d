// The screen toolkit shared by the three programs: display start, windows
// and message boxes, bar menus, the field editor and the text routines.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/window_lib.h"
#include "screen/field.h"
#include "screen/form.h"
#include "screen/text.h"

// Key codes returned by menus and the field editor.
constexpr int kKeyEscape = 0x9B;
constexpr int kKeyF1 = 0xBB;   // F1..F10 are 0xBB..0xC4
constexpr int kKeyF5 = 0xBF;   // also Ctrl-D
constexpr int kKeyF6 = 0xC0;   // also Ctrl-F
constexpr int kKeyF9 = 0xC3;
constexpr int kKeyF10 = 0xC4;
constexpr int kKeyBack = 0xC5; // Up, Shift-Tab, Ctrl-X

// Display state found and chosen by start_display; kept for the whole run.
struct DisplayState {
  int start_mode = -1;        // -1 until read
  int current_mode = 3;
  int lines = 25;
  int columns = 80;
  int default_attr = -1;      // -1 until read
  int blank_attr = -1;
  int highlight_attr = -1;
  const char* display_name = "";
};
extern DisplayState display_state;

// True in modes 2 and 7 and above: monochrome or colour switched off.
bool display_is_mono();

void start_display(int keep);

// Copies the picture in display memory into the cells of a window (from its
// top left corner, as far as both reach), so that the window takes over
// what another program, or the display found at start, left there.
void take_display_picture(Window* w);

// The colour pair: normal attribute (given to new windows and used for
// text) and highlight attribute (the bar menu's current option).
void set_colour_pair(uint8_t normal, uint8_t highlight);
uint8_t colour_normal();
uint8_t colour_highlight();

// When set, refresh_window writes to the display even while a key waits
// (the help viewer).
void set_refresh_always(bool on);

// Copies the window into the screen image and writes the screen image to
// the display, except while a key is waiting; places the cursor.  Returns 1.
int refresh_window(Window* w);
// Shows a message of at most 20 characters with the confirm bar; 0 when
// confirmed, 9Bh for Escape, BBh-C4h for F1-F10.
int message_box(const char* text);
// Draws a framed block of text from a table: entries 0-3 are the last line,
// last column, top row and left column as decimal text, then one text per line.
void text_box(const char* const* table);
// The side box every screen of vok uses: 3 lines by 21 columns at `row`,
// column 59, framed, with `text` (19 characters) between the side bars;
// drawn through text_box.
void side_box(int row, const char* text);
// Runs a bar menu of options 0..last drawn at (row + i, col) of w; returns
// the chosen index, 9Bh for Escape or BBh-C4h for F1-F10.
int bar_menu(Window* w, const char* const* options, int last, int row, int col);
// A bar menu in a framed box at the top right of the screen.
int options_box(const char* const* options, int last, const char* title);
// A bar menu in a framed box of `cols` columns at (row, col), its title in
// the top line; a heading (nullptr: none) stands on the line between the
// top line and the options.  The box is as high as its options need.
int menu_box(const char* const* options, int last, const char* title, int row, int col, int cols,
             const char* heading);
// Edits a field of `width` characters at the hardware cursor.  `out` must
// hold width + 1 bytes (at least 2).  On accept it holds the text without
// trailing blanks and 0 is returned; otherwise it holds one key code byte
// and a NUL, and the code is returned.
int edit_field(int width, int show, char* out, const char* value);
// Shows a started field at the hardware cursor in the colour pair given and
// feeds it keys (the mouse moves the cursor sideways) until it is accepted
// or a key hands back a code; results and `out` as for edit_field.
int run_field(FieldState* f, uint8_t normal, uint8_t highlight, char* out);
// Runs a form (screen/form.h) in window `w` from its current field: each
// field's help line through `show_help`, the cursor at the field's place,
// the field editor; F1 runs `help` with the field's help file, then the
// field is asked again.  0: the form was completed, 1: it was left.
int run_form(FormState& form, Window* w, const std::function<void(const char*)>& show_help,
             const std::function<void(const char*)>& help);
// The bell through DOS direct console output.
void beep();

// Creates a window with scrolling off in the colour pair's normal attribute
// (for text and for cleared cells).  nullptr when it does not fit.
Window* open_window(int lines, int cols, int row, int col);
// Deletes a window when it goes out of scope.
struct WindowDeleter {
  void operator()(Window* w) const { win_delete(w); }
};
using WindowPtr = std::unique_ptr<Window, WindowDeleter>;
// Writes at most `max` bytes of s at (y, x) in the window's attribute,
// never past the end of the line; control bytes are characters too.
void put_text(Window* w, int y, int x, const char* s, int max);
// Sets the colour pair back to 07h/70h when it goes out of scope.
struct ColourPairReset {
  ~ColourPairReset() { set_colour_pair(0x07, 0x70); }
};

// True when a mouse driver answers; the driver is probed on the first call
// of the run only.
bool mouse_present();

// One input from the keyboard or the mouse.  With a mouse, the right button
// gives Escape and the left one Enter, each once the button is released.
struct ScreenInput {
  int key = 0;         // a byte 1-255, or kFieldExtended plus the scan code
  bool mouse = false;  // the key stands for a mouse action
};
// What mouse motion stands for while waiting: nothing, Up and Down (every
// 20 mickeys, the bar menus) or Left and Right (any motion, the fields).
enum class MouseMoves { Ignored, Vertical, Horizontal };
ScreenInput wait_input(MouseMoves moves);
