// Start-up of vok, from the command line to the default-carrier check.
#include "shell/startup.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dbase/dbase.h"
#include "dbase/lock.h"
#include "dbase/table_face.h"
#include "desk/desk.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "setup/settings.h"
#include "setup/zip_carrier.h"
#include "shell/day_end_lock.h"
#include "shell/run.h"

void end_program(const ShellRun& r, int code) {
  const RunState& s = r.state;
  if (win_stdscr) {
    // The standard screen still holds the picture found at start.
    win_move(win_stdscr, s.saved_row, s.saved_col);
    win_refresh(win_stdscr);
  }
  video_set_cursor(s.saved_row, s.saved_col);
  win_end();
  platform_exit(code);
}

void fatal_exit(const ShellRun& r, const char* message) {
  message_box(message);
  end_program(r, 1);
}

namespace {

// A file that exists and may be read and written.
bool usable(const char* dos_name) { return dos_exists(dos_name) && !dos_readonly(dos_name); }

// On a hard disk the exchange file waits in \VOK of the current drive and
// the run moves there; on a floppy drive it waits in the current directory.
void look_for_day_input(RunState& r) {
  const char drive = dos_current_drive();
  const bool hard_disk = drive >= 'C';
  r.day_input = usable(hard_disk ? "\\VOK\\VOKDAY.IN" : "VOKDAY.IN");
  if (!r.day_input) return;
  r.start_dir = dos_getcwd();
  if (hard_disk) dos_chdir("\\VOK");
}

char mode_of(int argc, char** argv) {
  if (argc < 2 || argv[1] == nullptr) return 0;
  switch (argv[1][0]) {
    case 'T': case 't': return 'T';
    case 'H': case 'h': return 'H';
    case 'C': case 'c': return 'C';
    default: return 0;
  }
}

void read_colour_file(ShellRun& r) {
  std::FILE* f = std::fopen(dos_path("VOK.MUF").c_str(), "rb");
  if (!f) fatal_exit(r, "VOK.MUF Not Found");
  const int ignored = std::fgetc(f);
  const int colour = ignored == EOF ? EOF : std::fgetc(f);
  std::fclose(f);
  if (colour == EOF) fatal_exit(r, "Cannot Read VOK.MUF");
  r.state.screen_colour = static_cast<uint8_t>(colour);
}

void read_system_settings(ShellRun& r) {
  switch (read_settings("VOKSYS.DBF", &r.state.settings)) {
    case 0: return;
    case 1: fatal_exit(r, "Cannot Open VOKSYS");
    case 2: fatal_exit(r, "Cannot Read VOKSYS");
    default: fatal_exit(r, "Cannot Close VOKSYS");
  }
}

// The default carrier must be in the carrier table; its record is not kept.
void check_default_carrier(const ShellRun& r) {
  DeskOpen open;
  switch (open_carriers(&open)) {
    case DESK_OK: break;
    case DESK_NO_TABLE: case DESK_BAD_TABLE: fatal_exit(r, "Cannot Open VOKCAR");
    default: fatal_exit(r, "Cannot Open Index");
  }
  DbTable& carriers = open.table;
  DbIndex& index = open.index;
  char key[kMaxKeyLength];
  std::vector<char> image = carriers.blank_image();
  uint8_t deleted = 0;
  if (make_field_key(r.state.settings.d_carrier, 'C', index.numeric(), index.key_length(), key) !=
          0 ||
      db_read_by_key(carriers.handle(), index.handle(), key, image.data(), &deleted) != 0)
    fatal_exit(r, "Carrier Not Found");
  const bool index_closed = index.close() == 0;
  const bool table_closed = carriers.close() == 0;
  if (!index_closed || !table_closed) fatal_exit(r, "Cannot Close VOKCAR");
}

// VOK_LOCK_WAIT (milliseconds, up to ten minutes) replaces the bound of the
// wait for a lock another desk holds: tests that run several desks on a
// loaded machine give it room.  Anything else leaves the bound alone.
void take_lock_wait_from_environment() {
  const char* v = std::getenv("VOK_LOCK_WAIT");
  if (v == nullptr || *v == '\0') return;
  char* end = nullptr;
  const long ms = std::strtol(v, &end, 10);
  if (*end == '\0' && ms >= 0 && ms <= 600000) dbase_lock::lock_wait_ms(static_cast<int>(ms));
}

}  // namespace

void start_up(ShellRun& r, int argc, char** argv) {
  RunState& s = r.state;
  look_for_day_input(s);
  s.running_total = 0;
  video_get_cursor(&s.saved_row, &s.saved_col);
  start_display(1);

  s.work_mode = mode_of(argc, argv);
  if (s.work_mode == 0) fatal_exit(r, "Improper Command");
  take_lock_wait_from_environment();
  hold_desk_lock(r);
  // A ZIP-carrier build killed between its two renames left the new table
  // beside the old index: put its index in place before VOKZC is read.
  recover_zip_carrier_table("VOK");
  read_colour_file(r);
  read_system_settings(r);
  check_default_carrier(r);
}
