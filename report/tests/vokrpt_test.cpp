// vokrpt as a report author uses it: a script, a record number, the console
// on standard output and keys from standard input.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "dbase/table_face.h"
#include "report_support.h"

namespace report_test {
namespace {

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs vokrpt with `args` in the current directory, `input` on its
// standard input and `env` (NAME=value ...) in its environment; standard
// error is kept apart.
Outcome vokrpt(const std::string& args, const std::string& input = "", const std::string& env = "") {
  const char* bin = std::getenv("VOK_BIN");
  std::string exe = std::string(bin ? bin : ".") + "/vokrpt";
  write_file("stdin.txt", input);
  std::string cmd = "env -u COMSPEC " + env + " '" + exe + "' " + args + " < stdin.txt 2>stderr.txt";
  Outcome o;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return o;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.out.append(buf, n);
  int status = pclose(p);
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.err = read_file("stderr.txt");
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
  EXPECT_EQ(o.code, 1);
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

// Exit codes, with what the console shows and the line on standard error.
TEST_F(VokrptTest, ExitCodesAndMessages) {
  make_parcels();
  make_carriers();
  write_file("LABEL.RPT", "SET DATA TO PARCEL.DBF PRINT DATA NAME 10 TRIM }");
  write_file("EMPTY.RPT", "");
  write_file("BAD.RPT", "PRINT");
  write_file("NOEND.RPT", "PRINT TEXT \"x\"");
  write_file("CAR.RPT", "SET VARIABLE SNAME C 32 0 SET CARRIER XYZ }");
  write_file("PRN.RPT", "SET PRINTER PRN PRINT TEXT \"x\" }");
  write_file("ESC.RPT", "PAUSE \"Go\" PRINT TEXT \"after\" }");
  struct Row {
    const char* what;
    std::string args, env;
    int code;
    std::string out, err;  // fragments; an empty `err` means nothing on standard error
  };
  const std::vector<Row> rows = {
      {"a run to its end", "LABEL.RPT 2", "", 0, "JONES", ""},
      {"Esc at a PAUSE ends the run without error", "ESC.RPT", "", 0, "\nGo\n" + std::string(kDone), ""},
      {"no such script", "NOPE.RPT", "", 1, "Report file not found!\n",
       "vokrpt: NOPE.RPT: Report file not found! (looked for " + dir_ + "/NOPE.RPT)"},
      {"empty script", "EMPTY.RPT", "", 1, "No Report Data Found!", "EMPTY.RPT: No Report Data Found!"},
      {"no such record", "LABEL.RPT 99", "", 1, "\nNo Data in File!\n",
       "vokrpt: LABEL.RPT: No Data in File! (PARCEL.DBF: no record 99 (3 records))"},
      {"carrier not in the carrier table", "CAR.RPT", "", 1, "\nCARRIER not found!\n",
       "vokrpt: CAR.RPT: CARRIER not found! (VOKCAR.DBF: no carrier XYZ)"},
      {"malformed script", "BAD.RPT", "", 1, "\nBad PRINT Command!\n", "vokrpt: BAD.RPT: Bad PRINT Command!"},
      {"script without its end mark", "NOEND.RPT", "", 1, kUnexpected, "NOEND.RPT: Unexpected End Of Report!"},
      {"printer command fails", "PRN.RPT", "VOK_PRINTER=false", 1, "\nPrinter Output Not Sent!\n",
       "vokrpt: PRN.RPT: printer output not sent: false: exit status 1"},
      {"printer file cannot be written", "PRN.RPT", "VOK_PRINTER=" + dir_ + "/no/such/dir", 1,
       "\nPrinter Output Not Sent!\n", "printer output not sent: " + dir_ + "/no/such/dir: No such file or directory"},
      {"invoice not in the index", "--table PARCEL.DBF --invoice NOPE LABEL.RPT", "", 1, "",
       "vokrpt: PARCEL.DBF: no parcel with invoice NOPE"},
      {"invoice without settings or table", "--invoice A1001 LABEL.RPT", "", 1, "",
       "vokrpt: VOKSYS.DBF: the data directory cannot be read; give --table FILE"},
      {"no script", "", "", 2, "", "usage: vokrpt"},
      {"record that is no number", "LABEL.RPT abc", "", 2, "", "RECORD must be a record number, not 'abc'"},
      {"unknown option", "-v LABEL.RPT", "", 2, "", "vokrpt: unknown option -v"},
      {"option without its value", "LABEL.RPT --table", "", 2, "", "vokrpt: --table needs a value"},
      {"record and invoice both", "--invoice A1001 LABEL.RPT 2", "", 2, "", "either RECORD or --invoice"},
      {"help", "--help", "", 0, "usage: vokrpt [--table FILE] [--invoice INV] SCRIPT [RECORD]", ""},
  };
  ASSERT_EQ(ndx_create("PARCEL.NDX", "INVOICE", 13, 'C'), 0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Outcome o = vokrpt(r.args, "\x1b", r.env);
    EXPECT_EQ(o.code, r.code);
    EXPECT_NE(o.out.find(r.out), std::string::npos) << o.out;
    if (r.err.empty()) {
      EXPECT_EQ(o.err, "");
    } else {
      EXPECT_NE(o.err.find(r.err), std::string::npos) << o.err;
      if (r.code == 1) {
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << "one line: " << o.err;
      }
    }
  }
  Outcome o = vokrpt("--help");
  EXPECT_NE(o.out.find("Exit codes: 0"), std::string::npos);
  EXPECT_NE(o.out.find("label"), std::string::npos);
}

// Builds an index on INVOICE for `table`, as the desk keeps one.
void index_invoices(const char* table, const char* index) {
  ASSERT_EQ(ndx_create(index, "INVOICE", 13, 'C'), 0);
  DbTable t;
  ASSERT_EQ(t.open(table), 0);
  DbIndex x;
  ASSERT_EQ(x.open(index), 0);
  std::vector<char> image = t.blank_image();
  for (uint32_t r = 1; r <= t.count(); ++r) {
    uint8_t deleted = 0;
    ASSERT_EQ(t.read(r, image.data(), &deleted), 0);
    char key[14] = {};
    std::memcpy(key, image.data(), 13);  // INVOICE is the first field
    ASSERT_EQ(x.add(key, static_cast<int32_t>(r)), 0);
  }
}

// --invoice finds the parcel through the invoice index, --table runs the
// script against another table (a reprint from the history): the label is
// the one printed for that parcel by its record number.
TEST_F(VokrptTest, InvoiceAndTablePickTheParcel) {
  std::vector<Column> cols = {{"INVOICE", 'C', 13, 0}, {"NAME", 'C', 30, 0}, {"SHIPPED", 'C', 3, 0}};
  std::filesystem::create_directory("DATA");
  make_table("DATA/VOK.DBF", cols,
             {{{"INVOICE", "T100"}, {"NAME", "TODAY ONE"}, {"SHIPPED", "UPS"}},
              {{"INVOICE", "T200"}, {"NAME", "TODAY TWO"}, {"SHIPPED", "UPS"}}});
  index_invoices("DATA/VOK.DBF", "DATA/VOK.NDX");
  make_table("DATA/VOKH.DBF", cols,
             {{{"INVOICE", "H100"}, {"NAME", "OLD ONE"}, {"SHIPPED", "UPS"}},
              {{"INVOICE", "H200"}, {"NAME", "OLD TWO"}, {"SHIPPED", "RPS"}},
              {{"INVOICE", "H300"}, {"NAME", "OLD THREE"}, {"SHIPPED", "UPS"}}});
  index_invoices("DATA/VOKH.DBF", "DATA/VOKHINV.NDX");
  make_table("VOKSYS.DBF", {{"D_CARRIER", 'C', 3, 0}, {"DATA_DIR", 'C', 40, 0}}, {{{"D_CARRIER", "UPS"}, {"DATA_DIR", "DATA\\"}}});
  write_file("STANDARD.UPS", "SET DATA TO DATA\\VOK.DBF PRINT DATA INVOICE 13 TRIM PRINT TEXT \" \" PRINT DATA NAME 30 TRIM }");

  // The today table of the settings' data directory.
  Outcome by_number = vokrpt("STANDARD.UPS 2");
  Outcome by_invoice = vokrpt("--invoice T200 STANDARD.UPS");
  EXPECT_EQ(by_invoice.code, 0) << by_invoice.err;
  EXPECT_EQ(by_invoice.out, "T200 TODAY TWO" + std::string(kDone));
  EXPECT_EQ(by_invoice.out, by_number.out);

  // The history instead of the table the script names.
  Outcome reprint = vokrpt("--table DATA\\\\VOKH.DBF --invoice H300 STANDARD.UPS");
  EXPECT_EQ(reprint.code, 0) << reprint.err;
  EXPECT_EQ(reprint.out, "H300 OLD THREE" + std::string(kDone));
  EXPECT_EQ(reprint.err, "");
  Outcome third = vokrpt("--table DATA/VOKH.DBF STANDARD.UPS 3");
  EXPECT_EQ(third.out, reprint.out);

  // A UPS script on a parcel shipped by RPS prints, with a warning.
  Outcome other = vokrpt("--table DATA/VOKH.DBF --invoice H200 STANDARD.UPS");
  EXPECT_EQ(other.code, 0);
  EXPECT_EQ(other.out, "H200 OLD TWO" + std::string(kDone));
  EXPECT_NE(other.err.find("warning: STANDARD.UPS is a script for carrier UPS, but parcel 2 of DATA/VOKH.DBF is shipped by RPS"),
            std::string::npos)
      << other.err;
}

}  // namespace
}  // namespace report_test
