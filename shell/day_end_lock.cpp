#include "shell/day_end_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos.h"
#include "shell/startup.h"

void hold_data_lock(const std::string& dir) {
  // The descriptor stays open until the process ends, which frees the lock
  // however it ends; programs vok starts do not inherit it.
  const int fd = ::open(dos_path(dir + kDataLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    fatal_exit("Day-End Not Finished");
  // Looked for under the lock: a day end that wrote its journal and died
  // just before the lock was taken is seen here, not missed.
  if (dos_exists(dir + kDayEndJournal)) fatal_exit("Day-End Not Finished");
}
