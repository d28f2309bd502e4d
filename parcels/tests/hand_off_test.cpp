// The scale hand-off: what vok makes of WEIGHT.DAT.  A script stands in for
// SCALE.EXE and writes the answer a scale would.
#include "parcels/hand_off.h"

#include <fstream>
#include <string>

#include "entry_fixture.h"

namespace {

class ScaleTest : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    enter_dir();
  }
  // A SCALE.EXE that notes its arguments and leaves `answer` as WEIGHT.DAT
  // (nothing when `answer` is null).
  void make_scale(const char* answer) {
    std::ofstream s(dir_ / "SCALE.EXE");
    s << "#!/bin/sh\nprintf '%s' \"$*\" > ARGS\n";
    if (answer) s << "printf '" << answer << "' > WEIGHT.DAT\n";
    s.close();
    std::filesystem::permissions(dir_ / "SCALE.EXE", std::filesystem::perms::owner_all);
  }
};

TEST_F(ScaleTest, ReadingsOfWeightDat) {
  struct Case {
    const char* answer;
    std::string result;
  } cases[] = {
      {"       2.5", "2.5"},
      {"        12\\n", "12"},   // only the first 10 bytes count
      {"          ", ""},         // all blanks: no weight
      // Blanks, CR and LF on either side are padding.
      {"2.5       ", "2.5"},
      {"      2.5 ", "2.5"},
      {"     2.5\\r\\n", "2.5"},
      {"  12.5000 ", "12.5"},
      {"  100.00  ", "100"},
      {"\\r\\n\\r\\n\\r\\n\\r\\n\\r\\n", ""},
      // Anything else is no reading.
      {"  2.5 kg  ", std::string(1, static_cast<char>(kScaleFailed))},
      {"   2 .5   ", std::string(1, static_cast<char>(kScaleFailed))},
      {"     1e3  ", std::string(1, static_cast<char>(kScaleFailed))},
      {"  \\t2.5    ", std::string(1, static_cast<char>(kScaleFailed))},
      {"   3", std::string(1, static_cast<char>(kScaleFailed))},  // short: ask again
      {nullptr, ""},               // no answer file
  };
  for (const Case& c : cases) {
    make_scale(c.answer);
    start_screen("");
    ASSERT_TRUE(scale_available());
    char result[11] = "junk";
    read_scale(result);
    EXPECT_EQ(std::string(result), c.result) << (c.answer ? c.answer : "(none)");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "WEIGHT.DAT")) << "the answer is removed";
    std::ifstream args(dir_ / "ARGS");
    std::string a;
    std::getline(args, a);
    EXPECT_EQ(a, "#1");
  }
}

TEST_F(ScaleTest, ReadOnlyScaleIsNotAvailable) {
  EXPECT_FALSE(scale_available());
  make_scale("         1");
  std::filesystem::permissions(dir_ / "SCALE.EXE", std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::owner_exec);
  EXPECT_FALSE(scale_available());
}

}  // namespace
