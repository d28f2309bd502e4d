// Help hand-off to the viewer program.
#include "shell/help_handoff.h"

#include <algorithm>

#include "platform/child.h"
#include "platform/display.h"
#include "screen/screen.h"

void run_help(const char* help_file) {
  dos_run("VOKHLP", {help_file});
  // The screen image still holds vok's picture; the display holds the
  // viewer's.
  take_over_display();
}

void take_over_display() {
  WindowPtr w(win_new(0, 0, 0, 0));
  if (!w) return;
  win_scrollok(w.get(), false);
  const uint8_t* mem = display_memory();
  const int mem_cols = display_columns();
  const int rows = std::min(w->lines, kDisplayRows);
  const int cols = std::min(w->cols, mem_cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const uint8_t* cell = mem + (r * mem_cols + c) * 2;
      w->cells[r * w->cols + c] = static_cast<uint16_t>(cell[0] | (cell[1] << 8));
    }
  refresh_window(w.get());
}
