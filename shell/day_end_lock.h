// vok and the day end (vokday) never work on one data directory at once:
// vok holds a shared lock on a lock file there for its whole run, vokday
// takes it exclusively, and a day end left unfinished is named by its
// journal until vokday finishes it.
#pragma once

#include <string>

constexpr const char* kDataLockFile = "VOK.LCK";
constexpr const char* kDayEndJournal = "VOKDAY.JNL";

// Takes the shared lock on the data directory `dir` (ending with a
// backslash) for the rest of the run.  A day end that runs or was left
// unfinished ends the start through fatal_exit ("Day-End Not Finished").
// A lock file that cannot be made (read-only data) is no reason to refuse.
void hold_data_lock(const std::string& dir);
