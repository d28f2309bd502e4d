// The installation's data files in one place: the tables there are, where
// each lives, the template it is made from and its indexes with their key
// expressions and key lengths; opening a table with the index it is
// searched by, refusing an index that is not the one expected; index
// builds that say whether they succeeded; the start check of an index
// against its table; and the data lock that keeps a day end and the desks
// apart.  Every operation returns a small result code: only the programs
// turn a code into a message or an exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "dbase/lock.h"
#include "dbase/table_face.h"

enum class DeskRole { today, customers, history, carriers };

struct DeskIndex {
  const char* file;   // e.g. VOK.NDX
  const char* field;  // the key expression: the one field the key is made of
  int key_length;
  bool date;          // a date key (kept as a number in the index)
};

struct DeskFile {
  DeskRole role;
  const char* table;          // e.g. VOK.DBF
  const char* template_name;  // in the current directory; nullptr: never made
  bool in_data_dir;           // else in the current directory
  int index_count;
  DeskIndex indexes[5];
};

// The installation's files, one entry a role.
const DeskFile& desk_file(DeskRole role);

// The orders of the history, in the order of its indexes.
enum class HistoryOrder { customer = 0, name, zip, invoice, date };

// Results of the operations below.
constexpr int DESK_OK = 0;
constexpr int DESK_NO_TABLE = 1;         // the table cannot be opened
constexpr int DESK_BAD_TABLE = 2;        // not a table, or its records do not fit the caller's image
constexpr int DESK_NO_INDEX = 3;         // the index cannot be opened
constexpr int DESK_FOREIGN_INDEX = 4;    // the index has another key expression, length or type
constexpr int DESK_CANT_CREATE_TABLE = 5;// a template cannot be copied to a new table
constexpr int DESK_CANT_CREATE_INDEX = 6;// an index cannot be created, filled, written or put in place
constexpr int DESK_BAD_COUNT = 7;        // the table's record count cannot be read
constexpr int DESK_INDEX_DISAGREES = 8;  // the index is damaged or does not hold one key a record
constexpr int DESK_DAY_END = 9;          // a day end runs on the data directory or was left unfinished
constexpr int DESK_LOCKED = 10;          // another program holds the data lock
constexpr int DESK_NO_LOCK_FILE = 11;    // the lock file cannot be made

// Paths of the data tables and their indexes in the data directory.
struct DataPaths {
  std::string dir;  // ends with a backslash
  std::string today, today_index;
  std::string customers, customer_index;
  std::string history;
  std::string history_index[5];  // in the order of HistoryOrder
  std::string pack;              // the pack's work table
};

// The data directory of a DATA_DIR setting: cut at its first blank, with a
// final backslash.  An empty setting names the root of the current drive.
std::string data_directory(const std::string& setting);
DataPaths data_paths(const std::string& setting);
// The same paths in a directory taken as it is (ending in its separator,
// or empty for the current directory).
DataPaths data_paths_in(const std::string& dir);
// The path of a role's table, and of its index number `which`.
std::string desk_table_path(const DataPaths& p, DeskRole role);
std::string desk_index_path(const DataPaths& p, DeskRole role, int which);

// Copies a file byte for byte.  0 ok, 1 when the source cannot be opened,
// the destination cannot be created or a byte cannot be written.
int copy_file(const char* from, const char* to);

// A table open with one of its indexes.
struct DeskOpen {
  DbTable table;
  DbIndex index;
};
// Opens a role's table (records fitting `image_size` bytes) and its index,
// checking that the index is the one the table is searched by.  DESK_OK,
// DESK_NO_TABLE, DESK_BAD_TABLE, DESK_NO_INDEX or DESK_FOREIGN_INDEX; on a
// failure nothing is left open.  The carriers are in the current directory.
int open_today(const DataPaths& p, DeskOpen* out, size_t image_size = SIZE_MAX);
int open_customers(const DataPaths& p, DeskOpen* out, size_t image_size = SIZE_MAX);
int open_history(const DataPaths& p, HistoryOrder order, DeskOpen* out, size_t image_size = SIZE_MAX);
int open_carriers(DeskOpen* out, size_t image_size = SIZE_MAX);
// Opens index `which` of a role alone, with the same check.  DESK_OK,
// DESK_NO_INDEX or DESK_FOREIGN_INDEX.
int desk_open_index(const DataPaths& p, DeskRole role, int which, DbIndex* out);
// Whether an open index has the key expression, length and type of `want`.
bool desk_index_fits(const DbIndex& index, const DeskIndex& want);

// Creates index `which` of a role, empty, at `path`.  DESK_OK or
// DESK_CANT_CREATE_INDEX.
int desk_create_index(const std::string& path, DeskRole role, int which);
// The bytes of keys an index build holds in memory at once, all its
// indexes together (a million records' five history keys take 73 MB).
constexpr uint64_t kDeskKeyMemory = uint64_t{256} << 20;
// Adds the key of every record of the open table to the open, empty
// indexes of a role (all of them, in the role's order), every read and add
// checked; void records are indexed like all others.  `file` is the table's
// path: its records are read from there once, in large blocks, and the
// indexes filled at once, each from its keys in one array.  Keys beyond
// `key_memory` bytes are not held: the indexes are then filled a few at a
// time (the table read again for each group), or one in parts.  DESK_OK or
// DESK_CANT_CREATE_INDEX.
int desk_fill_indexes(const DbTable& table, DeskRole role, const DbIndex* indexes, const char* file,
                      uint64_t key_memory = kDeskKeyMemory);
// Adds the keys of one record of the open table (its image and number) to
// the open indexes of a role, in the role's order.  DESK_OK or
// DESK_CANT_CREATE_INDEX.
int desk_add_keys(const DbTable& table, DeskRole role, const DbIndex* indexes, const char* image, uint32_t record);
// Whether an index file (not open) is sound, holds `records` keys and is
// flushed to the disk: the test an index passes before it is put in place.
bool desk_index_complete(const std::string& index, uint32_t records);

// Builds every index of a role afresh from its table: each under a work
// name beside its place, every key add, the write-back and the flush
// checked, and renamed into place only when its key count equals the
// table's record count (the first index last, so that it tells the next
// start that the others are there).  `indexing` is called before the first
// key when there are records to index (the caller's progress line).  The
// indexes are filled as desk_fill_indexes fills them, and each is closed,
// checked and flushed in the thread that filled it.  On a failure the
// indexes in place are as before and no work file is left.  DESK_OK,
// DESK_NO_TABLE, DESK_BAD_COUNT or DESK_CANT_CREATE_INDEX.
int desk_build_indexes(const DataPaths& p, DeskRole role, const std::function<void()>& indexing = {},
                       uint64_t key_memory = kDeskKeyMemory);
// Makes a role's table from its template when it is missing (its indexes
// created empty), and builds its indexes when the first is missing.
// DESK_OK, DESK_CANT_CREATE_TABLE, DESK_CANT_CREATE_INDEX and the build's
// results.
int desk_prepare(const DataPaths& p, DeskRole role, const std::function<void()>& indexing = {});

// Checks index `which` of a role against its table: the index is the one
// expected, sound, and holds the key of every record and nothing else.
// DESK_OK, DESK_INDEX_DISAGREES (rebuild it), DESK_NO_TABLE.
int desk_check_index(const DataPaths& p, DeskRole role, int which);

// Whole records the table's file holds past its record count (a store cut
// off after its record was written and before its count was), or 0.
uint32_t desk_uncounted_records(const std::string& table);

// The data lock.  Every desk holds it shared for its whole run, the day
// end and the tools that replace whole tables exclusively; a day end left
// unfinished is named by its journal.  `lock` keeps it (for the run).
constexpr const char* kDataLockFile = dbase_lock::kDataLockName;
constexpr const char* kDayEndJournal = "VOKDAY.JNL";
// Takes the shared lock on the data directory `dir` (ending with a
// backslash).  DESK_OK, or DESK_DAY_END when a day end runs or was left
// unfinished.  A lock file that cannot be made (read-only data) is no
// reason to refuse.
int desk_hold_data_lock(const std::string& dir, dbase_lock::LockFile* lock);
// Takes the lock shared or exclusive, without waiting.  DESK_OK,
// DESK_LOCKED (another program holds it) or DESK_NO_LOCK_FILE.
int desk_take_data_lock(const std::string& dir, bool exclusive, dbase_lock::LockFile* lock);
