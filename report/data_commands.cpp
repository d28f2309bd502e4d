// Data binding: SET DATA, SET INDEX, SET CARRIER, ORGANIZE and SELECT.
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/dos.h"
#include "report/internal.h"

namespace report_detail {

namespace {

// A table whose records or field list exceed what a run holds is refused.
const char* const kTooLarge = "\nDATA File Too Large!\n";

// Opens a table: 0, 1 when it cannot be opened, 2 when its records or
// fields do not fit the run's record and field list.
int open_table(const char* name, DbTable& t) {
  if (t.open(name) != DB_OK) return 1;
  // The run's record buffers hold kReportRecordMax bytes and one more, so a record of exactly 4000
  // bytes still fits. An oversized table is closed again, which keeps the later is_open() tests
  // false after a refusal.
  if (t.data_length() > kReportRecordMax || t.fields().size() > kReportMaxFields) {
    t.close();
    return 2;
  }
  return 0;
}

}  // namespace

// The bounds are kept as two records in the layout of the data table, so each text goes to the
// place its field has in a parcel record. OFF blanks both records. Without an open table the
// arguments are still read, which moves the script position past them, but nothing is stored.
void cmd_select(Ctx& cx) {
  if (!word_or_fail(cx, cx.run.word, "\nBad SELECT Command!\n")) return;
  char a[kItemMax + 1], field[kItemMax + 1], op[kItemMax + 1], low[kItemMax + 1], high[kItemMax + 1];
  SelectionBounds& sel = cx.run.select;
  const DataSlot& ds = cx.run.data;
  if (current_is(cx, "OFF")) {
    std::memset(sel.low, ' ', kReportRecordMax);
    std::memset(sel.high, ' ', kReportRecordMax);
  } else if (current_is(cx, "FOR")) {
    // The words in a and op are read only to step over them; their text is not checked.
    if (!word(cx, a) || !word(cx, field) || !word(cx, op)) {
      fail(cx, "\nBad SELECT FOR Command!\n");
      return;
    }
    if (!quoted(cx, low)) {
      fail(cx, "\nBad SELECT FOR TEXT String!\n");
      return;
    }
    upper_in_place(field);
    if (ds.table.is_open()) {
      // A text that cannot be stored gives a message only. Unlike the syntax errors above, it does
      // not end the run.
      if (put_field(field, 'l', low, ds.fields, sel.low) != 0) show(cx, "\nSELECT DATA not stored!\n");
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
    // op is reused for the word between the two texts, since its first value is no longer needed.
    if (!word_or_fail(cx, op, bad)) return;
    if (!quoted(cx, high)) {
      fail(cx, bad_text);
      return;
    }
    upper_in_place(field);
    if (ds.table.is_open()) {
      if (put_field(field, 'l', low, ds.fields, sel.low) != 0) show(cx, "\nSELECT DATA not stored!\n");
      if (put_field(field, 'l', high, ds.fields, sel.high) != 0) show(cx, "\nSELECT DATA not stored!\n");
    }
  }
}

// Binds the run to a table and loads the run's own record. Both words are read before the old
// table is closed, and the bounds are cleared because their layout belongs to the table being
// replaced.
void set_data(Ctx& cx) {
  char tmp[kItemMax + 1], name[kItemMax + 1];
  if (!word_or_fail(cx, tmp, "\nBad SET DATA TO Command!\n")) return;
  if (!word_or_fail(cx, name, "\nBad SET DATA Command!\n")) return;
  close_data(cx);
  // The caller may name the table every run works on (a reprint from the
  // history instead of the table the script names).
  const std::string table = cx.io.data_table.empty() ? std::string(name) : cx.io.data_table;
  DataSlot& ds = cx.run.data;
  if (int rc = open_table(table.c_str(), ds.table); rc != 0) {
    fail_because(cx, rc == 2 ? kTooLarge : "\nSET DATA not found!\n",
                 table + (rc == 2 ? ": records too long for a report" : ": cannot be opened"));
    return;
  }
  // Set only after a successful open, so the outcome names the table in use, which may be the
  // caller's and not the script's.
  cx.run.outcome.table = table;
  ds.fields = ds.table.fields();
  std::memset(ds.record, ' ', kReportRecordMax);
  std::memset(cx.run.select.low, ' ', kReportRecordMax);
  std::memset(cx.run.select.high, ' ', kReportRecordMax);
  const uint32_t n = ds.table.count();
  ds.record_count = n;
  uint8_t deleted = 0;
  // Record numbers start at 1: with 3 records, 1 to 3 are read, while 0 and 4 fail before any
  // read. The test against 1 comes first, so a negative number never reaches the unsigned cast.
  // The deleted flag is not looked at, so it does not keep a record out.
  if (cx.run.record < 1 || static_cast<uint32_t>(cx.run.record) > n ||
      ds.table.read(static_cast<uint32_t>(cx.run.record), ds.record, &deleted) != DB_OK) {
    fail_because(cx, "\nNo Data in File!\n",
                 table + ": no record " + std::to_string(cx.run.record) + " (" + std::to_string(n) + " records)");
  }
}

// The file this run built for "ORGANIZE" under the name `name` (any case),
// or empty.
std::string organized_file(const Ctx& cx, const char* name) {
  const std::string path = dos_path(name);
  for (const ReportRun::TempIndex& t : cx.run.temp_indexes)
    if (dos_path(t.name) == path) return t.file;
  return {};
}

// The file "ORGANIZE" builds an index under: in the folder the script
// names, under a name of this run's own, so that desks running one script
// never take each other's index nor a file that is there.  The name is that
// of the file layer's temporary files, which go when their process ended.
std::string organize_name(const char* name) {
  static unsigned counter = 0;
  const std::string given(name);
  const size_t cut = given.find_last_of("\\/:");
  return given.substr(0, cut == std::string::npos ? 0 : cut + 1) + ".vok-" + std::to_string(::getpid()) + "-x" +
         std::to_string(++counter) + ".NDX";
}

void set_index(Ctx& cx) {
  char tmp[kItemMax + 1], name[kItemMax + 1];
  if (!word_or_fail(cx, tmp, "\nBad SET INDEX TO Command!\n")) return;
  if (!word_or_fail(cx, name, "\nBad SET INDEX Command!\n")) return;
  if (!cx.run.data.table.is_open()) {
    fail(cx, "\nData File Not SET!\n");
    return;
  }
  cx.run.data.index.close();
  const std::string file = organized_file(cx, name);
  if (cx.run.data.index.open((file.empty() ? std::string(name) : file).c_str()) != DB_OK)
    fail_because(cx, "\nINDEX not found!\n", std::string(name) + ": cannot be opened");
}

// Copies the sender's fields of one carrier into script variables. It borrows the field list and
// record buffer of the data slot, so it is refused while a data table is open; otherwise the
// parcel record would be overwritten. The carrier table itself is opened in a local, which leaves
// the slot free for a later SET DATA.
void set_carrier(Ctx& cx) {
  DataSlot& ds = cx.run.data;
  if (ds.table.is_open()) {
    fail(cx, "\nDATA SET...Cannot SET CARRIER!\n");
    return;
  }
  char code[kItemMax + 1];
  if (!word_or_fail(cx, code, "\nBad CARRIER Name!\n")) return;
  DbTable t;
  if (int rc = open_table("VOKCAR.DBF", t); rc != 0) {
    fail_because(cx, rc == 2 ? kTooLarge : "\nCARRIER Data not found!\n",
                 rc == 2 ? "VOKCAR.DBF: records too long for a report" : "VOKCAR.DBF: cannot be opened");
    return;
  }
  DbIndex x;
  if (x.open("VOKCAR.NDX") != DB_OK) {
    fail_because(cx, "\nCARRIER Index not found!\n", "VOKCAR.NDX: cannot be opened");
    return;
  }
  ds.fields = t.fields();
  upper_in_place(code);
  // A code longer than the index's keys is in no key.
  char key[kMaxKeyLength + 1] = {};
  // The length test runs first, so with a key length of 3 a code of four letters is refused
  // without building a key. A numeric index skips that test.
  bool ok = (x.numeric() || static_cast<int>(std::strlen(code)) <= x.key_length()) &&
            make_field_key(code, 'N', x.numeric(), x.key_length(), key) == 0;
  uint8_t deleted = 0;
  if (!ok || db_read_by_key(t.handle(), x.handle(), key, ds.record, &deleted) != DB_OK) {
    fail_because(cx, "\nCARRIER not found!\n", std::string("VOKCAR.DBF: no carrier ") + code);
    return;
  }
  struct Copy { const char* name; int width; };
  static const Copy copies[] = {{"SNUMBER", 10}, {"SNAME", 32}, {"SADDRESS", 32},
                                {"SCITY", 22},   {"SSTATE", 2}, {"SZIP", 10}};
  for (const Copy& c : copies) {
    std::string value;
    if (get_data(cx, c.name, c.width, value) != 0) {
      fail_because(cx, ("\n" + std::string(c.name) + " not found!\n").c_str(),
                   std::string("VOKCAR.DBF: no field ") + c.name);
      // The remaining fields are still tried, so one pass reports each field that is missing,
      // although the error flag is already set.
      continue;
    }
    if (put_var(cx, c.name, value.c_str()) != 0) fail(cx, ("\n" + std::string(c.name) + " variable not stored!\n").c_str());
  }
}

void cmd_organize(Ctx& cx) {
  DataSlot& ds = cx.run.data;
  if (!ds.table.is_open()) {
    fail(cx, "\nNo DATA to INDEX!\n");
    return;
  }
  ds.index.close();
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
  // The index is temporary and removed at the end of the run: it is built
  // under a name of the run's own (built again when the run names it again).
  std::string file = organized_file(cx, name);
  const bool own = !file.empty();
  if (!own) file = organize_name(name);
  if (ndx_create(file.c_str(), fd.name, fd.width, fd.type) != DB_OK) {
    fail(cx, "\nUnable to create index!\n");
    return;
  }
  if (!own) cx.run.temp_indexes.push_back({name, file});
  if (ds.index.open(file.c_str()) != DB_OK) {
    fail(cx, "\nUnable to create index!\n");
    return;
  }
  const int key_length = ds.index.key_length();
  if (key_length < 1 || key_length > kMaxKeyLength) return;
  if (ds.record_count >= 1) {
    show(cx, "\nOrganizing Parcel Data...Please Standby\n");
    uint8_t deleted = 0;
    for (uint32_t rec = 1; !cx.run.halted; ++rec) {
      if (ds.table.read(rec, ds.record, &deleted) != DB_OK) break;
      charge(cx, fd.width);
      std::string v;
      get_data(cx, fd.name, fd.width, v);
      char key[kMaxKeyLength + 1] = {};
      if (make_field_key(v, fd.type, ds.index.numeric(), key_length, key) != 0) continue;
      ds.index.add(key, static_cast<int32_t>(rec));
    }
    // Later commands of the run work on the run's own record again, so a
    // store does not write another parcel's fields over it.
    if (cx.run.record >= 1) ds.table.read(static_cast<uint32_t>(cx.run.record), ds.record, &deleted);
  }
}

}  // namespace report_detail
