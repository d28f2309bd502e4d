// Opens an arbitrary file as a table, reads every record, reads and writes
// every field, and changes a few records in a private copy of the input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dbase/dbase.h"

namespace {

std::string scratch_name() {
  return "/tmp/vokfuzz-table-" + std::to_string(getpid()) + ".DBF";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string name = scratch_name();
  FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  // The scratch file goes again after every input, so no run leaves it behind.
  struct Remove {
    const std::string& name;
    ~Remove() { std::remove(name.c_str()); }
  } remove{name};

  TableHandle t;
  if (db_open_fit(name.c_str(), 4000, &t) != DB_OK) return 0;
  uint16_t length = 0;
  uint8_t m, d, y, nf = 0;
  FieldDescriptor fields[kMaxFields];
  db_info(t, &length, &m, &d, &y, &nf, fields);
  uint32_t count = 0;
  db_count(t, &count);
  std::vector<char> image(4000), copy(4000);
  char value[300];
  uint8_t deleted;
  for (uint32_t r = 1; r <= count; ++r) {
    if (db_read(t, r, image.data(), &deleted) != DB_OK) break;
    copy = image;
    for (int i = 0; i < nf; ++i) {
      get_field(fields[i].name, 254, value, nf, fields, image.data());
      put_field(fields[i].name, 'r', value, nf, fields, copy.data());
      char key[8] = {fields[i].type};
      make_key(value, key);
    }
    if (r <= 3) db_update(t, r, copy.data());
    if (r % 5 == 0) db_delete(t, r);
  }
  for (int i = 0; i < 3 && count < UINT32_MAX - 3; ++i) db_append(t, count + 1 + static_cast<uint32_t>(i), image.data());
  db_close(t);
  return 0;
}
