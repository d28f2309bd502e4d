// vokzc: builds VOKZC.DBF and VOKZC.NDX from VOKZC.TBL in the current
// directory, without a screen.
//
//   vokzc [CARRIER]
//
// CARRIER is the default carrier written into a new VOKZC.TBL when none
// exists; without it the carrier default of VOKSYS.DBF is used.  Refusals
// and failures are printed on standard error; exit code 0 when the table
// was built, 1 otherwise.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "setup/settings.h"
#include "setup/zip_carrier.h"

namespace {

void print_message(const char* text) { std::fprintf(stderr, "%s\n", text); }

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))) {
    std::fprintf(stderr, "usage: vokzc [CARRIER]\n");
    return argc == 2 ? 0 : 1;
  }
  SystemSettings settings;
  std::string carrier = argc == 2 ? argv[1]
                        : read_settings("VOKSYS.DBF", &settings) == 0 ? settings.d_carrier
                                                                       : "";
  if (carrier.size() > 3) {
    std::fprintf(stderr, "vokzc: a carrier code has at most 3 characters\n");
    return 1;
  }
  return build_zip_carrier_table("VOK", carrier.c_str(), print_message) == 0 ? 0 : 1;
}
