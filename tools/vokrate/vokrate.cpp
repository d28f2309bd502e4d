// vokrate: rate shopping and rate audit from the desk's own rating tables,
// with the rating code of vok.  Runs in an installation folder.
#include "tools/vokrate/vokrate.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dbase/file_io.h"
#include "dbase/lock.h"
#include "dbase/number.h"
#include "dbase/record_view.h"
#include "dbase/table_face.h"
#include "parcels/records.h"
#include "platform/dos.h"
#include "platform/work_threads.h"
#include "rating/quote.h"
#include "rating/rate.h"
#include "rating/rating.h"
#include "rating/rating_text.h"
#include "rating/table_cache.h"
#include "setup/settings.h"
#include "tools/progress/progress.h"
#include "tools/vokdb/csv.h"

namespace {

// Differs from 1, which the audit returns for differences, so a script can tell a finding from a
// run that failed.
constexpr int kUsageError = 2;

const char kHelp[] =
    "Usage: vokrate quote ZIP WEIGHT [--state ST] [--oversize] [--carrier CODE] [--csv]\n"
    "       vokrate audit TABLE [--write] [--csv]\n"
    "\n"
    "Runs in an installation folder: the rating tables are read from the\n"
    "current directory, as vok reads them.\n"
    "\n"
    "quote   what the parcel costs with each carrier of VOKCAR.DBF (or the one\n"
    "        named): zone, charge and cost for the billable weight (the weight\n"
    "        rounded up, L for a letter counting 1).  --state gives the\n"
    "        consignee's state for intrastate prices, --oversize prices at the\n"
    "        zone's oversize weight.  Marks the carrier vok proposes for the\n"
    "        ZIP and the cheapest one.  --csv: carrier,zone,charge,cost,status,proposed\n"
    "audit   rates every active parcel of a today or history table again and\n"
    "        lists the stored totals and costs that differ from the rating, and\n"
    "        a CHARGES that is not the zone price plus the services chosen.\n"
    "        --write stores the rated totals and costs (the table is replaced\n"
    "        in one step); CHARGES is never rewritten.\n"
    "        --csv: record,invoice,field,stored,rated\n"
    "\n"
    "Exit codes: 0 done (audit: nothing differs, or --write mended all), 1 the\n"
    "carrier named with --carrier is not found, or the audit found differences\n"
    "(with --write: a CHARGES that disagrees), 2 bad arguments or a table that\n"
    "cannot be read.\n";

// Prints one line to stderr and returns the exit code, so that a caller can stop with a single
// return statement. Unreadable tables are reported this way too.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "vokrate: %s\n", message.c_str());
  return kUsageError;
}

std::string money(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// ---------------------------------------------------------------- quote

// The carrier vok proposes for a ZIP: VOKZC's, else the settings' default;
// none when VOKZC cannot be opened.
std::string proposed_carrier(const std::string& zip) {
  std::string fallback;
  SystemSettings settings;
  if (read_settings("VOKSYS.DBF", &settings) == 0) fallback = trimmed(settings.d_carrier);
  return trimmed(propose_carrier(file_lookups(), zip, fallback).carrier);
}

int cmd_quote(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  std::string state, only;
  bool oversize = false, csv = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--oversize") {
      oversize = true;
    } else if (a == "--csv") {
      csv = true;
    } else if (a == "--state" || a == "--carrier") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return usage_error(a + " needs a value");
      (a == "--state" ? state : only) = args[++i];
    } else if (a.rfind("--", 0) == 0) {
      return usage_error("quote: unknown option " + a);
    } else {
      plain.push_back(a);
    }
  }
  if (plain.size() != 2 || trimmed(plain[0]).empty())
    return usage_error("quote needs a ZIP code and a weight: vokrate quote ZIP WEIGHT");
  // ZIP and state in upper case, as the entry form stores them.
  const std::string zip = upper_text(plain[0]);
  state = upper_text(state);
  const int weight = billable_weight(plain[1]);
  if (weight < 0) return usage_error("the weight is not a number: " + plain[1]);
  if (weight == 0) return usage_error("the weight must be above 0: " + plain[1]);
  if (state.size() > 2) return usage_error("a state has two letters: " + state);
  only = upper_text(only);

  std::vector<std::string> codes;
  if (only.empty()) {
    const Lookup listed = carrier_codes(&codes);
    if (listed != Lookup::found) {
      std::fprintf(stderr, "vokrate: %s\n", lookup_message(RatingTable::carrier, listed));
      return kUsageError;
    }
  } else {
    codes.push_back(only);
  }
  const std::string proposed = proposed_carrier(zip);
  const std::vector<CarrierQuote> quotes = quote_carriers(file_lookups(), codes, {zip, state, weight, oversize}, proposed);
  // The one carrier asked for must exist: an unknown one is quoted as such
  // and the exit code says so; a carrier table that cannot be read is an
  // error of its own.
  int result = 0;
  if (!only.empty() && !quotes.empty() && !quotes.front().rated) {
    const std::string& refusal = quotes.front().refusal;
    for (Lookup l : {Lookup::no_table, Lookup::no_index})
      if (refusal == lookup_message(RatingTable::carrier, l)) {
        std::fprintf(stderr, "vokrate: %s\n", refusal.c_str());
        return kUsageError;
      }
    if (refusal == lookup_message(RatingTable::carrier, Lookup::not_found)) {
      std::fprintf(stderr, "vokrate: %s: %s\n", refusal.c_str(), only.c_str());
      result = 1;
    }
  }

  if (csv) {
    std::printf("carrier,zone,charge,cost,status,proposed\r\n");
    for (const CarrierQuote& q : quotes) {
      const bool ok = q.rated;
      std::printf("%s,%s,%s,%s,%s,%s\r\n", csv_field(q.carrier).c_str(), csv_field(q.zone).c_str(),
                  ok ? money(q.charge).c_str() : "", ok ? money(q.cost).c_str() : "",
                  csv_field(ok ? "ok" : q.refusal).c_str(), q.proposed ? "Y" : "N");
    }
    return result;
  }
  std::printf("ZIP %s, billable weight %d%s%s%s\n\n", zip.c_str(), weight, oversize ? ", oversize" : "",
              state.empty() ? "" : ", state ", state.c_str());
  std::printf("Carrier  Zone   Charge     Cost  Status\n");
  for (const CarrierQuote& q : quotes) {
    const bool ok = q.rated;
    std::string marks;
    if (q.proposed) marks += "  proposed";
    if (q.cheapest) marks += "  cheapest";
    std::printf("%-7s  %4s  %7s  %7s  %s%s\n", q.carrier.c_str(), q.zone.c_str(), ok ? money(q.charge).c_str() : "",
                ok ? money(q.cost).c_str() : "", ok ? "ok" : q.refusal.c_str(), marks.c_str());
  }
  if (proposed.empty()) std::printf("\nNo carrier is proposed for this ZIP (Cannot Open VOKZC.DBF).\n");
  return result;
}

// ---------------------------------------------------------------- audit

const char* const kRatedFields[] = {"T_CHARGES", "COST", "DV_COST", "CT_COST", "AOD_COST", "COD_COST", "T_COST"};

// One field of one parcel that differs; a parcel with several such fields has several entries.
// field points into kRatedFields, whose literals outlive the list, so nothing has to be freed.
struct Difference {
  uint32_t record;
  std::string invoice;
  const char* field;
  double stored, rated;
};

// The report's line (or lines) of a difference: CSV rows, or a record's
// heading before its first difference and a line for each.  Texts go in
// up to a NUL, as printf's %s takes them.
void report_difference(const Difference& d, bool csv, uint32_t* last, std::string* out) {
  if (csv) {
    *out += std::to_string(d.record) + ",";
    out->append(csv_field(d.invoice).c_str());
    *out += std::string(",") + d.field + "," + money(d.stored) + "," + money(d.rated) + "\r\n";
    return;
  }
  if (d.record != *last) {
    *out += "Record " + std::to_string(d.record) + ", invoice ";
    out->append(d.invoice.c_str());
    *out += ":\n";
  }
  *last = d.record;
  char line[64];
  std::snprintf(line, sizeof line, "  %-9s stored %8s  rated %8s\n", d.field, money(d.stored).c_str(),
                money(d.rated).c_str());
  *out += line;
}

// Big tables are audited in stretches of at least this many records, at
// most this many at once.
constexpr uint32_t kStretchRecords = 16384;
constexpr uint64_t kMaxStretches = 4;

// The parcel table being audited and where its rated fields lie.
struct AuditedTable {
  const FieldList& list;
  const std::vector<int>& rated_at;  // kRatedFields
  int charges_at, invoice_at;
  size_t data_length;
  bool csv;  // the report's form
};

// Records first to last of the table and what their audit found, in
// record order.
struct Stretch {
  uint32_t first = 1, last = 0;
  std::string report;                    // its lines of the report
  std::vector<double> t_cost_changes;    // rated less stored T_COST of each that differs
  std::vector<std::pair<uint32_t, std::string>> rewritten;  // record, rated image
  uint32_t parcels = 0, differing = 0, unbilled = 0;
  uint32_t unreadable = 0;  // the record that could not be read (the audit stops there); 0: none
};

// Rates every active parcel of a stretch again and notes the stored totals
// and costs that differ from the rating and a CHARGES that is not what the
// parcel's rating and services bill.  `done` counts the records read.
void audit_stretch(const AuditedTable& t, RecordBlocks& blocks, std::mutex* open_lock, std::atomic<uint64_t>* done,
                   Stretch* s) {
  RatingTableCache cache(open_lock);
  RatingWork work;
  const FieldList& list = t.list;
  uint32_t last = 0;
  const auto differs_by = [&](uint32_t r, const char* stored, const char* field, double a, double b) {
    const std::string invoice = t.invoice_at < 0 ? "" : field_text_of(list.bytes(stored, t.invoice_at));
    report_difference({r, invoice, field, a, b}, t.csv, &last, &s->report);
  };
  // The rated copy of each parcel; past the record it stays blank.
  std::string rated(kRecordImageSize, ' ');
  uint32_t counted = 0;
  for (uint32_t r = s->first; r <= s->last; ++r) {
    if (++counted == 4096) {
      done->fetch_add(counted);
      counted = 0;
    }
    const char* record = blocks.record(r);
    if (record == nullptr) {
      s->unreadable = r;
      return;
    }
    if (record[0] != ' ') continue;  // voided
    const char* stored = record + 1;
    ++s->parcels;
    std::memcpy(rated.data(), stored, t.data_length);
    double billed = 0;
    const bool billed_known = audit_parcel_with(cache.lookups(), work, list.size(), list.fields.data(), rated.data(), &billed);
    bool differs = false;
    for (size_t i = 0; i < t.rated_at.size(); ++i) {
      if (list.bytes(stored, t.rated_at[i]) == list.bytes(rated.data(), t.rated_at[i])) continue;
      const double a = RecordView(list, stored).number_at(t.rated_at[i]);
      const double b = RecordView(list, rated.data()).number_at(t.rated_at[i]);
      if (std::fabs(a - b) > 0.005) {
        differs_by(r, stored, kRatedFields[i], a, b);
        if (std::strcmp(kRatedFields[i], "T_COST") == 0) s->t_cost_changes.push_back(b - a);
        differs = true;
      }
    }
    // Services chosen but not billed (or billed but not chosen): the stored
    // CHARGES is not the zone price plus the chosen services.  Reported, not
    // rewritten: what was billed is for the operator to put right.
    bool charges_differ = false;
    if (billed_known) {
      const double kept = RecordView(list, stored).number_at(t.charges_at);
      if (std::fabs(kept - billed) > 0.005) {
        differs_by(r, stored, "CHARGES", kept, billed);
        charges_differ = true;
        ++s->unbilled;
      }
    }
    if (differs) s->rewritten.emplace_back(r, rated.substr(0, t.data_length));
    if (differs || charges_differ) ++s->differing;
  }
  done->fetch_add(counted);
}

bool read_whole_file(const std::string& name, std::vector<unsigned char>* out) {
  // Opened for reading and writing although it is just read here, so a file that cannot be opened
  // for writing is refused before it is replaced.
  const int fd = dbase_io::open_rw(name.c_str());
  if (fd < 0) return false;
  const uint64_t size = dbase_io::file_size(fd);
  out->resize(size);
  const long n = size ? dbase_io::read_at(fd, 0, out->data(), size) : 0;
  dbase_io::close_fd(fd);
  // A short read counts as a failure; otherwise the missing end would be written back as zero
  // bytes. An empty file passes here and is refused by table_layout.
  return n >= 0 && static_cast<uint64_t>(n) == size;
}

int cmd_audit(const std::vector<std::string>& args) {
  std::string file;
  bool write = false, csv = false;
  for (const std::string& a : args) {
    if (a == "--write")
      write = true;
    else if (a == "--csv")
      csv = true;
    else if (a.rfind("--", 0) == 0)
      return usage_error("audit: unknown option " + a);
    else if (file.empty())
      file = a;
    else
      return usage_error("audit takes one table: vokrate audit TABLE");
  }
  if (file.empty()) return usage_error("audit needs a table: vokrate audit TABLE");
  // Storing replaces the whole table: never beside a desk on its data.
  dbase_lock::LockFile data_lock;
  if (write && dbase_lock::lock_data_for_tool(dos_path(file), &data_lock) == DB_LOCKED) {
    std::fprintf(stderr, "vokrate: %s: a desk (vok) has its data folder open; quit it first\n", file.c_str());
    return 1;
  }

  DbTable table;
  if (table.open_fit(file.c_str(), kRecordImageSize) != DB_OK)
    return usage_error("cannot read " + file + " as a parcel table");
  const FieldList& list = table.fields();
  std::vector<int> rated_at;
  for (const char* f : kRatedFields) {
    rated_at.push_back(list.find(f));
    if (rated_at.back() < 0) return usage_error(file + " is not a parcel table (no field " + f + ")");
  }
  const int charges_at = list.find("CHARGES");

  // Without the carrier table every parcel would rate as 0.00 (and --write
  // would store that): the audit is run outside an installation folder.
  {
    RatingTableCache cache;
    CarrierRecord probe;
    const Lookup carriers = cache.lookups().carrier("", &probe);
    if (carriers == Lookup::no_table || carriers == Lookup::no_index)
      return usage_error(std::string(lookup_message(RatingTable::carrier, carriers)) +
                         ": run vokrate in the installation folder");
  }
  const AuditedTable audited{list, rated_at, charges_at, list.find("INVOICE"), table.data_length(), csv};
  const uint32_t records = table.count();
  // A big table is audited in a few stretches side by side, each with its
  // own tables read once; what they find is put together in record order.
  const unsigned threads = work_threads::worth(kMaxStretches, kMaxStretches);
  const auto stretch_count = static_cast<uint32_t>(std::clamp<uint64_t>(records / kStretchRecords, 1, threads));
  std::vector<Stretch> stretches(stretch_count);
  std::vector<std::unique_ptr<RecordBlocks>> blocks;
  for (uint32_t i = 0; i < stretch_count; ++i) {
    stretches[i].first = static_cast<uint32_t>(uint64_t{records} * i / stretch_count) + 1;
    stretches[i].last = static_cast<uint32_t>(uint64_t{records} * (i + 1) / stretch_count);
    blocks.push_back(std::make_unique<RecordBlocks>(file.c_str(), table));
  }
  std::mutex open_lock, finished_lock;
  std::condition_variable finished_changed;
  std::atomic<uint64_t> done{0};
  uint32_t finished = 0;
  // The stretches, and last the progress bar, which follows them until all
  // are audited (run after them all where no thread could be started).
  work_threads::run_each(stretch_count + 1, [&](size_t i) {
    if (i < stretch_count) {
      audit_stretch(audited, *blocks[i], &open_lock, &done, &stretches[i]);
      const std::lock_guard<std::mutex> hold(finished_lock);
      ++finished;
      finished_changed.notify_one();
      return;
    }
    ProgressBar bar("Auditing", records);
    std::unique_lock<std::mutex> hold(finished_lock);
    while (!finished_changed.wait_for(hold, std::chrono::milliseconds(100), [&] { return finished == stretch_count; }))
      bar.update_block(done.load(), [&] { return records ? static_cast<double>(done.load()) / records : 1.0; });
    bar.finish();
  });
  blocks.clear();

  std::vector<std::pair<uint32_t, std::string>> rewritten;
  uint32_t parcels = 0, differing = 0, unbilled = 0;
  double t_cost_sum = 0;  // in record order
  for (Stretch& st : stretches) {
    if (st.unreadable != 0)
      return usage_error("cannot read record " + std::to_string(st.unreadable) + " of " + file);
    parcels += st.parcels;
    differing += st.differing;
    unbilled += st.unbilled;
    for (double change : st.t_cost_changes) t_cost_sum += change;
    std::move(st.rewritten.begin(), st.rewritten.end(), std::back_inserter(rewritten));
  }
  const size_t data_length = table.data_length();
  const size_t header = table.header_length(), record_length = data_length + 1;
  if (table.close() != DB_OK) return usage_error("cannot close " + file);

  if (csv) std::fputs("record,invoice,field,stored,rated\r\n", stdout);
  for (const Stretch& st : stretches) std::fwrite(st.report.data(), 1, st.report.size(), stdout);
  if (!csv) {
    std::printf("%u parcels read, %u differ, T_COST differences %s\n", parcels, differing,
                money(t_cost_sum).c_str());
  }
  if (!write) return differing ? 1 : 0;
  if (rewritten.empty()) return unbilled ? 1 : 0;

  // The whole table is written anew beside the old one and renamed into
  // place: a crash leaves either table whole.  Records keep their places
  // and no key field changes, so the indexes stay valid.
  std::vector<unsigned char> bytes;
  if (!read_whole_file(file, &bytes) || bytes.size() < header)
    return usage_error("cannot read " + file + " to write it");
  for (const auto& [r, image] : rewritten) {
    const size_t at = header + (r - 1) * record_length + 1;
    if (at + data_length > bytes.size()) return usage_error("cannot write " + file + ": it changed meanwhile");
    std::memcpy(bytes.data() + at, image.data(), data_length);
  }
  if (dbase_io::replace_file(file.c_str(), bytes.data(), bytes.size()) != 0)
    return usage_error("cannot write " + file);
  std::printf("%zu parcels rewritten in %s\n", rewritten.size(), file.c_str());
  return unbilled ? 1 : 0;
}

}  // namespace

// Splits off the command word and hands the remaining arguments to its function, whose result
// becomes the exit code.
int vokrate_main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Without a command the help is an error message, on stderr with code 2; when asked for below,
  // it goes to stdout with code 0.
  if (args.empty()) {
    std::fputs(kHelp, stderr);
    return kUsageError;
  }
  // Must be a copy: erase moves the later arguments down, and a reference to args[0] would then
  // name the next one.
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (command == "quote") return cmd_quote(args);
  if (command == "audit") return cmd_audit(args);
  return usage_error("unknown command " + command + " (vokrate --help)");
}
