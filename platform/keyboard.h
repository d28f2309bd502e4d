// DOS console input.  Keys arrive as bytes: ASCII codes, and for extended
// keys a 0 followed by the PC scan code (F1-F10 3Bh-44h, Up 48h, Down 50h,
// Left 4Bh, Right 4Dh, Home 47h, End 4Fh, PgUp 49h, PgDn 51h, Ins 52h,
// Del 53h, Shift-Tab 0Fh).  Backspace is 08h, Enter 0Dh, Escape 1Bh.
#pragma once

//
// Two checks in a row with nothing shown between them, or a look at the
// mouse, mean the program waits for input: the check then pauses a moment
// instead of spinning, and a headless run takes its <SNAP> pause there.

// True when a key is waiting (the keyboard-waiting check).
bool kbd_hit();
// Waits for the next byte and returns it (0-255), without echo.  Mouse
// events that arrive meanwhile are dropped.
int kbd_getch();
// As kbd_getch, but -1 once no more input can come (standard input of a
// ConsoleKind::Stdio program has ended), where kbd_getch ends the program.
int kbd_read();
// Discards the type-ahead.  Headless keys are typed one at a time as the
// program asks for them, so there the scripted keys stay.
void kbd_flush();
