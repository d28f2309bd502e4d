// Code page 437 shown on a modern terminal: the Unicode look-alike of every
// character as UTF-8, and a plain ASCII stand-in for terminals without UTF-8.
// Internal to the platform layer.
#pragma once

#include <cstdint>

// UTF-8 text (one character) of the look-alike of `ch`.  Codes 1-31 are the
// PC glyphs (smileys, card suits, arrows, note), 0 is a blank.
const char* cp437_utf8(uint8_t ch);

// The Unicode code point behind cp437_utf8.
uint32_t cp437_unicode(uint8_t ch);

// ASCII fallback: printable ASCII stays, line drawing becomes + - |, blocks
// and shades #, arrows > < ^ v, everything else '?'.  0 and FFh are blanks.
char cp437_ascii(uint8_t ch);
