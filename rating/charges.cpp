// Price keys, amounts, the declared-value charge and the look-ups in the
// files of the current directory.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dbase/dbase.h"
#include "dbase/number.h"
#include "rating/rating.h"
#include "rating/rating_text.h"

int priced_weight(int weight, bool oversize, const ZoneRules& rules) {
  return oversize && weight < rules.oversize_weight ? rules.oversize_weight : weight;
}

size_t price_key_into(const char* zone, int weight, char* key) {
  zone_key_into(zone, key);
  char w[16];
  const size_t n = static_cast<size_t>(std::to_chars(w, w + sizeof w, weight).ptr - w);  // as "%3d"
  const size_t pad = n < 3 ? 3 - n : 0;
  std::memset(key + 4, ' ', pad);
  std::memcpy(key + 4 + pad, w, n);
  return 4 + pad + n;
}

std::string price_key(const char* zone, int weight) {
  char key[16];
  return std::string(key, price_key_into(zone, weight, key));
}

namespace {

// 10 to the power of n, for amounts of n digits.
constexpr double kExactCents[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};

}  // namespace

AmountText amount_chars(double value, int digits) {
  AmountText a;
  // Sums of two-decimal amounts leave tiny remainders where they should be
  // 0; the %g form would write those with an exponent, which no field takes.
  if (!std::isfinite(value) || std::fabs(value) < 1e-4) {
    a.text[0] = '0';
    a.text[1] = '\0';
    a.length = 1;
    return a;
  }
  char* const end = a.text + sizeof a.text - 1;
  // Most amounts are a whole number of cents, give or take what sums of
  // them leave over (far less than the last of `digits` significant digits
  // can show): their text is those cents with the point put in and
  // trailing zeros dropped, as the general form writes them.
  // (Any whole number near the cents does: the test after it is what counts.)
  const double cents = std::fabs(value) < 1e7 ? static_cast<double>(static_cast<long long>(value * 100 + (value < 0 ? -0.5 : 0.5))) : 0;
  if (digits >= 1 && digits <= 7 && cents != 0 && std::fabs(cents) < kExactCents[digits] &&
      std::fabs(value * 100 - cents) < 1e-7) {
    long long c = static_cast<long long>(std::fabs(cents));
    char digit[20];
    int n = 0;
    for (; c > 0 || n < 3; c /= 10) digit[n++] = static_cast<char>('0' + c % 10);  // cents first
    char* p = a.text;
    if (value < 0) *p++ = '-';
    for (int i = n - 1; i >= 2; --i) *p++ = digit[i];
    if (digit[0] != '0' || digit[1] != '0') {
      *p++ = '.';
      *p++ = digit[1];
      if (digit[0] != '0') *p++ = digit[0];
    }
    *p = '\0';
    a.length = static_cast<size_t>(p - a.text);
    return a;
  }
  // As printf's "%.*g" writes it.
  auto r = std::to_chars(a.text, end, value, std::chars_format::general, digits);
  if (std::find(a.text, r.ptr, 'e') != r.ptr) r = std::to_chars(a.text, end, value, std::chars_format::fixed, 0);
  *r.ptr = '\0';
  a.length = static_cast<size_t>(r.ptr - a.text);
  return a;
}

std::string amount_text(double value, int digits) {
  const AmountText a = amount_chars(value, digits);
  return std::string(a.text, a.length);
}

bool amount_fits(double value, const char* name, int field_count, const FieldDescriptor* fields) {
  for (int i = 0; i < field_count; ++i) {
    if (std::strncmp(fields[i].name, name, sizeof fields[i].name) != 0) continue;
    char out[256];
    return write_numeric_field(amount_text(value).c_str(), fields[i].width, fields[i].decimals, out) == 0;
  }
  return true;
}

void dv_charge(const char* rate, char* value) {
  if (value == nullptr) return;
  const double v = number_value(value);
  const double units = std::trunc((v - 100.0) / 100.0 + 0.99);
  const std::string charge = amount_text(number_value(rate ? rate : "") * units, 7);
  char out[7];
  if (write_numeric_field(charge.c_str(), 6, 2, out) != 0) {
    // Too large for a charge field: a text that is no number, so that the
    // caller's store of it fails instead of storing a wrong amount.
    std::memcpy(value, "******", 7);
    return;
  }
  std::memcpy(value, out, 6);
  value[6] = '\0';
}

const RatingLookups& file_lookups() {
  static const RatingLookups lookups{find_zip_carrier, find_zip_zone, find_carrier, find_zone, find_price,
                                     find_services};
  return lookups;
}

