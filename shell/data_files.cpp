// The data tables and their indexes: made, built and checked at start.
#include "shell/data_files.h"

#include <algorithm>
#include <string>

#include "desk/change_intent.h"
#include "desk/desk.h"
#include "parcels/display.h"
#include "platform/dos.h"
#include "shell/day_end_lock.h"
#include "shell/run.h"
#include "shell/startup.h"

namespace {

const char* const kIndexing = "Indexing Parcel Data...Please Standby";

[[noreturn]] void exit_for(const ShellRun& r, int result) {
  switch (result) {
    case DESK_CANT_CREATE_TABLE: fatal_exit(r, "Can't Create DBF");
    case DESK_NO_TABLE: case DESK_BAD_TABLE: fatal_exit(r, "Can't Open DBF");
    case DESK_NO_INDEX: case DESK_FOREIGN_INDEX: fatal_exit(r, "Can't Open NDX");
    case DESK_BAD_COUNT: fatal_exit(r, "Bad DBF File");
    case DESK_DAY_END: fatal_exit(r, "Day-End Not Finished");
    default: fatal_exit(r, "Can't Create NDX");
  }
}

void prepare(const ShellRun& r, DeskRole role) {
  if (int result = desk_prepare(r.paths, role, [] { show_help_line(kIndexing); }); result != DESK_OK)
    exit_for(r, result);
}

// A table whose file holds whole records past its count: the next store
// would write over them.  "vokdb repair" counts them in.
void refuse_uncounted(const ShellRun& r, DeskRole role) {
  if (desk_uncounted_records(desk_table_path(r.paths, role)) == 0) return;
  fatal_exit(r, role == DeskRole::today ? "Repair VOK.DBF" : "Repair VOKC.DBF");
}

// An index that a stop or another program left disagreeing with its table
// (short, ahead, damaged, or another table's) is built again.
void check_index(const ShellRun& r, DeskRole role) {
  if (desk_check_index(r.paths, role, 0) != DESK_OK) build_indexes_or_exit(r, role, kIndexing);
}

}  // namespace

void build_indexes_or_exit(const ShellRun& r, DeskRole role, const char* message) {
  const int result = desk_build_indexes(r.paths, role, [message] { show_help_line(message); });
  if (result != DESK_OK) exit_for(r, result);
}

void prepare_data_files(ShellRun& r) {
  RunState& s = r.state;
  r.paths = data_paths(s.settings.data_dir);
  s.data_dir = r.paths.dir;
  const DataPaths& p = r.paths;
  // The files are made, checked and mended by a desk alone on the data.
  // Beside open desks a table may hold a store in progress (a record before
  // its count or its key), which is no damage and must not be rebuilt
  // under them; the locks keep the files whole meanwhile.
  if (hold_data_lock(r, p.dir)) {
    prepare(r, DeskRole::today);
    prepare(r, DeskRole::customers);
    prepare(r, DeskRole::history);
    for (DeskRole role : {DeskRole::today, DeskRole::customers}) {
      refuse_uncounted(r, role);
      check_index(r, role);
    }
    // A change stopped between its new record and the void of its old one
    // is finished, on indexes that agree with their tables.  One that
    // cannot be finished now (a table that cannot be written) keeps its
    // note for a later start; the parcel is on file, twice at worst.
    desk_finish_changes(p);
    share_data_lock(r);
  }

  const std::string& working =
      s.work_mode == 'T' ? p.today : s.work_mode == 'C' ? p.customers : p.history;
  DbTable t;
  if (t.open(working.c_str()) != 0) fatal_exit(r, "Can't Open DBF");
  uint32_t records = 0;
  if (db_count(t.handle(), &records) != 0) fatal_exit(r, "Bad DBF File");
  // Every screen and action keeps the record in a fixed record image.
  if (t.data_length() > kRecordImageSize) fatal_exit(r, "DBF Record Too Long");
  r.field_count = t.fields().size();
  std::copy(t.fields().fields.begin(), t.fields().fields.end(), r.fields);
  r.field_list = t.fields();
  t.close();
  s.record_position.count = static_cast<int32_t>(records);
  if (s.work_mode == 'H' && records == 0) fatal_exit(r, "No History Data");
  s.record_position.current = 0;
  show_record(s.record_position, s.screen_colour, s.work_mode, 0, r.field_count, r.fields, r.image);
}
