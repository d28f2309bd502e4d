// Filling a table's indexes from its records: the table read once, its
// blocks shared out among a few threads that make every index's keys in
// place in one array per index, then each index filled from its array in
// one ndx_build, all at once, a thread each.  Inside desk/ only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "dbase/table_face.h"
#include "desk/desk.h"

namespace desk_fill {

// The key of one index made from a record image, the field found once.
class RecordKey {
 public:
  RecordKey(const DbTable& table, const DeskIndex& want, const DbIndex& index);
  // Writes the index's key of `image` to `key`; false when it cannot be
  // made (a date that is not one).
  bool operator()(const char* image, char* key) const;
  int length() const { return length_; }

 private:
  const FieldDescriptor* field_ = nullptr;  // nullptr: the table lacks the field, the key is of blanks
  size_t offset_ = 0;
  int text_length_ = 0;  // characters of the field the key takes
  char type_ = 'C';
  bool numeric_ = false;
  int length_ = 0;
};

// An open index that holds no key, and how its keys are made.
struct IndexFill {
  const DbIndex* index;
  RecordKey key;
};

// Puts the key of every record of the open table (`file` is its path) into
// each of `fills` in record order, with the bytes that adding them one by
// one gives.  The keys held in memory at once stay within `key_memory`
// bytes: past it the indexes are filled a few at a time, the table read
// once for each group, and an index whose keys alone exceed it takes them
// a part at a time.  `finish(i)`, when given, runs in the thread of fill i
// after its last key (closing and checking it); the keys are let go of
// before it runs.  True when every key was
// made and put and every finish succeeded; after a failure the indexes are
// left as they stand for the caller to drop.
bool fill_indexes(const DbTable& table, const char* file, const std::vector<IndexFill>& fills,
                  uint64_t key_memory, const std::function<bool(size_t)>& finish = {});

}  // namespace desk_fill
