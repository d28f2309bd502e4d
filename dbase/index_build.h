// The pages of an index built from a whole table's keys at once, byte for
// byte those that adding the keys one by one in record order gives, made in
// memory at the pace of the machine rather than of its memory's latency.
//
// Adding keys one by one sends each key down a tree far larger than the
// processor's caches.  The leaves, though, do not depend on the pages above
// them: a key always goes to the first leaf whose largest key is above it
// (the last leaf when there is none), so the leaves can be grown range by
// range, each range small enough to stay in the cache, from the keys that
// fall into it in record order.  The splits seen on the way are then played
// through the inner pages in record order, which numbers every page as the
// one-by-one build does.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace whole_build {

struct Shape {
  int key_length = 0;
  int entry_size = 0;
  int max_keys = 0;
  bool numeric = false;
};

enum class Outcome {
  built,
  too_large,  // more pages than the bound: the caller adds the keys one by one
  not_fit,    // keys this way cannot place exactly (a numeric key that is not
              // a number, a tree deeper than the layer walks): the same
};

// Pages held in chunks, so that a page stays where it is as the pool grows.
class PagePool {
 public:
  uint32_t add();
  unsigned char* at(uint32_t id) { return chunks_[id / kChunk].get() + static_cast<size_t>(id % kChunk) * kPageSize; }
  const unsigned char* at(uint32_t id) const {
    return chunks_[id / kChunk].get() + static_cast<size_t>(id % kChunk) * kPageSize;
  }
  uint32_t size() const { return count_; }

 private:
  static constexpr uint32_t kChunk = 4096;
  static constexpr size_t kPageSize = 512;
  std::vector<std::unique_ptr<unsigned char[]>> chunks_;
  uint32_t count_ = 0;
};

// The leaf pages, grown by several threads at once: each takes chunks of
// pages for itself, so that leaves are made without a lock, and a leaf's
// number says where its page is.  The pool holds at most `most` pages.
class LeafPool {
 public:
  static constexpr uint32_t kChunk = 4096;
  // Where a thread takes its next leaf: the rest of its chunk.
  struct Cursor {
    uint32_t next = 0, end = 0;
  };
  explicit LeafPool(size_t most);
  // A new leaf (zeros) for the thread of `cursor`; false past the bound.
  // May throw std::bad_alloc.
  bool add(Cursor& cursor, uint32_t* id);
  unsigned char* at(uint32_t id) const { return chunks_[id / kChunk].get() + static_cast<size_t>(id % kChunk) * 512; }
  // Leaves are numbered below this.
  uint32_t extent() const;
  uint32_t size() const { return made_.load(std::memory_order_relaxed); }

 private:
  std::vector<std::unique_ptr<unsigned char[]>> chunks_;
  std::atomic<uint32_t> claimed_{0};
  std::atomic<uint32_t> made_{0};
};

// The built index: its root, its next free page, and each page's content.
struct Built {
  explicit Built(size_t most_pages) : leaves(most_pages) {}
  uint32_t root = 1, next = 2;
  LeafPool leaves;
  PagePool inner;
  std::vector<uint32_t> page_ref;  // by page number: a leaf's id, or an inner page's with kInner set
  static constexpr uint32_t kInner = 0x80000000u;
  // Page `page` (1 to next - 1) in its file form.
  void file_page(uint32_t page, unsigned char* out) const;
};

// Builds the pages of an index of `shape` whose only page, the empty root
// leaf (page 1), holds `first_page`, from `count` keys of key-length bytes
// (record i + 1's at keys + i * key_length).  At most `page_limit` pages are
// held; past it the outcome is too_large.  `out` is made with the same
// bound; after any outcome but built its content means nothing.
Outcome build_pages(const Shape& shape, const unsigned char* keys, uint32_t count, const unsigned char* first_page,
                    size_t page_limit, Built* out);

}  // namespace whole_build
