// Menu actions of the customer mode and the browse of every mode.
#include "shell/actions.h"

#include <cstring>
#include <string>

#include "dbase/table_face.h"
#include "desk/desk.h"
#include "parcels/browse.h"
#include "parcels/customer_screen.h"
#include "parcels/display.h"
#include "platform/dos.h"
#include "screen/screen.h"
#include "shell/main_loop.h"
#include "shell/pack.h"
#include "shell/run.h"
#include "shell/today_actions.h"

namespace {

const char* const kEnterHelp =
    "Enter information.  Press \x11\xC4\xD9 to move forward and Shift \xDE\x11\xC4 to move back.";
const char* const kUpdateHelp =
    "Update information.  Press \x11\xC4\xD9 to move forward and Shift \xDE\x11\xC4 to move back.";

// The customer ID of the record image.
std::string customer_id() { return current_record().text("CUSTID"); }

}  // namespace

void begin_add() {
  RecordPosition& p = run_state.record_position;
  refresh_window(win_stdscr);
  blank_record_image();
  p.count += 1;
  p.current = p.count;
  show_help_line(kEnterHelp);
}

bool drop_added() {
  RunState& s = run_state;
  ShellRun& r = shell_run;
  s.entry = next_entry(s.entry, EntryEvent::add_dropped);
  const bool ends = s.day_input;
  if (ends) end_day_input();
  s.record_position.current = 0;
  s.record_position.count -= 1;
  show_record(s.record_position, s.screen_colour, s.work_mode, 0, r.field_count, r.fields, r.image);
  blank_record_image();
  return ends;
}

void begin_change() {
  refresh_window(win_stdscr);
  show_help_line(kUpdateHelp);
}

void blank_record_image() { std::memset(shell_run.image, ' ', sizeof shell_run.image); }

RecordView current_record() { return RecordView(shell_run.field_list, shell_run.image); }

bool open_for_store(DeskRole role, DeskOpen* open, size_t image_size) {
  const DataPaths& p = shell_run.paths;
  const int result =
      role == DeskRole::customers ? open_customers(p, open, image_size) : open_today(p, open, image_size);
  if (result == DESK_OK) return true;
  message_box(result == DESK_NO_TABLE || result == DESK_BAD_TABLE ? "Unable To Open Data" : "Unable To Open Index");
  return false;
}

StoreOutcome store_record(DeskRole role, const char* failed, bool new_record) {
  const ShellRun& r = shell_run;
  StoreOutcome out;
  DeskOpen open;
  if (!open_for_store(role, &open)) return out;
  DbTable& t = open.table;
  DbIndex& x = open.index;
  const char* key_field = desk_file(role).indexes[0].field;
  char key[kMaxKeyLength];
  int result = make_field_key(current_record().text(key_field), 'C', x.numeric(), x.key_length(), key);
  if (result == 0)
    result = db_store_by_key(t.handle(), x.handle(), key, r.image, !new_record, &out.record);
  out.key_taken = result == NDX_EXISTS;
  if (result == DB_LOCKED)
    message_box("Record In Use");
  else if (result != 0 && !out.key_taken)
    message_box(failed);
  if (db_recount(t.handle(), &out.count) != 0) out.count = t.count();
  if (x.close() != 0) message_box("NDX Close Failed");
  if (t.close() != 0) {
    message_box("DBF Close Failed");
    return out;
  }
  out.stored = result == 0;
  // The keyed store has written record, count and key; they reach the
  // disk before a label is printed for the record or the form goes on.
  if (out.stored) {
    dos_flush(desk_table_path(r.paths, role));
    dos_flush(desk_index_path(r.paths, role, 0));
  }
  return out;
}

bool take_current_record(const std::string& table, RecordLock& lock) {
  RunState& s = run_state;
  ShellRun& r = shell_run;
  const uint32_t record = static_cast<uint32_t>(s.record_position.current);
  if (lock.take(table.c_str(), record) == DB_LOCKED) {
    message_box("Record In Use");
    return false;
  }
  DbTable t;
  if (t.open_fit(table.c_str(), kRecordImageSize) == DB_OK) {
    uint8_t deleted = 0;
    if (t.read(record, r.image, &deleted) == DB_OK) s.record_position.void_flag = deleted != 0;
    s.record_position.count = static_cast<int32_t>(t.count());
    t.close();
  }
  return true;
}

void take_stored_record(const StoreOutcome& out) {
  RecordPosition& p = run_state.record_position;
  if (!out.stored || out.record == 0) return;
  p.current = static_cast<int32_t>(out.record);
  p.count = static_cast<int32_t>(out.count);
  p.void_flag = false;
}

namespace {

// Voids a record that has been stored anew under another key.
void void_replaced(const std::string& table, uint32_t record) {
  DbTable t;
  const bool voided = t.open_fit(table.c_str(), kRecordImageSize) == DB_OK && t.remove(record) == DB_OK &&
                      db_flush(t.handle()) == DB_OK;
  if (!voided) message_box("Deletion Failed");
  if (t.is_open() && t.close() != DB_OK) message_box("DBF Close Failed");
  if (voided) dos_flush(table);
}

// The record shown before a change form, read back into the record image.
void restore_before(const std::string& table, const RecordPosition& before) {
  RunState& s = run_state;
  s.record_position = before;
  DbTable t;
  if (t.open_fit(table.c_str(), kRecordImageSize) != DB_OK) {
    message_box("Unable To Open Data");
    return;
  }
  uint8_t deleted = 0;
  if (t.read(static_cast<uint32_t>(before.current), shell_run.image, &deleted) == DB_OK)
    s.record_position.void_flag = deleted != 0;
  if (t.close() != DB_OK) message_box("DBF Close Failed");
}

}  // namespace

bool store_change(DeskRole role, bool rekeyed, const RecordPosition& before, const char* key_taken,
                  bool takes_back) {
  const std::string table = desk_table_path(shell_run.paths, role);
  // A new key another desk took meanwhile is not written over.
  const StoreOutcome out = store_record(role, "Unable To Change", rekeyed && !takes_back);
  if (out.key_taken) message_box(key_taken);
  if (!out.stored) {
    if (rekeyed) restore_before(table, before);
    return false;
  }
  // A stored record is never void: the keyed store restores a void one.
  take_stored_record(out);
  if (rekeyed) {
    run_state.pack_needed = true;
    if (!before.void_flag) void_replaced(table, static_cast<uint32_t>(before.current));
  }
  return true;
}

namespace {

StoreOutcome store_customer(const char* failed, bool new_record) {
  return store_record(DeskRole::customers, failed, new_record);
}

// True when the loop ends: a form left in a day-input exchange ends it.
bool add_customer() {
  ShellRun& r = shell_run;
  begin_add();
  if (edit_customer(run_state, run_state.record_position, 0, r.field_count, r.fields, r.image) != 0) return drop_added();
  run_state.record_position.void_flag = false;
  remember_last_parcel(run_state.last_parcel, r.field_count, r.fields, r.image);
  StoreOutcome out = store_customer("Data Base Full!", true);
  // Another desk stored the ID since the form checked it: this customer is
  // not written over it; the form runs again from the ID with the rest kept.
  while (out.key_taken) {
    message_box("Previous ID");
    if (edit_customer(run_state, run_state.record_position, 0, r.field_count, r.fields, r.image) != 0)
      return drop_added();
    remember_last_parcel(run_state.last_parcel, r.field_count, r.fields, r.image);
    out = store_customer("Data Base Full!", true);
  }
  take_stored_record(out);
  return false;
}

void change_customer() {
  RunState& s = run_state;
  ShellRun& r = shell_run;
  if (s.record_position.current <= 0) return;
  RecordLock lock;
  if (!take_current_record(shell_run.paths.customers, lock)) return;
  const std::string old_id = customer_id();
  const RecordPosition before = s.record_position;
  begin_change();
  // Left with Escape or gone through to the end, the form has put every
  // accepted field into the record image, and the record is stored as it is.
  edit_customer(run_state, run_state.record_position, 1, r.field_count, r.fields, r.image);
  remember_last_parcel(s.last_parcel, r.field_count, r.fields, r.image);
  store_change(DeskRole::customers, customer_id() != old_id, before, "Previous ID");
}

// True when the loop ends: a history run ends with its browse.
bool find() {
  RunState& s = run_state;
  ShellRun& r = shell_run;
  if (s.record_position.count <= 0) return s.work_mode == 'H';
  refresh_window(win_stdscr);
  browse_records(s, s.record_position, s.work_mode, r.field_count, r.fields, r.image);
  return s.work_mode == 'H';
}

}  // namespace

bool run_action(int option) {
  if (option == kOptionFind) return find();
  switch (run_state.work_mode) {
    case 'C':
      if (option == kOptionAdd) return add_customer();
      if (option == kOptionChange) change_customer();
      return false;
    case 'T':
      return run_today_action(option);
    default:
      return false;
  }
}
