// The day end of vokday: the data directory of an installation, its lock,
// and the journal that makes a day end finish after a crash.
#pragma once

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

// The lock on the data directory, held until the process ends: exclusive
// for a day end, shared for the reports that only read the history (desks
// may be open meanwhile).  Taken again in the other kind when asked again.
// 0 taken, 1 another program holds it, 2 the lock file cannot be made.
int lock_data(const DayEndPlace& place, bool exclusive);

// A file put in place when the day end commits: written complete under the
// work name, renamed to the final name.
struct WorkFile {
  std::string work, final;
};

// Finishes a day end that the journal names: the files not yet in place are
// renamed, then the journal goes.  0 nothing to do or finished, 2 failed
// (the message in `why`).
int finish_journal(const DayEndPlace& place, std::string* why, bool* finished);
// Writes the journal naming the files of a day end (the commit point), puts
// every file in place and removes the journal.  0 done, 2 failed.
int commit_day_end(const DayEndPlace& place, const std::string& date, const std::vector<WorkFile>& files,
                   std::string* why);
// A named step of the day end ("history", "indexes", "today", "journal",
// "rename1" to "rename8", "end").  When VOKDAY_STOP_AT names the step the
// process stops itself there, so that a test can kill it at that very point.
void day_end_step(const std::string& step);
// Removes the work files a day end stopped before its commit left behind.
void remove_work_files(const std::vector<WorkFile>& files);
