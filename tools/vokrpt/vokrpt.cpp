// vokrpt [--table FILE] [--invoice INV] SCRIPT [RECORD]: runs one report
// script in the current directory against one parcel, with standard output
// as the console and standard input as the keyboard.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbase/table_face.h"
#include "desk/desk.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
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

// Ends the process with status 2, so callers need no return after it. Every call in main comes
// before platform_start, so no started platform is left open.
[[noreturn]] void usage_error(const std::string& text) {
  std::fprintf(stderr, "vokrpt: %s\n", text.c_str());
  std::fprintf(stderr, "usage: vokrpt [--table FILE] [--invoice INV] SCRIPT [RECORD]   (vokrpt --help tells more)\n");
  std::exit(2);
}

// The cast to unsigned char matters: toupper is undefined for a negative char, which bytes above
// 127 can be.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Strips blanks only, not tabs or line ends. An all-blank string gives an empty one.
std::string trimmed(std::string s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// The parcel table of the desk: VOK.DBF in the data directory of VOKSYS.DBF.
bool desk_table(std::string* table) {
  SystemSettings settings;
  // On failure *table stays untouched, and main then asks for --table.
  if (read_settings("VOKSYS.DBF", &settings) != 0) return false;
  *table = data_paths(settings.data_dir).today;
  return true;
}

// The invoice index beside a parcel table: the history's NAMEINV.NDX, or the
// today table's NAME.NDX.
std::string invoice_index(const std::string& table) {
  std::string base = table;
  // The suffix is matched in any case and cut off: DATA\VOKH.DBF becomes DATA\VOKH, so
  // DATA\VOKHINV.NDX is tried first and DATA\VOKH.NDX is the fallback. The fallback is returned
  // unchecked; a missing file shows up when find_invoice opens it.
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
  // The key is built to the index's own type and length, since the search compares in that form.
  // An invoice that cannot be made into a key is reported like one not found, and a record below 1
  // is refused because 0 is this function's failure result.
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
  // Both path styles and a drive colon are cut off and the rest is upper-cased, so
  // C:\VOK\standard.ups gives STANDARD.UPS and the result UPS. The caller compares against this
  // upper-case form.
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
  // Record 0 can come from the command line; it has no parcel to look up, so it ends here as
  // empty.
  if (t.open(table.c_str()) != DB_OK || record < 1) return "";
  std::vector<char> image = t.blank_image();
  uint8_t deleted = 0;
  char value[16] = {};
  // The order counts: get takes the field out of the image that read has just filled.
  if (t.read(static_cast<uint32_t>(record), image.data(), &deleted) != DB_OK ||
      t.get("SHIPPED", 3, value, image.data()) != DB_OK)
    return "";
  return trimmed(value);
}

// Tells on standard error what failed; true when the run counts as failed.
bool report_failures(const std::string& script, const ReportOutcome& o) {
  // The two failures are independent; a run with both gets a line for each.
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
      // An empty value is refused because an empty table or invoice means "not given" further
      // down. The ++i consumes the value so that the loop does not take it for SCRIPT. A repeated
      // option keeps its last value.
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
    // Refuses text without digits, trailing characters such as 12x, and numbers outside 0 to
    // 2147483647. The upper bound keeps the cast to int32_t at run_report lossless.
    if (end == plain[1].c_str() || *end != 0 || record < 0 || record > 2147483647L)
      usage_error("RECORD must be a record number, not '" + plain[1] + "'");
  }
  if (!invoice.empty()) {
    std::string where = table;
    if (where.empty() && !desk_table(&where)) {
      std::fprintf(stderr, "vokrpt: VOKSYS.DBF: the data directory cannot be read; give --table FILE\n");
      return 1;
    }
    // The lookup runs before platform_start, so its failure can return directly without
    // platform_end.
    record = find_invoice(where, invoice);
    if (record == 0) return 1;
    // The script must work on the very table the record number was found in; the same number in
    // another table would be a different parcel. Without --table this turns the desk's table into
    // an explicit choice.
    table = where;
  }

  if (platform_start("vokrpt", ConsoleKind::Stdio) != 0) return 1;
  ReportIo io = report_default_io();
  // Empty when neither --table nor --invoice was given; the script then uses the table it names
  // itself.
  io.data_table = table;
  // Keys come from standard input, a terminal one key at a time; at its
  // end an ASK or PAUSE goes on instead of waiting.
  io.key = kbd_read;
  ReportOutcome outcome;
  int status = run_report(script.c_str(), static_cast<int32_t>(record), io, &outcome);
  // Pushes out the script's console text before anything goes to standard error; with standard
  // output redirected it could otherwise appear after the messages. No return may be placed
  // between platform_start and platform_end.
  std::fflush(stdout);
  platform_end();
  // A nonzero status means the script did not start, and outcome.detail holds the path that was
  // tried. The error_code form of absolute reports failure instead of throwing, and the raw path
  // is printed in that case.
  if (status != 0) {
    std::error_code ec;
    const std::string looked_for = std::filesystem::absolute(outcome.detail, ec).string();
    std::fprintf(stderr, "vokrpt: %s: %s (looked for %s)\n", script.c_str(), outcome.message.c_str(),
                 ec ? outcome.detail.c_str() : looked_for.c_str());
    return 1;
  }
  // The result is kept until the end, so the carrier check below still runs after a failed script.
  // Its warning never changes the exit code.
  bool failed = report_failures(script, outcome);
  const std::string carrier = script_carrier(script);
  if (!carrier.empty() && !outcome.table.empty()) {
    // Uses the table the run reports, because the local table may be empty when the script chose
    // its own. An unreadable record gives an empty carrier and so no warning.
    const std::string shipped = shipped_by(outcome.table, record);
    if (!shipped.empty() && upper(shipped) != carrier)
      std::fprintf(stderr, "vokrpt: warning: %s is a script for carrier %s, but parcel %ld of %s is shipped by %s\n",
                   script.c_str(), carrier.c_str(), record, outcome.table.c_str(), shipped.c_str());
  }
  return failed ? 1 : 0;
}
