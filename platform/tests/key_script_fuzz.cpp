// Fuzzes the key-script reader and the keyboard and mouse over it: any
// bytes are either refused or typed to their end without a crash.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    platform_test_start(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::invalid_argument&) {
    return 0;
  }
  try {
    for (size_t i = 0; i < 4 * size + 8; ++i) {
      // Alternate the ways a program waits, as the screens do.
      if (i % 3 == 0) {
        kbd_getch();
      } else if (!kbd_hit()) {
        int dx, dy;
        mouse_buttons();
        mouse_motion(&dx, &dy);
      }
    }
  } catch (const KeysExhausted&) {
  }
  return 0;
}
