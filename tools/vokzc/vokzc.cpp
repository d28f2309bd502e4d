// vokzc: builds VOKZC.DBF and VOKZC.NDX from VOKZC.TBL in the current
// directory, without a screen.
//
//   vokzc [CARRIER]
//
// CARRIER is the default carrier written into a new VOKZC.TBL when none
// exists; without it the carrier default of VOKSYS.DBF is used.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dbase/table_face.h"
#include "platform/dos.h"
#include "setup/settings.h"
#include "setup/zip_carrier.h"

namespace {

void usage() {
  std::printf(
      "usage: vokzc [CARRIER]\n"
      "\n"
      "Builds the ZIP-carrier table VOKZC.DBF and its index VOKZC.NDX from the\n"
      "source VOKZC.TBL in the current directory, as voksetup does when its\n"
      "settings are saved.  Without VOKZC.TBL a source is written that sends\n"
      "every ZIP prefix to the default carrier: CARRIER (three characters), or\n"
      "the carrier default of VOKSYS.DBF.  Carriers of the table that are not\n"
      "in VOKCAR.DBF get a warning.\n"
      "\n"
      "Exit codes: 0 the table was built; 1 the source was refused or a file\n"
      "could not be read or written (the message on standard error); 2 usage\n"
      "error.\n");
}

// A refusal names the source it is about.
void print_message(const char* text) {
  const bool refusal = std::strncmp(text, "Error Line ", 11) == 0 || std::strncmp(text, "Duplicate Line ", 15) == 0;
  std::fprintf(stderr, "vokzc: %s%s\n", refusal ? "VOKZC.TBL: " : "", text);
}

std::string trim_right(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The SHIPPED codes of the records of `table`, blanks at the right removed.
bool carriers_of(const char* table, std::set<std::string>* out) {
  DbTable t;
  if (t.open(table) != DB_OK) return false;
  std::vector<char> image = t.blank_image();
  const uint32_t n = t.count();
  for (uint32_t r = 1; r <= n; ++r) {
    uint8_t deleted = 0;
    char value[4] = {};
    if (t.read(r, image.data(), &deleted) == DB_OK && t.get("SHIPPED", 3, value, image.data()) == DB_OK)
      out->insert(trim_right(value));
  }
  return true;
}

// Warns of each carrier of the new table that the carrier table lacks.
void warn_unknown_carriers() {
  std::set<std::string> used, known;
  if (!carriers_of("VOKZC.DBF", &used) || used.empty()) return;
  if (!carriers_of("VOKCAR.DBF", &known)) {
    std::fprintf(stderr, "vokzc: warning: VOKCAR.DBF cannot be opened; the carriers were not checked\n");
    return;
  }
  for (const std::string& c : used) {
    if (known.count(c) == 0) std::fprintf(stderr, "vokzc: warning: carrier '%s' is not in VOKCAR.DBF\n", c.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    usage();
    return 0;
  }
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    if (argc == 2) std::fprintf(stderr, "vokzc: unknown option %s\n", argv[1]);
    std::fprintf(stderr, "usage: vokzc [CARRIER]   (vokzc --help tells more)\n");
    return 2;
  }
  std::string carrier;
  if (argc == 2) {
    carrier = argv[1];
    if (carrier.size() != 3 || carrier.find(' ') != std::string::npos) {
      std::fprintf(stderr, "vokzc: carrier '%s' is not a code of three characters\n", carrier.c_str());
      return 2;
    }
  } else if (!dos_exists("VOKZC.TBL")) {
    // Only a new source needs the default carrier.
    SystemSettings settings;
    if (read_settings("VOKSYS.DBF", &settings) != 0) {
      std::fprintf(stderr, "vokzc: VOKSYS.DBF: the carrier default cannot be read; give CARRIER\n");
      return 1;
    }
    carrier = trim_right(settings.d_carrier);
    if (carrier.size() != 3) {
      std::fprintf(stderr, "vokzc: VOKSYS.DBF: the carrier default '%s' is not a code of three characters\n",
                   carrier.c_str());
      return 1;
    }
  }
  if (build_zip_carrier_table("VOK", carrier.c_str(), print_message) != 0) return 1;
  warn_unknown_carriers();
  return 0;
}
