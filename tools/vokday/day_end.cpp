/*
 * Locates the day end's files, locks the data directory and settles a day end that was cut off.
 * The DayEndPlace built here is what the other steps work from. In recovery, jnl_recover reports
 * whether the history was rolled back or had committed; only after a commit is the today table
 * emptied, by the same empty_today that a normal run uses.
 */
#include "tools/vokday/day_end.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dbase/dbase.h"
#include "dbase/journal.h"
#include "dbase/lock.h"
#include "platform/dos.h"
#include "setup/settings.h"
#include "desk/desk.h"

namespace {

// Makes renames and new files in the data directory survive a power loss.
void flush_directory(const DayEndPlace& place) { dos_flush(place.paths.dir); }

}  // namespace

bool find_place(DayEndPlace* place, std::string* why) {
  SystemSettings settings;
  if (read_settings("VOKSYS.DBF", &settings) != 0) {
    *why = "Cannot Read VOKSYS.DBF (run vokday in an installation folder)";
    return false;
  }
  *place = day_end_place(data_paths(settings.data_dir));
  return true;
}

DayEndPlace day_end_place(const DataPaths& paths) {
  DayEndPlace place;
  place.paths = paths;
  // Joined without a separator, so `dir` must already end in one unless it is empty.
  place.lock = paths.dir + kDataLockFile;
  place.journal = paths.dir + kDayEndJournal;
  return place;
}

int lock_data(const DayEndPlace& place, bool exclusive) {
  // The lock is held until the process ends; a crash frees it with the
  // process.
  static dbase_lock::LockFile lock;
  const int r = desk_take_data_lock(place.paths.dir, exclusive, &lock);
  return r == DESK_OK ? 0 : r == DESK_LOCKED ? 1 : 2;
}

std::string host_path(const std::string& dos_name) {
  return std::filesystem::absolute(dos_path(dos_name)).lexically_normal().string();
}

std::vector<std::string> history_files(const DayEndPlace& place) {
  std::vector<std::string> files = {host_path(place.paths.history)};
  // The order is the journal's file numbering: grow_history saves the table as file 0 and index i
  // as file 1 + i.
  for (const std::string& x : place.paths.history_index) files.push_back(host_path(x));
  return files;
}

int empty_today(const DayEndPlace& place, std::string* why) {
  const DataPaths& p = place.paths;
  // The last character gives way to `$`, so a name ending in .DBF becomes .DB$ in the same
  // directory.
  const std::string work = p.today.substr(0, p.today.size() - 1) + "$";
  // The copy is flushed before the rename, so a power loss cannot put a half-written table under
  // the real name.
  if (copy_file(desk_file(DeskRole::today).template_name, work.c_str()) != 0 || !dos_flush(work) ||
      dos_rename(work, p.today) != 0) {
    *why = "Cannot write " + host_path(p.today);
    return 2;
  }
  if (desk_create_index(p.today_index, DeskRole::today, 0) != DESK_OK) {
    *why = "Cannot write " + host_path(p.today_index);
    return 2;
  }
  flush_directory(place);
  return 0;
}

int finish_journal(const DayEndPlace& place, std::string* why, LeftOver* left) {
  *left = LeftOver::none;
  if (!dos_exists(place.journal)) return 0;
  const std::string journal = host_path(place.journal);
  JournalState state;
  // A journal that is not one vokday wrote (damaged, cut short in its
  // header, or naming files other than the history's) is never played:
  // nothing is changed, and the operator is told how to go on.
  const std::string not_played =
      ": nothing was changed.  If no day end is running, remove it and run vokday manifest again";
  switch (jnl_recover(journal, history_files(place), false, &state)) {
    case DB_OK:
      break;
    case JNL_FOREIGN:
      *why = journal + " names files other than the history's" + not_played;
      return 2;
    case JNL_DAMAGED:
      *why = journal + " is damaged or cut short" + not_played;
      return 2;
    default:
      *why = "Cannot put the history back as it was before the day end " + journal +
             " names: free the disk or mend its rights, then run vokday manifest again";
      return 2;
  }
  // The today table needs no repair here, because it is emptied only after the commit.
  if (state == JournalState::rolled_back) {
    day_end_step("end");
    *left = LeftOver::undone;
    return 0;
  }
  if (state != JournalState::committed) return 0;
  // Safe to repeat after another kill, since the table is replaced whole from its template.
  if (empty_today(place, why) != 0) return 2;
  day_end_step("today");
  // Removed last: without the journal, a kill before the emptying would leave the parcels in both
  // tables.
  if (jnl_remove(journal) != DB_OK) {
    *why = "Cannot remove " + journal;
    return 2;
  }
  day_end_step("end");
  *left = LeftOver::finished;
  return 0;
}

void day_end_step(const std::string& step) {
  const char* stop = std::getenv("VOKDAY_STOP_AT");
  // SIGSTOP cannot be caught, and SIGCONT lets the run go on from here.
  if (stop != nullptr && step == stop) std::raise(SIGSTOP);
}

