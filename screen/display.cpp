// Display start: attributes, display mode, the two full-screen windows and
// the picture found on the display.
#include <algorithm>
#include <cstring>

#include "platform/display.h"
#include "screen/screen.h"

// Shared by the code that draws. start_display takes a negative attribute or start mode as not yet
// set and fills it in; other values are kept.
DisplayState display_state;

bool display_is_mono() {
  // start_display records an unknown mode as 7, so such a display counts as monochrome too.
  return display_state.current_mode == 2 || display_state.current_mode >= 7;
}

namespace {

struct ModeName {
  int mode;
  int columns;
  const char* name;
};

constexpr ModeName kModeNames[] = {
    {0, 40, "IBM PC  25x40  Color monitor mode 0 (color disabled)"},
    {1, 40, "IBM PC  25x40  Color monitor mode 1 (color enabled)"},
    {2, 80, "IBM PC  25x80  Color monitor mode 2 (color disabled)"},
    {3, 80, "IBM PC  25x80  Color monitor mode 3 (color enabled)"},
    {7, 80, "IBM PC  25x80  Monochrome monitor mode 7"},
};
constexpr const char* kUnknownModeName = "Unknown mode  -  assuming 25x80 momochrome";

// Puts the display back into the mode found at start.
void restore_start_mode() {
  // The mode is set only if it differs, because setting a mode also clears the display.
  if (display_state.start_mode >= 0 && video_get_mode() != display_state.start_mode)
    video_set_mode(display_state.start_mode);
}

}  // namespace

void take_display_picture(Window* w) {
  const uint8_t* mem = display_memory();
  const int mem_cols = display_columns();
  const int rows = std::min(w->lines, kDisplayRows);
  // The smaller size on each axis keeps the copy inside both buffers. Their row lengths can
  // differ, so each index below uses its own column count.
  const int cols = std::min(w->cols, mem_cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      // Each cell is a character byte followed by its attribute byte: an A (0x41) with attribute
      // 0x07 becomes 0x0741.
      const uint8_t* cell = mem + (r * mem_cols + c) * 2;
      w->cells[r * w->cols + c] = static_cast<uint16_t>(cell[0] | (cell[1] << 8));
    }
}

// May be called again: attributes and start mode keep their first values, while the two windows
// are deleted and made anew.
void start_display(int keep) {
  DisplayState& d = display_state;

  // The attribute is the high byte of the cell. It has to be read before a mode change wipes the
  // display.
  if (d.default_attr < 0) d.default_attr = video_read_cell() >> 8;
  if (d.blank_attr < 0) d.blank_attr = d.default_attr;
  // Swaps foreground and background, dropping the intensity and blink bits: 0x07 gives 0x70, and
  // 0x1E gives 0x61.
  if (d.highlight_attr < 0)
    d.highlight_attr = ((d.default_attr >> 4) & 0x07) | ((d.default_attr << 4) & 0x70);

  if (d.start_mode < 0) d.start_mode = video_get_mode();
  win_set_start_mode(d.start_mode);

  // Graphics modes are left for the colour text mode.
  d.current_mode = d.start_mode;
  if (d.current_mode >= 4 && d.current_mode <= 6) d.current_mode = 3;

  // Read before the mode is set, since a mode change makes page 0 active.
  const int page = video_active_page();
  // Skipping a needless mode set leaves the picture in place for keep.
  if (video_get_mode() != d.current_mode) video_set_mode(d.current_mode);

  d.lines = 25;
  d.columns = 80;
  d.display_name = kUnknownModeName;
  bool known = false;
  for (const ModeName& m : kModeNames) {
    if (m.mode == d.current_mode) {
      d.display_name = m.name;
      d.columns = m.columns;
      known = true;
    }
  }
  // Only the recorded mode changes here; the hardware stays as it is, with 25 lines and 80 columns
  // assumed.
  if (!known) d.current_mode = 7;

  if (win_curscr) win_delete(win_curscr);
  win_curscr = win_new(0, 0, 0, 0);
  if (!win_curscr) {
    restore_start_mode();
    return;
  }
  win_scrollok(win_curscr, false);
  if (win_stdscr) win_delete(win_stdscr);
  win_stdscr = win_new(0, 0, 0, 0);
  if (!win_stdscr) {
    // Both windows exist or neither does, so the first is given up when the second fails.
    win_delete(win_curscr);
    win_curscr = nullptr;
    restore_start_mode();
    return;
  }
  win_scrollok(win_stdscr, false);

  if (keep) {
    // The standard screen takes over the picture on the display.
    take_display_picture(win_stdscr);
  }
  win_refresh(win_stdscr);

  // Comes last, after any picture has been taken over.
  if (page != 0) video_select_page(0);
}
