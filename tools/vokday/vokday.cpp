// vokday's command line: options, the lock on the data directory and the
// journal of an unfinished day end, then the command.
#include "tools/vokday/vokday.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace {

const char kHelp[] =
    "Usage: vokday manifest [--date YYYYMMDD] [--dry-run] [--print] [--csv FILE]\n"
    "\n"
    "Runs in an installation folder (VOKSYS.DBF and the templates in the\n"
    "current directory, the tables in its data directory).\n"
    "\n"
    "manifest  closes the day: every active parcel of the today table goes into\n"
    "          the history with its manifest date and number (one manifest per\n"
    "          carrier), rated again from the carrier's tables; the today table\n"
    "          is emptied.  The manifest report goes to standard output, with\n"
    "          --print also to the printer (lp, or VOK_PRINTER); --csv FILE\n"
    "          writes one row per parcel; --dry-run changes nothing.\n"
    "\n"
    "A day end stopped half way (a crash, a kill) is finished by the next run.\n"
    "vok and vokday never work on one data directory at the same time.\n"
    "\n"
    "Exit codes: 0 done, 1 refused (vok is running), 2 bad arguments or data\n"
    "that cannot be read.\n";

int usage_error(const std::string& message) {
  std::fprintf(stderr, "vokday: %s\n", message.c_str());
  return 2;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// A date as YYYYMMDD: eight digits naming a day of the calendar.
bool valid_date(const std::string& d) {
  if (d.size() != 8) return false;
  for (char c : d)
    if (c < '0' || c > '9') return false;
  const int y = std::stoi(d.substr(0, 4)), m = std::stoi(d.substr(4, 2)), day = std::stoi(d.substr(6, 2));
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || day < 1) return false;
  return day <= kDays[m - 1] + (m == 2 && leap(y) ? 1 : 0);
}

std::string today_date() {
  const DosDate d = dos_date();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
  return buf;
}

// The lock and the journal, before any command touches the data.
int prepare(DayEndPlace* place) {
  std::string why;
  if (!find_place(place, &why)) return usage_error(why);
  if (!dos_exists(place->paths.dir)) return usage_error("Cannot find the data directory " + place->paths.dir);
  const int lock = lock_data(*place);
  if (lock == 1) {
    std::fprintf(stderr, "vokday: vok is running on %s; quit it first\n", place->paths.dir.c_str());
    return 1;
  }
  if (lock != 0) return usage_error("Cannot lock the data directory " + place->paths.dir);
  bool finished = false;
  if (finish_journal(*place, &why, &finished) != 0) return usage_error(why);
  if (finished) std::printf("The day end left unfinished has been finished.\n");
  return 0;
}

int cmd_manifest(const std::vector<std::string>& args) {
  ManifestOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--dry-run") {
      options.dry_run = true;
    } else if (a == "--print") {
      options.print = true;
    } else if (a == "--date" || a == "--csv") {
      if (i + 1 >= args.size()) return usage_error(a + " needs a value");
      (a == "--date" ? options.date : options.csv) = args[++i];
    } else {
      return usage_error("manifest: unknown argument " + a);
    }
  }
  if (options.date.empty()) options.date = today_date();
  if (!valid_date(options.date)) return usage_error("not a date (YYYYMMDD): " + options.date);
  DayEndPlace place;
  if (const int rc = prepare(&place)) return rc;
  return vokday_manifest(place, options);
}

}  // namespace

int vokday_main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(kHelp, stderr);
    return 2;
  }
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (command == "manifest") return cmd_manifest(args);
  return usage_error("unknown command " + command + " (vokday --help)");
}
