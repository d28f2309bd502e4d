// Opens an arbitrary file as an index, searches keys taken from the input,
// walks both ways and adds keys, in a private copy of the input.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string name = scratch_name();
  FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  IndexHandle x;
  if (ndx_open(name.c_str(), &x) != DB_OK) return 0;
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
  for (int i = 0; i < kMaxSteps && ndx_next(x, out, &record) == DB_OK; ++i) {
  }
  ndx_bottom(x);
  for (int i = 0; i < kMaxSteps && ndx_prev(x, out, &record) == DB_OK; ++i) {
  }
  for (int i = 0; i < 40; ++i) {
    key[i % key_length] = static_cast<char>(data[i % size] + i);
    if (ndx_add(x, key, 1 + i % 7) != DB_OK) break;
  }
  ndx_find(x, key, &record);
  ndx_close(x);
  return 0;
}
