// The answer of a day-input exchange: VOKDAY.IN removed, the running total
// in VOKDAY.OUT byte for byte; the start directory is current again only
// when the run ends.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "parcels/records.h"
#include "platform/testing.h"
#include "screen/screen.h"
#include "shell/pack.h"
#include "tests/support/headless.h"

namespace {

namespace fs = std::filesystem;

class DayInputAnswer : public ::testing::Test {
 protected:
  std::string root = make_temp_dir("vok-day-input");
  std::string vok_dir = root + "/VOK";
  std::string old_cwd = fs::current_path();
  RunState state;

  void SetUp() override {
    fs::create_directory(vok_dir);
    fs::create_directory(root + "/START");
    // Only AnswerThatCannotBeWritten looks at the snapshot these keys take.
    platform_test_start("<SNAP><ENTER>");
    start_display(1);
    state.day_input = true;
    state.start_dir = root + "/START";
    ASSERT_TRUE(write_file(vok_dir + "/VOKDAY.IN", "one parcel\n"));
    ASSERT_EQ(::chdir(vok_dir.c_str()), 0);
  }
  void TearDown() override {
    // A non-fatal failure, so the temporary tree is still removed below.
    if (::chdir(old_cwd.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << old_cwd;
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

TEST_F(DayInputAnswer, TotalWrittenByteForByte) {
  // Totals are right-aligned to seven characters with two decimals: 1234.567 rounds to 1234.57 and
  // fills the width, while 12345.5 takes eight and is not cut.
  const struct {
    double total;
    const char* bytes;
  } cases[] = {
      {12.5, "  12.50\n"}, {7.25 + 5.25, "  12.50\n"}, {0, "   0.00\n"},
      {1234.567, "1234.57\n"}, {12345.5, "12345.50\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // The previous case removed VOKDAY.IN, cleared day_input and ended in START, so all three are
    // set again.
    ASSERT_TRUE(write_file(vok_dir + "/VOKDAY.IN", "one parcel\n"));
    ASSERT_EQ(::chdir(vok_dir.c_str()), 0);
    state.day_input = true;
    state.running_total = c.total;
    end_day_input(state);
    EXPECT_EQ(read_file(vok_dir + "/VOKDAY.OUT"), c.bytes);
    EXPECT_FALSE(fs::exists(vok_dir + "/VOKDAY.IN"));
    EXPECT_FALSE(state.day_input);
    EXPECT_EQ(fs::current_path(), fs::path(vok_dir)) << "the pack still to come works here";
    return_to_start_dir(state);
    EXPECT_EQ(fs::current_path(), fs::path(root + "/START"));
  }
}

// An answer file that cannot be made is reported; the exchange ends all
// the same.
TEST_F(DayInputAnswer, AnswerThatCannotBeWritten) {
  // A directory holding the answer's name keeps a file from being opened for writing there.
  fs::create_directory(vok_dir + "/VOKDAY.OUT");
  end_day_input(state);
  EXPECT_FALSE(fs::exists(vok_dir + "/VOKDAY.IN"));
  return_to_start_dir(state);
  EXPECT_EQ(fs::current_path(), fs::path(root + "/START"));
  const auto shots = platform_test_snapshots();
  ASSERT_FALSE(shots.empty());
  EXPECT_NE(shots[0][10].find("Error Opening OUT"), std::string::npos);
}

}  // namespace
