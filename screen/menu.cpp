// Bar menus and the options box.
#include <cstring>

#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "screen/internal.h"
#include "screen/screen.h"

using namespace screen_detail;

namespace {

enum class MouseState { Unchecked, Present, Absent };
MouseState g_mouse = MouseState::Unchecked;

// Mouse motion of this many mickeys moves the highlight one option.
constexpr int kMickeysPerStep = 20;

// Inputs of the wait loop that are not plain key bytes.
constexpr int kInputEnter = 0x0D;
constexpr int kInputEscape = 0x1B;
constexpr int kInputUp = 0x100 | 0x48;
constexpr int kInputDown = 0x100 | 0x50;

// Draws one option at its line in the given attribute.
void draw_option(Window* w, const char* text, int y, int x, uint8_t attr) {
  if (!text || win_move(w, y, x) != 0) return;
  for (int i = 0; text[i] != '\0' && x + i < w->cols; ++i)
    win_addcell(w, static_cast<uint8_t>(text[i]), attr);
}

// Waits for a key or a mouse action.  Returns a key byte, or for an
// extended key 100h plus its scan code.
int wait_menu_input() {
  const bool mouse = mouse_present();
  int accumulated = 0;
  for (;;) {
    if (!mouse || kbd_hit()) {
      const int c = kbd_getch();
      if (c == 0) return 0x100 | kbd_getch();
      return c;
    }
    const int buttons = mouse_buttons();
    if (buttons & 2) {
      while (mouse_buttons() & 2) idle_pause();
      return kInputEscape;
    }
    if (buttons & 1) {
      while (mouse_buttons() & 1) idle_pause();
      return kInputEnter;
    }
    int dx = 0, dy = 0;
    mouse_motion(&dx, &dy);
    accumulated += dy;
    if (accumulated > kMickeysPerStep) return kInputDown;
    if (accumulated < -kMickeysPerStep) return kInputUp;
    if (dy == 0) idle_pause();
  }
}

}  // namespace

bool mouse_present() {
  if (g_mouse == MouseState::Unchecked) {
    g_mouse = MouseState::Absent;
    if (mouse_installed() && mouse_reset()) {
      g_mouse = MouseState::Present;
      mouse_buttons();
    }
  }
  return g_mouse == MouseState::Present;
}

void screen_detail::reset_mouse_check() { g_mouse = MouseState::Unchecked; }

int bar_menu(Window* w, const char* const* options, int last, int row, int col) {
  if (!w || !options || last < 0) return kKeyEscape;
  const uint8_t normal = w->attr;
  const uint8_t highlight = colour_highlight();

  for (int i = 0; i <= last; ++i)
    draw_option(w, options[i], row + i, col, i == 0 ? highlight : normal);
  int current = 0;
  win_move(w, row, col);
  refresh_window(w);

  auto move_to = [&](int next) {
    draw_option(w, options[current], row + current, col, normal);
    draw_option(w, options[next], row + next, col, highlight);
    current = next;
    win_move(w, row + current, col);
    refresh_window(w);
  };

  for (;;) {
    const int input = wait_menu_input();
    if (input == 0x0D || input == 0x0A) return current;
    if (input == 0x1B) return kKeyEscape;
    if (input >= 0x100) {
      const int scan = input & 0xFF;
      if (scan >= 0x3B && scan <= 0x44) return 0x80 + scan;
      switch (scan) {
        case 0x48: move_to(current == 0 ? last : current - 1); break;
        case 0x50: move_to(current == last ? 0 : current + 1); break;
        case 0x47: move_to(0); break;
        case 0x4F: move_to(last); break;
        default: beep(); break;
      }
      continue;
    }
    if (input >= 0x21 && input <= 0x7E) {
      const int letter = (input >= 'a' && input <= 'z') ? input - 'a' + 'A' : input;
      int match = -1;
      for (int i = 0; i <= last; ++i)
        if (options[i] && static_cast<unsigned char>(options[i][0]) == letter) match = i;
      if (match >= 0) {
        move_to(match);
        return match;
      }
    }
    beep();
  }
}

int options_box(const char* const* options, int last, const char* title) {
  if (!options || last < 0) return kKeyEscape;
  set_colour_pair(0x70, 0x07);
  WindowPtr w(open_box(last + 4, 17, 1, 60));
  ColourPairReset reset;
  if (!w) return kKeyEscape;
  draw_box_frame(w.get());
  put_text(w.get(), 0, 3, title, 17 - 6);
  return bar_menu(w.get(), options, last, 2, 2);
}
