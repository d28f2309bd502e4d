// The index checks itself: reads every page of an index file once, from the
// root down, and stops at the first invariant it finds broken.
//
// Invariants, in the order they are checked (NdxCheck::invariant):
//  1. The header holds together: a whole header page, key type 0 or 1, key
//     length 1 to 100 (8 for numeric keys), entry size from key length + 8
//     up to the next multiple of 4, room for at least 4 entries in a page,
//     the root below the next free page, and every page the header counts
//     present in the file.
//  2. Every page's count fits its room: a leaf holds at most the keys per
//     page and only the root may be empty; an inner page holds 1 key or
//     more and its entries, the last one included, fit the same maximum.
//  3. Every page from 1 to next free - 1 is reached from the root exactly
//     once through child pages among them; all leaves lie at one depth, at
//     most 32 levels down.
//  4. Leaf entries from left to right are in key order, equal keys by
//     ascending record number, none twice, every record number 1 to 2^31 - 1.
//  5. Every inner entry but the last (whose key has no meaning) holds the
//     largest key of the subtree it points to, with that entry's record
//     number or 0.
//  6. With the table's keys given: every leaf entry names a record of the
//     table and holds that record's key, and every record has one entry.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "dbase/dbase.h"
#include "dbase/file_io.h"
#include "dbase/index_format.h"

namespace {

using ndx_format::get32;
using ndx_format::kPage;

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) dbase_io::close_fd(fd);
  }
};

struct Entry {
  uint32_t record = 0;
  unsigned char key[kMaxKeyLength] = {};
};

struct Checker {
  int fd = -1;
  ndx_format::Header head;
  const NdxTableKeys* table = nullptr;
  NdxCheck* report = nullptr;
  std::vector<bool> reached;       // pages met on the walk
  std::vector<bool> record_seen;   // records whose key was met
  int leaf_depth = -1;
  bool have_previous = false;
  Entry previous;                  // the leaf entry met last
  int result = DB_OK;
  std::vector<char> record_key;

  // Notes the first broken invariant; the walk stops with it.
  bool broken(int invariant, uint32_t page, int entry, const char* format, ...)
      __attribute__((format(printf, 5, 6))) {
    report->invariant = invariant;
    report->page = page;
    report->entry = entry;
    va_list args;
    va_start(args, format);
    std::vsnprintf(report->detail, sizeof report->detail, format, args);
    va_end(args);
    result = NDX_DAMAGED;
    return false;
  }

  int compare(const unsigned char* a, const unsigned char* b) const {
    return ndx_format::compare_keys(head.numeric, head.key_length, a, b);
  }

  void difference(bool missing, uint32_t record, const char* key) {
    ++report->differences;
    if (table->on_difference) table->on_difference(table->context, missing, static_cast<int32_t>(record), key);
  }

  // The leaf entry against the table: its record must hold this key, once.
  bool against_table(const unsigned char* key, uint32_t record) {
    const char* k = reinterpret_cast<const char*>(key);
    if (record > table->count) {
      difference(false, record, k);
      return true;
    }
    bool same = false;
    if (table->has_key) {
      same = table->has_key(table->context, record, k);
    } else {
      if (!table->key_of(table->context, record, record_key.data())) {
        result = DB_FAIL;
        return false;
      }
      same = std::memcmp(record_key.data(), key, static_cast<size_t>(head.key_length)) == 0;
    }
    if (record_seen[record] || !same) {
      difference(false, record, k);
      return true;
    }
    record_seen[record] = true;
    return true;
  }

  bool leaf(uint32_t page, const unsigned char* buf, uint32_t n, Entry* largest) {
    for (uint32_t i = 1; i <= n; ++i) {
      const unsigned char* e = buf + 4 + (i - 1) * static_cast<size_t>(head.entry_size);
      uint32_t record = get32(e + 4);
      const int at = static_cast<int>(i);
      if (record == 0 || record > 0x7FFFFFFFu)
        return broken(4, page, at, "page %" PRIu32 " entry %d: record number %" PRIu32 " is %s", page, at, record,
                      record == 0 ? "not above 0" : "past the largest record number");
      if (have_previous) {
        int c = compare(previous.key, e + 8);
        if (c > 0 || (c == 0 && previous.record >= record))
          return broken(4, page, at, "page %" PRIu32 " entry %d (record %" PRIu32 ") does not follow record %" PRIu32
                        " in key order", page, at, record, previous.record);
      }
      previous.record = record;
      std::memcpy(previous.key, e + 8, static_cast<size_t>(head.key_length));
      have_previous = true;
      ++report->entries;
      if (table && !against_table(e + 8, record)) return false;
    }
    *largest = previous;
    return true;
  }

  // Checks the subtree under `page` at `depth`; its largest entry goes to
  // `largest`.
  bool visit(uint32_t page, int depth, Entry* largest) {
    if (reached[page]) return broken(3, page, 0, "page %" PRIu32 " is reached twice", page);
    reached[page] = true;
    unsigned char buf[kPage];
    long got = dbase_io::read_at(fd, static_cast<uint64_t>(page) * kPage, buf, kPage);
    if (got < 0) {
      result = DB_FAIL;
      return false;
    }
    if (got != static_cast<long>(kPage)) return broken(1, page, 0, "page %" PRIu32 " is cut short", page);
    const uint64_t n = get32(buf);
    const uint64_t room = static_cast<uint64_t>(head.max_keys);
    if (get32(buf + 4) == 0) {
      if (n > room)
        return broken(2, page, 0, "leaf page %" PRIu32 " counts %" PRIu64 " keys, room for %" PRIu64, page, n, room);
      if (n == 0 && depth > 0) return broken(2, page, 0, "leaf page %" PRIu32 " below the root is empty", page);
      if (leaf_depth < 0) leaf_depth = depth;
      if (leaf_depth != depth)
        return broken(3, page, 0, "leaf page %" PRIu32 " lies %d levels down, others %d", page, depth, leaf_depth);
      report->depth = static_cast<uint32_t>(depth + 1);
      return leaf(page, buf, static_cast<uint32_t>(n), largest);
    }
    if (n == 0) return broken(2, page, 0, "inner page %" PRIu32 " holds no keys", page);
    if (n + 1 > room)
      return broken(2, page, 0, "inner page %" PRIu32 " counts %" PRIu64 " keys, room for %" PRIu64, page, n,
                    room - 1);
    if (depth + 1 >= ndx_format::kDepth)
      return broken(3, page, 0, "inner page %" PRIu32 " lies deeper than %d levels", page, ndx_format::kDepth - 1);
    for (uint32_t i = 1; i <= n + 1; ++i) {
      const unsigned char* e = buf + 4 + (i - 1) * static_cast<size_t>(head.entry_size);
      const uint32_t child = get32(e);
      const int at = static_cast<int>(i);
      if (child == 0 || child >= head.next)
        return broken(3, page, at, "page %" PRIu32 " entry %d: child page %" PRIu32 " outside 1 to %" PRIu32, page, at,
                      child, head.next - 1);
      Entry below;
      if (!visit(child, depth + 1, &below)) return false;
      if (i <= n) {
        uint32_t record = get32(e + 4);
        if (compare(e + 8, below.key) != 0 || (record != 0 && record != below.record))
          return broken(5, page, at, "page %" PRIu32 " entry %d: not the largest key of page %" PRIu32
                        " below (record %" PRIu32 ")", page, at, child, below.record);
      }
      *largest = below;
    }
    return true;
  }

  int run(const char* name) {
    Fd file;
    file.fd = fd = dbase_io::open_read(name);
    if (fd < 0) return DB_FAIL;
    unsigned char h[kPage];
    long got = dbase_io::read_at(fd, 0, h, kPage);
    if (got < 0) return DB_FAIL;
    if (got != static_cast<long>(kPage)) {
      broken(1, 0, 0, "shorter than a header page");
      return result;
    }
    ndx_format::HeaderFault fault = ndx_format::read_header(h, &head);
    if (fault != ndx_format::HeaderFault::none) {
      broken(1, 0, 0, "header: %s", ndx_format::describe(fault));
      return result;
    }
    report->key_length = head.key_length;
    report->numeric = head.numeric;
    uint64_t pages = dbase_io::file_size(fd) / kPage;
    if (pages < head.next) {
      broken(1, 0, 0, "the header counts %" PRIu32 " pages, the file holds %" PRIu64, head.next, pages);
      return result;
    }
    reached.assign(head.next, false);
    if (table) {
      record_seen.assign(static_cast<size_t>(table->count) + 1, false);
      record_key.assign(static_cast<size_t>(head.key_length), '\0');
    }
    Entry largest;
    if (!visit(head.root, 0, &largest)) return result;
    for (uint32_t p = 1; p < head.next; ++p)
      if (!reached[p]) {
        broken(3, p, 0, "page %" PRIu32 " is not reached from the root", p);
        return result;
      }
    if (!table) return DB_OK;
    for (uint32_t r = 1; r <= table->count; ++r) {
      if (record_seen[r]) continue;
      if (!table->key_of(table->context, r, record_key.data())) return DB_FAIL;
      difference(true, r, record_key.data());
    }
    if (report->differences != 0) {
      broken(6, 0, 0, "%" PRIu64 " %s from the table", report->differences,
             report->differences == 1 ? "key differs" : "keys differ");
      return result;
    }
    return DB_OK;
  }
};

}  // namespace

int ndx_check(const char* name, const NdxTableKeys* table, NdxCheck* report) {
  if (name == nullptr || report == nullptr) return DB_FAIL;
  if (table && table->key_of == nullptr) return DB_FAIL;
  *report = NdxCheck{};
  Checker c;
  c.table = table;
  c.report = report;
  return c.run(name);
}
