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

#include "dbase/dbase.h"
#include "setup/zip_carrier.h"

namespace {

void print_message(const char* text) { std::fprintf(stderr, "%s\n", text); }

// D_CARRIER of record 1 of VOKSYS.DBF, or the empty text.
std::string settings_carrier() {
  TableHandle t;
  if (db_open("VOKSYS.DBF", &t) != 0) return "";
  std::string carrier;
  uint16_t length = 0;
  uint8_t month, day, year, count = 0;
  static FieldDescriptor fields[kMaxFields];
  if (db_info(t, &length, &month, &day, &year, &count, fields) == 0) {
    std::vector<char> image(length + 1u, ' ');
    uint8_t deleted = 0;
    char value[4] = {};
    if (db_read(t, 1, image.data(), &deleted) == 0 &&
        get_field("D_CARRIER", 3, value, count, fields, image.data()) == 0)
      carrier = value;
  }
  db_close(t);
  return carrier;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))) {
    std::fprintf(stderr, "usage: vokzc [CARRIER]\n");
    return argc == 2 ? 0 : 1;
  }
  std::string carrier = argc == 2 ? argv[1] : settings_carrier();
  if (carrier.size() > 3) {
    std::fprintf(stderr, "vokzc: a carrier code has at most 3 characters\n");
    return 1;
  }
  return build_zip_carrier_table("VOK", carrier.c_str(), print_message) == 0 ? 0 : 1;
}
