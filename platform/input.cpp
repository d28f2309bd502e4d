// Keyboard and mouse over the backend's input events.
//
// Events are taken from the backend one at a time, in order: key bytes wait
// in the type-ahead buffer, mouse events in a queue of their own.  A look at
// the keyboard never takes an event past a pending mouse event, so keys and
// clicks reach the program in the order they happened.
//
// A program waits for input either in kbd_getch or in a loop of keyboard and
// mouse checks.  Two keyboard checks in a row with nothing drawn between, or
// a check of the mouse, count as waiting: the terminal then pauses briefly
// instead of spinning, and the headless backend takes its <SNAP> pause.

#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/internal.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/testing.h"

using namespace platform_detail;

namespace {

// Milliseconds a waiting keyboard check may sleep on the terminal.
constexpr int kWaitMs = 15;
// A waiting mouse check; also "waiting" for the headless backend.
constexpr int kMouseWaitMs = 1;

std::deque<uint8_t> g_keys;
std::deque<InputEvent> g_mouse_events;
int g_buttons = 0;
long g_motion_x = 0, g_motion_y = 0;
int g_misses = 0;            // keyboard checks without a key since the last drawing
bool g_mouse_looked = false;  // the mouse was checked since the last keyboard check
bool g_just_reset = false;    // no input call since mouse_reset
bool g_mouse_off = false;     // VOK_MOUSE=off
bool g_test_mouse = true;

void apply_mouse(const InputEvent& ev, bool with_motion) {
  g_buttons = ev.buttons & 3;
  if (with_motion) {
    g_motion_x += ev.dx;
    g_motion_y += ev.dy;
  }
}

// Drops pending mouse events the program is not looking at; the button
// state follows them so that a dropped click leaves the buttons up.
void drop_mouse_events() {
  while (!g_mouse_events.empty()) {
    apply_mouse(g_mouse_events.front(), false);
    g_mouse_events.pop_front();
  }
}

// Takes one event from the backend; true when one came.
bool pump(int timeout_ms) {
  const DisplayBackend* b = backend();
  if (b == nullptr) return false;
  InputEvent ev;
  if (!b->poll(timeout_ms, &ev)) return false;
  if (ev.kind == InputEvent::Key) {
    const int n = ev.count < 1 ? 0 : ev.count > 2 ? 2 : ev.count;
    for (int i = 0; i < n; ++i) g_keys.push_back(ev.bytes[i]);
  } else if (ev.kind == InputEvent::Mouse && mouse_installed()) {
    g_mouse_events.push_back(ev);
  }
  return true;
}

// Takes events until a key or a mouse event is pending or none is there.
void pump_until_pending(int timeout_ms) {
  while (g_keys.empty() && g_mouse_events.empty() && pump(timeout_ms)) {
  }
}

}  // namespace

namespace platform_detail {

void note_display_activity() { g_misses = 0; }

void input_reset() {
  g_keys.clear();
  g_mouse_events.clear();
  g_buttons = 0;
  g_motion_x = g_motion_y = 0;
  g_misses = 0;
  g_mouse_looked = false;
  g_just_reset = false;
  g_test_mouse = true;
  const char* m = std::getenv("VOK_MOUSE");
  g_mouse_off = m != nullptr && std::strcmp(m, "off") == 0;
}

}  // namespace platform_detail

bool kbd_hit() {
  g_just_reset = false;
  if (!g_keys.empty()) return true;
  const bool waiting = ++g_misses >= 2;
  if (!g_mouse_events.empty()) {
    // A mouse event nobody looked at since the last check would block the
    // keys behind it for ever.
    if (!waiting || g_mouse_looked) {
      g_mouse_looked = false;
      return false;
    }
    drop_mouse_events();
  }
  g_mouse_looked = false;
  pump_until_pending(waiting ? kWaitMs : 0);
  if (!g_keys.empty()) {
    g_misses = 0;
    return true;
  }
  // No more input can come: nobody can answer any more.
  if (waiting && backend() && backend()->input_ended()) platform_exit(3);
  return false;
}

int kbd_read() {
  g_just_reset = false;
  while (g_keys.empty()) {
    drop_mouse_events();
    const DisplayBackend* b = backend();
    if (b == nullptr) return -1;
    if (!pump(-1) && b->input_ended()) return -1;
  }
  const int c = g_keys.front();
  g_keys.pop_front();
  g_misses = 0;
  return c;
}

int kbd_getch() {
  const int c = kbd_read();
  if (c >= 0) return c;
  if (backend() == nullptr) return 0x1B;  // not started: nothing will come
  // No more input can come: nobody can answer any more.
  platform_exit(3);
}

void kbd_flush() {
  g_just_reset = false;
  // Headless keys are typed one at a time as the program asks for them, so
  // there is no type-ahead to lose; standard input is left alone as well.
  if (const DisplayBackend* b = backend(); b == nullptr || b->type_ahead) {
    g_keys.clear();
    g_mouse_events.clear();
    for (int i = 0; i < 4096 && pump(0); ++i) {
      g_keys.clear();
      drop_mouse_events();
    }
  }
}

bool mouse_installed() {
  if (test_mode()) return g_test_mouse;
  const DisplayBackend* b = backend();
  if (b == nullptr || g_mouse_off) return false;
  return b->has_mouse();
}

bool mouse_reset() {
  if (!mouse_installed()) return false;
  g_motion_x = g_motion_y = 0;
  g_buttons = 0;
  g_just_reset = true;
  return true;
}

int mouse_buttons() {
  if (!mouse_installed()) return 0;
  if (g_just_reset) {
    // The state read right after the reset is the reset state.
    g_just_reset = false;
    return g_buttons;
  }
  g_mouse_looked = true;
  if (g_keys.empty()) pump_until_pending(kMouseWaitMs);
  if (!g_mouse_events.empty()) {
    apply_mouse(g_mouse_events.front(), true);
    g_mouse_events.pop_front();
  }
  return g_buttons;
}

void mouse_motion(int* dx, int* dy) {
  int x = 0, y = 0;
  if (mouse_installed()) {
    g_just_reset = false;
    // Motion already counted is reported first; otherwise pure motion is
    // taken here, while a button change waits for mouse_buttons.
    const bool counted = g_motion_x != 0 || g_motion_y != 0;
    if (!counted && g_keys.empty()) pump_until_pending(kMouseWaitMs);
    if (!counted && !g_mouse_events.empty() &&
        (g_mouse_events.front().buttons & 3) == g_buttons) {
      apply_mouse(g_mouse_events.front(), true);
      g_mouse_events.pop_front();
    }
    // A program that only reads motion leaves button changes to the next
    // waiting keyboard check, which drops them.
    if (g_mouse_events.empty() || (g_mouse_events.front().buttons & 3) == g_buttons)
      g_mouse_looked = true;
    auto clamp = [](long v) { return static_cast<int>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); };
    x = clamp(g_motion_x);
    y = clamp(g_motion_y);
    g_motion_x = g_motion_y = 0;
  }
  if (dx) *dx = x;
  if (dy) *dy = y;
}

void platform_test_set_mouse(bool present) { g_test_mouse = present; }
