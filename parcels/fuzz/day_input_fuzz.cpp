// Fuzzes the day-input record: any bytes as VOKDAY.IN are taken into a
// parcel's record image.  Nothing is written outside the parcel's fields,
// and every numeric field holds a number or blanks.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbase/number.h"
#include "parcels/day_input.h"
#include "parcels/records.h"

namespace {

std::string g_dir;

void remove_dir() {
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
}

void enter_work_dir() {
  if (!g_dir.empty()) return;
  char tmpl[] = "/tmp/vok_day_input_fuzz_XXXXXX";
  if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) std::abort();
  g_dir = tmpl;
  std::atexit(remove_dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  enter_work_dir();
  std::FILE* f = std::fopen("VOKDAY.IN", "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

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
