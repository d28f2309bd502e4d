// A C++ face over the file layer for code that opens a table or an index:
// the handle closes itself when the face goes out of scope, the field list
// is read once at open with each field's offset in the record image, and
// fields are read and written by name through those offsets.  Results are
// the file layer's own (dbase/dbase.h); close() gives the close result for
// callers that report it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/dbase.h"

// The fields of a table in record order with the offset of each in the
// record image.
struct FieldList {
  std::vector<FieldDescriptor> fields;
  std::vector<size_t> offsets;

  // Takes `count` descriptors and computes the offsets; false (and an empty
  // list) when the fields reach past `data_length` bytes.
  bool assign(const FieldDescriptor* list, int count, size_t data_length);
  int size() const { return static_cast<int>(fields.size()); }
  // Position of the field named exactly `name`, or -1.
  int find(std::string_view name) const;
  // The bytes of field `i` in `image`.
  std::string_view bytes(const char* image, int i) const {
    return {image + offsets[static_cast<size_t>(i)], fields[static_cast<size_t>(i)].width};
  }
};

// get_field and put_field with the offsets of a field list: same rules and
// results as the forms that take a field count and descriptors.
int get_field(const char* name, int max_length, char* out, const FieldList& fields, const char* image);
int put_field(const char* name, char justify, const char* value, const FieldList& fields, char* image);

class DbTable {
 public:
  DbTable() = default;
  DbTable(const DbTable&) = delete;
  DbTable& operator=(const DbTable&) = delete;
  DbTable(DbTable&& other) noexcept;
  DbTable& operator=(DbTable&& other) noexcept;
  // A table still open here is closed; its close result is lost, so
  // callers that report a failed close call close() themselves.
  ~DbTable();

  // db_open (db_open_fit with an image size) and the field list.  Result
  // of the open, or 2 when the fields reach past the record length.
  int open(const char* name);
  int open_fit(const char* name, size_t image_size);
  // db_close's result; 1 when nothing is open.
  int close();

  bool is_open() const { return open_; }
  TableHandle handle() const { return handle_; }
  const FieldList& fields() const { return fields_; }
  // Bytes of a record image (the record length without the deletion flag).
  size_t data_length() const { return data_length_; }
  // Offset of record 1 in the file.
  size_t header_length() const { return header_length_; }
  uint8_t year() const { return year_; }
  uint8_t month() const { return month_; }
  uint8_t day() const { return day_; }
  // Records on file (0 when nothing is open).
  uint32_t count() const;
  // A record image of blanks, the length of this table's records.
  std::vector<char> blank_image() const { return std::vector<char>(data_length_, ' '); }

  int read(uint32_t record, char* image, uint8_t* deleted) const;
  // Appends after the last record.
  int append(const char* image);
  int update(uint32_t record, const char* image);
  int remove(uint32_t record);
  int recall(uint32_t record);

  int get(const char* name, int max_length, char* out, const char* image) const {
    return get_field(name, max_length, out, fields_, image);
  }
  int put(const char* name, char justify, const char* value, char* image) const {
    return put_field(name, justify, value, fields_, image);
  }

 private:
  int finish_open(int result);

  TableHandle handle_;
  bool open_ = false;
  FieldList fields_;
  size_t data_length_ = 0;
  size_t header_length_ = 0;
  uint8_t year_ = 0, month_ = 0, day_ = 0;
};

class DbIndex {
 public:
  DbIndex() = default;
  DbIndex(const DbIndex&) = delete;
  DbIndex& operator=(const DbIndex&) = delete;
  DbIndex(DbIndex&& other) noexcept;
  DbIndex& operator=(DbIndex&& other) noexcept;
  ~DbIndex();

  // ndx_open's result; key length and type are read with it.
  int open(const char* name);
  // ndx_close's result; 1 when nothing is open.
  int close();

  bool is_open() const { return open_; }
  IndexHandle handle() const { return handle_; }
  int key_length() const { return key_length_; }
  bool numeric() const { return numeric_; }
  // The key expression of the header.
  std::string expression() const;

  int find(const char* key, int32_t* record) const { return ndx_find(handle_, key, record); }
  int add(const char* key, int32_t record) const { return ndx_add(handle_, key, record); }
  // ndx_build: every record's key at once, in record order.
  int build(const char* keys, uint32_t count) const { return ndx_build(handle_, keys, count); }

 private:
  IndexHandle handle_;
  bool open_ = false;
  int key_length_ = 0;
  bool numeric_ = false;
};

// The lock of one record of a table, held from take() until release() or
// the end of the object, on an open of the table file of its own (so that
// the table may be opened and closed for stores meanwhile).  take() gives
// 0, DB_LOCKED when another desk holds the record, or 1.
class RecordLock {
 public:
  RecordLock() = default;
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;
  ~RecordLock() { release(); }

  int take(const char* table, uint32_t record);
  void release();
  bool held() const { return fd_ >= 0; }
  uint32_t record() const { return record_; }

 private:
  int fd_ = -1;
  uint32_t record_ = 0;
};

// The keys of an open table's records for ndx_check: each record is read
// into a buffer of its own and `make` makes its key from the image (false
// when it cannot); `difference`, when given, hears of each difference the
// check finds.  The table must stay open while the keys are in use.
class TableCheckKeys {
 public:
  using MakeKey = std::function<bool(const char* image, char* key)>;
  using Difference = std::function<void(bool missing, int32_t record, const char* key)>;
  TableCheckKeys(const DbTable& table, MakeKey make, Difference difference = {});
  TableCheckKeys(const TableCheckKeys&) = delete;
  TableCheckKeys& operator=(const TableCheckKeys&) = delete;
  const NdxTableKeys* keys() const { return &keys_; }

 private:
  const DbTable& table_;
  MakeKey make_;
  Difference difference_;
  std::vector<char> image_;
  NdxTableKeys keys_;
};
