// Byte-range locks with fcntl: open-file-description locks where the
// system has them, process locks otherwise.
#include "dbase/lock.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "dbase/dbase.h"

namespace dbase_lock {

namespace {

// Total length of a bounded wait. With 0, lock makes its first attempt and no more.
int g_wait_ms = 4000;

// Open-file-description commands require l_pid to be 0, and a length of 0 reaches to the end of
// the file however far it grows.
struct flock range(short type, uint64_t offset, uint64_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  return fl;
}

// One attempt: 0 taken, DB_LOCKED held by another, 1 refused.
int try_lock(int fd, struct flock fl) {
#ifdef F_OFD_SETLK
  if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
  if (errno == EACCES || errno == EAGAIN) return DB_LOCKED;
  // EINVAL is how a kernel without these locks answers, so only that error goes on to the process
  // lock below.
  if (errno != EINVAL) return DB_FAIL;
  fl.l_pid = 0;
#endif
  if (::fcntl(fd, F_SETLK, &fl) == 0) return 0;
  return errno == EACCES || errno == EAGAIN ? DB_LOCKED : DB_FAIL;
}

void pause_briefly(unsigned* seed, int attempt) {
  // Short at first (a store holds its locks for a moment), growing to 25 ms,
  // and different for each waiter so that they do not retry in step.
  const long top = std::min(25000L, 250L << std::min(attempt, 7));
  // Picks from the upper half of the range: 125 to 250 microseconds at attempt 0, 12500 to 25000
  // from attempt 7 on.
  const long us = top / 2 + static_cast<long>(rand_r(seed) % static_cast<unsigned>(top / 2 + 1));
  struct timespec ts {0, us * 1000L};
  // nanosleep puts the time left back into ts, so a signal does not shorten the pause.
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

// fcntl wants a descriptor open for writing for an exclusive lock and for reading for a shared
// one; otherwise the result is DB_FAIL at once, without a wait.
int lock(int fd, uint64_t offset, uint64_t length, Kind kind, Wait wait) {
  if (fd < 0) return DB_FAIL;
  const struct flock fl = range(kind == Kind::exclusive ? F_WRLCK : F_RDLCK, offset, length);
  int r = try_lock(fd, fl);
  if (r != DB_LOCKED || wait == Wait::none) return r;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_wait_ms);
  unsigned seed = static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(fd) ^
                  static_cast<unsigned>(offset);
  // The time is checked before each pause, so the wait can run over by about one pause.
  for (int attempt = 0; r == DB_LOCKED && std::chrono::steady_clock::now() < until; ++attempt) {
    pause_briefly(&seed, attempt);
    r = try_lock(fd, fl);
  }
  return r;
}

int unlock(int fd, uint64_t offset, uint64_t length) {
  if (fd < 0) return DB_FAIL;
  struct flock fl = range(F_UNLCK, offset, length);
#ifdef F_OFD_SETLK
  // Tries the two kinds in the same order as try_lock, because a lock can only be released through
  // the kind that took it.
  if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
  if (errno != EINVAL) return DB_FAIL;
  fl.l_pid = 0;
#endif
  return ::fcntl(fd, F_SETLK, &fl) == 0 ? 0 : DB_FAIL;
}

int lock_wait_ms(int ms) {
  const int old = g_wait_ms;
  if (ms >= 0) g_wait_ms = ms;
  return old;
}

bool probe(int fd, uint64_t offset, uint64_t length, Holder* holder) {
  struct flock fl = range(F_WRLCK, offset, length);
  bool asked = false;
#ifdef F_OFD_GETLK
  asked = ::fcntl(fd, F_OFD_GETLK, &fl) == 0;
  // The failed query may have altered fl, so it is built afresh for the older command.
  if (!asked) fl = range(F_WRLCK, offset, length);
#endif
  if (!asked && ::fcntl(fd, F_GETLK, &fl) != 0) return false;
  // The query replaces fl with the conflicting lock, or sets just its type to F_UNLCK when there
  // is none.
  if (fl.l_type == F_UNLCK) return false;
  if (holder) {
    holder->exclusive = fl.l_type == F_WRLCK;
    holder->pid = fl.l_pid > 0 ? static_cast<long>(fl.l_pid) : -1;
  }
  return true;
}

// While the file is open, path is not looked at. A failed change of kind keeps the descriptor and
// the lock already held; a failed first lock closes the file.
int LockFile::take(const std::string& path, Kind kind, Wait wait) {
  if (fd_ < 0) {
    do {
      fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) return DB_FAIL;
  }
  const int r = lock(fd_, 0, 0, kind, wait);
  if (r == 0) {
    held_ = true;
  } else if (!held_) {
    ::close(fd_);
    fd_ = -1;
  }
  return r;
}

void LockFile::release() {
  // Closing the descriptor frees the lock, so no unlock call is needed. The file itself stays on
  // disk.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  held_ = false;
}

std::string data_lock_beside(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  return (slash == std::string::npos ? std::string(".") : file.substr(0, slash == 0 ? 1 : slash)) + "/" +
         kDataLockName;
}

int lock_data_for_tool(const std::string& file, LockFile* lock) {
  const int r = lock->take(data_lock_beside(file), Kind::exclusive, Wait::none);
  // When take fails for another reason the answer is still 0, so only lock->held() tells whether a
  // lock exists.
  return r == DB_LOCKED ? DB_LOCKED : 0;
}

}  // namespace dbase_lock
