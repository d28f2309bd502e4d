/*
 * Checks the text routines against tables of inputs and expected results. The routines change the
 * caller's buffer in place, so every literal is first copied into a writable array. No display is
 * started, since the routines work on plain character arrays.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "screen/screen.h"

namespace {

// The input must be shorter than 64 characters. The result is copied into a std::string on return,
// so it outlives the local buffer.
std::string run(void (*fn)(char*), const char* in) {
  char buf[64];
  std::strcpy(buf, in);
  fn(buf);
  return buf;
}

TEST(TextRoutines, Trimming) {
  struct Case {
    const char* in;
    const char* left;
    const char* right;
    const char* both;
  };
  // Blanks inside the text stay; a text of nothing but blanks becomes empty.
  const Case cases[] = {
      {"  ab  ", "ab  ", "  ab", "ab"},
      {"\t\r\n x y \t\r\n", "x y \t\r\n", "\t\r\n x y", "x y"},
      {"", "", "", ""},
      {"    ", "", "", ""},
      {"abc", "abc", "abc", "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(trim_left, c.in), c.left) << '"' << c.in << '"';
    EXPECT_EQ(run(trim_right, c.in), c.right) << '"' << c.in << '"';
    EXPECT_EQ(run(trim_both, c.in), c.both) << '"' << c.in << '"';
  }
}

TEST(TextRoutines, Justify) {
  struct Case {
    const char* in;
    int width;
    const char* left;
    const char* right;
  };
  // Both routines trim before they pad: " 12 " becomes "12", then gets two blanks to fill width 4.
  // Width 0 leaves only the terminator.
  const Case cases[] = {
      {" 12 ", 4, "12  ", "  12"},
      {"abc", 3, "abc", "abc"},
      {"abcdef", 4, "abcd", "cdef"},  // too long: left keeps the start, right the end
      {"   ", 3, "   ", "   "},
      {"x", 0, "", ""},
      {"  7", 6, "7     ", "     7"},
  };
  for (const Case& c : cases) {
    char buf[32];
    std::strcpy(buf, c.in);
    left_justify(buf, c.width);
    EXPECT_EQ(std::string(buf), c.left) << '"' << c.in << "\" " << c.width;
    // The first call has overwritten the buffer, so the input is copied in again.
    std::strcpy(buf, c.in);
    right_justify(buf, c.width);
    EXPECT_EQ(std::string(buf), c.right) << '"' << c.in << "\" " << c.width;
  }
}

TEST(TextRoutines, JustifyWritesNothingPastTheWidth) {
  char buf[8];
  // The '#' filling exposes stray writes: width 5 uses bytes 0 to 4 and puts the terminator in
  // byte 5, so byte 6 must still be '#'.
  std::memset(buf, '#', sizeof buf);
  std::strcpy(buf, "a");
  left_justify(buf, 5);
  EXPECT_EQ(std::string(buf), "a    ");
  EXPECT_EQ(buf[6], '#');
  std::memset(buf, '#', sizeof buf);
  std::strcpy(buf, "b");
  right_justify(buf, 5);
  EXPECT_EQ(std::string(buf), "    b");
  EXPECT_EQ(buf[6], '#');
}

// Covers an odd length, where the middle character stays in place, an even length and the empty
// text.
TEST(TextRoutines, Reverse) {
  EXPECT_EQ(run(reverse_text, "abc"), "cba");
  EXPECT_EQ(run(reverse_text, "ab"), "ba");
  EXPECT_EQ(run(reverse_text, ""), "");
}

// The extremes matter most: the lowest value of each type gives its longest text, 6 characters for
// 16 bits and 11 for 32 bits.
TEST(TextRoutines, IntegersAsText) {
  char buf[16];
  const struct {
    int16_t v;
    const char* text;
  } shorts[] = {{0, "0"}, {7, "7"}, {-5, "-5"}, {32767, "32767"}, {-32768, "-32768"}};
  for (const auto& c : shorts) {
    int_to_text(c.v, buf);
    EXPECT_EQ(std::string(buf), c.text);
  }
  const struct {
    int32_t v;
    const char* text;
  } longs[] = {{0, "0"}, {100000, "100000"}, {-42, "-42"},
               {2147483647, "2147483647"}, {INT32_MIN, "-2147483648"}};
  for (const auto& c : longs) {
    long_to_text(c.v, buf);
    EXPECT_EQ(std::string(buf), c.text);
  }
}

}  // namespace
