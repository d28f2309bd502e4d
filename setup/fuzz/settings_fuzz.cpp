// Fuzzes the settings record: any bytes as VOKSYS.DBF are read, the data
// directory named in them is worked out, and settings written back into
// the record read again as written (cut to the fields' widths).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dbase/number.h"
#include "desk/desk.h"
#include "setup/settings.h"
#include "tests/support/fuzz_work_dir.h"

namespace {

// `read` is what a field of that width gives back of `written` (fields are
// read with their trailing blanks).
bool read_as_written(std::string read, const std::string& written) {
  while (!read.empty() && read.back() == ' ') read.pop_back();
  return written.compare(0, read.size(), read) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::enter_work_dir("vok_settings_fuzz");
  if (!fuzz_support::write_input("VOKSYS.DBF", data, size)) return 0;

  SystemSettings s;
  std::vector<char> image;
  if (read_settings("VOKSYS.DBF", &s, &image) != 0) return 0;
  if (s.d_carrier.size() > 3 || s.data_dir.size() > 40 || s.weight.size() > 3 || s.oversize.size() > 1)
    std::abort();
  data_paths(s.data_dir);

  const SystemSettings wanted{"UPS", "DATA\\", "5", "N"};
  if (write_settings("VOKSYS.DBF", wanted, image) != 0) return 0;
  SystemSettings back;
  if (read_settings("VOKSYS.DBF", &back) != 0) std::abort();
  if (!read_as_written(back.d_carrier, wanted.d_carrier) || !read_as_written(back.data_dir, wanted.data_dir) ||
      !read_as_written(back.oversize, wanted.oversize))
    std::abort();
  // A WEIGHT field with decimals gives 5 back as 5.0; one that the table
  // lacks gives nothing.
  if (!back.weight.empty() && read_number(back.weight).value != 5)
    std::abort();
  return 0;
}
