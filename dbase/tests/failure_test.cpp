// Writes that fail (the file may not grow past a size limit) are reported,
// and leave the slots and the files in the stated condition.
#include <algorithm>

#include "dbase/tests/support.h"

namespace {

TEST_F(FailingWrites, TableBatchThatCannotBeWrittenIsReported) {
  FieldDescriptor f[] = {field("TEXT", 'C', 99)};  // 10 records a batch
  ASSERT_EQ(db_create("T.DBF", 1, f), DB_OK);
  const auto before = file_bytes("T.DBF");
  TableHandle t;
  ASSERT_EQ(db_open("T.DBF", &t), DB_OK);
  limit_files(before.size());
  std::string rec = image("lost", 99);
  for (uint32_t i = 1; i <= 9; ++i) ASSERT_EQ(db_append(t, i, rec.data()), DB_OK);
  EXPECT_EQ(db_append(t, 10, rec.data()), DB_WRITE);
  uint32_t n = 99;
  ASSERT_EQ(db_count(t, &n), DB_OK);
  EXPECT_EQ(n, 0u);  // the batch is gone and the count says so
  ASSERT_EQ(db_append(t, 1, rec.data()), DB_OK);
  EXPECT_EQ(db_close(t), DB_WRITE);
  unlimit();
  // The header (count 0) and the end-of-file byte after it are as they
  // were; the file did not grow.
  EXPECT_EQ(file_bytes("T.DBF"), before);
  TableHandle h[10];
  for (auto& x : h) ASSERT_EQ(db_open("T.DBF", &x), DB_OK);  // the slot was freed
  for (auto& x : h) EXPECT_EQ(db_close(x), DB_OK);
}

TEST_F(FailingWrites, SplitThatCannotBeWrittenKeepsTheKeysBeforeIt) {
  ASSERT_EQ(ndx_create("S.NDX", "K", 10, 'C'), DB_OK);
  IndexHandle x;
  ASSERT_EQ(ndx_open("S.NDX", &x), DB_OK);
  auto key = [](int i) { return image("KEY" + std::to_string(100 + i), 10); };
  for (int i = 1; i <= 28; ++i) ASSERT_EQ(ndx_add(x, key(i).data(), i), DB_OK);
  limit_files(1024);
  EXPECT_EQ(ndx_add(x, key(29).data(), 29), DB_WRITE);
  char k[10];
  int32_t rec;
  EXPECT_EQ(ndx_current(x, k, &rec), NDX_BEFORE_FIRST);
  // The failed add is undone; the 28 keys before it stay and reach the file.
  EXPECT_EQ(ndx_find(x, key(1).data(), &rec), DB_OK);
  EXPECT_EQ(ndx_find(x, key(29).data(), &rec), NDX_AFTER_LAST);
  EXPECT_EQ(ndx_close(x), DB_OK);
  unlimit();
  auto b = file_bytes("S.NDX");
  EXPECT_EQ(b.size(), 1024u);
  EXPECT_EQ(le32(b, 4), 2u);
  EXPECT_EQ(le32(b, 512), 28u);
}

// The keyed store under file-size limits from the files' own length up to
// room for the new record and a page split (the index grows by a run of
// pages at a time): it either stores record and
// key, or reports a write failure and leaves the table byte for byte as it
// was and the index agreeing with it.
TEST_F(FailingWrites, KeyedStoreIsAllOrNothingUnderEveryLimit) {
  FieldDescriptor f[] = {field("INVOICE", 'C', 13), field("NAME", 'C', 40)};
  auto key = [](int i) { return image("INV" + std::to_string(1000 + i), 13); };
  auto record = [&](int i) { return key(i) + image("NAME " + std::to_string(i), 40); };
  ASSERT_EQ(db_create("P.DBF", 2, f), DB_OK);
  ASSERT_EQ(ndx_create("P.NDX", "INVOICE", 13, 'C'), DB_OK);
  {
    TableHandle t;
    IndexHandle x;
    ASSERT_EQ(db_open("P.DBF", &t), DB_OK);
    ASSERT_EQ(ndx_open("P.NDX", &x), DB_OK);
    // 24 keys of 13 bytes fill the root leaf (24 a page): the next one splits it.
    for (int i = 1; i <= 24; ++i) ASSERT_EQ(db_write_by_key(t, x, key(i).data(), record(i).data()), DB_OK);
    ASSERT_EQ(ndx_close(x), DB_OK);
    ASSERT_EQ(db_close(t), DB_OK);
  }
  const auto table_before = file_bytes("P.DBF");
  const auto index_before = file_bytes("P.NDX");
  auto check_index = [](uint32_t count) {
    NdxTableKeys keys;
    keys.count = count;
    keys.key_of = [](void*, uint32_t r, char* k) {
      std::string s = image("INV" + std::to_string(1000 + static_cast<int>(r)), 13);
      std::memcpy(k, s.data(), 13);
      return true;
    };
    NdxCheck report;
    return ndx_check("P.NDX", &keys, &report) == DB_OK ? std::string() : std::string(report.detail);
  };
  bool stored_once = false, failed_once = false;
  const size_t from = std::min(table_before.size(), index_before.size());
  for (size_t limit = from; limit <= index_before.size() + (80 << 10) && !stored_once;
       limit += limit < table_before.size() + 64 ? 8 : 512) {
    write_bytes("P.DBF", table_before);
    write_bytes("P.NDX", index_before);
    TableHandle t;
    IndexHandle x;
    ASSERT_EQ(db_open("P.DBF", &t), DB_OK);
    ASSERT_EQ(ndx_open("P.NDX", &x), DB_OK);
    limit_files(limit);
    const int r = db_write_by_key(t, x, key(25).data(), record(25).data());
    const int closed_x = ndx_close(x), closed_t = db_close(t);
    unlimit();
    if (r == DB_OK) {
      stored_once = true;
      EXPECT_EQ(closed_x, DB_OK) << limit;
      EXPECT_EQ(closed_t, DB_OK) << limit;
      const auto after = file_bytes("P.DBF");
      EXPECT_EQ(le32(after, 4), 25u) << limit;
      EXPECT_EQ(check_index(25), "") << limit;
    } else {
      failed_once = true;
      EXPECT_EQ(r, DB_WRITE) << limit;
      EXPECT_EQ(file_bytes("P.DBF"), table_before) << limit;
      EXPECT_EQ(check_index(24), "") << limit;
    }
  }
  EXPECT_TRUE(stored_once);
  EXPECT_TRUE(failed_once);
}

}  // namespace
