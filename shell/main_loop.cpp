// The main menu and the options that need no entry form.
#include "shell/main_loop.h"

#include "dbase/table_face.h"
#include "parcels/display.h"
#include "screen/screen.h"
#include "shell/actions.h"
#include "shell/help_handoff.h"
#include "shell/run.h"

namespace {

// Runs the operator's side of the program: each pass gets an option, carries it out and redraws
// the current record. choose_option shows the menu only when nothing else decides: history
// browses, a day-input exchange adds, and a continuous entry repeats its own action. The weight,
// zip and regular entries therefore just set flags in run_state, and the next pass goes straight
// to the form. A text's position here is its MenuOption number, so both lists must change
// together.
const char* const kOptions[] = {
    "Add          ", "Change       ", "Find         ", "Help         ",
    "Delete (Void)", "Un-Delete    ", "Quit         ", "Print        ",
    "Weight Entry ", "Zip Entry    ", "Regular Entry", "Save Customer",
};

int choose_option(const RunState& s) {
  switch (s.work_mode) {
    case 'C':
      return options_box(kOptions, kOptionQuit, "Options");
    case 'H':
      return kOptionFind;
    default:
      if (s.day_input) return kOptionAdd;
      if (entry_adds(s.entry)) return kOptionAdd;
      if (s.entry == Entry::weight_find) return kOptionFind;
      if (s.entry == Entry::weight_change) return kOptionChange;
      return options_box(kOptions, kOptionSaveCustomer, "Options");
  }
}

const char* const kMenuHelp =
    "Select by pressing the first letter or by using \x18 or \x19 and then press \x11\xC4\xD9";
// The today menu also names its function keys, in fewer words to make room.
const char* const kTodayMenuHelp =
    "Select by pressing the first letter, \x18 \x19 and \x11\xC4\xD9   F9=Parcel List  F10=Day End";

// True when this pass offers the Options menu of the today mode.
bool today_menu(const RunState& s) {
  return s.work_mode == 'T' && !s.day_input && s.entry == Entry::none;
}

const std::string& working_table(const ShellRun& r) {
  const DataPaths& p = r.paths;
  return r.state.work_mode == 'C' ? p.customers : p.today;
}

// Opens the working table for one step; false after telling the operator.
bool open_working(const ShellRun& r, DbTable& t) {
  if (t.open(working_table(r).c_str()) == 0) return true;
  message_box("Unable To Open Data");
  return false;
}

void close_working(DbTable& t) {
  if (t.close() != 0) message_box("DBF Close Failed");
}

// "Delete (Void)" and "Un-Delete": the current record is read afresh and
// shown, and its deletion mark switched after the operator agrees.
void switch_void(ShellRun& r, bool make_void) {
  RunState& s = r.state;
  if (s.record_position.current <= 0) return;
  const uint32_t record = static_cast<uint32_t>(s.record_position.current);
  // Held until the record is switched or left; another desk's change waits.
  RecordLock lock;
  if (lock.take(working_table(r).c_str(), record) == DB_LOCKED) {
    message_box("Record In Use");
    return;
  }
  DbTable t;
  if (!open_working(r, t)) return;
  uint8_t deleted = 0;
  if (t.data_length() > kRecordImageSize || t.read(record, r.image, &deleted) != 0) {
    message_box("Get Record Failed");
    return;
  }
  close_working(t);
  s.record_position.void_flag = deleted != 0;
  refresh_window(win_stdscr);
  show_help_line(make_void ? "Press \x11\xC4\xD9 to DELETE this record or press ESC to return."
                           : "Press \x11\xC4\xD9 to UN-DELETE this record or press ESC to return.");
  show_record(s.record_position, s.screen_colour, s.work_mode, 1, r.field_count, r.fields, r.image);
  if (s.record_position.void_flag != make_void &&
      message_box(make_void ? "Delete Parcel?" : "Un-Delete This?") == 0) {
    s.pack_needed = true;
    if (open_working(r, t)) {
      if ((make_void ? t.remove(record) : t.recall(record)) != 0)
        message_box(make_void ? "Deletion Failed" : "Un-Delete Failed");
      else
        s.record_position.void_flag = make_void;
      close_working(t);
    }
  }
  refresh_window(win_stdscr);
}

}  // namespace

const char* mode_help_file(char work_mode) {
  switch (work_mode) {
    case 'H': return "HISTORY.HLP";
    case 'C': return "CUSTOMER.HLP";
    default: return "TODAY.HLP";
  }
}

void main_loop(ShellRun& r) {
  RunState& s = r.state;
  for (bool done = false; !done;) {
    show_help_line(today_menu(s) ? kTodayMenuHelp : kMenuHelp);
    int option = choose_option(s);
    switch (option) {
      case kOptionHelp:
      case kKeyF1:
        run_help(mode_help_file(s.work_mode));
        break;
      case kOptionWeightEntry:
        if (s.record_position.count > 0) s.entry = next_entry(s.entry, EntryEvent::start_weight);
        break;
      case kOptionZipEntry:
      case kOptionRegularEntry:
        s.entry = next_entry(s.entry, option == kOptionZipEntry ? EntryEvent::start_zip : EntryEvent::start_regular);
        break;
      case kOptionAdd:
      case kOptionChange:
      case kOptionFind:
      case kOptionPrint:
      case kOptionSaveCustomer:
        done = run_action(r, option);
        break;
      case kOptionVoid:
      case kOptionRestore:
        switch_void(r, option == kOptionVoid);
        break;
      case kKeyF9:   // today's parcels, in the today mode
      case kKeyF10:  // the day end, in the today mode
        done = run_action(r, option);
        break;
      case kOptionQuit:
      case kKeyEscape:
        done = true;
        break;
      default:  // the other function keys only redraw
        break;
    }
    show_record(s.record_position, s.screen_colour, s.work_mode, s.record_position.current > 0 ? 1 : 0,
                r.field_count, r.fields, r.image);
  }
}
