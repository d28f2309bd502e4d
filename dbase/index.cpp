// Indexes: a B+ tree of 512-byte pages, searched and walked through a path
// stack that holds one page per tree level.  Below the path stack a page
// cache keeps the pages of the open index in memory: a page the path leaves
// goes to the cache instead of the file, and the cache writes its changed
// pages back in page order at close, at ndx_flush and when it is full.  The
// file ends up with the same bytes as without the cache; only the moment a
// page reaches it changes.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "dbase/dbase.h"
#include "dbase/file_io.h"
#include "dbase/index_build.h"
#include "dbase/index_format.h"
#include "dbase/journal.h"
#include "dbase/lock.h"
#include "platform/dos.h"

namespace {

using ndx_format::get32;
using ndx_format::kDepth;
using ndx_format::kPage;
using ndx_format::put32;

constexpr int kSlots = 10;
constexpr size_t kMaxExpression = 449;

// A level of the path stack.  With a cache its page is the cache's own
// copy (no bytes are copied as the path moves); without one the level
// keeps a buffer of its own.
struct Level {
  uint32_t page = 0;
  int pos = 0;                         // current entry, 1-based
  unsigned char* buf = nullptr;        // the page, in its in-memory form
  std::unique_ptr<unsigned char[]> own;
  struct CachedPage* entry = nullptr;  // the cache's entry of the page (with a cache)
  bool loaded = false;
  bool changed = false;
};

// A page held by the cache, in its in-memory form.  Entries stay where
// they are until dropped, so a level keeps a pointer to its page's.
struct CachedPage {
  std::unique_ptr<unsigned char[]> data;
  bool dirty = false;   // newer than the file
  bool on_path = false; // a level of the path stack works on it: never dropped
  uint64_t used = 0;    // when it was last stored or fetched
};

// The cache's pages by number.  Its cost follows the pages it holds, never
// the size of the file: a search that reads four pages stores, writes back
// and forgets four entries.  Once it holds thousands of pages (a build) a
// table by page number finds them at one look; it is sized by the pages
// held, which by then are a good share of the file.
class PageTable {
 public:
  CachedPage* find(uint32_t page) {
    if (!dense_.empty()) return page < dense_.size() ? dense_[page] : nullptr;
    auto it = pages_.find(page);
    return it == pages_.end() ? nullptr : &it->second;
  }
  // The entry of `page`, without data when the page was not held.
  CachedPage& slot(uint32_t page) {
    CachedPage& c = pages_[page];
    if (!dense_.empty()) {
      if (page >= dense_.size()) dense_.resize(std::max<size_t>(page + 1, dense_.size() * 2), nullptr);
      dense_[page] = &c;
    } else if (pages_.size() > kDenseFrom) {
      uint32_t highest = 0;
      for (const auto& [number, entry] : pages_) highest = std::max(highest, number);
      dense_.assign(static_cast<size_t>(highest) + 1, nullptr);
      for (auto& [number, entry] : pages_) dense_[number] = &entry;
    }
    return c;
  }
  void erase(uint32_t page) {
    auto it = pages_.find(page);
    if (it == pages_.end()) return;
    if (it->second.dirty) --dirty_;
    if (page < dense_.size()) dense_[page] = nullptr;
    pages_.erase(it);
  }
  void set_dirty(CachedPage& c, bool dirty) {
    if (c.dirty != dirty) dirty_ += dirty ? 1 : -1;
    c.dirty = dirty;
  }
  void clear() {
    std::unordered_map<uint32_t, CachedPage>().swap(pages_);  // frees the buckets too
    std::vector<CachedPage*>().swap(dense_);
    dirty_ = 0;
  }
  size_t size() const { return pages_.size(); }
  size_t dirty() const { return dirty_; }
  size_t clean() const { return pages_.size() - dirty_; }
  // The held pages (only the changed ones with `dirty_only`), in page order.
  std::vector<uint32_t> numbers(bool dirty_only) const {
    std::vector<uint32_t> out;
    out.reserve(dirty_only ? dirty_ : pages_.size());
    for (const auto& [page, c] : pages_)
      if (!dirty_only || c.dirty) out.push_back(page);
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  static constexpr size_t kDenseFrom = 4096;
  std::unordered_map<uint32_t, CachedPage> pages_;
  std::vector<CachedPage*> dense_;  // by page number, once many pages are held
  size_t dirty_ = 0;
};

struct Index {
  bool used = false;
  uint32_t generation = 0;
  int fd = -1;
  uint32_t root_at_open = 0, next_at_open = 0;
  uint32_t root = 0, next = 0;
  int key_length = 0, entry_size = 0, max_keys = 0;
  bool numeric = false;
  std::string expression;              // the key expression of the header
  Level level[kDepth];
  int current = -1;                    // level of the current leaf
  bool before_first = true, after_last = false;
  uint64_t file_pages = 0;
  int walk_direction = 0;              // +1 next, -1 prev; bounds a walk over a damaged tree
  uint64_t walk_steps = 0;
  PageTable cache;
  size_t cache_limit = 0;              // pages; 0: no cache, the path stack writes to the file
  uint64_t clock = 0;
  uint64_t size_at_open = 0;           // bytes
  uint64_t file_end = 0;               // bytes, with the room reserved for new pages
  std::string host;                    // the file's host path
  DbJournal* journal = nullptr;        // a caller's journal the writes save old bytes in
  int journal_file = 0;                // the index's place in that journal
  bool empty_at_open = false;          // no key to lose: changes need no journal of its own
  // What the add under way has changed, so that a failed add can be undone.
  struct Saved {
    uint32_t page = 0;
    bool fresh = false;                // a new page: `image` holds the file's bytes there
    long length = 0;                   // bytes of `image` that count
    std::array<unsigned char, 512> image{};
  };
  std::vector<Saved> undo;
  uint32_t undo_root = 0, undo_next = 0;
  uint64_t undo_size = 0;              // the file's size before the add's first new page
  bool undo_sized = false;
};

// Changed pages an index holds before it writes them back: 256 MB, which
// holds the whole of any index of a table of a million records, so that a
// build writes each page once.  Pages only read are kept up to a few
// thousand: they serve the searches of one operation, not a walk of the file.
constexpr int kDefaultCachePages = 1 << 19;
constexpr size_t kCleanPages = 4096;
constexpr size_t kMaxWriteRun = 128;   // pages written back in one write
constexpr size_t kReserve = 64;        // pages of room the file grows by at a time

Index g_indexes[kSlots];
uint32_t g_generation = 0;
int g_cache_pages = kDefaultCachePages;
// Guards the slots' use and the generation: indexes are opened and closed
// from several threads at once (a build fills each in a thread of its own).
std::mutex g_slots;

Index* lookup(IndexHandle x) {
  if (x.value < 0) return nullptr;
  int slot = x.value % 16;
  uint32_t gen = static_cast<uint32_t>(x.value) / 16;
  if (slot >= kSlots) return nullptr;
  Index& ix = g_indexes[slot];
  if (!ix.used || ix.generation != gen) return nullptr;
  return &ix;
}

// Page access.  In memory an inner page's count includes its last entry.
uint32_t count_of(const unsigned char* page) { return get32(page); }
unsigned char* entry(const Index& ix, unsigned char* page, int i) {
  return page + 4 + static_cast<size_t>(i - 1) * static_cast<size_t>(ix.entry_size);
}
const unsigned char* entry(const Index& ix, const unsigned char* page, int i) {
  return page + 4 + static_cast<size_t>(i - 1) * static_cast<size_t>(ix.entry_size);
}
bool is_leaf(const Index& ix, const unsigned char* page) { return get32(entry(ix, page, 1)) == 0; }

int compare(const Index& ix, const unsigned char* a, const unsigned char* b) {
  return ndx_format::compare_keys(ix.numeric, ix.key_length, a, b);
}

// Turns a page read from the file into its in-memory form; false when the
// page cannot be part of a sound tree.
// An inner page needs one key or more, and room for them and its last entry
// (counted in 64 bits: a count near 2^32 must not wrap to a small one).
bool adopt_page(const Index& ix, unsigned char* page) {
  uint64_t n = count_of(page);
  if (is_leaf(ix, page)) return n <= static_cast<uint64_t>(ix.max_keys);
  if (n == 0 || n + 1 > static_cast<uint64_t>(ix.max_keys)) return false;
  put32(page, static_cast<uint32_t>(n + 1));
  return true;
}

// Puts a page into its file form: the copy of an inner page counts keys only.
void file_form(const Index& ix, const unsigned char* page, unsigned char* out) {
  std::memcpy(out, page, kPage);
  uint32_t n = count_of(page);
  if (!is_leaf(ix, page) && n > 0) put32(out, n - 1);
}

// The index's own journal: beside the file, named after it.
std::string own_journal(const Index& ix) { return ix.host + ".JNL"; }

// Writes the cache's changed pages to the file in page order, runs of
// consecutive pages in one write each, and with `header` the header's root
// and next free page when they changed.  Stops at the first failure.
//
// A change that overwrites more than one page the file had at open (a
// split, a separator above a leaf, a new root) is made all or nothing: the
// old bytes of those pages go to a journal first (the caller's, or the
// index's own, removed again once the pages are flushed), so that a kill
// part way leaves a journal that the next open plays back.  An index that
// held no key at open (one being built) has nothing to lose and keeps none.
int write_back(Index& ix, bool header) {
  const std::vector<uint32_t> numbers = ix.cache.numbers(true);
  header = header && (ix.root != ix.root_at_open || ix.next != ix.next_at_open);
  if (numbers.empty() && !header) return DB_OK;
  const uint64_t old_pages = ix.size_at_open / kPage;
  size_t overwrites = header ? 1 : 0;
  for (uint32_t n : numbers) overwrites += n < old_pages;
  DbJournal* own = nullptr;
  DbJournal* j = ix.journal;
  int file = ix.journal_file;
  if (j == nullptr && overwrites >= 2 && !ix.empty_at_open) {
    if (int r = jnl_begin(own_journal(ix), {ix.host}, {ix.size_at_open}, &own); r != DB_OK) return r;
    j = own;
    file = 0;
  }
  auto fail = [&](int result) {
    if (own) jnl_rollback(own);
    return result;
  };
  if (j) {
    for (uint32_t n : numbers)
      if (n < old_pages) {
        if (int r = jnl_save(j, file, static_cast<uint64_t>(n) * kPage, kPage); r != DB_OK) return fail(r);
      }
    if (header) {
      if (int r = jnl_save(j, file, 0, 8); r != DB_OK) return fail(r);
    }
    if (int r = jnl_sync(j); r != DB_OK) return fail(r);
  }
  std::vector<unsigned char> run;
  for (size_t i = 0; i < numbers.size();) {
    size_t n = 1;
    while (i + n < numbers.size() && n < kMaxWriteRun && numbers[i + n] == numbers[i] + n) ++n;
    run.resize(n * kPage);
    for (size_t k = 0; k < n; ++k) file_form(ix, ix.cache.find(numbers[i + k])->data.get(), run.data() + k * kPage);
    if (!dbase_io::write_at(ix.fd, static_cast<uint64_t>(numbers[i]) * kPage, run.data(), run.size()))
      return fail(DB_WRITE);
    for (size_t k = 0; k < n; ++k) ix.cache.set_dirty(*ix.cache.find(numbers[i + k]), false);
    i += n;
  }
  if (header) {
    unsigned char h[8];
    put32(h, ix.root);
    put32(h + 4, ix.next);
    if (!dbase_io::write_at(ix.fd, 0, h, sizeof h)) return fail(DB_WRITE);
    ix.root_at_open = ix.root;
    ix.next_at_open = ix.next;
  }
  if (own && jnl_end(own) != DB_OK) return DB_WRITE;
  return DB_OK;
}

// Forgets the older half of the pages that `clean_only` (or all) selects;
// changed pages are written back first.
int make_room(Index& ix, bool clean_only) {
  if (!clean_only) {
    if (int r = write_back(ix, false); r != DB_OK) return r;
  }
  std::vector<std::pair<uint64_t, uint32_t>> ages;
  for (uint32_t page : ix.cache.numbers(false)) {
    CachedPage* c = ix.cache.find(page);
    if (!c->on_path && (!clean_only || !c->dirty)) ages.push_back({c->used, page});
  }
  auto middle = ages.begin() + static_cast<std::ptrdiff_t>(ages.size() / 2);
  std::nth_element(ages.begin(), middle, ages.end());
  for (auto it = ages.begin(); it != middle; ++it) ix.cache.erase(it->second);
  return DB_OK;
}

// Makes the file reach the new pages `first` to `end` - 1 before the cache
// takes them, so that a full disk shows at the add that needs the room.  The
// file grows by zeros, several pages at a time (a gap before `first`, in a
// file whose header counts more pages than it holds, stays a hole as a
// write of the page would leave it); what is not used is cut off again when
// the pages are written back.
int reserve(Index& ix, uint64_t first, uint64_t end) {
  const uint64_t needed = end * kPage;
  if (needed <= ix.file_end) return DB_OK;
  static const unsigned char zeros[kReserve * kPage] = {};
  const uint64_t from = std::max(ix.file_end, first * kPage);
  const uint64_t to = std::max(needed, from / kPage * kPage + kReserve * kPage);
  for (uint64_t at = from; at < to;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(to - at, sizeof zeros));
    if (!dbase_io::write_at(ix.fd, at, zeros, n)) return DB_WRITE;
    at += n;
    ix.file_end = at;
  }
  return DB_OK;
}

// Cuts the room reserved past the last page again, so that the file ends
// where writing its pages one by one would have left it.
int cut_reserve(Index& ix) {
  const uint64_t end = std::max(ix.size_at_open, static_cast<uint64_t>(ix.next) * kPage);
  if (ix.file_end <= end) return DB_OK;
  if (!dbase_io::truncate_to(ix.fd, end)) return DB_WRITE;
  ix.file_end = end;
  return DB_OK;
}

// Puts the newest content of `page` (in-memory form) in the cache; `dirty`
// when the file does not hold it yet.  Without a cache a dirty page goes
// to the file at once.
int store_page(Index& ix, uint32_t page, const unsigned char* buf, bool dirty) {
  if (ix.cache_limit == 0) {
    if (!dirty) return DB_OK;
    unsigned char out[kPage];
    file_form(ix, buf, out);
    if (ix.journal) {
      if (int r = jnl_save(ix.journal, ix.journal_file, static_cast<uint64_t>(page) * kPage, kPage); r != DB_OK)
        return r;
      if (int r = jnl_sync(ix.journal); r != DB_OK) return r;
    }
    return dbase_io::write_at(ix.fd, static_cast<uint64_t>(page) * kPage, out, kPage) ? DB_OK : DB_WRITE;
  }
  CachedPage& c = ix.cache.slot(page);
  if (!c.data) {
    c.data.reset(new (std::nothrow) unsigned char[kPage]);
    if (!c.data) {
      ix.cache.erase(page);
      return DB_FAIL;
    }
  }
  std::memcpy(c.data.get(), buf, kPage);
  ix.cache.set_dirty(c, dirty);
  c.used = ++ix.clock;
  if (ix.cache.dirty() > ix.cache_limit) return make_room(ix, false);
  if (ix.cache.clean() > kCleanPages) return make_room(ix, true);
  return DB_OK;
}

int read_page(Index& ix, uint32_t page, unsigned char* buf) {
  if (CachedPage* c = ix.cache.find(page)) {
    std::memcpy(buf, c->data.get(), kPage);
    c->used = ++ix.clock;
    return DB_OK;
  }
  long got = dbase_io::read_at(ix.fd, static_cast<uint64_t>(page) * kPage, buf, kPage);
  if (got != static_cast<long>(kPage)) return DB_FAIL;
  if (!adopt_page(ix, buf)) return DB_FAIL;
  return store_page(ix, page, buf, false);
}

// The level's changes belong to its page: with a cache they are there
// already (the level works on the cache's copy), which becomes changed.
int write_level(Index& ix, Level& lv) {
  if (ix.cache_limit == 0) {
    if (int r = store_page(ix, lv.page, lv.buf, true); r != DB_OK) return r;
    lv.changed = false;
    return DB_OK;
  }
  CachedPage* c = lv.entry;
  if (c == nullptr) return DB_FAIL;
  ix.cache.set_dirty(*c, true);
  c->used = ++ix.clock;
  lv.changed = false;
  if (ix.cache.dirty() > ix.cache_limit) return make_room(ix, false);
  return DB_OK;
}

// Lets go of the level's page: the cache may drop it again.
void leave_page(Index&, Level& lv) {
  if (lv.loaded && lv.entry) lv.entry->on_path = false;
  lv.entry = nullptr;
  lv.loaded = false;
}

// Makes the level work on `page` (at `c` when the caller has found it in
// the cache).  A page the cache let go of (a full cache writes its pages
// back before it forgets any) is read from the file again.
int enter_cached(Index& ix, Level& lv, uint32_t page, CachedPage* c = nullptr) {
  if (c == nullptr) c = ix.cache.find(page);
  if (c == nullptr) {
    unsigned char tmp[kPage];
    if (int r = read_page(ix, page, tmp); r != DB_OK) return r;
    c = ix.cache.find(page);
  }
  if (c == nullptr || !c->data) return DB_FAIL;
  c->on_path = true;
  c->used = ++ix.clock;
  lv.entry = c;
  lv.buf = c->data.get();
  lv.page = page;
  lv.loaded = true;
  return DB_OK;
}

// Without a cache a level keeps its page in a buffer of its own, made the
// first time the level needs one.
int use_own_buffer(Level& lv) {
  if (!lv.own) {
    lv.own.reset(new (std::nothrow) unsigned char[kPage]);
    if (!lv.own) return DB_FAIL;
  }
  lv.buf = lv.own.get();
  return DB_OK;
}

// Loads `page` into level `d` of the path stack.
int load(Index& ix, int d, uint32_t page) {
  if (d < 0 || d >= kDepth) return DB_FAIL;
  Level& lv = ix.level[d];
  if (lv.loaded && lv.page == page) return DB_OK;
  if (lv.loaded && lv.changed) {
    if (int r = write_level(ix, lv); r != DB_OK) return r;
  }
  leave_page(ix, lv);
  lv.changed = false;
  if (ix.cache_limit > 0) {
    if (int r = enter_cached(ix, lv, page); r != DB_OK) return r;
  } else {
    if (int r = use_own_buffer(lv); r != DB_OK) return r;
    if (int r = read_page(ix, page, lv.buf); r != DB_OK) return r;
    lv.page = page;
    lv.loaded = true;
  }
  lv.pos = 1;
  return DB_OK;
}

// A child page must lie inside the file and must not be a page already on
// the path above it (a loop in a damaged file).
bool child_ok(const Index& ix, int d, uint32_t child) {
  if (child == 0 || child >= ix.next || d + 1 >= kDepth) return false;
  for (int i = 0; i <= d; ++i)
    if (ix.level[i].loaded && ix.level[i].page == child) return false;
  return true;
}

void reset_walk(Index& ix) {
  ix.walk_direction = 0;
  ix.walk_steps = 0;
}

void reset(Index& ix) {
  ix.cache.clear();
  for (Level& lv : ix.level) {
    lv.buf = nullptr;
    lv.entry = nullptr;
    lv.own.reset();
    lv.loaded = lv.changed = false;
    lv.pos = 0;
  }
  ix.current = -1;
  ix.before_first = true;
  ix.after_last = false;
  reset_walk(ix);
}

// A failure drops the changes of the path stack.  The changed pages the
// cache holds are written first (as far as the file takes them): without
// the cache they would be in the file already.
int finish(Index& ix, int result) {
  if (result == DB_FAIL || result == DB_WRITE) {
    write_back(ix, false);
    reset(ix);
  }
  return result;
}

// The first of the first `keys` entries of a page whose key is not below
// `key` (keys + 1 when there is none), found by halving: the keys of a page
// are in order, so this is where a scan from the first entry would stop.
int first_not_below(const Index& ix, const unsigned char* buf, int keys, const unsigned char* key) {
  int low = 1, high = keys + 1;
  while (low < high) {
    int mid = low + (high - low) / 2;
    if (compare(ix, entry(ix, buf, mid) + 8, key) < 0)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

void give_entry(const Index& ix, const unsigned char* e, char* key, int32_t* record) {
  if (key) std::memcpy(key, e + 8, static_cast<size_t>(ix.key_length));
  if (record) *record = static_cast<int32_t>(get32(e + 4));
}

// Descends from level d (holding `page`) to a leaf, taking the first or the
// last entry of every page, and returns that leaf entry.
int descend(Index& ix, int d, uint32_t page, bool first, char* key, int32_t* record) {
  for (;;) {
    if (int r = load(ix, d, page); r != DB_OK) return r;
    Level& lv = ix.level[d];
    int n = static_cast<int>(count_of(lv.buf));
    if (n == 0) return d == 0 ? NDX_EMPTY : DB_FAIL;
    lv.pos = first ? 1 : n;
    const unsigned char* e = entry(ix, lv.buf, lv.pos);
    if (is_leaf(ix, lv.buf)) {
      ix.current = d;
      ix.before_first = ix.after_last = false;
      give_entry(ix, e, key, record);
      return DB_OK;
    }
    uint32_t child = get32(e);
    if (!child_ok(ix, d, child)) return DB_FAIL;
    page = child;
    ++d;
  }
}

// Counts a step of a walk; false once a walk in one direction has taken more
// steps than the file can hold entries, which only a looping file can cause.
bool count_step(Index& ix, int direction) {
  if (ix.walk_direction != direction) {
    ix.walk_direction = direction;
    ix.walk_steps = 0;
  }
  uint64_t pages = std::max<uint64_t>(ix.file_pages, ix.next);
  return ++ix.walk_steps <= pages * static_cast<uint64_t>(ix.max_keys) + 1;
}

int step(Index& ix, bool forward, char* key, int32_t* record) {
  // Only steps that move count: a caller may ask again and again at the end.
  if (forward && ix.after_last) return NDX_AFTER_LAST;
  if (!forward && ix.before_first) return NDX_BEFORE_FIRST;
  if (!count_step(ix, forward ? 1 : -1)) return DB_FAIL;
  if (ix.before_first || ix.after_last) return descend(ix, 0, ix.root, forward, key, record);
  int d = ix.current;
  if (d < 0 || d >= kDepth) return DB_FAIL;
  for (;;) {
    Level& lv = ix.level[d];
    if (!lv.loaded) return DB_FAIL;
    int n = static_cast<int>(count_of(lv.buf));
    lv.pos += forward ? 1 : -1;
    if (lv.pos < 1 || lv.pos > n) {
      if (d == 0) {
        if (forward) {
          ix.after_last = true;
          return NDX_AFTER_LAST;
        }
        ix.before_first = true;
        return NDX_BEFORE_FIRST;
      }
      --d;
      continue;
    }
    const unsigned char* e = entry(ix, lv.buf, lv.pos);
    if (is_leaf(ix, lv.buf)) {
      ix.current = d;
      give_entry(ix, e, key, record);
      return DB_OK;
    }
    uint32_t child = get32(e);
    if (!child_ok(ix, d, child)) return DB_FAIL;
    return descend(ix, d + 1, child, forward, key, record);
  }
}

int find(Index& ix, const char* search, int32_t* record) {
  ix.before_first = ix.after_last = false;
  reset_walk(ix);
  const auto* key = reinterpret_cast<const unsigned char*>(search);
  uint32_t page = ix.root;
  for (int d = 0;; ++d) {
    if (int r = load(ix, d, page); r != DB_OK) return r;
    Level& lv = ix.level[d];
    unsigned char* buf = lv.buf;
    int n = static_cast<int>(count_of(buf));
    if (n == 0) {
      if (d > 0) return DB_FAIL;
      // An empty index: the position stays on the first entry place.
      lv.pos = 1;
      ix.current = 0;
      return NDX_EMPTY;
    }
    bool leaf = is_leaf(ix, buf);
    int keys = leaf ? n : n - 1;
    int i = first_not_below(ix, buf, keys, key);
    int c = i <= keys ? compare(ix, entry(ix, buf, i) + 8, key) : -1;
    if (!leaf) {
      lv.pos = i <= keys ? i : n;
      uint32_t child = get32(entry(ix, buf, lv.pos));
      if (!child_ok(ix, d, child)) return DB_FAIL;
      page = child;
      continue;
    }
    ix.current = d;
    if (i > keys) {
      lv.pos = n;
      ix.after_last = true;
      return NDX_AFTER_LAST;
    }
    lv.pos = i;
    if (record) *record = static_cast<int32_t>(get32(entry(ix, buf, i) + 4));
    return c == 0 ? DB_OK : NDX_NOT_FOUND;
  }
}

// One entry outside a page: child, record number, key and padding.
using EntryBytes = std::array<unsigned char, 112>;

// What an insertion hands to the parent level.
struct Handed {
  bool updated = false;    // the page's largest key changed: new separator
  bool split = false;      // the page split: separators of both halves
  bool held_right = false; // the path continues in the new right page
  EntryBytes left{};       // separator entries (child, record, key)
  EntryBytes right{};
};

// Reads the largest key of the subtree under `page` by following last
// entries down; cached path pages are used where they hold the page.
int largest_below(Index& ix, int d, uint32_t page, unsigned char* out_entry) {
  unsigned char tmp[kPage];
  std::vector<uint32_t> seen;
  for (int depth = d; depth < kDepth; ++depth) {
    if (page == 0 || page >= ix.next || std::find(seen.begin(), seen.end(), page) != seen.end())
      return DB_FAIL;
    const unsigned char* buf = nullptr;
    if (ix.level[depth].loaded && ix.level[depth].page == page) {
      buf = ix.level[depth].buf;
    } else {
      if (int r = read_page(ix, page, tmp); r != DB_OK) return r;
      buf = tmp;
    }
    int n = static_cast<int>(count_of(buf));
    if (n == 0) return DB_FAIL;
    const unsigned char* e = entry(ix, buf, n);
    if (is_leaf(ix, buf)) {
      std::memcpy(out_entry, e, static_cast<size_t>(ix.entry_size));
      return DB_OK;
    }
    seen.push_back(page);
    page = get32(e);
  }
  return DB_FAIL;
}

// Keeps the content of a page the add is about to change (in-memory form),
// once per add.  A new page keeps the bytes the file has at its place.
int save_page(Index& ix, uint32_t page, const unsigned char* buf) {
  for (const Index::Saved& s : ix.undo)
    if (s.page == page) return DB_OK;
  Index::Saved s;
  s.page = page;
  if (page >= ix.undo_next) {
    if (!ix.undo_sized) {
      ix.undo_size = dbase_io::file_size(ix.fd);
      ix.undo_sized = true;
    }
    s.fresh = true;
    long got = dbase_io::read_at(ix.fd, static_cast<uint64_t>(page) * kPage, s.image.data(), kPage);
    s.length = got > 0 ? got : 0;
  } else {
    std::memcpy(s.image.data(), buf, kPage);
    s.length = kPage;
  }
  ix.undo.push_back(s);
  return DB_OK;
}

// Undoes what a failed add changed: the path stack lets go of its pages,
// the changed pages get their content of before the add (in the cache, or
// in the file without one), new pages get back the file's bytes and the
// file its length, and the root and next free page are those of before.
// Both with and without the cache the file then holds what it would have
// held had the add not been tried.
void undo_add(Index& ix) {
  for (Level& lv : ix.level) {
    leave_page(ix, lv);
    lv.changed = false;
  }
  ix.current = -1;
  for (const Index::Saved& s : ix.undo) {
    if (s.fresh) {
      ix.cache.erase(s.page);
      if (s.length > 0)
        dbase_io::write_at(ix.fd, static_cast<uint64_t>(s.page) * kPage, s.image.data(), static_cast<size_t>(s.length));
    } else {
      store_page(ix, s.page, s.image.data(), true);
    }
  }
  if (ix.undo_sized && dbase_io::file_size(ix.fd) > ix.undo_size) {
    dbase_io::truncate_to(ix.fd, ix.undo_size);
    ix.file_end = ix.undo_size;
  }
  ix.root = ix.undo_root;
  ix.next = ix.undo_next;
  ix.undo.clear();
}

// Inserts entry `e` at `point` of the page at level d.  `q` is the place,
// counted after the insertion, of the entry whose page the path below holds
// (the new entry itself in a leaf); the level keeps the page that has it.
int insert_at(Index& ix, int d, int point, const unsigned char* e, int q, Handed* up) {
  Level& lv = ix.level[d];
  unsigned char* buf = lv.buf;
  const size_t es = static_cast<size_t>(ix.entry_size);
  int n = static_cast<int>(count_of(buf));
  bool leaf = get32(e) == 0;
  *up = Handed{};
  save_page(ix, lv.page, buf);
  if (n < ix.max_keys) {
    unsigned char* at = entry(ix, buf, point);
    std::memmove(at + es, at, static_cast<size_t>(n - point + 1) * es);
    std::memcpy(at, e, es);
    put32(buf, static_cast<uint32_t>(n + 1));
    lv.changed = true;
    lv.pos = q;
    if (leaf && point == n + 1) {
      up->updated = true;
      std::memcpy(up->left.data(), e, es);
    }
    return DB_OK;
  }

  // Split: the first half stays, the rest moves to a new page.
  if (ix.next >= 0xFFFFFFF0u) return DB_FAIL;
  int half = n / 2;
  if (n % 2 == 1 && point > half + 1) half = half + 1;
  unsigned char all[kPage + sizeof(EntryBytes)];  // the entries and the new one
  std::memcpy(all, entry(ix, buf, 1), static_cast<size_t>(point - 1) * es);
  std::memcpy(all + static_cast<size_t>(point - 1) * es, e, es);
  std::memcpy(all + static_cast<size_t>(point) * es, entry(ix, buf, point),
              static_cast<size_t>(n - point + 1) * es);
  int left_n = point <= half ? half + 1 : half;
  int right_n = n + 1 - left_n;

  unsigned char left_page[kPage] = {};
  unsigned char right_page[kPage] = {};
  put32(left_page, static_cast<uint32_t>(left_n));
  std::memcpy(left_page + 4, all, static_cast<size_t>(left_n) * es);
  put32(right_page, static_cast<uint32_t>(right_n));
  std::memcpy(right_page + 4, all + static_cast<size_t>(left_n) * es,
              static_cast<size_t>(right_n) * es);

  uint32_t old_page = lv.page;
  uint32_t new_page = ix.next;
  EntryBytes left_sep{}, right_last{};
  std::memcpy(left_sep.data(), entry(ix, left_page, left_n), es);
  put32(left_sep.data(), old_page);
  std::memcpy(right_last.data(), entry(ix, right_page, right_n), es);
  EntryBytes right_sep = right_last;
  if (!leaf) {
    if (int r = largest_below(ix, d + 1, get32(right_last.data()), right_sep.data()); r != DB_OK)
      return r;
  }
  put32(right_sep.data(), new_page);

  bool hold_right = q > left_n;
  bool is_root = d == 0;
  if (is_root && ix.level[kDepth - 1].loaded) return DB_FAIL;  // tree too deep

  unsigned char out[2 * kPage] = {};
  file_form(ix, right_page, out);
  unsigned char root_page[kPage] = {};
  uint32_t new_root = new_page + 1;
  if (is_root) {
    put32(root_page, 2);
    unsigned char* r1 = entry(ix, root_page, 1);
    std::memcpy(r1, left_sep.data(), es);
    put32(r1, old_page);
    unsigned char* r2 = entry(ix, root_page, 2);
    std::memcpy(r2, right_last.data(), es);
    put32(r2, new_page);
    file_form(ix, root_page, out + kPage);
  }
  // The new pages reach the file at once, or go to the cache once the file
  // has room for them.
  const uint32_t next = is_root ? new_page + 2 : new_page + 1;
  save_page(ix, new_page, nullptr);
  if (is_root) save_page(ix, new_root, nullptr);
  if (ix.cache_limit == 0) {
    if (!dbase_io::write_at(ix.fd, static_cast<uint64_t>(new_page) * kPage, out, is_root ? 2 * kPage : kPage))
      return DB_WRITE;
  } else {
    if (int r = reserve(ix, new_page, next); r != DB_OK) return r;
    if (int r = store_page(ix, new_page, right_page, true); r != DB_OK) return r;
    if (is_root) {
      if (int r = store_page(ix, new_root, root_page, true); r != DB_OK) return r;
    }
  }
  ix.next = next;

  if (hold_right) {
    std::memcpy(buf, left_page, kPage);
    if (int r = write_level(ix, lv); r != DB_OK) return r;
    if (ix.cache_limit > 0) {
      leave_page(ix, lv);
      if (int r = enter_cached(ix, lv, new_page); r != DB_OK) return r;
    } else {
      std::memcpy(buf, right_page, kPage);
      lv.page = new_page;
    }
    lv.changed = false;
    lv.pos = q - left_n;
  } else {
    std::memcpy(buf, left_page, kPage);
    lv.changed = true;
    lv.pos = q;
  }

  if (is_root) {
    // The path stack moves one level down under the new root.
    for (int i = kDepth - 1; i > 0; --i) std::swap(ix.level[i], ix.level[i - 1]);
    Level& top = ix.level[0];
    top.loaded = false;
    if (ix.cache_limit > 0) {
      if (int r = enter_cached(ix, top, new_root); r != DB_OK) return r;
    } else {
      if (int r = use_own_buffer(top); r != DB_OK) return r;
      std::memcpy(top.buf, root_page, kPage);
      top.page = new_root;
      top.loaded = true;
    }
    top.pos = hold_right ? 2 : 1;
    top.changed = false;
    ix.root = new_root;
    if (ix.current >= 0) ++ix.current;
    return DB_OK;
  }
  up->split = true;
  up->held_right = hold_right;
  up->left = left_sep;
  up->right = right_sep;
  return DB_OK;
}

int insert(Index& ix, const char* key_bytes, int32_t record) {
  ix.before_first = ix.after_last = false;
  reset_walk(ix);
  const auto* key = reinterpret_cast<const unsigned char*>(key_bytes);
  const uint32_t rec = static_cast<uint32_t>(record);
  uint32_t page = ix.root;
  int d = 0;
  int point = 1;
  for (;; ++d) {
    if (int r = load(ix, d, page); r != DB_OK) return r;
    Level& lv = ix.level[d];
    unsigned char* buf = lv.buf;
    int n = static_cast<int>(count_of(buf));
    if (n == 0) {
      if (d > 0) return DB_FAIL;
      point = 1;
      break;
    }
    bool leaf = is_leaf(ix, buf);
    int keys = leaf ? n : n - 1;
    bool match = false;
    int i = first_not_below(ix, buf, keys, key);
    for (; i <= keys; ++i) {
      const unsigned char* e = entry(ix, buf, i);
      int c = compare(ix, e + 8, key);
      if (c > 0) break;
      if (c == 0) {
        uint32_t r = get32(e + 4);
        if (r == 0 && !leaf) {
          // An inner entry without a record number (written so by other
          // programs): the subtree's largest entry tells whether the new
          // entry belongs in it, so that equal keys stay in record order.
          EntryBytes largest{};
          uint32_t child = get32(e);
          if (!child_ok(ix, d, child)) return DB_FAIL;
          if (int res = largest_below(ix, d + 1, child, largest.data()); res != DB_OK) return res;
          r = get32(largest.data() + 4);
          if (r == 0) break;
        }
        if (r == rec) {
          match = true;
          break;
        }
        if (r > rec || r == 0) break;
      }
    }
    point = i <= keys ? i : (leaf ? n + 1 : n);
    if (!leaf) {
      lv.pos = point;
      uint32_t child = get32(entry(ix, buf, point));
      if (!child_ok(ix, d, child)) return DB_FAIL;
      page = child;
      continue;
    }
    if (match) {
      lv.pos = point;
      ix.current = d;
      return DB_OK;
    }
    break;
  }

  EntryBytes e{};
  put32(e.data() + 4, rec);
  std::memcpy(e.data() + 8, key, static_cast<size_t>(ix.key_length));
  ix.current = d;
  Handed up;
  if (int r = insert_at(ix, d, point, e.data(), point, &up); r != DB_OK) return r;
  const size_t es = static_cast<size_t>(ix.entry_size);
  while (d > 0 && (up.updated || up.split)) {
    --d;
    Level& parent = ix.level[d];
    if (!parent.loaded) return DB_FAIL;
    int pos = parent.pos;
    unsigned char* own = entry(ix, parent.buf, pos);
    save_page(ix, parent.page, parent.buf);
    // The entry keeps its child page; record number and key follow the child.
    std::memcpy(own + 4, up.left.data() + 4, es - 4);
    parent.changed = true;
    if (!up.split) break;
    EntryBytes right = up.right;
    int q = up.held_right ? pos + 1 : pos;
    if (int r = insert_at(ix, d, pos + 1, right.data(), q, &up); r != DB_OK) return r;
  }
  return DB_OK;
}

// An add is all or nothing: its changes reach the pages (the cache, or the
// file without one) when it succeeds, and are undone when it fails, so that
// a damaged page met part way leaves the index as it was.
int add(Index& ix, const char* key_bytes, int32_t record) {
  ix.undo.clear();
  ix.undo_root = ix.root;
  ix.undo_next = ix.next;
  ix.undo_sized = false;
  int r = insert(ix, key_bytes, record);
  for (int d = 0; r == DB_OK && d < kDepth; ++d) {
    Level& lv = ix.level[d];
    if (lv.loaded && lv.changed) r = write_level(ix, lv);
  }
  if (r != DB_OK) undo_add(ix);
  ix.undo.clear();
  return r;
}

// A change to the index that a kill cut short is undone.  The caller holds
// the index lock, which every writer of the index's journal holds while it
// writes: a journal met under the lock is one whose writer died, also when
// its process is not yet reaped.
int recover_own_journal(const std::string& host) {
  const std::string journal = host + ".JNL";
  if (::access(journal.c_str(), F_OK) != 0) return DB_OK;
  JournalState state;
  return jnl_recover(journal, {host}, false, &state);
}

// Whether the index holds no key as the file stands (a single empty leaf).
void note_empty(Index& ix) {
  ix.empty_at_open = false;
  if (ix.next == 2 && ix.root == 1) {
    unsigned char keys[4];
    ix.empty_at_open = dbase_io::read_at(ix.fd, kPage, keys, 4) == 4 && get32(keys) == 0;
  }
}

}  // namespace

int ndx_create(const char* name, const char* expression, int key_length, char type) {
  if (name == nullptr || expression == nullptr) return DB_FAIL;
  if (type >= 'a' && type <= 'z') type = static_cast<char>(type - 'a' + 'A');
  if (type != 'C' && type != 'N' && type != 'D') return DB_FAIL;
  if (type != 'C') key_length = 8;
  if (key_length < 1 || key_length > kMaxKeyLength) return DB_FAIL;
  size_t length = strnlen(expression, kMaxExpression + 1);
  if (length == 0 || length > kMaxExpression) return NDX_BAD_EXPR;
  unsigned char file[2 * kPage] = {};
  put32(file, 1);
  put32(file + 4, 2);
  int entry_size = key_length + 8;
  file[12] = static_cast<unsigned char>(key_length);
  file[14] = static_cast<unsigned char>(504 / entry_size);
  file[16] = type == 'C' ? 0 : 1;
  file[18] = static_cast<unsigned char>(entry_size);
  std::memcpy(file + 24, expression, length);
  return dbase_io::replace_file(name, file, sizeof file);
}

int ndx_open(const char* name, IndexHandle* out) {
  if (out == nullptr) return DB_FAIL;
  std::lock_guard<std::mutex> slots(g_slots);  // from the choice of the slot to its use
  int slot = -1;
  for (int i = 0; i < kSlots; ++i)
    if (!g_indexes[i].used) {
      slot = i;
      break;
    }
  if (slot < 0) return DB_FAIL;
  if (name == nullptr || *name == '\0') return DB_FAIL;
  std::string host = dos_path(name);
  int fd = dbase_io::open_host_rw(host);
  if (fd < 0) return DB_FAIL;
  auto fail = [&](int result) {
    dbase_io::close_fd(fd);
    return result;
  };
  // A journal a kill left is played back under the index lock, so that it
  // never goes over what a desk that took the lock after the kill wrote.
  if (::access((host + ".JNL").c_str(), F_OK) == 0) {
    if (dbase_lock::lock(fd, dbase_lock::kLockBase, 1, dbase_lock::Kind::exclusive, dbase_lock::Wait::bounded) !=
        DB_OK)
      return fail(DB_FAIL);
    const int recovered = recover_own_journal(host);
    dbase_lock::unlock(fd, dbase_lock::kLockBase, 1);
    if (recovered != DB_OK) return fail(DB_FAIL);
  }
  unsigned char h[kPage];
  long got = dbase_io::read_at(fd, 0, h, kPage);
  if (got != static_cast<long>(kPage)) return fail(DB_FAIL);
  // Shapes no sound index has: refused before any page is read.
  ndx_format::Header head;
  ndx_format::HeaderFault fault = ndx_format::read_header(h, &head);
  if (fault == ndx_format::HeaderFault::key_type) return fail(NDX_BAD_TYPE);
  if (fault != ndx_format::HeaderFault::none) return fail(DB_FAIL);

  Index& ix = g_indexes[slot];
  for (Level& lv : ix.level) lv = Level{};
  ix.fd = fd;
  ix.host = std::move(host);
  ix.journal = nullptr;
  ix.journal_file = 0;
  ix.root_at_open = ix.root = head.root;
  ix.next_at_open = ix.next = head.next;
  ix.key_length = head.key_length;
  ix.entry_size = head.entry_size;
  ix.max_keys = head.max_keys;
  ix.numeric = head.numeric;
  ix.expression.assign(reinterpret_cast<const char*>(h) + 24, strnlen(reinterpret_cast<const char*>(h) + 24, kMaxExpression));
  ix.size_at_open = ix.file_end = dbase_io::file_size(fd);
  ix.file_pages = ix.size_at_open / kPage + 1;
  note_empty(ix);
  ix.cache.clear();
  ix.cache_limit = static_cast<size_t>(g_cache_pages);
  ix.clock = 0;
  ix.current = -1;
  ix.before_first = true;
  ix.after_last = false;
  reset_walk(ix);
  ix.used = true;
  g_generation = (g_generation + 1) & 0x3FFFFFF;
  if (g_generation == 0) g_generation = 1;
  ix.generation = g_generation;
  out->value = static_cast<int32_t>(ix.generation * 16 + static_cast<uint32_t>(slot));
  return DB_OK;
}

// Writes every changed page of the path stack and of the cache, then the
// header's root and next free page when they changed.
int write_all(Index& ix) {
  for (int d = kDepth - 1; d >= 0; --d) {
    Level& lv = ix.level[d];
    if (lv.loaded && lv.changed) {
      if (int r = write_level(ix, lv); r != DB_OK) return r;
    }
  }
  if (int r = write_back(ix, true); r != DB_OK) return r;
  return cut_reserve(ix);
}

int ndx_close(IndexHandle x) {
  Index* ix = lookup(x);
  if (ix == nullptr) return DB_FAIL;
  int result = write_all(*ix);
  reset(*ix);
  if (!dbase_io::close_fd(ix->fd) && result == DB_OK) result = DB_FAIL;
  ix->fd = -1;
  std::lock_guard<std::mutex> slots(g_slots);
  ix->used = false;
  return result;
}

int ndx_flush(IndexHandle x) {
  Index* ix = lookup(x);
  if (ix == nullptr) return DB_FAIL;
  return finish(*ix, write_all(*ix));
}

int ndx_journal(IndexHandle x, DbJournal* journal, int file) {
  Index* ix = lookup(x);
  if (ix == nullptr) return DB_FAIL;
  ix->journal = journal;
  ix->journal_file = file;
  return DB_OK;
}

int ndx_cache_pages(int pages) {
  int old = g_cache_pages;
  if (pages >= 0) g_cache_pages = pages;
  return old;
}

int ndx_info(IndexHandle x, int* key_length, bool* numeric) {
  Index* ix = lookup(x);
  if (ix == nullptr) return DB_FAIL;
  if (key_length) *key_length = ix->key_length;
  if (numeric) *numeric = ix->numeric;
  return DB_OK;
}

int ndx_expression(IndexHandle x, std::string* expression) {
  Index* ix = lookup(x);
  if (ix == nullptr || expression == nullptr) return DB_FAIL;
  *expression = ix->expression;
  return DB_OK;
}

int ndx_find(IndexHandle x, const char* key, int32_t* record) {
  Index* ix = lookup(x);
  if (ix == nullptr || key == nullptr) return DB_FAIL;
  return finish(*ix, find(*ix, key, record));
}

int ndx_next(IndexHandle x, char* key, int32_t* record) {
  Index* ix = lookup(x);
  if (ix == nullptr) return DB_FAIL;
  return finish(*ix, step(*ix, true, key, record));
}

int ndx_prev(IndexHandle x, char* key, int32_t* record) {
  Index* ix = lookup(x);
  if (ix == nullptr) return DB_FAIL;
  return finish(*ix, step(*ix, false, key, record));
}

int ndx_current(IndexHandle x, char* key, int32_t* record) {
  Index* ix = lookup(x);
  if (ix == nullptr) return DB_FAIL;
  if (ix->before_first) return NDX_BEFORE_FIRST;
  if (ix->after_last) return NDX_AFTER_LAST;
  int d = ix->current;
  if (d < 0 || d >= kDepth || !ix->level[d].loaded) return DB_FAIL;
  const Level& lv = ix->level[d];
  if (lv.pos < 1 || lv.pos > ix->max_keys) return DB_FAIL;
  give_entry(*ix, entry(*ix, lv.buf, lv.pos), key, record);
  return DB_OK;
}

int ndx_top(IndexHandle x) {
  Index* ix = lookup(x);
  if (ix == nullptr) return DB_FAIL;
  ix->before_first = true;
  ix->after_last = false;
  reset_walk(*ix);
  return DB_OK;
}

int ndx_bottom(IndexHandle x) {
  Index* ix = lookup(x);
  if (ix == nullptr) return DB_FAIL;
  ix->before_first = false;
  ix->after_last = true;
  reset_walk(*ix);
  return DB_OK;
}

int ndx_add(IndexHandle x, const char* key, int32_t record) {
  Index* ix = lookup(x);
  if (ix == nullptr || key == nullptr) return DB_FAIL;
  if (record <= 0) return DB_RANGE;
  return finish(*ix, add(*ix, key, record));
}

namespace {

// The index as its file now stands: root and next free page as the header
// has them, the file's size, whether it holds a key.
void stand_as_read(Index& ix, uint32_t root, uint32_t next) {
  ix.root_at_open = ix.root = root;
  ix.next_at_open = ix.next = next;
  ix.size_at_open = ix.file_end = dbase_io::file_size(ix.fd);
  ix.file_pages = ix.size_at_open / kPage + 1;
  note_empty(ix);
}

// Writes the pages a whole build made, in page order, then the header's root
// and next free page; the index then stands as just opened on that file.
int write_built(Index& ix, const whole_build::Built& b) {
  constexpr size_t kRun = 2048;  // pages a write
  std::vector<unsigned char> run(kRun * kPage);
  for (uint32_t first = 1; first < b.next;) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kRun, b.next - first));
    for (uint32_t k = 0; k < n; ++k) b.file_page(first + k, run.data() + static_cast<size_t>(k) * kPage);
    if (!dbase_io::write_at(ix.fd, static_cast<uint64_t>(first) * kPage, run.data(), static_cast<size_t>(n) * kPage))
      return DB_WRITE;
    first += n;
  }
  unsigned char h[8];
  put32(h, b.root);
  put32(h + 4, b.next);
  if (!dbase_io::write_at(ix.fd, 0, h, sizeof h)) return DB_WRITE;
  reset(ix);
  stand_as_read(ix, b.root, b.next);
  return DB_OK;
}

// Puts back the empty index a failed whole build began from: its first page,
// its header and its length.
void unbuild(Index& ix, const unsigned char* first_page) {
  unsigned char h[8];
  put32(h, 1);
  put32(h + 4, 2);
  dbase_io::write_at(ix.fd, kPage, first_page, kPage);
  dbase_io::write_at(ix.fd, 0, h, sizeof h);
  dbase_io::truncate_to(ix.fd, ix.size_at_open);
  reset(ix);
  ix.root = ix.root_at_open = 1;
  ix.next = ix.next_at_open = 2;
  ix.file_end = ix.size_at_open;
}

}  // namespace

int ndx_build(IndexHandle x, const char* keys, uint32_t count) {
  Index* ix = lookup(x);
  if (ix == nullptr || (keys == nullptr && count > 0)) return DB_FAIL;
  if (!ix->empty_at_open || ix->root != 1 || ix->next != 2) return DB_FAIL;
  if (count > 0x7FFFFFFFu) return DB_RANGE;
  if (int r = load(*ix, 0, 1); r != DB_OK) return finish(*ix, r);
  if (count_of(ix->level[0].buf) != 0) return DB_FAIL;
  // All the pages are made in memory and written once, in page order, when
  // they fit the page cache's bound; past it, or without a cache or with a
  // caller's journal, the keys are added one by one.  A kill part way leaves
  // a file that is partly written: builds go under a work name.
  if (ix->cache_limit > 0 && ix->journal == nullptr && count > 0) {
    unsigned char first_page[kPage];
    std::memcpy(first_page, ix->level[0].buf, kPage);
    const whole_build::Shape shape{ix->key_length, ix->entry_size, ix->max_keys, ix->numeric};
    whole_build::Built built(ix->cache_limit);
    if (whole_build::build_pages(shape, reinterpret_cast<const unsigned char*>(keys), count, first_page,
                                 ix->cache_limit, &built) == whole_build::Outcome::built) {
      const int r = write_built(*ix, built);
      if (r != DB_OK) unbuild(*ix, first_page);
      return r;
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    const int r = add(*ix, keys + static_cast<size_t>(i) * static_cast<size_t>(ix->key_length),
                      static_cast<int32_t>(i + 1));
    if (r != DB_OK) return finish(*ix, r);
  }
  return DB_OK;
}

namespace {

// Takes the header's root and next free page, and the file's size, from the
// file again, after dropping every cached page (written back first when
// changed): another desk may have changed any page since they were read.
// Only under the index lock (`locked`) is a journal a kill left played back.
int refresh(Index& ix, bool locked) {
  if (int r = write_all(ix); r != DB_OK) {
    reset(ix);
    return r;
  }
  reset(ix);
  if (locked && recover_own_journal(ix.host) != DB_OK) return DB_FAIL;
  unsigned char h[kPage];
  if (dbase_io::read_at(ix.fd, 0, h, kPage) != static_cast<long>(kPage)) return DB_FAIL;
  ndx_format::Header head;
  if (ndx_format::read_header(h, &head) != ndx_format::HeaderFault::none) return DB_FAIL;
  // The same index, or one rebuilt with another key in the meantime.
  if (head.key_length != ix.key_length || head.entry_size != ix.entry_size || head.numeric != ix.numeric)
    return DB_FAIL;
  stand_as_read(ix, head.root, head.next);
  return DB_OK;
}

}  // namespace

int ndx_refresh(IndexHandle x) {
  Index* ix = lookup(x);
  if (ix == nullptr) return DB_FAIL;
  return refresh(*ix, false);
}

int ndx_lock(IndexHandle x) {
  Index* ix = lookup(x);
  if (ix == nullptr) return DB_FAIL;
  if (int r = dbase_lock::lock(ix->fd, dbase_lock::kLockBase, 1, dbase_lock::Kind::exclusive,
                               dbase_lock::Wait::bounded);
      r != DB_OK)
    return r;
  if (int r = refresh(*ix, true); r != DB_OK) {
    dbase_lock::unlock(ix->fd, dbase_lock::kLockBase, 1);
    return r;
  }
  return DB_OK;
}

int ndx_unlock(IndexHandle x) {
  Index* ix = lookup(x);
  if (ix == nullptr) return DB_FAIL;
  // What this desk changed reaches the file before another desk may read it.
  int result = write_all(*ix);
  if (result != DB_OK) reset(*ix);
  if (dbase_lock::unlock(ix->fd, dbase_lock::kLockBase, 1) != DB_OK && result == DB_OK) result = DB_FAIL;
  return result;
}
