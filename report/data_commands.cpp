// Data binding: SET DATA, SET INDEX, SET CARRIER, ORGANIZE and SELECT.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "report/internal.h"

namespace report_detail {

namespace {

// A table whose records or field list exceed what a run holds is refused.
const char* const kTooLarge = "\nDATA File Too Large!\n";

// Opens a table and takes its field list: 0, 1 when it cannot be opened,
// 2 when its records or fields do not fit the run's record and field list.
int open_table(const char* name, TableHandle* t, uint8_t* count, FieldDescriptor* fields) {
  if (db_open(name, t) != DB_OK) return 1;
  uint16_t length = 0;
  uint8_t m = 0, d = 0, y = 0;
  if (db_info(*t, &length, &m, &d, &y, count, fields) != DB_OK) {
    db_close(*t);
    return 1;
  }
  if (length > kReportRecordMax || *count > kReportMaxFields) {
    db_close(*t);
    return 2;
  }
  return 0;
}

}  // namespace

void cmd_select(Ctx& cx) {
  if (!word_or_fail(cx, cx.run.word, "\nBad SELECT Command!\n")) return;
  char a[kItemMax + 1], field[kItemMax + 1], op[kItemMax + 1], low[kItemMax + 1], high[kItemMax + 1];
  SelectionBounds& sel = cx.run.select;
  const DataSlot& ds = cx.run.data;
  if (current_is(cx, "OFF")) {
    std::memset(sel.low, ' ', kReportRecordMax);
    std::memset(sel.high, ' ', kReportRecordMax);
  } else if (current_is(cx, "FOR")) {
    if (!word(cx, a) || !word(cx, field) || !word(cx, op)) {
      fail(cx, "\nBad SELECT FOR Command!\n");
      return;
    }
    if (!quoted(cx, low)) {
      fail(cx, "\nBad SELECT FOR TEXT String!\n");
      return;
    }
    upper_in_place(field);
    if (cx.run.data.table_open) {
      if (put_field(field, 'l', low, ds.field_count, ds.fields, sel.low) != 0) show(cx, "\nSELECT DATA not stored!\n");
    }
  } else if (current_is(cx, "RANGE")) {
    const char* bad = "\nBad SELECT RANGE Command!\n";
    const char* bad_text = "\nBad SELECT RANGE TEXT String!\n";
    if (!word(cx, a) || !word(cx, field) || !word(cx, op)) {
      fail(cx, bad);
      return;
    }
    if (!quoted(cx, low)) {
      fail(cx, bad_text);
      return;
    }
    if (!word_or_fail(cx, op, bad)) return;
    if (!quoted(cx, high)) {
      fail(cx, bad_text);
      return;
    }
    upper_in_place(field);
    if (cx.run.data.table_open) {
      if (put_field(field, 'l', low, ds.field_count, ds.fields, sel.low) != 0) show(cx, "\nSELECT DATA not stored!\n");
      if (put_field(field, 'l', high, ds.field_count, ds.fields, sel.high) != 0) show(cx, "\nSELECT DATA not stored!\n");
    }
  }
}

void set_data(Ctx& cx) {
  char tmp[kItemMax + 1], name[kItemMax + 1];
  if (!word_or_fail(cx, tmp, "\nBad SET DATA TO Command!\n")) return;
  if (!word_or_fail(cx, name, "\nBad SET DATA Command!\n")) return;
  close_data(cx);
  TableHandle t;
  uint8_t count = 0;
  static FieldDescriptor fields[256];
  int rc = open_table(name, &t, &count, fields);
  if (rc != 0) {
    fail(cx, rc == 2 ? kTooLarge : "\nSET DATA not found!\n");
    return;
  }
  DataSlot& ds = cx.run.data;
  ds.table = t;
  ds.table_open = true;
  ds.field_count = count;
  std::memcpy(ds.fields, fields, sizeof(FieldDescriptor) * count);
  std::memset(ds.record, ' ', kReportRecordMax);
  std::memset(cx.run.select.low, ' ', kReportRecordMax);
  std::memset(cx.run.select.high, ' ', kReportRecordMax);
  uint32_t n = 0;
  if (db_count(t, &n) != DB_OK) n = 0;
  ds.record_count = n;
  uint8_t deleted = 0;
  if (cx.run.record < 1 || static_cast<uint32_t>(cx.run.record) > n ||
      db_read(t, static_cast<uint32_t>(cx.run.record), ds.record, &deleted) != DB_OK) {
    fail(cx, "\nNo Data in File!\n");
  }
}

void set_index(Ctx& cx) {
  char tmp[kItemMax + 1], name[kItemMax + 1];
  if (!word_or_fail(cx, tmp, "\nBad SET INDEX TO Command!\n")) return;
  if (!word_or_fail(cx, name, "\nBad SET INDEX Command!\n")) return;
  if (!cx.run.data.table_open) {
    fail(cx, "\nData File Not SET!\n");
    return;
  }
  if (cx.run.data.index_open) ndx_close(cx.run.data.index);
  cx.run.data.index_open = false;
  IndexHandle x;
  if (ndx_open(name, &x) != DB_OK) {
    fail(cx, "\nINDEX not found!\n");
    return;
  }
  cx.run.data.index = x;
  cx.run.data.index_open = true;
}

void set_carrier(Ctx& cx) {
  if (cx.run.data.table_open) {
    fail(cx, "\nDATA SET...Cannot SET CARRIER!\n");
    return;
  }
  char code[kItemMax + 1];
  if (!word_or_fail(cx, code, "\nBad CARRIER Name!\n")) return;
  TableHandle t;
  uint8_t count = 0;
  static FieldDescriptor fields[256];
  int rc = open_table("VOKCAR.DBF", &t, &count, fields);
  if (rc != 0) {
    fail(cx, rc == 2 ? kTooLarge : "\nCARRIER Data not found!\n");
    return;
  }
  IndexHandle x;
  if (ndx_open("VOKCAR.NDX", &x) != DB_OK) {
    db_close(t);
    fail(cx, "\nCARRIER Index not found!\n");
    return;
  }
  bool ok = true;
  DataSlot& ds = cx.run.data;
  ds.field_count = count;
  std::memcpy(ds.fields, fields, sizeof(FieldDescriptor) * count);
  upper_in_place(code);
  // The key: the code blank-padded to the index's key length.
  int key_length = 0;
  bool numeric = false;
  char key[kMaxKeyLength + 1] = {};
  if (ok && ndx_info(x, &key_length, &numeric) == DB_OK && key_length >= 1 && key_length <= kMaxKeyLength) {
    if (numeric) {
      ok = make_key(code, key) == 0;
    } else if (static_cast<int>(std::strlen(code)) <= key_length) {
      std::memset(key, ' ', static_cast<size_t>(key_length));
      std::memcpy(key, code, std::strlen(code));
    } else {
      ok = false;
    }
  } else {
    ok = false;
  }
  uint8_t deleted = 0;
  if (!ok || db_read_by_key(t, x, key, ds.record, &deleted) != DB_OK) {
    ndx_close(x);
    db_close(t);
    fail(cx, "\nCARRIER not found!\n");
    return;
  }
  struct Copy { const char* name; int width; };
  static const Copy copies[] = {{"SNUMBER", 10}, {"SNAME", 32}, {"SADDRESS", 32},
                                {"SCITY", 22},   {"SSTATE", 2}, {"SZIP", 10}};
  for (const Copy& c : copies) {
    std::string value;
    if (get_data(cx, c.name, c.width, value) != 0) {
      fail(cx, ("\n" + std::string(c.name) + " not found!\n").c_str());
      continue;
    }
    if (put_var(cx, c.name, value.c_str()) != 0) fail(cx, ("\n" + std::string(c.name) + " variable not stored!\n").c_str());
  }
  ndx_close(x);
  db_close(t);
}

void cmd_organize(Ctx& cx) {
  if (!cx.run.data.table_open) {
    fail(cx, "\nNo DATA to INDEX!\n");
    return;
  }
  if (cx.run.data.index_open) ndx_close(cx.run.data.index);
  cx.run.data.index_open = false;
  char a[kItemMax + 1], b[kItemMax + 1], field[kItemMax + 1], c[kItemMax + 1], name[kItemMax + 1];
  if (!word_or_fail(cx, a, "\nBad INDEX ON Command!\n")) return;
  if (!word(cx, b) || !word(cx, field)) {
    fail(cx, "\nBad INDEX ON DATA Command!\n");
    return;
  }
  const FieldDescriptor* f = data_field(cx, field);
  if (!f) {
    show(cx, "\nINDEX DATA not found!\n");
    return;
  }
  FieldDescriptor fd = *f;
  if (!word(cx, c) || !word(cx, name)) {
    fail(cx, "\nBad INDEX Command!\n");
    return;
  }
  // The index is temporary and removed at the end of the run, so it must
  // never take the place of a file that is already there, unless that file
  // is an index this run built itself.
  const std::string path = dos_path(name);
  bool own = false;
  for (const std::string& t : cx.run.temp_indexes) own = own || dos_path(t) == path;
  if ((!own && dos_exists(name)) || ndx_create(name, fd.name, fd.width, fd.type) != DB_OK) {
    fail(cx, "\nUnable to create index!\n");
    return;
  }
  if (!own) cx.run.temp_indexes.push_back(name);
  IndexHandle x;
  if (ndx_open(name, &x) != DB_OK) {
    fail(cx, "\nUnable to create index!\n");
    return;
  }
  cx.run.data.index = x;
  cx.run.data.index_open = true;
  int key_length = 0;
  bool numeric = false;
  if (ndx_info(x, &key_length, &numeric) != DB_OK || key_length < 1 || key_length > kMaxKeyLength) return;
  if (cx.run.data.record_count >= 1) {
    show(cx, "\nOrganizing Parcel Data...Please Standby\n");
    uint8_t deleted = 0;
    for (uint32_t rec = 1; !cx.run.halted; ++rec) {
      if (db_read(cx.run.data.table, rec, cx.run.data.record, &deleted) != DB_OK) break;
      charge(cx, fd.width);
      std::string v;
      get_data(cx, fd.name, fd.width, v);
      char key[kMaxKeyLength + 16] = {};
      if (numeric) {
        key[0] = fd.type == 'D' ? 'D' : 0;
        if (make_key(v.c_str(), key) != 0) continue;
      } else {
        std::memset(key, ' ', static_cast<size_t>(key_length));
        std::memcpy(key, v.data(), std::min(v.size(), static_cast<size_t>(key_length)));
      }
      ndx_add(x, key, static_cast<int32_t>(rec));
    }
    // Later commands of the run work on the run's own record again, so a
    // store does not write another parcel's fields over it.
    if (cx.run.record >= 1) db_read(cx.run.data.table, static_cast<uint32_t>(cx.run.record), cx.run.data.record, &deleted);
  }
}

}  // namespace report_detail
