// Menu actions of the customer mode and the browse of every mode.
#include "shell/actions.h"

#include <cstring>
#include <string>

#include "dbase/table_face.h"
#include "desk/change_intent.h"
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
std::string customer_id(const ShellRun& r) { return current_record(r).text("CUSTID"); }

}  // namespace

void begin_add(ShellRun& r) {
  RecordPosition& p = r.state.record_position;
  refresh_window(win_stdscr);
  blank_record_image(r);
  p.count += 1;
  p.current = p.count;
  show_help_line(kEnterHelp);
}

bool drop_added(ShellRun& r) {
  RunState& s = r.state;
  s.entry = next_entry(s.entry, EntryEvent::add_dropped);
  const bool ends = s.day_input;
  if (ends) end_day_input(s);
  s.record_position.current = 0;
  s.record_position.count -= 1;
  show_record(s.record_position, s.screen_colour, s.work_mode, 0, r.field_count, r.fields, r.image);
  blank_record_image(r);
  return ends;
}

void begin_change() {
  refresh_window(win_stdscr);
  show_help_line(kUpdateHelp);
}

void blank_record_image(ShellRun& r) { std::memset(r.image, ' ', sizeof r.image); }

RecordView current_record(ShellRun& r) { return RecordView(r.field_list, r.image); }
RecordView current_record(const ShellRun& r) { return RecordView(r.field_list, r.image); }

bool open_for_store(const ShellRun& r, DeskRole role, DeskOpen* open, size_t image_size) {
  const DataPaths& p = r.paths;
  const int result =
      role == DeskRole::customers ? open_customers(p, open, image_size) : open_today(p, open, image_size);
  if (result == DESK_OK) return true;
  message_box(result == DESK_NO_TABLE || result == DESK_BAD_TABLE ? "Unable To Open Data" : "Unable To Open Index");
  return false;
}

StoreOutcome store_record(const ShellRun& r, DeskRole role, const char* failed, bool new_record) {
  StoreOutcome out;
  DeskOpen open;
  if (!open_for_store(r, role, &open)) return out;
  DbTable& t = open.table;
  DbIndex& x = open.index;
  const char* key_field = desk_file(role).indexes[0].field;
  char key[kMaxKeyLength];
  int result = make_field_key(current_record(r).text(key_field), 'C', x.numeric(), x.key_length(), key);
  if (result == 0)
    result = db_store_by_key(t.handle(), x.handle(), key, r.image, !new_record, &out.record);
  out.written = result == 0;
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

bool take_current_record(ShellRun& r, const std::string& table, RecordLock& lock) {
  RunState& s = r.state;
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

void take_stored_record(RunState& s, const StoreOutcome& out) {
  RecordPosition& p = s.record_position;
  if (!out.stored || out.record == 0) return;
  p.current = static_cast<int32_t>(out.record);
  p.count = static_cast<int32_t>(out.count);
  p.void_flag = false;
}

namespace {

// Voids a record that has been stored anew under another key; true when
// the void is on the disk.
bool void_replaced(const std::string& table, uint32_t record) {
  DbTable t;
  bool voided = t.open_fit(table.c_str(), kRecordImageSize) == DB_OK && t.remove(record) == DB_OK &&
                db_flush(t.handle()) == DB_OK;
  if (!voided) message_box("Deletion Failed");
  if (t.is_open() && t.close() != DB_OK) {
    message_box("DBF Close Failed");
    voided = false;
  }
  return voided && dos_flush(table);
}

// The record shown before a change form, read back into the record image.
void restore_before(ShellRun& r, const std::string& table, const RecordPosition& before) {
  RunState& s = r.state;
  s.record_position = before;
  DbTable t;
  if (t.open_fit(table.c_str(), kRecordImageSize) != DB_OK) {
    message_box("Unable To Open Data");
    return;
  }
  uint8_t deleted = 0;
  if (t.read(static_cast<uint32_t>(before.current), r.image, &deleted) == DB_OK)
    s.record_position.void_flag = deleted != 0;
  if (t.close() != DB_OK) message_box("DBF Close Failed");
}

}  // namespace

bool store_change(ShellRun& r, DeskRole role, bool rekeyed, const RecordPosition& before, const char* key_taken,
                  bool takes_back) {
  const std::string table = desk_table_path(r.paths, role);
  const uint32_t old_record = static_cast<uint32_t>(before.current);
  // Only a live old record can be left beside the new one.
  const bool noted = rekeyed && !before.void_flag;
  if (noted && desk_note_change(r.paths, role, old_record, r.image, kRecordImageSize) != DESK_OK) {
    message_box("Unable To Change");
    restore_before(r, table, before);
    return false;
  }
  // A new key another desk took meanwhile is not written over.
  const StoreOutcome out = store_record(r, role, "Unable To Change", rekeyed && !takes_back);
  if (out.key_taken) message_box(key_taken);
  // A store that wrote nothing leaves nothing to finish; one whose close
  // failed after the write keeps its note for the next start.
  if (noted && !out.written) desk_drop_change(r.paths, role, old_record);
  if (!out.stored) {
    if (rekeyed) restore_before(r, table, before);
    return false;
  }
  // A stored record is never void: the keyed store restores a void one.
  take_stored_record(r.state, out);
  if (rekeyed) r.state.pack_needed = true;
  // A void that failed keeps the note: the next start finishes it.
  if (noted && void_replaced(table, old_record)) desk_drop_change(r.paths, role, old_record);
  return true;
}

namespace {

StoreOutcome store_customer(const ShellRun& r, const char* failed, bool new_record) {
  return store_record(r, DeskRole::customers, failed, new_record);
}

// True when the loop ends: a form left in a day-input exchange ends it.
bool add_customer(ShellRun& r) {
  RunState& s = r.state;
  begin_add(r);
  if (edit_customer(s, s.record_position, 0, r.field_count, r.fields, r.image) != 0) return drop_added(r);
  s.record_position.void_flag = false;
  remember_last_parcel(s.last_parcel, r.field_count, r.fields, r.image);
  StoreOutcome out = store_customer(r, "Data Base Full!", true);
  // Another desk stored the ID since the form checked it: this customer is
  // not written over it; the form runs again from the ID with the rest kept.
  while (out.key_taken) {
    message_box("Previous ID");
    if (edit_customer(s, s.record_position, 0, r.field_count, r.fields, r.image) != 0) return drop_added(r);
    remember_last_parcel(s.last_parcel, r.field_count, r.fields, r.image);
    out = store_customer(r, "Data Base Full!", true);
  }
  take_stored_record(s, out);
  return false;
}

void change_customer(ShellRun& r) {
  RunState& s = r.state;
  if (s.record_position.current <= 0) return;
  RecordLock lock;
  if (!take_current_record(r, r.paths.customers, lock)) return;
  const std::string old_id = customer_id(r);
  const RecordPosition before = s.record_position;
  begin_change();
  // Left with Escape or gone through to the end, the form has put every
  // accepted field into the record image, and the record is stored as it is.
  edit_customer(s, s.record_position, 1, r.field_count, r.fields, r.image);
  remember_last_parcel(s.last_parcel, r.field_count, r.fields, r.image);
  store_change(r, DeskRole::customers, customer_id(r) != old_id, before, "Previous ID");
}

// True when the loop ends: a history run ends with its browse.
bool find(ShellRun& r) {
  RunState& s = r.state;
  if (s.record_position.count <= 0) return s.work_mode == 'H';
  refresh_window(win_stdscr);
  browse_records(s, s.record_position, s.work_mode, r.field_count, r.fields, r.image);
  return s.work_mode == 'H';
}

}  // namespace

bool run_action(ShellRun& r, int option) {
  if (option == kOptionFind) return find(r);
  switch (r.state.work_mode) {
    case 'C':
      if (option == kOptionAdd) return add_customer(r);
      if (option == kOptionChange) change_customer(r);
      return false;
    case 'T':
      return run_today_action(r, option);
    default:
      return false;
  }
}
