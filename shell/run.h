// What the shell of vok keeps for the whole run besides the run state it
// shares with the screens (parcels/records.h): the data file paths, the
// working table's field list and the record image.
#pragma once

#include <string>

#include "dbase/dbase.h"
#include "desk/desk.h"
#include "parcels/records.h"


struct ShellRun {
  DataPaths paths;
  int field_count = 0;
  FieldDescriptor fields[kMaxFields];
  char image[kRecordImageSize];  // the current record
};

extern ShellRun shell_run;
