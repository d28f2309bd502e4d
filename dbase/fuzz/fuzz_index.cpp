// Opens an arbitrary file as an index, searches keys taken from the input,
// walks both ways and adds keys, in private copies of the input: once with
// the page cache off and once with it on (two pages for half the inputs,
// full at almost every step), which must give the same results and the
// same file.  The integrity check runs before and after: an index it finds
// sound must walk to exactly its entries, and must still be sound after keys
// were added.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "dbase/dbase.h"

namespace {

// Walks are bounded here too, so that a slow walk shows as a finding of the
// layer's own bound, not as a fuzzer timeout.
constexpr int kMaxSteps = 200000;

// A scratch copy of one input, removed when the run of it ends.
struct Scratch {
  std::string name;
  Scratch(const char* which, const uint8_t* data, size_t size)
      : name("/tmp/vokfuzz-index-" + std::to_string(getpid()) + which + ".NDX") {
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
      std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
  }
  ~Scratch() { std::remove(name.c_str()); }
  // The file's bytes, or only its size when it is large (a header may claim
  // pages far past the end, and a split then writes there).
  std::string contents() const {
    struct stat st{};
    if (::stat(name.c_str(), &st) != 0) return "missing";
    if (st.st_size > (16 << 20)) return "size " + std::to_string(st.st_size);
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

struct Run {
  std::string results;  // every result, in call order
  uint64_t walked = 0;  // entries of the first forward walk
  int end = DB_OK;      // and how it ended
  bool opened = false, added = true, closed = false;
};

Run exercise(const std::string& name, const uint8_t* data, size_t size) {
  Run run;
  auto note = [&](int r) {
    run.results += std::to_string(r) + " ";
    return r;
  };
  IndexHandle x;
  if (note(ndx_open(name.c_str(), &x)) != DB_OK) return run;
  run.opened = true;
  int key_length = 0;
  bool numeric = false;
  ndx_info(x, &key_length, &numeric);
  char key[kMaxKeyLength] = {};
  char out[kMaxKeyLength];
  int32_t record;
  // Search keys come from the tail of the input.
  for (int i = 0; i < 4; ++i) {
    size_t from = size > 600 + static_cast<size_t>(i) * 37 ? 512 + static_cast<size_t>(i) * 37 : 0;
    size_t n = std::min<size_t>(static_cast<size_t>(key_length), size > from ? size - from : 0);
    std::memset(key, ' ', sizeof key);
    if (n > 0) std::memcpy(key, data + from, n);
    int r = note(ndx_find(x, key, &record));
    if (r == DB_OK || r == NDX_NOT_FOUND) {
      note(ndx_current(x, out, &record));
      note(ndx_prev(x, out, &record));
      note(ndx_next(x, out, &record));
    }
  }
  ndx_top(x);
  while (run.walked < kMaxSteps && (run.end = ndx_next(x, out, &record)) == DB_OK) {
    ++run.walked;
    note(record);
  }
  note(run.end);
  ndx_bottom(x);
  int r = DB_OK;
  for (int i = 0; i < kMaxSteps && (r = ndx_prev(x, out, &record)) == DB_OK; ++i) note(record);
  note(r);
  for (int i = 0; i < 40 && run.added; ++i) {
    key[i % key_length] = static_cast<char>(data[i % size] + i);
    run.added = note(ndx_add(x, key, 1 + i % 7)) == DB_OK;
  }
  note(ndx_find(x, key, &record));
  run.closed = note(ndx_close(x)) == DB_OK;
  return run;
}

[[noreturn]] void unsound(const char* what, const NdxCheck& report) {
  std::fprintf(stderr, "%s: invariant %d, page %u entry %d: %s\n", what, report.invariant, report.page,
               report.entry, report.detail);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int default_pages = ndx_cache_pages(-1);
  const Scratch plain("p", data, size), cached("c", data, size);
  NdxCheck before;
  const bool sound = ndx_check(plain.name.c_str(), nullptr, &before) == DB_OK;

  ndx_cache_pages(0);
  const Run a = exercise(plain.name, data, size);
  ndx_cache_pages(size > 0 && (data[size - 1] & 1) ? 2 : default_pages);
  const Run b = exercise(cached.name, data, size);
  if (a.results != b.results || plain.contents() != cached.contents()) {
    std::fprintf(stderr, "the page cache changed the results or the file:\n%s\n%s\n", a.results.c_str(),
                 b.results.c_str());
    std::abort();
  }

  if (!sound) return 0;
  if (!a.opened) unsound("a sound index does not open", before);
  if (a.walked < kMaxSteps && (a.walked != before.entries || a.end != (a.walked == 0 ? NDX_EMPTY : NDX_AFTER_LAST)))
    unsound("the walk of a sound index does not give its entries", before);
  NdxCheck after;
  if (ndx_check(plain.name.c_str(), nullptr, &after) != DB_OK && a.added && a.closed)
    unsound("adding keys to a sound index damaged it", after);
  return 0;
}
