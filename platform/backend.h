// The display backends behind display memory and the keyboard: the
// terminal (ncursesw on /dev/tty) and the headless backend for tests.
// Internal to the platform layer.
#pragma once

#include <cstdint>

struct InputEvent {
  enum Kind : uint8_t { None, Key, Mouse } kind = None;
  // Key: one or two bytes as the keyboard delivers them (0, scan for
  // extended keys); count is 1 or 2.
  uint8_t bytes[2] = {0, 0};
  uint8_t count = 0;
  // Mouse: buttons now down (bit 0 left, bit 1 right) and motion in mickeys.
  int buttons = 0;
  int dx = 0, dy = 0;
};

struct DisplayBackend {
  const char* name;
  // 0 when the backend is ready; otherwise it has printed a reason.
  int (*open)();
  // Shows `cols` x 25 cells (char, attr pairs) and the cursor in a mode.
  void (*present)(const uint8_t* cells, int cols, int mode, int cur_row, int cur_col);
  // Waits up to timeout_ms (0 = just look, -1 = for ever) for an event.
  // Returns true with *ev filled when one arrived.
  bool (*poll)(int timeout_ms, InputEvent* ev);
  // True when the backend reports mouse events at all.
  bool (*has_mouse)();
  // Hands the terminal to a child program; `system_child` is true for the
  // system's own programs, which take the terminal over without the shell
  // screen showing in between.
  void (*suspend)(bool system_child);
  void (*resume)(bool system_child);
  // Restores the terminal for good.  With keep_screen the last picture
  // stays visible on the terminal after the program has ended (the help
  // viewer's "leave on screen"); otherwise the shell screen comes back.
  void (*close)(bool keep_screen);
};

const DisplayBackend* terminal_backend();
const DisplayBackend* headless_backend();

// Hooks the platform layer offers the backends.
//
// Called by a backend's open when it knows whether the terminal shows
// colours: the start display mode of the outermost program is 3 with
// colours and 7 without (unless VOK_VIDEO_MODE forces one).  A backend that
// never calls it counts as a colour one.
void backend_report_colours(bool has_colours);

// For a backend's handler of fatal signals: removes the shared display file
// of the outermost program.  Async-signal-safe; call it before restoring the
// terminal and re-raising the signal.
void platform_signal_cleanup();
