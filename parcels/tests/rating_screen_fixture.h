// Rating screens run in-process on the headless platform, in a copy of the
// demo installation.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "parcels/records.h"
#include "platform/testing.h"
#include "rating/tests/fixture.h"
#include "screen/screen.h"
#include "tests/support/cells.h"

namespace rating_test {

class RatingScreenTest : public RatingTest {
 protected:
  RunState state_;  // the run the screens are given
  void TearDown() override {
    if (started_) win_end();
    RatingTest::TearDown();
  }
  void start_screen(const std::string& keys) {
    if (started_) win_end();
    platform_test_start(keys);
    display_state = DisplayState{};
    set_colour_pair(0x07, 0x70);
    start_display(1);
    started_ = true;
    state_.label_flags = LabelFlags{};
  }
  // Rows `first` to `last` of a screen, each cut to `cols` cells.
  static std::string rows(const std::vector<std::string>& screen, int first, int last, int cols = 58) {
    std::string out;
    for (int r = first; r <= last && r < static_cast<int>(screen.size()); ++r)
      out += utf8_cells(screen[static_cast<size_t>(r)], 0, cols) + "\n";
    return out;
  }
  static std::string expected(const std::string& name) {
    std::ifstream in(std::string(VOK_PARCELS_EXPECTED) + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static bool screen_has(const std::vector<std::string>& screen, const std::string& text) {
    for (const std::string& line : screen)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  bool started_ = false;
};

}  // namespace rating_test
