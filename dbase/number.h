// The one reader of numbers held as field text (and typed as such): an
// optional sign, digits, a point with digits, optionally an exponent.  It
// reads as far as the number goes and says where it ended, so each caller
// decides whether the rest of the text may hold anything else.
#pragma once

#include <string_view>

struct NumberRules {
  bool skip_tabs = false;  // tabs count as leading blanks
  bool exponent = false;   // "e" or "E", an optional sign and digits belong to the number
};

struct FieldNumber {
  double value = 0.0;           // the number read, to the nearest double; 0 without digits
  int integer = 0;              // the signed integer part, held to what an int holds
  bool digits = false;          // at least one digit before or after the point
  size_t begin = 0;             // where the number starts, after the leading blanks
  size_t end = 0;               // one past its last character (begin when nothing was read)
  size_t fraction_digits = 0;   // digits after the point
  bool fraction_nonzero = false;
  // True when nothing but the number is in the text: no leading blanks,
  // nothing after it.
  bool whole(std::string_view text) const { return digits && begin == 0 && end == text.size(); }
};

FieldNumber read_number(std::string_view text, NumberRules rules = {});
