// Record images and small tables for the tests of the record screens.
#pragma once

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dbase/dbase.h"
#include "parcels/records.h"

// A field list in the order of a record layout, with its record image.
struct TestRecord {
  std::vector<FieldDescriptor> fields;
  std::array<char, kRecordImageSize> image;

  explicit TestRecord(std::span<const RecordField> layout) {
    for (const RecordField& f : layout) {
      FieldDescriptor d;
      std::snprintf(d.name, sizeof d.name, "%s", f.name);
      d.type = f.type;
      d.width = static_cast<uint8_t>(f.width);
      d.decimals = static_cast<uint8_t>(f.decimals);
      fields.push_back(d);
    }
    image.fill(' ');
  }
  int count() const { return static_cast<int>(fields.size()); }
  TestRecord& set(const char* name, const char* value, char justify = 'l') {
    put_field(name, justify, value, count(), fields.data(), image.data());
    return *this;
  }
  std::string get(const char* name) const {
    char out[64];
    get_field(name, 60, out, count(), fields.data(), image.data());
    return out;
  }
};

inline TestRecord parcel(std::initializer_list<std::pair<const char*, const char*>> values = {}) {
  TestRecord r(ParcelRecord::fields);
  for (const auto& [name, value] : values) r.set(name, value);
  return r;
}

inline TestRecord customer(std::initializer_list<std::pair<const char*, const char*>> values = {}) {
  TestRecord r(CustomerRecord::fields);
  for (const auto& [name, value] : values) r.set(name, value);
  return r;
}

// Writes a table of records with the layout of the first one in `dir`,
// and an index on `key_field` (key length and type as given) for each name.
struct TestIndex {
  const char* file;
  const char* field;
  int key_length;
  char type;  // 'C' or 'D'
};
bool write_table(const std::string& dir, const char* table, const std::vector<TestRecord>& records,
                 std::span<const TestIndex> indexes, std::span<const uint32_t> voided = {});
