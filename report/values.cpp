// Fields of the data slot, variables, and the values commands take from them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "dbase/number.h"
#include "report/internal.h"
#include "screen/text.h"

namespace report_detail {

namespace {

const FieldDescriptor* find_field(const char* name, int count, const FieldDescriptor* fields) {
  for (int i = 0; i < count; ++i) {
    if (std::strncmp(fields[i].name, name, 10) == 0 && std::strlen(name) <= 10) return &fields[i];
  }
  return nullptr;
}

int clamp_length(int32_t w) { return w < 1 ? 1 : (w > 253 ? 253 : static_cast<int>(w)); }

// std::string faces of the shared text routines, which work in place.
std::string with_text_routine(const std::string& v, size_t room, void (*routine)(char*, int), int width) {
  std::vector<char> buf(std::max(v.size(), room) + 1, '\0');
  std::memcpy(buf.data(), v.data(), v.size());
  routine(buf.data(), width);
  return buf.data();
}

// A variable name as it is stored: cut to the 10 characters of a field
// name, so every use of a longer name finds the variable it declared.
struct VariableName {
  char text[11];
  explicit VariableName(const char* name) {
    std::strncpy(text, name, 10);
    text[10] = 0;
  }
};

}  // namespace

const FieldDescriptor* variable(Ctx& cx, const char* name) {
  return find_field(VariableName(name).text, cx.run.vars.count, cx.run.vars.fields);
}

const FieldDescriptor* data_field(Ctx& cx, const char* name) {
  const FieldList& list = cx.run.data.fields;
  int i = list.find(name);
  return i < 0 ? nullptr : &list.fields[static_cast<size_t>(i)];
}

int get_var(Ctx& cx, const char* name, int32_t len, std::string& out) {
  char buf[256];
  int rc = get_field(VariableName(name).text, clamp_length(len), buf, cx.run.vars.count, cx.run.vars.fields,
                     cx.run.vars.record);
  out = buf;
  return rc;
}

int get_data(Ctx& cx, const char* name, int32_t len, std::string& out) {
  char buf[256];
  int rc = get_field(name, clamp_length(len), buf, cx.run.data.fields, cx.run.data.record);
  out = buf;
  return rc;
}

int put_var(Ctx& cx, const char* name, const char* value) {
  return put_field(VariableName(name).text, 'l', value, cx.run.vars.count, cx.run.vars.fields, cx.run.vars.record);
}

int put_data(Ctx& cx, const char* name, const char* value) {
  return put_field(name, 'l', value, cx.run.data.fields, cx.run.data.record);
}

// Under the record's lock the record is read again from the file and only
// the field is changed, so a field another desk stored in it meanwhile is
// kept; the record reaches the file before the lock goes.  db_update also
// clears a deletion mark, so a store makes a voided parcel active again.
int store_field(Ctx& cx, const char* name, const char* value) {
  DataSlot& ds = cx.run.data;
  if (!ds.table.is_open() || cx.run.record < 1) {
    put_data(cx, name, value);
    return 1;
  }
  const TableHandle t = ds.table.handle();
  const uint32_t record = static_cast<uint32_t>(cx.run.record);
  if (db_lock_record(t, record) != DB_OK) return 1;
  uint32_t count = 0;
  uint8_t deleted = 0;
  bool ok = db_recount(t, &count) == DB_OK && ds.table.read(record, ds.record, &deleted) == DB_OK &&
            put_data(cx, name, value) == 0 && ds.table.update(record, ds.record) == DB_OK &&
            db_recount(t, &count) == DB_OK;
  db_unlock_record(t, record);
  return ok ? 0 : 1;
}

void close_data(Ctx& cx) {
  cx.run.data.index.close();
  cx.run.data.table.close();
}

// Decimal number of a value as get_field gives it: [sign] digits [. digits]
// [exponent]; anything else ends it, no digits give 0.
double decimal_value(std::string_view s) { return read_number(s, {.skip_tabs = true, .exponent = true}).value; }

int16_t to_int16(int32_t v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

std::string trim_right_text(const std::string& v) {
  return with_text_routine(v, 0, [](char* s, int) { trim_right(s); }, 0);
}

// Blank-stripped value padded with blanks on the right to exactly `width`
// characters, a longer value cut at the width.
std::string left_justified(const std::string& v, int width) {
  return with_text_routine(v, static_cast<size_t>(width), left_justify, width);
}

// Blank-stripped value padded on the left; a longer value keeps its last
// `width` characters.
std::string right_justified(const std::string& v, int width) {
  return with_text_routine(v, static_cast<size_t>(width), right_justify, width);
}

}  // namespace report_detail
