// One record image read and written by field name through its table's
// field list, with one rule for every reader: text comes back without
// leading or trailing blanks, numbers as the number the field text holds.
// And a reader of a table's records in large blocks for the tools that
// walk whole tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/table_face.h"

// The one rule for a field's text: its bytes without leading blanks, at
// most `max_length` of them, then without trailing blanks.
std::string field_text_of(std::string_view bytes, size_t max_length = SIZE_MAX);
// The same text in place, for readers that only look at it.
std::string_view field_text_view(std::string_view bytes, size_t max_length = SIZE_MAX);

class RecordView {
 public:
  RecordView(const FieldList& fields, const char* image)
      : list_(fields.fields.data()), count_(fields.size()), offsets_(fields.offsets.data()), image_(image) {}
  RecordView(const FieldList& fields, char* image)
      : list_(fields.fields.data()), count_(fields.size()), offsets_(fields.offsets.data()), image_(image),
        writable_(image) {}
  // Over `field_count` descriptors in record order (offsets worked out as
  // fields are asked for), for records kept with a descriptor array.
  RecordView(int field_count, const FieldDescriptor* fields, const char* image)
      : list_(fields), count_(fields ? field_count : 0), image_(image) {}
  RecordView(int field_count, const FieldDescriptor* fields, char* image)
      : list_(fields), count_(fields ? field_count : 0), image_(image), writable_(image) {}

  bool has(std::string_view name) const {
    size_t at = 0;
    return find(name, &at) != nullptr;
  }
  // The field's bytes as stored (empty when the table has no such field).
  std::string_view bytes(std::string_view name) const;
  // The field's text without leading and trailing blanks; empty when the
  // table has no such field.  With `max_length`, at most that many
  // characters after the leading blanks are kept (then trailing blanks go).
  std::string text(std::string_view name, size_t max_length = SIZE_MAX) const;
  // The number the field holds: 0 when it is blank, absent or not a
  // number.  integer() is its whole part (towards zero).
  double number(std::string_view name) const;
  // The same for the field at place `i` of the list (a place found once
  // for many records); 0 when there is none.
  double number_at(int i) const;
  long integer(std::string_view name) const;
  // put_field's rules: text left-aligned (right-aligned with justify 'r'),
  // numbers right-aligned with the field's decimals.  0 stored; 1 when
  // there is no such field, the value does not fit a numeric field, or the
  // view was made over a record it may not change.
  int put(std::string_view name, std::string_view value, char justify = 'l') const;

 private:
  // The field named exactly `name` and its offset in the image, or nullptr.
  const FieldDescriptor* find(std::string_view name, size_t* offset) const;

  const FieldDescriptor* list_;
  int count_;
  const size_t* offsets_ = nullptr;  // nullptr: summed from the widths
  const char* image_;
  char* writable_ = nullptr;
};

// The records of an open table read straight from its file in blocks of
// about a megabyte, one record at a time in any order (rising order reads
// each block once): the deletion flag first, then the record image.
class RecordBlocks {
 public:
  RecordBlocks(const char* file, const DbTable& table);
  ~RecordBlocks();
  RecordBlocks(const RecordBlocks&) = delete;
  RecordBlocks& operator=(const RecordBlocks&) = delete;

  // False when the file could not be opened or is not laid out as the
  // table says.
  bool ok() const { return ok_; }
  // Record `n` (1 to the table's count when it was opened): record length
  // bytes; nullptr when the file cannot be read there.
  const char* record(uint32_t n);

 private:
  int fd_ = -1;
  bool ok_ = false;
  uint32_t count_ = 0;
  size_t length_ = 0, header_ = 0, per_block_ = 1;
  std::vector<char> block_;
  uint32_t first_ = 0, held_ = 0;
};
