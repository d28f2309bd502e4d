// vok run headless in a copy of the demo installation.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dbase/dbase.h"
#include "dbase/table_face.h"
#include "tests/support/headless.h"

namespace vok_test {

namespace fs = std::filesystem;

inline std::string demo_dir() {
  const char* d = std::getenv("VOK_DEMO");
  return d ? d : "";
}

inline std::string bin(const std::string& name) {
  const char* d = std::getenv("VOK_BIN");
  return std::string(d ? d : ".") + "/" + name;
}

// The history's indexes and the field each is built on.
struct HistoryIndex {
  const char* index;
  const char* field;
};
inline constexpr HistoryIndex kHistoryIndexes[] = {{"VOKHID.NDX", "CUSTID"},   {"VOKHNME.NDX", "NAME"},
                                                   {"VOKHZIP.NDX", "ZIP"},     {"VOKHINV.NDX", "INVOICE"},
                                                   {"VOKHDTE.NDX", "MANIF_DATE"}};

// Calls visit(record number, table, image, deleted) for each record of a
// table in record order; nothing when the table does not open.
template <class Visit>
void each_record(const std::string& table, Visit visit) {
  DbTable t;
  if (t.open(table.c_str()) != 0) return;
  std::vector<char> image = t.blank_image();
  uint8_t deleted = 0;
  for (uint32_t r = 1; t.read(r, image.data(), &deleted) == 0; ++r) visit(r, t, image.data(), deleted != 0);
}

// A copy of the demo installation in a fresh folder, removed afterwards.
class Installation : public ::testing::Test {
 public:
  std::string root = make_temp_dir("vok-shell");
  std::string dir = root + "/desk";

  void SetUp() override {
    ASSERT_FALSE(demo_dir().empty());
    fs::copy(demo_dir(), dir, fs::copy_options::recursive);
  }
  // A fresh copy of the installation in place of the used one.
  void reset() {
    fs::remove_all(dir);
    fs::copy(demo_dir(), dir, fs::copy_options::recursive);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
  }

  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::string data(const std::string& name) const { return dir + "/DATA/" + name; }

  HeadlessResult vok(const std::vector<std::string>& args, const std::string& keys,
                     const std::vector<std::string>& env = {}, const std::string& where = "") {
    std::vector<std::string> e = {"VOK_MOUSE=off"};
    e.insert(e.end(), env.begin(), env.end());
    return run_headless(bin("vok"), args, keys, where.empty() ? dir : where, e);
  }

  // Writes one field of record `record` of a table in place.
  static void set_field(const std::string& table, uint32_t record, const char* field,
                        const char* value) {
    DbTable t;
    ASSERT_EQ(t.open(table.c_str()), 0) << table;
    std::vector<char> image = t.blank_image();
    uint8_t deleted = 0;
    ASSERT_EQ(t.read(record, image.data(), &deleted), 0);
    ASSERT_EQ(t.put(field, 'l', value, image.data()), 0);
    ASSERT_EQ(t.update(record, image.data()), 0);
    ASSERT_EQ(t.close(), 0);
  }

  // Record count, or -1 when the table does not open.
  static long records(const std::string& table) {
    TableHandle t;
    if (db_open(table.c_str(), &t) != 0) return -1;
    uint32_t n = 0;
    db_count(t, &n);
    db_close(t);
    return static_cast<long>(n);
  }

  // One field of every record (void records marked by a leading '*').
  static std::vector<std::string> column(const std::string& table, const char* field, int width) {
    std::vector<std::string> out;
    each_record(table, [&](uint32_t, const DbTable& t, const char* image, bool deleted) {
      char v[256];
      t.get(field, width, v, image);
      std::string value(v);
      while (!value.empty() && value.back() == ' ') value.pop_back();
      out.push_back((deleted ? "*" : "") + value);
    });
    return out;
  }

  // `vokdb keys --check`: the index holds exactly the keys of the table.
  static bool index_matches(const std::string& index, const std::string& table,
                            const std::string& field) {
    const std::string cmd = bin("vokdb") + " keys '" + index + "' --check '" + table + "' " +
                            field + " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

// Writes the index of a table's field in the padded layout other programs
// use (entries of key length + 8 rounded up to a multiple of 4), with
// `leaf_fill` keys a leaf page so the tree has several levels.
inline bool write_padded_index(const std::string& table, const char* field,
                               const std::string& index, int leaf_fill) {
  const char* source = std::getenv("VOK_SOURCE");
  const std::string cmd = std::string("python3 '") + (source ? source : ".") +
                          "/dbase/tests/ndx_layout.py' padded '" + table + "' " + field + " '" +
                          index + "' --leaf-fill " + std::to_string(leaf_fill) +
                          " --inner-fill 4";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The entry size an index header gives.
inline int index_entry_size(const std::string& index) {
  const std::string bytes = read_file(index);
  return bytes.size() > 18 ? static_cast<unsigned char>(bytes[18]) : -1;
}

// The message of the message box on a snapshot (its title slot); empty
// when no box is shown.
inline std::string box_message(const Snapshot& s) {
  if (s.cells(10, 31, 3) != "\u2554\u2593\u258C") return "";
  std::string m = s.cells(10, 34, 20);
  while (!m.empty() && m.back() == ' ') m.pop_back();
  return m;
}

}  // namespace vok_test
