// Builds an index's pages from all of a table's keys; see index_build.h for
// why the leaves can be grown apart from the inner pages.  Every page rule
// here (the insertion place, the split point, what goes up to the parent)
// is the one dbase/index.cpp applies when it adds a key, so that the pages
// come out with the same bytes.
#include "dbase/index_build.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

#include "dbase/index_format.h"
#include "platform/work_threads.h"

namespace whole_build {

using ndx_format::get32;
using ndx_format::kDepth;
using ndx_format::kPage;
using ndx_format::put32;

uint32_t PagePool::add() {
  if (count_ % kChunk == 0) chunks_.push_back(std::make_unique<unsigned char[]>(kChunk * kPageSize));
  return count_++;
}

LeafPool::LeafPool(size_t most) : chunks_(std::min<size_t>(most, 0x7FFFFFFFu) / kChunk + 1) {}

bool LeafPool::add(Cursor& cursor, uint32_t* id) {
  if (cursor.next == cursor.end) {
    const uint32_t chunk = claimed_.fetch_add(1, std::memory_order_relaxed);
    if (chunk >= chunks_.size()) return false;
    chunks_[chunk] = std::make_unique<unsigned char[]>(static_cast<size_t>(kChunk) * 512);
    cursor.next = chunk * kChunk;
    cursor.end = cursor.next + kChunk;
  }
  *id = cursor.next++;
  made_.fetch_add(1, std::memory_order_relaxed);
  return true;
}

uint32_t LeafPool::extent() const {
  return static_cast<uint32_t>(std::min<size_t>(claimed_.load(), chunks_.size())) * kChunk;
}

void Built::file_page(uint32_t page, unsigned char* out) const {
  const uint32_t ref = page_ref[page];
  if (ref & kInner) {
    std::memcpy(out, inner.at(ref & ~kInner), kPage);
    // In memory an inner page counts its last entry; the file counts keys.
    put32(out, get32(out) - 1);
  } else {
    std::memcpy(out, leaves.at(ref), kPage);
  }
}

namespace {

// Leaves a range grows to before it is cut into smaller ranges (a quarter
// of a megabyte of pages, well inside a core's cache), and how many ranges it is cut into.
constexpr size_t kRangeLeaves = 512;
constexpr size_t kRanges = 16;
// The keys of a range lie apart in the build's keys: each is fetched this
// many keys ahead of its use.
constexpr size_t kAhead = 16;
// A range cut for fewer keys than this is not worth the copy.
constexpr size_t kLeastToCut = 4 * kRangeLeaves;
// A part that takes most of the keys left at a cut (keys mostly in order:
// they all go to the last leaves) may grow to twice its range's leaves
// before it is cut again, up to this many, so that the keys left are not
// gone through again at every few thousand keys; its keys touch few of
// its leaves.
constexpr size_t kMostRangeLeaves = 65536;
// Threads that grow the leaves of a large build, its ranges shared out.
constexpr unsigned kMostThreads = 8;
constexpr uint32_t kKeysForThreads = 32768;

// Character keys byte by byte as memcmp orders them, eight bytes at a time,
// from the first byte that not every key of the build has the same.
struct CharKeys {
  size_t from, length;
  int operator()(const unsigned char* a, const unsigned char* b) const {
    size_t i = from;
    for (; i + 8 <= length; i += 8) {
      uint64_t x, y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
    }
    for (; i < length; ++i)
      if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
  }
  // Up to eight bytes from `from` as a number in the same order (zeros
  // after the key's end); it is the whole difference of two keys when the
  // keys end within it.
  uint64_t word(const unsigned char* k) const {
    const size_t n = std::min<size_t>(8, length - from);
    unsigned char b[8] = {};
    std::memcpy(b, k + from, n);
    uint64_t x;
    std::memcpy(&x, b, 8);
    return __builtin_bswap64(x);
  }
  bool word_is_key() const { return length - from <= 8; }
};

// How many leading bytes all `count` keys share.
size_t shared_prefix(const unsigned char* keys, uint32_t count, size_t length) {
  size_t shared = length;
  for (uint32_t i = 1; i < count && shared > 0; ++i) {
    const unsigned char* k = keys + static_cast<size_t>(i) * length;
    if (std::memcmp(keys, k, shared) == 0) continue;
    shared = static_cast<size_t>(std::mismatch(keys, keys + shared, k).first - keys);
  }
  return shared;
}
struct NumberKeys {
  int operator()(const unsigned char* a, const unsigned char* b) const {
    return ndx_format::compare_keys(true, 8, a, b);
  }
  // The double's bits turned into a number in the same order; both zeros
  // compare equal as doubles and get the same number.
  uint64_t word(const unsigned char* k) const {
    double d;
    std::memcpy(&d, k, 8);
    if (d == 0) d = 0;
    uint64_t x;
    std::memcpy(&x, &d, 8);
    return (x >> 63) ? ~x : x | (uint64_t{1} << 63);
  }
  bool word_is_key() const { return true; }
};

// Puts entry `e` at `point` (1-based) of a page of `n` entries that has room.
void insert_in_place(unsigned char* page, int n, int point, const unsigned char* e, size_t es) {
  unsigned char* place = page + 4 + static_cast<size_t>(point - 1) * es;
  std::memmove(place + es, place, static_cast<size_t>(n - point + 1) * es);
  std::memcpy(place, e, es);
  put32(page, static_cast<uint32_t>(n + 1));
}

// Splits a full page of `n` entries as an add of `e` at `point` does: the
// first part stays in `page`, the rest goes to `right`, zeros after the
// entries of both.  Gives the number of entries that stayed.
int split_page(unsigned char* page, int n, int point, const unsigned char* e, size_t es, unsigned char* right) {
  int half = n / 2;
  if (n % 2 == 1 && point > half + 1) half = half + 1;
  unsigned char all[kPage + kPage];
  std::memcpy(all, page + 4, static_cast<size_t>(point - 1) * es);
  std::memcpy(all + static_cast<size_t>(point - 1) * es, e, es);
  std::memcpy(all + static_cast<size_t>(point) * es, page + 4 + static_cast<size_t>(point - 1) * es,
              static_cast<size_t>(n - point + 1) * es);
  const int left_n = point <= half ? half + 1 : half;
  const int right_n = n + 1 - left_n;
  std::memset(page, 0, kPage);
  put32(page, static_cast<uint32_t>(left_n));
  std::memcpy(page + 4, all, static_cast<size_t>(left_n) * es);
  std::memset(right, 0, kPage);
  put32(right, static_cast<uint32_t>(right_n));
  std::memcpy(right + 4, all + static_cast<size_t>(left_n) * es, static_cast<size_t>(right_n) * es);
  return left_n;
}

// A leaf of a range: its number and the word of its largest key.
struct Fence {
  uint64_t word;
  uint32_t leaf;
};

// A leaf split: at the key of record time + 1, leaf `left` kept its first
// entries and the new leaf `right` took the rest; their largest entries are
// records left_max and right_max.
struct Split {
  uint32_t time, left, right, left_max, right_max;
};

struct Work {
  const Shape& shape;
  const unsigned char* keys;
  uint32_t count;
  size_t page_limit;
  Built& out;
  size_t kl, es;
  int max_keys;
  std::vector<Split> splits;      // every leaf split, in record order once the leaves are grown
  std::vector<uint32_t> widened;  // by time: 1 + the leaf whose last entry the key became, unsplit; 0 none

  const unsigned char* key_of(uint32_t record) const { return keys + static_cast<size_t>(record - 1) * kl; }
  unsigned char* entry(unsigned char* page, int i) const { return page + 4 + static_cast<size_t>(i - 1) * es; }
  const unsigned char* entry(const unsigned char* page, int i) const {
    return page + 4 + static_cast<size_t>(i - 1) * es;
  }
  bool over_limit() const { return static_cast<size_t>(out.leaves.size()) + out.inner.size() > page_limit; }
};

// A range of the leaf level still to grow: its leaves in key order and the
// times (record - 1) of the keys that go to them, in record order.
struct Range {
  std::vector<Fence> leaves;
  std::vector<uint32_t> times;
  size_t limit = kRangeLeaves;  // leaves it grows to before it is cut
};

// The ranges still to grow, shared by the threads that grow them.  A range
// taken is worked on until it is grown or cut into parts given back here.
class Ranges {
 public:
  void give(Range r) {
    std::lock_guard<std::mutex> l(m_);
    todo_.push_back(std::move(r));
    cv_.notify_one();
  }
  // The next range; false once every range is grown or the build failed.
  bool take(Range* r) {
    std::unique_lock<std::mutex> l(m_);
    cv_.wait(l, [&] { return failed_ || !todo_.empty() || busy_ == 0; });
    if (failed_ || todo_.empty()) return false;
    *r = std::move(todo_.back());
    todo_.pop_back();
    ++busy_;
    return true;
  }
  // The range last taken is grown, or given back in parts.
  void done() {
    std::lock_guard<std::mutex> l(m_);
    if (--busy_ == 0) cv_.notify_all();
  }
  void fail(Outcome why) {
    std::lock_guard<std::mutex> l(m_);
    if (!failed_) why_ = why;
    failed_ = true;
    cv_.notify_all();
  }
  Outcome outcome() const { return failed_ ? why_ : Outcome::built; }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Range> todo_;
  int busy_ = 0;
  bool failed_ = false;
  Outcome why_ = Outcome::built;
};

// The first of a page's first `entries` entries whose key is above `key`
// (entries + 1 when there is none): where an add of a key newer than all
// the page holds goes, and which child an inner page sends it to.
template <class Compare>
int first_above(const Work& w, const Compare& compare, const unsigned char* page, int entries,
                const unsigned char* key) {
  int lo = 1, hi = entries + 1;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (compare(w.entry(page, mid) + 8, key) > 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// The leaf level, grown range by range, by one thread or several.  A range
// keeps its leaves in key order as fences: each leaf's number and the first
// eight bytes (as a number) of its largest key, so that finding a key's
// leaf reads a small array rather than the pages.
template <class Compare>
class Leaves {
 public:
  Leaves(Work& w, Compare compare, Ranges& ranges) : w_(w), compare_(compare), ranges_(ranges) {}

  // Grows ranges until none is left; the splits seen are kept in `splits`.
  void run() {
    try {
      Range r;
      while (ranges_.take(&r)) {
        const Outcome o = grow(std::move(r));
        ranges_.done();
        if (o != Outcome::built) ranges_.fail(o);
      }
    } catch (const std::bad_alloc&) {
      ranges_.fail(Outcome::too_large);
    }
  }
  std::vector<Split> splits;

 private:
  Outcome grow(Range r) {
    std::vector<Fence>& leaves = r.leaves;
    const size_t n = r.times.size();
    for (size_t i = 0; i < n; ++i) {
      if (leaves.size() > r.limit && n - i > kLeastToCut) {
        // Cut the range: each part gets the keys that go to its leaves.
        constexpr size_t parts = kRanges;
        size_t first[parts + 1];
        Fence bounds[parts];
        for (size_t p = 0; p <= parts; ++p) first[p] = leaves.size() * p / parts;
        for (size_t p = 0; p < parts; ++p) bounds[p] = leaves[first[p + 1] - 1];
        place_.resize(n - i);
        size_t sizes[parts] = {};
        for (size_t k = i; k < n; ++k) {
          if (k + kAhead < n) __builtin_prefetch(w_.key_of(r.times[k + kAhead] + 1));
          const unsigned char* key = w_.key_of(r.times[k] + 1);
          const size_t part = route(bounds, parts, key, compare_.word(key));
          place_[k - i] = static_cast<uint8_t>(part);
          ++sizes[part];
        }
        size_t used = 0, most = 0;
        for (size_t p = 0; p < parts; ++p) {
          used += sizes[p] > 0;
          if (sizes[p] > sizes[most]) most = p;
        }
        const size_t most_limit = 4 * sizes[most] >= 3 * (n - i) ? std::min(2 * r.limit, kMostRangeLeaves) : kRangeLeaves;
        if (used == 1) {
          // All the rest goes to one part (keys in order, mostly): the
          // other leaves are done, and this range goes on with that part.
          leaves.erase(leaves.begin() + static_cast<std::ptrdiff_t>(first[most + 1]), leaves.end());
          leaves.erase(leaves.begin(), leaves.begin() + static_cast<std::ptrdiff_t>(first[most]));
          r.limit = most_limit;
        } else {
          Range part[parts];
          for (size_t p = 0; p < parts; ++p) {
            part[p].times.reserve(sizes[p]);
            part[p].limit = p == most ? most_limit : kRangeLeaves;
          }
          for (size_t k = i; k < n; ++k) part[place_[k - i]].times.push_back(r.times[k]);
          for (size_t p = 0; p < parts; ++p) {
            if (sizes[p] == 0) continue;
            part[p].leaves.assign(leaves.begin() + static_cast<std::ptrdiff_t>(first[p]),
                                  leaves.begin() + static_cast<std::ptrdiff_t>(first[p + 1]));
            ranges_.give(std::move(part[p]));
          }
          return Outcome::built;
        }
      }
      if (i + kAhead < n) __builtin_prefetch(w_.key_of(r.times[i + kAhead] + 1));
      const unsigned char* key = w_.key_of(r.times[i] + 1);
      const uint64_t word = compare_.word(key);
      if (!insert(leaves, route(leaves.data(), leaves.size(), key, word), r.times[i], word))
        return Outcome::too_large;
    }
    return Outcome::built;
  }

  const unsigned char* largest_key(uint32_t leaf) const {
    const unsigned char* page = w_.out.leaves.at(leaf);
    return w_.entry(page, static_cast<int>(get32(page))) + 8;
  }

  // Whether the largest key of the fence's leaf is above `key` (whose first
  // eight bytes are `word`).
  bool above(const Fence& f, const unsigned char* key, uint64_t word) const {
    if (f.word != word) return f.word > word;
    return !compare_.word_is_key() && compare_(largest_key(f.leaf), key) > 0;
  }

  // The first of `n` fences whose largest key is above `key`, else the last.
  size_t route(const Fence* fences, size_t n, const unsigned char* key, uint64_t word) const {
    size_t lo = 0, hi = n - 1;
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (above(fences[mid], key, word))
        hi = mid;
      else
        lo = mid + 1;
    }
    return lo;
  }

  // Adds the key of record time + 1 to leaves[at]: after its equal keys (their
  // records are all older), splitting a full leaf as an add does.
  bool insert(std::vector<Fence>& leaves, size_t at, uint32_t time, uint64_t word) {
    const uint32_t leaf = leaves[at].leaf;
    unsigned char* page = w_.out.leaves.at(leaf);
    const int n = static_cast<int>(get32(page));
    const unsigned char* key = w_.key_of(time + 1);
    const int point = first_above(w_, compare_, page, n, key);
    unsigned char e[112] = {};
    put32(e + 4, time + 1);
    std::memcpy(e + 8, key, w_.kl);
    if (n < w_.max_keys) {
      insert_in_place(page, n, point, e, w_.es);
      if (point == n + 1) {
        w_.widened[time] = leaf + 1;
        leaves[at].word = word;
      }
      return true;
    }
    uint32_t right = 0;
    if (!w_.out.leaves.add(cursor_, &right)) return false;
    unsigned char* right_page = w_.out.leaves.at(right);
    const int left_n = split_page(page, n, point, e, w_.es, right_page);
    const int right_n = static_cast<int>(get32(right_page));
    splits.push_back({time, leaf, right, get32(w_.entry(page, left_n) + 4), get32(w_.entry(right_page, right_n) + 4)});
    leaves[at].word = compare_.word(largest_key(leaf));
    leaves.insert(leaves.begin() + static_cast<std::ptrdiff_t>(at) + 1, Fence{compare_.word(largest_key(right)), right});
    return true;
  }

  Work& w_;
  Compare compare_;
  Ranges& ranges_;
  LeafPool::Cursor cursor_;
  std::vector<uint8_t> place_;
};

// The inner pages, played through in record order from the leaves' splits.
template <class Compare>
class Inner {
 public:
  Inner(Work& w, Compare compare) : w_(w), compare_(compare), largest_(w.out.leaves.extent(), 0) {}

  Outcome run() {
    Built& b = w_.out;
    b.page_ref.assign(2, 0);
    b.page_ref[1] = 0;  // the root leaf
    b.root = 1;
    b.next = 2;
    height_ = 1;
    size_t s = 0;
    for (uint32_t t = 0; t < w_.count; ++t) {
      const bool split = s < w_.splits.size() && w_.splits[s].time == t;
      if (!split && !w_.widened[t]) continue;
      const uint32_t record = t + 1;
      if (height_ == 1) {
        if (split) {
          const Split& sp = w_.splits[s++];
          largest_[sp.left] = sp.left_max;
          largest_[sp.right] = sp.right_max;
          const uint32_t right_page = b.next;
          const uint32_t root = right_page + 1;
          const uint32_t id = new_inner();
          unsigned char* page = b.inner.at(id);
          put32(page, 2);
          set_entry(w_.entry(page, 1), 1, sp.left_max);
          set_entry(w_.entry(page, 2), right_page, sp.right_max);
          name_page(right_page, sp.right);
          name_page(root, id | Built::kInner);
          b.next = root + 1;
          b.root = root;
          height_ = 2;
        } else {
          largest_[0] = record;
        }
        if (w_.over_limit()) return Outcome::too_large;
        continue;
      }
      // The path an add of this key takes through the inner pages.
      const unsigned char* key = w_.key_of(record);
      uint32_t page_no = b.root;
      for (int d = 0; d < height_ - 1; ++d) {
        const uint32_t ref = b.page_ref[page_no];
        if (!(ref & Built::kInner)) return Outcome::not_fit;
        unsigned char* page = b.inner.at(ref & ~Built::kInner);
        const int n = static_cast<int>(get32(page));
        const int pos = first_above(w_, compare_, page, n - 1, key);
        path_[d] = {page_no, ref & ~Built::kInner, pos};
        page_no = get32(w_.entry(page, pos));
      }
      const uint32_t leaf_ref = page_no < b.page_ref.size() ? b.page_ref[page_no] : Built::kInner;
      if (leaf_ref & Built::kInner) return Outcome::not_fit;
      const Step& parent = path_[height_ - 2];
      unsigned char* own = w_.entry(b.inner.at(parent.id), parent.pos);
      if (!split) {
        // The leaf's new largest key goes to its entry in the parent.
        if (leaf_ref != w_.widened[t] - 1) return Outcome::not_fit;
        largest_[leaf_ref] = record;
        set_entry(own, get32(own), record);
        continue;
      }
      const Split& sp = w_.splits[s++];
      if (sp.left != leaf_ref) return Outcome::not_fit;
      largest_[sp.left] = sp.left_max;
      largest_[sp.right] = sp.right_max;
      const uint32_t right_page = b.next++;
      name_page(right_page, sp.right);
      if (Outcome o = hand_up(height_ - 2, sp.left_max, right_page, sp.right_max); o != Outcome::built) return o;
      if (w_.over_limit()) return Outcome::too_large;
    }
    return Outcome::built;
  }

 private:
  struct Step {
    uint32_t page, id;
    int pos;
  };

  uint32_t new_inner() { return w_.out.inner.add(); }

  void name_page(uint32_t page, uint32_t ref) {
    if (w_.out.page_ref.size() <= page) w_.out.page_ref.resize(page + 1, 0);
    w_.out.page_ref[page] = ref;
  }

  // An entry: child page, record and that record's key, zeros after.
  void set_entry(unsigned char* e, uint32_t child, uint32_t record) const {
    std::memset(e, 0, w_.es);
    put32(e, child);
    put32(e + 4, record);
    std::memcpy(e + 8, w_.key_of(record), w_.kl);
  }

  // The largest record under `page`, following last entries down.
  uint32_t largest_below(uint32_t page) const {
    for (int depth = 0; depth < kDepth; ++depth) {
      const uint32_t ref = w_.out.page_ref[page];
      if (!(ref & Built::kInner)) return largest_[ref];
      const unsigned char* p = w_.out.inner.at(ref & ~Built::kInner);
      page = get32(w_.entry(p, static_cast<int>(get32(p))));
    }
    return 0;
  }

  // The split of a page below level d's path page: its own entry takes the
  // left part's largest record, and an entry for the right part's new page
  // goes after it, splitting this page in turn when it is full.
  Outcome hand_up(int d, uint32_t left_max, uint32_t right_page, uint32_t right_max) {
    Built& b = w_.out;
    const size_t es = w_.es;
    for (;; --d) {
      const Step& at = path_[d];
      unsigned char* page = b.inner.at(at.id);
      unsigned char* own = w_.entry(page, at.pos);
      set_entry(own, get32(own), left_max);
      unsigned char e[kPage] = {};
      set_entry(e, right_page, right_max);
      const int n = static_cast<int>(get32(page));
      const int point = at.pos + 1;
      if (n < w_.max_keys) {
        insert_in_place(page, n, point, e, es);
        return Outcome::built;
      }
      const uint32_t id = new_inner();
      page = b.inner.at(at.id);
      unsigned char* right = b.inner.at(id);
      const int left_n = split_page(page, n, point, e, es, right);
      const int right_n = static_cast<int>(get32(right));
      const uint32_t old_page = at.page;
      const uint32_t new_page = b.next;
      const uint32_t left_sep = get32(w_.entry(page, left_n) + 4);
      const unsigned char* right_last = w_.entry(right, right_n);
      const uint32_t right_sep = largest_below(get32(right_last));
      if (right_sep == 0) return Outcome::not_fit;
      name_page(new_page, id | Built::kInner);
      if (d == 0) {
        if (height_ >= kDepth) return Outcome::not_fit;  // deeper than an add may go
        const uint32_t root = new_page + 1;
        const uint32_t root_id = new_inner();
        unsigned char* r = b.inner.at(root_id);
        put32(r, 2);
        set_entry(w_.entry(r, 1), old_page, left_sep);
        std::memcpy(w_.entry(r, 2), b.inner.at(id) + 4 + static_cast<size_t>(right_n - 1) * es, es);
        put32(w_.entry(r, 2), new_page);
        name_page(root, root_id | Built::kInner);
        b.next = root + 1;
        b.root = root;
        ++height_;
        return Outcome::built;
      }
      b.next = new_page + 1;
      left_max = left_sep;
      right_page = new_page;
      right_max = right_sep;
    }
  }

  Work& w_;
  Compare compare_;
  std::vector<uint32_t> largest_;  // by leaf: the record of its largest entry
  Step path_[kDepth] = {};
  int height_ = 1;
};

// The leaves grown by as many threads as a build of `count` keys is worth,
// then the inner pages.
template <class Compare>
Outcome build_with(Work& w, Compare compare, const Range& root) {
  Ranges ranges;
  ranges.give(root);
  const unsigned threads = w.count < kKeysForThreads ? 1 : work_threads::worth(kMostThreads, kMostThreads);
  std::vector<std::unique_ptr<Leaves<Compare>>> growers;
  for (unsigned t = 0; t < threads; ++t) growers.push_back(std::make_unique<Leaves<Compare>>(w, compare, ranges));
  // A grower whose thread cannot start finds the ranges grown when it runs.
  work_threads::run_each(threads, [&growers](size_t t) { growers[t]->run(); });
  if (Outcome o = ranges.outcome(); o != Outcome::built) return o;
  size_t total = 0;
  for (const auto& g : growers) total += g->splits.size();
  w.splits.reserve(total);
  for (const auto& g : growers) w.splits.insert(w.splits.end(), g->splits.begin(), g->splits.end());
  growers.clear();
  std::sort(w.splits.begin(), w.splits.end(), [](const Split& a, const Split& b) { return a.time < b.time; });
  return Inner<Compare>(w, compare).run();
}

}  // namespace

Outcome build_pages(const Shape& shape, const unsigned char* keys, uint32_t count, const unsigned char* first_page,
                    size_t page_limit, Built* out) {
  if (shape.key_length < 1 || shape.entry_size < shape.key_length + 8 || shape.max_keys < 4 ||
      4 + static_cast<size_t>(shape.max_keys) * static_cast<size_t>(shape.entry_size) > kPage ||
      count >= 0x7FFFFFFFu)
    return Outcome::not_fit;
  if (shape.numeric) {
    // A key that is no number compares equal to every other: keys would not
    // be in one order, and only adding them one by one places them.
    for (uint32_t i = 0; i < count; ++i) {
      double v;
      std::memcpy(&v, keys + static_cast<size_t>(i) * 8, 8);
      if (std::isnan(v)) return Outcome::not_fit;
    }
  }
  try {
    Work w{shape, keys, count, page_limit, *out, static_cast<size_t>(shape.key_length),
           static_cast<size_t>(shape.entry_size), shape.max_keys, {}, {}};
    w.widened.assign(count, 0);
    // The empty root leaf is leaf 0, whose page is page 1.
    Range root;
    LeafPool::Cursor first;
    uint32_t id = 0;
    if (!out->leaves.add(first, &id) || id != 0) return Outcome::too_large;
    std::memcpy(out->leaves.at(0), first_page, kPage);
    root.leaves.push_back({0, 0});
    root.times.resize(count);
    for (uint32_t t = 0; t < count; ++t) root.times[t] = t;
    return shape.numeric ? build_with(w, NumberKeys{}, root)
                         : build_with(w, CharKeys{shared_prefix(keys, count, w.kl), w.kl}, root);
  } catch (const std::bad_alloc&) {
    return Outcome::too_large;
  }
}

}  // namespace whole_build
