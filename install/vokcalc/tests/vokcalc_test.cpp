// The VOKCALC stand-in: the calculator's keys and its window.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "calculator.h"
#include "tests/support/headless.h"

namespace {

// Every case starts with a fresh Calculator. "2+3*4=" gives 20 because operations chain from left
// to right: 2+3 is 5, then 5*4. The result of 2/3 fills exactly the 12 places of the display.
TEST(Calculator, KeySequences) {
  struct Case {
    const char* keys;
    const char* shown;
  } cases[] = {
      {"12+3=", "15"},       {"7-10=", "-3"},        {"1.5*4=", "6"},      {"10/4=", "2.5"},
      {"2+3*4=", "20"},      {"9/0=", "Error"},      {"9/0=C", "0"},       {"12\b", "1"},
      {"1..5", "1.5"},       {".5+.25=", "0.75"},    {"123", "123"},       {"5+", "5"},
      {"2/3=", "0.6666666667"}, {"99999999*99999999=", "Error"},
  };
  for (const Case& c : cases) {
    Calculator calc;
    for (const char* k = c.keys; *k; ++k) calc_key(calc, *k);
    EXPECT_EQ(calc_display(calc), c.shown) << c.keys;
  }
}

TEST(Calculator, UnusedKeysAreRefused) {
  Calculator calc;
  EXPECT_FALSE(calc_key(calc, 'x'));
  // Backspace is refused here because nothing has been typed yet; after "12" it takes back the 2.
  EXPECT_FALSE(calc_key(calc, '\b'));
  EXPECT_TRUE(calc_key(calc, '4'));
  EXPECT_EQ(calc_display(calc), "4");
}

TEST(VokcalcProgram, WindowAtItsArgumentsShowsTheResult) {
  const std::string dir = make_temp_dir("vok-calc");
  const HeadlessResult r =
      run_headless(VOKCALC_PROGRAM, {"000004", "000050", "S"}, "12+30=<SNAP><ESC>", dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_FALSE(r.snapshots.empty());
  const Snapshot& s = r.snapshots.front();
  EXPECT_EQ(s.cells(4, 57, 12), " Calculator ") << s.text();
  EXPECT_NE(s.cells(5, 50, 24).find("42"), std::string::npos) << s.text();

  // Arguments shorter than six digits end the program with 1 before the display is started.
  const HeadlessResult bad = run_headless(VOKCALC_PROGRAM, {"4", "50"}, "", dir);
  EXPECT_EQ(bad.exit_code, 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
