// vokrpt as a report author uses it: a script, a record number, the console
// on standard output and keys from standard input.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "report_support.h"

namespace report_test {
namespace {

struct Outcome {
  int code = -1;
  std::string out;
};

// Runs vokrpt with `args` in the current directory, `input` on its
// standard input; standard error is kept apart.
Outcome vokrpt(const std::string& args, const std::string& input = "") {
  const char* bin = std::getenv("VOK_BIN");
  std::string exe = std::string(bin ? bin : ".") + "/vokrpt";
  write_file("stdin.txt", input);
  std::string cmd = "env -u COMSPEC '" + exe + "' " + args + " < stdin.txt 2>stderr.txt";
  Outcome o;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return o;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.out.append(buf, n);
  int status = pclose(p);
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

class VokrptTest : public ReportTest {};

TEST_F(VokrptTest, RunsAScriptOnTheGivenRecord) {
  make_parcels();
  write_file("LABEL.RPT", "SET DATA TO PARCEL.DBF PRINT DATA NAME 10 TRIM NL PRINT DATA CITY 10 TRIM }");
  Outcome o = vokrpt("LABEL.RPT 2");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "JONES\r\nDENVER" + std::string(kDone));
  o = vokrpt("LABEL.RPT");
  EXPECT_EQ(o.out, "SMITH\r\nBOSTON" + std::string(kDone));
  o = vokrpt("LABEL.RPT 9");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "\nNo Data in File!\n" + std::string(kBad) + kDone);
}

TEST_F(VokrptTest, KeysComeFromStandardInput) {
  write_file("ASK.RPT",
             "SET VARIABLE A C 10 0 ASK \"Who?\" INTO THE VARIABLE CALLED A PRINT VARIABLE A 10 TRIM "
             "PAUSE \"Next\" PRINT TEXT \"!\" }");
  Outcome o = vokrpt("ASK.RPT", "bob\r ");
  EXPECT_EQ(o.out, "\nWho?bob\nbob\nNext\n!" + std::string(kDone));
  // Each line of piped input answers one ASK, whatever its line end.
  write_file("TWO.RPT",
             "SET VARIABLE A C 10 0 SET VARIABLE B C 10 0 SET VARIABLE C C 10 0 "
             "ASK \"A?\" INTO THE VARIABLE CALLED A ASK \"B?\" INTO THE VARIABLE CALLED B "
             "ASK \"C?\" INTO THE VARIABLE CALLED C PRINT VARIABLE A 10 TRIM PRINT TEXT \",\" "
             "PRINT VARIABLE B 10 TRIM PRINT TEXT \",\" PRINT VARIABLE C 10 TRIM }");
  o = vokrpt("TWO.RPT", "bob\nann\r\ncy\r");
  EXPECT_EQ(o.out, "\nA?bob\n\nB?ann\n\nC?cy\nbob,ann,cy" + std::string(kDone));
  // Input that has ended answers nothing and the run still ends properly.
  o = vokrpt("ASK.RPT");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "\nWho?\n\nNext\n!" + std::string(kDone));
}

// vokrpt on a terminal (a pseudo-terminal here): the screen it shows and
// keys typed on cue.
class TerminalSession {
 public:
  explicit TerminalSession(const char* script) {
    const char* bin = std::getenv("VOK_BIN");
    std::string exe = std::string(bin ? bin : ".") + "/vokrpt";
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      execl(exe.c_str(), "vokrpt", script, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~TerminalSession() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool started() const { return pid_ > 0; }
  // Reads until `want` has appeared (at most a few seconds).
  bool wait_for(const std::string& want) {
    for (int i = 0; i < 50 && out.find(want) == std::string::npos; ++i) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out.find(want) != std::string::npos;
  }
  // Waits for the program's end; true when it left the terminal in the
  // line mode with echo that it found.
  bool ended_in_line_mode() {
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return false;
    pid_ = -1;
    termios t{};
    return tcgetattr(master_, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_iflag & ICRNL);
  }
  void type(const std::string& keys) { EXPECT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
  std::string out;

 private:
  int master_ = -1;
  pid_t pid_ = -1;
};

// On a terminal a key is taken as it is pressed and not echoed by the
// terminal: PAUSE goes on at one key without Enter, the prompt of ASK is
// shown before it waits, and the answer appears once, as ASK shows it.  An
// arrow key is an extended key, not Esc followed by letters.
TEST_F(VokrptTest, KeysFromATerminalComeOneAtATime) {
  write_file("TTY.RPT",
             "SET VARIABLE A C 10 0 PAUSE \"Go\" ASK \"Who?\" INTO THE VARIABLE CALLED A "
             "PRINT TEXT \"[\" PRINT VARIABLE A 10 TRIM PRINT TEXT \"]\" }");
  {
    TerminalSession t("TTY.RPT");
    ASSERT_TRUE(t.started());
    EXPECT_TRUE(t.wait_for("Go")) << t.out;
    t.type("\x1b[A");
    EXPECT_TRUE(t.wait_for("Who?")) << t.out;
    t.type("bob\x1b[Db\x7f\r");
    EXPECT_TRUE(t.wait_for("Job Complete...")) << t.out;
    EXPECT_NE(t.out.find("Who?bobb\b \b\r\n[bob]"), std::string::npos) << t.out;
    EXPECT_TRUE(t.ended_in_line_mode());
  }
  // A lone Esc at the PAUSE ends the run.
  TerminalSession t("TTY.RPT");
  ASSERT_TRUE(t.started());
  EXPECT_TRUE(t.wait_for("Go")) << t.out;
  t.type("\x1b");
  EXPECT_TRUE(t.wait_for("Job Complete...")) << t.out;
  EXPECT_EQ(t.out.find("Who?"), std::string::npos) << t.out;
}

// A command run from the script gets the terminal in its own line mode with
// echo; the keys come one at a time again afterwards.
TEST_F(VokrptTest, RunDosOnATerminalHandsOverTheLineMode) {
  write_file("STTY.RPT", "RUN DOS \"stty -a > modes.txt\" PAUSE \"Go\" }");
  TerminalSession t("STTY.RPT");
  ASSERT_TRUE(t.started());
  EXPECT_TRUE(t.wait_for("Go")) << t.out;
  const std::string modes = read_file("modes.txt");
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
  EXPECT_EQ(modes.find("-echo "), std::string::npos) << modes;
  t.type("x");
  EXPECT_TRUE(t.wait_for("Job Complete...")) << t.out;
  EXPECT_TRUE(t.ended_in_line_mode());
}

TEST_F(VokrptTest, RunDosUsesTheShellWithoutComspec) {
  write_file("DOS.RPT", "RUN DOS \"echo from-shell > shell.txt\" }");
  Outcome o = vokrpt("DOS.RPT");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(read_file("shell.txt"), "from-shell\n");
}

// An empty command line runs nothing: no interactive shell reads the keys.
TEST_F(VokrptTest, RunDosWithAnEmptyStringRunsNothing) {
  write_file("DOS.RPT", "RUN DOS \"\" RUN DOS \"   \" PRINT TEXT \"after\" }");
  Outcome o = vokrpt("DOS.RPT", "touch ran.txt\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "after" + std::string(kDone));
  EXPECT_FALSE(std::filesystem::exists("ran.txt"));
}

TEST_F(VokrptTest, ExitCodesAndHelp) {
  Outcome o = vokrpt("NOPE.RPT");
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "Report file not found!\n");
  write_file("EMPTY.RPT", "");
  EXPECT_EQ(vokrpt("EMPTY.RPT").code, 1);
  EXPECT_EQ(vokrpt("").code, 2);
  EXPECT_EQ(vokrpt("X.RPT abc").code, 2);
  o = vokrpt("--help");
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.out.find("usage: vokrpt SCRIPT [RECORD]"), std::string::npos);
  EXPECT_NE(o.out.find("label script"), std::string::npos);
}

}  // namespace
}  // namespace report_test
