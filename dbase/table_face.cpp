/*
 * Wraps table and index handles in objects that close them, and adds record locking and key supply
 * for index checks. Opening a DbTable runs db_open, then finish_open copies the date, lengths and
 * field list out of the slot, so later field lookups need no further call. Reads and changes go
 * straight through the handle to the buffered table layer, so a write may fail only at close.
 * RecordLock works on a separate descriptor and shares no state with a DbTable.
 */
#include "dbase/table_face.h"

#include <cstring>
#include <utility>

#include "dbase/file_io.h"
#include "dbase/lock.h"

bool FieldList::assign(const FieldDescriptor* list, int count, size_t data_length) {
  fields.clear();
  offsets.clear();
  if (count < 0 || (count > 0 && list == nullptr)) return false;
  // `at` is the running sum of widths: widths 10 and 5 get offsets 0 and 10 and fill a data length
  // of 15. A further field of width 1 would end at 16, and the whole list is dropped.
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    if (at + list[i].width > data_length) {
      fields.clear();
      offsets.clear();
      return false;
    }
    fields.push_back(list[i]);
    offsets.push_back(at);
    at += list[i].width;
  }
  return true;
}

int FieldList::find(std::string_view name) const {
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDescriptor& f = fields[i];
    // Lengths are compared first, so a prefix does not match. Case counts, and the first of two
    // equal names wins.
    if (strnlen(f.name, sizeof f.name) == name.size() && std::memcmp(f.name, name.data(), name.size()) == 0)
      return static_cast<int>(i);
  }
  return -1;
}

// ------------------------------------------------------------------ DbTable

DbTable::DbTable(DbTable&& other) noexcept { *this = std::move(other); }

DbTable& DbTable::operator=(DbTable&& other) noexcept {
  if (this != &other) {
    if (open_) db_close(handle_);
    handle_ = other.handle_;
    // Clearing the source's flag leaves one owner, so the handle is not closed twice.
    open_ = std::exchange(other.open_, false);
    fields_ = std::move(other.fields_);
    data_length_ = other.data_length_;
    header_length_ = other.header_length_;
    year_ = other.year_;
    month_ = other.month_;
    day_ = other.day_;
  }
  return *this;
}

DbTable::~DbTable() {
  if (open_) db_close(handle_);
}

int DbTable::open(const char* name) {
  if (open_) close();
  return finish_open(db_open(name, &handle_));
}

int DbTable::open_fit(const char* name, size_t image_size) {
  if (open_) close();
  return finish_open(db_open_fit(name, image_size, &handle_));
}

// Sets open_ before reading the details, so that close() can free the slot when a later step
// fails.
int DbTable::finish_open(int result) {
  if (result != DB_OK) return result;
  open_ = true;
  uint16_t length = 0;
  uint8_t count = 0;
  FieldDescriptor list[kMaxFields];
  if (db_info(handle_, &length, &month_, &day_, &year_, &count, list) != DB_OK) {
    close();
    return DB_FAIL;
  }
  data_length_ = length;
  uint32_t header = 0;
  db_header_length(handle_, &header);
  header_length_ = header;
  if (!fields_.assign(list, count, data_length_)) {
    close();
    return DB_NOT_TABLE;
  }
  return DB_OK;
}

int DbTable::close() {
  if (!open_) return DB_FAIL;
  // Cleared first because db_close frees the slot even when it reports a failed write; the handle
  // must not be closed again.
  open_ = false;
  fields_ = FieldList{};
  data_length_ = 0;
  header_length_ = 0;
  return db_close(handle_);
}

uint32_t DbTable::count() const {
  uint32_t n = 0;
  if (!open_ || db_count(handle_, &n) != DB_OK) return 0;
  return n;
}

int DbTable::read(uint32_t record, char* image, uint8_t* deleted) const {
  return db_read(handle_, record, image, deleted);
}

// The next number includes appended records still in the buffer. At a count of UINT32_MAX the sum
// wraps to 0, but db_append refuses that count with DB_RANGE.
int DbTable::append(const char* image) {
  uint32_t n = 0;
  if (db_count(handle_, &n) != DB_OK) return DB_FAIL;
  return db_append(handle_, n + 1, image);
}

int DbTable::update(uint32_t record, const char* image) { return db_update(handle_, record, image); }
int DbTable::remove(uint32_t record) { return db_delete(handle_, record); }
int DbTable::recall(uint32_t record) { return db_recall(handle_, record); }

// ------------------------------------------------------------------ DbIndex

DbIndex::DbIndex(DbIndex&& other) noexcept { *this = std::move(other); }

DbIndex& DbIndex::operator=(DbIndex&& other) noexcept {
  if (this != &other) {
    if (open_) ndx_close(handle_);
    handle_ = other.handle_;
    open_ = std::exchange(other.open_, false);
    key_length_ = other.key_length_;
    numeric_ = other.numeric_;
  }
  return *this;
}

DbIndex::~DbIndex() {
  if (open_) ndx_close(handle_);
}

int DbIndex::open(const char* name) {
  if (open_) close();
  int r = ndx_open(name, &handle_);
  if (r != DB_OK) return r;
  open_ = true;
  if (ndx_info(handle_, &key_length_, &numeric_) != DB_OK) {
    close();
    return DB_FAIL;
  }
  return DB_OK;
}

std::string DbIndex::expression() const {
  std::string e;
  if (open_) ndx_expression(handle_, &e);
  return e;
}

int DbIndex::close() {
  if (!open_) return DB_FAIL;
  open_ = false;
  return ndx_close(handle_);
}

// Any earlier lock is given up first, so a failed take leaves nothing held. Record 0 is refused
// because its byte, kLockBase itself, is the header lock.
int RecordLock::take(const char* table, uint32_t record) {
  release();
  if (record == 0) return DB_RANGE;
  const int fd = dbase_io::open_rw(table);
  if (fd < 0) return DB_FAIL;
  const int r = dbase_lock::lock(fd, dbase_lock::kLockBase + record, 1, dbase_lock::Kind::exclusive,
                                 dbase_lock::Wait::bounded);
  if (r != DB_OK) {
    dbase_io::close_fd(fd);
    return r;
  }
  fd_ = fd;
  record_ = record;
  return DB_OK;
}

void RecordLock::release() {
  if (fd_ >= 0) dbase_io::close_fd(fd_);
  fd_ = -1;
  record_ = 0;
}

TableCheckKeys::TableCheckKeys(const DbTable& table, MakeKey make, Difference difference)
    : table_(table), make_(std::move(make)), difference_(std::move(difference)), image_(table.blank_image()) {
  keys_.count = table.count();
  // The callbacks get back to this object through its address, so it must stay in place while the
  // keys are used.
  keys_.context = this;
  keys_.key_of = [](void* context, uint32_t record, char* key) {
    auto* k = static_cast<TableCheckKeys*>(context);
    uint8_t deleted = 0;
    return k->table_.read(record, k->image_.data(), &deleted) == DB_OK && k->make_(k->image_.data(), key);
  };
  if (difference_)
    keys_.on_difference = [](void* context, bool missing, int32_t record, const char* key) {
      static_cast<TableCheckKeys*>(context)->difference_(missing, record, key);
    };
}
