// vok: the parcel-shipping desk program.  One argument whose first letter
// chooses the today (T), history (H) or customer (C) table for the run.
// Exit code 0 after a normal end, 1 after a fatal error.
#include "parcels/records.h"
#include "platform/platform.h"
#include "shell/data_files.h"
#include "shell/day_end_lock.h"
#include "shell/main_loop.h"
#include "shell/pack.h"
#include "shell/run.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  if (platform_start("vok") != 0) return 1;
  // The one state of the run, handed to every step; it lasts until the
  // program ends, as the locks it holds must.
  static ShellRun run;
  start_up(run, argc, argv);
  prepare_data_files(run);
  main_loop(run);
  // The history is never packed; nor is a table other desks have open:
  // their void records stay for the last desk or the day end.
  const RunState& s = run.state;
  if (s.pack_needed && s.work_mode != 'H' && only_desk_on_data(run)) pack_table(run);
  return_to_start_dir(s);
  end_program(run, 0);
}
