// Rating tests work in a fresh folder, with a copy of the demo installation's
// rating tables or with small tables of their own.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dbase/dbase.h"
#include "parcels/records.h"
#include "tests/support/descriptors.h"
#include "tests/support/scratch_dir.h"

namespace rating_test {

using Column = RecordField;
using Row = std::vector<std::pair<std::string, std::string>>;

// A record image of a field list, values stored by name (right-justified
// where the value begins with a blank, as zones are).
struct Image {
  std::vector<FieldDescriptor> fields;
  std::string bytes;
  explicit Image(const std::vector<Column>& cols) : fields(descriptors(cols)) {
    size_t length = 0;
    for (const Column& c : cols) length += static_cast<size_t>(c.width);
    bytes.assign(std::max(length, kRecordImageSize), ' ');
  }
  int count() const { return static_cast<int>(fields.size()); }
  void put(const std::string& name, const std::string& value) {
    const char justify = !value.empty() && value[0] == ' ' ? 'r' : 'l';
    ASSERT_EQ(put_field(name.c_str(), justify, value.c_str(), count(), fields.data(), bytes.data()), 0)
        << name << "=" << value;
  }
  std::string get(const std::string& name, int width = 253) const {
    char out[256];
    get_field(name.c_str(), width, out, count(), fields.data(), bytes.data());
    std::string s(out);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

// Writes a table from rows of field values.
inline void make_table(const std::string& name, const std::vector<Column>& cols,
                       const std::vector<Row>& rows) {
  std::vector<FieldDescriptor> f = descriptors(cols);
  ASSERT_EQ(db_create(name.c_str(), static_cast<int>(f.size()), f.data()), 0) << name;
  TableHandle t;
  ASSERT_EQ(db_open(name.c_str(), &t), 0);
  uint32_t n = 0;
  for (const Row& row : rows) {
    Image image(cols);
    for (const auto& [field, value] : row) image.put(field, value);
    ASSERT_EQ(db_append(t, ++n, image.bytes.data()), 0);
  }
  ASSERT_EQ(db_close(t), 0);
}

// Indexes a table on the stored bytes of some of its fields, joined.
inline void make_index(const std::string& ndx, const std::string& dbf,
                       const std::vector<std::string>& key_fields, int key_length) {
  ASSERT_EQ(ndx_create(ndx.c_str(), "KEY", key_length, 'C'), 0);
  TableHandle t;
  ASSERT_EQ(db_open(dbf.c_str(), &t), 0);
  IndexHandle x;
  ASSERT_EQ(ndx_open(ndx.c_str(), &x), 0);
  std::vector<FieldDescriptor> f(kMaxFields);
  uint8_t count = 0;
  uint32_t records = 0;
  ASSERT_EQ(db_info(t, nullptr, nullptr, nullptr, nullptr, &count, f.data()), 0);
  ASSERT_EQ(db_count(t, &records), 0);
  std::string image(4000, ' ');
  for (uint32_t r = 1; r <= records; ++r) {
    uint8_t deleted = 0;
    ASSERT_EQ(db_read(t, r, image.data(), &deleted), 0);
    std::string key;
    for (const std::string& want : key_fields) {
      size_t at = 0;
      for (int i = 0; i < count; ++i) {
        if (want == f[static_cast<size_t>(i)].name) key += image.substr(at, f[static_cast<size_t>(i)].width);
        at += f[static_cast<size_t>(i)].width;
      }
    }
    key.resize(static_cast<size_t>(key_length), ' ');
    ASSERT_EQ(ndx_add(x, key.c_str(), static_cast<int32_t>(r)), 0);
  }
  ASSERT_EQ(ndx_close(x), 0);
  ASSERT_EQ(db_close(t), 0);
}

// Changes fields of one stored record.
inline void update_record(const std::string& dbf, uint32_t record, const Row& values) {
  TableHandle t;
  ASSERT_EQ(db_open(dbf.c_str(), &t), 0);
  std::vector<FieldDescriptor> f(kMaxFields);
  uint8_t count = 0;
  ASSERT_EQ(db_info(t, nullptr, nullptr, nullptr, nullptr, &count, f.data()), 0);
  std::string image(4000, ' ');
  uint8_t deleted = 0;
  ASSERT_EQ(db_read(t, record, image.data(), &deleted), 0);
  for (const auto& [field, value] : values) {
    const char justify = !value.empty() && value[0] == ' ' ? 'r' : 'l';
    ASSERT_EQ(put_field(field.c_str(), justify, value.c_str(), count, f.data(), image.data()), 0) << field;
  }
  ASSERT_EQ(db_update(t, record, image.data()), 0);
  ASSERT_EQ(db_close(t), 0);
}

// The field list and the active records of a table.
struct TableRecords {
  std::vector<FieldDescriptor> fields;
  std::vector<std::string> images;  // 500-byte record images
  int count() const { return static_cast<int>(fields.size()); }
};
inline TableRecords read_active_records(const std::string& dbf) {
  TableRecords out;
  TableHandle t;
  EXPECT_EQ(db_open(dbf.c_str(), &t), 0) << dbf;
  out.fields.resize(kMaxFields);
  uint8_t count = 0;
  uint32_t records = 0;
  EXPECT_EQ(db_info(t, nullptr, nullptr, nullptr, nullptr, &count, out.fields.data()), 0);
  EXPECT_EQ(db_count(t, &records), 0);
  out.fields.resize(count);
  for (uint32_t r = 1; r <= records; ++r) {
    std::string image(500, ' ');
    uint8_t deleted = 0;
    EXPECT_EQ(db_read(t, r, image.data(), &deleted), 0);
    if (!deleted) out.images.push_back(image);
  }
  db_close(t);
  return out;
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string demo_dir() {
  const char* d = std::getenv("VOK_DEMO");
  return d ? d : "";
}

// The parcel field set of the today and history tables.
inline std::vector<Column> parcel_columns() {
  return {std::begin(ParcelRecord::fields), std::end(ParcelRecord::fields)};
}

// What a program run printed, and how it ended.
struct Outcome {
  int code = -1;
  std::string out, err;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A program of VOK_BIN (the current directory without it).
inline std::string bin(const char* program) {
  const char* b = std::getenv("VOK_BIN");
  return std::string(b ? b : ".") + "/" + program;
}

// Each test runs in a fresh folder; copy_demo() brings the demo
// installation's rating tables (and settings) into it.
class RatingTest : public ScratchDirTest {
 protected:
  RatingTest() : ScratchDirTest("/tmp/vokrate_testXXXXXX") {}
  void copy_demo(bool with_data = false) {
    const std::string demo = demo_dir();
    ASSERT_TRUE(std::filesystem::exists(demo + "/VOKCAR.DBF")) << "run make demo first";
    for (const auto& e : std::filesystem::directory_iterator(demo))
      if (e.is_regular_file()) std::filesystem::copy_file(e.path(), dir_ + "/" + e.path().filename().string());
    if (with_data) std::filesystem::copy(demo + "/DATA", dir_ + "/DATA");
  }
  // Runs a program of VOK_BIN in the test's folder, `args` split as the
  // shell splits them; what it printed is caught beside the folder.
  Outcome run_program(const std::string& program, const std::string& args) {
    const std::string cmd = "'" + bin(program.c_str()) + "' " + args + " >" + dir_ + ".out 2>" + dir_ + ".err";
    Outcome o;
    const int status = std::system(cmd.c_str());
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = slurp(dir_ + ".out");
    o.err = slurp(dir_ + ".err");
    std::filesystem::remove(dir_ + ".out");
    std::filesystem::remove(dir_ + ".err");
    return o;
  }
};

}  // namespace rating_test
