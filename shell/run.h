// What the shell of vok keeps for the whole run besides the run state it
// shares with the screens (parcels/records.h): the data file paths, the
// working table's field list and the record image.
#pragma once

#include <string>

#include "dbase/dbase.h"
#include "dbase/lock.h"
#include "parcels/records.h"


// Paths of the data tables and their indexes in the data directory.
struct DataPaths {
  std::string dir;  // ends with a backslash
  std::string today, today_index;
  std::string customers, customer_index;
  std::string history;
  std::string history_index[5];  // by customer ID, name, ZIP, invoice, date
  std::string pack;              // the pack's work table
};

struct ShellRun {
  DataPaths paths;
  int field_count = 0;
  FieldDescriptor fields[kMaxFields];
  char image[kRecordImageSize];  // the current record
  // Held for the whole run: the data directory's lock (shared among the
  // desks) and the installation folder's.
  dbase_lock::LockFile data_lock;
  dbase_lock::LockFile desk_lock;
};

extern ShellRun shell_run;
