/*
 * Runs a calculator one key at a time, from left to right without precedence: 2 + 3 * 4 = gives
 * 20. Digits gather as text in entry; an operator key first applies the pending operation to
 * accumulator and entry, then becomes pending itself. After an error only C is accepted.
 */
#include "calculator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kDisplayWidth = 12;
constexpr size_t kEntryDigits = 10;

// The shortest text of the value that fits the display.
std::string format_value(double v) {
  // Drops digits until the text fits: 123456789012 is shown with 7 of them, as 1.234568e+11.
  for (int digits = 10; digits >= 1; --digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::strlen(text) <= kDisplayWidth) return text;
  }
  return "Error";
}

void apply_pending(Calculator& c) {
  // Without a typed number the accumulator serves as both operands, so 5 + = gives 10.
  const double operand = c.entry.empty() ? c.accumulator : std::strtod(c.entry.c_str(), nullptr);
  double r = operand;
  switch (c.pending) {
    case '+': r = c.accumulator + operand; break;
    case '-': r = c.accumulator - operand; break;
    case '*': r = c.accumulator * operand; break;
    case '/':
      if (operand == 0) {
        c.error = true;
        return;
      }
      r = c.accumulator / operand;
      break;
    default: break;
  }
  if (!std::isfinite(r) || std::fabs(r) >= 1e12) {
    c.error = true;
    return;
  }
  c.accumulator = r;
  c.shown = format_value(r);
}

}  // namespace

bool calc_key(Calculator& c, int key) {
  if (key == 'C' || key == 'c') {
    c = Calculator{};
    return true;
  }
  if (c.error) return false;
  if ((key >= '0' && key <= '9') || key == '.') {
    if (key == '.' && c.entry.find('.') != std::string::npos) return false;
    if (c.entry.size() >= kEntryDigits) return false;
    if (c.entry.empty() && key == '.') c.entry.push_back('0');
    c.entry.push_back(static_cast<char>(key));
    c.shown = c.entry;
    return true;
  }
  if (key == 8) {
    if (c.entry.empty()) return false;
    c.entry.pop_back();
    c.shown = c.entry.empty() ? "0" : c.entry;
    return true;
  }
  if (key == '+' || key == '-' || key == '*' || key == '/' || key == '=' || key == '\r') {
    // With nothing typed and nothing pending, the value shown stays as it is.
    if (c.pending != 0 || !c.entry.empty()) apply_pending(c);
    c.entry.clear();
    c.pending = key == '=' || key == '\r' ? 0 : static_cast<char>(key);
    return true;
  }
  return false;
}

std::string calc_display(const Calculator& c) { return c.error ? "Error" : c.shown; }
