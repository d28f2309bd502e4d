// Window conventions, the colour pair, refresh_window and the frame that
// the ready-made boxes share.
#include <algorithm>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "screen/internal.h"
#include "screen/screen.h"

using namespace screen_detail;

namespace {
// While this is false, refresh_window leaves the display unwritten if a key is waiting.
bool g_refresh_always = false;
}  // namespace

// The colour pair is the display's default attribute (taken from the screen
// by start_display, changed by every set_colour_pair) and its highlight.
void set_colour_pair(uint8_t normal, uint8_t highlight) {
  display_state.default_attr = normal;
  // Blank cells follow the normal attribute, so cleared areas match the text around them.
  display_state.blank_attr = normal;
  display_state.highlight_attr = highlight;
}
uint8_t colour_normal() {
  // A negative value cannot be an attribute byte; it stands for no colour yet and gives grey on
  // black, 0x07.
  return display_state.default_attr < 0 ? 0x07 : static_cast<uint8_t>(display_state.default_attr);
}
uint8_t colour_highlight() {
  return display_state.highlight_attr < 0 ? 0x70 : static_cast<uint8_t>(display_state.highlight_attr);
}

void set_refresh_always(bool on) { g_refresh_always = on; }

void beep() { con_beep(); }

// Returns null when win_new fails; otherwise the caller owns the window. The attributes are set
// before win_clear so that the cleared cells take them, and scrolling is off so that writing the
// last cell does not move the contents.
Window* open_window(int lines, int cols, int row, int col) {
  Window* w = win_new(lines, cols, row, col);
  if (!w) return nullptr;
  win_scrollok(w, false);
  win_setattr(w, colour_normal());
  win_setblank(w, colour_normal());
  win_clear(w);
  return w;
}

// Writes the screen image into display memory and shows it with the cursor.
static void write_display() {
  uint8_t* mem = display_memory();
  if (!mem) return;
  const int mem_cols = display_columns();
  // The image and display memory can differ in size, so only their common part is copied, and each
  // side is indexed with its own row width.
  const int rows = std::min(win_curscr->lines, kDisplayRows);
  const int cols = std::min(win_curscr->cols, mem_cols);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const uint16_t cell = win_curscr->cells[r * win_curscr->cols + c];
      uint8_t* out = mem + (r * mem_cols + c) * 2;
      // The low byte is the character and the high byte its attribute: 0x1E48 is written as 0x48,
      // then 0x1E.
      out[0] = static_cast<uint8_t>(cell & 0xFF);
      out[1] = static_cast<uint8_t>(cell >> 8);
    }
  }
}

int refresh_window(Window* w) {
  if (!w || !win_curscr) return 1;
  // The window goes into the screen image even when a key waits, so a skipped write is made up by
  // a later refresh. The image itself needs no copy.
  if (w != win_curscr) win_overwrite(w, win_curscr);
  // Turns the window's cursor into a screen position and keeps it on the screen. The inner max
  // keeps the upper bound from falling below 0, which std::clamp does not allow.
  win_curscr->cury = std::clamp(w->begy + w->cury, 0, std::max(win_curscr->lines - 1, 0));
  win_curscr->curx = std::clamp(w->begx + w->curx, 0, std::max(win_curscr->cols - 1, 0));

  // While the operator types ahead only the last refresh reaches the display.
  const bool write = g_refresh_always || !kbd_hit();
  // The keyboard is asked once, so the memory write and the display update are either both done or
  // both skipped.
  if (write) write_display();
  video_set_cursor(win_curscr->cury, win_curscr->curx);
  if (write) display_update();
  return 1;
}

void put_text(Window* w, int y, int x, const char* s, int max) {
  if (!w || !s || y < 0 || y >= w->lines || x < 0) return;
  // Cuts the text at max or at the window's right edge, whichever comes first: at x = 8 in 10
  // columns, at most 2 characters fit.
  const int room = std::min(max, w->cols - x);
  if (room <= 0 || win_move(w, y, x) != 0) return;
  for (int i = 0; i < room && s[i] != '\0'; ++i)
    win_addcell(w, static_cast<uint8_t>(s[i]), w->attr);
}

namespace screen_detail {

void draw_box_frame(Window* w) {
  const int lines = w->lines, cols = w->cols;
  // The top edge needs three characters at each end, so a narrower window gets no frame.
  if (lines < 2 || cols < 6) return;
  win_move(w, 0, 0);
  win_addch(w, kUpperLeft);
  win_addch(w, kShadeBlock);
  win_addch(w, kLeftHalf);
  // The blanks between the ends are the title slot, 20 of them in a 26-column box. The title has
  // to be put in after the frame, which would erase it.
  for (int i = 3; i < cols - 3; ++i) win_addch(w, ' ');
  win_addch(w, kRightHalf);
  win_addch(w, kShadeBlock);
  win_addch(w, kUpperRight);
  for (int y = 1; y < lines - 1; ++y) {
    win_move(w, y, 0);
    win_addch(w, kVertical);
    for (int i = 1; i < cols - 1; ++i) win_addch(w, ' ');
    win_addch(w, kVertical);
  }
  win_move(w, lines - 1, 0);
  win_addch(w, kLowerLeft);
  for (int i = 1; i < cols - 1; ++i) win_addch(w, kHorizontal);
  win_addch(w, kLowerRight);
}

Window* open_box(int lines, int cols, int row, int col) {
  if (Window* w = open_window(lines, cols, row, col)) return w;
  const int screen_cols = display_state.columns > 0 ? display_state.columns : 80;
  // Moving left helps only if the box fits the screen width and ran over the right edge. If it
  // already fitted, opening failed for another reason and a second try is pointless.
  if (cols > screen_cols || col + cols <= screen_cols) return nullptr;
  return open_window(lines, cols, row, screen_cols - cols);
}

}  // namespace screen_detail
