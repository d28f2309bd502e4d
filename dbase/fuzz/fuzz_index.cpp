// Opens an arbitrary file as an index, searches keys taken from the input,
// walks both ways and adds keys, in a private copy of the input.  The
// integrity check runs before and after: an index it finds sound must walk
// to exactly its entries, and must still be sound after keys were added.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbase/dbase.h"

namespace {

std::string scratch_name() {
  return "/tmp/vokfuzz-index-" + std::to_string(getpid()) + ".NDX";
}

// Walks are bounded here too, so that a slow walk shows as a finding of the
// layer's own bound, not as a fuzzer timeout.
constexpr int kMaxSteps = 200000;

// The scratch copy of one input, removed when the run of it ends.
struct Scratch {
  std::string name = scratch_name();
  ~Scratch() { std::remove(name.c_str()); }
};

[[noreturn]] void unsound(const char* what, const NdxCheck& report) {
  std::fprintf(stderr, "%s: invariant %d, page %u entry %d: %s\n", what, report.invariant, report.page,
               report.entry, report.detail);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Scratch scratch;
  const std::string& name = scratch.name;
  FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  // Half the inputs run with a cache of two pages, full at almost every step.
  static const int default_pages = ndx_cache_pages(-1);
  ndx_cache_pages(size > 0 && (data[size - 1] & 1) ? 2 : default_pages);
  NdxCheck before;
  const bool sound = ndx_check(name.c_str(), nullptr, &before) == DB_OK;
  IndexHandle x;
  if (ndx_open(name.c_str(), &x) != DB_OK) {
    if (sound) unsound("a sound index does not open", before);
    return 0;
  }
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
    int r = ndx_find(x, key, &record);
    if (r == DB_OK || r == NDX_NOT_FOUND) {
      ndx_current(x, out, &record);
      ndx_prev(x, out, &record);
      ndx_next(x, out, &record);
    }
  }
  ndx_top(x);
  uint64_t walked = 0;
  int end = DB_OK;
  while (walked < kMaxSteps && (end = ndx_next(x, out, &record)) == DB_OK) ++walked;
  if (sound && walked < kMaxSteps &&
      (walked != before.entries || end != (walked == 0 ? NDX_EMPTY : NDX_AFTER_LAST)))
    unsound("the walk of a sound index does not give its entries", before);
  ndx_bottom(x);
  for (int i = 0; i < kMaxSteps && ndx_prev(x, out, &record) == DB_OK; ++i) {
  }
  bool added = true;
  for (int i = 0; i < 40 && added; ++i) {
    key[i % key_length] = static_cast<char>(data[i % size] + i);
    added = ndx_add(x, key, 1 + i % 7) == DB_OK;
  }
  ndx_find(x, key, &record);
  bool closed = ndx_close(x) == DB_OK;
  NdxCheck after;
  if (ndx_check(name.c_str(), nullptr, &after) != DB_OK && sound && added && closed)
    unsound("adding keys to a sound index damaged it", after);
  return 0;
}
