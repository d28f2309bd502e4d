// The reader of numbers in field text: its integer part, its value with and
// without exponents, and where the number ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "dbase/number.h"

namespace {

TEST(ReadNumber, IntegerPartIsSignAndLeadingDigits) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"5", 5}, {"  12", 12}, {"-4", -4}, {"+7", 7}, {"2.5", 2}, {"ABC", 0}, {"", 0}, {"1 2", 1},
               {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}};
  for (const Case& c : cases) EXPECT_EQ(read_number(c.text).integer, c.value) << '"' << c.text << '"';
}

TEST(ReadNumber, ValueWithAndWithoutExponent) {
  struct Case {
    const char* text;
    bool exponent;
    bool tabs;
    double value;
  } cases[] = {
      {"12.50", false, false, 12.5}, {"  -3.25X", false, false, -3.25}, {".5", false, false, 0.5},
      {"+.5", false, false, 0.5},    {"5.", false, false, 5.0},          {".", false, false, 0.0},
      {"-", false, false, 0.0},      {"1e5", false, false, 1.0},         {"1e5", true, false, 100000.0},
      {"2.5E-1", true, false, 0.25}, {"3e", true, false, 3.0},           {"3e+", true, false, 3.0},
      {"\t7", false, false, 0.0},    {"\t7", true, true, 7.0},           {"1e999", true, false, HUGE_VAL},
      {"1e-999", true, false, 0.0},
      // Only seven characters of exponent count after the "e".
      {"1e-0000001234", true, false, 1.0},
  };
  for (const Case& c : cases) {
    NumberRules rules;
    rules.exponent = c.exponent;
    rules.skip_tabs = c.tabs;
    EXPECT_EQ(read_number(c.text, rules).value, c.value) << '"' << c.text << '"';
  }
  // The nearest double, as the decimal text says.
  EXPECT_EQ(read_number("100.01").value, 100.01);
  EXPECT_EQ(read_number("0.1").value, 0.1);
}

TEST(ReadNumber, ShortTextsGiveTheNearestDouble) {
  // Texts of up to 15 digits are converted without the general parser: the
  // value must be the one strtod gives, bit for bit, wherever the point is.
  std::mt19937 random(20261223);
  for (int n = 0; n < 200000; ++n) {
    const int digits = 1 + static_cast<int>(random() % 16);
    const int point = static_cast<int>(random() % (digits + 1));
    std::string text = random() % 4 == 0 ? "-" : "";
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    ASSERT_EQ(read_number(text).value, std::strtod(text.c_str(), nullptr)) << text;
  }
}

TEST(ReadNumber, WholeTextAndFractionDigits) {
  struct Case {
    const char* text;
    bool whole;
    size_t fraction_digits;
    bool fraction_nonzero;
  } cases[] = {
      {"12.50", true, 2, true}, {"-7", true, 0, false}, {"7.000", true, 3, false}, {" 7", false, 0, false},
      {"7 ", false, 0, false},  {"1e5", false, 0, false}, {"-.5", true, 1, true},  {"+", false, 0, false},
      {"", false, 0, false},    {"1.2.3", false, 1, true},
  };
  for (const Case& c : cases) {
    FieldNumber n = read_number(c.text);
    EXPECT_EQ(n.whole(c.text), c.whole) << '"' << c.text << '"';
    EXPECT_EQ(n.fraction_digits, c.fraction_digits) << '"' << c.text << '"';
    EXPECT_EQ(n.fraction_nonzero, c.fraction_nonzero) << '"' << c.text << '"';
  }
}

}  // namespace
