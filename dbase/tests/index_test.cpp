/*
 * Tests the index file layer in two ways: through its calls, and by reading the bytes it leaves on
 * disk. A file is a run of 512-byte pages, a header followed by the tree, whose entries hold a
 * child page, a record number and a key. Tests create a file, open it for a handle, add keys and
 * move a position with find, top, bottom, next and prev; the file is read back after the close,
 * when the cached pages have been written. The damage tests patch a good file's bytes and open the
 * result.
 */
#include <algorithm>
#include <cstring>
#include <map>

#include "dbase/tests/support.h"

namespace {

using IndexTest = ScratchDir;

// The zero-padded number makes byte order equal number order, and letter, eight digits and blank
// fill exactly 10 bytes. The remainder keeps the number within eight digits.
std::string key10(int i) {
  char k[16];
  std::snprintf(k, sizeof k, "K%08d ", i % 100000000);
  return std::string(k, 10);
}

// A copy of one index entry, so that it outlives the buffer that the next step overwrites.
struct Walked { std::string key; int32_t record; };

// Every entry from the first to the last, and the same walked backwards.
std::vector<Walked> walk(IndexHandle x, bool forward, int key_length) {
  std::vector<Walked> out;
  // top stands before the first entry and bottom after the last, so the first step already yields
  // an entry and none is skipped.
  EXPECT_EQ(forward ? ndx_top(x) : ndx_bottom(x), DB_OK);
  // Large enough for whatever key length the index has; only key_length bytes are copied out,
  // since a key has no terminator and may hold zero bytes.
  char key[kMaxKeyLength];
  int32_t rec;
  int r;
  while ((r = forward ? ndx_next(x, key, &rec) : ndx_prev(x, key, &rec)) == DB_OK)
    out.push_back({std::string(key, static_cast<size_t>(key_length)), rec});
  EXPECT_EQ(r, forward ? NDX_AFTER_LAST : NDX_BEFORE_FIRST);
  // Both directions come back in ascending order, so callers can compare them position by
  // position.
  if (!forward) std::reverse(out.begin(), out.end());
  return out;
}

TEST_F(IndexTest, CreateWritesExactFile) {
  ASSERT_EQ(ndx_create("VOKZC.NDX", "ZIP_PREFIX", 3, 'C'), DB_OK);
  auto b = file_bytes("VOKZC.NDX");
  // The header page and one empty root leaf, whose count is zero.
  std::vector<unsigned char> want(1024, 0);
  want[0] = 1;
  want[4] = 2;
  want[12] = 3;
  // An entry takes 4 bytes of child, 4 of record and the key: 8 + 3 = 11. A page has 504 bytes for
  // entries, and 504 / 11 gives 45.
  want[14] = 45;
  want[18] = 11;
  std::memcpy(&want[24], "ZIP_PREFIX", 10);
  EXPECT_EQ(b, want);

  ASSERT_EQ(ndx_create("N.NDX", "WEIGHT", 20, 'N'), DB_OK);
  b = file_bytes("N.NDX");
  // The asked length of 20 is replaced by 8 for a numeric key, so entries take 16 bytes and 504 /
  // 16 gives 31 keys.
  EXPECT_EQ(le16(b, 12), 8);
  EXPECT_EQ(le16(b, 14), 31);
  EXPECT_EQ(le16(b, 16), 1);
  EXPECT_EQ(le16(b, 18), 16);
  ASSERT_EQ(ndx_create("D.NDX", "MANIF_DATE", 3, 'd'), DB_OK);
  EXPECT_EQ(le16(file_bytes("D.NDX"), 12), 8);
  ASSERT_EQ(ndx_create("C.NDX", "NAME", 30, 'c'), DB_OK);
  b = file_bytes("C.NDX");
  EXPECT_EQ(le16(b, 16), 0);
  EXPECT_EQ(le16(b, 14), 504 / 38);
}

TEST_F(IndexTest, CreateRefusals) {
  std::string long_expr(450, 'A');
  struct Case { const char* what; const char* expr; int length; char type; int result; };
  const Case cases[] = {
      {"empty expression", "", 10, 'C', NDX_BAD_EXPR},
      {"450 characters", long_expr.c_str(), 10, 'C', NDX_BAD_EXPR},
      {"type X", "A", 10, 'X', DB_FAIL},
      {"length 0", "A", 0, 'C', DB_FAIL},
      {"length 101", "A", 101, 'C', DB_FAIL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ndx_create("X.NDX", c.expr, c.length, c.type), c.result) << c.what;
    // A refusal must come before the file is created, or an unusable index would stay behind.
    EXPECT_FALSE(std::filesystem::exists("X.NDX")) << c.what;
  }
  // The cases point into this string, so it is shortened only after the loop. At 449 characters it
  // is the longest expression accepted, as 100 is the longest key.
  long_expr.pop_back();
  EXPECT_EQ(ndx_create("X.NDX", long_expr.c_str(), 100, 'C'), DB_OK);
  EXPECT_EQ(ndx_create("Y.NDX", "A", 0, 'N'), DB_OK);  // length forced to 8
}

// On an empty index a search moves the position: before it, current gives the before-first mark;
// after it, current succeeds with record 0 and a key of zero bytes, and next then gives the
// after-last mark.
TEST_F(IndexTest, EmptyIndexPositions) {
  ASSERT_EQ(ndx_create("E.NDX", "ZIP", 10, 'C'), DB_OK);
  IndexHandle x;
  ASSERT_EQ(ndx_open("E.NDX", &x), DB_OK);
  char key[10];
  int32_t rec = -1;
  EXPECT_EQ(ndx_current(x, key, &rec), NDX_BEFORE_FIRST);
  EXPECT_EQ(ndx_prev(x, key, &rec), NDX_BEFORE_FIRST);
  EXPECT_EQ(ndx_next(x, key, &rec), NDX_EMPTY);
  EXPECT_EQ(ndx_find(x, key10(1).c_str(), &rec), NDX_EMPTY);
  // Other bytes are put in first, so the zeros checked below must come from the call.
  std::memset(key, 'x', sizeof key);
  EXPECT_EQ(ndx_current(x, key, &rec), DB_OK);
  EXPECT_EQ(rec, 0);
  EXPECT_EQ(std::string(key, 10), std::string(10, '\0'));
  EXPECT_EQ(ndx_next(x, key, &rec), NDX_AFTER_LAST);
  ASSERT_EQ(ndx_add(x, key10(7).c_str(), 3), DB_OK);
  EXPECT_EQ(ndx_find(x, key10(7).c_str(), &rec), DB_OK);
  EXPECT_EQ(rec, 3);
  ASSERT_EQ(ndx_top(x), DB_OK);
  EXPECT_EQ(ndx_next(x, key, &rec), DB_OK);
  EXPECT_EQ(rec, 3);
  EXPECT_EQ(ndx_close(x), DB_OK);
  // The first close ended the handle, so a second one is refused.
  EXPECT_EQ(ndx_close(x), DB_FAIL);
}

// With 10-byte keys an entry takes 18 bytes and a page holds 504 / 18 = 28. Key 29 leaves 14
// entries in page 1, moves 15 to page 2 and puts a new root in page 3.
TEST_F(IndexTest, TwentyNinthKeySplitsTheRootLeaf) {
  ASSERT_EQ(ndx_create("S.NDX", "INVOICE", 10, 'C'), DB_OK);
  IndexHandle x;
  ASSERT_EQ(ndx_open("S.NDX", &x), DB_OK);
  for (int i = 1; i <= 28; ++i) ASSERT_EQ(ndx_add(x, key10(i).c_str(), i), DB_OK);
  EXPECT_EQ(file_bytes("S.NDX").size(), 1024u);  // nothing split yet
  ASSERT_EQ(ndx_add(x, key10(29).c_str(), 29), DB_OK);
  ASSERT_EQ(ndx_close(x), DB_OK);
  auto b = file_bytes("S.NDX");
  ASSERT_EQ(b.size(), 4u * 512);
  EXPECT_EQ(le32(b, 0), 3u);  // root
  EXPECT_EQ(le32(b, 4), 4u);  // next free
  auto page = [&](int p) { return std::vector<unsigned char>(b.begin() + p * 512, b.begin() + p * 512 + 512); };
  // Entries count from 1 and follow the 4-byte count. Entry 2 starts at 4 + 18 = 22; its record is
  // 4 bytes further and its key 8. The page argument is not used.
  auto e = [](const std::vector<unsigned char>&, int i) { return 4 + (i - 1) * 18; };
  auto left = page(1), right = page(2), root = page(3);
  EXPECT_EQ(le32(left, 0), 14u);
  EXPECT_EQ(le32(right, 0), 15u);
  for (int i = 1; i <= 14; ++i) {
    // Child 0 marks a leaf entry; an inner entry has a page number here.
    EXPECT_EQ(le32(left, e(left, i)), 0u);
    EXPECT_EQ(le32(left, e(left, i) + 4), static_cast<uint32_t>(i));
    EXPECT_EQ(std::string(left.begin() + e(left, i) + 8, left.begin() + e(left, i) + 18), key10(i));
  }
  for (int i = 1; i <= 15; ++i)
    EXPECT_EQ(le32(right, e(right, i) + 4), static_cast<uint32_t>(14 + i));
  EXPECT_EQ(le32(root, 0), 1u);  // one key, two entries
  // An inner entry repeats the last record and key of its child page, here 14 for page 1 and 29
  // for page 2. A search depends on this to choose the child.
  EXPECT_EQ(le32(root, 4), 1u);
  EXPECT_EQ(le32(root, 8), 14u);
  EXPECT_EQ(std::string(root.begin() + 12, root.begin() + 22), key10(14));
  EXPECT_EQ(le32(root, 22), 2u);
  EXPECT_EQ(le32(root, 26), 29u);
  EXPECT_EQ(std::string(root.begin() + 30, root.begin() + 40), key10(29));
  // Bytes past the counted entries are zero.
  EXPECT_TRUE(std::all_of(root.begin() + 40, root.end(), [](unsigned char c) { return c == 0; }));
  // The left page had 28 entries before the split, so the 14 that moved away must be wiped from
  // its tail.
  EXPECT_TRUE(std::all_of(left.begin() + 4 + 14 * 18, left.end(), [](unsigned char c) { return c == 0; }));

  // Ascending keys keep updating the last leaf's separator in the root.
  ASSERT_EQ(ndx_open("S.NDX", &x), DB_OK);
  // Eleven more keys bring the right leaf to 26 entries, still under 28. Without a split the root
  // stays in page 3 and only its second entry changes.
  for (int i = 30; i <= 40; ++i) ASSERT_EQ(ndx_add(x, key10(i).c_str(), i), DB_OK);
  ASSERT_EQ(ndx_close(x), DB_OK);
  b = file_bytes("S.NDX");
  EXPECT_EQ(le32(b, 3 * 512 + 26), 40u);
  EXPECT_EQ(std::string(b.begin() + 3 * 512 + 30, b.begin() + 3 * 512 + 40), key10(40));
}

// Equal keys are told apart by record number, so 5, 2, 9 are stored as 2, 5, 9 and a search lands
// on 2. Adding the same pair again succeeds without a second entry.
TEST_F(IndexTest, DuplicateKeysOrderedByRecord) {
  ASSERT_EQ(ndx_create("D.NDX", "NAME", 4, 'C'), DB_OK);
  IndexHandle x;
  ASSERT_EQ(ndx_open("D.NDX", &x), DB_OK);
  for (int32_t r : {5, 2, 9}) ASSERT_EQ(ndx_add(x, "SAME", r), DB_OK);
  ASSERT_EQ(ndx_add(x, "SAME", 5), DB_OK);  // already there
  EXPECT_EQ(ndx_add(x, "SAME", 0), DB_RANGE);
  EXPECT_EQ(ndx_add(x, "SAME", -4), DB_RANGE);
  int32_t rec;
  EXPECT_EQ(ndx_find(x, "SAME", &rec), DB_OK);
  EXPECT_EQ(rec, 2);
  ASSERT_EQ(ndx_close(x), DB_OK);
  auto b = file_bytes("D.NDX");
  // Entries take 8 + 4 = 12 bytes here, so the record numbers lie at 8, 20 and 32 in page 1.
  EXPECT_EQ(le32(b, 512), 3u);
  EXPECT_EQ(le32(b, 512 + 8), 2u);
  EXPECT_EQ(le32(b, 512 + 8 + 12), 5u);
  EXPECT_EQ(le32(b, 512 + 8 + 24), 9u);
}

TEST_F(IndexTest, FindBetweenAboveAndWalk) {
  ASSERT_EQ(ndx_create("W.NDX", "ZIP", 10, 'C'), DB_OK);
  IndexHandle x;
  ASSERT_EQ(ndx_open("W.NDX", &x), DB_OK);
  // Even keys 2..200: several leaves and a two-level tree.
  for (int i = 200; i >= 2; i -= 2) ASSERT_EQ(ndx_add(x, key10(i).c_str(), i), DB_OK);
  char key[10];
  int32_t rec;
  // A miss stops on the next higher key, so 57 lands on 58, and prev and next go on from there.
  EXPECT_EQ(ndx_find(x, key10(57).c_str(), &rec), NDX_NOT_FOUND);
  EXPECT_EQ(rec, 58);
  EXPECT_EQ(ndx_current(x, key, &rec), DB_OK);
  EXPECT_EQ(std::string(key, 10), key10(58));
  EXPECT_EQ(ndx_prev(x, key, &rec), DB_OK);
  EXPECT_EQ(rec, 56);
  EXPECT_EQ(ndx_next(x, key, &rec), DB_OK);
  EXPECT_EQ(ndx_next(x, key, &rec), DB_OK);
  EXPECT_EQ(rec, 60);
  EXPECT_EQ(ndx_find(x, key10(999).c_str(), &rec), NDX_AFTER_LAST);
  EXPECT_EQ(ndx_current(x, key, &rec), NDX_AFTER_LAST);
  EXPECT_EQ(ndx_next(x, key, &rec), NDX_AFTER_LAST);
  // After the last entry is a position of its own: one step back gives 200, not the entry before
  // it.
  EXPECT_EQ(ndx_prev(x, key, &rec), DB_OK);
  EXPECT_EQ(rec, 200);
  EXPECT_EQ(ndx_find(x, key10(1).c_str(), &rec), NDX_NOT_FOUND);
  EXPECT_EQ(rec, 2);
  EXPECT_EQ(ndx_prev(x, key, &rec), NDX_BEFORE_FIRST);
  EXPECT_EQ(ndx_next(x, key, &rec), DB_OK);
  EXPECT_EQ(rec, 2);
  auto fw = walk(x, true, 10), bw = walk(x, false, 10);
  ASSERT_EQ(fw.size(), 100u);
  ASSERT_EQ(bw.size(), 100u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(fw[i].record, 2 * (i + 1));
    EXPECT_EQ(bw[i].record, 2 * (i + 1));
  }
  ASSERT_EQ(ndx_close(x), DB_OK);
}

// A browse may ask past either end again and again: the marks are given
// each time, and the walk goes on from them as usual.
TEST_F(IndexTest, AskingPastTheEndsKeepsGivingTheMarks) {
  ASSERT_EQ(ndx_create("E.NDX", "ZIP", 10, 'C'), DB_OK);
  IndexHandle x;
  ASSERT_EQ(ndx_open("E.NDX", &x), DB_OK);
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(ndx_add(x, key10(i).c_str(), i), DB_OK);
  char key[10];
  int32_t rec;
  ASSERT_EQ(ndx_top(x), DB_OK);
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(ndx_next(x, key, &rec), DB_OK);
  // Far more calls than entries: a call that only returns a mark must not use up the step limit
  // that ends an endless walk.
  for (int i = 0; i < 500; ++i) ASSERT_EQ(ndx_next(x, key, &rec), NDX_AFTER_LAST) << i;
  ASSERT_EQ(ndx_prev(x, key, &rec), DB_OK);
  EXPECT_EQ(rec, 3);
  for (int i = 1; i <= 2; ++i) ASSERT_EQ(ndx_prev(x, key, &rec), DB_OK);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(ndx_prev(x, key, &rec), NDX_BEFORE_FIRST) << i;
  ASSERT_EQ(ndx_next(x, key, &rec), DB_OK);
  EXPECT_EQ(rec, 1);
  EXPECT_EQ(ndx_close(x), DB_OK);
}

TEST_F(IndexTest, NumericKeysCompareAsNumbers) {
  ASSERT_EQ(ndx_create("N.NDX", "AMT", 8, 'N'), DB_OK);
  IndexHandle x;
  ASSERT_EQ(ndx_open("N.NDX", &x), DB_OK);
  int key_length;
  bool numeric;
  ASSERT_EQ(ndx_info(x, &key_length, &numeric), DB_OK);
  EXPECT_EQ(key_length, 8);
  EXPECT_TRUE(numeric);
  int32_t r = 1;
  for (const char* t : {"3.5", "-5", "0", "-0.25", "1000"}) {
    // make_key reads the key type from the first byte and then fills all eight bytes with the key.
    char key[8] = {'N'};
    ASSERT_EQ(make_key(t, key), 0);
    ASSERT_EQ(ndx_add(x, key, r++), DB_OK);
  }
  auto fw = walk(x, true, 8);
  std::vector<int32_t> order;
  for (auto& w : fw) order.push_back(w.record);
  // Record numbers in the order -5, -0.25, 0, 3.5, 1000. Compared as text, 1000 would come before
  // 3.5.
  EXPECT_EQ(order, (std::vector<int32_t>{2, 4, 3, 1, 5}));
  ASSERT_EQ(ndx_close(x), DB_OK);
}

TEST_F(IndexTest, TenSlotsStaleHandlesAndBadHeaders) {
  ASSERT_EQ(ndx_create("A.NDX", "A", 10, 'C'), DB_OK);
  IndexHandle h[10];
  for (auto& x : h) ASSERT_EQ(ndx_open("A.NDX", &x), DB_OK);
  IndexHandle extra;
  EXPECT_EQ(ndx_open("A.NDX", &extra), DB_FAIL);
  // The other nine slots are taken, so the reopened index must get the slot just freed. The old
  // handle then names a slot in use and must still be refused.
  IndexHandle stale = h[0];
  ASSERT_EQ(ndx_close(h[0]), DB_OK);
  ASSERT_EQ(ndx_open("A.NDX", &h[0]), DB_OK);
  int32_t rec;
  EXPECT_EQ(ndx_find(stale, "K", &rec), DB_FAIL);
  EXPECT_EQ(ndx_top(stale), DB_FAIL);
  EXPECT_EQ(ndx_add(stale, key10(1).c_str(), 1), DB_FAIL);
  EXPECT_EQ(ndx_top(IndexHandle{}), DB_FAIL);
  for (auto& x : h) EXPECT_EQ(ndx_close(x), DB_OK);

  const auto good = file_bytes("A.NDX");
  struct Case { const char* what; size_t at; unsigned char value; int result; };
  const Case cases[] = {
      {"key type 2", 16, 2, NDX_BAD_TYPE}, {"key type high byte", 17, 1, NDX_BAD_TYPE},
      {"key length 0", 12, 0, DB_FAIL},    {"key length 101", 12, 101, DB_FAIL},
      {"max keys 0", 14, 0, DB_FAIL},      {"max keys too many", 14, 29, DB_FAIL},
      {"entry size small", 18, 17, DB_FAIL}, {"entry size past the padding", 18, 21, DB_FAIL},
      {"root 0", 0, 0, DB_FAIL},
      {"root past end", 0, 9, DB_FAIL},    {"numeric length 10", 16, 1, DB_FAIL},
  };
  // Each case changes one byte of a valid header. For example, 29 keys of 18 bytes need 4 + 522
  // bytes, more than a page, and numeric type 1 with length 10 breaks the fixed length of 8.
  for (const Case& c : cases) {
    auto b = good;
    b[c.at] = c.value;
    write_bytes("B.NDX", b);
    IndexHandle x;
    EXPECT_EQ(ndx_open("B.NDX", &x), c.result) << c.what;
  }
  // One byte short of a full header page.
  write_bytes("B.NDX", std::vector<unsigned char>(good.begin(), good.begin() + 511));
  IndexHandle x;
  EXPECT_EQ(ndx_open("B.NDX", &x), DB_FAIL);
  EXPECT_EQ(ndx_open("MISSING.NDX", &x), DB_FAIL);
  for (auto& y : h) ASSERT_EQ(ndx_open("A.NDX", &y), DB_OK);  // no slot was kept
  for (auto& y : h) EXPECT_EQ(ndx_close(y), DB_OK);
}

// A damaged tree (a child that points back at the root, a page past the
// end, a count above the page maximum or an inner page without keys) gives
// 1 and a reset, never a hang.
TEST_F(IndexTest, DamagedPagesFailAndReset) {
  ASSERT_EQ(ndx_create("T.NDX", "A", 10, 'C'), DB_OK);
  IndexHandle x;
  ASSERT_EQ(ndx_open("T.NDX", &x), DB_OK);
  for (int i = 1; i <= 60; ++i) ASSERT_EQ(ndx_add(x, key10(i).c_str(), i), DB_OK);
  ASSERT_EQ(ndx_close(x), DB_OK);
  const auto good = file_bytes("T.NDX");
  // The root's place depends on the splits, so it is read from the header and not assumed.
  const uint32_t root = le32(good, 0);
  ASSERT_GT(root, 1u);
  auto set32 = [](std::vector<unsigned char>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  struct Case { const char* what; size_t at; uint32_t value; };
  const Case cases[] = {
      {"child is the root", root * 512 + 4, root},
      {"child past the end", root * 512 + 4, 1000},
      {"leaf count too high", 512, 29},
      {"root count too high", root * 512, 28},
      {"root count that wraps with its last entry", root * 512, 0xFFFFFFFF},
      {"root without keys", root * 512, 0},
  };
  // Each damaged spot lies on the way to the lowest key, so finding key 1 and adding key 0 must
  // both meet it. An inner count leaves out the last entry: 28 would mean 29 entries, and
  // 0xFFFFFFFF plus one wraps to 0.
  for (const Case& c : cases) {
    auto b = good;
    set32(b, c.at, c.value);
    write_bytes("D.NDX", b);
    // Opening succeeds because only the header is checked then; damage in a page shows when the
    // page is reached.
    ASSERT_EQ(ndx_open("D.NDX", &x), DB_OK) << c.what;
    int32_t rec;
    char key[10];
    EXPECT_EQ(ndx_find(x, key10(1).c_str(), &rec), DB_FAIL) << c.what;
    EXPECT_EQ(ndx_current(x, key, &rec), NDX_BEFORE_FIRST) << c.what;
    int r = 0, steps = 0;
    while ((r = ndx_next(x, key, &rec)) == DB_OK && steps < 100000) ++steps;
    EXPECT_EQ(r, DB_FAIL) << c.what;
    EXPECT_EQ(ndx_add(x, key10(0).c_str(), 99), DB_FAIL) << c.what;
    EXPECT_EQ(ndx_close(x), DB_OK) << c.what;
  }
}

// Thirty levels of inner pages whose every entry leads to the same page
// below: a finite file with an astronomically long walk.  The walk stops
// with 1 once it has taken more steps than the file has entries.
TEST_F(IndexTest, WalkOverSharedPagesEnds) {
  ASSERT_EQ(ndx_create("G.NDX", "K", 10, 'C'), DB_OK);
  auto b = file_bytes("G.NDX");
  const int top = 30;
  b.resize((top + 1) * 512, 0);
  auto set32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  set32(0, top);
  set32(4, top + 1);
  set32(512, 3);  // page 1: a leaf with three keys
  for (int i = 0; i < 3; ++i) {
    set32(512 + 4 + 18 * i + 4, static_cast<uint32_t>(i + 1));
    std::memcpy(&b[512 + 4 + 18 * i + 8], key10(i).data(), 10);
  }
  for (int p = 2; p <= top; ++p) {
    size_t at = static_cast<size_t>(p) * 512;
    set32(at, 3);  // three keys and the last entry, all leading to page p - 1
    // A count of three stands for four entries in an inner page, so the loop writes one more than
    // the count.
    for (int i = 0; i < 4; ++i) {
      set32(at + 4 + 18 * i, static_cast<uint32_t>(p - 1));
      std::memcpy(&b[at + 4 + 18 * i + 8], key10(2).data(), 10);
    }
  }
  write_bytes("G.NDX", b);
  IndexHandle x;
  ASSERT_EQ(ndx_open("G.NDX", &x), DB_OK);
  char key[10];
  int32_t rec;
  for (bool forward : {true, false}) {
    int r, steps = 0;
    while ((r = forward ? ndx_next(x, key, &rec) : ndx_prev(x, key, &rec)) == DB_OK) ASSERT_LT(++steps, 5000);
    EXPECT_EQ(r, DB_FAIL);
    EXPECT_GT(steps, 3) << forward;
    if (forward) {
      // The forward walk ended in a failure, so the position is set again before walking
      // backwards.
      ASSERT_EQ(ndx_bottom(x), DB_OK);
    }
  }
  // The failure does not spoil the handle. Key 1 is below the separator, key 2, on each level, so
  // the search takes the first child down to the leaf, where that key has record 2.
  EXPECT_EQ(ndx_find(x, key10(1).data(), &rec), DB_OK);
  EXPECT_EQ(rec, 2);
  EXPECT_EQ(ndx_close(x), DB_OK);
}

}  // namespace
