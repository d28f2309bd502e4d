#include <cstring>

#include "dbase/tests/support.h"

namespace {

using KeyedTest = ScratchDir;

struct Pair {
  TableHandle t;
  IndexHandle x;
};

Pair open_pair() {
  FieldDescriptor f[] = {field("INVOICE", 'C', 6), field("AMT", 'N', 6, 2)};
  EXPECT_EQ(db_create("P.DBF", 2, f), DB_OK);
  EXPECT_EQ(ndx_create("P.NDX", "INVOICE", 6, 'C'), DB_OK);
  Pair p;
  EXPECT_EQ(db_open("P.DBF", &p.t), DB_OK);
  EXPECT_EQ(ndx_open("P.NDX", &p.x), DB_OK);
  return p;
}

TEST_F(KeyedTest, WriteTwiceOverwritesAndReadsBack) {
  Pair p = open_pair();
  ASSERT_EQ(db_write_by_key(p.t, p.x, "A00001", "A00001  1.00"), DB_OK);
  ASSERT_EQ(db_write_by_key(p.t, p.x, "B00002", "B00002  2.00"), DB_OK);
  ASSERT_EQ(db_delete(p.t, 1), DB_OK);
  ASSERT_EQ(db_write_by_key(p.t, p.x, "A00001", "A00001  9.00"), DB_OK);
  uint32_t n;
  ASSERT_EQ(db_count(p.t, &n), DB_OK);
  EXPECT_EQ(n, 2u);
  char rec[12];
  uint8_t del = 9;
  ASSERT_EQ(db_read_by_key(p.t, p.x, "A00001", rec, &del), DB_OK);
  EXPECT_EQ(std::string(rec, 12), "A00001  9.00");
  EXPECT_EQ(del, 0);  // the overwrite undeleted it
  EXPECT_EQ(db_read_by_key(p.t, p.x, "A0000 ", rec, &del), NDX_EMPTY);  // a prefix, blank-padded
  EXPECT_EQ(db_read_by_key(p.t, p.x, "A00000", rec, &del), NDX_EMPTY);  // lands before A00001
  EXPECT_EQ(db_read_by_key(p.t, p.x, "Z99999", rec, &del), NDX_EMPTY);
  ASSERT_EQ(ndx_top(p.x), DB_OK);
  char key[6];
  int32_t r;
  int entries = 0;
  while (ndx_next(p.x, key, &r) == DB_OK) ++entries;
  EXPECT_EQ(entries, 2);
  EXPECT_EQ(db_read_by_key(TableHandle{}, p.x, "A00001", rec, &del), DB_FAIL);
  EXPECT_EQ(db_write_by_key(p.t, IndexHandle{}, "A00001", rec), DB_FAIL);
  ASSERT_EQ(db_close(p.t), DB_OK);
  ASSERT_EQ(ndx_close(p.x), DB_OK);
}

// An index entry naming a record the table does not have gives 10, for
// reading and for writing, and nothing is written.
TEST_F(KeyedTest, IndexAheadOfTable) {
  Pair p = open_pair();
  ASSERT_EQ(ndx_add(p.x, "GHOST1", 5), DB_OK);
  char rec[12];
  uint8_t del;
  EXPECT_EQ(db_read_by_key(p.t, p.x, "GHOST1", rec, &del), NDX_BAD_RECORD);
  EXPECT_EQ(db_write_by_key(p.t, p.x, "GHOST1", "GHOST1  1.00"), NDX_BAD_RECORD);
  uint32_t n;
  ASSERT_EQ(db_count(p.t, &n), DB_OK);
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(db_close(p.t), DB_OK);
  ASSERT_EQ(ndx_close(p.x), DB_OK);
}

// A leaf entry with record number 0 (a damaged index): reading gives 10 as
// for any record the table lacks, writing fails in the update with 1.
TEST_F(KeyedTest, LeafEntryWithRecordZero) {
  Pair p = open_pair();
  ASSERT_EQ(db_write_by_key(p.t, p.x, "A00001", "A00001  1.00"), DB_OK);
  ASSERT_EQ(db_close(p.t), DB_OK);
  ASSERT_EQ(ndx_close(p.x), DB_OK);
  auto b = file_bytes("P.NDX");
  ASSERT_EQ(le32(b, 512 + 8), 1u);
  b[512 + 8] = 0;
  write_bytes("P.NDX", b);
  ASSERT_EQ(db_open("P.DBF", &p.t), DB_OK);
  ASSERT_EQ(ndx_open("P.NDX", &p.x), DB_OK);
  char rec[12];
  uint8_t del;
  EXPECT_EQ(db_read_by_key(p.t, p.x, "A00001", rec, &del), NDX_BAD_RECORD);
  EXPECT_EQ(db_write_by_key(p.t, p.x, "A00001", "A00001  2.00"), DB_FAIL);
  ASSERT_EQ(db_read(p.t, 1, rec, &del), DB_OK);
  EXPECT_EQ(std::string(rec, 12), "A00001  1.00");
  ASSERT_EQ(db_close(p.t), DB_OK);
  ASSERT_EQ(ndx_close(p.x), DB_OK);
}

// An inner page whose count is damaged (one that would wrap to 0 when its
// last entry is counted, or 0 itself) is refused: a keyed store fails with 1
// and neither the table nor the index loses or gains anything.
TEST_F(KeyedTest, StoresIntoADamagedInnerPageFailAndKeepTheOldKeys) {
  Pair p = open_pair();
  char img[13];
  for (int i = 1; i <= 40; ++i) {  // 36 keys a page: a root over two leaves
    std::snprintf(img, sizeof img, "A%05d  1.00", i);
    ASSERT_EQ(db_write_by_key(p.t, p.x, img, img), DB_OK);
  }
  ASSERT_EQ(db_close(p.t), DB_OK);
  ASSERT_EQ(ndx_close(p.x), DB_OK);
  const auto good = file_bytes("P.NDX");
  const uint32_t root = le32(good, 0);
  ASSERT_EQ(root, 3u);
  const auto table = file_bytes("P.DBF");
  for (uint32_t count : {0xFFFFFFFFu, 0u}) {
    SCOPED_TRACE(count);
    auto bad = good;
    set_le32(bad, root * 512, count);
    write_bytes("P.NDX", bad);
    ASSERT_EQ(db_open("P.DBF", &p.t), DB_OK);
    ASSERT_EQ(ndx_open("P.NDX", &p.x), DB_OK);
    EXPECT_EQ(db_write_by_key(p.t, p.x, "B00001", "B00001  2.00"), DB_FAIL);
    EXPECT_EQ(ndx_add(p.x, "B00001", 41), DB_FAIL);
    int32_t r;
    EXPECT_EQ(ndx_find(p.x, "A00001", &r), DB_FAIL);
    ASSERT_EQ(db_close(p.t), DB_OK);
    ASSERT_EQ(ndx_close(p.x), DB_OK);
    EXPECT_EQ(file_bytes("P.NDX"), bad);
    EXPECT_EQ(file_bytes("P.DBF"), table);
  }
}

TEST_F(KeyedTest, EmptyIndexGivesRecordZeroToFindScreens) {
  Pair p = open_pair();
  char rec[12];
  uint8_t del;
  EXPECT_EQ(db_read_by_key(p.t, p.x, "A00001", rec, &del), NDX_EMPTY);
  int32_t r = -1;
  char key[6];
  EXPECT_EQ(ndx_current(p.x, key, &r), DB_OK);
  EXPECT_EQ(r, 0);
  ASSERT_EQ(db_close(p.t), DB_OK);
  ASSERT_EQ(ndx_close(p.x), DB_OK);
}

}  // namespace
