// The data tables and their indexes in the data directory: paths, tables
// made from their templates, missing indexes rebuilt.
#pragma once

#include <string>

#include "dbase/dbase.h"
#include "dbase/table_face.h"
#include "setup/settings.h"
#include "shell/run.h"

// data_directory (setup/settings.h) names the folder of these paths.
DataPaths data_paths(const std::string& setting);

// Copies a file byte for byte.  0 ok, 1 when the source cannot be opened,
// the destination cannot be created or a byte cannot be written.
int copy_file(const char* from, const char* to);

// One index to fill: its key field, key length and whether keys are dates.
struct IndexKey {
  const char* field;
  int length;
  bool date;
};
inline constexpr IndexKey kTodayKey = {"INVOICE", 13, false};
inline constexpr IndexKey kCustomerKey = {"CUSTID", 12, false};
// The five history indexes, in the order of DataPaths::history_index.
inline constexpr IndexKey kHistoryKeys[5] = {{"CUSTID", 12, false}, {"NAME", 30, false},
                                             {"ZIP", 10, false},    {"INVOICE", 13, false},
                                             {"MANIF_DATE", 8, true}};

// Adds the keys of one record (its image and number) to each of the open
// indexes; a date that is no date gives no key.  0, or the first failed add.
int add_record_keys(const DbTable& table, const IndexKey* keys, const DbIndex* indexes, int count,
                    const char* image, uint32_t record);
// Adds the key of every record of the open table, from record 1 until a
// read fails, to each of the open indexes; void records are indexed too.
void rebuild_index(const DbTable& table, const IndexKey* keys, const DbIndex* indexes, int count);

// Makes the three tables and eight indexes exist, then reads the field list
// and record count of the working table and draws the empty screen.  Every
// failure ends the program through fatal_exit.
void prepare_data_files();

// Creates the indexes of `table` afresh from its records, each under a
// temporary name first and renamed into place when complete, so that a run
// stopped half way leaves an index missing (and rebuilt at the next start)
// rather than present and short.  The first index is renamed last.  The
// message is shown on the help line when there are records to index.
// Failures end the program through fatal_exit.
struct IndexFile {
  const std::string* path;
  IndexKey key;
};
void build_indexes(const std::string& table, const IndexFile* files, int count,
                   const char* message);
