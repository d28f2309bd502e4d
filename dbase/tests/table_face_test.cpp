// The table and index face: opening and its failures, the close result,
// the field offsets, and the key builder of field values.
#include <cstring>

#include "dbase/table_face.h"
#include "dbase/tests/support.h"

namespace {

using TableFace = FailingWrites;

void make_parcels() {
  FieldDescriptor f[] = {field("INVOICE", 'C', 13), field("CHARGES", 'N', 8, 2), field("SHIPDATE", 'D', 8)};
  ASSERT_EQ(db_create("P.DBF", 3, f), DB_OK);
}

TEST_F(TableFace, OpenFailuresLeaveNothingOpen) {
  write_bytes("JUNK.DBF", std::vector<unsigned char>(100, 'x'));
  struct Case {
    const char* file;
    int result;
  } cases[] = {{"NONE.DBF", DB_FAIL}, {"JUNK.DBF", DB_NOT_TABLE}};
  for (const Case& c : cases) {
    DbTable t;
    EXPECT_EQ(t.open(c.file), c.result) << c.file;
    EXPECT_FALSE(t.is_open());
    EXPECT_EQ(t.close(), DB_FAIL);
  }
  DbIndex x;
  EXPECT_EQ(x.open("NONE.NDX"), DB_FAIL);
  EXPECT_FALSE(x.is_open());
  EXPECT_EQ(x.close(), DB_FAIL);
  make_parcels();
  DbTable small;
  EXPECT_EQ(small.open_fit("P.DBF", 28), DB_NOT_TABLE);  // the image needs 29 bytes
  EXPECT_FALSE(small.is_open());
}

TEST_F(TableFace, FieldsThroughOffsetsAndSlotsFreedAtScopeEnd) {
  make_parcels();
  {
    DbTable t;
    ASSERT_EQ(t.open("P.DBF"), DB_OK);
    ASSERT_EQ(t.data_length(), 29u);
    EXPECT_EQ(t.fields().offsets, (std::vector<size_t>{0, 13, 21}));
    std::vector<char> rec = t.blank_image();
    EXPECT_EQ(t.put("CHARGES", 'l', ".5", rec.data()), 0);
    EXPECT_EQ(t.put("INVOICE", 'r', "A1", rec.data()), 0);
    EXPECT_EQ(t.put("invoice", 'l', "X", rec.data()), 1);
    EXPECT_EQ(std::string(rec.data(), rec.size()), "           A1    0.50        ");
    // The same bytes through the forms that take a field count.
    char out[16];
    FieldDescriptor list[3];
    uint8_t n = 0;
    ASSERT_EQ(db_info(t.handle(), nullptr, nullptr, nullptr, nullptr, &n, list), DB_OK);
    for (const char* name : {"INVOICE", "CHARGES", "SHIPDATE", "NONE"}) {
      char plain[16];
      EXPECT_EQ(t.get(name, 13, out, rec.data()), get_field(name, 13, plain, n, list, rec.data())) << name;
      EXPECT_STREQ(out, plain) << name;
    }
    ASSERT_EQ(t.append(rec.data()), DB_OK);
    ASSERT_EQ(t.append(rec.data()), DB_OK);
    EXPECT_EQ(t.count(), 2u);
    // Moving hands the open table over; only one close happens.
    DbTable moved = std::move(t);
    EXPECT_FALSE(t.is_open());
    TableHandle all[9];
    for (auto& h : all) ASSERT_EQ(db_open("P.DBF", &h), DB_OK);
    TableHandle extra;
    EXPECT_EQ(db_open("P.DBF", &extra), DB_FAIL);  // ten slots in use
    for (auto& h : all) ASSERT_EQ(db_close(h), DB_OK);
  }
  // The face closed its table (and wrote the count) when it went out of scope.
  TableHandle all[10];
  for (auto& h : all) ASSERT_EQ(db_open("P.DBF", &h), DB_OK);
  uint32_t count = 0;
  ASSERT_EQ(db_count(all[0], &count), DB_OK);
  EXPECT_EQ(count, 2u);
  for (auto& h : all) ASSERT_EQ(db_close(h), DB_OK);
}

TEST_F(TableFace, FieldListRefusesFieldsPastTheRecord) {
  FieldDescriptor f[] = {field("A", 'C', 10), field("B", 'N', 5)};
  FieldList list;
  EXPECT_TRUE(list.assign(f, 2, 15));
  EXPECT_EQ(list.find("B"), 1);
  EXPECT_FALSE(list.assign(f, 2, 14));
  EXPECT_EQ(list.size(), 0);
  EXPECT_FALSE(list.assign(nullptr, 1, 100));
}

TEST_F(TableFace, CloseReportsAWriteThatFailed) {
  FieldDescriptor f[] = {field("TEXT", 'C', 99)};
  ASSERT_EQ(db_create("T.DBF", 1, f), DB_OK);
  const auto before = file_bytes("T.DBF");
  DbTable t;
  ASSERT_EQ(t.open("T.DBF"), DB_OK);
  limit_files(before.size());
  std::string rec = image("lost", 99);
  ASSERT_EQ(t.append(rec.data()), DB_OK);  // held in the buffer until close
  EXPECT_EQ(t.close(), DB_WRITE);
  EXPECT_FALSE(t.is_open());
  unlimit();
  EXPECT_EQ(file_bytes("T.DBF"), before);

  ASSERT_EQ(ndx_create("T.NDX", "TEXT", 10, 'C'), DB_OK);
  DbIndex x;
  ASSERT_EQ(x.open("T.NDX"), DB_OK);
  EXPECT_EQ(x.key_length(), 10);
  EXPECT_FALSE(x.numeric());
  EXPECT_EQ(x.close(), DB_OK);
  EXPECT_EQ(x.close(), DB_FAIL);
}

// Keys of field values: the same bytes as the keys the index tests build
// by hand and through make_key.
TEST(FieldKey, CharacterNumericAndDateKeys) {
  struct Case {
    std::string value;
    char type;
    bool numeric;
    int length;
    int result;
    std::string key;
  } cases[] = {
      {"AB", 'C', false, 5, 0, "AB   "},
      {"ABCDEFG", 'C', false, 3, 0, "ABC"},
      {std::string("A\0B", 3), 'C', false, 4, 0, std::string("A\0B ", 4)},
      {"", 'C', false, 2, 0, "  "},
      {"x", 'C', false, 0, 1, ""},
      {"x", 'C', false, 101, 1, ""},
  };
  for (const Case& c : cases) {
    char key[kMaxKeyLength] = {};
    ASSERT_EQ(make_field_key(c.value, c.type, c.numeric, c.length, key), c.result) << c.value;
    if (c.result == 0) {
      EXPECT_EQ(std::string(key, static_cast<size_t>(c.length)), c.key) << c.value;
      EXPECT_EQ(character_key(c.value, c.length), c.key) << c.value;
    }
  }
  auto number = [](std::string_view value, char type, int* result) {
    char key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    *result = make_field_key(value, type, true, 8, key);
    double d;
    std::memcpy(&d, key, 8);
    return d;
  };
  int r = -1;
  EXPECT_EQ(number("19860101", 'D', &r), 2446432.0);
  EXPECT_EQ(r, 0);
  // A date field's text in a numeric index of another field type is a number.
  EXPECT_EQ(number("19860101", 'N', &r), 19860101.0);
  EXPECT_EQ(number("  -12.50", 'N', &r), -12.5);
  EXPECT_EQ(number("0.1", 'C', &r), 0.09999999999999999);
  double unchanged = number("19860431", 'D', &r);
  EXPECT_EQ(r, 1);
  char before[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  double d;
  std::memcpy(&d, before, 8);
  EXPECT_EQ(std::memcmp(&unchanged, &d, 8), 0);
}

}  // namespace
