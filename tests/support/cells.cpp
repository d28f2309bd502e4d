#include "tests/support/cells.h"

#include <vector>

namespace {

// Length of the UTF-8 sequence that starts with `lead`.
size_t utf8_len(unsigned char lead) {
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Byte offsets of the cells of a UTF-8 row (one more than the cells: the end).
std::vector<size_t> cell_offsets(const std::string& row) {
  std::vector<size_t> at;
  size_t i = 0;
  while (i < row.size()) {
    at.push_back(i);
    i += utf8_len(static_cast<unsigned char>(row[i]));
  }
  at.push_back(row.size());
  return at;
}

}  // namespace

std::string utf8_cells(const std::string& row, int col, int len) {
  if (col < 0 || len <= 0) return {};
  const std::vector<size_t> at = cell_offsets(row);
  const int n = static_cast<int>(at.size()) - 1;
  if (col >= n) return {};
  const int end = col + len > n ? n : col + len;
  return row.substr(at[col], at[end] - at[col]);
}
