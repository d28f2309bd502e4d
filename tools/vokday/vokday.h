// vokday: the day end of an installation (the today table's parcels
// manifested into the history) and the reports of the history.
#pragma once

#include <string>

#include "dbase/table_face.h"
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

struct OutstandingOptions {
  std::string today;      // YYYYMMDD: ages are counted to this day
  long older = -1;        // only receipts more than this many days old; -1 all
  std::string carrier;    // only this carrier; empty all
  bool csv = false;
};
struct SummaryOptions {
  std::string from, to;   // YYYYMMDD, inclusive; empty: no bound
  bool csv = false;
};

int vokday_outstanding(const DayEndPlace& place, const OutstandingOptions& options);
int vokday_summary(const DayEndPlace& place, const SummaryOptions& options);

// A date as YYYYMMDD naming a day of the calendar.
bool valid_date(const std::string& date);
// Days since a fixed day (for differences of dates); the date must be valid.
long day_number(const std::string& date);
// An amount with two decimals, as the reports and CSV rows show it.
std::string money(double amount);
