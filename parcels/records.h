// Record layouts of the today, history and customer tables, the position of
// the record on the screen, and the run state that the shell, the record
// screens and parcel entry share for the whole run of `vok`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>
#include <string_view>

#include "dbase/dbase.h"
#include "desk/desk.h"
#include "setup/settings.h"

// One field of a record layout: dBASE name, type letter (C, N or D), the
// width the program reads and writes, and the decimals of a number.
struct RecordField {
  const char* name;
  char type;
  int width;
  int decimals;
};

// Records are kept in memory as record images of this size; a new record
// starts as this many blanks.  Tables whose records are longer are refused.
constexpr size_t kRecordImageSize = 500;

// The fields of the today table VOK.DBF and the history table VOKH.DBF.
// Screens reach them by name, so their order inside a table is free.
struct ParcelRecord {
  static constexpr RecordField fields[] = {
      {"INVOICE", 'C', 13, 0},    {"DEPARTMENT", 'C', 8, 0},  {"CUSTID", 'C', 12, 0},
      {"NAME", 'C', 30, 0},       {"LINE_2", 'C', 30, 0},     {"ADDRESS", 'C', 30, 0},
      {"ADDRESS_2", 'C', 30, 0},  {"CITY", 'C', 20, 0},       {"STATE", 'C', 2, 0},
      {"ZIP", 'C', 10, 0},        {"SP_NOTE", 'C', 30, 0},    {"WEIGHT", 'N', 3, 0},
      {"ACTUAL_WT", 'C', 6, 0},   {"OVERSIZE", 'C', 1, 0},    {"SHIPPED", 'C', 3, 0},
      {"ZONE", 'C', 4, 0},        {"CHARGES", 'N', 6, 2},     {"VALUE", 'N', 5, 0},
      {"DV_CHARGE", 'N', 6, 2},   {"CALLTAG", 'C', 1, 0},     {"CT_CHARGE", 'N', 6, 2},
      {"AOD", 'C', 1, 0},         {"AOD_CHARGE", 'N', 6, 2},  {"COD_AMOUNT", 'N', 8, 2},
      {"COD_TYPE", 'C', 1, 0},    {"COD_CHARGE", 'N', 6, 2},  {"TRACKER", 'C', 20, 0},
      {"COD_PRT", 'C', 1, 0},     {"STD_PRT", 'C', 1, 0},     {"CUSTOM_PRT", 'C', 1, 0},
      {"OTHER_PRT", 'C', 1, 0},   {"MANIF_DATE", 'D', 8, 0},  {"MANIF_NUM", 'C', 9, 0},
      {"CT_RECEIVE", 'C', 1, 0},  {"AOD_RECEIV", 'C', 1, 0},  {"COD_PAID", 'C', 1, 0},
      {"T_CHARGES", 'N', 8, 2},   {"COST", 'N', 6, 2},        {"DV_COST", 'N', 6, 2},
      {"CT_COST", 'N', 6, 2},     {"AOD_COST", 'N', 6, 2},    {"COD_COST", 'N', 6, 2},
      {"T_COST", 'N', 8, 2},      {"MCM_SERV1", 'C', 1, 0},   {"MCM_SERV2", 'C', 1, 0},
      {"MCM_SERV3", 'C', 1, 0},   {"MCM_SERV4", 'C', 1, 0},   {"MCM_CHARGE", 'N', 6, 2},
      {"MCM_FIELD1", 'C', 20, 0}, {"MCM_FIELD2", 'C', 20, 0},
  };
};

// The fields of the customer table VOKC.DBF: the same names, widths and
// meanings as in a parcel, so customer data is copied into a parcel by name.
struct CustomerRecord {
  static constexpr RecordField fields[] = {
      {"CUSTID", 'C', 12, 0},    {"DEPARTMENT", 'C', 8, 0}, {"NAME", 'C', 30, 0},
      {"LINE_2", 'C', 30, 0},    {"ADDRESS", 'C', 30, 0},   {"ADDRESS_2", 'C', 30, 0},
      {"CITY", 'C', 20, 0},      {"STATE", 'C', 2, 0},      {"ZIP", 'C', 10, 0},
      {"SP_NOTE", 'C', 30, 0},   {"COD_TYPE", 'C', 1, 0},   {"SHIPPED", 'C', 3, 0},
      {"ZONE", 'C', 4, 0},
  };
};

// Width of a field in a record layout; 0 when the layout has no such field.
int layout_width(std::span<const RecordField> layout, std::string_view name);

// Key fields and key lengths of the indexes.
constexpr int kInvoiceKeyLength = 13;
constexpr int kCustomerKeyLength = 12;

// The record on the screen: its number (0 = none), the record count of the
// working table, and whether the record is voided (deletion mark set).
struct RecordPosition {
  int32_t current = 0;
  int32_t count = 0;
  bool void_flag = false;
};

// The consignee fields of the last saved parcel, offered again by parcel
// entry.  Values are in the order of `fields`.
struct LastParcel {
  static constexpr RecordField fields[] = {
      {"DEPARTMENT", 'C', 8, 0}, {"CUSTID", 'C', 12, 0},  {"NAME", 'C', 30, 0},
      {"LINE_2", 'C', 30, 0},    {"ADDRESS", 'C', 30, 0}, {"ADDRESS_2", 'C', 30, 0},
      {"CITY", 'C', 20, 0},      {"STATE", 'C', 2, 0},    {"ZIP", 'C', 10, 0},
      {"SP_NOTE", 'C', 30, 0},   {"COD_TYPE", 'C', 1, 0}, {"SHIPPED", 'C', 3, 0},
      {"ZONE", 'C', 4, 0},
  };
  std::array<std::string, std::size(fields)> values;
  // The value of one of `fields`; empty for any other name.
  const std::string& value(std::string_view name) const;
};

// Labels requested for the current parcel: "Y" or "N" each.
struct LabelFlags {
  char cod_tag = 'N';
  char standard = 'N';
  char custom = 'N';
  char other = 'N';
};

// Continuous entry: a run of parcel forms, one after the other, without
// the Options menu in between.
enum class Entry {
  none,
  regular,        // add, add again
  zip,            // add, add again, each form going from the invoice to the ZIP code
  weight_find,    // weight entry: find the next parcel by its invoice
  weight_change,  // weight entry: change the parcel just found
  weight_add,     // weight entry: add the parcel that was not found (wanted_invoice)
};

// What happens to a continuous entry.
enum class EntryEvent {
  start_weight,   // the operator chose weight entry
  start_zip,      // ZIP entry
  start_regular,  // regular entry
  found,          // the weight-entry find found the invoice
  not_found,      // it did not
  add_done,       // an add form was stored (or its store failed)
  change_done,    // a change form was stored, or its parcel could not be had
  add_dropped,    // an add form was left without storing
  find_left,      // the weight-entry find was left
  end,            // every continuous entry ends
};

// The one place of the transitions: the state after `event`.  A start
// applies only when no continuous entry runs.
Entry next_entry(Entry state, EntryEvent event);

// The form of the state adds a parcel (regular, ZIP or weight entry).
bool entry_adds(Entry state);
// The state belongs to a weight entry.
bool weight_entry(Entry state);

// What `vok` keeps for the whole run.  The shell owns the one run state and
// hands it to the screens that need it: the mode, the settings, the record
// position, continuous entry, the label flags, the last parcel, the data
// directory and the screen colour.
struct RunState {
  char work_mode = 'T';         // 'T' today, 'H' history, 'C' customer
  bool day_input = false;       // a day-input file was found at start
  std::string start_dir;        // "\" and the directory current at start
  std::string data_dir;         // where the tables lie, ending in "\" ("" = here)
  int saved_row = 0, saved_col = 0;  // hardware cursor at start
  uint8_t screen_colour = 0x07; // attribute of the record windows (VOK.MUF)
  SystemSettings settings;      // VOKSYS.DBF
  double running_total = 0;     // charges added in a day-input exchange

  RecordPosition record_position;
  Entry entry = Entry::none;    // continuous entry
  LabelFlags label_flags;
  LastParcel last_parcel;
  std::string last_invoice;     // last invoice accepted in an add form
  std::string wanted_invoice;   // invoice a weight-entry find did not find
  bool pack_needed = false;     // a record was voided, restored or re-keyed
  // Today records voided by a change of invoice in this run, each with the
  // record that took its place: {voided, new}.  A parcel may take back an
  // invoice it had, and with it its own voided record.
  std::vector<std::pair<int32_t, int32_t>> replaced_records;
};

// The installation's data files in the data directory of a run, for the
// opens of desk/desk.h.
DataPaths run_data_paths(const RunState& state);

// True when `candidate` is a record that `current` replaced in this run,
// directly or through further changes of invoice.
bool replaced_by(const RunState& state, int32_t candidate, int32_t current);

// True when any of the four label flags is "Y".
bool any_label_requested(const LabelFlags& flags);
// Copies the consignee fields of a record image into `last`.
void remember_last_parcel(LastParcel& last, int field_count, const FieldDescriptor* fields,
                          const char* image);
