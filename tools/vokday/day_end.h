// The day end of vokday: the data directory of an installation, its lock,
// and the journal that makes a day end finish after a crash.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "desk/desk.h"

// The installation in the current directory: its data paths and the day
// end's own files in the data directory.
struct DayEndPlace {
  DataPaths paths;
  std::string lock;     // the lock file vok holds shared for its whole run
  std::string journal;  // names the day end in progress
};

// Reads the settings and names the files.  Empty with a message in `why`
// when the settings cannot be read.
bool find_place(DayEndPlace* place, std::string* why);
// The place of a data directory already worked out (vok's own).
DayEndPlace day_end_place(const DataPaths& paths);

// The lock on the data directory, held until the process ends: exclusive
// for a day end, shared for the reports that only read the history (desks
// may be open meanwhile).  Taken again in the other kind when asked again.
// 0 taken, 1 another program holds it, 2 the lock file cannot be made.
int lock_data(const DayEndPlace& place, bool exclusive);

// What the next run found of a day end left unfinished.
enum class LeftOver {
  none,      // nothing was left
  finished,  // it had committed: it has been finished (the today table emptied)
  undone,    // it had not: the history is as it was, the parcels still in the today table
};
// Finishes or undoes the day end its journal names.  0 done (or nothing to
// do), 2 failed (the message in `why`): a journal that is damaged or names
// files outside the history is refused and left as it is.
int finish_journal(const DayEndPlace& place, std::string* why, LeftOver* left);

// A named step of the day end ("journal", "history", "indexes", "commit",
// "today", "end", and "journal-write2" on before each write of the
// journal after its header).  When VOKDAY_STOP_AT names the step the process stops itself
// there, so that a test can kill it at that very point.
void day_end_step(const std::string& step);

// The absolute host path of a DOS name.
std::string host_path(const std::string& dos_name);
// The history's files as the day end's journal names them (host paths):
// VOKH.DBF, then its five indexes.
std::vector<std::string> history_files(const DayEndPlace& place);
// The part of a day end after its commit: the today table and its index
// emptied (each replaced whole).  0, or 2 with the message in `why`.
int empty_today(const DayEndPlace& place, std::string* why);

// The day end as a function, for vokday and for vok's menu alike: every
// active parcel of the today table is rated again, marked with the date and
// its carrier's manifest number and appended to the history, its keys added
// to the five history indexes where they stand, and the today table is
// emptied.  All or nothing: the history's changes go through a rollback
// journal (DATA's VOKDAY.JNL), the commit point; a kill at any moment leaves
// each parcel once in the history or in the today table, never both once the
// journal is gone (finish_journal mends what a kill left).  The caller holds
// the data directory's lock and has run finish_journal.
enum DayEndCode {
  DAYEND_DONE = 0,
  DAYEND_NOTHING = 1,      // no active parcel in the today table
  DAYEND_CANNOT_READ = 2,  // `file` cannot be read
  DAYEND_CANNOT_WRITE = 3, // `file` cannot be written: everything was put back
  DAYEND_NO_CARRIERS = 4,  // the carrier table is missing (`detail` says how)
  DAYEND_NO_NUMBERS = 5,   // the date has no manifest numbers left
  DAYEND_CANNOT_PRINT = 6, // the printer refused the report (`detail`); nothing changed
};
struct DayEndOptions {
  std::string date;        // YYYYMMDD
  bool dry_run = false;    // the report (and CSV) only
  bool print = false;      // the report to the printer too
  std::string csv;         // file for one CSV row a parcel, empty for none
  std::FILE* report = nullptr;  // where the manifest report goes, null for nowhere
  // Where the parcels without weight or charges are listed (a cancelled
  // scale saves such a parcel), null for nowhere.
  std::FILE* notices = nullptr;
};
struct DayEndResult {
  int code = DAYEND_DONE;
  std::string file, detail;
  size_t parcels = 0, manifests = 0;
  size_t unbilled = 0;  // parcels of weight 0 or total charges 0.00
};
DayEndResult run_day_end(const DayEndPlace& place, const DayEndOptions& options);
// The one-line message of a result that is not DAYEND_DONE.
std::string day_end_message(const DayEndResult& result, const std::string& date);
