// The end of a run: the screen found at start put back, the help viewer's
// hand-off, and the day-input answer.
#include <unistd.h>

#include "shell/tests/vok_support.h"

namespace vok_test {
namespace {

using EndOfRun = Installation;

// Whatever ends the run, the prompt picture and the cursor are back.
TEST_F(EndOfRun, ScreenAndCursorPutBack) {
  fs::create_symlink(bin("vok"), path("vok"));
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* keys;
  } cases[] = {
      {"fatal message", {"x"}, "<ENTER>"},
      {"quit", {"C"}, "q"},
      {"escape", {"T"}, "<ESC>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessResult r = run_headless(SCREEN_PARENT, c.args, c.keys, dir, {"VOK_MOUSE=off"});
    const Snapshot& s = r.last();
    EXPECT_EQ(s.cells(0, 0, 12), "C:\\DESK>dir ");
    EXPECT_EQ(s.cells(2, 0, 12), "C:\\DESK>vok ");
    EXPECT_EQ(s.cells(10, 30, 20), std::string(20, ' '));
    EXPECT_EQ(s.cells(24, 0, 20), std::string(20, ' '));
    EXPECT_EQ(s.cursor_row, 2);
    EXPECT_EQ(s.cursor_col, 11);
  }
}

// "Help" and F1 run the viewer on the mode's help file; afterwards the menu
// and the help line are drawn again over what the viewer left.
TEST_F(EndOfRun, HelpViewerAndTheScreenAfterIt) {
  for (const char* key : {"h", "<F1>"}) {
    SCOPED_TRACE(key);
    HeadlessResult r = vok({"C"}, std::string(key) + "<SNAP><ESC><SNAP>q");
    ASSERT_GE(r.snapshots.size(), 2u) << r.output;
    EXPECT_TRUE(r.snapshots[0].contains("CUSTOMER")) << r.snapshots[0].text();
    EXPECT_FALSE(r.snapshots[0].contains("Options"));
    const Snapshot& after = r.snapshots[1];
    EXPECT_EQ(after.cells(1, 63, 7), "Options");
    EXPECT_EQ(after.cells(3, 62, 13), "Add          ");
    EXPECT_TRUE(after.cells(24, 0, 80).find("Select by pressing") != std::string::npos);
    EXPECT_EQ(r.exit_code, 0);
  }
}

// Without a viewer program the menu comes back at once, without a message.
TEST_F(EndOfRun, HelpWithoutTheViewer) {
  fs::create_directory(root + "/bin");
  fs::copy_file(bin("vok"), root + "/bin/vok");
  HeadlessResult r =
      run_headless(root + "/bin/vok", {"C"}, "h<SNAP>q", dir, {"VOK_MOUSE=off"});
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_EQ(r.snapshots[0].cells(1, 63, 7), "Options");
  EXPECT_EQ(box_message(r.snapshots[0]), "");
  EXPECT_EQ(r.exit_code, 0);
}

}  // namespace
}  // namespace vok_test
