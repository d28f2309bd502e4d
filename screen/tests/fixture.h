// In-process test fixture: a headless platform with a key script and a
// started display.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/testing.h"
#include "screen/internal.h"
#include "screen/screen.h"
#include "tests/support/cells.h"

class ScreenTest : public ::testing::Test {
 protected:
  // Starts the platform in a display mode with the keys still to come.
  void start(const std::string& keys, int mode = 3) {
    platform_test_start(keys, mode);
    display_state = DisplayState{};
    screen_detail::reset_mouse_check();
    set_colour_pair(0x07, 0x70);
    set_refresh_always(false);
    start_display(1);
  }
  void TearDown() override { win_end(); }

  // `n` display columns of a row starting at column `col`, as UTF-8.
  static std::string cells(int row, int col, int n) { return utf8_cells(platform_test_screen().at(row), col, n); }
};
