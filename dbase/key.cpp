// Index keys from field text, and keyed record access.
#include <algorithm>
#include <cstring>
#include <string>

#include "dbase/dbase.h"

namespace {

// Gives -1 unless both characters are digits; date_key's lower bounds on year, month and day turn
// that into a refusal.
int two_digits(const char* p) {
  if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9') return -1;
  return (p[0] - '0') * 10 + (p[1] - '0');
}

// Reads YYYYMMDD and stores a day count as an 8-byte double, so a later date gives a larger
// number. The first two characters are not examined: characters three and four alone give the
// year. Text under eight characters is refused, anything after the eighth is ignored, and a
// refusal leaves key as it was.
int date_key(const char* text, char* key) {
  if (strnlen(text, 8) < 8) return 1;
  int yy = two_digits(text + 2), month = two_digits(text + 4), day = two_digits(text + 6);
  if (yy < 0 || month < 1 || month > 12 || day < 1 || day > 31) return 1;
  // Every date lies in 1900-1999; 1900 is not a leap year.
  bool leap = yy % 4 == 0 && yy != 0;
  if (day == 31 && (month == 2 || month == 4 || month == 6 || month == 9 || month == 11)) return 1;
  if (month == 2 && (day == 30 || (day == 29 && !leap))) return 1;
  static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // (yy - 1) / 4 counts the leap days of earlier years; this year's own is added only after
  // February. For 19040301 the sum is 1460 + 0 + 59 + 1 + 1 = 1521, stored as 2416541.0.
  long days = 365L * yy + (yy > 0 ? (yy - 1) / 4 : 0) + before[month - 1] + day +
              (leap && month > 2 ? 1 : 0);
  double value = static_cast<double>(2415020L + days);
  std::memcpy(key, &value, sizeof value);
  return 0;
}

// The fraction scale constant, one step below the double nearest to 0.1.
double tenth() {
  // Set by its bits because the literal 0.1 rounds to the next double up.
  const uint64_t bits = 0x3FB9999999999999ULL;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Cannot fail: reading stops at the first character that does not fit, so text without digits
// counts as zero and an exponent is not read.
void numeric_key(const char* text, char* key) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  while (*p == '0') ++p;
  double value = 0.0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10.0 + (*p - '0');
  double fraction = 0.0;
  if (*p == '.') {
    const double step = tenth();
    double scale = 1.0;
    for (++p; *p >= '0' && *p <= '9'; ++p) {
      // The rounding of each product carries into the later digits. A library conversion such as
      // strtod can differ in the last bits, which would give the same text other key bytes.
      scale *= step;
      fraction += (*p - '0') * scale;
    }
  }
  value += fraction;
  if (negative) value = -value;
  std::memcpy(key, &value, sizeof value);
}

}  // namespace

// key is input as well as output: a D in its first byte asks for a date key. The result overwrites
// that byte, so a caller reusing the buffer must set it again before each call.
int make_key(const char* text, char* key) {
  if (text == nullptr || key == nullptr) return 1;
  if (key[0] == 'D' || key[0] == 'd') return date_key(text, key);
  numeric_key(text, key);
  return 0;
}

// A character key is cut or blank-padded to key_length and gets no terminating NUL: "ABC" with
// length 5 becomes "ABC" and two blanks. A numeric or date key takes 8 bytes whatever key_length
// says.
int make_field_key(std::string_view value, char field_type, bool numeric_index, int key_length, char* key) {
  if (key == nullptr) return 1;
  if (!numeric_index) {
    if (key_length < 1 || key_length > kMaxKeyLength) return 1;
    size_t n = std::min(value.size(), static_cast<size_t>(key_length));
    std::memcpy(key, value.data(), n);
    std::memset(key + n, ' ', static_cast<size_t>(key_length) - n);
    return 0;
  }
  // make_key reads text up to a NUL; a field never holds more than 254 bytes.
  std::string text(value.substr(0, value.find('\0')));
  // The first byte picks the date or number path in make_key. Working in a local buffer leaves the
  // caller's key untouched when a date is refused.
  char out[8] = {field_type == 'D' ? 'D' : '\0'};
  if (make_key(text.c_str(), out) != 0) return 1;
  std::memcpy(key, out, sizeof out);
  return 0;
}

// A length that make_field_key refuses leaves the blanks in place, at the clamped length.
std::string character_key(std::string_view value, int key_length) {
  std::string key(static_cast<size_t>(std::clamp(key_length, 0, kMaxKeyLength)), ' ');
  make_field_key(value, 'C', false, key_length, key.data());
  return key;
}

int db_read_by_key(TableHandle t, IndexHandle x, const char* key, char* image, uint8_t* deleted) {
  uint32_t count = 0;
  if (db_count(t, &count) != DB_OK) return DB_FAIL;
  if (ndx_info(x, nullptr, nullptr) != DB_OK) return DB_FAIL;
  int32_t record = 0;
  // The three ways of not finding the key are reported as the one result NDX_EMPTY.
  switch (ndx_find(x, key, &record)) {
    case DB_OK: break;
    case NDX_EMPTY: case NDX_NOT_FOUND: case NDX_AFTER_LAST: return NDX_EMPTY;
    default: return DB_FAIL;
  }
  // Checked before the cast below, which would turn a negative number into a huge record number.
  if (record <= 0) return NDX_BAD_RECORD;
  switch (db_read(t, static_cast<uint32_t>(record), image, deleted)) {
    case DB_OK: return DB_OK;
    case DB_RANGE: return NDX_BAD_RECORD;
    case DB_WRITE: return DB_WRITE;
    default: return DB_FAIL;
  }
}

// Updates the record the key leads to, or appends a new one and then adds its key.
int db_write_by_key(TableHandle t, IndexHandle x, const char* key, const char* image) {
  uint32_t count = 0;
  if (db_count(t, &count) != DB_OK) return DB_FAIL;
  if (ndx_info(x, nullptr, nullptr) != DB_OK) return DB_FAIL;
  int32_t record = 0;
  switch (ndx_find(x, key, &record)) {
    case DB_OK: {
      // A record number above the table's count means index and table
      // disagree; record number 0 is refused by the update itself.
      uint32_t number = static_cast<uint32_t>(record);
      if (number > count) return NDX_BAD_RECORD;
      int r = db_update(t, number, image);
      if (r == DB_OK) r = db_flush(t);
      return r == DB_OK ? DB_OK : r == DB_WRITE ? DB_WRITE : DB_FAIL;
    }
    case NDX_EMPTY: case NDX_NOT_FOUND: case NDX_AFTER_LAST: break;
    default: return DB_FAIL;
  }
  // The record is appended and flushed before its key is added, so the index is not given a number
  // whose record failed to be written.
  int r = db_append(t, count + 1, image);
  if (r == DB_OK) r = db_flush(t);
  if (r != DB_OK) {
    db_take_back(t, count);
    return r == DB_WRITE ? DB_WRITE : DB_FAIL;
  }
  r = ndx_add(x, key, static_cast<int32_t>(count + 1));
  if (r == DB_OK) r = ndx_flush(x);
  if (r != DB_OK) db_take_back(t, count);
  return r;
}

int db_store_by_key(TableHandle t, IndexHandle x, const char* key, const char* image, bool overwrite,
                    uint32_t* record) {
  uint32_t count = 0;
  if (db_count(t, &count) != DB_OK || key == nullptr || image == nullptr) return DB_FAIL;
  if (int r = ndx_lock(x); r != DB_OK) return r;
  // Once the index is locked, each return must pass through here or the lock stays held. An unlock
  // failure is reported only when the work itself succeeded.
  auto done = [&](int result) {
    const int unlocked = ndx_unlock(x);
    return result == DB_OK ? unlocked : result;
  };
  int32_t found = 0;
  switch (ndx_find(x, key, &found)) {
    case DB_OK: {
      if (!overwrite) return done(NDX_EXISTS);
      // The first count was taken before the index lock, so it may be older than the entry just
      // found.
      if (db_recount(t, &count) != DB_OK) return done(DB_FAIL);
      const uint32_t number = static_cast<uint32_t>(found);
      if (found <= 0 || number > count) return done(NDX_BAD_RECORD);
      int r = db_update(t, number, image);
      // The record reaches the file before the index lock is released.
      if (r == DB_OK) r = db_recount(t, &count);
      if (r != DB_OK) return done(r == DB_WRITE ? DB_WRITE : DB_FAIL);
      if (record) *record = number;
      return done(DB_OK);
    }
    case NDX_EMPTY: case NDX_NOT_FOUND: case NDX_AFTER_LAST: break;
    default: return done(DB_FAIL);
  }
  uint32_t number = 0;
  if (int r = db_append_shared(t, image, &number); r != DB_OK) return done(r);
  // A key that cannot be added or written takes the record back.
  int r = ndx_add(x, key, static_cast<int32_t>(number));
  if (r == DB_OK) r = ndx_flush(x);
  if (r != DB_OK) {
    // The argument is the last record to keep, hence one below the number just appended.
    db_take_back(t, number - 1);
    return done(r);
  }
  if (record) *record = number;
  return done(DB_OK);
}
