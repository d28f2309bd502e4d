// Helpers shared by the screen toolkit's own sources.
#pragma once

#include <cstdint>

#include "screen/screen.h"

namespace screen_detail {

// Code page 437 frame characters.
constexpr uint8_t kUpperLeft = 0xC9, kUpperRight = 0xBB;
constexpr uint8_t kLowerLeft = 0xC8, kLowerRight = 0xBC;
constexpr uint8_t kHorizontal = 0xCD, kVertical = 0xBA;
constexpr uint8_t kShadeBlock = 0xB2, kLeftHalf = 0xDD, kRightHalf = 0xDE;

// Frames a box window: a top line with a title slot, side bars, a bottom
// line.  The title slot spans from column 3 to cols - 4.
void draw_box_frame(Window* w);

// Creates a box window in the current colour pair.  A box that would stick
// out past the right edge (40-column modes) is moved left until it fits.
Window* open_box(int lines, int cols, int row, int col);

// Forgets the mouse probe, so that the next check probes again (tests
// start the platform more than once in one process).
void reset_mouse_check();

// Waits a moment between two polls of keyboard and mouse.
void idle_pause();

}  // namespace screen_detail
