#include "setup/weight.h"

#include <bit>
#include <charconv>
#include <cstdint>

namespace {

// One step below the double nearest to 0.9999.
constexpr double kWeightRoundUp = std::bit_cast<double>(uint64_t{0x3FEFFF2E48E8A71D});
static_assert(kWeightRoundUp == 0.9998999999999999);

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int whole_weight(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  const char* start = p;
  while (is_digit(*p)) ++p;
  if (*p == '.') {
    ++p;
    while (is_digit(*p)) ++p;
  }
  // Digits and a point only: no exponent, no infinity; from_chars reads
  // them without regard to the locale, to the nearest double.
  double v = 0.0;
  if (p > start) std::from_chars(start, p, v, std::chars_format::fixed);
  if (negative) v = -v;
  const double sum = v + kWeightRoundUp;
  if (!(sum >= 1.0)) return 0;
  // Texts of settings are short; anything that long is cut to what an int holds.
  if (sum >= 2147483647.0) return 2147483647;
  return static_cast<int>(sum);
}

int integer_value(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  long v = 0;
  for (; is_digit(*p) && v < 100000000; ++p) v = v * 10 + (*p - '0');
  return static_cast<int>(negative ? -v : v);
}
