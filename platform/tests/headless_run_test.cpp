// Headless runs of the probe program: key scripts, snapshots, the end of
// the keys, display modes, and child programs sharing the display and the
// key script.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <cstddef>
#include <cstdlib>
#include <string>

#include "platform/internal.h"
#include "tests/support/headless.h"

namespace {

// Runs the probe as a separate process through run_headless, giving it a key script and, where
// needed, arguments, a directory and environment settings, then judges it by exit code, output and
// parsed snapshots. A snapshot comes from each <SNAP> the probe reaches and one more from running
// out of keys, so scripts without <SNAP> still leave a screen to check. The SystemChild fixture
// adds a directory with the probe under a second name, for runs where parent and child use one
// screen. The last two tests stand apart: one drives the probe through a shell pipe, the other
// feeds text straight to parse_snapshots.
std::string top(const Snapshot& s, int len = 40) { return s.cells(0, 0, len); }

// Screen rows are padded with blanks to the full width, so these are dropped before comparing with
// the short expected text.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(HeadlessRun, KeysReachTheProgramAndSnapshotsShowTheScreen) {
  const HeadlessResult r = run_headless(PROBE_PATH, {}, "a<UP><SNAP>b<SNAP>q");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.snapshots.size(), 2u);
  const Snapshot& s = r.snapshots[0];
  EXPECT_EQ(s.number, 1);
  EXPECT_EQ(s.mode, 3);
  EXPECT_EQ(trimmed(top(s)), "parent: 61 00 48");
  EXPECT_EQ(s.cursor_row, 0);
  // "parent:" fills 7 cells and each of the three codes adds a blank and two digits: 7 + 3 * 3 =
  // 16.
  EXPECT_EQ(s.cursor_col, 16);
  ASSERT_EQ(s.rows.size(), 25u);
  ASSERT_EQ(s.attrs.size(), 25u);
  std::string blank_attrs;
  // An attribute row has two hex digits for each cell, so 80 cells make 160 characters.
  for (int i = 0; i < 80; ++i) blank_attrs += "07";
  EXPECT_EQ(s.attrs[24], blank_attrs);
  EXPECT_EQ(s.attr(0, 0), 0x07);
  EXPECT_EQ(s.beeps, 0);
  EXPECT_EQ(r.snapshots[1].number, 2);
  // The b typed after the first pause rings the bell and echoes nothing.
  EXPECT_EQ(r.snapshots[1].beeps, 1);
}

TEST(HeadlessRun, RunningOutOfKeysEndsWithCodeThree) {
  const HeadlessResult r = run_headless(PROBE_PATH, {}, "ab");
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 3);
  ASSERT_EQ(r.snapshots.size(), 1u);
  // The b only rings the bell, so 61 for the a is the last text.
  EXPECT_EQ(trimmed(top(r.last())), "parent: 61");
}

TEST(HeadlessRun, DisplayModeFromTheEnvironment) {
  // The last three values name no usable mode and must fall back to mode 3 with 80 columns.
  const struct {
    const char* value;
    int mode;
    int columns;
  } cases[] = {{"1", 1, 40}, {"0", 0, 40}, {"7", 7, 80}, {"2", 2, 80}, {"19", 19, 80},
               {"x1", 3, 80}, {"", 3, 80},   {"999", 3, 80}};
  for (const auto& c : cases) {
    const HeadlessResult r =
        run_headless(PROBE_PATH, {}, "", "", {std::string("VOK_VIDEO_MODE=") + c.value});
    ASSERT_EQ(r.snapshots.size(), 1u) << c.value;
    EXPECT_EQ(r.last().mode, c.mode) << c.value;
    // Asking for 200 cells gives just the row's own width, which proves the column count: 7
    // letters and 33 blanks in a 40-column mode.
    EXPECT_EQ(r.last().cells(0, 0, 200), "parent:" + std::string(c.columns - 7, ' ')) << c.value;
    EXPECT_EQ(r.last().attrs[0].size(), static_cast<size_t>(c.columns * 2)) << c.value;
  }
}

// A directory holding the probe under the name of one of the system's own
// programs, which share the display and the keys with the program that
// starts them.
class SystemChild : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("vok-syschild");
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(symlink(PROBE_PATH, (dir_ + "/VOKHLP").c_str()), 0);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  HeadlessResult run(const char* mode, const char* keys) {
    // The x is the letter that makes the probe start its child. A mode of "-" leaves the display
    // mode alone.
    return run_headless(PROBE_PATH, {mode, "x", "vokhlp"}, keys, dir_);
  }
  std::string dir_;
};

TEST_F(SystemChild, ChildContinuesTheKeysOnTheParentsScreen) {
  // Blanks in the script are not typed. The parent echoes a, pauses, and x starts the child; the
  // child echoes d, pauses, and ends with 5 on Q; the parent then echoes e, pauses, and q ends it
  // with 0.
  const HeadlessResult r = run("1", "a<SNAP>x d<SNAP>Q e<SNAP>q");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.snapshots.size(), 3u);
  EXPECT_EQ(trimmed(top(r.snapshots[0])), "parent: 61");
  // The child writes on at the parent's cursor, in the parent's mode.
  EXPECT_EQ(trimmed(top(r.snapshots[1])), "parent: 61child: 64");
  EXPECT_EQ(r.snapshots[1].mode, 1);
  // The text is 31 cells long and fits the first row, so adding the second row also checks that
  // nothing was written there.
  EXPECT_EQ(trimmed(r.snapshots[2].cells(0, 0, 40) + r.snapshots[2].cells(1, 0, 40)),
            "parent: 61child: 64[child 5] 65");
  // The numbers run on across both programs: the child takes snapshot 2 and the parent 3.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.snapshots[i].number, i + 1);
}

TEST_F(SystemChild, ChildRunningOutOfKeysEndsTheParentToo) {
  // The x is used up starting the child, which finds no keys and ends with 3. The parent shows
  // that code, then meets the end of the keys itself, so each leaves a final snapshot.
  const HeadlessResult r = run("-", "x");
  EXPECT_EQ(r.exit_code, 3);
  ASSERT_EQ(r.snapshots.size(), 2u);
  EXPECT_EQ(trimmed(top(r.snapshots[0])), "parent:child:");
  EXPECT_EQ(trimmed(top(r.snapshots[1])), "parent:child:[child 3]");
}

TEST(HeadlessRun, ChildProgramsAreFoundByTheirDosName) {
  const std::string dir = make_temp_dir("vok-child");
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(std::system(("cp '" PROBE_PATH "' '" + dir + "/TOOL.EXE'").c_str()), 0);
  // A name without extension finds TOOL.EXE in any case of letters, but an explicit .COM must not
  // fall back to the .EXE. A program that cannot be found gives -1.
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {{"tool", "[child 0]"},     {"TOOL.EXE", "[child 0]"}, {"Tool.exe", "[child 0]"},
               {"TOOL.COM", "[child -1]"}, {"nosuch", "[child -1]"}, {"probe", "[child 0]"}};
  for (const auto& c : cases) {
    const HeadlessResult r = run_headless(PROBE_PATH, {"-", "x", c.name}, "x<SNAP>q", dir);
    ASSERT_FALSE(r.snapshots.empty()) << c.name << r.output;
    EXPECT_NE(r.last().rows[0].find(c.shown), std::string::npos) << c.name << ": " << r.last().rows[0];
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

TEST_F(SystemChild, OtherProgramsRunOnTheirOwn) {
  // An outside program (and anything it starts, a shell for one) gets no
  // shared display: it starts afresh, as an outermost program.
  ASSERT_EQ(std::system(("cp '" PROBE_PATH "' '" + dir_ + "/TOOL'").c_str()), 0);
  // The child reads the same script from its beginning. Having no child letter, it echoes x as 78,
  // takes the first snapshot and ends on q; the parent then goes on to its own <SNAP> and q.
  const HeadlessResult r = run_headless(PROBE_PATH, {"-", "x", "tool"}, "x<SNAP>q", dir_);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.snapshots.size(), 2u);
  EXPECT_EQ(trimmed(top(r.snapshots[0])), "parent: 78");
  EXPECT_EQ(trimmed(top(r.snapshots[1])), "parent:[child 0]");
}

TEST_F(SystemChild, TheSharedDisplayFileIsRemoved) {
  const std::string runtime = make_temp_dir("vok-runtime");
  ASSERT_FALSE(runtime.empty());
  const std::string env = "XDG_RUNTIME_DIR=" + runtime;
  // The four runs cover different endings: both programs quit by q, the keys run out in the child,
  // a child under the default name, and no child at all.
  run_headless(PROBE_PATH, {"-", "x", "vokhlp"}, "<SNAP>xq q", dir_, {env});
  run_headless(PROBE_PATH, {"-", "x", "vokhlp"}, "x", dir_, {env});
  run_headless(PROBE_PATH, {"-", "x"}, "xq q", "", {env});
  run_headless(PROBE_PATH, {}, "a", "", {env});
  // rmdir succeeds only on an empty directory, so one leftover file from any run fails here.
  EXPECT_EQ(rmdir(runtime.c_str()), 0) << "files left in " << runtime;
}

TEST(HeadlessRun, FilesOfKilledProgramsAreSweptAway) {
  const std::string runtime = make_temp_dir("vok-runtime");
  ASSERT_FALSE(runtime.empty());
  // A file whose program is gone, one of a running program, one of a stranger.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  // Until it is waited for, an ended process still holds its pid and would look alive.
  waitpid(gone, nullptr, 0);
  auto fake = [&](const std::string& name, int32_t pid, size_t size) {
    std::string bytes(sizeof(SharedState), '\0');
    std::memcpy(&bytes[offsetof(SharedState, owner_pid)], &pid, sizeof pid);
    // Cutting comes after the pid is stored, so the copy stays within a full-sized buffer even for
    // the 100-byte file.
    bytes.resize(size);
    write_file(runtime + "/" + name, bytes);
  };
  fake("vok-display-gone", gone, sizeof(SharedState));
  fake("vok-display-live", getpid(), sizeof(SharedState));
  fake("vok-display-short", gone, 100);
  fake("other-file", gone, sizeof(SharedState));
  run_headless(PROBE_PATH, {}, "a", "", {"XDG_RUNTIME_DIR=" + runtime});
  // Only the file with the right name prefix, the full size and a dead owner may go; each of the
  // other three fails one of these conditions.
  EXPECT_NE(access((runtime + "/vok-display-gone").c_str(), F_OK), 0);
  EXPECT_EQ(access((runtime + "/vok-display-live").c_str(), F_OK), 0);
  EXPECT_EQ(access((runtime + "/vok-display-short").c_str(), F_OK), 0);
  EXPECT_EQ(access((runtime + "/other-file").c_str(), F_OK), 0);
  std::system(("rm -rf '" + runtime + "'").c_str());
}

TEST(HeadlessRun, RelativeFileNamesHoldAfterAChangeOfDirectory) {
  const std::string dir = make_temp_dir("vok-relative");
  ASSERT_FALSE(dir.empty());
  // The c moves the probe to the root directory before <SNAP>, yet the snapshot must still land in
  // the directory where the run began.
  const HeadlessResult r =
      run_headless(PROBE_PATH, {}, "ac<SNAP>q", dir, {"VOK_SNAPSHOT=snaps", "VOK_DRIVE_C=/"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const auto snaps = parse_snapshots(read_file(dir + "/snaps"));
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_TRUE(snaps[0].contains("parent: 61"));
  std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(HeadlessRun, BadSettingsAreRefusedAtTheStart) {
  const struct {
    const char* keys;
    std::vector<std::string> env;
    const char* message;
  } cases[] = {
      {"a<NOKEY>", {}, "unknown key <NOKEY>"},
      {"ab\n<ENTER", {}, "line 2"},
      {"", {"VOK_KEYS=/nonexistent/keys"}, "cannot read the key file"},
      {"", {"VOK_DISPLAY=vga"}, "unknown VOK_DISPLAY"},
  };
  for (const auto& c : cases) {
    const HeadlessResult r = run_headless(PROBE_PATH, {}, c.keys, "", c.env);
    // The probe returns 1 when platform_start fails, before it writes anything or reads a key.
    EXPECT_EQ(r.exit_code, 1) << c.keys;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_TRUE(r.snapshots.empty());
  }
}

TEST(HeadlessRun, MouseCanBeSwitchedOff) {
  EXPECT_EQ(trimmed(top(run_headless(PROBE_PATH, {}, "m").last())), "parent: mouse");
  EXPECT_EQ(trimmed(top(run_headless(PROBE_PATH, {}, "m", "", {"VOK_MOUSE=off"}).last())),
            "parent: nomouse");
}

TEST(HeadlessRun, AnExitCodeThatCouldNotBeReadIsNoSuccess) {
  // With SIGCHLD ignored the system reaps the program itself.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGCHLD, &ignore, &old);
  // Q would end the probe with 5, but no status is left to collect, so the result must be -1
  // rather than a code that looks real.
  const HeadlessResult r = run_headless(PROBE_PATH, {}, "Q");
  // Restored before the check, since later tests need the exit codes of their own children.
  sigaction(SIGCHLD, &old, nullptr);
  EXPECT_EQ(r.exit_code, -1);
}

TEST(StdioConsole, StandardInputAndOutputStandInForTheDisplay) {
  FILE* p = popen("printf 'a\\nb' | VOK_DISPLAY=headless '" PROBE_PATH "' s", "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int status = pclose(p);
  // Line feed reads as Enter, the bell is rung as 07h, the end of the input
  // ends the program as the end of the keys does.
  EXPECT_EQ(out, "parent: 61 0D\a");
  // A shell pipeline ends with the status of its last command, here the probe.
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST(SnapshotParser, ReadsWhatIsThereAndSkipsTheRest) {
  std::string text = "garbage\n=== snapshot 4 mode 1 cursor 2 3\n";
  // Each row opens with two characters of three bytes each, so the checks below fail if columns
  // are counted in bytes.
  for (int i = 0; i < 25; ++i) text += "╔═" + std::to_string(i) + "\n";
  text += "=== snapshot 5 mode 3 cursor 0 0\nonly one row\n=== attributes\n1E70\n";
  const auto snaps = parse_snapshots(text);
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_EQ(snaps[0].number, 4);
  EXPECT_EQ(snaps[0].mode, 1);
  EXPECT_EQ(snaps[0].cursor_row, 2);
  EXPECT_EQ(snaps[0].cursor_col, 3);
  EXPECT_EQ(snaps[0].rows.size(), 25u);
  EXPECT_EQ(snaps[0].cells(24, 1, 3), "═24");
  // Row 24 has four cells, so nine cells from column 3 give only the last digit, and column 4
  // gives nothing.
  EXPECT_EQ(snaps[0].cells(24, 3, 9), "4");
  EXPECT_EQ(snaps[0].cells(24, 4, 1), "");
  EXPECT_EQ(snaps[0].attr(0, 0), -1);
  EXPECT_EQ(snaps[1].rows.size(), 1u);
  // "1E70" holds two cells, 1E and 70; a cell beyond them, or a snapshot without attributes, reads
  // as -1.
  EXPECT_EQ(snaps[1].attr(0, 1), 0x70);
  EXPECT_EQ(snaps[1].attr(0, 2), -1);
  EXPECT_TRUE(snaps[1].contains("one"));
}

}  // namespace
