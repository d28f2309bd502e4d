// Random appends, changes, deletes and index adds, checked after every close
// and reopen against a plain in-memory model.
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "dbase/tests/support.h"

namespace {

// Seed and number of 250-byte filler fields: none gives 8 records a
// buffer, four give 13.
class ModelTest : public ScratchDir, public ::testing::WithParamInterface<std::pair<unsigned, int>> {};

// The image holds the field bytes without the flag byte that precedes them in the file; the flag
// is modelled apart.
struct Record {
  std::string image;
  bool deleted = false;
};

// Sorts by numeric value and then by record number, the order in which the index must return its
// entries. Comparing the key bytes instead would put negative numbers in the wrong place.
struct NumericEntry {
  double key;
  int32_t record;
  bool operator<(const NumericEntry& o) const {
    return key < o.key || (key == o.key && record < o.record);
  }
};

// The sets double as the expected index order: std::string compares its characters as unsigned, so
// keys with \x81 or \xF0 sort after the letters. Adding a key and record pair a second time leaves
// one entry in the set, so the index must not show it twice either.
struct Model {
  std::vector<Record> records;
  std::set<std::pair<std::string, int32_t>> short_keys;  // KEY, length 12
  std::set<std::pair<std::string, int32_t>> long_keys;   // KEY padded to 100
  std::set<NumericEntry> numbers;
};

struct Files {
  TableHandle t;
  IndexHandle shortx, longx, numx;
};

// ASSERT macros need a function returning void, so the handles come back through the argument.
void open_all(Files& f) {
  ASSERT_EQ(db_open("M.DBF", &f.t), DB_OK);
  ASSERT_EQ(ndx_open("MK.NDX", &f.shortx), DB_OK);
  ASSERT_EQ(ndx_open("ML.NDX", &f.longx), DB_OK);
  ASSERT_EQ(ndx_open("MN.NDX", &f.numx), DB_OK);
}

// The close results are checked because changes may still sit in buffers until then.
void close_all(Files& f) {
  ASSERT_EQ(db_close(f.t), DB_OK);
  ASSERT_EQ(ndx_close(f.shortx), DB_OK);
  ASSERT_EQ(ndx_close(f.longx), DB_OK);
  ASSERT_EQ(ndx_close(f.numx), DB_OK);
}

// Compares one index with a sorted set by walking it in both directions and then looking up its
// keys. to_key turns a set element into raw key bytes and a record number, so one routine serves
// text and numeric indexes.
template <class Set, class ToKey>
void check_index(IndexHandle x, const Set& want, int key_length, ToKey to_key, const char* what) {
  std::vector<std::pair<std::string, int32_t>> expect;
  for (const auto& e : want) expect.push_back(to_key(e));
  char key[kMaxKeyLength];
  int32_t rec;
  // Forwards, then backwards.
  ASSERT_EQ(ndx_top(x), DB_OK);
  size_t i = 0;
  int r;
  while ((r = ndx_next(x, key, &rec)) == DB_OK) {
    // Checked before expect[i] is read, so an index with too many entries fails here instead of
    // reading past the vector.
    ASSERT_LT(i, expect.size()) << what;
    ASSERT_EQ(std::string(key, static_cast<size_t>(key_length)), expect[i].first) << what << " entry " << i;
    ASSERT_EQ(rec, expect[i].second) << what << " entry " << i;
    ++i;
  }
  // The code that ended the walk matters too: an index without entries reports NDX_EMPTY, any
  // other NDX_AFTER_LAST.
  ASSERT_EQ(r, expect.empty() ? NDX_EMPTY : NDX_AFTER_LAST) << what;
  ASSERT_EQ(i, expect.size()) << what;
  ASSERT_EQ(ndx_bottom(x), DB_OK);
  // Here i starts one past the last entry and drops before each comparison; it must reach 0
  // exactly when ndx_prev runs out.
  i = expect.size();
  while ((r = ndx_prev(x, key, &rec)) == DB_OK) {
    ASSERT_GT(i, 0u) << what;
    --i;
    ASSERT_EQ(std::string(key, static_cast<size_t>(key_length)), expect[i].first) << what;
    ASSERT_EQ(rec, expect[i].second) << what;
  }
  ASSERT_EQ(i, 0u) << what;
  // Every key is found on its lowest record number.
  for (size_t j = 0; j < expect.size(); ++j) {
    // Equal keys are neighbours sorted by record number, so the first of a run has the lowest.
    // With (A,3) and (A,7) just the first is looked up, and 3 must come back.
    if (j > 0 && expect[j - 1].first == expect[j].first) continue;
    ASSERT_EQ(ndx_find(x, expect[j].first.data(), &rec), DB_OK) << what;
    ASSERT_EQ(rec, expect[j].second) << what;
  }
}

std::string pad(const std::string& s, size_t n) { return image(s, n); }

TEST_P(ModelTest, RandomOperationsMatchModel) {
  std::vector<FieldDescriptor> fd = {field("KEY", 'C', 12), field("NUM", 'N', 10, 2), field("TEXT", 'C', 40)};
  for (int i = 0; i < GetParam().second; ++i) fd.push_back(field(("FILL" + std::to_string(i)).c_str(), 'C', 250));
  const int nf = static_cast<int>(fd.size());
  // 62 is 12 + 10 + 40, the widths of the three fixed fields; four fillers make it 1062.
  const size_t kImage = 62 + 250 * static_cast<size_t>(GetParam().second);
  ASSERT_EQ(db_create("M.DBF", nf, fd.data()), DB_OK);
  ASSERT_EQ(ndx_create("MK.NDX", "KEY", 12, 'C'), DB_OK);
  // The test hands ndx_add finished keys of the short key padded with blanks, so TEXT never enters
  // them. At 100 bytes a key, a 512-byte page has room for five at the very most, which makes
  // splits frequent.
  ASSERT_EQ(ndx_create("ML.NDX", "KEY+TEXT", 100, 'C'), DB_OK);
  ASSERT_EQ(ndx_create("MN.NDX", "NUM", 8, 'N'), DB_OK);

  // A fixed seed repeats the same operations on every run with the same standard library, so a
  // failure can be reproduced.
  std::mt19937 rng(GetParam().first);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Few distinct keys, so that duplicates are common; some high bytes.
  const std::string alphabet = "ABCDE\x81\xF0";
  auto random_key = [&] {
    std::string k;
    int n = pick(1, 3);
    for (int i = 0; i < n; ++i) k.push_back(alphabet[static_cast<size_t>(pick(0, 6))]);
    return k;
  };
  const char* numbers[] = {"-5", "0", "3.5", "12.25", "-0.5", "100.01", "7"};
  // The fraction is not padded to two digits: 12 and 5 give "12.5", not "12.05".
  auto random_number = [&]() -> std::string {
    if (pick(0, 1)) return numbers[pick(0, 6)];
    return std::to_string(pick(-300, 300)) + "." + std::to_string(pick(0, 99));
  };
  // The model takes its numeric keys from make_key itself, so this test proves how the index
  // stores and orders them, not the conversion.
  auto numeric_key = [](const std::string& text) {
    char k[8] = {'N'};
    make_key(text.c_str(), k);
    double d;
    std::memcpy(&d, k, 8);
    return d;
  };

  Model m;
  Files f;
  open_all(f);
  // Adds one entry to all three indexes and to the model without touching the table, so it also
  // serves for entries that belong to no record. The position checks run on the long index, where
  // splits are most common.
  auto add_keys = [&](const std::string& key, const std::string& number, int32_t rec) {
    std::string k12 = pad(key, 12), k100 = pad(key, 100);
    ASSERT_EQ(ndx_add(f.shortx, k12.data(), rec), DB_OK);
    ASSERT_EQ(ndx_add(f.longx, k100.data(), rec), DB_OK);
    m.long_keys.insert({k100, rec});
    // The position is left on the added entry, with its neighbours on
    // either side, also right after a split.
    auto at = m.long_keys.find({k100, rec});
    char got[kMaxKeyLength];
    int32_t got_rec;
    ASSERT_EQ(ndx_current(f.longx, got, &got_rec), DB_OK);
    ASSERT_EQ(std::string(got, 100), k100);
    ASSERT_EQ(got_rec, rec);
    auto succ = std::next(at);
    int r = ndx_next(f.longx, got, &got_rec);
    if (succ == m.long_keys.end()) {
      ASSERT_EQ(r, NDX_AFTER_LAST);
    } else {
      ASSERT_EQ(r, DB_OK);
      ASSERT_EQ(std::make_pair(std::string(got, 100), got_rec), *succ);
    }
    // One step back returns to the added entry in both cases, even when ndx_next had just run off
    // the end; the next ndx_prev then reaches the entry before it.
    ASSERT_EQ(ndx_prev(f.longx, got, &got_rec), DB_OK);
    ASSERT_EQ(got_rec, rec);
    r = ndx_prev(f.longx, got, &got_rec);
    if (at == m.long_keys.begin()) {
      ASSERT_EQ(r, NDX_BEFORE_FIRST);
    } else {
      ASSERT_EQ(r, DB_OK);
      ASSERT_EQ(std::make_pair(std::string(got, 100), got_rec), *std::prev(at));
    }
    char nk[8] = {'N'};
    ASSERT_EQ(make_key(number.c_str(), nk), 0);
    ASSERT_EQ(ndx_add(f.numx, nk, rec), DB_OK);
    m.short_keys.insert({k12, rec});
    m.numbers.insert({numeric_key(number), rec});
  };
  auto make_image = [&](const std::string& key, const std::string& number) {
    std::string img(kImage, ' ');
    EXPECT_EQ(put_field("KEY", 'l', key.c_str(), nf, fd.data(), img.data()), 0);
    EXPECT_EQ(put_field("NUM", 'l', number.c_str(), nf, fd.data(), img.data()), 0);
    std::string text = "text " + std::to_string(pick(0, 1 << 30));
    EXPECT_EQ(put_field("TEXT", 'l', text.c_str(), nf, fd.data(), img.data()), 0);
    // FILL3 is the last field when there are four fillers. Its right-aligned text varies the final
    // bytes of the record, so a copy that stops short would show.
    if (nf > 3) {
      EXPECT_EQ(put_field("FILL3", 'r', text.c_str(), nf, fd.data(), img.data()), 0);
    }
    return img;
  };

  // Compares the whole table and all three indexes with the model. Record numbers start at 1, the
  // vector at 0.
  auto check_all = [&] {
    uint32_t n;
    ASSERT_EQ(db_count(f.t, &n), DB_OK);
    ASSERT_EQ(n, m.records.size());
    std::vector<char> rec(kImage);
    uint8_t del;
    for (uint32_t i = 1; i <= n; ++i) {
      ASSERT_EQ(db_read(f.t, i, rec.data(), &del), DB_OK);
      ASSERT_EQ(std::string(rec.data(), kImage), m.records[i - 1].image) << "record " << i;
      ASSERT_EQ(del != 0, m.records[i - 1].deleted) << "record " << i;
    }
    auto same = [](const std::pair<std::string, int32_t>& e) { return e; };
    check_index(f.shortx, m.short_keys, 12, same, "short index");
    check_index(f.longx, m.long_keys, 100, same, "long index");
    // The key is compared by its eight raw bytes, so the stored double must match bit for bit.
    check_index(f.numx, m.numbers, 8, [](const NumericEntry& e) {
      return std::make_pair(std::string(reinterpret_cast<const char*>(&e.key), 8), e.record);
    }, "numeric index");
  };

  const int kRounds = 12, kOps = 350;
  for (int round = 0; round < kRounds; ++round) {
    for (int op = 0; op < kOps; ++op) {
      // Out of ten, 0 to 3 append, 4 to 7 update, delete, recall or read one record, and 8 and 9
      // add index entries alone. An empty table forces an append, since pick(1, 0) would be an
      // invalid range.
      int what = pick(0, 9);
      uint32_t count = static_cast<uint32_t>(m.records.size());
      if (what <= 3 || count == 0) {
        std::string key = random_key(), number = random_number();
        std::string img = make_image(key, number);
        ASSERT_EQ(db_append(f.t, count + 1, img.data()), DB_OK);
        m.records.push_back({img, false});
        add_keys(key, number, static_cast<int32_t>(count + 1));
      } else if (what == 4) {
        uint32_t r = static_cast<uint32_t>(pick(1, static_cast<int>(count)));
        // The new image carries new key text, but the indexes are left alone: db_update does not
        // maintain them, and the model keeps the old entries as well. The update also clears the
        // deleted flag.
        std::string img = make_image(random_key(), random_number());
        ASSERT_EQ(db_update(f.t, r, img.data()), DB_OK);
        m.records[r - 1] = {img, false};
      } else if (what == 5) {
        uint32_t r = static_cast<uint32_t>(pick(1, static_cast<int>(count)));
        ASSERT_EQ(db_delete(f.t, r), DB_OK);
        m.records[r - 1].deleted = true;
      } else if (what == 6) {
        uint32_t r = static_cast<uint32_t>(pick(1, static_cast<int>(count)));
        ASSERT_EQ(db_recall(f.t, r), DB_OK);
        m.records[r - 1].deleted = false;
      } else if (what == 7) {
        uint32_t r = static_cast<uint32_t>(pick(1, static_cast<int>(count)));
        std::vector<char> rec(kImage);
        uint8_t del;
        ASSERT_EQ(db_read(f.t, r, rec.data(), &del), DB_OK);
        ASSERT_EQ(std::string(rec.data(), kImage), m.records[r - 1].image);
        ASSERT_EQ(del != 0, m.records[r - 1].deleted);
      } else {
        // Index adds with keys and record numbers of their own, repeats included.
        add_keys(random_key(), random_number(), pick(1, 400));
      }
    }
    // The first check sees data that may still be buffered, the one after reopening sees what
    // reached the files.
    check_all();
    close_all(f);
    open_all(f);
    check_all();
  }
  // The files are closed before the size is read, so that buffered pages are counted.
  close_all(f);
  // The long index has grown several levels deep.
  auto b = file_bytes("ML.NDX");
  EXPECT_GT(b.size() / 512, 1000u);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ModelTest,
                         ::testing::Values(std::make_pair(20240611u, 0), std::make_pair(7u, 4)));

}  // namespace
