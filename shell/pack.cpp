// Pack of the working table and the day-input answer.
#include "shell/pack.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "dbase/table_face.h"
#include "desk/change_intent.h"
#include "desk/desk.h"
#include "parcels/display.h"
#include "platform/dos.h"
#include "screen/screen.h"
#include "shell/data_files.h"
#include "shell/run.h"
#include "shell/startup.h"

namespace {

// Ends the pack after a failure: the work table is dropped, the working
// table has not been touched.
[[noreturn]] void abandon_pack(const ShellRun& r, DbTable& pack, const char* message) {
  pack.close();
  dos_delete(r.paths.pack);
  fatal_exit(r, message);
}

// Copies the records that are not void into the open work table.
void copy_live_records(const ShellRun& r, const DbTable& table, DbTable& pack) {
  uint32_t count = 0;
  if (db_count(table.handle(), &count) != 0) abandon_pack(r, pack, "Bad DBF File");
  // Record images are copied as they are, so both tables must share the layout.
  if (pack.data_length() != table.data_length()) abandon_pack(r, pack, "Template Mismatch");
  show_help_line("Removing Deletions...DO NOT STOP THIS PROCESS...");
  std::vector<char> image = table.blank_image();
  for (uint32_t record = 1; record <= count; ++record) {
    uint8_t deleted = 0;
    // A record that cannot be read would be lost by the pack.
    if (table.read(record, image.data(), &deleted) != 0)
      abandon_pack(r, pack, "Cannot Read Record");
    if (!deleted && pack.append(image.data()) != 0) abandon_pack(r, pack, "Error Writing TEMP");
  }
}

}  // namespace

void pack_table(const ShellRun& r) {
  const RunState& s = r.state;
  const DataPaths& p = r.paths;
  const DeskRole role = s.work_mode == 'T' ? DeskRole::today : DeskRole::customers;
  const std::string table = desk_table_path(p, role);
  const std::string index = desk_index_path(p, role, 0);

  // The pack numbers the records anew: a change left unfinished (its note
  // names its old record by number) is finished first.
  if (desk_finish_changes(p) != DESK_OK) fatal_exit(r, "Error Writing VOK");
  if (copy_file(desk_file(role).template_name, p.pack.c_str()) != 0)
    fatal_exit(r, "Can't Create TEMP");
  DbTable pack;
  if (pack.open(p.pack.c_str()) != 0) fatal_exit(r, "Can't Open TEMP");
  {
    DbTable working;
    if (working.open(table.c_str()) != 0) abandon_pack(r, pack, "Can't Open DBF");
    copy_live_records(r, working, pack);
  }
  if (pack.close() != 0 || !dos_flush(p.pack)) abandon_pack(r, pack, "Error Writing TEMP");
  // The index goes first: from here on a stop leaves a table without an
  // index, which the next start rebuilds, never an index of other records.
  if (dos_exists(index) && dos_delete(index) != 0) fatal_exit(r, "Error Writing VOK");
  if (dos_rename(p.pack, table) != 0) fatal_exit(r, "Error Writing VOK");
  dos_flush(p.dir);

  const char* const message = "Indexing Parcel Data...DO NOT STOP THIS PROCESS...";
  if (!dos_exists(p.customer_index)) build_indexes_or_exit(r, DeskRole::customers, message);
  if (!dos_exists(p.today_index)) build_indexes_or_exit(r, DeskRole::today, message);
}

void end_day_input(RunState& s) {
  s.day_input = false;
  dos_delete("VOKDAY.IN");
  std::FILE* out = std::fopen(dos_path("VOKDAY.OUT").c_str(), "wb");
  if (!out) {
    message_box("Error Opening OUT");
  } else {
    std::fprintf(out, "%7.2f\n", s.running_total);
    std::fclose(out);
  }
}

void return_to_start_dir(const RunState& s) {
  // start_dir is only set when an exchange was found at start.
  if (s.day_input || s.start_dir.empty()) return;
  if (::chdir(s.start_dir.c_str()) != 0) {
    // Staying in \VOK only changes where the program ends.
  }
}
