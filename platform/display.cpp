// Display memory and the video BIOS services over the shared display state.
#include "platform/display.h"

#include <cstring>

#include "platform/internal.h"

using namespace platform_detail;

namespace {
int clamp_byte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
}  // namespace

void platform_detail::blank_cells(uint8_t* cells, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    cells[2 * i] = ' ';
    cells[2 * i + 1] = 0x07;
  }
}

int video_get_mode() { return shared()->mode; }

int video_active_page() { return shared()->page; }

void video_set_mode(int mode) {
  if (mode < 0 || mode > 255) return;
  SharedState* s = shared();
  s->mode = mode;
  blank_cells(s->display, kDisplayBytesMax / 2);
  s->cur_row = 0;
  s->cur_col = 0;
  s->page = 0;
  display_update();
}

void video_select_page(int page) {
  // Only page 0 is shown; the number is kept for the programs that ask.
  if (page >= 0 && page <= 7) shared()->page = page;
}

void video_get_cursor(int* row, int* col) {
  const SharedState* s = shared();
  if (row) *row = s->cur_row;
  if (col) *col = s->cur_col;
}

void video_set_cursor(int row, int col) {
  // A position off the display is kept (it hides the cursor).
  SharedState* s = shared();
  s->cur_row = clamp_byte(row);
  s->cur_col = clamp_byte(col);
  note_display_activity();
}

uint16_t video_read_cell() {
  const SharedState* s = shared();
  const int cols = display_columns();
  if (s->cur_row < 0 || s->cur_row >= kDisplayRows || s->cur_col < 0 || s->cur_col >= cols)
    return 0x0720;
  const int at = (s->cur_row * cols + s->cur_col) * 2;
  return static_cast<uint16_t>(s->display[at] | (s->display[at + 1] << 8));
}

int display_columns() {
  const int mode = shared()->mode;
  return mode == 0 || mode == 1 ? 40 : 80;
}

uint8_t* display_memory() { return shared()->display; }

void display_update() {
  note_display_activity();
  const SharedState* s = shared();
  if (const DisplayBackend* b = backend())
    b->present(s->display, display_columns(), s->mode, s->cur_row, s->cur_col);
}
