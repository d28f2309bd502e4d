// The index's own integrity check: sound files pass, each kind of damage is
// named by the invariant it breaks, and the leaves are compared with a
// table's keys.
#include <cstring>
#include <filesystem>
#include <map>

#include "dbase/tests/support.h"

namespace {

using CheckTest = ScratchDir;

std::string key10(int i) {
  char k[16];
  std::snprintf(k, sizeof k, "K%08d ", i);
  return std::string(k, 10);
}

// An index of 10-byte keys (28 a page), added in the order given.
void build(const char* name, const std::vector<int>& keys) {
  ASSERT_EQ(ndx_create(name, "K", 10, 'C'), DB_OK);
  IndexHandle x;
  ASSERT_EQ(ndx_open(name, &x), DB_OK);
  for (int k : keys) ASSERT_EQ(ndx_add(x, key10(k).c_str(), k), DB_OK);
  ASSERT_EQ(ndx_close(x), DB_OK);
}

std::vector<int> upto(int n) {
  std::vector<int> v;
  for (int i = 1; i <= n; ++i) v.push_back(i);
  return v;
}

TEST_F(CheckTest, SoundIndexesPass) {
  std::vector<int> shuffled;
  for (int i = 0; i < 3000; ++i) shuffled.push_back(1 + (i * 7919) % 3000);
  build("UP.NDX", upto(3000));
  build("MIX.NDX", shuffled);
  build("EMPTY.NDX", {});
  for (const char* name : {"UP.NDX", "MIX.NDX", "EMPTY.NDX"}) {
    NdxCheck report;
    EXPECT_EQ(ndx_check(name, nullptr, &report), DB_OK) << name << ": " << report.detail;
    EXPECT_EQ(report.entries, std::string(name) == "EMPTY.NDX" ? 0u : 3000u) << name;
  }
  NdxCheck report;
  ASSERT_EQ(ndx_check("MIX.NDX", nullptr, &report), DB_OK);
  EXPECT_EQ(report.depth, 3u);
  EXPECT_EQ(report.key_length, 10);
  EXPECT_FALSE(report.numeric);
  // The seeds of the index fuzzer, written by an independent writer, with
  // inner entries that carry record number 0 among them.
  const std::string corpus = std::string(DBASE_SOURCE_DIR) + "/fuzz/corpus_index/";
  for (const char* seed : {"char3.ndx", "num2.ndx", "empty.ndx", "deep.ndx"}) {
    std::string path = corpus + seed;
    EXPECT_EQ(ndx_check(path.c_str(), nullptr, &report), DB_OK) << seed << ": " << report.detail;
  }
  // Its seeds with damaged counts.
  for (const char* seed : {"inner_wrap.ndx", "inner_zero.ndx", "inner_large.ndx", "leaf_large.ndx"}) {
    std::string path = corpus + seed;
    EXPECT_EQ(ndx_check(path.c_str(), nullptr, &report), NDX_DAMAGED) << seed;
    EXPECT_EQ(report.invariant, 2) << seed << ": " << report.detail;
  }
  EXPECT_EQ(ndx_check("MISSING.NDX", nullptr, &report), DB_FAIL);
}

// Each damage is found at the page it lies in and named by the invariant
// it breaks.
TEST_F(CheckTest, DamageIsNamedByItsInvariant) {
  build("T.NDX", upto(40));  // leaves 1 and 2 under root 3
  const auto good = file_bytes("T.NDX");
  ASSERT_EQ(le32(good, 0), 3u);
  ASSERT_EQ(le32(good, 4), 4u);
  const size_t leaf1 = 512, root = 3 * 512, entry2 = 4 + 18;
  struct Case {
    const char* what;
    void (*damage)(std::vector<unsigned char>&);
    int invariant;
    uint32_t page;
    const char* detail;
  };
  const Case cases[] = {
      {"key type 2", [](auto& b) { b[16] = 2; }, 1, 0, "key type"},
      {"entry size too small", [](auto& b) { b[18] = 17; }, 1, 0, "entry size"},
      {"entry padded past a multiple of 4", [](auto& b) { b[18] = 21; }, 1, 0, "entry size"},
      {"header counts more pages", [](auto& b) { set_le32(b, 4, 9); }, 1, 0, "counts 9 pages"},
      {"file cut short", [](auto& b) { b.resize(1500); }, 1, 0, "the file holds 2"},
      {"leaf count above the room", [](auto& b) { set_le32(b, leaf1, 29); }, 2, 1, "room for 28"},
      {"inner count above the room", [](auto& b) { set_le32(b, root, 28); }, 2, 3, "room for 27"},
      {"inner count that wraps", [](auto& b) { set_le32(b, root, 0xFFFFFFFF); }, 2, 3, "4294967295 keys"},
      {"inner page without keys", [](auto& b) { set_le32(b, root, 0); }, 2, 3, "holds no keys"},
      {"empty leaf below the root", [](auto& b) { set_le32(b, leaf1, 0); }, 2, 1, "is empty"},
      {"child is the root", [](auto& b) { set_le32(b, root + 4, 3); }, 3, 3, "reached twice"},
      {"child past the end", [](auto& b) { set_le32(b, root + 4, 1000); }, 3, 3, "child page 1000"},
      {"page left out", [](auto& b) { b.resize(5 * 512); set_le32(b, 4, 5); }, 3, 4, "not reached"},
      {"keys swapped in a leaf", [](auto& b) { std::swap(b[leaf1 + 4 + 8 + 8], b[leaf1 + entry2 + 8 + 8]); }, 4, 1,
       "key order"},
      {"record number 0", [](auto& b) { set_le32(b, leaf1 + entry2 + 4, 0); }, 4, 1, "not above 0"},
      {"record number past 2^31 - 1", [](auto& b) { set_le32(b, leaf1 + entry2 + 4, 0x80000000); }, 4, 1,
       "record number 2147483648 is past the largest"},
      {"separator not the largest key", [](auto& b) { b[root + 4 + 8 + 9]++; }, 5, 3, "largest key"},
      {"separator of another record", [](auto& b) { set_le32(b, root + 4 + 4, 7); }, 5, 3, "largest key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = good;
    c.damage(b);
    write_bytes("D.NDX", b);
    NdxCheck report;
    EXPECT_EQ(ndx_check("D.NDX", nullptr, &report), NDX_DAMAGED);
    EXPECT_EQ(report.invariant, c.invariant) << report.detail;
    EXPECT_EQ(report.page, c.page) << report.detail;
    EXPECT_NE(std::strstr(report.detail, c.detail), nullptr) << report.detail;
  }
  // A separator with record number 0, as other programs write it, is sound.
  auto b = good;
  set_le32(b, root + 4 + 4, 0);
  write_bytes("Z.NDX", b);
  NdxCheck report;
  EXPECT_EQ(ndx_check("Z.NDX", nullptr, &report), DB_OK) << report.detail;
}

// Inner pages whose every entry leads to the same page below: the walk of
// the layer ends only at its step bound, the check at the second visit.
TEST_F(CheckTest, SharedPagesAreReachedTwice) {
  ASSERT_EQ(ndx_create("G.NDX", "K", 10, 'C'), DB_OK);
  auto b = file_bytes("G.NDX");
  b.resize(3 * 512, 0);
  set_le32(b, 0, 2);
  set_le32(b, 4, 3);
  set_le32(b, 512, 1);
  set_le32(b, 512 + 8, 1);
  std::memcpy(&b[512 + 12], key10(1).data(), 10);
  set_le32(b, 1024, 1);  // page 2: one key and the last entry, both to page 1
  for (int i = 0; i < 2; ++i) {
    set_le32(b, 1024 + 4 + 18 * i, 1);
    set_le32(b, 1024 + 4 + 18 * i + 4, 1);
    std::memcpy(&b[1024 + 4 + 18 * i + 8], key10(1).data(), 10);
  }
  write_bytes("G.NDX", b);
  NdxCheck report;
  EXPECT_EQ(ndx_check("G.NDX", nullptr, &report), NDX_DAMAGED);
  EXPECT_EQ(report.invariant, 3);
  EXPECT_EQ(report.page, 1u);
  EXPECT_EQ(report.entry, 0);
}

struct Table {
  std::vector<std::string> keys;  // record n's key at n - 1
  std::vector<std::pair<bool, int32_t>> seen;
};

NdxTableKeys table_of(Table& t) {
  NdxTableKeys k;
  k.count = static_cast<uint32_t>(t.keys.size());
  k.key_of = [](void* c, uint32_t record, char* key) {
    auto* t = static_cast<Table*>(c);
    if (record == 0 || record > t->keys.size()) return false;
    std::memcpy(key, t->keys[record - 1].data(), 10);
    return true;
  };
  k.on_difference = [](void* c, bool missing, int32_t record, const char*) {
    static_cast<Table*>(c)->seen.emplace_back(missing, record);
  };
  k.context = &t;
  return k;
}

TEST_F(CheckTest, LeavesAgainstTheTable) {
  build("T.NDX", upto(40));
  Table t;
  for (int i = 1; i <= 40; ++i) t.keys.push_back(key10(i));
  NdxTableKeys keys = table_of(t);
  NdxCheck report;
  EXPECT_EQ(ndx_check("T.NDX", &keys, &report), DB_OK) << report.detail;
  EXPECT_TRUE(t.seen.empty());

  // Record 7 changed its key, record 41 was appended without its key: the
  // index lacks both records' keys and holds record 7's old one.
  t.keys[6] = key10(99);
  t.keys.push_back(key10(41));
  keys = table_of(t);
  EXPECT_EQ(ndx_check("T.NDX", &keys, &report), NDX_DAMAGED);
  EXPECT_EQ(report.invariant, 6);
  EXPECT_EQ(report.differences, 3u);
  EXPECT_NE(std::strstr(report.detail, "3 keys differ"), nullptr) << report.detail;
  EXPECT_EQ(t.seen, (std::vector<std::pair<bool, int32_t>>{{false, 7}, {true, 7}, {true, 41}}));

  // A shorter table: the entries past its end are not in it.
  t.keys.resize(39);
  t.keys[6] = key10(7);
  t.seen.clear();
  keys = table_of(t);
  EXPECT_EQ(ndx_check("T.NDX", &keys, &report), NDX_DAMAGED);
  EXPECT_NE(std::strstr(report.detail, "1 key differs"), nullptr) << report.detail;
  EXPECT_EQ(t.seen, (std::vector<std::pair<bool, int32_t>>{{false, 40}}));

  // A key that cannot be had is no verdict on the index.
  keys.key_of = [](void*, uint32_t, char*) { return false; };
  EXPECT_EQ(ndx_check("T.NDX", &keys, &report), DB_FAIL);
}

}  // namespace
