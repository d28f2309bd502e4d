// Typed default weights to whole pounds.
#include <gtest/gtest.h>

#include "setup/weight.h"

namespace {

TEST(WholeWeight, FractionsRoundUpExceptTheSmallest) {
  struct Case {
    const char* typed;
    int pounds;
  } cases[] = {
      {"2", 2},      {"2.3", 3},   {"2.5", 3},   {"2.0001", 3}, {"1.0001", 2}, {"1.00009", 1},
      {"0.1", 1},    {"0.0001", 0}, {".9", 1},   {"+.5", 1},    {"5.", 5},     {"999", 999},
      {"-4", 0},     {"-0.5", 0},   {"ABC", 0},  {"", 0},       {"-", 0},      {".", 0},
      // The number ends at the first other character: no exponents.
      {"1e5", 1},    {"3,5", 3},    {"  7", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(whole_weight(c.typed), c.pounds) << '"' << c.typed << '"';
}

}  // namespace
