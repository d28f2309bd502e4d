#include "dbase/number.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

FieldNumber read_number(std::string_view s, NumberRules rules) {
  FieldNumber n;
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (rules.skip_tabs && s[i] == '\t'))) ++i;
  n.begin = n.end = i;
  std::string text;  // sign, digits, point and exponent as from_chars takes them
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    if (negative) text += '-';
    ++i;
  }
  long long integer = 0;
  for (; i < s.size() && is_digit(s[i]); ++i) {
    text += s[i];
    n.digits = true;
    if (integer <= INT_MAX) integer = integer * 10 + (s[i] - '0');
  }
  if (i < s.size() && s[i] == '.') {
    text += '.';
    for (++i; i < s.size() && is_digit(s[i]); ++i) {
      text += s[i];
      n.digits = true;
      ++n.fraction_digits;
      if (s[i] != '0') n.fraction_nonzero = true;
    }
  }
  // A sign or point without digits is no number.
  if (!n.digits) return n;
  if (rules.exponent && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    std::string e = "e";
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) e += s[j++];
    if (j < s.size() && is_digit(s[j])) {
      // At most seven characters of exponent after the "e": further digits
      // are read over but do not count.
      while (j < s.size() && is_digit(s[j])) {
        if (e.size() < 8) e += s[j];
        ++j;
      }
      text += e;
      i = j;
    }
  }
  n.end = i;
  // Held to what an int holds, on either side of zero.
  if (negative) integer = -integer;
  n.integer = static_cast<int>(std::clamp<long long>(integer, INT_MIN, INT_MAX));
  const char* first = text.data();
  if (*first == '-') ++first;
  double v = 0.0;
  auto r = std::from_chars(first, text.data() + text.size(), v, std::chars_format::general);
  // Out of range: beyond the doubles, or too small to tell from zero.
  if (r.ec == std::errc::result_out_of_range) {
    size_t epos = text.find('e');
    bool big = epos == std::string::npos || text[epos + 1] != '-';
    v = big ? HUGE_VAL : 0.0;
  }
  n.value = negative ? -v : v;
  return n;
}
