// The PC text display: display memory and the video BIOS services.
//
// Display memory is 25 rows of (CP437 character, attribute) byte pairs,
// row-major: 4000 bytes in 80-column modes, 2000 in 40-column modes
// (0 and 1).  It is shared with the system's own child programs, so what a
// child leaves on the display is what the parent finds afterwards.
#pragma once

#include <cstdint>

constexpr int kDisplayRows = 25;
constexpr int kDisplayBytesMax = 4000;

// BIOS function 0Fh: the current display mode and the active page.
int video_get_mode();
int video_active_page();
// BIOS function 0: sets the mode and clears display memory (blank, 07h).
void video_set_mode(int mode);
// BIOS function 5.
void video_select_page(int page);
// BIOS functions 3 and 2 (page 0).
void video_get_cursor(int* row, int* col);
void video_set_cursor(int row, int col);
// BIOS function 8: character (low byte) and attribute (high byte) at the cursor.
uint16_t video_read_cell();

// 40 in modes 0 and 1, 80 otherwise.
int display_columns();
// Display memory for the current mode (display_columns() * 25 * 2 bytes used).
uint8_t* display_memory();
// Shows display memory and the cursor on the monitor now.  Direct writes into
// display_memory() become visible at the next display_update.
void display_update();
