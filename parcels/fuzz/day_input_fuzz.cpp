// Fuzzes the day-input record: any bytes as VOKDAY.IN are taken into a
// parcel's record image.  Nothing is written outside the parcel's fields,
// and every numeric field holds a number or blanks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbase/number.h"
#include "parcels/day_input.h"
#include "parcels/records.h"
#include "tests/support/fuzz_work_dir.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::enter_work_dir("vok_day_input_fuzz");
  if (!fuzz_support::write_input("VOKDAY.IN", data, size)) return 0;

  std::vector<FieldDescriptor> fields;
  size_t length = 0;
  for (const RecordField& r : ParcelRecord::fields) {
    FieldDescriptor d;
    std::strncpy(d.name, r.name, 10);
    d.type = r.type;
    d.width = static_cast<uint8_t>(r.width);
    d.decimals = static_cast<uint8_t>(r.decimals);
    fields.push_back(d);
    length += d.width;
  }
  // A guard of marks after the fields: the import stays inside them.
  std::vector<char> image(length + 64, '#');
  std::memset(image.data(), ' ', length);
  import_day_input(static_cast<int>(fields.size()), fields.data(), image.data());
  for (size_t i = length; i < image.size(); ++i)
    if (image[i] != '#') std::abort();
  size_t at = 0;
  for (const FieldDescriptor& d : fields) {
    const std::string text(image.data() + at, d.width);
    at += d.width;
    if (std::memchr(text.data(), '\0', text.size()) != nullptr) std::abort();
    if (d.type != 'N') continue;
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    const std::string number = text.substr(first);
    if (!read_number(number).whole(number)) std::abort();
  }
  return 0;
}
