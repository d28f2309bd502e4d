// The console device: a teletype writer into display memory.
#include "platform/console.h"

#include <cstdio>
#include <cstring>

#include "platform/display.h"
#include "platform/internal.h"

using namespace platform_detail;

namespace {

void scroll_screen() {
  uint8_t* mem = display_memory();
  const int line = display_columns() * 2;
  std::memmove(mem, mem + line, static_cast<size_t>(line) * (kDisplayRows - 1));
  blank_cells(mem + line * (kDisplayRows - 1), static_cast<size_t>(display_columns()));
}

// One character at the cursor; false when nothing reached display memory.
void teletype(uint8_t c) {
  const int cols = display_columns();
  int row, col;
  video_get_cursor(&row, &col);
  row = row < 0 ? 0 : row >= kDisplayRows ? kDisplayRows - 1 : row;
  col = col < 0 ? 0 : col >= cols ? cols - 1 : col;
  auto line_feed = [&]() {
    if (++row >= kDisplayRows) {
      scroll_screen();
      row = kDisplayRows - 1;
    }
  };
  switch (c) {
    case 0x07:
      con_beep();
      return;
    case 0x08:
      if (col > 0) --col;
      break;
    case 0x09:
      // Blanks up to the next multiple of 8, as the DOS console does.
      do {
        uint8_t* cellp = display_memory() + (row * cols + col) * 2;
        cellp[0] = ' ';
        if (++col >= cols) {
          col = 0;
          line_feed();
          break;
        }
      } while (col % 8 != 0);
      break;
    case 0x0A:
      line_feed();
      break;
    case 0x0D:
      col = 0;
      break;
    default: {
      // The character takes the place of the old one and keeps its attribute.
      display_memory()[(row * cols + col) * 2] = c;
      if (++col >= cols) {
        col = 0;
        line_feed();
      }
    }
  }
  video_set_cursor(row, col);
}

}  // namespace

namespace platform_detail {
void note_beep() { ++shared()->beeps; }
}  // namespace platform_detail

void con_beep() {
  note_beep();
  if (const DisplayBackend* b = backend()) b->bell();
}

void con_putc(int c) {
  if (console_kind() == ConsoleKind::Stdio) {
    if ((c & 0xFF) == 0x07) note_beep();
    std::fputc(c & 0xFF, stdout);
    return;
  }
  teletype(static_cast<uint8_t>(c));
  display_update();
}

void con_write(std::string_view text) {
  if (console_kind() == ConsoleKind::Stdio) {
    for (char c : text)
      if (c == 0x07) note_beep();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return;
  }
  for (char c : text) teletype(static_cast<uint8_t>(c));
  display_update();
}
