// The page cache changes only when pages reach the file: indexes built with
// it, with a cache that is always full, and without it are the same bytes,
// at close and at every ndx_flush.
#include <cstring>
#include <random>

#include "dbase/tests/support.h"

namespace {

class CacheTest : public ScratchDir {
 protected:
  void TearDown() override {
    ndx_cache_pages(default_pages_);
    ScratchDir::TearDown();
  }
  const int default_pages_ = ndx_cache_pages(-1);
};

struct Shape {
  const char* what;
  int key_length;
  char type;
};

// The same session of adds, searches and walks, in batches with a close and
// reopen between them: keys of the shape's kind, duplicates among them.
std::string key_of(const Shape& s, std::mt19937& rng) {
  if (s.type != 'C') {
    char k[8] = {'N'};
    std::string text = std::to_string(static_cast<int>(rng() % 2000) - 1000) + "." + std::to_string(rng() % 100);
    make_key(text.c_str(), k);
    return std::string(k, 8);
  }
  std::string k(static_cast<size_t>(s.key_length), ' ');
  for (size_t i = 0; i < 4; ++i) k[i] = static_cast<char>('A' + rng() % 6);
  return k;
}

// The file after each batch's close and, with `flush`, after an ndx_flush
// just before that close.
struct Files {
  std::vector<std::vector<unsigned char>> closed, flushed;
};

Files session(const char* name, const Shape& s, unsigned seed, bool flush) {
  Files files;
  EXPECT_EQ(ndx_create(name, "K", s.key_length, s.type), DB_OK);
  std::mt19937 rng(seed);
  char out[kMaxKeyLength];
  int32_t rec;
  for (int batch = 0; batch < 4; ++batch) {
    IndexHandle x;
    EXPECT_EQ(ndx_open(name, &x), DB_OK);
    for (int i = 0; i < 700; ++i) {
      std::string k = key_of(s, rng);
      EXPECT_EQ(ndx_add(x, k.data(), static_cast<int32_t>(1 + rng() % 3000)), DB_OK);
      if (i % 50 == 0) {
        int r = ndx_find(x, key_of(s, rng).data(), &rec);
        EXPECT_TRUE(r == DB_OK || r == NDX_NOT_FOUND || r == NDX_AFTER_LAST) << r;
        for (int step = 0; step < 40 && ndx_next(x, out, &rec) == DB_OK; ++step) {
        }
      }
    }
    if (flush) {
      EXPECT_EQ(ndx_flush(x), DB_OK);
      files.flushed.push_back(file_bytes(name));
    }
    EXPECT_EQ(ndx_close(x), DB_OK);
    files.closed.push_back(file_bytes(name));
  }
  return files;
}

TEST_F(CacheTest, IndexesAreTheSameBytesWithAndWithoutTheCache) {
  const Shape shapes[] = {{"character keys, 28 a page", 10, 'C'},
                          {"numeric keys", 8, 'N'},
                          {"100-byte keys, 4 a page", 100, 'C'}};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.what);
    ndx_cache_pages(0);
    const Files plain = session("PLAIN.NDX", s, 11, false);
    ASSERT_GT(plain.closed.back().size(), 20u * 512);
    // A cache of one page is full at every step; three pages hold a path.
    for (int pages : {1, 3, default_pages_}) {
      SCOPED_TRACE(pages);
      ndx_cache_pages(pages);
      EXPECT_EQ(session("CACHED.NDX", s, 11, false).closed, plain.closed);
    }
  }
}

// What ndx_flush leaves in the file is what a close would: each batch's
// file, read while the index is still open, equals the file of the same
// batch closed without a cache.
TEST_F(CacheTest, FlushWritesEveryChangedPageAndTheHeader) {
  const Shape s{"character keys", 10, 'C'};
  const Files cached = session("CACHED.NDX", s, 5, true);
  ndx_cache_pages(0);
  const Files plain = session("PLAIN.NDX", s, 5, false);
  EXPECT_EQ(cached.flushed, plain.closed);
  EXPECT_EQ(cached.closed, plain.closed);

  IndexHandle x;
  ASSERT_EQ(ndx_open("PLAIN.NDX", &x), DB_OK);
  EXPECT_EQ(ndx_flush(x), DB_OK);  // nothing changed: nothing to write
  EXPECT_EQ(ndx_close(x), DB_OK);
  EXPECT_EQ(file_bytes("PLAIN.NDX"), plain.closed.back());
  EXPECT_EQ(ndx_flush(x), DB_FAIL);
}

std::string key6(int i) { return image("K" + std::to_string(100000 + i), 10); }

// The bytes of an index of keys `first`, `first + step` ... `last`, built
// without the cache.
std::vector<unsigned char> built(const char* name, int first, int last, int step) {
  ndx_cache_pages(0);
  EXPECT_EQ(ndx_create(name, "K", 10, 'C'), DB_OK);
  IndexHandle x;
  EXPECT_EQ(ndx_open(name, &x), DB_OK);
  for (int i = first; i <= last; i += step) EXPECT_EQ(ndx_add(x, key6(i).data(), i), DB_OK);
  EXPECT_EQ(ndx_close(x), DB_OK);
  return file_bytes(name);
}

// A failure drops the changes of the path stack only: pages the path had
// left reach the file as they would have without the cache.
TEST_F(CacheTest, AFailureKeepsWhatThePathHadLeft) {
  auto base = built("BASE.NDX", 1, 200, 2);
  IndexHandle x;
  const uint32_t last_page = le32(base, 4) - 1;  // the last leaf
  ASSERT_EQ(le32(base, last_page * 512 + 4), 0u);
  set_le32(base, last_page * 512, 29);  // more keys than a page holds
  std::vector<std::vector<unsigned char>> after;
  for (int pages : {0, default_pages_}) {
    SCOPED_TRACE(pages);
    ndx_cache_pages(pages);
    write_bytes("D.NDX", base);
    ASSERT_EQ(ndx_open("D.NDX", &x), DB_OK);
    // Keys into the first leaf (it splits), then into the second: the path
    // leaves the first leaves behind, changed.
    for (int i = 2; i <= 40; i += 2) ASSERT_EQ(ndx_add(x, key6(i).data(), i), DB_OK);
    for (int i = 42; i <= 50; i += 2) ASSERT_EQ(ndx_add(x, key6(i).data(), i), DB_OK);
    int32_t rec;
    EXPECT_EQ(ndx_find(x, key6(199).data(), &rec), DB_FAIL);
    EXPECT_EQ(ndx_close(x), DB_OK);
    after.push_back(file_bytes("D.NDX"));
  }
  EXPECT_EQ(after[1], after[0]);
  EXPECT_NE(after[0], base);
}

// An add that meets a damaged page part way (the leaf has split, the full
// root then splits and reads the damaged last leaf) leaves the file as it
// was before that add, with the cache and without it: the same bytes as
// the same session without the failing add.
TEST_F(CacheTest, AFailedAddLeavesTheFileAsBeforeIt) {
  auto key = [](int i) { return image("K" + std::to_string(1000 + i), 100); };
  ndx_cache_pages(0);
  ASSERT_EQ(ndx_create("B.NDX", "K", 100, 'C'), DB_OK);  // 4 entries a page
  IndexHandle x;
  ASSERT_EQ(ndx_open("B.NDX", &x), DB_OK);
  std::vector<unsigned char> base;
  uint32_t root = 0;
  // Ascending keys until the root is an inner page with its 4 entries.
  for (int i = 10; i < 1000; i += 10) {
    ASSERT_EQ(ndx_add(x, key(i).data(), i), DB_OK);
    ASSERT_EQ(ndx_flush(x), DB_OK);
    base = file_bytes("B.NDX");
    root = le32(base, 0);
    if (le32(base, root * 512 + 4) != 0 && le32(base, root * 512) == 3) break;
  }
  ASSERT_EQ(ndx_close(x), DB_OK);
  ASSERT_EQ(le32(base, root * 512), 3u);
  const uint32_t first_leaf = le32(base, root * 512 + 4);
  const uint32_t last_leaf = le32(base, root * 512 + 4 + 3 * 108);
  const int fill = 4 - static_cast<int>(le32(base, first_leaf * 512));
  ASSERT_GT(fill, 0);
  set_le32(base, last_leaf * 512, 29);  // more keys than a page holds

  std::vector<std::vector<unsigned char>> failed, kept;
  for (int pages : {0, 2, default_pages_}) {
    SCOPED_TRACE(pages);
    ndx_cache_pages(pages);
    for (bool try_failing : {true, false}) {
      write_bytes("D.NDX", base);
      ASSERT_EQ(ndx_open("D.NDX", &x), DB_OK);
      // Keys that fill the first leaf; one more splits it and then the root.
      for (int i = 11; i <= 10 + fill; ++i) ASSERT_EQ(ndx_add(x, key(i).data(), i), DB_OK);
      if (try_failing) {
        EXPECT_EQ(ndx_add(x, key(11 + fill).data(), 11 + fill), DB_FAIL);
      }
      int32_t rec = 0;
      EXPECT_EQ(ndx_find(x, key(11).data(), &rec), DB_OK);
      EXPECT_EQ(rec, 11);
      EXPECT_EQ(ndx_close(x), DB_OK);
      (try_failing ? failed : kept).push_back(file_bytes("D.NDX"));
    }
    EXPECT_EQ(failed.back(), kept.back());
  }
  EXPECT_EQ(failed[1], failed[0]);
  EXPECT_EQ(failed[2], failed[0]);
}

// A header that counts far more pages than the file holds: the split's new
// pages land far out, in a sparse file, with and without the cache alike.
TEST_F(CacheTest, NewPagesFarPastTheEndOfTheFile) {
  auto full = built("FULL.NDX", 1, 28, 1);
  IndexHandle x;
  const uint32_t far = 300000;
  set_le32(full, 4, far);
  std::vector<std::vector<unsigned char>> seen;
  for (int pages : {0, default_pages_}) {
    SCOPED_TRACE(pages);
    ndx_cache_pages(pages);
    write_bytes("F.NDX", full);
    ASSERT_EQ(ndx_open("F.NDX", &x), DB_OK);
    for (int i = 29; i <= 40; ++i) ASSERT_EQ(ndx_add(x, key6(i).data(), i), DB_OK);
    ASSERT_EQ(ndx_close(x), DB_OK);
    ASSERT_EQ(std::filesystem::file_size("F.NDX"), (far + 2) * 512ull);
    std::ifstream in("F.NDX", std::ios::binary);
    std::vector<unsigned char> head(1024), tail(1024);
    in.read(reinterpret_cast<char*>(head.data()), 1024);
    in.seekg(static_cast<std::streamoff>(far) * 512);
    in.read(reinterpret_cast<char*>(tail.data()), 1024);
    EXPECT_EQ(le32(head, 0), far + 1);  // the new root
    EXPECT_EQ(le32(tail, 0), 26u);      // the new right leaf: 15 and 11 more
    head.insert(head.end(), tail.begin(), tail.end());
    seen.push_back(head);
  }
  EXPECT_EQ(seen[1], seen[0]);
}

}  // namespace
