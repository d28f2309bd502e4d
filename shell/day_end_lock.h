// The locks of a desk's whole run.  Every vok on a data directory holds a
// shared lock on a lock file there; vokday and the tools that replace
// whole tables take it exclusively, so they never work beside a desk, and a
// day end left unfinished is named by its journal until vokday finishes
// it.  A second lock, in the installation folder, keeps a second vok out
// of a folder whose hand-off files (WEIGHT.DAT and the like) a running one
// uses.
#pragma once

#include <string>

#include "desk/desk.h"

struct ShellRun;

constexpr const char* kDeskLockFile = "VOKDESK.LCK";

// Takes the lock on the data directory `dir` (ending with a backslash)
// for the rest of the run: exclusive when no other desk has the data open
// (true: the desk makes and checks the data files alone, then shares the
// lock with share_data_lock), shared otherwise (false).  A day end that
// runs or was left unfinished ends the start through fatal_exit
// ("Day-End Not Finished").  A lock file that cannot be made (read-only
// data) is no reason to refuse; the desk counts as alone.
bool hold_data_lock(ShellRun& r, const std::string& dir);

// True when this desk is the only program on its data: its lock becomes
// exclusive at once (no wait), and stays so for the rest of the run or
// until share_data_lock.
bool only_desk_on_data(ShellRun& r);
// After work that needed the data to itself: the lock is shared again, so
// that other desks may start.
void share_data_lock(ShellRun& r);

// Takes the lock of the installation folder (the current directory) for
// the rest of the run; a vok already running there ends the start through
// fatal_exit ("Desk Already In Use").
void hold_desk_lock(ShellRun& r);
