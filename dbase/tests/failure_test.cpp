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

TEST_F(FailingWrites, SplitThatCannotBeWrittenResetsTheIndex) {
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
  // The 28 keys were only in the cached page, which the reset dropped.
  EXPECT_EQ(ndx_find(x, key(1).data(), &rec), NDX_EMPTY);
  EXPECT_EQ(ndx_close(x), DB_OK);
  unlimit();
  auto b = file_bytes("S.NDX");
  EXPECT_EQ(b.size(), 1024u);
  EXPECT_EQ(le32(b, 4), 2u);
}

}  // namespace
