#include "tools/vokday/day_end.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "dbase/dbase.h"
#include "dbase/file_io.h"
#include "dbase/lock.h"
#include "platform/dos.h"
#include "setup/settings.h"
#include "desk/desk.h"

namespace {

constexpr const char* kJournalHead = "VOKDAY JOURNAL 1";

// Makes renames and new files in the data directory survive a power loss.
void flush_directory(const DayEndPlace& place) { dos_flush(place.paths.dir); }

}  // namespace

bool find_place(DayEndPlace* place, std::string* why) {
  SystemSettings settings;
  if (read_settings("VOKSYS.DBF", &settings) != 0) {
    *why = "Cannot Read VOKSYS.DBF (run vokday in an installation folder)";
    return false;
  }
  place->paths = data_paths(settings.data_dir);
  place->lock = place->paths.dir + kDataLockFile;
  place->journal = place->paths.dir + kDayEndJournal;
  return true;
}

int lock_data(const DayEndPlace& place, bool exclusive) {
  // The lock is held until the process ends; a crash frees it with the
  // process.
  static dbase_lock::LockFile lock;
  const int r = desk_take_data_lock(place.paths.dir, exclusive, &lock);
  return r == DESK_OK ? 0 : r == DESK_LOCKED ? 1 : 2;
}

int finish_journal(const DayEndPlace& place, std::string* why, bool* finished) {
  *finished = false;
  if (!dos_exists(place.journal)) return 0;
  std::ifstream in(dos_path(place.journal), std::ios::binary);
  std::string line;
  std::vector<WorkFile> files;
  bool head = false, end = false;
  while (std::getline(in, line)) {
    if (line == kJournalHead) {
      head = true;
    } else if (line.rfind("RENAME ", 0) == 0) {
      std::istringstream words(line.substr(7));
      WorkFile f;
      if (!(words >> f.work >> f.final)) break;
      files.push_back(f);
    } else if (line == "END") {
      end = true;
    }
  }
  // The journal is written whole or not at all; anything else is not ours.
  if (!head || !end) {
    *why = place.journal + " is damaged; the day end it names cannot be finished";
    return 2;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    const WorkFile& f = files[i];
    if (dos_exists(f.work) && dos_rename(f.work, f.final) != 0) {  // else already in place
      *why = "Cannot put " + f.final + " in place";
      return 2;
    }
    day_end_step("rename" + std::to_string(i + 1));
  }
  flush_directory(place);
  if (dos_delete(place.journal) != 0) {
    *why = "Cannot remove " + place.journal;
    return 2;
  }
  flush_directory(place);
  day_end_step("end");
  *finished = true;
  return 0;
}

int commit_day_end(const DayEndPlace& place, const std::string& date, const std::vector<WorkFile>& files,
                   std::string* why) {
  for (const WorkFile& f : files)
    if (!dos_flush(f.work)) {
      *why = "Cannot write " + f.work;
      return 2;
    }
  flush_directory(place);
  std::string journal = std::string(kJournalHead) + "\nDATE " + date + "\n";
  for (const WorkFile& f : files) journal += "RENAME " + f.work + " " + f.final + "\n";
  journal += "END\n";
  if (dbase_io::replace_file(place.journal.c_str(), journal.data(), journal.size()) != 0) {
    *why = "Cannot write " + place.journal;
    return 2;
  }
  flush_directory(place);
  day_end_step("journal");
  bool finished = false;
  return finish_journal(place, why, &finished);
}

void day_end_step(const std::string& step) {
  const char* stop = std::getenv("VOKDAY_STOP_AT");
  if (stop != nullptr && step == stop) std::raise(SIGSTOP);
}

void remove_work_files(const std::vector<WorkFile>& files) {
  for (const WorkFile& f : files)
    if (dos_exists(f.work)) dos_delete(f.work);
}
