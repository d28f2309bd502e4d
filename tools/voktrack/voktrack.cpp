// voktrack: reads each number against the courier definitions and says what
// it is, as text for a person or as CSV.
#include "tools/voktrack/voktrack.h"

#include <cstdio>
#include <string>
#include <vector>

#include "tools/vokdb/csv.h"
#include "tracking/tracking.h"

namespace {

const char kHelp[] =
    "usage: voktrack [--csv] NUMBER...\n"
    "\n"
    "Tells for each tracking number the courier and scheme it belongs to,\n"
    "whether its check digit holds, its parts (shipper, service type, package\n"
    "serial, as the courier definitions name them) and its tracking address.\n"
    "Blanks in a number are ignored; quote a number typed with blanks.\n"
    "\n"
    "  --csv    one line per number: number,courier,scheme,valid,serial,service\n"
    "  --help   this text\n"
    "\n"
    "Exit status: 0 every number valid, 1 one is not, 2 usage error.\n";

// Returns the exit code for the caller to pass on. Unreadable courier definitions also end here,
// so they exit with 2 as well.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "voktrack: %s\n", message.c_str());
  return 2;
}

// rc only matters when no scheme matched, to tell a number that is too long from an unknown one. A
// number whose check digit fails still has its scheme and gets its parts printed.
void print_text(const TrkMatch& m, int rc) {
  if (!m.scheme) {
    std::printf("%s  %s\n", m.number.c_str(),
                rc == kTrkTooLong ? "too long for a tracking number" : "of no known scheme");
    return;
  }
  std::printf("%s  %s / %s  %s\n", m.number.c_str(), m.scheme->courier.c_str(),
              m.scheme->name.c_str(), m.valid ? "valid" : "check digit fails");
  for (const auto& [group, value] : m.parts) {
    std::string name = m.part_name(group);
    std::printf("  %-22s %s%s%s\n", group.c_str(), value.c_str(), name.empty() ? "" : "  ",
                name.c_str());
  }
  std::string url = m.url();
  if (!url.empty()) std::printf("  %-22s %s\n", "tracking", url.c_str());
}

// Writes six cells whatever was found, so columns stay aligned with the header: an unknown number
// gives NOT-A-NUMBER,,,N,, and a failed check digit keeps courier and scheme beside the N.
void print_csv(const TrkMatch& m) {
  std::string line;
  csv_field_append(line, m.number);
  line += ',';
  if (m.scheme) csv_field_append(line, m.scheme->courier_code);
  line += ',';
  if (m.scheme) csv_field_append(line, m.scheme->name);
  line += m.valid ? ",Y," : ",N,";
  csv_field_append(line, m.part("SerialNumber"));
  line += ',';
  csv_field_append(line, m.part("ServiceType"));
  std::printf("%s\r\n", line.c_str());
}

}  // namespace

int voktrack_main(int argc, char** argv) {
  bool csv = false;
  std::vector<std::string> numbers;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (!options_done && a == "--") {
      // After "--" every argument counts as a number, even one that starts with a dash.
      options_done = true;
    } else if (!options_done && (a == "--help" || a == "-h")) {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (!options_done && a == "--csv") {
      // Only noted here; printing waits until all arguments are read, so --csv may also follow the
      // numbers.
      csv = true;
    } else if (!options_done && a.size() > 1 && a[0] == '-') {
      return usage_error("unknown option " + a + " (voktrack --help)");
    } else if (trk_strip(a).empty()) {
      // An empty argument is a slip of the caller (an unset variable), not
      // a number of no known scheme.
      return usage_error("an empty tracking number (voktrack --help)");
    } else {
      numbers.push_back(a);
    }
  }
  if (numbers.empty()) return usage_error("no tracking number given (voktrack --help)");

  TrkRules rules;
  if (trk_load(rules) != kTrkOk) return usage_error("cannot read the courier definitions");

  // Printed after the definitions have loaded, so a failed load leaves standard output empty.
  if (csv) std::printf("number,courier,scheme,valid,serial,service\r\n");
  bool all_valid = true;
  for (const std::string& n : numbers) {
    // A fresh match for each number, so nothing carries over from the one before.
    TrkMatch m;
    int rc = trk_classify(rules, n, m);
    // One miss settles the exit code but does not stop the loop: a valid number followed by
    // NOT-A-NUMBER prints both results and exits with 1.
    all_valid = all_valid && rc == kTrkOk;
    // An overlong number is shown by its first kTrkMaxNumber characters as typed, blanks included,
    // which bounds the output.
    if (rc == kTrkTooLong) m.number = n.substr(0, kTrkMaxNumber);
    if (csv)
      print_csv(m);
    else
      print_text(m, rc);
  }
  return all_valid ? 0 : 1;
}
