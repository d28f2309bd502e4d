// The DOS console device "CON": a teletype writer at the cursor into display
// memory (CR, LF, BS, TAB, BEL as a beep, scrolling the whole screen at the
// bottom), or standard output when the program runs with ConsoleKind::Stdio.
#pragma once

#include <string_view>

void con_putc(int c);
void con_write(std::string_view text);
// Direct console output of the bell character 07h.
void con_beep();
