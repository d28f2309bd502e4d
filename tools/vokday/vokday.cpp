// vokday's command line: options, the lock on the data directory and the
// journal of an unfinished day end, then the command.
#include "tools/vokday/vokday.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace {

// Turns the arguments into an options structure and hands it, with the located data directory, to
// the function that does the work. Arguments are checked in full before prepare runs, so a
// mistyped option neither takes the lock nor touches the journal. A value returned by prepare
// other than 0 ends the run as its exit code; otherwise the command's own result becomes the exit
// code. The date and money helpers outside the unnamed namespace can be called from other source
// files.
const char kHelp[] =
    "Usage: vokday manifest [--date YYYYMMDD] [--dry-run] [--print] [--csv FILE]\n"
    "       vokday outstanding [--older DAYS] [--carrier CODE] [--csv]\n"
    "       vokday summary [--from YYYYMMDD] [--to YYYYMMDD] [--csv]\n"
    "\n"
    "Runs in an installation folder (VOKSYS.DBF and the templates in the\n"
    "current directory, the tables in its data directory).\n"
    "\n"
    "manifest  closes the day: every active parcel of the today table goes into\n"
    "          the history with its manifest date and number (one manifest per\n"
    "          carrier), rated again from the carrier's tables; the today table\n"
    "          is emptied.  The manifest report goes to standard output, with\n"
    "          --print also to the printer (lp, or VOK_PRINTER); --csv FILE\n"
    "          writes one row per parcel; --dry-run changes nothing.  Parcels\n"
    "          without weight or charges (billed at 0.00) are listed on\n"
    "          standard error.\n"
    "\n"
    "outstanding [--older DAYS] [--carrier CODE] [--csv]\n"
    "          the receipts to chase in the history: COD amounts not paid,\n"
    "          acknowledgments of delivery and call tags not received, oldest\n"
    "          first, with their age in days; --csv:\n"
    "          invoice,kind,manif_date,days,amount,carrier,name\n"
    "summary [--from YYYYMMDD] [--to YYYYMMDD] [--csv]\n"
    "          parcels, weight, charges, costs and margin per manifest date and\n"
    "          carrier; --csv: date,carrier,parcels,weight,charges,cost,margin\n"
    "\n"
    "A day end stopped half way (a crash, a kill) is finished by the next run\n"
    "when it had committed, else undone (its parcels stay in the today table).\n"
    "manifest never works on a data directory while a vok is open on it;\n"
    "outstanding and summary only read the history and run beside open desks.\n"
    "\n"
    "Exit codes: 0 done, 1 refused (vok is running), 2 bad arguments or data\n"
    "that cannot be read.\n";

// Returns the exit code as well as printing, so callers can report and leave in one return
// statement. Data errors found by prepare take the same path and also end with 2.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "vokday: %s\n", message.c_str());
  return 2;
}

std::string today_date() {
  const DosDate d = dos_date();
  char buf[16];
  // Zero padding keeps the text at eight digits, as valid_date demands: 5 March 2024 gives
  // 20240305.
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
  return buf;
}

// The lock and the journal, before any command touches the data.  The
// reports that only read the history (`reader`) run beside open desks; a
// journal left behind still needs the exclusive lock to be finished.
int prepare(DayEndPlace* place, bool reader = false) {
  // A result of 0 means that place is filled in, the lock was obtained and no journal is pending;
  // anything else is an exit code whose message has already been printed.
  std::string why;
  if (!find_place(place, &why)) return usage_error(why);
  if (!dos_exists(place->paths.dir)) return usage_error("Cannot find the data directory " + host_path(place->paths.dir));
  int lock = lock_data(*place, !reader);
  // The journal is looked for only after the first lock succeeded. When there is one, a report
  // asks for the exclusive lock too, and is turned away with 1 if that is held up by an open desk.
  if (lock == 0 && reader && dos_exists(place->journal)) lock = lock_data(*place, true);
  if (lock == 1) {
    std::fprintf(stderr, "vokday: vok (or another vokday) is running on %s; quit it first\n",
                 host_path(place->paths.dir).c_str());
    return 1;
  }
  if (lock != 0) return usage_error("Cannot lock the data directory " + host_path(place->paths.dir));
  // Recovery has to come after locking, because it may change the tables, and before the command,
  // which would otherwise work on a half-finished day end.
  LeftOver left = LeftOver::none;
  if (finish_journal(*place, &why, &left) != 0) return usage_error(why);
  if (left == LeftOver::finished) std::printf("The day end left unfinished has been finished.\n");
  if (left == LeftOver::undone)
    std::printf("The day end left unfinished has been undone: its parcels are still in the today table.\n");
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
      // The next argument is taken as the value whatever it looks like, so "--csv --print" names a
      // file called --print. A repeated option keeps its last value.
      if (i + 1 >= args.size()) return usage_error(a + " needs a value");
      (a == "--date" ? options.date : options.csv) = args[++i];
    } else {
      return usage_error("manifest: unknown argument " + a);
    }
  }
  // The default is filled in before the check, so a given date and today's date pass through the
  // same test.
  if (options.date.empty()) options.date = today_date();
  if (!valid_date(options.date)) return usage_error("not a date (YYYYMMDD): " + options.date);
  DayEndPlace place;
  if (const int rc = prepare(&place)) return rc;
  return vokday_manifest(place, options);
}

int cmd_outstanding(const std::vector<std::string>& args) {
  OutstandingOptions options;
  options.today = today_date();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--csv") {
      options.csv = true;
    } else if (a == "--older" || a == "--carrier") {
      if (i + 1 >= args.size()) return usage_error(a + " needs a value");
      const std::string& v = args[++i];
      if (a == "--carrier") {
        options.carrier = v;
      } else {
        // Digits only rules out signs and blanks, and six of them at most (999999) keep std::stol
        // from throwing on overflow.
        if (v.empty() || v.size() > 6 || v.find_first_not_of("0123456789") != std::string::npos)
          return usage_error("--older needs a number of days: " + v);
        options.older = std::stol(v);
      }
    } else {
      return usage_error("outstanding: unknown argument " + a);
    }
  }
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which a plain char above 127 can have.
  for (char& c : options.carrier) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  DayEndPlace place;
  if (const int rc = prepare(&place, true)) return rc;
  return vokday_outstanding(place, options);
}

int cmd_summary(const std::vector<std::string>& args) {
  SummaryOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--csv") {
      options.csv = true;
    } else if (a == "--from" || a == "--to") {
      if (i + 1 >= args.size()) return usage_error(a + " needs a value");
      // The reference selects the field once, so the same store and check serve both ends of the
      // range. An empty value is refused too, since valid_date wants eight characters.
      std::string& v = a == "--from" ? options.from : options.to;
      v = args[++i];
      if (!valid_date(v)) return usage_error("not a date (YYYYMMDD): " + v);
    } else {
      return usage_error("summary: unknown argument " + a);
    }
  }
  DayEndPlace place;
  if (const int rc = prepare(&place, true)) return rc;
  return vokday_summary(place, options);
}

}  // namespace

// Digits are checked first so that std::stoi cannot throw, and the month before it indexes kDays.
// 20240229 passes (28 + 1 days), 20230229 does not.
bool valid_date(const std::string& d) {
  if (d.size() != 8) return false;
  for (char c : d)
    if (c < '0' || c > '9') return false;
  const int y = std::stoi(d.substr(0, 4)), m = std::stoi(d.substr(4, 2)), day = std::stoi(d.substr(6, 2));
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (m < 1 || m > 12 || day < 1) return false;
  return day <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Expects a date that valid_date accepts. The result counts from 1 March of year 0, so it is meant
// for differences: 20240229 gives 738765 - 0 + 0 days more than nothing useful alone, but 20240301
// is exactly one higher.
long day_number(const std::string& d) {
  // Days from the civil date (the proleptic Gregorian calendar).
  long y = std::stol(d.substr(0, 4));
  const long m = std::stol(d.substr(4, 2)), day = std::stol(d.substr(6, 2));
  // January and February count as the end of the previous year, which puts the leap day last and
  // leaves the month lengths before it regular.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // With March as month 0, the division yields the days before each month: 0 for March, 31 for
  // April, 61 for May.
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 Gregorian years, after which the calendar repeats.
  return era * 146097 + doe;
}

std::string money(double amount) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", amount);
  return buf;
}

int vokday_main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(kHelp, stderr);
    return 2;
  }
  // This must be a copy: after the erase, a reference to args[0] would show the next argument or
  // nothing valid.
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (command == "manifest") return cmd_manifest(args);
  if (command == "outstanding") return cmd_outstanding(args);
  if (command == "summary") return cmd_summary(args);
  return usage_error("unknown command " + command + " (vokday --help)");
}
