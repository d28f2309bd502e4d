// Field descriptors from a test's list of columns: anything with a name,
// a type, a width and decimals.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "dbase/dbase.h"

template <class Column>
std::vector<FieldDescriptor> descriptors(const std::vector<Column>& cols) {
  std::vector<FieldDescriptor> f(cols.size());
  for (size_t i = 0; i < cols.size(); ++i) {
    std::strncpy(f[i].name, cols[i].name, 10);
    f[i].type = cols[i].type;
    f[i].width = static_cast<uint8_t>(cols[i].width);
    f[i].decimals = static_cast<uint8_t>(cols[i].decimals);
  }
  return f;
}
