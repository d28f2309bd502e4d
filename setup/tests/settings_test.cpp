// The settings record: written back and read again; a table whose field
// cannot hold a setting is not reported as saved.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dbase/dbase.h"
#include "setup/settings.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets its own temporary directory holding a one-record table, so damaging the file in
// one test cannot reach another.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/vok_settings_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    file_ = (dir_ / "VOKSYS.DBF").string();
    FieldDescriptor f[4];
    const struct {
      const char* name;
      char type;
      int width;
    } spec[] = {{"D_CARRIER", 'C', 3}, {"DATA_DIR", 'C', 40}, {"WEIGHT", 'N', 3}, {"OVERSIZE", 'C', 1}};
    for (int i = 0; i < 4; ++i) {
      std::strncpy(f[i].name, spec[i].name, 10);
      f[i].type = spec[i].type;
      f[i].width = static_cast<uint8_t>(spec[i].width);
    }
    ASSERT_EQ(db_create(file_.c_str(), 4, f), 0);
    TableHandle t;
    ASSERT_EQ(db_open(file_.c_str(), &t), 0);
    std::string image(47, ' ');
    std::memcpy(image.data(), "CANDATA\\", 8);
    ASSERT_EQ(db_append(t, 1, image.data()), 0);
    ASSERT_EQ(db_close(t), 0);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string file_;
};

TEST_F(SettingsTest, WrittenSettingsReadBack) {
  SystemSettings s;
  std::vector<char> image;
  ASSERT_EQ(read_settings(file_.c_str(), &s, &image), 0);
  EXPECT_EQ(s.d_carrier, "CAN");
  ASSERT_EQ(write_settings(file_.c_str(), {"UPS", "DESK\\", "5", "Y"}, image), 0);
  SystemSettings back;
  ASSERT_EQ(read_settings(file_.c_str(), &back), 0);
  EXPECT_EQ(back.d_carrier, "UPS");
  // DATA_DIR comes back padded with blanks to its width, so only the five characters written are
  // compared.
  EXPECT_EQ(back.data_dir.substr(0, 5), "DESK\\");
  EXPECT_EQ(back.weight, "5");
  EXPECT_EQ(back.oversize, "Y");
}

TEST_F(SettingsTest, FieldThatCannotHoldItsSettingIsNotSaved) {
  SystemSettings s;
  std::vector<char> image;
  ASSERT_EQ(read_settings(file_.c_str(), &s, &image), 0);
  // The WEIGHT field's description damaged: more decimals than places.
  std::string bytes = slurp(file_);
  const size_t weight = bytes.find("WEIGHT");
  ASSERT_NE(weight, std::string::npos);
  // In a dBASE field description the decimals byte lies 17 bytes after the start of the name; 9
  // decimals cannot fit in 3 places. The record length is unchanged, so write_settings gets past
  // its length check.
  bytes[weight + 17] = 9;
  // The temporary stream closes at the end of this statement, so the damaged bytes are on disk
  // before write_settings opens the table.
  std::ofstream(file_, std::ios::binary | std::ios::trunc) << bytes;
  EXPECT_EQ(write_settings(file_.c_str(), {"UPS", "DESK\\", "5", "Y"}, image), 2);
  // Carrier and directory are accepted before WEIGHT refuses, so comparing the whole file also
  // catches a partial save.
  EXPECT_EQ(slurp(file_), bytes) << "nothing written";
}

}  // namespace
