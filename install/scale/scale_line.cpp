/*
 * Works on the text alone: one function scans a line for its first decimal number, the other pads
 * a weight to the fixed record width.
 */
#include "scale_line.h"

#include <cctype>

std::string scale_weight(std::string_view line) {
  size_t i = 0;
  auto digit = [&](size_t k) { return k < line.size() && std::isdigit(static_cast<unsigned char>(line[k])); };
  while (i < line.size() && !digit(i) && !(line[i] == '.' && digit(i + 1))) ++i;
  if (i >= line.size()) return {};
  if (i > 0 && line[i - 1] == '-') return {};
  std::string number;
  bool point = false;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (digit(i)) {
      number.push_back(c);
    } else if (c == '.' && !point) {
      point = true;
      number.push_back(c);
    } else {
      break;
    }
  }
  // "3. lb" collects "3." and gives "3".
  if (number.back() == '.') number.pop_back();
  if (number.size() > 6) return {};
  return number;
}

std::string weight_record(std::string_view weight) {
  // Cutting to 10 first keeps the subtraction below from wrapping around.
  std::string w(weight.substr(0, 10));
  return std::string(10 - w.size(), ' ') + w;
}
