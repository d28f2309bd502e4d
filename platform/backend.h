// The display backends behind display memory and the keyboard: the
// terminal (ncursesw on /dev/tty), the headless backend for tests, and
// standard input and output for the text tools.  Internal to the platform
// layer.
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

// What the platform layer hands a backend when it opens it.
struct BackendStart {
  // A system program started by another one: the terminal is its parent's.
  bool child = false;
  // Removes the shared display file of the outermost program.  Async-
  // signal-safe; a backend's handler of fatal signals calls it before it
  // restores the terminal and re-raises the signal.
  void (*signal_cleanup)() = nullptr;
};

// A backend: the first operations are required; the optional ones have
// default bodies that suit a backend without the feature, so callers never
// ask which backend runs.
struct DisplayBackend {
  const char* name;
  // 0 when the backend is ready; otherwise it has printed a reason.
  int (*open)(const BackendStart& start);
  // Shows `cols` x 25 cells (char, attr pairs) and the cursor in a mode.
  void (*present)(const uint8_t* cells, int cols, int mode, int cur_row, int cur_col);
  // Waits up to timeout_ms (0 = just look, -1 = for ever) for an event.
  // Returns true with *ev filled when one arrived.
  bool (*poll)(int timeout_ms, InputEvent* ev);
  // Hands the terminal to a child program; `system_child` is true for the
  // system's own programs, which take the terminal over without the shell
  // screen showing in between.
  void (*suspend)(bool system_child);
  void (*resume)(bool system_child);
  // Restores the terminal for good.  With keep_screen the last picture
  // stays visible on the terminal after the program has ended (the help
  // viewer's "leave on screen"); otherwise the shell screen comes back.
  void (*close)(bool keep_screen);

  // True when the backend reports mouse events at all.
  bool (*has_mouse)() = [] { return false; };
  // Asked after open: the start display mode of the outermost program is 3
  // with colours and 7 without (unless VOK_VIDEO_MODE forces one).
  bool (*has_colours)() = [] { return true; };
  // Rings the bell of the terminal.
  void (*bell)() = [] {};
  // True once no more input can come (standard input has ended): a program
  // waiting for a key then ends.
  bool (*input_ended)() = [] { return false; };
  // Keys can be typed ahead of the program, and kbd_flush discards them.
  // Scripted keys are typed one at a time as the program asks for them.
  bool type_ahead = true;
  // The backend puts the terminal back on fatal signals itself; otherwise
  // the platform layer installs handlers that only remove the shared file.
  bool handles_signals = false;
};

const DisplayBackend* terminal_backend();
const DisplayBackend* headless_backend();
const DisplayBackend* stdio_backend();
