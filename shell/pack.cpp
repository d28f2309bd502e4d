// Pack of the working table and the day-input answer.
#include "shell/pack.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "parcels/display.h"
#include "platform/dos.h"
#include "screen/screen.h"
#include "shell/data_files.h"
#include "shell/run.h"
#include "shell/startup.h"

namespace {

// Ends the pack after a failure: the work table is dropped, the working
// table has not been touched.
[[noreturn]] void abandon_pack(TableHandle pack, TableHandle table, const char* message) {
  db_close(table);
  db_close(pack);
  dos_delete(shell_run.paths.pack);
  fatal_exit(message);
}

// Copies the records that are not void into the open work table.
void copy_live_records(TableHandle table, TableHandle pack) {
  uint16_t length = 0, pack_length = 0;
  uint32_t count = 0;
  if (db_info(table, &length, nullptr, nullptr, nullptr, nullptr, nullptr) != 0 ||
      db_count(table, &count) != 0)
    abandon_pack(pack, table, "Bad DBF File");
  // Record images are copied as they are, so both tables must share the layout.
  if (db_info(pack, &pack_length, nullptr, nullptr, nullptr, nullptr, nullptr) != 0 ||
      pack_length != length)
    abandon_pack(pack, table, "Template Mismatch");
  show_help_line("Removing Deletions...DO NOT STOP THIS PROCESS...");
  std::vector<char> image(length);
  uint32_t kept = 0;
  for (uint32_t record = 1; record <= count; ++record) {
    uint8_t deleted = 0;
    // A record that cannot be read would be lost by the pack.
    if (db_read(table, record, image.data(), &deleted) != 0)
      abandon_pack(pack, table, "Cannot Read Record");
    if (deleted) continue;
    if (db_append(pack, ++kept, image.data()) != 0)
      abandon_pack(pack, table, "Error Writing TEMP");
  }
}

}  // namespace

void pack_table() {
  const RunState& s = run_state;
  const DataPaths& p = shell_run.paths;
  const bool today = s.work_mode == 'T';
  const std::string& table = today ? p.today : p.customers;
  const std::string& index = today ? p.today_index : p.customer_index;

  if (copy_file(today ? "VOKSTR.DBF" : "VOKCSTR.DBF", p.pack.c_str()) != 0)
    fatal_exit("Can't Create TEMP");
  TableHandle pack;
  if (db_open(p.pack.c_str(), &pack) != 0) fatal_exit("Can't Open TEMP");
  TableHandle working;
  if (db_open(table.c_str(), &working) != 0) {
    db_close(pack);
    fatal_exit("Can't Open DBF");
  }
  copy_live_records(working, pack);
  db_close(working);
  if (db_close(pack) != 0 || !flush_file(p.pack)) {
    dos_delete(p.pack);
    fatal_exit("Error Writing TEMP");
  }
  // The index goes first: from here on a stop leaves a table without an
  // index, which the next start rebuilds, never an index of other records.
  if (dos_exists(index) && dos_delete(index) != 0) fatal_exit("Error Writing VOK");
  if (dos_rename(p.pack, table) != 0) fatal_exit("Error Writing VOK");
  flush_file(p.dir);

  const char* const message = "Indexing Parcel Data...DO NOT STOP THIS PROCESS...";
  if (!dos_exists(p.customer_index)) {
    const IndexFile file = {&p.customer_index, {"CUSTID", 12, false}};
    build_indexes(p.customers, &file, 1, message);
  }
  if (!dos_exists(p.today_index)) {
    const IndexFile file = {&p.today_index, {"INVOICE", 13, false}};
    build_indexes(p.today, &file, 1, message);
  }
}

void end_day_input() {
  RunState& s = run_state;
  s.day_input = false;
  dos_delete("VOKDAY.IN");
  std::FILE* out = std::fopen(dos_path("VOKDAY.OUT").c_str(), "wb");
  if (!out) {
    message_box("Error Opening OUT");
  } else {
    std::fprintf(out, "%7.2f\n", s.running_total);
    std::fclose(out);
  }
  if (!s.start_dir.empty() && ::chdir(s.start_dir.c_str()) != 0) {
    // Staying in \VOK only changes where the program ends.
  }
}
