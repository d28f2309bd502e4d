// vokrpt [--table FILE] [--invoice INV] SCRIPT [RECORD]: runs one report
// script in the current directory against one parcel, with standard output
// as the console and standard input as the keyboard.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "dbase/table_face.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "platform/terminal_keys.h"
#include "report/report.h"
#include "setup/settings.h"

namespace {

void usage() {
  std::printf(
               "usage: vokrpt [--table FILE] [--invoice INV] SCRIPT [RECORD]\n"
               "\n"
               "Runs the report script SCRIPT (for example STANDARD.UPS) from the current\n"
               "directory against one parcel, as a label print does, so that a label\n"
               "script can be tried on a stored parcel without entering one.  Console\n"
               "output (\"CON\") and messages go to standard output, keys for ASK and\n"
               "PAUSE are read from standard input (one line answers one ASK).  A script\n"
               "that says SET PRINTER PRN sends its output to the printer (VOK_PRINTER\n"
               "may name a command or a file instead of lp).\n"
               "\n"
               "  RECORD         the parcel's record number (default 1)\n"
               "  --invoice INV  the parcel with invoice INV, found through the table's\n"
               "                 invoice index (NAME.NDX or NAMEINV.NDX beside NAME.DBF)\n"
               "  --table FILE   the parcel table the script works on, in place of the one\n"
               "                 it names (DATA\\VOKH.DBF reprints from the history); without\n"
               "                 it --invoice looks in VOK.DBF of the data directory\n"
               "\n"
               "A script of one carrier (STANDARD.UPS) run against a parcel shipped by\n"
               "another gets a warning on standard error.\n"
               "\n"
               "Exit codes: 0 the script ran to its end; 1 it could not start, ended on\n"
               "an error message of the report language (a missing record or carrier\n"
               "among them), or its printer output could not be handed over (a line on\n"
               "standard error says what failed); 2 usage error.\n");
}

// Keys from a pipe or file: one byte a key, -1 once the input has ended, so
// an ASK or PAUSE with nothing more to read goes on instead of waiting.  A
// line end (LF, CR or CR LF) is the Enter key, so each line answers one ASK.
int key_from_stream() {
  static bool after_cr = false;
  std::fflush(stdout);  // the prompt is out before the key is read
  unsigned char c = 0;
  for (;;) {
    ssize_t n = read(0, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) return -1;
    bool pair = after_cr && c == '\n';
    after_cr = c == '\r';
    if (pair) continue;
    return c == '\n' ? '\r' : c;
  }
}

// A terminal on standard input gives its keys one at a time and without
// echo while the script runs, as a keyboard does: PAUSE goes on at one key,
// and ASK shows the answer itself.  Enter arrives as CR, and the terminal's
// escape sequences become the PC's extended keys (0 and a scan code), so an
// arrow key neither ends a PAUSE as Esc nor types letters into an answer.
// The terminal's own settings come back for RUN DOS and at every exit.
termios g_cooked;
bool g_keyboard_mode = false;

void terminal_cooked() {
  if (g_keyboard_mode) tcsetattr(0, TCSANOW, &g_cooked);
  g_keyboard_mode = false;
}

void terminal_keyboard() {
  termios t = g_cooked;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(0, TCSANOW, &t) == 0) g_keyboard_mode = true;
}

void on_stop_signal(int sig) {
  terminal_cooked();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

int key_from_terminal() {
  static TermKeyState state;
  static std::string bytes;    // read, not yet decoded
  static std::deque<int> keys;  // decoded, not yet taken
  std::fflush(stdout);
  while (keys.empty()) {
    // The rest of a sequence follows at once; a lone ESC is the Escape key.
    bool final = false;
    if (!bytes.empty()) {
      pollfd p{0, POLLIN, 0};
      final = poll(&p, 1, 50) <= 0;
    }
    if (!final) {
      char buf[64];
      ssize_t n = read(0, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      bytes.append(buf, static_cast<size_t>(n));
    }
    std::vector<InputEvent> events;
    size_t used = term_decode(state, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), final, events);
    bytes.erase(0, final ? bytes.size() : used);
    for (const InputEvent& ev : events) {
      if (ev.kind != InputEvent::Key) continue;
      for (int i = 0; i < ev.count && i < 2; ++i) keys.push_back(ev.bytes[i]);
    }
  }
  int k = keys.front();
  keys.pop_front();
  return k;
}

[[noreturn]] void usage_error(const std::string& text) {
  std::fprintf(stderr, "vokrpt: %s\n", text.c_str());
  std::fprintf(stderr, "usage: vokrpt [--table FILE] [--invoice INV] SCRIPT [RECORD]   (vokrpt --help tells more)\n");
  std::exit(2);
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string trimmed(std::string s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// The parcel table of the desk: VOK.DBF in the data directory of VOKSYS.DBF.
bool desk_table(std::string* table) {
  SystemSettings settings;
  if (read_settings("VOKSYS.DBF", &settings) != 0) return false;
  std::string dir = settings.data_dir.substr(0, settings.data_dir.find(' '));
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  *table = dir + "VOK.DBF";
  return true;
}

// The invoice index beside a parcel table: the history's NAMEINV.NDX, or the
// today table's NAME.NDX.
std::string invoice_index(const std::string& table) {
  std::string base = table;
  if (base.size() > 4 && upper(base.substr(base.size() - 4)) == ".DBF") base.resize(base.size() - 4);
  if (dos_exists(base + "INV.NDX")) return base + "INV.NDX";
  return base + ".NDX";
}

// The record number of the parcel with `invoice`, or 0 after a message.
long find_invoice(const std::string& table, const std::string& invoice) {
  const std::string index = invoice_index(table);
  DbTable t;
  if (t.open(table.c_str()) != DB_OK) {
    std::fprintf(stderr, "vokrpt: %s: cannot be opened\n", table.c_str());
    return 0;
  }
  DbIndex x;
  if (x.open(index.c_str()) != DB_OK) {
    std::fprintf(stderr, "vokrpt: %s: the invoice index cannot be opened\n", index.c_str());
    return 0;
  }
  char key[kMaxKeyLength + 1] = {};
  int32_t record = 0;
  if (make_field_key(invoice, 'C', x.numeric(), x.key_length(), key) != 0 || x.find(key, &record) != 0 ||
      record < 1) {
    std::fprintf(stderr, "vokrpt: %s: no parcel with invoice %s\n", table.c_str(), invoice.c_str());
    return 0;
  }
  return record;
}

// The carrier a script is written for: the code after "STANDARD.",
// "CUSTOM.", "OTHER." or "CODTAG." in its name, else empty.
std::string script_carrier(const std::string& script) {
  size_t slash = script.find_last_of("/\\:");
  std::string name = upper(slash == std::string::npos ? script : script.substr(slash + 1));
  for (const char* kind : {"STANDARD.", "CUSTOM.", "OTHER.", "CODTAG."}) {
    size_t n = std::strlen(kind);
    if (name.compare(0, n, kind) == 0) return trimmed(name.substr(n));
  }
  return "";
}

// SHIPPED of the record, or empty when it cannot be read.
std::string shipped_by(const std::string& table, long record) {
  DbTable t;
  if (t.open(table.c_str()) != DB_OK || record < 1) return "";
  std::vector<char> image = t.blank_image();
  uint8_t deleted = 0;
  char value[16] = {};
  if (t.read(static_cast<uint32_t>(record), image.data(), &deleted) != DB_OK ||
      t.get("SHIPPED", 3, value, image.data()) != DB_OK)
    return "";
  return trimmed(value);
}

// Tells on standard error what failed; true when the run counts as failed.
bool report_failures(const std::string& script, const ReportOutcome& o) {
  if (o.script_error) {
    std::string line = "vokrpt: " + script + ": " + o.message;
    if (!o.detail.empty()) line += " (" + o.detail + ")";
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  if (o.printer_failed) {
    std::fprintf(stderr, "vokrpt: %s: printer output not sent: %s\n", script.c_str(),
                 o.printer_error.empty() ? "unknown error" : o.printer_error.c_str());
  }
  return o.script_error || o.printer_failed;
}

}  // namespace

int main(int argc, char** argv) {
  std::string table, invoice;
  std::vector<std::string> plain;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      usage();
      return 0;
    }
    if (a == "--table" || a == "--invoice") {
      if (i + 1 >= argc || argv[i + 1][0] == 0) usage_error(a + " needs a value");
      (a == "--table" ? table : invoice) = argv[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      usage_error("unknown option " + a);
    } else {
      plain.push_back(a);
    }
  }
  if (plain.empty() || plain.size() > 2 || plain[0].empty()) usage_error("give one SCRIPT and at most one RECORD");
  if (plain.size() == 2 && !invoice.empty()) usage_error("give either RECORD or --invoice, not both");
  const std::string script = plain[0];
  long record = 1;
  if (plain.size() == 2) {
    char* end = nullptr;
    record = std::strtol(plain[1].c_str(), &end, 10);
    if (end == plain[1].c_str() || *end != 0 || record < 0 || record > 2147483647L)
      usage_error("RECORD must be a record number, not '" + plain[1] + "'");
  }
  if (!invoice.empty()) {
    std::string where = table;
    if (where.empty() && !desk_table(&where)) {
      std::fprintf(stderr, "vokrpt: VOKSYS.DBF: the data directory cannot be read; give --table FILE\n");
      return 1;
    }
    record = find_invoice(where, invoice);
    if (record == 0) return 1;
    table = where;
  }

  if (platform_start("vokrpt", ConsoleKind::Stdio) != 0) return 1;
  ReportIo io = report_default_io();
  io.data_table = table;
  if (!isatty(0)) {
    io.key = key_from_stream;
  } else if (tcgetattr(0, &g_cooked) == 0) {
    std::atexit(terminal_cooked);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, on_stop_signal);
    terminal_keyboard();
    io.key = key_from_terminal;
    auto shell = io.shell;
    io.shell = [shell](const std::string& command) {
      terminal_cooked();
      shell(command);
      terminal_keyboard();
    };
  }
  ReportOutcome outcome;
  int status = run_report(script.c_str(), static_cast<int32_t>(record), io, &outcome);
  std::fflush(stdout);
  terminal_cooked();
  platform_end();
  if (status != 0) {
    std::error_code ec;
    const std::string looked_for = std::filesystem::absolute(outcome.detail, ec).string();
    std::fprintf(stderr, "vokrpt: %s: %s (looked for %s)\n", script.c_str(), outcome.message.c_str(),
                 ec ? outcome.detail.c_str() : looked_for.c_str());
    return 1;
  }
  bool failed = report_failures(script, outcome);
  const std::string carrier = script_carrier(script);
  if (!carrier.empty() && !outcome.table.empty()) {
    const std::string shipped = shipped_by(outcome.table, record);
    if (!shipped.empty() && upper(shipped) != carrier)
      std::fprintf(stderr, "vokrpt: warning: %s is a script for carrier %s, but parcel %ld of %s is shipped by %s\n",
                   script.c_str(), carrier.c_str(), record, outcome.table.c_str(), shipped.c_str());
  }
  return failed ? 1 : 0;
}
