// vokday: the day end of an installation (the today table's parcels
// manifested into the history) and the reports of the history.
#pragma once

#include <string>

#include "tools/vokday/day_end.h"

struct ManifestOptions {
  std::string date;  // YYYYMMDD
  bool dry_run = false;
  bool print = false;
  std::string csv;   // file for the CSV rows, empty for none
};

// Runs one command line (argv[0] is the program); the result is the exit code.
int vokday_main(int argc, char** argv);

int vokday_manifest(const DayEndPlace& place, const ManifestOptions& options);
