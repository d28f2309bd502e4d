// voktrack as an operator runs it: every test number of the courier
// definitions classified as they say, the CSV form, and the exit codes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/vokdb/tests/run_tool.h"
#include "tracking/tracking.h"

namespace {

struct Outcome {
  int code = -1;
  std::string out;
};

// Runs voktrack with the arguments, each passed as one word.
Outcome voktrack(const std::vector<std::string>& args) {
  ToolResult r = run_tool_at(std::string(VOK_TEST_BIN) + "/voktrack", args, ".");
  return {r.exit_code, r.out};
}

std::vector<std::string> csv_lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  for (char c : line) {
    if (c == ',') {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell += c;
    }
  }
  cells.push_back(cell);
  return cells;
}

const TrkRules& rules() {
  static TrkRules r;
  static int rc = trk_load(r);
  EXPECT_EQ(rc, kTrkOk);
  return r;
}

// The valid test numbers all at once: exit 0 and a valid row each.  Each
// invalid test number alone: never reported as a valid number of the scheme
// that lists it as invalid.
TEST(Voktrack, ClassifiesEveryTestNumberOfTheDefinitions) {
  std::vector<std::string> valid = {"--csv"};
  for (const TrkScheme& s : rules().schemes)
    valid.insert(valid.end(), s.valid_tests.begin(), s.valid_tests.end());
  Outcome all = voktrack(valid);
  EXPECT_EQ(all.code, 0) << all.out;
  std::vector<std::string> lines = csv_lines(all.out);
  ASSERT_EQ(lines.size(), valid.size());
  EXPECT_EQ(lines[0], "number,courier,scheme,valid,serial,service");
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> cells = split(lines[i]);
    ASSERT_EQ(cells.size(), 6u) << lines[i];
    EXPECT_EQ(cells[0], trk_strip(valid[i]));
    EXPECT_EQ(cells[3], "Y") << lines[i];
    EXPECT_FALSE(cells[4].empty()) << lines[i];
  }

  for (const TrkScheme& s : rules().schemes)
    for (const std::string& n : s.invalid_tests) {
      Outcome o = voktrack({"--csv", n});
      std::vector<std::string> rows = csv_lines(o.out);
      ASSERT_EQ(rows.size(), 2u) << n;
      std::vector<std::string> cells = split(rows[1]);
      ASSERT_EQ(cells.size(), 6u) << rows[1];
      bool valid_here = cells[2] == s.name && cells[3] == "Y";
      EXPECT_FALSE(valid_here) << s.name << " invalid " << n << ": " << rows[1];
      EXPECT_EQ(o.code, cells[3] == "Y" ? 0 : 1) << rows[1];
    }
}

TEST(Voktrack, TextFormExitCodesAndUsage) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* shows;
  } cases[] = {
      {{"1Z 5R89 3903 5756 7127"}, 0, "UPS / UPS  valid"},
      {{"1Z5R89390357567127"}, 0, "UPS United States Ground"},
      {{"1Z5R89390357567127"}, 0, "trackNums=1Z5R89390357567127"},
      {{"1Z5R89390357567128"}, 1, "check digit fails"},
      {{"1Z5R89390357567127", "NOT-A-NUMBER"}, 1, "NOT-A-NUMBER  of no known scheme"},
      {{"--csv", "NOT-A-NUMBER"}, 1, "NOT-A-NUMBER,,,N,,"},
      {{"--csv", "1Z5R89390357567127"}, 0, "1Z5R89390357567127,ups,UPS,Y,5R8939035756712,03"},
      {{}, 2, ""},
      {{""}, 2, ""},
      {{"1Z5R89390357567127", "  "}, 2, ""},
      {{"--bogus", "1Z5R89390357567127"}, 2, ""},
      {{"--help"}, 0, "usage: voktrack"},
  };
  for (const Case& c : cases) {
    Outcome o = voktrack(c.args);
    EXPECT_EQ(o.code, c.code) << o.out;
    EXPECT_NE(o.out.find(c.shows), std::string::npos) << c.shows << "\n" << o.out;
  }
}

}  // namespace
