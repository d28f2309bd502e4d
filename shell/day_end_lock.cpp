#include "shell/day_end_lock.h"

#include "dbase/dbase.h"
#include "platform/dos.h"
#include "shell/run.h"
#include "shell/startup.h"

bool hold_data_lock(ShellRun& r, const std::string& dir) {
  // The lock file stays open until the process ends, which frees the lock
  // however it ends; programs vok starts do not inherit it.
  dbase_lock::LockFile& lock = r.data_lock;
  const int alone = desk_take_data_lock(dir, true, &lock);
  if (alone == DESK_NO_LOCK_FILE) return true;
  if (alone != DESK_OK) {
    // Beside open desks.  One that is making the files holds the lock
    // alone for a moment: the bounded wait outlasts it, not a day end.
    if (lock.take(dos_path(dir + kDataLockFile), dbase_lock::Kind::shared, dbase_lock::Wait::bounded) ==
        DB_LOCKED)
      fatal_exit(r, "Day-End Not Finished");
  }
  // Looked for under the lock: a day end that wrote its journal and died
  // just before the lock was taken is seen here, not missed.
  if (dos_exists(dir + kDayEndJournal)) fatal_exit(r, "Day-End Not Finished");
  return alone == DESK_OK;
}

void share_data_lock(ShellRun& r) {
  if (r.data_lock.held()) desk_take_data_lock(r.paths.dir, false, &r.data_lock);
}

bool only_desk_on_data(ShellRun& r) {
  dbase_lock::LockFile& lock = r.data_lock;
  // Without a lock file (read-only data) there is no telling: the desk
  // counts as the only one, as before desks shared their data.
  if (!lock.held()) return true;
  return desk_take_data_lock(r.paths.dir, true, &lock) == DESK_OK;
}

void hold_desk_lock(ShellRun& r) {
  if (r.desk_lock.take(dos_path(kDeskLockFile), dbase_lock::Kind::exclusive, dbase_lock::Wait::none) ==
      DB_LOCKED)
    fatal_exit(r, "Desk Already In Use");
}
