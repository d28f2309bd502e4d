// The screen toolkit shared by the three programs: display start, windows
// and message boxes, bar menus, the field editor and the text routines.
#pragma once

#include <cstdint>

#include "platform/window_lib.h"

// Key codes returned by menus and the field editor.
constexpr int kKeyEscape = 0x9B;
constexpr int kKeyF1 = 0xBB;   // F1..F10 are 0xBB..0xC4
constexpr int kKeyF5 = 0xBF;   // also Ctrl-D
constexpr int kKeyF6 = 0xC0;   // also Ctrl-F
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

// The colour pair: normal attribute (given to new windows and used for
// text) and highlight attribute (the bar menu's current option).
void set_colour_pair(uint8_t normal, uint8_t highlight);
uint8_t colour_normal();
uint8_t colour_highlight();

// When set, refresh_window writes to the display even while a key waits
// (the help viewer).
void set_refresh_always(bool on);

int refresh_window(Window* w);
int message_box(const char* text);
void text_box(const char* const* table);
int bar_menu(Window* w, const char* const* options, int last, int row, int col);
int options_box(const char* const* options, int last, const char* title);
int edit_field(int width, int show, char* out, const char* value);
// The bell through DOS direct console output.
void beep();

// Text routines, in place on NUL-terminated text.
void trim_left(char* s);
void trim_right(char* s);
void trim_both(char* s);           // trailing first, then leading
void left_justify(char* s, int width);   // s has room for width + 1
void right_justify(char* s, int width);
void reverse_text(char* s);
void int_to_text(int16_t v, char* out);
void long_to_text(int32_t v, char* out);
