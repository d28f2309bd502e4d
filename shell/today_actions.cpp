// Menu actions of the today mode.
#include "shell/today_actions.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dbase/number.h"
#include "dbase/table_face.h"
#include "parcels/display.h"
#include "parcels/entry_form.h"
#include "parcels/invoice.h"
#include "parcels/labels.h"
#include "parcels/records.h"
#include "parcels/today_list.h"
#include "parcels/tracking_accounts.h"
#include "rating/rating.h"
#include "report/report.h"
#include "platform/dos.h"
#include "screen/screen.h"
#include "shell/actions.h"
#include "shell/day_end_lock.h"
#include "shell/main_loop.h"
#include "shell/run.h"
#include "tools/vokday/day_end.h"

namespace {

std::string invoice_key(const ShellRun& r) {
  return character_key(current_record(r).text("INVOICE"), kInvoiceKeyLength);
}

StoreOutcome store_parcel(const ShellRun& r, const char* failed, bool new_record) {
  return store_record(r, DeskRole::today, failed, new_record);
}

// The charges of the record as the day-input total counts them.
double record_charges(const ShellRun& r) {
  const RecordView record = current_record(r);
  double sum = 0;
  for (const char* name : {"CHARGES", "DV_CHARGE", "CT_CHARGE", "AOD_CHARGE", "COD_CHARGE"})
    sum += record.number(name);
  return sum;
}

// Runs the label scripts of the record: those the label flags ask for, or
// the one the operator picks in the Print menu.
void print_labels(ShellRun& r) {
  RunState& s = r.state;
  if (s.record_position.current <= 0) return;
  LabelFlags& flags = s.label_flags;
  const bool by_flags = any_label_requested(flags);
  int choice = -1;
  if (!by_flags) {
    static const char* const kPrint[] = {"Standard     ", "Custom       ", "Other        ", "Tag (COD)    ",
                                         "Quit         "};
    choice = options_box(kPrint, 4, "Print");
  }
  if (WindowPtr all{win_new(0, 0, 0, 0)}) {
    win_clear(all.get());
    refresh_window(all.get());
  }
  const RecordView record = current_record(r);
  const bool cod = record.number("COD_AMOUNT") > 0;
  // A label whose printer output could not be handed over would otherwise
  // vanish with the report's console line when the screen comes back.
  const bool not_printed =
      run_label_scripts(flags, choice, record.text("SHIPPED"), cod, s.record_position.current);
  if (by_flags) flags = LabelFlags{};
  refresh_window(win_stdscr);
  if (not_printed) message_box("Label Not Printed!");
}

// A parcel without a tracker gets the next number of its carrier's
// tracking account, when the desk has one; it is stored with the parcel,
// so its labels print it.  A parcel whose number cannot be had is saved
// without one after a message.
void give_tracker(ShellRun& r) {
  const RecordView record = current_record(r);
  if (!record.text("TRACKER").empty()) return;
  std::string tracker;
  switch (next_tracker(r.paths.dir + kTrackingAccountsName, record.text("SHIPPED"), tracker)) {
    case kTrackerGiven:
      record.put("TRACKER", tracker);
      return;
    case kTrackerLocked: message_box("Tracking Account In Use"); return;
    case kTrackerFailed: message_box("No Tracking Number"); return;
    default: return;
  }
}

// True when the main loop ends (the end of a day-input exchange).
bool add_parcel(ShellRun& r) {
  RunState& s = r.state;
  begin_add(r);
  if (enter_parcel(s, kFormAdd, r.field_count, r.fields, r.image) != 0) return drop_added(r);
  s.record_position.void_flag = false;
  remember_last_parcel(s.last_parcel, r.field_count, r.fields, r.image);
  give_tracker(r);
  rate_parcel(r.field_count, r.fields, r.image);
  StoreOutcome out = store_parcel(r, "Data Base Full!", true);
  // Another desk stored the invoice since the form checked it: nothing is
  // written over, the invoice is asked again with the rest kept.
  while (out.key_taken) {
    message_box("Previous Invoice");
    if (ask_invoice_again(s, r.field_count, r.fields, r.image) != 0) return drop_added(r);
    remember_last_parcel(s.last_parcel, r.field_count, r.fields, r.image);
    out = store_parcel(r, "Data Base Full!", true);
  }
  // The label and the record shown are those of the record stored.
  take_stored_record(s, out);
  const bool stored = out.stored;
  s.entry = next_entry(s.entry, EntryEvent::add_done);
  if (stored && s.day_input) s.running_total += record_charges(r);
  // No label for a parcel that is not on file.
  if (stored && any_label_requested(s.label_flags)) print_labels(r);
  return false;
}

void change_parcel(ShellRun& r) {
  RunState& s = r.state;
  if (s.record_position.current <= 0) return;
  // The parcel stays this desk's from the form to the store.
  RecordLock lock;
  if (!take_current_record(r, r.paths.today, lock)) {
    s.entry = next_entry(s.entry, EntryEvent::change_done);
    return;
  }
  const std::string old_key = invoice_key(r);
  const RecordPosition before = s.record_position;
  // What the parcel's printed labels show, to offer them again if it changes.
  const std::vector<char> shown(r.image, r.image + kRecordImageSize);
  const bool printed = any_label_requested(printed_labels(r.field_count, r.fields, shown.data()));
  begin_change();
  // Left with Escape or gone through to the end, the form has put every
  // accepted field into the record image, and the record is stored as it is.
  enter_parcel(s, kFormChange, r.field_count, r.fields, r.image);
  remember_last_parcel(s.last_parcel, r.field_count, r.fields, r.image);
  rate_parcel(r.field_count, r.fields, r.image);
  const bool rekeyed = invoice_key(r) != old_key;
  // Back to an invoice the parcel had in this run: its own voided record
  // under that invoice is the one restored.
  const bool takes_back = rekeyed && own_former_record(s, invoice_key(r).c_str(), before.current) != 0;
  const bool stored =
      store_change(r, DeskRole::today, rekeyed, before, "Previous Invoice", takes_back);
  if (stored && rekeyed) s.replaced_records.emplace_back(before.current, s.record_position.current);
  const bool undone = !stored && rekeyed;
  const bool print = !undone && s.entry == Entry::weight_change && any_label_requested(s.label_flags);
  s.entry = next_entry(s.entry, EntryEvent::change_done);
  // A label script that stores into the parcel takes its lock itself.
  lock.release();
  if (print) {
    print_labels(r);
  } else if (stored && printed && label_fields_differ(r.field_count, r.fields, shown.data(), r.image)) {
    // The labels printed again are those of the parcel as it is now (a
    // changed carrier prints its own); none left, nothing to offer.
    const LabelFlags again = printed_labels(r.field_count, r.fields, r.image);
    if (!any_label_requested(again)) return;
    show_help_line("Press \x11\xC4\xD9 to print the labels again or ESC to leave them.");
    if (message_box("Reprint Labels?") != kKeyEscape) {
      s.label_flags = again;
      print_labels(r);
    }
  }
}

void save_customer(const ShellRun& r) {
  const RunState& s = r.state;
  if (s.record_position.current <= 0) return;
  DeskOpen open;
  if (!open_for_store(r, DeskRole::customers, &open, kRecordImageSize)) return;
  DbTable& t = open.table;
  DbIndex& x = open.index;
  const RecordView parcel = current_record(r);
  std::vector<char> customer = t.blank_image();
  const RecordView made(t.fields(), customer.data());
  for (const RecordField& f : LastParcel::fields) {
    if (std::strcmp(f.name, "SHIPPED") == 0 || std::strcmp(f.name, "ZONE") == 0) continue;
    made.put(f.name, parcel.text(f.name));
  }
  made.put("SHIPPED", "");
  const std::string zone = parcel.text("ZONE");
  made.put("ZONE", !zone.empty() && zone[0] == 'R' ? "R" : "");

  const std::string key = character_key(parcel.text("CUSTID"), kCustomerKeyLength);
  // Below the options menu, which the next pass draws again.
  const char* const saved = " Customer Saved... ";
  int32_t found = 0;
  if (x.find(key.c_str(), &found) == DB_OK) {
    if (message_box("Overwrite Old ID?") != kKeyEscape) {
      RecordLock lock;
      if (lock.take(r.paths.customers.c_str(), static_cast<uint32_t>(found)) == DB_LOCKED)
        message_box("Record In Use");
      else if (t.update(static_cast<uint32_t>(found), customer.data()) != DB_OK || db_flush(t.handle()) != DB_OK)
        message_box("Unable To Update");
      else side_box(20, saved);
    }
  } else if (const int stored = db_store_by_key(t.handle(), x.handle(), key.c_str(), customer.data(), false, nullptr);
             stored != DB_OK) {
    // Another desk may have stored the ID since it was looked up.
    message_box(stored == NDX_EXISTS ? "Previous ID" : stored == DB_LOCKED ? "Record In Use" : "Data Base Full!");
  } else {
    side_box(20, saved);
  }
  if (x.close() != DB_OK) message_box("NDX Close Failed");
  if (t.close() != DB_OK) message_box("DBF Close Failed");
}

// Today's parcels as a list; a parcel picked there becomes the current one.
void list_parcels(ShellRun& r) {
  today_list_screen(r.paths.today.c_str(), r.state.screen_colour, r.state.record_position, r.image);
  refresh_window(win_stdscr);
}

// F10: the day end, the same as vokday's, run by this desk when it is the
// only one on the data.  Its report goes to the printer; afterwards the
// today table is empty.
void close_the_day(ShellRun& r) {
  RunState& s = r.state;
  if (message_box("Close The Day?") != 0) return;
  if (!only_desk_on_data(r)) {
    message_box("Other Desks Open");
    return;
  }
  const DayEndPlace place = day_end_place(r.paths);
  const DosDate d = dos_date();
  char date[16];
  std::snprintf(date, sizeof date, "%04d%02d%02d", d.year % 10000, d.month % 100, d.day % 100);
  DayEndOptions options;
  options.date = date;
  options.print = true;
  show_help_line("Closing the day...DO NOT STOP THIS PROCESS...");
  std::string why;
  LeftOver left = LeftOver::none;
  DayEndResult result;
  if (finish_journal(place, &why, &left) != 0) {
    result.code = DAYEND_CANNOT_WRITE;
  } else {
    result = run_day_end(place, options);
    why = day_end_message(result, options.date);
  }
  share_data_lock(r);
  switch (result.code) {
    case DAYEND_DONE: {
      s.record_position = RecordPosition{};
      s.pack_needed = false;
      blank_record_image(r);
      show_record(s.record_position, s.screen_colour, s.work_mode, 0, r.field_count, r.fields, r.image);
      char said[96];
      std::snprintf(said, sizeof said, "The day is closed: %zu parcel%s went into the history.", result.parcels,
                    result.parcels == 1 ? "" : "s");
      show_help_line(said);
      message_box("Day Closed");
      break;
    }
    case DAYEND_NOTHING:
      show_help_line("");  // nothing was closed: the "Closing the day" line goes
      message_box("No Parcels To Close");
      break;
    default:
      show_help_line(why.substr(0, 80).c_str());
      message_box(result.code == DAYEND_CANNOT_PRINT ? "Report Not Printed" : "Day End Failed");
      break;
  }
  refresh_window(win_stdscr);
}

}  // namespace

bool run_today_action(ShellRun& r, int option) {
  switch (option) {
    case kOptionAdd: return add_parcel(r);
    case kOptionChange: change_parcel(r); return false;
    case kOptionPrint: print_labels(r); return false;
    case kOptionSaveCustomer: save_customer(r); return false;
    case kKeyF9: list_parcels(r); return false;
    case kKeyF10: close_the_day(r); return false;
    default: return false;
  }
}
