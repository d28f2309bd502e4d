#include "shell/day_end_lock.h"

#include "dbase/dbase.h"
#include "platform/dos.h"
#include "shell/run.h"
#include "shell/startup.h"

void hold_data_lock(const std::string& dir) {
  // The lock file stays open until the process ends, which frees the lock
  // however it ends; programs vok starts do not inherit it.
  dbase_lock::LockFile& lock = shell_run.data_lock;
  if (lock.take(dos_path(dir + kDataLockFile), dbase_lock::Kind::shared, dbase_lock::Wait::none) == DB_LOCKED)
    fatal_exit("Day-End Not Finished");
  // Looked for under the lock: a day end that wrote its journal and died
  // just before the lock was taken is seen here, not missed.
  if (dos_exists(dir + kDayEndJournal)) fatal_exit("Day-End Not Finished");
}

bool only_desk_on_data() {
  dbase_lock::LockFile& lock = shell_run.data_lock;
  // Without a lock file (read-only data) there is no telling: the desk
  // counts as the only one, as before desks shared their data.
  if (!lock.held()) return true;
  return lock.take(dos_path(shell_run.paths.dir + kDataLockFile), dbase_lock::Kind::exclusive,
                   dbase_lock::Wait::none) == DB_OK;
}

void hold_desk_lock() {
  if (shell_run.desk_lock.take(dos_path(kDeskLockFile), dbase_lock::Kind::exclusive, dbase_lock::Wait::none) ==
      DB_LOCKED)
    fatal_exit("Desk Already In Use");
}
