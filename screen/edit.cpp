// The one-line field editor.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "screen/internal.h"
#include "screen/screen.h"

using namespace screen_detail;

namespace {

constexpr int kMaxFieldWidth = 89;

// Inputs of the wait loop: key bytes, extended keys as 100h plus the scan
// code, and the mouse's horizontal moves.
constexpr int kExtended = 0x100;
constexpr int kMouseLeft = 0x200;
constexpr int kMouseRight = 0x201;

int wait_field_input() {
  const bool mouse = mouse_present();
  for (;;) {
    if (!mouse || kbd_hit()) {
      const int c = kbd_getch();
      if (c == 0) return kExtended | kbd_getch();
      return c;
    }
    const int buttons = mouse_buttons();
    if (buttons & 2) {
      while (mouse_buttons() & 2) idle_pause();
      return 0x1B;
    }
    if (buttons & 1) {
      while (mouse_buttons() & 1) idle_pause();
      return 0x0D;
    }
    int dx = 0, dy = 0;
    mouse_motion(&dx, &dy);
    if (dx < 0) return kMouseLeft;
    if (dx > 0) return kMouseRight;
    idle_pause();
  }
}

// A typed byte equal to a key code could not be told from that key in the
// result, so such bytes are not typed.
bool reads_as_key_code(int c) { return c == kKeyEscape || (c >= kKeyF1 && c <= kKeyBack); }

void set_code(char* out, int code) {
  out[0] = static_cast<char>(code);
  out[1] = '\0';
}

}  // namespace

int edit_field(int width, int show, char* out, const char* value) {
  if (!out) return kKeyEscape;
  if (width < 1 || width > kMaxFieldWidth) {
    set_code(out, kKeyEscape);
    return kKeyEscape;
  }

  int row = 0, col = 0;
  video_get_cursor(&row, &col);
  const int screen_cols = display_state.columns > 0 ? display_state.columns : 80;
  row = std::clamp(row, 0, kDisplayRows - 1);
  col = std::clamp(col, 0, screen_cols - 1);
  // A field that would stick out past the screen edge ends at the edge.
  width = std::min(width, screen_cols - col);

  if (display_is_mono())
    set_colour_pair(0x07, 0x70);
  else
    set_colour_pair(0x70, 0x07);
  WindowPtr win(open_window(1, width, row, col));
  ColourPairReset reset;
  if (!win) {
    set_code(out, kKeyEscape);
    return kKeyEscape;
  }
  Window* w = win.get();

  std::vector<uint8_t> text(width, ' ');
  if (show && value) {
    for (int i = 0; i < width && value[i] != '\0'; ++i) text[i] = static_cast<uint8_t>(value[i]);
  }
  int cursor = 0;
  bool insert = false;

  auto redraw = [&] {
    win_move(w, 0, 0);
    // Every byte is shown as a character: a tab or line feed in a stored
    // value must not move the writing and change what the field returns.
    for (int i = 0; i < width; ++i) win_addcell(w, text[i], w->attr);
    win_move(w, 0, cursor);
    refresh_window(w);
  };
  win_clear(w);
  redraw();

  for (;;) {
    const int key = wait_field_input();
    int code = 0;
    bool accept = false;
    bool discard_type_ahead = false;

    if (key >= kExtended && key < kMouseLeft) {
      const int scan = key & 0xFF;
      if (scan >= 0x3B && scan <= 0x44) {
        code = 0x80 + scan;
      } else {
        switch (scan) {
          case 0x50: accept = true; break;                  // Down
          case 0x48: case 0x0F: code = kKeyBack; break;     // Up, Shift-Tab
          case 0x53:                                         // Del
            std::copy(text.begin() + cursor + 1, text.end(), text.begin() + cursor);
            text[width - 1] = ' ';
            discard_type_ahead = true;
            break;
          case 0x52: insert = !insert; break;                // Ins
          case 0x4B:                                         // Left
            if (cursor > 0) --cursor;
            discard_type_ahead = true;
            break;
          case 0x4D:                                         // Right
            if (cursor < width - 1) ++cursor;
            discard_type_ahead = true;
            break;
          case 0x47: cursor = 0; break;                      // Home
          case 0x4F: {                                       // End
            int end = width;
            while (end > 0 && text[end - 1] == ' ') --end;
            cursor = std::min(end, width - 1);
            break;
          }
          default: break;
        }
      }
    } else if (key == kMouseLeft) {
      if (cursor > 0) --cursor;
    } else if (key == kMouseRight) {
      if (cursor < width - 1) ++cursor;
    } else {
      switch (key) {
        case 0x0D: case 0x0A: case 0x09: case 0x19: accept = true; break;
        case 0x1B: code = kKeyEscape; break;
        case 0x18: code = kKeyBack; break;   // Ctrl-X
        case 0x04: code = kKeyF5; break;     // Ctrl-D
        case 0x06: code = kKeyF6; break;     // Ctrl-F
        case 0x08:                           // Backspace
          if (cursor > 0) {
            std::copy(text.begin() + cursor, text.end(), text.begin() + cursor - 1);
            text[width - 1] = ' ';
            --cursor;
          }
          discard_type_ahead = true;
          break;
        default:
          if (reads_as_key_code(key)) break;
          if (cursor == width - 1) {
            text[cursor] = static_cast<uint8_t>(key);
          } else {
            if (insert) std::copy_backward(text.begin() + cursor, text.end() - 1, text.end());
            text[cursor++] = static_cast<uint8_t>(key);
          }
          break;
      }
    }

    if (code != 0) {
      set_code(out, code);
      return code;
    }
    if (accept) break;
    // The type-ahead goes before the redraw, so that the redraw is not
    // skipped for keys that are thrown away.
    if (discard_type_ahead) kbd_flush();
    redraw();
  }

  // The field's text without the trailing blank (or FFh) cells.
  int len = width;
  for (; len > 0; --len) {
    const uint8_t c = static_cast<uint8_t>(win->cells[len - 1] & 0xFF);
    if (c != ' ' && c != 0xFF) break;
  }
  for (int i = 0; i < len; ++i) out[i] = static_cast<char>(win->cells[i] & 0xFF);
  out[len] = '\0';
  return 0;
}
