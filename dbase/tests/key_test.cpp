/*
 * Checks how make_key turns text into an 8-byte index key, for dates and for numbers. The type
 * letter goes in through the first byte of the key buffer and the double comes back over all eight
 * bytes, so results are compared as exact doubles or raw bits, never within a tolerance.
 */
#include <cstring>

#include "dbase/tests/support.h"

namespace {

// The array initialiser zeroes the seven bytes after the type letter. Copying the key into an
// integer makes the comparison see every bit.
uint64_t key_bits(const char* text, char type, int* result = nullptr) {
  char key[8] = {type};
  int r = make_key(text, key);
  if (result) *result = r;
  uint64_t bits;
  std::memcpy(&bits, key, 8);
  return bits;
}
uint64_t bits_of(double d) {
  uint64_t b;
  std::memcpy(&b, &d, 8);
  return b;
}

TEST(MakeKey, Dates) {
  struct Case { const char* text; int result; double day; };
  // Good dates become day numbers: 19000101 is 2415021, and 19000301 is 59 days later at 2415080,
  // because 1900 has no 29 February.
  const Case cases[] = {
      {"19860101", 0, 2446432}, {"19000301", 0, 2415080}, {"19040229", 0, 2416540},
      {"19000101", 0, 2415021}, {"19991231", 0, 2451544}, {"19001231", 0, 2415385},
      {"19000229", 1, 0},       {"19860431", 1, 0},       {"19860230", 1, 0},
      {"19860229", 1, 0},       {"19861301", 1, 0},       {"19860001", 1, 0},
      {"19860100", 1, 0},       {"19860132", 1, 0},       {"1986010", 1, 0},
      {"1986 101", 1, 0},       {"", 1, 0},               {"19861131", 1, 0},
  };
  for (const Case& c : cases) {
    for (char type : {'D', 'd'}) {
      // Nonzero filler after the letter lets a refused date show that no byte was touched.
      char key[8] = {type, 1, 2, 3, 4, 5, 6, 7};
      char before[8];
      std::memcpy(before, key, 8);
      EXPECT_EQ(make_key(c.text, key), c.result) << c.text;
      if (c.result == 0) {
        double d;
        std::memcpy(&d, key, 8);
        EXPECT_EQ(d, c.day) << c.text;
      } else {
        EXPECT_EQ(std::memcmp(key, before, 8), 0) << "key changed for " << c.text;
      }
    }
  }
  EXPECT_EQ(key_bits("20010101", 'D'), key_bits("19010101", 'D'));
}

TEST(MakeKey, NumbersBitExact) {
  struct Case { const char* text; uint64_t bits; };
  // "0.5" must give the double one step below 0.5, so a nearest-double conversion would fail here.
  const Case cases[] = {
      {"  -12.50", bits_of(-12.5)},
      {"0007", bits_of(7)},
      {"", 0},
      {"   ", 0},
      {"1,5", bits_of(1)},
      {"0.5", 0x3FDFFFFFFFFFFFFFull},
      {"0.25", bits_of(0.24999999999999997)},
      {"0.1", 0x3FB9999999999999ull},
      {"12.5", bits_of(12.5)},
      {"100.01", bits_of(100.01)},
      // Each fraction step rounds the product before adding it; a fused
      // multiply-add would give the next double up for these.
      {"0.0496", 0x3FA9652BD3C36112ull},
      {"0.85990", 0x3FEB844D013A92A2ull},
      {"0.15254", 0x3FC3866E43AA79BBull},
      {"\t+3", bits_of(3)},
      {"-5", bits_of(-5)},
      {"3.5.7", bits_of(3.5)},
      {"12 34", bits_of(12)},
      {"abc", 0},
  };
  for (const Case& c : cases) {
    int r = -1;
    EXPECT_EQ(key_bits(c.text, 'N', &r), c.bits) << '"' << c.text << '"';
    EXPECT_EQ(r, 0);
  }
  // Any type letter but D asks for a number.
  EXPECT_EQ(key_bits("19860101", 'C'), bits_of(19860101));
}

}  // namespace
