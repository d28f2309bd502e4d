// Byte-range locks on open files, the one lock scheme of the data files.
// Locks are POSIX write (or read) locks taken with fcntl, on the open file
// description where the system has such locks, so that a second open of the
// same file in one process cannot drop them.  They lie beyond the data:
// programs that read without locking are never blocked, and other programs
// that share dBASE files lock the same bytes:
//   header lock  1 byte at kLockBase of the .DBF (appends, the count)
//   record lock  1 byte at kLockBase + record number
//   table lock   kLockBase bytes from kLockBase (every record and the header)
//   index lock   1 byte at kLockBase of the .NDX
// A lock is never waited for without end: `Wait::bounded` retries for a few
// seconds (lock_wait_ms) and then gives up with DB_LOCKED.
#pragma once

#include <cstdint>
#include <string>

namespace dbase_lock {

constexpr uint64_t kLockBase = 1000000000;
constexpr uint64_t kTableSpan = 1000000000;

enum class Wait { none, bounded };
enum class Kind { shared, exclusive };

// Locks `length` bytes from `offset` (length 0: to the end of any file).
// 0 taken, DB_LOCKED when another open of the file holds a lock that
// conflicts (after the wait), 1 when the system refuses the lock.
int lock(int fd, uint64_t offset, uint64_t length, Kind kind, Wait wait);
// Releases the bytes; 0, or 1 on failure.
int unlock(int fd, uint64_t offset, uint64_t length);

// The bounded wait in milliseconds; gives the old value and leaves it when
// `ms` is negative.  Tests shorten it.
int lock_wait_ms(int ms);

// What another process sees of a lock (F_GETLK): the kind of the lock
// that would conflict with an exclusive lock of the bytes, and its holder's
// process id where the system tells it (-1 for open-file-description
// locks).  False when nothing conflicts or the query fails.
struct Holder {
  bool exclusive = false;
  long pid = -1;
};
bool probe(int fd, uint64_t offset, uint64_t length, Holder* holder);

// A lock file held for as long as the object lives (the process's end
// frees it too): opens (creating) the host file `path` and takes the lock
// on its whole length.  `result()` is 0 when the lock is held.
class LockFile {
 public:
  LockFile() = default;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  ~LockFile() { release(); }

  // 0 taken; DB_LOCKED held by another; 1 the file cannot be opened or
  // locked.  An open lock file is locked again in the new kind (a shared
  // lock becomes exclusive only when no other holds it).
  int take(const std::string& path, Kind kind, Wait wait);
  void release();
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// The data folder's lock file: every desk holds it shared for its whole
// run; a program that replaces whole tables or indexes, the day end among
// them, takes it exclusively and so never runs while a desk is open.
constexpr const char* kDataLockName = "VOK.LCK";

// The host path of the lock file of the data folder holding the host file
// `file` (a table or an index).
std::string data_lock_beside(const std::string& file);

// Takes the data folder's exclusive lock for a whole-table tool: 0 taken
// (or no lock file can be made there: read-only data is no reason to
// refuse), DB_LOCKED while a desk or another tool holds it.
int lock_data_for_tool(const std::string& file, LockFile* lock);

}  // namespace dbase_lock
