// The SCALE stand-in: the weight taken from a scale's line, the WEIGHT.DAT
// it writes, and the operator's answer on the screen.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "scale_line.h"
#include "tests/support/headless.h"

namespace {

TEST(ScaleLine, FirstNumberOfTheLine) {
  struct Case {
    const char* line;
    const char* weight;
  } cases[] = {
      {"  2.50 lb", "2.50"},  {"ST,GS,   12.5kg", "12.5"}, {"7", "7"},    {".5 LB", ".5"},
      {"3. lb", "3"},         {"no reading", ""},          {"-1.0", ""},  {"1234567", ""},
      {"", ""},
  };
  // Printing the input after each comparison shows which row failed, as all rows share this one
  // line.
  for (const Case& c : cases) EXPECT_EQ(scale_weight(c.line), c.weight) << c.line;
}

TEST(ScaleLine, RecordIsTheWeightRightAlignedInTenBytes) {
  EXPECT_EQ(weight_record("2.5"), "       2.5");
  EXPECT_EQ(weight_record("123456"), "    123456");
}

class ScaleProgramTest : public ::testing::Test {
 protected:
  // Each test runs in a fresh folder that TearDown deletes, so a WEIGHT.DAT written by one test
  // can't be seen by another.
  void SetUp() override { dir_ = make_temp_dir("vok-scale"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(ScaleProgramTest, OperatorTypesTheWeight) {
  const HeadlessResult r = run_headless(SCALE_PROGRAM, {"#1"}, "<SNAP>2.5<ENTER>", dir_);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(read_file(dir_ + "/WEIGHT.DAT"), "       2.5");
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_TRUE(r.snapshots.front().contains("Weight  [")) << r.snapshots.front().text();
}

// Refusing an entry is checked through the beep count, and giving up through exit code 1 together
// with the absence of WEIGHT.DAT.
TEST_F(ScaleProgramTest, NotANumberIsAskedAgainAndEscapeLeavesNoAnswer) {
  HeadlessResult r = run_headless(SCALE_PROGRAM, {"#1"}, "abc<ENTER><SNAP><ESC>", dir_);
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_GE(r.last().beeps, 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/WEIGHT.DAT"));
}

TEST_F(ScaleProgramTest, DeviceLineIsRead) {
  // The blank line comes first to show that a line without a weight is passed over; 14.25 must win
  // over the later 9.00.
  ASSERT_TRUE(write_file(dir_ + "/port", "\r\n  14.25 lb\r\n   9.00 lb\r\n"));
  HeadlessResult r = run_headless(SCALE_PROGRAM, {"#1"}, "", dir_, {"VOK_SCALE_DEVICE=" + dir_ + "/port"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(read_file(dir_ + "/WEIGHT.DAT"), "     14.25");

  // The first run left its WEIGHT.DAT here; without this removal the last check would find it and
  // fail.
  std::filesystem::remove(dir_ + "/WEIGHT.DAT");
  r = run_headless(SCALE_PROGRAM, {"#1"}, "", dir_, {"VOK_SCALE_DEVICE=" + dir_ + "/missing"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/WEIGHT.DAT"));
}

}  // namespace
