// Text routines shared by the screens and the report language: trimming,
// justifying, reversing and number conversion.  They need no display.
#pragma once

#include <cstdint>

// Text routines, in place on NUL-terminated text.
void trim_left(char* s);
void trim_right(char* s);
void trim_both(char* s);           // trailing first, then leading
void left_justify(char* s, int width);   // s has room for width + 1
void right_justify(char* s, int width);
void reverse_text(char* s);
void int_to_text(int16_t v, char* out);
void long_to_text(int32_t v, char* out);
