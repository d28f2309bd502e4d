// Find and browse in the today, history and customer tables.
#include "parcels/browse.h"

#include <array>
#include <cstring>
#include <utility>

#include "dbase/number.h"
#include "dbase/table_face.h"
#include "parcels/display.h"
#include "parcels/labels.h"
#include "parcels/records.h"
#include "parcels/services_screen.h"
#include "screen/screen.h"
#include "shell/help_handoff.h"

namespace {

// Options of the Find menus; the customer browse has its own search word.
const char* const kFindOptions[] = {"Next Parcel  ", "First        ", "Last         ",
                                    "Previous     ", "Invoice      ", "Quit         ",
                                    "Shipping Date", "Zip Code     ", "Consignee    ",
                                    "Delete (Void)", "Un-Delete    ", "Mark         "};
const char* const kCustomerFindOptions[] = {"Next Parcel  ", "First        ", "Last         ",
                                            "Previous     ", "Customer ID  ", "Quit         "};
const char* const kMarkOptions[] = {"AOD Received ", "COD Received ", "Tag Received ",
                                    "Quit         "};

enum Choice {
  kNext = 0, kFirst, kLast, kPrevious, kKeySearch, kQuit,
  kDateSearch, kZipSearch, kNameSearch, kVoid, kRestore, kMark
};
constexpr int kHistoryLast = 11, kTodayLast = 5, kCustomerLast = 5;
constexpr int kKeyF2 = 0xBC, kKeyF7 = 0xC1, kKeyF8 = 0xC2;

const char* const kFindHelp =
    "Find by pressing the first letter or by using \x18 or \x19 and then press \x11\xC4\xD9";
// The history's line names the reprint key too.
const char* const kHistoryFindHelp =
    "Find by pressing the first letter or \x18 \x19 and \x11\xC4\xD9.  F8=Reprint Labels";

// One search order: the index walked (which of its table's indexes in the
// installation's file table), the field it is built on, the box naming the
// order in the history, and the prompt of its search.
struct SearchOrder {
  DeskRole role;
  int index;
  const char* field;
  char field_type;
  const char* box_text;  // nullptr: no box
  const char* prompt;
  int width;  // of the search field, asked at the field's place in the record frame
  bool not_found_first;  // a next greater key is shown after "Not Found"
};

const SearchOrder kTodayInvoice = {DeskRole::today, 0, "INVOICE", 'C', nullptr,
                                   "Enter Invoice Number to be found.", 13, true};
const SearchOrder kCustomerId = {DeskRole::customers, 0, "CUSTID", 'C', nullptr,
                                 "Enter Customer ID to be found.", 12, false};
const SearchOrder kHistoryInvoice = {DeskRole::history, static_cast<int>(HistoryOrder::invoice), "INVOICE", 'C', "   Invoice Order   ",
                                     "Enter Invoice Number to be found.", 13, true};
// The date is typed in 10 places, two more than the date slot of the frame,
// so that a four-digit year (03-05-1991) fits.
const SearchOrder kHistoryDate = {DeskRole::history, static_cast<int>(HistoryOrder::date), "MANIF_DATE", 'D', "    Date Order     ",
                                  "Enter Shipping Date to be found.", 10, false};
const SearchOrder kHistoryZip = {DeskRole::history, static_cast<int>(HistoryOrder::zip), "ZIP", 'C', "  ZIP Code Order   ",
                                 "Enter ZIP Code to be found.", 10, false};
const SearchOrder kHistoryName = {DeskRole::history, static_cast<int>(HistoryOrder::name), "NAME", 'C', "    Name Order     ",
                                  "Enter Consignee Name to be found.", 30, false};

struct Browse {
  RunState& s;          // the run: continuous entry, the invoice a weight entry wants
  RecordPosition& pos;  // the record shown and the table's count
  char mode;
  int field_count;
  const FieldDescriptor* fields;
  char* image;
  DbTable table;
  DbIndex index;
  const SearchOrder* order;
};

// The framed box at the right that names the history's search order.
void show_order_box(const SearchOrder& order) {
  if (order.box_text) side_box(17, order.box_text);
}

// Reads a record into the caller's image and makes it the current record.
bool read_record(Browse& b, int32_t record) {
  std::array<char, kRecordImageSize> buffer;
  uint8_t deleted = 0;
  if (record <= 0 || b.table.read(static_cast<uint32_t>(record), buffer.data(), &deleted) != DB_OK) {
    message_box("Get Record Failed");
    return false;
  }
  std::memcpy(b.image, buffer.data(), b.table.data_length());
  b.pos.current = record;
  b.pos.void_flag = deleted != 0;
  return true;
}

// The index key of the current order for a value of its field.
bool order_key(const Browse& b, std::string_view value, char* key) {
  return make_field_key(value, b.order->field_type, b.index.numeric(), b.index.key_length(), key) == 0;
}

// Puts the index position on the shown record, so that a walk goes on from
// it: among the entries with its key, the one of its record number, or the
// first of them when none has it.  False when its key is not in the index.
bool position_on_shown(Browse& b) {
  const int32_t current = b.pos.current;
  if (current <= 0) return false;
  char value[48];
  get_field(b.order->field, 40, value, b.field_count, b.fields, b.image);
  char key[kMaxKeyLength], found[kMaxKeyLength];
  if (!order_key(b, value, key)) return false;
  int32_t record = 0;
  if (b.index.find(key, &record) != 0) return false;
  const size_t length = static_cast<size_t>(b.index.key_length());
  while (record != current) {
    if (ndx_next(b.index.handle(), found, &record) != 0 || std::memcmp(found, key, length) != 0) {
      b.index.find(key, &record);
      break;
    }
  }
  return true;
}

// Other desks may have added or changed records since the last move: the
// count is read again and the index's pages dropped, and with `reposition`
// the index position is found again from the record shown.
void fresh_view(Browse& b, bool reposition) {
  uint32_t count = 0;
  if (db_recount(b.table.handle(), &count) == DB_OK) b.pos.count = static_cast<int32_t>(count);
  if (ndx_refresh(b.index.handle()) == DB_OK && reposition) position_on_shown(b);
}

// The record shown, taken for a change that writes it: its lock (held
// until release_shown) and its bytes read again, another desk may have
// changed them.  False after "Record In Use" or a failed read.
bool take_shown(Browse& b) {
  const uint32_t record = static_cast<uint32_t>(b.pos.current);
  const int r = db_lock_record(b.table.handle(), record);
  if (r != DB_OK) {
    message_box(r == DB_LOCKED ? "Record In Use" : "Get Record Failed");
    return false;
  }
  fresh_view(b, false);
  if (!read_record(b, static_cast<int32_t>(record))) {
    db_unlock_record(b.table.handle(), record);
    return false;
  }
  return true;
}

// What was written reaches the file before the record's lock goes.
void release_shown(Browse& b) {
  const uint32_t record = static_cast<uint32_t>(b.pos.current);
  uint32_t count = 0;
  db_recount(b.table.handle(), &count);
  db_unlock_record(b.table.handle(), record);
}

void first_record(Browse& b) {
  char key[kMaxKeyLength];
  int32_t record = 0;
  fresh_view(b, false);
  ndx_top(b.index.handle());
  if (ndx_next(b.index.handle(), key, &record) == 0) read_record(b, record);
}

void last_record(Browse& b) {
  char key[kMaxKeyLength];
  int32_t record = 0;
  fresh_view(b, false);
  ndx_bottom(b.index.handle());
  if (ndx_prev(b.index.handle(), key, &record) == 0) read_record(b, record);
}

// One step in key order; past either end the message, then the end record.
void step(Browse& b, bool forward) {
  char key[kMaxKeyLength];
  int32_t record = 0;
  const IndexHandle x = b.index.handle();
  fresh_view(b, true);
  int result = forward ? ndx_next(x, key, &record) : ndx_prev(x, key, &record);
  if (result == NDX_AFTER_LAST || result == NDX_BEFORE_FIRST) {
    message_box(forward ? "Last Record" : "First Record");
    result = forward ? ndx_prev(x, key, &record) : ndx_next(x, key, &record);
  }
  if (result == 0) read_record(b, record);
}

// The record to start on: the current record found by its key, or the first.
void start_position(Browse& b) {
  if (position_on_shown(b)) {
    int32_t record = 0;
    char key[kMaxKeyLength];
    if (ndx_current(b.index.handle(), key, &record) == 0 && read_record(b, record)) return;
  }
  first_record(b);
}

// Switches to another search order: its box, its index.
bool use_order(Browse& b, const SearchOrder& order) {
  show_order_box(order);
  b.index.close();
  b.order = &order;
  if (desk_open_index(run_data_paths(b.s), order.role, order.index, &b.index) != DESK_OK) {
    message_box("Unable To Open Index");
    return false;
  }
  return true;
}

enum class SearchEnd { Stay, Quit, Failed };

// Asks for the search text until text (not a key) is given; leading blanks
// do not count.  In the weight entry an empty text is asked for again and
// Escape gives false, which leaves the browse.
bool ask_search_text(const Browse& b, bool weight_entry, std::string* text) {
  WindowPtr frame = open_record_frame(b.pos, b.s.screen_colour, b.mode, 0, b.field_count, b.fields, b.image);
  for (;;) {
    show_help_line(b.order->prompt);
    if (frame) {
      // The brackets around the field as wide as it is typed (the date
      // takes two places more than the frame shows).
      const FieldAt at = field_at(b.mode, b.order->field);
      win_move(frame.get(), at.row, at.col - 1);
      win_addstr(frame.get(), ("[" + std::string(static_cast<size_t>(b.order->width), ' ') + "]").c_str());
      win_move(frame.get(), at.row, at.col);
      refresh_window(frame.get());
    }
    char out[48] = {};
    const int code = edit_field(b.order->width, 1, out, "");
    if (code == kKeyEscape && weight_entry) return false;
    if (code != 0 || static_cast<uint8_t>(out[0]) >= 0x80) continue;
    std::string typed(out);
    const size_t first = typed.find_first_not_of(' ');
    typed.erase(0, first == std::string::npos ? typed.size() : first);
    if (weight_entry && typed.empty()) continue;
    *text = typed;
    return true;
  }
}

SearchEnd key_search(Browse& b, const SearchOrder& order) {
  if (!use_order(b, order)) return SearchEnd::Failed;
  fresh_view(b, false);
  const bool weight_entry = b.mode == 'T' && b.s.entry == Entry::weight_find;
  std::string typed;
  if (!ask_search_text(b, weight_entry, &typed)) return SearchEnd::Quit;

  char key[kMaxKeyLength];
  const std::string value = order.field_type == 'D' ? shipping_date_text(typed) : typed;
  int32_t record = 0;
  const int found = order_key(b, value, key) ? b.index.find(key, &record) : NDX_AFTER_LAST;

  if (weight_entry) {
    if (found == 0 && read_record(b, record)) {
      b.s.entry = next_entry(b.s.entry, EntryEvent::found);
    } else {
      b.s.wanted_invoice = typed.substr(0, kInvoiceKeyLength);
      b.s.entry = next_entry(b.s.entry, EntryEvent::not_found);
      position_on_shown(b);
    }
    return SearchEnd::Stay;
  }
  if (found == 0 || found == NDX_NOT_FOUND) {
    if (found != 0 && order.not_found_first) message_box("Not Found");
    read_record(b, record);
  } else {
    message_box("Not Found");
    position_on_shown(b);
  }
  return SearchEnd::Stay;
}

void void_record(Browse& b, bool restore) {
  RecordPosition& pos = b.pos;
  if (pos.current <= 0 || !take_shown(b)) return;
  if (!restore && !pos.void_flag && message_box("Delete Parcel?") == 0) {
    if (b.table.remove(static_cast<uint32_t>(pos.current)) != DB_OK)
      message_box("Deletion Failed");
    else
      pos.void_flag = true;
  } else if (restore && pos.void_flag && message_box("Un-Delete This?") == 0) {
    if (b.table.recall(static_cast<uint32_t>(pos.current)) != DB_OK)
      message_box("Un-Delete Failed");
    else
      pos.void_flag = false;
  }
  release_shown(b);
}

// Switches a receipt flag: "N" becomes "Y", anything else "N".
void switch_flag(Browse& b, const char* name) {
  char value[4];
  get_field(name, 1, value, b.field_count, b.fields, b.image);
  put_field(name, 'l', std::strcmp(value, "N") == 0 ? "Y" : "N", b.field_count, b.fields, b.image);
}

bool has_service(const Browse& b, const char* name) {
  char value[4];
  get_field(name, 1, value, b.field_count, b.fields, b.image);
  return std::strcmp(value, "Y") == 0;
}

void mark_receipt(Browse& b) {
  RecordPosition& pos = b.pos;
  if (pos.current > 0 && !take_shown(b)) return;
  const int choice = options_box(kMarkOptions, 3, "MARK");
  if (pos.current <= 0) return;
  char amount[16];
  get_field("COD_AMOUNT", 8, amount, b.field_count, b.fields, b.image);
  if (choice == 0 && has_service(b, "AOD")) switch_flag(b, "AOD_RECEIV");
  if (choice == 1 && read_number(amount).value > 0) switch_flag(b, "COD_PAID");
  if (choice == 2 && has_service(b, "CALLTAG")) switch_flag(b, "CT_RECEIVE");
  // Written back after every use of the menu; the update also clears a
  // deletion mark, so the record is no longer void.
  if (b.table.update(static_cast<uint32_t>(pos.current), b.image) != DB_OK)
    message_box("Unable To Save");
  else
    pos.void_flag = false;
  release_shown(b);
}

const char* help_file(char mode) {
  return mode == 'H' ? "HISTORY.HLP" : mode == 'C' ? "CUSTOMER.HLP" : "TODAY.HLP";
}

// The labels of the history parcel shown that were printed, printed again
// from the history table, as "vokrpt --table" runs them.  A parcel none
// of whose labels was printed gets its standard label: the history has no
// Print menu to ask for one.
void reprint_labels(const Browse& b) {
  LabelFlags flags = printed_labels(b.field_count, b.fields, b.image);
  if (!any_label_requested(flags)) flags.standard = 'Y';
  char carrier[8] = "", amount[16] = "";
  get_field("SHIPPED", 3, carrier, b.field_count, b.fields, b.image);
  get_field("COD_AMOUNT", 8, amount, b.field_count, b.fields, b.image);
  if (WindowPtr all{win_new(0, 0, 0, 0)}) {
    win_clear(all.get());
    refresh_window(all.get());
  }
  const bool failed = run_label_scripts(flags, -1, carrier, read_number(amount).value > 0,
                                        b.pos.current, run_data_paths(b.s).history);
  refresh_window(win_stdscr);
  if (failed) message_box("Label Not Printed!");
}

int choose(const Browse& b) {
  if (b.mode == 'H') return options_box(kFindOptions, kHistoryLast, "Find");
  if (b.mode == 'C') return options_box(kCustomerFindOptions, kCustomerLast, "Find");
  if (b.s.entry == Entry::weight_find) return kKeySearch;
  if (b.s.entry == Entry::weight_change || entry_adds(b.s.entry)) return kQuit;
  return options_box(kFindOptions, kTodayLast, "Find");
}

// The order of the key search of a mode, which is also its order at entry.
const SearchOrder& key_order(char mode) {
  return mode == 'H' ? kHistoryInvoice : mode == 'C' ? kCustomerId : kTodayInvoice;
}

// Closes what is open.  A weight-entry search left without a find ends the
// weight entry, also when the table could not be opened, so the main loop
// does not come back to a browse that cannot start.
int leave(Browse& b, int result) {
  if (b.mode == 'T') b.s.entry = next_entry(b.s.entry, EntryEvent::find_left);
  if (b.index.is_open() && b.index.close() != 0) message_box("NDX Close Failed");
  if (b.table.is_open() && b.table.close() != DB_OK) message_box("DBF Close Failed");
  return result;
}

}  // namespace

std::string shipping_date_text(std::string_view typed) {
  std::string s(typed);
  for (char& c : s)
    if (c == '.' || c == '/') c = '-';
  if (s.size() >= 2 && s[1] == '-') s.insert(0, "0");
  if (s.size() >= 5 && s[4] == '-') s.insert(3, "0");
  if (s.size() == 8) s.insert(6, "19");
  s.resize(10, ' ');
  return s.substr(6, 4) + s.substr(0, 2) + s.substr(3, 2);
}

int browse_records(RunState& state, RecordPosition& position, char mode, int field_count,
                   const FieldDescriptor* fields, char* image) {
  Browse b{state, position, static_cast<char>(mode >= 'a' && mode <= 'z' ? mode - 'a' + 'A' : mode),
           field_count, fields, image, {}, {}, nullptr};
  b.order = &key_order(b.mode);
  show_order_box(*b.order);
  int result = 0;
  const DataPaths paths = run_data_paths(b.s);
  DeskOpen open;
  const int opened = b.mode == 'H'   ? open_history(paths, HistoryOrder::invoice, &open, kRecordImageSize)
                     : b.mode == 'C' ? open_customers(paths, &open, kRecordImageSize)
                                     : open_today(paths, &open, kRecordImageSize);
  if (opened != DESK_OK) {
    message_box(opened == DESK_NO_TABLE || opened == DESK_BAD_TABLE ? "Unable To Open Data"
                                                                    : "Unable To Open Index");
    return leave(b, result);
  }
  b.table = std::move(open.table);
  b.index = std::move(open.index);
  start_position(b);

  for (bool done = false; !done;) {
    show_help_line(b.mode == 'H' ? kHistoryFindHelp : kFindHelp);
    show_record(b.pos, b.s.screen_colour, b.mode, b.pos.current > 0 ? 1 : 0, field_count, fields, image);
    const int choice = choose(b);
    switch (choice) {
      case kKeyF1:
        run_help(help_file(b.mode));
        show_order_box(*b.order);
        break;
      case kKeyF2:
        result = 1;
        done = true;
        break;
      case kKeyF7:
        if (b.mode != 'C' && b.pos.current > 0)
          show_services(field_count, fields, image);
        break;
      case kKeyF8:
        if (b.mode == 'H' && b.pos.current > 0) {
          reprint_labels(b);
          show_order_box(*b.order);
        }
        break;
      case kNext: step(b, true); break;
      case kPrevious: step(b, false); break;
      case kFirst: first_record(b); break;
      case kLast: last_record(b); break;
      case kKeySearch:
        done = key_search(b, key_order(b.mode)) != SearchEnd::Stay;
        break;
      case kQuit:
      case kKeyEscape:
        done = true;
        break;
      default:
        if (b.mode != 'H') break;
        if (choice == kDateSearch || choice == kZipSearch || choice == kNameSearch) {
          const SearchOrder& order = choice == kDateSearch ? kHistoryDate
                                     : choice == kZipSearch ? kHistoryZip : kHistoryName;
          done = key_search(b, order) != SearchEnd::Stay;
        } else if (choice == kVoid || choice == kRestore) {
          void_record(b, choice == kRestore);
        } else if (choice == kMark) {
          mark_receipt(b);
        }
        break;
    }
  }

  return leave(b, result);
}
