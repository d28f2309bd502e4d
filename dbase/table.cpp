// Tables: slots, the record buffer with read-ahead and write-behind, and
// the header count and date written back at close.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "dbase/dbase.h"
#include "dbase/file_io.h"
#include "dbase/lock.h"
#include "platform/dos.h"

namespace {

// A handle keeps its slot in the low 4 bits (see lookup), so this can't grow past 16 without
// changing the handle layout.
constexpr int kSlots = 10;
// Bytes read from the start of a file at opening. The field descriptors have to end within them.
constexpr size_t kWorkArea = 4200;
// The smallest file db_create writes: 32 bytes of header, one 32-byte descriptor, two closing
// bytes and the end-of-file byte.
constexpr size_t kMinFile = 67;
// Limits new tables only; open_table accepts wider records and buffer_size_for makes room for
// them.
constexpr int kMaxWidthSum = 4000;

// Clean records match the file, Appending ones are not in it yet and follow the last stored
// record, Modified ones replace records already there. A successful flush empties the buffer but
// leaves the state, so the state means something only while `held` is above 0.
enum class BufState { Clean, Appending, Modified };

struct Table {
  bool used = false;
  uint32_t generation = 0;
  int fd = -1;
  BufState state = BufState::Clean;
  uint32_t stored = 0;        // records on file: header count plus flushed batches
  uint32_t opened_stored = 0; // the header count at open
  uint64_t opened_size = 0;   // the file's length at open
  bool header_changed = false;
  bool appended = false;      // a flush of this open added records: close writes the count
  uint16_t record_length = 0;
  uint16_t header_length = 0;
  uint8_t field_count = 0;
  std::vector<FieldDescriptor> fields;
  uint8_t year = 0, month = 0, day = 0;
  std::unique_ptr<char[]> buffer;  // null when released after a failure
  size_t buffer_size = 0;
  uint32_t capacity = 0;      // whole records the buffer holds
  uint32_t first = 0;         // number of the first record in the buffer
  uint32_t held = 0;          // records in the buffer
};

Table g_tables[kSlots];
// Number given to the table opened last. 0 is never handed out, so a handle of value 0 matches no
// table.
uint32_t g_generation = 0;

uint16_t get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Splits a handle into slot and generation: 35 is slot 3, generation 2. The generation refuses a
// handle kept after its table was closed, even when another table now uses the slot.
Table* lookup(TableHandle t) {
  if (t.value < 0) return nullptr;
  int slot = t.value % 16;
  uint32_t gen = static_cast<uint32_t>(t.value) / 16;
  if (slot >= kSlots) return nullptr;
  Table& tb = g_tables[slot];
  if (!tb.used || tb.generation != gen) return nullptr;
  return &tb;
}

// The last byte of the buffer is kept for the end-of-file byte. With 100 data bytes, records are
// 101 long and the buffer 1024, so 1023 / 101 gives room for 10 records.
size_t buffer_size_for(uint32_t data_length, uint32_t record_length) {
  size_t size = data_length <= 64    ? 512
                : data_length <= 128  ? 1024
                : data_length <= 256  ? 2048
                : data_length <= 512  ? 4096
                : data_length <= 1024 ? 8192
                                      : 16384;
  // Records wider than the largest buffer (possible only in foreign files)
  // still get room for one record and the end-of-file byte.
  return std::max(size, static_cast<size_t>(record_length) + 1);
}

// `number` counts from 1; 0 would wrap around. The product is taken in 64 bits because it can
// exceed 32 in a large file.
uint64_t record_offset(const Table& tb, uint32_t number) {
  return tb.header_length + static_cast<uint64_t>(number - 1) * tb.record_length;
}

// Brings back a buffer released after a failure, so the table can be used again. The new buffer
// starts out empty.
bool ensure_buffer(Table& tb) {
  if (tb.buffer) return true;
  tb.buffer.reset(new (std::nothrow) char[tb.buffer_size]);
  tb.first = tb.held = 0;
  return tb.buffer != nullptr;
}

void release_buffer(Table& tb) {
  tb.buffer.reset();
  tb.first = tb.held = 0;
}

// Modified records are already part of `stored`; only an unwritten batch adds to it. With 100
// stored and 5 appended in the buffer the count is 105.
uint32_t current_count(const Table& tb) {
  return tb.stored + (tb.state == BufState::Appending ? tb.held : 0);
}

// Writes today's date, and with `count` the stored record count, into the
// header; false when the write failed or was short.
bool write_header(const Table& tb, bool count) {
  DosDate today = dos_date();
  unsigned char h[7];
  h[0] = static_cast<unsigned char>(today.year - 1900);
  h[1] = static_cast<unsigned char>(today.month);
  h[2] = static_cast<unsigned char>(today.day);
  put32(&h[3], tb.stored);
  return dbase_io::write_at(tb.fd, 1, h, count ? 7 : 3);
}

// The record count the file's header holds now; false when it cannot be read.
bool count_on_file(const Table& tb, uint32_t* count) {
  unsigned char c[4];
  if (dbase_io::read_at(tb.fd, 4, c, sizeof c) != static_cast<long>(sizeof c)) return false;
  *count = get32(c);
  return true;
}

// Writes the buffered records: 0, 1 (seek) or 4 (short write).  On failure
// the buffer is released and its records are lost.
int flush(Table& tb) {
  if (!tb.buffer || tb.held == 0) return 0;
  bool ok = true;
  if (tb.state == BufState::Appending) {
    size_t bytes = static_cast<size_t>(tb.held) * tb.record_length;
    tb.buffer[bytes] = 0x1A;
    uint64_t at = tb.header_length + static_cast<uint64_t>(tb.stored) * tb.record_length;
    const uint64_t size_before = dbase_io::file_size(tb.fd);
    ok = dbase_io::write_at(tb.fd, at, tb.buffer.get(), bytes + 1);
    if (ok) {
      tb.stored += tb.held;
      tb.appended = true;
    } else {
      // A short write leaves part of the batch past the old end, and may
      // have overwritten the end-of-file byte after the last stored
      // record: the file is cut back to its old length and the byte put
      // back (no new space is needed for either).
      dbase_io::truncate_to(tb.fd, size_before);
      const char eof = 0x1A;
      if (at < size_before) dbase_io::write_at(tb.fd, at, &eof, 1);
    }
  } else if (tb.state == BufState::Modified) {
    ok = dbase_io::write_at(tb.fd, record_offset(tb, tb.first), tb.buffer.get(),
                            static_cast<size_t>(tb.held) * tb.record_length);
  } else {
    return 0;
  }
  if (!ok) {
    release_buffer(tb);
    return DB_WRITE;
  }
  tb.first = tb.held = 0;
  tb.header_changed = true;
  return 0;
}

// Fills the buffer with records from `number` on; 0, or 1 when the file
// cannot be read or does not hold that record.
int load(Table& tb, uint32_t number) {
  // Marks whatever the buffer held as needing no write, so callers must flush pending records
  // before they call this.
  tb.state = BufState::Clean;
  if (!ensure_buffer(tb)) return DB_FAIL;
  size_t want = static_cast<size_t>(tb.capacity) * tb.record_length;
  // Asks for a full buffer, though fewer bytes are normal near the end of the file. One whole
  // record is enough, and the division below drops a trailing part such as the end-of-file byte.
  long got = dbase_io::read_at(tb.fd, record_offset(tb, number), tb.buffer.get(), want);
  if (got < static_cast<long>(tb.record_length)) {
    release_buffer(tb);
    return DB_FAIL;
  }
  tb.first = number;
  // May include records beyond the table's count if the file is longer than its header says, so
  // callers check the number against current_count first.
  tb.held = static_cast<uint32_t>(static_cast<size_t>(got) / tb.record_length);
  return 0;
}

// The order of the tests matters: the unsigned difference is only meaningful once `number` is
// known not to lie before `first`. With first 11 and held 5, record 15 is in and 16 is out.
bool buffer_holds(const Table& tb, uint32_t number) {
  return tb.buffer && tb.held > 0 && number >= tb.first && number - tb.first < tb.held;
}

// Checks nothing itself. Callers ask buffer_holds first, except db_append, which uses it for the
// free place just after the held records.
char* record_in_buffer(Table& tb, uint32_t number) {
  return tb.buffer.get() + static_cast<size_t>(number - tb.first) * tb.record_length;
}

// Writes a given last-change date and the record count into the header.
bool write_header_dated(Table& tb, uint8_t year, uint8_t month, uint8_t day) {
  unsigned char h[7] = {year, month, day};
  put32(&h[3], tb.stored);
  return dbase_io::write_at(tb.fd, 1, h, sizeof h);
}

// Does not close the file; that is left to the caller.
void free_slot(Table& tb) {
  tb.buffer.reset();
  tb.fields.clear();
  tb.fields.shrink_to_fit();
  tb.used = false;
  tb.fd = -1;
}

int open_table(const char* name, size_t image_limit, TableHandle* out) {
  if (out == nullptr) return DB_FAIL;
  int slot = -1;
  for (int i = 0; i < kSlots; ++i)
    if (!g_tables[i].used) {
      slot = i;
      break;
    }
  if (slot < 0) return DB_FAIL;
  int fd = dbase_io::open_rw(name);
  if (fd < 0) return DB_FAIL;
  auto fail = [&](int result) {
    dbase_io::close_fd(fd);
    return result;
  };
  std::vector<unsigned char> work(kWorkArea);
  long got = dbase_io::read_at(fd, 0, work.data(), work.size());
  if (got < static_cast<long>(kMinFile)) return fail(DB_FAIL);
  if (work[0] != 0x03 && work[0] != 0x83) return fail(DB_NOT_TABLE);

  Table& tb = g_tables[slot];
  tb = Table{};
  tb.stored = get32(&work[4]);
  tb.opened_stored = tb.stored;
  tb.year = work[1];
  tb.month = work[2];
  tb.day = work[3];
  tb.header_length = get16(&work[8]);
  tb.record_length = get16(&work[10]);
  // Descriptors run to the 0x0D terminator; a file whose descriptors run
  // past what was read, or past the stored header length, is not a table.
  int count = 0;
  size_t at = 32;
  uint32_t widths = 0;
  std::vector<FieldDescriptor> fields;
  while (count < kMaxFields) {
    if (at >= static_cast<size_t>(got)) return fail(DB_NOT_TABLE);
    if (work[at] == 0x0D) break;
    if (at + 32 > static_cast<size_t>(got)) return fail(DB_NOT_TABLE);
    FieldDescriptor f;
    std::memcpy(f.name, &work[at], 11);
    f.name[10] = '\0';
    f.type = static_cast<char>(work[at + 11]);
    f.width = work[at + 16];
    f.decimals = work[at + 17];
    widths += f.width;
    fields.push_back(f);
    ++count;
    at += 32;
  }
  if (count == 0) return fail(DB_NOT_TABLE);
  if (tb.record_length == 0 || tb.record_length - 1u != widths) return fail(DB_NOT_TABLE);
  // Records must start after the descriptors and their terminator.
  bool terminated = at < static_cast<size_t>(got) && work[at] == 0x0D;
  if (tb.header_length < at + (terminated ? 1 : 0)) return fail(DB_NOT_TABLE);
  if (widths > image_limit) return fail(DB_NOT_TABLE);
  // The file must hold the header and every record it counts (the
  // end-of-file byte may be missing); a shorter one is damaged, and
  // writing to it would hide the damage behind new records.
  const uint64_t needed = tb.header_length + static_cast<uint64_t>(tb.stored) * tb.record_length;
  tb.opened_size = dbase_io::file_size(fd);
  if (tb.opened_size < needed) return fail(DB_NOT_TABLE);

  tb.field_count = static_cast<uint8_t>(count);
  tb.fields = std::move(fields);
  tb.buffer_size = buffer_size_for(widths, tb.record_length);
  tb.capacity = static_cast<uint32_t>((tb.buffer_size - 1) / tb.record_length);
  tb.buffer.reset(new (std::nothrow) char[tb.buffer_size]);
  if (!tb.buffer) {
    free_slot(tb);
    return fail(DB_FAIL);
  }
  tb.fd = fd;
  tb.state = BufState::Clean;
  tb.used = true;
  g_generation = (g_generation + 1) & 0x3FFFFFF;
  if (g_generation == 0) g_generation = 1;
  tb.generation = g_generation;
  out->value = static_cast<int32_t>(tb.generation * 16 + static_cast<uint32_t>(slot));
  return DB_OK;
}

enum class Change { Record, Delete, Recall };

// Changes a record in the buffer only; the file follows at a later flush. If the record isn't in
// the buffer, pending records are written first and the buffer is refilled from this record on.
int change(TableHandle t, uint32_t number, Change mode, const char* image) {
  Table* tb = lookup(t);
  if (tb == nullptr) return DB_FAIL;
  if (mode == Change::Record && image == nullptr) return DB_FAIL;
  uint32_t count = current_count(*tb);
  if (number == 0 || number > count) return DB_RANGE;
  if (!buffer_holds(*tb, number)) {
    if (tb->buffer && (tb->state == BufState::Appending || tb->state == BufState::Modified)) {
      if (int r = flush(*tb); r != 0) return r;
    }
    if (int r = load(*tb, number); r != 0) return r;
    if (!buffer_holds(*tb, number)) return DB_FAIL;
  }
  char* rec = record_in_buffer(*tb, number);
  switch (mode) {
    case Change::Record:
      // An update also clears the deletion mark, so writing to a deleted record recalls it.
      rec[0] = ' ';
      std::memcpy(rec + 1, image, tb->record_length - 1u);
      break;
    case Change::Delete: rec[0] = '*'; break;
    case Change::Recall: rec[0] = ' '; break;
  }
  // A batch being appended must stay Appending even when one of its records changes. As Modified
  // it would drop out of current_count, and flush would never add it to `stored`.
  if (tb->state != BufState::Appending) tb->state = BufState::Modified;
  return DB_OK;
}

}  // namespace

// The whole header is built and checked in memory before replace_file is called, so a bad field
// leaves the file alone. The work area starts as zeros, which also makes the record count 0.
int db_create(const char* name, int field_count, const FieldDescriptor* fields) {
  if (name == nullptr || fields == nullptr) return DB_FAIL;
  if (field_count < 1 || field_count > kMaxFields) return DB_FAIL;
  std::vector<unsigned char> work(32 + 32 * static_cast<size_t>(field_count) + 3, 0);
  DosDate today = dos_date();
  work[1] = static_cast<unsigned char>(today.year - 1900);
  work[2] = static_cast<unsigned char>(today.month);
  work[3] = static_cast<unsigned char>(today.day);
  int widths = 0;
  bool memo = false;
  for (int i = 0; i < field_count; ++i) {
    const FieldDescriptor& f = fields[i];
    size_t len = strnlen(f.name, sizeof f.name);
    if (len > 10) return DB_FAIL;
    unsigned char* d = &work[32 + 32 * static_cast<size_t>(i)];
    std::memcpy(d, f.name, len);
    char type = f.type;
    if (type >= 'a' && type <= 'z') type = static_cast<char>(type - 'a' + 'A');
    // Types L, D and M have fixed widths, whatever the caller asked for; only C and N use the
    // width given.
    int width = f.width;
    switch (type) {
      case 'C': case 'N': break;
      case 'L': width = 1; break;
      case 'D': width = 8; break;
      case 'M': width = 10; memo = true; break;
      default: return DB_FAIL;
    }
    if (width < 1 || width > 254) return DB_FAIL;
    widths += width;
    if (widths > kMaxWidthSum) return DB_FAIL;
    d[11] = static_cast<unsigned char>(type);
    d[16] = static_cast<unsigned char>(width);
    d[17] = type == 'N' ? f.decimals : 0;
  }
  work[0] = memo ? 0x83 : 0x03;
  // For two fields: 32 + 64 + 2 = 98, with 0x0D at 96, 0x00 at 97 and the end-of-file byte at 98,
  // which makes a file of 99 bytes.
  size_t header_length = 32 + 32 * static_cast<size_t>(field_count) + 2;
  work[header_length - 2] = 0x0D;
  work[header_length - 1] = 0x00;
  work[header_length] = 0x1A;
  put16(&work[8], static_cast<uint32_t>(header_length));
  put16(&work[10], static_cast<uint32_t>(widths + 1));
  return dbase_io::replace_file(name, work.data(), header_length + 1);
}

int db_open(const char* name, TableHandle* out) { return open_table(name, SIZE_MAX, out); }

int db_open_fit(const char* name, size_t image_size, TableHandle* out) {
  return open_table(name, image_size, out);
}

// Null outputs are skipped. `fields` needs room for every field of the table, and `data_length`
// leaves out the deletion mark. The date is the one read at opening.
int db_info(TableHandle t, uint16_t* data_length, uint8_t* month, uint8_t* day, uint8_t* year,
            uint8_t* field_count, FieldDescriptor* fields) {
  Table* tb = lookup(t);
  if (tb == nullptr) return DB_FAIL;
  if (data_length) *data_length = static_cast<uint16_t>(tb->record_length - 1);
  if (month) *month = tb->month;
  if (day) *day = tb->day;
  if (year) *year = tb->year;
  if (field_count) *field_count = tb->field_count;
  if (fields) std::copy(tb->fields.begin(), tb->fields.end(), fields);
  return DB_OK;
}

int db_count(TableHandle t, uint32_t* count) {
  Table* tb = lookup(t);
  if (tb == nullptr || count == nullptr) return DB_FAIL;
  *count = current_count(*tb);
  return DB_OK;
}

int db_header_length(TableHandle t, uint32_t* header_length) {
  Table* tb = lookup(t);
  if (tb == nullptr || header_length == nullptr) return DB_FAIL;
  *header_length = tb->header_length;
  return DB_OK;
}

// Can write as well as read: pending records are flushed before the buffer is refilled, hence
// DB_WRITE as a result. `image` receives record_length - 1 bytes and no NUL.
int db_read(TableHandle t, uint32_t record, char* image, uint8_t* deleted) {
  Table* tb = lookup(t);
  if (tb == nullptr || image == nullptr) return DB_FAIL;
  if (record == 0 || record > current_count(*tb)) return DB_RANGE;
  if (!buffer_holds(*tb, record)) {
    if (tb->buffer && (tb->state == BufState::Appending || tb->state == BufState::Modified)) {
      if (flush(*tb) != 0) return DB_WRITE;
    }
    if (int r = load(*tb, record); r != 0) return r;
    if (!buffer_holds(*tb, record)) return DB_FAIL;
  }
  const char* rec = record_in_buffer(*tb, record);
  std::memcpy(image, rec + 1, tb->record_length - 1u);
  // Any mark other than a blank counts as deleted, not just the '*' that db_delete sets.
  if (deleted) *deleted = rec[0] != ' ' ? 1 : 0;
  return DB_OK;
}

// `record` must be exactly the count plus 1, which lets no gap arise. The record waits in the
// buffer until the batch is full, another record is needed or the table closes.
int db_append(TableHandle t, uint32_t record, const char* image) {
  Table* tb = lookup(t);
  if (tb == nullptr || image == nullptr) return DB_FAIL;
  uint32_t count = current_count(*tb);
  if (count == UINT32_MAX || record != count + 1) return DB_RANGE;
  if (!tb->buffer) {
    if (!ensure_buffer(*tb)) return DB_FAIL;
    tb->first = record;
  } else if (tb->state == BufState::Clean) {
    // Records read ahead are dropped without a write, since they match the file.
    tb->first = record;
    tb->held = 0;
  } else if (tb->state == BufState::Appending && tb->held > 0 && tb->first + tb->held == record) {
    // the batch goes on
  } else {
    // Reached with changed records, which must be written before their space is reused, or with a
    // batch just flushed, where flush has nothing to do.
    if (flush(*tb) != 0) return DB_WRITE;
    tb->first = record;
    tb->held = 0;
  }
  if (tb->held == 0) tb->first = record;
  tb->state = BufState::Appending;
  char* rec = record_in_buffer(*tb, record);
  rec[0] = ' ';
  std::memcpy(rec + 1, image, tb->record_length - 1u);
  ++tb->held;
  // Flushing as soon as the buffer is full means the next append finds room without a test of its
  // own.
  if (tb->held >= tb->capacity && flush(*tb) != 0) return DB_WRITE;
  return DB_OK;
}

int db_update(TableHandle t, uint32_t record, const char* image) {
  return change(t, record, Change::Record, image);
}
int db_delete(TableHandle t, uint32_t record) { return change(t, record, Change::Delete, nullptr); }
int db_recall(TableHandle t, uint32_t record) { return change(t, record, Change::Recall, nullptr); }

int db_flush(TableHandle t) {
  Table* tb = lookup(t);
  if (tb == nullptr) return DB_FAIL;
  if (tb->buffer && tb->held > 0 &&
      (tb->state == BufState::Appending || tb->state == BufState::Modified)) {
    if (int r = flush(*tb); r != 0) return r;
  }
  if (tb->header_changed) {
    if (!write_header(*tb, tb->appended)) return DB_WRITE;
    tb->header_changed = false;
  }
  return DB_OK;
}

int db_take_back(TableHandle t, uint32_t count) {
  Table* tb = lookup(t);
  if (tb == nullptr) return DB_FAIL;
  if (count < tb->opened_stored || count > current_count(*tb)) return DB_RANGE;
  if (tb->state == BufState::Appending && tb->buffer && tb->held > 0 && count < current_count(*tb))
    tb->held = count > tb->stored ? count - tb->stored : 0;
  if (tb->stored <= count) return DB_OK;
  // Back to the table as it was opened: the same length, date and count;
  // otherwise the records after `count` go and the end-of-file byte follows.
  tb->stored = count;
  const uint64_t end = tb->header_length + static_cast<uint64_t>(count) * tb->record_length;
  const uint64_t length = count == tb->opened_stored ? tb->opened_size : end + 1;
  const char eof = 0x1A;
  bool ok = dbase_io::truncate_to(tb->fd, length) && (length <= end || dbase_io::write_at(tb->fd, end, &eof, 1));
  ok = (count == tb->opened_stored ? write_header_dated(*tb, tb->year, tb->month, tb->day) : write_header(*tb, true)) &&
       ok;
  tb->header_changed = tb->appended = count != tb->opened_stored;
  return ok ? DB_OK : DB_WRITE;
}

int db_close(TableHandle t) {
  Table* tb = lookup(t);
  if (tb == nullptr) return DB_FAIL;
  int result = 0;
  if (tb->buffer && tb->held > 0 &&
      (tb->state == BufState::Appending || tb->state == BufState::Modified)) {
    if (flush(*tb) != 0) result = DB_WRITE;
  }
  if (tb->header_changed) {
    // The count is written only by an open that appended: one that only
    // changed records must not put back a count another desk has raised.
    if (!write_header(*tb, tb->appended) && result == 0) result = DB_WRITE;
  }
  if (!dbase_io::close_fd(tb->fd) && result == 0) result = DB_FAIL;
  free_slot(*tb);
  return result;
}

namespace {

// Forgets what the buffer holds after writing what it collected: records
// another desk may have changed are read from the file again.  0 or 4.
int drop_buffer(Table& tb) {
  if (tb.buffer && tb.held > 0 && (tb.state == BufState::Appending || tb.state == BufState::Modified)) {
    if (flush(tb) != 0) return DB_WRITE;
  }
  tb.state = BufState::Clean;
  tb.first = tb.held = 0;
  return DB_OK;
}

int lock_bytes(TableHandle t, uint64_t offset, uint64_t length) {
  Table* tb = lookup(t);
  if (tb == nullptr) return DB_FAIL;
  return dbase_lock::lock(tb->fd, offset, length, dbase_lock::Kind::exclusive, dbase_lock::Wait::bounded);
}

int unlock_bytes(TableHandle t, uint64_t offset, uint64_t length) {
  Table* tb = lookup(t);
  if (tb == nullptr) return DB_FAIL;
  return dbase_lock::unlock(tb->fd, offset, length);
}

}  // namespace

int db_lock_record(TableHandle t, uint32_t record) {
  if (record == 0) return DB_RANGE;
  return lock_bytes(t, dbase_lock::kLockBase + record, 1);
}

int db_unlock_record(TableHandle t, uint32_t record) {
  if (record == 0) return DB_RANGE;
  return unlock_bytes(t, dbase_lock::kLockBase + record, 1);
}

int db_lock_table(TableHandle t) { return lock_bytes(t, dbase_lock::kLockBase, dbase_lock::kTableSpan); }
int db_unlock_table(TableHandle t) { return unlock_bytes(t, dbase_lock::kLockBase, dbase_lock::kTableSpan); }
int db_lock_header(TableHandle t) { return lock_bytes(t, dbase_lock::kLockBase, 1); }
int db_unlock_header(TableHandle t) { return unlock_bytes(t, dbase_lock::kLockBase, 1); }

int db_recount(TableHandle t, uint32_t* count) {
  Table* tb = lookup(t);
  if (tb == nullptr || count == nullptr) return DB_FAIL;
  if (int r = drop_buffer(*tb); r != DB_OK) return r;
  uint32_t on_file = 0;
  if (!count_on_file(*tb, &on_file)) return DB_FAIL;
  // Records counted by the header but not (yet) on file are not taken.
  const uint64_t size = dbase_io::file_size(tb->fd);
  if (size < tb->header_length) return DB_FAIL;
  const uint64_t whole = (size - tb->header_length) / tb->record_length;
  if (on_file > whole) on_file = static_cast<uint32_t>(whole);
  tb->stored = on_file;
  *count = on_file;
  return DB_OK;
}

int db_append_shared(TableHandle t, const char* image, uint32_t* record) {
  Table* tb = lookup(t);
  if (tb == nullptr || image == nullptr) return DB_FAIL;
  if (int r = drop_buffer(*tb); r != DB_OK) return r;
  const uint64_t header = dbase_lock::kLockBase;
  if (int r = dbase_lock::lock(tb->fd, header, 1, dbase_lock::Kind::exclusive, dbase_lock::Wait::bounded);
      r != DB_OK)
    return r;
  auto done = [&](int result) {
    dbase_lock::unlock(tb->fd, header, 1);
    return result;
  };
  uint32_t count = 0;
  if (!count_on_file(*tb, &count)) return done(DB_FAIL);
  // A header that counts records the file does not hold belongs to a
  // damaged table: appending would hide the damage.
  if (dbase_io::file_size(tb->fd) < record_offset(*tb, count + 1)) return done(DB_FAIL);
  if (count == UINT32_MAX) return done(DB_RANGE);
  std::vector<char> rec(tb->record_length + 1u);
  rec[0] = ' ';
  std::memcpy(rec.data() + 1, image, tb->record_length - 1u);
  rec[tb->record_length] = 0x1A;
  const uint64_t at = record_offset(*tb, count + 1);
  if (!dbase_io::write_at(tb->fd, at, rec.data(), rec.size())) {
    const char eof = 0x1A;
    dbase_io::write_at(tb->fd, at, &eof, 1);
    return done(DB_WRITE);
  }
  tb->stored = count + 1;
  if (!write_header(*tb, true)) return done(DB_WRITE);
  if (record) *record = count + 1;
  return done(DB_OK);
}
