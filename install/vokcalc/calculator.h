// The four-function calculator of VOKCALC, one key at a time, without a
// display: digits and the point build the entry, + - * / chain operations
// from left to right, = or Enter shows the result, C clears, Backspace
// takes back the last digit.
#pragma once

#include <string>

struct Calculator {
  double accumulator = 0;
  std::string entry;     // digits being typed; empty when none
  char pending = 0;      // operation waiting for its second number
  bool error = false;    // division by zero or overflow until cleared
  std::string shown = "0";
};

// Applies one key; returns false for a key the calculator does not use.
bool calc_key(Calculator& c, int key);

// The display line: the entry, the result or "Error", at most 12 characters.
std::string calc_display(const Calculator& c);
