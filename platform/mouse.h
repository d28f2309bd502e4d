// The mouse driver.  Without mouse reporting on the terminal, or with
// VOK_MOUSE=off, there is no driver: mouse_installed() is false and the
// other calls report nothing.
#pragma once

// The interrupt vector check: is a driver there at all?
bool mouse_installed();
// Function 0: resets the driver; true when it answers "present" (FFFFh).
bool mouse_reset();
// Function 3: button state, bit 0 left, bit 1 right.  Each call takes at
// most one mouse event, so a click is seen as down, then up.  The first
// read after a reset reports the reset state.
int mouse_buttons();
// Function 0Bh: motion since the last call, in mickeys (down and right
// positive).  A wheel notch counts as 24 mickeys of vertical motion.
void mouse_motion(int* dx, int* dy);
