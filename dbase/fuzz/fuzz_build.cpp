// A whole build (ndx_build) against adding the same keys one by one: any
// key length, entry padding, key count and keys drawn from the input must
// give the same file, byte for byte, and a sound index of every key.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "dbase/dbase.h"

namespace {

std::string bytes_of(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An empty index of the input's shape: bytes 0 and 1 give the key length,
// the type and the entry padding.
bool create(const std::string& name, const uint8_t* data) {
  const bool numeric = data[1] & 1;
  const int key_length = numeric ? 8 : 1 + data[0] % 100;
  if (ndx_create(name.c_str(), "K", key_length, numeric ? 'N' : 'C') != DB_OK) return false;
  const int padded = (key_length + 8 + 3) / 4 * 4;
  if ((data[1] & 2) && padded != key_length + 8) {
    std::string file = bytes_of(name);
    file[18] = static_cast<char>(padded);
    file[14] = static_cast<char>(504 / padded);
    std::ofstream(name, std::ios::binary | std::ios::trunc) << file;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const std::string added = "/tmp/vokfuzz-build-" + std::to_string(getpid()) + "a.NDX";
  const std::string built = "/tmp/vokfuzz-build-" + std::to_string(getpid()) + "b.NDX";
  if (!create(added, data) || !create(built, data)) return 0;
  IndexHandle a, b;
  if (ndx_open(added.c_str(), &a) != DB_OK || ndx_open(built.c_str(), &b) != DB_OK) std::abort();
  int key_length = 0;
  bool numeric = false;
  ndx_info(a, &key_length, &numeric);
  // Keys from the input's bytes after the shape, over and over, each pass
  // a little different, so that a short input still splits pages.
  const uint32_t count = (data[2] | (data[3] << 8)) % 40000;  // above 32768: the leaves grow on several threads
  const uint8_t* body = data + 4;
  const size_t body_size = size - 4;
  std::string keys(static_cast<size_t>(count) * static_cast<size_t>(key_length), '\0');
  for (uint32_t i = 0; i < count; ++i) {
    char* k = keys.data() + static_cast<size_t>(i) * static_cast<size_t>(key_length);
    if (numeric) {
      const double v = static_cast<int8_t>(body[i % body_size]) + static_cast<double>(i / body_size % 3);
      std::memcpy(k, &v, 8);
      continue;
    }
    for (int j = 0; j < key_length; ++j)
      k[j] = static_cast<char>(body[(static_cast<size_t>(i) + static_cast<size_t>(j)) % body_size] +
                               (j == 0 ? i / body_size % 4 : 0));
  }
  int ra = DB_OK;
  for (uint32_t i = 0; i < count && ra == DB_OK; ++i)
    ra = ndx_add(a, keys.data() + static_cast<size_t>(i) * static_cast<size_t>(key_length), static_cast<int32_t>(i + 1));
  const int rb = ndx_build(b, keys.data(), count);
  if (ndx_close(a) != DB_OK || ndx_close(b) != DB_OK || ra != DB_OK || rb != DB_OK) std::abort();
  if (bytes_of(added) != bytes_of(built)) {
    std::fprintf(stderr, "a whole build differs from adding one by one (%u keys of %d bytes)\n", count, key_length);
    std::abort();
  }
  NdxCheck report;
  if (ndx_check(built.c_str(), nullptr, &report) != DB_OK || report.entries != count) std::abort();
  std::remove(added.c_str());
  std::remove(built.c_str());
  return 0;
}
