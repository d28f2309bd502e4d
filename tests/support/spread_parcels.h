// Parcels made up for tests and benchmarks: each field's value is spread
// over a range by one multiplicative hash of the parcel's number, so that
// keys come in no order and repeat as often as their range makes them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "dbase/table_face.h"

struct SpreadField {
  const char* name;
  const char* format;  // printf format of one unsigned; nullptr: a date 19YYMMDD within ten years
  uint32_t range;      // values 0 to range - 1 (not used for a date)
};

// Puts parcel `i`'s values of `fields` into `image`, a record of `table`.
inline void put_spread_fields(const DbTable& table, uint32_t i, std::initializer_list<SpreadField> fields,
                              char* image) {
  const uint32_t spread = i * 2654435761u;
  char buf[40];
  for (const SpreadField& f : fields) {
    if (f.format == nullptr)
      std::snprintf(buf, sizeof buf, "19%02u%02u%02u", 90 + spread % 10, 1 + spread % 12, 1 + spread % 28);
    else
      std::snprintf(buf, sizeof buf, f.format, spread % f.range);
    table.put(f.name, 'l', buf, image);
  }
}
