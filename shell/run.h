// What the shell of vok keeps for the whole run: the run state it hands to
// the screens (parcels/records.h), the data file paths, the working
// table's field list and the record image, and the run's locks.  main owns
// the one object and passes it to each step; nothing of it is global.
#pragma once

#include <string>

#include "dbase/dbase.h"
#include "dbase/lock.h"
#include "dbase/table_face.h"
#include "desk/desk.h"
#include "parcels/records.h"


struct ShellRun {
  RunState state;
  DataPaths paths;
  int field_count = 0;
  FieldDescriptor fields[kMaxFields];
  FieldList field_list;  // the same fields with their offsets, for record views
  char image[kRecordImageSize];  // the current record
  // Held for the whole run: the data directory's lock (shared among the
  // desks) and the installation folder's.
  dbase_lock::LockFile data_lock;
  dbase_lock::LockFile desk_lock;
};
