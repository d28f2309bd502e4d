// Fields of the data slot, variables, and the values commands take from them.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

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

}  // namespace

const FieldDescriptor* variable(Ctx& cx, const char* name) {
  return find_field(name, cx.run.vars.count, cx.run.vars.fields);
}

const FieldDescriptor* data_field(Ctx& cx, const char* name) {
  return find_field(name, cx.run.data.field_count, cx.run.data.fields);
}

int get_var(Ctx& cx, const char* name, int32_t len, std::string& out) {
  char buf[256];
  int rc = get_field(name, clamp_length(len), buf, cx.run.vars.count, cx.run.vars.fields, cx.run.vars.record);
  out = buf;
  return rc;
}

int get_data(Ctx& cx, const char* name, int32_t len, std::string& out) {
  char buf[256];
  int rc = get_field(name, clamp_length(len), buf, cx.run.data.field_count, cx.run.data.fields, cx.run.data.record);
  out = buf;
  return rc;
}

int put_var(Ctx& cx, const char* name, const char* value) {
  return put_field(name, 'l', value, cx.run.vars.count, cx.run.vars.fields, cx.run.vars.record);
}

int put_data(Ctx& cx, const char* name, const char* value) {
  return put_field(name, 'l', value, cx.run.data.field_count, cx.run.data.fields, cx.run.data.record);
}

// db_update also clears a deletion mark, so a store makes a voided parcel
// active again.
int write_back(Ctx& cx) {
  if (!cx.run.data.table_open || cx.run.record < 1) return 1;
  return db_update(cx.run.data.table, static_cast<uint32_t>(cx.run.record), cx.run.data.record) == DB_OK ? 0 : 1;
}

void close_data(Ctx& cx) {
  if (cx.run.data.index_open) ndx_close(cx.run.data.index);
  cx.run.data.index_open = false;
  if (cx.run.data.table_open) db_close(cx.run.data.table);
  cx.run.data.table_open = false;
}

// Decimal number of a value as get_field gives it: [sign] digits [. digits]
// [exponent]; anything else ends it, no digits give 0.
double decimal_value(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  const char* p = s;
  std::string t;
  if (*p == '+' || *p == '-') t += *p++;
  bool digits = false;
  while (std::isdigit(static_cast<unsigned char>(*p))) t += *p++, digits = true;
  if (*p == '.') {
    t += *p++;
    while (std::isdigit(static_cast<unsigned char>(*p))) t += *p++, digits = true;
  }
  if (!digits) return 0.0;
  if ((*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    std::string e = "e";
    if (*q == '+' || *q == '-') e += *q++;
    if (std::isdigit(static_cast<unsigned char>(*q))) {
      while (std::isdigit(static_cast<unsigned char>(*q)) && e.size() < 8) e += *q++;
      t += e;
    }
  }
  return std::strtod(t.c_str(), nullptr);
}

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
