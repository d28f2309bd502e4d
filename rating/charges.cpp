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

std::string price_key(const char* zone, int weight) {
  char w[16];
  char* end = std::to_chars(w, w + sizeof w, weight).ptr;  // as "%3d"
  std::string key = zone_key(zone);
  key.append(end - w < 3 ? static_cast<size_t>(3 - (end - w)) : 0, ' ');
  return key.append(w, static_cast<size_t>(end - w));
}

std::string amount_text(double value, int digits) {
  // Sums of two-decimal amounts leave tiny remainders where they should be
  // 0; the %g form would write those with an exponent, which no field takes.
  if (!std::isfinite(value) || std::fabs(value) < 1e-4) return "0";
  char buf[400];
  // As printf's "%.*g" writes it.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
  if (std::find(buf, r.ptr, 'e') != r.ptr) r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 0);
  return std::string(buf, r.ptr);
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

