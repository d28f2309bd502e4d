// The dBASE III file layer: tables (.DBF), indexes (.NDX), field access by
// name and keyed record access.  Every operation returns a small integer:
// 0 for success, 1 to 11 for failures and positions.  The layer never shows
// messages.  File names are DOS names (platform/dos.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Results of the table operations.
constexpr int DB_OK = 0;
constexpr int DB_FAIL = 1;
constexpr int DB_NOT_TABLE = 2;
constexpr int DB_RANGE = 3;
constexpr int DB_WRITE = 4;
// Results of the index and keyed operations (with 0, 1, 3 and 4 above).
constexpr int NDX_BAD_TYPE = 5;
constexpr int NDX_BAD_EXPR = 6;
constexpr int NDX_EMPTY = 7;
constexpr int NDX_NOT_FOUND = 8;
constexpr int NDX_AFTER_LAST = 9;
constexpr int NDX_BAD_RECORD = 10;
constexpr int NDX_BEFORE_FIRST = 11;
// Result of ndx_check for an index that breaks one of its invariants.
constexpr int NDX_DAMAGED = 12;
// A lock that another desk holds could not be had within the bounded wait
// (dbase/lock.h); nothing was changed.
constexpr int DB_LOCKED = 13;
// db_store_by_key of a new record whose key the index holds already.
constexpr int NDX_EXISTS = 14;

constexpr int kMaxFields = 128;
constexpr int kMaxKeyLength = 100;

struct FieldDescriptor {
  char name[11] = {};   // NUL-padded, up to 10 characters
  char type = 'C';      // C, N, D, L or M
  uint8_t width = 0;
  uint8_t decimals = 0;
};

// Handles name one of ten slots; a handle closed (or never opened) is
// refused with result 1, also after its slot has been reused.
struct TableHandle { int32_t value = -1; };
struct IndexHandle { int32_t value = -1; };

// Tables.  Record images are the field bytes without the deletion flag
// (record length - 1 bytes).
int db_create(const char* name, int field_count, const FieldDescriptor* fields);
int db_open(const char* name, TableHandle* out);
// As db_open, but result 2 when the record image would not fit in
// `image_size` bytes, so a caller with a fixed record image cannot overflow.
int db_open_fit(const char* name, size_t image_size, TableHandle* out);
int db_info(TableHandle t, uint16_t* data_length, uint8_t* month, uint8_t* day, uint8_t* year,
            uint8_t* field_count, FieldDescriptor* fields);
int db_count(TableHandle t, uint32_t* count);
// Offset of record 1 in the file (the header length stored in it).
int db_header_length(TableHandle t, uint32_t* header_length);
int db_read(TableHandle t, uint32_t record, char* image, uint8_t* deleted);
int db_append(TableHandle t, uint32_t record, const char* image);
int db_update(TableHandle t, uint32_t record, const char* image);
int db_delete(TableHandle t, uint32_t record);
int db_recall(TableHandle t, uint32_t record);
int db_close(TableHandle t);
// Writes the records held in the buffer and, when records were written
// since the open, the header's date and count, so that the file holds
// every record counted; the table stays open.  Result 0, 1 or 4.
int db_flush(TableHandle t);
// Takes back the records appended after record `count` (not below the
// count the table had when opened): those still buffered are dropped,
// those written are cut off the file, and the header's count is written.
// Taken back to the count it was opened with, the file has its old length,
// date and count again.  Result 0, 3 (count out of range), 1 or 4.
int db_take_back(TableHandle t, uint32_t count);

// Several desks on one table (the locks are in dbase/lock.h).  Results 0,
// 1, 3, 4 and DB_LOCKED.
// The lock of one record, held until unlocked or the table is closed.
int db_lock_record(TableHandle t, uint32_t record);
int db_unlock_record(TableHandle t, uint32_t record);
// The lock of the whole table (the header and every record).
int db_lock_table(TableHandle t);
int db_unlock_table(TableHandle t);
// The header lock alone, for a counter kept in a small table that desks
// take and advance one at a time.
int db_lock_header(TableHandle t);
int db_unlock_header(TableHandle t);
// Reads the record count from the file again (after writing what the
// buffer collected, which it then forgets), so that the records other desks
// appended are seen and no record is served from an old read-ahead.
int db_recount(TableHandle t, uint32_t* count);
// Appends the record under the header lock: the count is read again from
// the file, the record written after the last record on file with the
// end-of-file byte, and the new count and date written to the header
// before the lock is released.  `record` receives the new record's number.
int db_append_shared(TableHandle t, const char* image, uint32_t* record);
int write_numeric_field(const char* text, int width, int decimals, char* dest);

// Indexes.  Keys are key-length bytes: blank-padded text for character
// indexes, 8-byte doubles (make_key) for numeric and date indexes.
int ndx_create(const char* name, const char* expression, int key_length, char type);
int ndx_open(const char* name, IndexHandle* out);
int ndx_close(IndexHandle x);
// Key length (1-100) and whether keys are numeric (type 1).
int ndx_info(IndexHandle x, int* key_length, bool* numeric);
// The key expression the index's header names (as written at creation).
int ndx_expression(IndexHandle x, std::string* expression);
int ndx_find(IndexHandle x, const char* key, int32_t* record);
int ndx_next(IndexHandle x, char* key, int32_t* record);
int ndx_prev(IndexHandle x, char* key, int32_t* record);
int ndx_current(IndexHandle x, char* key, int32_t* record);
int ndx_top(IndexHandle x);
int ndx_bottom(IndexHandle x);
int ndx_add(IndexHandle x, const char* key, int32_t record);
// Fills an open index that holds no key with `count` keys in record order:
// record i + 1 has the key-length bytes at keys + i * key length.  The file
// gets the bytes that adding the keys one by one in that order gives; only
// the time it takes differs.  DB_FAIL for an index that holds keys.
int ndx_build(IndexHandle x, const char* keys, uint32_t count);
// Writes the changed pages the index holds in memory, and its header, to
// the file; the index stays open.  Result 0, 1 or 4.
int ndx_flush(IndexHandle x);
// The pages each index opened from now on may hold in memory (its page
// cache; 0 keeps only the pages of the search path); gives the old number
// and leaves it when `pages` is negative.
int ndx_cache_pages(int pages);
// The index lock: taken with a bounded wait (0, 1 or DB_LOCKED), after
// which the pages the index held are dropped and its header read again, so
// nothing another desk changed is served from memory.  ndx_unlock writes
// the changed pages and the header back before releasing the lock.
int ndx_lock(IndexHandle x);
int ndx_unlock(IndexHandle x);
// Drops the pages the index holds (writing changed ones first) and reads
// its header again, for a reader that keeps an index open while other
// desks write it.  The position becomes Before-first.
int ndx_refresh(IndexHandle x);

// Integrity check of an index file that is not open (or whose changes have
// been written back).  The invariants, numbered as in `NdxCheck::invariant`,
// are listed beside the check in index_check.cpp.  With `table` given, the
// leaves are also compared with the key of every record of the table.
// Result 0 when the index is sound, NDX_DAMAGED when an invariant fails
// (the report says which, where and how), 1 when the file cannot be read or
// a record's key cannot be had.
struct NdxTableKeys {
  uint32_t count = 0;  // records 1 to count
  // Writes the key of `record` (the index's key length) to `key`; false
  // when it cannot be made.
  bool (*key_of)(void* context, uint32_t record, char* key) = nullptr;
  // When set, tells whether `record` has the key `key` (instead of key_of
  // and a comparison), so that a caller need not hold every key; key_of
  // is then called only for the records to report.
  bool (*has_key)(void* context, uint32_t record, const char* key) = nullptr;
  // Called, when set, for each difference: a record whose key is missing
  // from the index (`missing`), or an entry the table does not hold.
  void (*on_difference)(void* context, bool missing, int32_t record, const char* key) = nullptr;
  void* context = nullptr;
};
struct NdxCheck {
  int invariant = 0;        // the first that failed, 0 when sound
  uint32_t page = 0;        // where (0: the header, or no page in particular)
  int entry = 0;            // 1-based entry of that page, 0 for the whole page
  char detail[160] = {};    // one line saying what is wrong
  int key_length = 0;       // from the header, once it could be read
  bool numeric = false;
  uint64_t entries = 0;     // leaf entries met
  uint32_t depth = 0;       // levels from the root to the leaves
  uint64_t differences = 0; // keys missing from the index plus entries the table lacks
};
int ndx_check(const char* name, const NdxTableKeys* table, NdxCheck* report);

// Field access by name.
int get_field(const char* name, int max_length, char* out, int field_count,
              const FieldDescriptor* fields, const char* image);
int put_field(const char* name, char justify, const char* value, int field_count,
              const FieldDescriptor* fields, char* image);
// put_field on the one field `f` whose bytes begin at `at`, for callers that
// found the field once for many records.
int put_field_at(const FieldDescriptor& f, char justify, const char* value, char* at);

// Keys and keyed access.  make_key: key[0] 'D' or 'd' on entry asks for a
// date key (the text of a date field, YYYYMMDD), anything else a numeric key.
int make_key(const char* text, char* key);
// The index key of a field value, key_length bytes: for a character index
// the value's bytes cut or blank-padded to the key length; for a numeric
// index the 8-byte key of make_key, a date key when `field_type` is D.
// 0, or 1 for a date that is not valid or a key length out of range.
int make_field_key(std::string_view value, char field_type, bool numeric_index, int key_length, char* key);
// The key of a character index as a string: make_field_key's bytes, or
// blanks when the key length is out of range.
std::string character_key(std::string_view value, int key_length);
int db_read_by_key(TableHandle t, IndexHandle x, const char* key, char* image, uint8_t* deleted);
// Overwrites the record indexed under the key, or appends the record and
// adds its key.  Either way the record (and a new record's count) is in the
// file before the result is 0; a new record is written, with its count,
// before its key is added, and a key that cannot be added or written takes
// the record back, leaving the table as before.
int db_write_by_key(TableHandle t, IndexHandle x, const char* key, const char* image);
// The keyed store of a desk that shares its tables: under the index lock
// the key is looked up again.  Held: with `overwrite` the record it points
// to is updated (its record lock is the caller's), without it nothing is
// written and the result is NDX_EXISTS.  Not held: the record is appended
// under the header lock and its key added.  The index's pages reach the
// file before its lock is released.  `record` receives the number of the
// record written.  Results as db_write_by_key, and DB_LOCKED, NDX_EXISTS.
int db_store_by_key(TableHandle t, IndexHandle x, const char* key, const char* image, bool overwrite,
                    uint32_t* record);
