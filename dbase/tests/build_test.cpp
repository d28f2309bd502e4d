// A whole build (ndx_build) gives the file that adding the same keys one by
// one in record order gives, byte for byte, whatever the keys' order, their
// duplicates and the page shape; and the index it leaves works on.
#include <cmath>
#include <cstring>
#include <random>

#include "dbase/tests/support.h"

namespace {

class BuildTest : public ScratchDir {
 protected:
  void TearDown() override {
    ndx_cache_pages(default_pages_);
    ScratchDir::TearDown();
  }
  const int default_pages_ = ndx_cache_pages(-1);
};

enum class Order { random, few_values, ascending, mostly_ascending, descending, sawtooth, same };

struct Case {
  const char* what;
  int key_length;
  char type;
  Order order;
  uint32_t count;
  int entry_size = 0;  // a header padded to this entry size, as other programs write it
};

std::string number_key(double v) {
  char k[8];
  std::memcpy(k, &v, 8);
  return std::string(k, 8);
}

// Keys in record order: record i + 1's at i * key length.
std::string keys_of(const Case& c, unsigned seed) {
  std::mt19937 rng(seed);
  const size_t kl = static_cast<size_t>(c.key_length);
  std::string keys;
  keys.reserve(c.count * kl);
  for (uint32_t i = 0; i < c.count; ++i) {
    uint32_t v = 0;
    switch (c.order) {
      case Order::random: v = static_cast<uint32_t>(rng()); break;
      case Order::few_values: v = static_cast<uint32_t>(rng() % 37); break;
      case Order::ascending: v = i; break;
      case Order::mostly_ascending: v = rng() % 100 == 0 ? static_cast<uint32_t>(rng()) % (i + 1) : i; break;
      case Order::descending: v = c.count - i; break;
      case Order::sawtooth: v = i % 997 * 1000 + i / 997; break;
      case Order::same: v = 7; break;
    }
    if (c.type == 'N') {
      // Negative and positive values, and zero of both signs.
      double d = static_cast<double>(static_cast<int32_t>(v % 2001) - 1000) / 4;
      if (d == 0 && (i & 1)) d = -0.0;
      keys += number_key(d);
      continue;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%010u", v);
    std::string k(kl, ' ');
    std::memcpy(k.data(), text, std::min(kl, std::strlen(text)));
    keys += k;
  }
  return keys;
}

// An empty index of the case's shape, its header padded when asked.
void create(const std::string& name, const Case& c) {
  ASSERT_EQ(ndx_create(name.c_str(), "K", c.key_length, c.type), DB_OK);
  if (c.entry_size == 0) return;
  std::vector<unsigned char> bytes = file_bytes(name);
  bytes[18] = static_cast<unsigned char>(c.entry_size);
  bytes[14] = static_cast<unsigned char>(504 / c.entry_size);
  write_bytes(name, bytes);
}

std::vector<unsigned char> one_by_one(const std::string& name, const Case& c, const std::string& keys) {
  create(name, c);
  IndexHandle x;
  EXPECT_EQ(ndx_open(name.c_str(), &x), DB_OK);
  for (uint32_t i = 0; i < c.count; ++i)
    EXPECT_EQ(ndx_add(x, keys.data() + static_cast<size_t>(i) * static_cast<size_t>(c.key_length),
                      static_cast<int32_t>(i + 1)),
              DB_OK);
  EXPECT_EQ(ndx_close(x), DB_OK);
  return file_bytes(name);
}

std::vector<unsigned char> whole(const std::string& name, const Case& c, const std::string& keys) {
  create(name, c);
  IndexHandle x;
  EXPECT_EQ(ndx_open(name.c_str(), &x), DB_OK);
  EXPECT_EQ(ndx_build(x, keys.data(), c.count), DB_OK);
  EXPECT_EQ(ndx_close(x), DB_OK);
  return file_bytes(name);
}

TEST_F(BuildTest, SameBytesAsAddingOneByOne) {
  const Case cases[] = {
      {"no keys", 10, 'C', Order::random, 0},
      {"one key", 10, 'C', Order::random, 1},
      {"a full root leaf", 10, 'C', Order::random, 28},
      {"the root leaf split", 10, 'C', Order::random, 29},
      {"random", 12, 'C', Order::random, 60000},
      {"long keys, four a page", 100, 'C', Order::random, 40000},
      {"long keys in order", 100, 'C', Order::ascending, 20000},
      {"few values", 30, 'C', Order::few_values, 50000},
      {"one value", 13, 'C', Order::same, 20000},
      {"ascending", 13, 'C', Order::ascending, 50000},
      {"ascending, one in a hundred anywhere before", 12, 'C', Order::mostly_ascending, 120000},
      {"long keys mostly ascending", 100, 'C', Order::mostly_ascending, 40000},
      {"descending", 13, 'C', Order::descending, 50000},
      {"sawtooth", 10, 'C', Order::sawtooth, 50000},
      {"numbers", 8, 'N', Order::random, 50000},
      {"dates in order", 8, 'D', Order::ascending, 30000},
      {"padded entries", 10, 'C', Order::random, 30000, 20},
      {"padded long entries", 97, 'C', Order::few_values, 20000, 108},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string keys = keys_of(c, seed++);
    const auto expected = one_by_one(std::string("ADDED.NDX"), c, keys);
    const auto built = whole(std::string("BUILT.NDX"), c, keys);
    ASSERT_EQ(built.size(), expected.size());
    EXPECT_TRUE(built == expected);
  }
}

// Keys with no single order (a number that is none), a page cache too small
// to hold the build and no cache at all: the keys are added one by one, the
// same bytes.
TEST_F(BuildTest, FallsBackToAddingWhereAWholeBuildCannotGo) {
  Case c{"numbers", 8, 'N', Order::random, 20000};
  std::string keys = keys_of(c, 5);
  const std::string nan = number_key(std::nan(""));
  std::memcpy(keys.data() + 8 * 777, nan.data(), 8);
  EXPECT_TRUE(whole(std::string("BUILT.NDX"), c, keys) == one_by_one(std::string("ADDED.NDX"), c, keys));

  Case d{"random", 12, 'C', Order::random, 20000};
  keys = keys_of(d, 6);
  const auto expected = one_by_one(std::string("ADDED.NDX"), d, keys);
  for (int pages : {40, 0}) {
    SCOPED_TRACE(pages);
    ndx_cache_pages(pages);
    EXPECT_TRUE(whole(std::string("BUILT.NDX"), d, keys) == expected);
    ndx_cache_pages(default_pages_);
  }
}

// After a build the index is open as usual: it finds, walks and takes more
// keys, and a second build of it is refused.
TEST_F(BuildTest, TheBuiltIndexWorksOn) {
  Case c{"random", 12, 'C', Order::random, 30000};
  const std::string keys = keys_of(c, 9);
  const std::string more = keys_of(c, 10).substr(0, 12 * 500);
  auto run = [&](const std::string& name, bool build) {
    create(name, c);
    IndexHandle x;
    EXPECT_EQ(ndx_open(name.c_str(), &x), DB_OK);
    if (build) {
      EXPECT_EQ(ndx_build(x, keys.data(), c.count), DB_OK);
      EXPECT_EQ(ndx_build(x, keys.data(), c.count), DB_FAIL);
    } else {
      for (uint32_t i = 0; i < c.count; ++i) ndx_add(x, keys.data() + 12 * i, static_cast<int32_t>(i + 1));
    }
    int32_t record = 0;
    EXPECT_EQ(ndx_find(x, keys.data() + 12 * 1234, &record), DB_OK);
    EXPECT_EQ(std::string(keys.data() + 12 * (record - 1), 12), std::string(keys.data() + 12 * 1234, 12));
    char key[12];
    uint32_t walked = 0;
    ndx_top(x);
    while (ndx_next(x, key, &record) == DB_OK) ++walked;
    EXPECT_EQ(walked, c.count);
    for (uint32_t i = 0; i < 500; ++i) EXPECT_EQ(ndx_add(x, more.data() + 12 * i, static_cast<int32_t>(c.count + 1 + i)), DB_OK);
    EXPECT_EQ(ndx_close(x), DB_OK);
    return file_bytes(name);
  };
  EXPECT_TRUE(run(std::string("BUILT.NDX"), true) == run(std::string("ADDED.NDX"), false));
  NdxCheck report;
  EXPECT_EQ(ndx_check(std::string("BUILT.NDX").c_str(), nullptr, &report), DB_OK);
  EXPECT_EQ(report.entries, c.count + 500);
}

// An index that holds a key is no place for a build.
TEST_F(BuildTest, RefusesAnIndexWithKeys) {
  ASSERT_EQ(ndx_create(std::string("X.NDX").c_str(), "K", 4, 'C'), DB_OK);
  IndexHandle x;
  ASSERT_EQ(ndx_open(std::string("X.NDX").c_str(), &x), DB_OK);
  ASSERT_EQ(ndx_add(x, "ABCD", 1), DB_OK);
  EXPECT_EQ(ndx_build(x, "WXYZ", 1), DB_FAIL);
  EXPECT_EQ(ndx_close(x), DB_OK);
}

}  // namespace
