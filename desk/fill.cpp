#include "desk/fill.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "dbase/file_io.h"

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
  char text[kMaxKeyLength + 1] = "";
  // The field on its own at its place in the record, read by get_field's rules.
  if (field_ != nullptr) get_field(field_->name, text_length_, text, 1, field_, image + offset_);
  return make_field_key(text, type_, numeric_, length_, key) == 0;
}

namespace {

constexpr size_t kBlockBytes = size_t{1} << 20;  // records read at a time, about
constexpr size_t kRing = 8;                      // blocks read ahead of the slowest index

// One index being filled: its keys gathered in record order, a part at a
// time; the first part goes in through ndx_build, any later one key by key
// (which gives the same bytes).
class Gatherer {
 public:
  Gatherer(const IndexFill& fill, uint32_t part)
      : fill_(&fill), length_(static_cast<size_t>(fill.key.length())), part_(part), keys_(part * length_) {}

  // Makes the keys of `n` records, each `record_length` bytes with the
  // deletion flag first.
  bool take(const char* records, uint32_t n, size_t record_length) {
    for (uint32_t i = 0; i < n; ++i) {
      if (held_ == part_ && !put()) return false;
      if (!fill_->key(records + i * record_length + 1, keys_.data() + held_ * length_)) return false;
      ++held_;
    }
    return true;
  }
  // Puts the keys still held.
  bool end() { return held_ == 0 || put(); }

 private:
  bool put() {
    const IndexHandle x = fill_->index->handle();
    if (done_ == 0) {
      if (ndx_build(x, keys_.data(), static_cast<uint32_t>(held_)) != DB_OK) return false;
    } else {
      for (size_t i = 0; i < held_; ++i)
        if (ndx_add(x, keys_.data() + i * length_, static_cast<int32_t>(done_ + i + 1)) != DB_OK) return false;
    }
    done_ += held_;
    held_ = 0;
    return true;
  }

  const IndexFill* fill_;
  size_t length_;
  size_t part_;
  std::vector<char> keys_;
  size_t held_ = 0;   // keys in keys_
  uint64_t done_ = 0; // keys in the index
};

// The blocks of records on their way from the reader to the gatherers.
// The reader waits for the slowest gatherer before it reads over a block.
struct Ring {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::vector<char>> blocks;
  std::vector<uint32_t> records = std::vector<uint32_t>(kRing);  // records each block holds
  std::vector<size_t> readers = std::vector<size_t>(kRing);      // gatherers yet to take each block
  uint64_t published = 0;  // blocks read so far
  bool ended = false;      // no block will follow
  bool stopped = false;    // something failed: every side stops
};

// One reading of the table for a group of indexes, a thread each.
class Pass {
 public:
  Pass(int fd, const DbTable& table, std::vector<Gatherer>& gatherers)
      : fd_(fd),
        gatherers_(gatherers),
        length_(table.data_length() + 1),
        header_(table.header_length()),
        records_(table.count()),
        per_block_(static_cast<uint32_t>(std::max<size_t>(1, kBlockBytes / length_))),
        blocks_((static_cast<uint64_t>(records_) + per_block_ - 1) / per_block_) {}

  // Runs `finish(i)` in gatherer i's thread after its last key.  When no
  // thread can be started the same work is done here, one index after the
  // other for each block.
  bool run(const std::function<bool(size_t)>& finish) {
    ring_.blocks.assign(kRing, std::vector<char>(static_cast<size_t>(per_block_) * length_));
    std::vector<char> results(gatherers_.size(), 0);
    std::vector<std::thread> threads;
    try {
      for (size_t i = 0; i < gatherers_.size(); ++i)
        threads.emplace_back([&, i] {
          try {
            results[i] = gather(i) && (!finish || finish(i));
          } catch (...) {  // out of memory in a check: this index is not whole
            stop();
          }
        });
    } catch (const std::system_error&) {
      // Nothing was read yet: the threads that started stop at once.
      stop();
      for (std::thread& t : threads) t.join();
      return run_here(finish);
    }
    const bool read = feed();
    for (std::thread& t : threads) t.join();
    return read && std::all_of(results.begin(), results.end(), [](char r) { return r != 0; });
  }

 private:
  bool read_block(size_t slot, uint64_t b) {
    const uint64_t first = b * per_block_;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(per_block_, records_ - first));
    const size_t bytes = n * length_;
    ring_.records[slot] = n;
    return dbase_io::read_at(fd_, header_ + first * length_, ring_.blocks[slot].data(), bytes) ==
           static_cast<long>(bytes);
  }

  void stop() {
    std::lock_guard<std::mutex> l(ring_.m);
    ring_.stopped = true;
    ring_.cv.notify_all();
  }

  // The reader: every block once, each read once every gatherer took the
  // block that was there before.
  bool feed() {
    bool ok = true;
    for (uint64_t b = 0; ok && b < blocks_; ++b) {
      const size_t slot = b % kRing;
      {
        std::unique_lock<std::mutex> l(ring_.m);
        ring_.cv.wait(l, [&] { return ring_.readers[slot] == 0 || ring_.stopped; });
        if (ring_.stopped) return false;
      }
      ok = read_block(slot, b);
      std::lock_guard<std::mutex> l(ring_.m);
      if (!ok) {
        ring_.stopped = true;
      } else {
        ring_.readers[slot] = gatherers_.size();
        ring_.published = b + 1;
      }
      ring_.cv.notify_all();
    }
    std::lock_guard<std::mutex> l(ring_.m);
    ring_.ended = true;
    ring_.cv.notify_all();
    return ok;
  }

  // A gatherer's thread: the blocks in order, then the keys still held.
  bool gather(size_t i) {
    for (uint64_t b = 0;; ++b) {
      const size_t slot = b % kRing;
      std::unique_lock<std::mutex> l(ring_.m);
      ring_.cv.wait(l, [&] { return ring_.published > b || ring_.ended || ring_.stopped; });
      if (ring_.stopped) return false;
      if (ring_.published <= b) break;
      l.unlock();
      const bool ok = gatherers_[i].take(ring_.blocks[slot].data(), ring_.records[slot], length_);
      l.lock();
      if (--ring_.readers[slot] == 0) ring_.cv.notify_all();
      if (!ok) {
        ring_.stopped = true;
        ring_.cv.notify_all();
        return false;
      }
    }
    return gatherers_[i].end();
  }

  bool run_here(const std::function<bool(size_t)>& finish) {
    for (uint64_t b = 0; b < blocks_; ++b) {
      if (!read_block(0, b)) return false;
      for (Gatherer& g : gatherers_)
        if (!g.take(ring_.blocks[0].data(), ring_.records[0], length_)) return false;
    }
    for (size_t i = 0; i < gatherers_.size(); ++i)
      if (!gatherers_[i].end() || (finish && !finish(i))) return false;
    return true;
  }

  const int fd_;
  std::vector<Gatherer>& gatherers_;
  const size_t length_;
  const uint64_t header_;
  const uint32_t records_;
  const uint32_t per_block_;
  const uint64_t blocks_;
  Ring ring_;
};

// Fills the indexes `group` names, reading the table once.
bool fill_group(const DbTable& table, const char* file, const std::vector<IndexFill>& fills,
                const std::vector<size_t>& group, uint64_t key_memory, const std::function<bool(size_t)>& finish) {
  const uint32_t records = table.count();
  uint64_t per_record = 0;
  for (size_t i : group) per_record += static_cast<uint64_t>(fills[i].key.length());
  const uint32_t part =
      static_cast<uint32_t>(std::clamp<uint64_t>(key_memory / std::max<uint64_t>(per_record, 1), 1,
                                                 std::max<uint32_t>(records, 1)));
  const int fd = dbase_io::open_read(file);
  if (fd < 0) return false;
  bool ok = false;
  try {
    std::vector<Gatherer> gatherers;
    gatherers.reserve(group.size());
    for (size_t i : group) gatherers.emplace_back(fills[i], part);
    Pass pass(fd, table, gatherers);
    std::function<bool(size_t)> finish_one;
    if (finish) finish_one = [&](size_t k) { return finish(group[k]); };
    ok = pass.run(finish_one);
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
