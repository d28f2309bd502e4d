#include "setup/settings.h"

#include <string>
#include <utility>
#include <vector>

#include "dbase/table_face.h"

int read_settings(const char* file, SystemSettings* out, std::vector<char>* image) {
  if (out == nullptr) return 2;
  DbTable t;
  if (t.open(file) != DB_OK) return 1;
  std::vector<char> record = t.blank_image();
  uint8_t deleted = 0;
  if (t.read(1, record.data(), &deleted) != DB_OK) {
    t.close();
    return 2;
  }
  // Room for the widest field, 40 characters, and its terminator; each value is copied out before
  // the next get reuses the buffer.
  char value[48];
  t.get("D_CARRIER", 3, value, record.data());
  out->d_carrier = value;
  t.get("DATA_DIR", 40, value, record.data());
  out->data_dir = value;
  t.get("WEIGHT", 3, value, record.data());
  out->weight = value;
  t.get("OVERSIZE", 1, value, record.data());
  out->oversize = value;
  // Moved last, because the gets above still read from the record.
  if (image != nullptr) *image = std::move(record);
  return t.close() == DB_OK ? 0 : 3;
}

int write_settings(const char* file, const SystemSettings& settings, std::vector<char>& image) {
  DbTable t;
  if (t.open(file) != DB_OK) return 1;
  // A table whose records changed length since they were read cannot take
  // the record read then.
  if (t.data_length() != image.size()) {
    t.close();
    return 2;
  }
  // A field the table has but that refuses its value (a damaged field
  // description) would be reported as saved while it is not.
  const std::pair<const char*, const std::string*> values[] = {{"D_CARRIER", &settings.d_carrier},
                                                               {"DATA_DIR", &settings.data_dir},
                                                               {"WEIGHT", &settings.weight},
                                                               {"OVERSIZE", &settings.oversize}};
  std::vector<char> changed = image;
  for (const auto& [name, value] : values) {
    if (t.fields().find(name) >= 0 && t.put(name, 'l', value->c_str(), changed.data()) != DB_OK) {
      t.close();
      return 2;
    }
  }
  image = changed;
  if (t.update(1, image.data()) != DB_OK) {
    t.close();
    return 2;
  }
  return t.close() == DB_OK ? 0 : 3;
}

