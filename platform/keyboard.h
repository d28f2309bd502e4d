// DOS console input.  Keys arrive as bytes: ASCII codes, and for extended
// keys a 0 followed by the PC scan code (F1-F10 3Bh-44h, Up 48h, Down 50h,
// Left 4Bh, Right 4Dh, Home 47h, End 4Fh, PgUp 49h, PgDn 51h, Ins 52h,
// Del 53h, Shift-Tab 0Fh).  Backspace is 08h, Enter 0Dh, Escape 1Bh.
#pragma once

// True when a key is waiting (the keyboard-waiting check).
bool kbd_hit();
// Waits for the next byte and returns it (0-255), without echo.
int kbd_getch();
// Discards the type-ahead.
void kbd_flush();
