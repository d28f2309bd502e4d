// In-process test mode for unit tests of the code above the platform layer.
//
// platform_test_start runs the headless backend inside the test process:
// keys come from a string in the key-file notation (<ENTER>, <F1>, <SNAP>,
// << ...), no files are read or written, and display memory starts blank in
// the given mode.  Each call starts afresh.  When the keys run out while the
// program waits for one, kbd_getch (or the waiting keyboard or mouse check)
// throws KeysExhausted instead of ending the process, and platform_exit
// throws PlatformExit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct KeysExhausted {};
// platform_exit in the test mode throws this instead of ending the process.
struct PlatformExit {
  int code;
};

// Throws std::invalid_argument when the keys are malformed.
void platform_test_start(std::string_view keys, int mode = 3);
// The 25 display rows as UTF-8 (display_columns() characters each).
std::vector<std::string> platform_test_screen();
// Attribute of a display cell; 0 outside the display.
uint8_t platform_test_attr(int row, int col);
// Bells rung since platform_test_start.
int platform_test_beeps();
// The screens taken at each <SNAP> pause (and the last one when the keys ran
// out), oldest first.
std::vector<std::vector<std::string>> platform_test_snapshots();
// Mouse present (the default) or absent for this test run.
void platform_test_set_mouse(bool present);
