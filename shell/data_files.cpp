// The data tables and their indexes: made, built and checked at start.
#include "shell/data_files.h"

#include <algorithm>
#include <string>

#include "desk/desk.h"
#include "parcels/display.h"
#include "platform/dos.h"
#include "shell/day_end_lock.h"
#include "shell/run.h"
#include "shell/startup.h"

namespace {

const char* const kIndexing = "Indexing Parcel Data...Please Standby";

[[noreturn]] void exit_for(int result) {
  switch (result) {
    case DESK_CANT_CREATE_TABLE: fatal_exit("Can't Create DBF");
    case DESK_NO_TABLE: case DESK_BAD_TABLE: fatal_exit("Can't Open DBF");
    case DESK_NO_INDEX: case DESK_FOREIGN_INDEX: fatal_exit("Can't Open NDX");
    case DESK_BAD_COUNT: fatal_exit("Bad DBF File");
    case DESK_DAY_END: fatal_exit("Day-End Not Finished");
    default: fatal_exit("Can't Create NDX");
  }
}

void prepare(const DataPaths& p, DeskRole role) {
  if (int r = desk_prepare(p, role, [] { show_help_line(kIndexing); }); r != DESK_OK) exit_for(r);
}

// A table whose file holds whole records past its count: the next store
// would write over them.  "vokdb repair" counts them in.
void refuse_uncounted(const DataPaths& p, DeskRole role) {
  if (desk_uncounted_records(desk_table_path(p, role)) == 0) return;
  fatal_exit(role == DeskRole::today ? "Repair VOK.DBF" : "Repair VOKC.DBF");
}

// An index that a stop or another program left disagreeing with its table
// (short, ahead, damaged, or another table's) is built again.
void check_index(const DataPaths& p, DeskRole role) {
  if (desk_check_index(p, role, 0) != DESK_OK) build_indexes_or_exit(role, kIndexing);
}

}  // namespace

void build_indexes_or_exit(DeskRole role, const char* message) {
  const int r = desk_build_indexes(shell_run.paths, role, [message] { show_help_line(message); });
  if (r != DESK_OK) exit_for(r);
}

void prepare_data_files() {
  ShellRun& r = shell_run;
  RunState& s = run_state;
  r.paths = data_paths(s.settings.data_dir);
  s.data_dir = r.paths.dir;
  const DataPaths& p = r.paths;
  // The files are made, checked and mended by a desk alone on the data.
  // Beside open desks a table may hold a store in progress (a record before
  // its count or its key), which is no damage and must not be rebuilt
  // under them; the locks keep the files whole meanwhile.
  if (hold_data_lock(p.dir)) {
    prepare(p, DeskRole::today);
    prepare(p, DeskRole::customers);
    prepare(p, DeskRole::history);
    for (DeskRole role : {DeskRole::today, DeskRole::customers}) {
      refuse_uncounted(p, role);
      check_index(p, role);
    }
    share_data_lock();
  }

  const std::string& working =
      s.work_mode == 'T' ? p.today : s.work_mode == 'C' ? p.customers : p.history;
  DbTable t;
  if (t.open(working.c_str()) != 0) fatal_exit("Can't Open DBF");
  uint32_t records = 0;
  if (db_count(t.handle(), &records) != 0) fatal_exit("Bad DBF File");
  // Every screen and action keeps the record in a fixed record image.
  if (t.data_length() > kRecordImageSize) fatal_exit("DBF Record Too Long");
  r.field_count = t.fields().size();
  std::copy(t.fields().fields.begin(), t.fields().fields.end(), r.fields);
  r.field_list = t.fields();
  t.close();
  s.record_position.count = static_cast<int32_t>(records);
  if (s.work_mode == 'H' && records == 0) fatal_exit("No History Data");
  s.record_position.current = 0;
  show_record(s.record_position, s.screen_colour, s.work_mode, 0, r.field_count, r.fields, r.image);
}
