// The ready-made boxes: the message box, the options box and the text box.
// They sit above the bar menu, which draws into a window it is given.
#include <cstdlib>
#include <string>

#include "platform/display.h"
#include "screen/internal.h"
#include "screen/screen.h"

using namespace screen_detail;

int message_box(const char* text) {
  static const char* const kConfirm[] = {"Press ENTER to Confirm"};
  // The pair is set before open_box because a new window takes its attribute from it; bar_menu
  // then draws the current option with the highlight half.
  set_colour_pair(0x70, 0x07);
  WindowPtr w(open_box(4, 26, 10, 31));
  // Destroyed before the window, being declared after it, so 07h/70h is back on every later
  // return, the failed open included.
  ColourPairReset reset;
  if (!w) return kKeyEscape;
  draw_box_frame(w.get());
  put_text(w.get(), 0, 3, text, 20);
  return bar_menu(w.get(), kConfirm, 0, 2, 2);
}

// The leading decimal number of a text; -1 when there is none.
static int table_number(const char* s) {
  if (!s) return -1;
  while (*s == ' ') ++s;
  if (*s < '0' || *s > '9') return -1;
  // Text after the digits is ignored, so "12x" gives 12. strtol saturates on huge numbers, and the
  // cap at 999 keeps the + 1 in text_box from overflowing.
  long v = std::strtol(s, nullptr, 10);
  return v > 999 ? 999 : static_cast<int>(v);
}

void text_box(const char* const* table) {
  if (!table) return;
  const int last_line = table_number(table[0]);
  const int last_col = table_number(table[1]);
  const int row = table_number(table[2]);
  const int col = table_number(table[3]);
  if (last_line < 0 || last_line >= kDisplayRows || last_col < 0 || row < 0 || col < 0) return;

  set_colour_pair(0x70, 0x07);
  WindowPtr w(open_box(last_line + 1, last_col + 1, row, col));
  ColourPairReset reset;
  if (!w) return;
  for (int i = 0; i <= last_line; ++i) {
    const char* line = table[4 + i];
    // A null entry ends the text early; the rows below it get no text.
    if (!line) break;
    put_text(w.get(), i, 0, line, last_col + 1);
  }
  refresh_window(w.get());
}

void side_box(int row, const char* text) {
  static const std::string top = "\xC9" + std::string(19, '\xCD') + "\xBB";
  static const std::string bottom = "\xC8" + std::string(19, '\xCD') + "\xBC";
  const std::string middle = "\xBA" + std::string(text).substr(0, 19) + "\xBA";
  const std::string top_row = std::to_string(row);
  const char* const table[] = {"2", "20", top_row.c_str(), "59", top.c_str(), middle.c_str(), bottom.c_str()};
  text_box(table);
}

int options_box(const char* const* options, int last, const char* title) {
  return menu_box(options, last, title, 1, 60, 17, nullptr);
}

int menu_box(const char* const* options, int last, const char* title, int row, int col, int cols,
             const char* heading) {
  if (!options || last < 0) return kKeyEscape;
  set_colour_pair(0x70, 0x07);
  // Options 0..last take last + 1 rows, and the title, heading and bottom lines three more: last =
  // 2 gives 6 rows, with options on rows 2 to 4.
  WindowPtr w(open_box(last + 4, cols, row, col));
  ColourPairReset reset;
  if (!w) return kKeyEscape;
  draw_box_frame(w.get());
  // The title slot, columns 3 to cols - 4, holds cols - 6 characters: 11 when cols is 17.
  put_text(w.get(), 0, 3, title, cols - 6);
  if (heading) put_text(w.get(), 1, 2, heading, cols - 4);
  return bar_menu(w.get(), options, last, 2, 2);
}
