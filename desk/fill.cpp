#include "desk/fill.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#include "dbase/file_io.h"
#include "platform/work_threads.h"

namespace desk_fill {

RecordKey::RecordKey(const DbTable& table, const DeskIndex& want, const DbIndex& index)
    : text_length_(std::clamp(want.key_length, 0, kMaxKeyLength)),
      type_(want.date ? 'D' : 'C'),
      numeric_(index.numeric()),
      length_(index.key_length()) {
  const FieldList& list = table.fields();
  if (const int i = list.find(want.field); i >= 0) {
    field_ = &list.fields[static_cast<size_t>(i)];
    offset_ = list.offsets[static_cast<size_t>(i)];
  }
}

bool RecordKey::operator()(const char* image, char* key) const {
  // The field's text as get_field gives it (without its leading blanks, at
  // most the key's length of it, ended by a NUL), taken in place: this runs
  // for every record of a build.
  std::string_view text;
  if (field_ != nullptr) {
    const char* p = image + offset_;
    size_t skip = 0;
    while (skip < field_->width && p[skip] == ' ') ++skip;
    size_t n = std::min<size_t>(field_->width - skip, static_cast<size_t>(text_length_));
    if (const void* nul = std::memchr(p + skip, '\0', n))
      n = static_cast<size_t>(static_cast<const char*>(nul) - (p + skip));
    text = std::string_view(p + skip, n);
  }
  return make_field_key(text, type_, numeric_, length_, key) == 0;
}

namespace {

constexpr size_t kBlockBytes = size_t{1} << 20;  // records read at a time, about
constexpr unsigned kMostReaders = 8;             // threads that read blocks and make their keys

// The indexes of one group filled from one reading of the table, a part
// of its records at a time: the blocks of a part are shared out among a
// few readers, each making every index's keys of its blocks in place in
// the index's array; then each index takes the part in a thread of its
// own, the first part through ndx_build and any later one key by key
// (which gives the same bytes).
class GroupFill {
 public:
  GroupFill(int fd, const DbTable& table, const std::vector<IndexFill>& fills, const std::vector<size_t>& group,
            uint32_t part)
      : fd_(fd),
        fills_(fills),
        group_(group),
        length_(table.data_length() + 1),
        header_(table.header_length()),
        records_(table.count()),
        per_block_(static_cast<uint32_t>(std::max<size_t>(1, kBlockBytes / length_))),
        part_(part) {
    for (size_t i : group_)
      keys_.emplace_back(new char[static_cast<size_t>(part_) * static_cast<size_t>(fills_[i].key.length())]);
  }

  bool run(const std::function<bool(size_t)>& finish) {
    for (uint64_t first = 0;; first += part_) {
      const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(part_, records_ - first));
      if (!make_keys(first, count)) return false;
      const bool last = first + count >= records_;
      std::vector<char> ok(group_.size(), 0);
      work_threads::run_each(group_.size(), [&](size_t k) {
        try {
          ok[k] = put(k, first, count);
          if (last) {
            keys_[k].reset();  // not needed for the check
            ok[k] = ok[k] && (!finish || finish(group_[k]));
          }
        } catch (...) {  // out of memory in the check: this index is not whole
          ok[k] = 0;
        }
      });
      if (!std::all_of(ok.begin(), ok.end(), [](char r) { return r != 0; })) return false;
      if (last) return true;
    }
  }

 private:
  // Makes the keys of the `count` records after record `first`.
  bool make_keys(uint64_t first, uint32_t count) {
    const uint64_t blocks = (static_cast<uint64_t>(count) + per_block_ - 1) / per_block_;
    std::atomic<uint64_t> next{0};
    std::atomic<bool> failed{false};
    const size_t readers = blocks == 0 ? 0 : work_threads::worth(blocks, kMostReaders);
    work_threads::run_each(readers, [&](size_t) {
      try {
        std::unique_ptr<char[]> block(new char[static_cast<size_t>(per_block_) * length_]);
        for (uint64_t b; !failed && (b = next++) < blocks;)
          if (!keys_of_block(first, b * per_block_, count, block.get())) failed = true;
      } catch (...) {  // no room for a block
        failed = true;
      }
    });
    return !failed;
  }

  // The keys of the records from record `first` + `at` + 1 on, a block's
  // worth or up to the end of the part.
  bool keys_of_block(uint64_t first, uint64_t at, uint32_t count, char* block) const {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(per_block_, count - at));
    const size_t bytes = n * length_;
    if (dbase_io::read_at(fd_, header_ + (first + at) * length_, block, bytes) != static_cast<long>(bytes))
      return false;
    for (size_t k = 0; k < group_.size(); ++k) {
      const RecordKey& key = fills_[group_[k]].key;
      const size_t size = static_cast<size_t>(key.length());
      char* out = keys_[k].get() + at * size;
      for (uint32_t r = 0; r < n; ++r)
        if (!key(block + r * length_ + 1, out + r * size)) return false;
    }
    return true;
  }

  // Puts the part's keys into index k of the group.
  bool put(size_t k, uint64_t first, uint32_t count) {
    const IndexHandle x = fills_[group_[k]].index->handle();
    const char* keys = keys_[k].get();
    if (first == 0) return ndx_build(x, keys, count) == DB_OK;
    const size_t size = static_cast<size_t>(fills_[group_[k]].key.length());
    for (uint32_t i = 0; i < count; ++i)
      if (ndx_add(x, keys + i * size, static_cast<int32_t>(first + i + 1)) != DB_OK) return false;
    return true;
  }

  const int fd_;
  const std::vector<IndexFill>& fills_;
  const std::vector<size_t>& group_;
  const size_t length_;
  const uint64_t header_;
  const uint32_t records_;
  const uint32_t per_block_;
  const uint32_t part_;
  // Each index's keys of a part, made before the part goes in; the memory
  // is not cleared, each key's bytes are written by the reader of its block.
  std::vector<std::unique_ptr<char[]>> keys_;
};

// Fills the indexes `group` names, reading the table once.
bool fill_group(const DbTable& table, const char* file, const std::vector<IndexFill>& fills,
                const std::vector<size_t>& group, uint64_t key_memory, const std::function<bool(size_t)>& finish) {
  const uint32_t records = table.count();
  uint64_t per_record = 0;
  for (size_t i : group) per_record += static_cast<uint64_t>(fills[i].key.length());
  const uint32_t part = static_cast<uint32_t>(
      std::clamp<uint64_t>(key_memory / std::max<uint64_t>(per_record, 1), 1, std::max<uint32_t>(records, 1)));
  const int fd = dbase_io::open_read(file);
  if (fd < 0) return false;
  bool ok = false;
  try {
    GroupFill fill(fd, table, fills, group, part);
    ok = fill.run(finish);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  dbase_io::close_fd(fd);
  return ok;
}

}  // namespace

bool fill_indexes(const DbTable& table, const char* file, const std::vector<IndexFill>& fills,
                  uint64_t key_memory, const std::function<bool(size_t)>& finish) {
  if (!table.is_open()) return false;
  const uint64_t records = table.count();
  // As many indexes together as their keys allow; one alone when its keys
  // exceed the bound (it then takes them a part at a time).
  std::vector<size_t> group;
  uint64_t per_record = 0;
  for (size_t i = 0; i < fills.size(); ++i) {
    const uint64_t length = static_cast<uint64_t>(fills[i].key.length());
    if (!group.empty() && (per_record + length) * records > key_memory) {
      if (!fill_group(table, file, fills, group, key_memory, finish)) return false;
      group.clear();
      per_record = 0;
    }
    group.push_back(i);
    per_record += length;
  }
  return group.empty() || fill_group(table, file, fills, group, key_memory, finish);
}

}  // namespace desk_fill
