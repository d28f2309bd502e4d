// The stored form of an index file, shared by the B-tree code and its
// integrity check: little-endian numbers, the header's rules, key order.
#pragma once

#include <cstdint>
#include <cstring>

namespace ndx_format {

constexpr size_t kPage = 512;
constexpr int kDepth = 32;  // deepest tree the layer walks

inline uint32_t get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

struct Header {
  uint32_t root = 0, next = 0;  // root page; next free page = pages in the index
  int key_length = 0, max_keys = 0, entry_size = 0;
  bool numeric = false;
};

// Header shapes no sound index has.  Entries may be padded to a multiple of
// 4 bytes (other programs write them so), never further.
enum class HeaderFault { none, key_type, key_length, entry_size, max_keys, root };

inline HeaderFault read_header(const unsigned char* h, Header* out) {
  unsigned type = h[16] | (h[17] << 8);
  Header r;
  r.root = get32(h);
  r.next = get32(h + 4);
  r.key_length = h[12];
  r.max_keys = h[14];
  r.entry_size = h[18];
  r.numeric = type == 1;
  *out = r;
  if (type != 0 && type != 1) return HeaderFault::key_type;
  if (r.key_length < 1 || r.key_length > 100 || (r.numeric && r.key_length != 8)) return HeaderFault::key_length;
  int least = r.key_length + 8;
  if (r.entry_size < least || r.entry_size > (least + 3) / 4 * 4) return HeaderFault::entry_size;
  if (r.max_keys < 4 || 4 + static_cast<size_t>(r.max_keys) * static_cast<size_t>(r.entry_size) > kPage)
    return HeaderFault::max_keys;
  if (r.next < 2 || r.root < 1 || r.root >= r.next) return HeaderFault::root;
  return HeaderFault::none;
}

inline const char* describe(HeaderFault f) {
  switch (f) {
    case HeaderFault::none: return "sound";
    case HeaderFault::key_type: return "key type neither 0 nor 1";
    case HeaderFault::key_length: return "key length outside 1 to 100 (8 for numeric keys)";
    case HeaderFault::entry_size: return "entry size outside key length + 8 to the next multiple of 4";
    case HeaderFault::max_keys: return "keys per page below 4 or more than a page holds";
    case HeaderFault::root: return "root page outside the pages the header counts";
  }
  return "?";
}

// Character keys compare byte by byte, numeric keys as doubles.
inline int compare_keys(bool numeric, int key_length, const unsigned char* a, const unsigned char* b) {
  if (numeric) {
    double x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  return std::memcmp(a, b, static_cast<size_t>(key_length));
}

}  // namespace ndx_format
