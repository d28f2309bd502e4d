// Text routines: trimming, justifying, reversing and number conversion, in
// place on NUL-terminated text.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "screen/text.h"

namespace {
// A fixed list does not depend on the locale, and it takes negative char values, for which the
// standard isspace is undefined.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

void trim_left(char* s) {
  if (!s) return;
  size_t start = 0;
  while (s[start] != '\0' && is_space(s[start])) ++start;
  // Source and target overlap, hence memmove; the extra byte brings the terminator along.
  if (start > 0) std::memmove(s, s + start, std::strlen(s + start) + 1);
}

// Walks back from the end and stops at length 0, so an all-blank text never reads before its
// start.
void trim_right(char* s) {
  if (!s) return;
  size_t len = std::strlen(s);
  while (len > 0 && is_space(s[len - 1])) --len;
  s[len] = '\0';
}

void trim_both(char* s) {
  trim_right(s);
  trim_left(s);
}

void left_justify(char* s, int width) {
  if (!s) return;
  if (width < 0) width = 0;
  trim_both(s);
  size_t len = std::strlen(s);
  const size_t w = static_cast<size_t>(width);
  if (len > w) len = w;
  std::memset(s + len, ' ', w - len);
  s[w] = '\0';
}

void right_justify(char* s, int width) {
  if (!s) return;
  if (width < 0) width = 0;
  trim_both(s);
  const size_t len = std::strlen(s);
  const size_t w = static_cast<size_t>(width);
  if (len >= w) {
    // Drops the front: "abcdef" at width 4 moves from offset 2 and leaves "cdef".
    std::memmove(s, s + (len - w), w);
  } else {
    // The text moves before the blanks are written, or they would overwrite its start.
    std::memmove(s + (w - len), s, len);
    std::memset(s, ' ', w - len);
  }
  s[w] = '\0';
}

void reverse_text(char* s) {
  if (!s) return;
  std::reverse(s, s + std::strlen(s));
}

void int_to_text(int16_t v, char* out) {
  // Seven bytes hold "-32768" and its terminator.
  if (out) std::snprintf(out, 7, "%d", static_cast<int>(v));
}

void long_to_text(int32_t v, char* out) {
  // Twelve bytes hold "-2147483648" and its terminator. The cast matches %ld where int32_t is not
  // long.
  if (out) std::snprintf(out, 12, "%ld", static_cast<long>(v));
}
