// The one wait for a key or a mouse action, shared by the menus, the field
// editor and the help viewer's prompts.
#include <chrono>
#include <thread>

#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "screen/internal.h"
#include "screen/screen.h"

namespace {

enum class MouseState { Unchecked, Present, Absent };
MouseState g_mouse = MouseState::Unchecked;

// Vertical motion of this many mickeys counts as one Up or Down.
constexpr int kMickeysPerStep = 20;

constexpr int kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B, kScanRight = 0x4D;

int read_key() {
  const int c = kbd_getch();
  if (c == 0) return kFieldExtended | kbd_getch();
  return c;
}

void wait_release(int button_bit) {
  while (mouse_buttons() & button_bit) screen_detail::idle_pause();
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

ScreenInput wait_input(MouseMoves moves) {
  if (!mouse_present()) return {read_key(), false};
  int accumulated = 0;
  for (;;) {
    if (kbd_hit()) return {read_key(), false};
    const int buttons = mouse_buttons();
    if (buttons & 2) {
      wait_release(2);
      return {0x1B, true};
    }
    if (buttons & 1) {
      wait_release(1);
      return {0x0D, true};
    }
    int dx = 0, dy = 0;
    mouse_motion(&dx, &dy);
    int moved = 0;
    if (moves == MouseMoves::Vertical) {
      moved = dy;
      accumulated += dy;
      if (accumulated > kMickeysPerStep) return {kFieldExtended | kScanDown, true};
      if (accumulated < -kMickeysPerStep) return {kFieldExtended | kScanUp, true};
    } else if (moves == MouseMoves::Horizontal) {
      moved = dx;
      if (dx != 0) return {kFieldExtended | (dx < 0 ? kScanLeft : kScanRight), true};
    }
    // While the mouse moves its motion is read again at once.
    if (moved == 0) screen_detail::idle_pause();
  }
}

namespace screen_detail {

void reset_mouse_check() { g_mouse = MouseState::Unchecked; }

void idle_pause() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

}  // namespace screen_detail
