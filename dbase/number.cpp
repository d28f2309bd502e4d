#include "dbase/number.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The powers of ten a text of up to 15 digits can have after its point,
// all held exactly by a double.
constexpr double kExactPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

}  // namespace

namespace {

// The whole reader: numbers with an exponent or more than 15 digits.
FieldNumber read_number_slow(std::string_view s, NumberRules rules) {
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
  // All the digits as one whole number while it has at most 15 of them.
  unsigned long long mantissa = 0;
  size_t digit_count = 0;
  for (; i < s.size() && is_digit(s[i]); ++i) {
    text += s[i];
    n.digits = true;
    if (integer <= INT_MAX) integer = integer * 10 + (s[i] - '0');
    if (++digit_count <= 15) mantissa = mantissa * 10 + static_cast<unsigned>(s[i] - '0');
  }
  if (i < s.size() && s[i] == '.') {
    text += '.';
    for (++i; i < s.size() && is_digit(s[i]); ++i) {
      text += s[i];
      n.digits = true;
      ++n.fraction_digits;
      if (s[i] != '0') n.fraction_nonzero = true;
      if (++digit_count <= 15) mantissa = mantissa * 10 + static_cast<unsigned>(s[i] - '0');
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
  // Without an exponent and with at most 15 digits, the digits and the
  // power of ten are both exact doubles, so one division rounds as
  // from_chars does; field texts nearly always take this way.
  if (text.find('e') == std::string::npos && digit_count <= 15) {
    const double v = static_cast<double>(mantissa) / kExactPowers[n.fraction_digits];
    n.value = negative ? -v : v;
    return n;
  }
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

}  // namespace

// Field texts nearly always hold a plain number of at most 15 digits: read
// without building a copy of the text; anything else goes the whole way.
FieldNumber read_number(std::string_view s, NumberRules rules) {
  FieldNumber n;
  const char* const p = s.data();
  const size_t size = s.size();
  size_t i = 0;
  if (rules.skip_tabs)
    while (i < size && (p[i] == ' ' || p[i] == '\t')) ++i;
  else
    while (i < size && p[i] == ' ') ++i;
  n.begin = n.end = i;
  bool negative = false;
  if (i < size && (p[i] == '+' || p[i] == '-')) {
    negative = p[i] == '-';
    ++i;
  }
  // More than 15 digits go the whole way, so the sums below never overflow
  // before that is seen.
  const size_t integer_from = i;
  unsigned long long integer = 0;
  for (; i < size && is_digit(p[i]) && i - integer_from < 16; ++i) integer = integer * 10 + static_cast<unsigned>(p[i] - '0');
  size_t digit_count = i - integer_from;
  if (digit_count > 15) return read_number_slow(s, rules);
  unsigned long long mantissa = integer;
  n.digits = digit_count > 0;
  if (i < size && p[i] == '.') {
    const size_t fraction_from = ++i;
    for (; i < size && is_digit(p[i]) && digit_count + (i - fraction_from) < 16; ++i) {
      if (p[i] != '0') n.fraction_nonzero = true;
      mantissa = mantissa * 10 + static_cast<unsigned>(p[i] - '0');
    }
    n.fraction_digits = i - fraction_from;
    digit_count += n.fraction_digits;
    if (digit_count > 15) return read_number_slow(s, rules);
    if (n.fraction_digits > 0) n.digits = true;
  }
  if (!n.digits) return n;
  if (rules.exponent && i < size && (p[i] == 'e' || p[i] == 'E')) return read_number_slow(s, rules);
  n.end = i;
  const long long whole = static_cast<long long>(std::min<unsigned long long>(integer, INT_MAX + 1ull));
  n.integer = static_cast<int>(std::clamp<long long>(negative ? -whole : whole, INT_MIN, INT_MAX));
  const double v = static_cast<double>(mantissa) / kExactPowers[n.fraction_digits];
  n.value = negative ? -v : v;
  return n;
}
