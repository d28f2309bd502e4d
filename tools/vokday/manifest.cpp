// vokday manifest: the today table's parcels into the history, one manifest
// per carrier, and the manifest report.  The history grows where it
// stands: the day's records are appended to VOKH.DBF and their keys added
// to its five indexes, under a rollback journal, so that the day end costs
// the day, not the history.
#include "tools/vokday/vokday.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dbase/file_io.h"
#include "dbase/journal.h"
#include "dbase/record_view.h"
#include "dbase/table_face.h"
#include "parcels/records.h"
#include "platform/dos.h"
#include "rating/rate.h"
#include "rating/rating.h"
#include "rating/rating_text.h"
#include "rating/table_cache.h"
#include "report/report.h"
#include "desk/change_intent.h"
#include "desk/desk.h"
#include "tools/progress/progress.h"
#include "tools/vokday/day_end.h"
#include "tools/vokdb/csv.h"

namespace {

// A parcel of the today table: its record and its carrier, all the day end
// keeps of it between its reads (a day of 100,000 parcels is 800 kB).
struct Parcel {
  uint32_t record;
  char carrier[4];
};

struct Manifest {
  std::string carrier, number;
  size_t first = 0, count = 0;  // the manifest's parcels in the sorted list
};

std::string text(const FieldList& f, const std::string& image, const char* name, int width) {
  return RecordView(f, image.data()).text(name, static_cast<size_t>(width));
}
double number(const FieldList& f, const std::string& image, const char* name) {
  return RecordView(f, image.data()).number(name);
}

// A today record as a history record: fields of the same name, kind and
// width are copied as they stand, others through their text.
std::string as_history(const FieldList& today, const std::string& image, const FieldList& history,
                       size_t history_length) {
  std::string out(std::max(history_length, kRecordImageSize), ' ');
  for (int i = 0; i < history.size(); ++i) {
    const FieldDescriptor& h = history.fields[static_cast<size_t>(i)];
    const int t = today.find(h.name);
    if (t < 0) continue;
    const FieldDescriptor& d = today.fields[static_cast<size_t>(t)];
    if (d.type == h.type && d.width == h.width) {
      std::memcpy(out.data() + history.offsets[static_cast<size_t>(i)],
                  image.data() + today.offsets[static_cast<size_t>(t)], h.width);
    } else {
      char value[256];
      get_field(h.name, 253, value, today, image.data());
      put_field(h.name, 'l', value, history, out.data());
    }
  }
  return out;
}

// The highest manifest sequence of a date (YYMMDD) among the history's
// records of that manifest date, found through the date index; a history
// without a readable date index is read whole.
bool highest_sequence(const DataPaths& paths, const std::string& date, int* highest) {
  *highest = 0;
  if (!dos_exists(paths.history)) return true;
  DbTable t;
  if (t.open_fit(paths.history.c_str(), kRecordImageSize) != DB_OK) return false;
  const std::string yymmdd = date.substr(2, 6);
  std::string image(kRecordImageSize, ' ');
  auto consider = [&](uint32_t r) {
    uint8_t deleted = 0;
    if (t.read(r, image.data(), &deleted) != DB_OK) return false;
    const std::string num = text(t.fields(), image, "MANIF_NUM", 9);
    if (num.size() == 9 && num.compare(0, 6, yymmdd) == 0 &&
        std::all_of(num.begin() + 6, num.end(), [](char c) { return c >= '0' && c <= '9'; }))
      *highest = std::max(*highest, std::stoi(num.substr(6)));
    return true;
  };
  DbIndex dates;
  char key[kMaxKeyLength];
  if (dates.open(paths.history_index[4].c_str()) == DB_OK &&
      make_field_key(date, 'D', dates.numeric(), dates.key_length(), key) == 0) {
    int32_t r = 0;
    int found = ndx_find(dates.handle(), key, &r);
    char at[kMaxKeyLength];
    while (found == DB_OK) {
      if (r > 0 && static_cast<uint32_t>(r) <= t.count() && !consider(static_cast<uint32_t>(r))) return false;
      found = ndx_next(dates.handle(), at, &r);
      if (found == DB_OK && std::memcmp(at, key, static_cast<size_t>(dates.key_length())) != 0) break;
    }
    if (found == DB_OK || found == NDX_NOT_FOUND || found == NDX_AFTER_LAST || found == NDX_EMPTY) return true;
    *highest = 0;
  }
  for (uint32_t r = 1; r <= t.count(); ++r)
    if (!consider(r)) return false;
  return true;
}

// The day's parcels one by one, in manifest order, as they go into the
// history: read from the today table, rated again from the tables of the
// day, marked as manifested.
class DayParcels {
 public:
  DayParcels(const DbTable& today, const FieldList& history, size_t history_length, const RatingLookups& rating,
             const std::string& date)
      : today_(today), history_(history), length_(history_length), rating_(rating), date_(date),
        image_(kRecordImageSize, ' ') {}

  // The history record of `p`, in manifest `m`; false when it cannot be read.
  bool make(const Parcel& p, const Manifest& m, std::string* out) {
    image_.assign(kRecordImageSize, ' ');
    uint8_t deleted = 0;
    if (today_.read(p.record, image_.data(), &deleted) != DB_OK) return false;
    *out = as_history(today_.fields(), image_, history_, length_);
    char* h = out->data();
    const int count = history_.size();
    const FieldDescriptor* fields = history_.fields.data();
    rate_parcel_with(rating_, work_, count, fields, h);
    put_field("MANIF_DATE", 'l', date_.c_str(), count, fields, h);
    put_field("MANIF_NUM", 'l', m.number.c_str(), count, fields, h);
    for (const char* receipt : {"CT_RECEIVE", "AOD_RECEIV", "COD_PAID"}) put_field(receipt, 'l', "N", count, fields, h);
    return true;
  }

 private:
  const DbTable& today_;
  const FieldList& history_;
  size_t length_;
  const RatingLookups& rating_;
  const std::string& date_;
  RatingWork work_;
  std::string image_;
};

// The manifest report and the CSV rows, parcel by parcel.
class ReportWriter {
 public:
  ReportWriter(const FieldList& f, const DayEndOptions& options, const RatingLookups& rating)
      : f_(f), options_(options), rating_(rating) {
    const std::string& d = options.date;
    shown_ = d.substr(4, 2) + "/" + d.substr(6, 2) + "/" + d.substr(0, 4);
    if (!options.csv.empty()) {
      csv_.open(options.csv, std::ios::binary);
      csv_ << "manifest,carrier,invoice,name,city,state,zip,weight,zone,value,calltag,aod,cod_amount,charges,cost,"
              "tracker\r\n";
    }
  }
  const std::string& printed() const { return kept_; }
  bool csv_ok() {
    if (!csv_.is_open()) return options_.csv.empty();
    csv_.close();
    return !csv_.fail();
  }

  void begin(const Manifest& m) {
    CarrierRecord car;
    rating_.carrier(m.carrier.c_str(), &car);
    char line[512];
    std::snprintf(line, sizeof line, "MANIFEST %s   %s   CARRIER %s\n", m.number.c_str(), shown_.c_str(),
                  m.carrier.c_str());
    out(line);
    std::snprintf(line, sizeof line, "Shipper %s  (shipper number %s)\n        %s, %s %s %s\n\n",
                  record_text(car, "SNAME", 32).c_str(), record_text(car, "SNUMBER", 10).c_str(),
                  record_text(car, "SADDRESS", 32).c_str(), record_text(car, "SCITY", 22).c_str(),
                  record_text(car, "SSTATE", 2).c_str(), record_text(car, "SZIP", 10).c_str());
    out(line);
    out("Invoice       Consignee                      City                 ST ZIP         Wt Zone"
        " Value CT AOD      COD Charges    Cost Tracker\n");
    t_ = Totals{};
  }

  void parcel(const Manifest& m, const std::string& p) {
    const double cod = number(f_, p, "COD_AMOUNT");
    char line[512];
    std::snprintf(line, sizeof line, "%-13s %-30s %-20s %-2s %-10s %3d %4s %5d %-2s %-3s %8s %7s %7s %s\n",
                  text(f_, p, "INVOICE", 13).c_str(), text(f_, p, "NAME", 30).c_str(),
                  text(f_, p, "CITY", 20).c_str(), text(f_, p, "STATE", 2).c_str(), text(f_, p, "ZIP", 10).c_str(),
                  static_cast<int>(number(f_, p, "WEIGHT")), text(f_, p, "ZONE", 4).c_str(),
                  static_cast<int>(number(f_, p, "VALUE")), text(f_, p, "CALLTAG", 1).c_str(),
                  text(f_, p, "AOD", 1).c_str(), money(cod).c_str(), money(number(f_, p, "T_CHARGES")).c_str(),
                  money(number(f_, p, "T_COST")).c_str(), trimmed(text(f_, p, "TRACKER", 20)).c_str());
    out(line);
    ++t_.parcels;
    t_.weight += static_cast<int>(number(f_, p, "WEIGHT"));
    t_.charges += number(f_, p, "T_CHARGES");
    t_.cost += number(f_, p, "T_COST");
    if (cod > 0) {
      ++t_.cods;
      t_.cod_sum += cod;
    }
    t_.ct += text(f_, p, "CALLTAG", 1) == "Y";
    t_.aod += text(f_, p, "AOD", 1) == "Y";
    if (csv_.is_open())
      csv_ << m.number << ',' << csv_field(m.carrier) << ',' << csv_field(text(f_, p, "INVOICE", 13)) << ','
           << csv_field(text(f_, p, "NAME", 30)) << ',' << csv_field(text(f_, p, "CITY", 20)) << ','
           << csv_field(text(f_, p, "STATE", 2)) << ',' << csv_field(text(f_, p, "ZIP", 10)) << ','
           << static_cast<int>(number(f_, p, "WEIGHT")) << ',' << csv_field(trimmed(text(f_, p, "ZONE", 4))) << ','
           << static_cast<int>(number(f_, p, "VALUE")) << ',' << csv_field(text(f_, p, "CALLTAG", 1)) << ','
           << csv_field(text(f_, p, "AOD", 1)) << ',' << money(number(f_, p, "COD_AMOUNT")) << ','
           << money(number(f_, p, "T_CHARGES")) << ',' << money(number(f_, p, "T_COST")) << ','
           << csv_field(trimmed(text(f_, p, "TRACKER", 20))) << "\r\n";
  }

  void end() {
    char line[512];
    std::snprintf(line, sizeof line,
                  "\nTotals: %zu parcels, weight %d, charges %s, costs %s, %d COD totalling %s, %d call tags, "
                  "%d AOD\n\f",
                  t_.parcels, t_.weight, money(t_.charges).c_str(), money(t_.cost).c_str(), t_.cods,
                  money(t_.cod_sum).c_str(), t_.ct, t_.aod);
    out(line);
  }

 private:
  struct Totals {
    size_t parcels = 0;
    int weight = 0, ct = 0, aod = 0, cods = 0;
    double charges = 0, cost = 0, cod_sum = 0;
  };
  void out(const char* s) {
    if (options_.report) std::fputs(s, options_.report);
    if (options_.print) kept_ += s;
  }

  const FieldList& f_;
  const DayEndOptions& options_;
  const RatingLookups& rating_;
  std::string shown_, kept_;
  std::ofstream csv_;
  Totals t_;
};

DayEndResult result(int code, const std::string& file = "", const std::string& detail = "") {
  DayEndResult r;
  r.code = code;
  r.file = file;
  r.detail = detail;
  return r;
}

// A history table with its five indexes, for a first day end: made from
// the template, the indexes built when the first is missing.
int prepare_history(const DataPaths& p, std::string* file) {
  *file = p.history;
  const int r = desk_prepare(p, DeskRole::history);
  if (r == DESK_OK) return DAYEND_DONE;
  return r == DESK_NO_TABLE || r == DESK_BAD_COUNT ? DAYEND_CANNOT_READ : DAYEND_CANNOT_WRITE;
}

constexpr int kDayEndCachePages = 4096;

void journal_step(void*, int write) { day_end_step("journal-write" + std::to_string(write)); }

// The length of a table's header and of its records, from its first bytes.
bool table_shape(const std::string& name, uint64_t* data_end, uint64_t* size) {
  const int fd = dbase_io::open_read(name.c_str());
  if (fd < 0) return false;
  unsigned char h[12];
  const bool ok = dbase_io::read_at(fd, 0, h, sizeof h) == static_cast<long>(sizeof h);
  *size = dbase_io::file_size(fd);
  dbase_io::close_fd(fd);
  if (!ok) return false;
  const uint64_t count = h[4] | (h[5] << 8) | (h[6] << 16) | (static_cast<uint64_t>(h[7]) << 24);
  *data_end = (h[8] | (h[9] << 8)) + count * (h[10] | (h[11] << 8));
  return true;
}

// The journalled part: the records appended, their keys added, the commit.
// On a failure the journal puts the history back before it returns.
int grow_history(const DayEndPlace& place, const std::vector<Parcel>& parcels, const std::vector<Manifest>& manifests,
                 DayParcels& day, std::string* file) {
  const DataPaths& p = place.paths;
  DbJournal* journal = nullptr;
  *file = place.journal;
  if (jnl_begin(host_path(place.journal), history_files(place), {}, &journal) != DB_OK) return DAYEND_CANNOT_WRITE;
  jnl_on_write(journal, journal_step, nullptr);
  day_end_step("journal");
  // The records appended, then their keys added: two steps a parcel.
  ProgressBar bar("Manifesting", 2 * parcels.size());
  auto undo = [&](int code, const std::string& name) {
    *file = name;
    jnl_rollback(journal);
    return code;
  };
  // The table changes only in its header and after its last record.
  uint64_t data_end = 0, size = 0;
  if (!table_shape(p.history, &data_end, &size)) return undo(DAYEND_CANNOT_READ, p.history);
  if (jnl_save(journal, 0, 0, 32) != DB_OK || jnl_save(journal, 0, data_end, size - std::min(size, data_end)) != DB_OK ||
      jnl_sync(journal) != DB_OK)
    return undo(DAYEND_CANNOT_WRITE, place.journal);

  uint32_t first = 0;
  {
    DbTable history;
    if (history.open_fit(p.history.c_str(), kRecordImageSize) != DB_OK) return undo(DAYEND_CANNOT_READ, p.history);
    first = history.count() + 1;
    std::string image;
    uint64_t done = 0;
    for (const Manifest& m : manifests)
      for (size_t i = m.first; i < m.first + m.count; ++i) {
        if (!day.make(parcels[i], m, &image)) return undo(DAYEND_CANNOT_READ, p.today);
        if (history.append(image.data()) != DB_OK) return undo(DAYEND_CANNOT_WRITE, p.history);
        bar.update(++done);
      }
    if (history.close() != DB_OK) return undo(DAYEND_CANNOT_WRITE, p.history);
  }
  day_end_step("history");
  {
    DbTable history;
    if (history.open_fit(p.history.c_str(), kRecordImageSize) != DB_OK) return undo(DAYEND_CANNOT_READ, p.history);
    // A day of many parcels touches many pages: each index keeps 2 MB of
    // them at most and writes the rest back early (into the journal first).
    DbIndex indexes[5];
    const int cache = ndx_cache_pages(kDayEndCachePages);
    for (int i = 0; i < 5; ++i)
      if (desk_open_index(p, DeskRole::history, i, &indexes[i]) != DESK_OK ||
          ndx_journal(indexes[i].handle(), journal, 1 + i) != DB_OK) {
        ndx_cache_pages(cache);
        return undo(DAYEND_CANNOT_READ, p.history_index[i]);
      }
    ndx_cache_pages(cache);
    std::vector<char> image = history.blank_image();
    uint8_t deleted = 0;
    for (uint32_t r = first; r <= history.count(); ++r) {
      bar.update(parcels.size() + (r - first + 1));
      if (history.read(r, image.data(), &deleted) != DB_OK) return undo(DAYEND_CANNOT_READ, p.history);
      if (desk_add_keys(history, DeskRole::history, indexes, image.data(), r) != DESK_OK)
        return undo(DAYEND_CANNOT_WRITE, p.history_index[0]);
    }
    for (int i = 0; i < 5; ++i)
      if (indexes[i].close() != DB_OK) return undo(DAYEND_CANNOT_WRITE, p.history_index[i]);
  }
  bar.finish();
  day_end_step("indexes");
  if (jnl_commit(journal) != DB_OK) return undo(DAYEND_CANNOT_WRITE, place.journal);
  day_end_step("commit");
  // From here the day end is done whatever happens: a kill leaves the
  // committed journal, and the next run empties the today table.
  std::string why;
  if (empty_today(place, &why) != 0) {
    jnl_abandon(journal);
    *file = p.today;
    return DAYEND_CANNOT_WRITE;
  }
  day_end_step("today");
  if (jnl_end(journal) != DB_OK) {
    *file = place.journal;
    return DAYEND_CANNOT_WRITE;
  }
  day_end_step("end");
  return DAYEND_DONE;
}

}  // namespace

DayEndResult run_day_end(const DayEndPlace& place, const DayEndOptions& options) {
  const DataPaths& paths = place.paths;
  // A change stopped between its new record and the void of its old one
  // would put the parcel into the history twice: it is finished first, as
  // a desk alone on the data does at its start.
  if (std::string file; desk_finish_changes(paths, &file) != DESK_OK) return result(DAYEND_CANNOT_WRITE, file);
  DbTable today;
  if (today.open_fit(paths.today.c_str(), kRecordImageSize) != DB_OK) return result(DAYEND_CANNOT_READ, paths.today);
  const std::string history_source = dos_exists(paths.history) ? paths.history : "VOKSTR.DBF";
  FieldList history_fields;
  size_t history_length = 0;
  {
    DbTable history;
    if (history.open_fit(history_source.c_str(), kRecordImageSize) != DB_OK)
      return result(DAYEND_CANNOT_READ, history_source);
    history_fields = history.fields();
    history_length = history.data_length();
  }

  std::vector<Parcel> parcels;
  {
    std::string image(kRecordImageSize, ' ');
    const int shipped = today.fields().find("SHIPPED");
    for (uint32_t r = 1; r <= today.count(); ++r) {
      uint8_t deleted = 0;
      if (today.read(r, image.data(), &deleted) != DB_OK) return result(DAYEND_CANNOT_READ, paths.today);
      if (deleted) continue;  // void parcels are dropped
      Parcel p{r, {}};
      if (shipped >= 0) {
        const std::string c = RecordView(today.fields(), static_cast<const char*>(image.data())).text("SHIPPED", 3);
        std::memcpy(p.carrier, c.data(), std::min<size_t>(c.size(), 3));
      }
      parcels.push_back(p);
    }
  }
  if (parcels.empty()) return result(DAYEND_NOTHING);
  // The day's parcels are rated from the tables read once.  Without the
  // carrier table every parcel would be rated 0.00 and stored so in the
  // history, its charges and costs lost with the today table.
  RatingTableCache rating_tables;
  {
    CarrierRecord probe;
    const Lookup carriers = rating_tables.lookups().carrier("", &probe);
    if (carriers == Lookup::no_table || carriers == Lookup::no_index)
      return result(DAYEND_NO_CARRIERS, "", lookup_message(RatingTable::carrier, carriers));
  }

  // One manifest per carrier in carrier-code order (the parcels of each in
  // record order), numbered on from the highest number the history holds
  // for the date.
  std::stable_sort(parcels.begin(), parcels.end(),
                   [](const Parcel& a, const Parcel& b) { return std::strcmp(a.carrier, b.carrier) < 0; });
  int sequence = 0;
  if (!highest_sequence(paths, options.date, &sequence)) return result(DAYEND_CANNOT_READ, paths.history);
  std::vector<Manifest> manifests;
  for (size_t i = 0; i < parcels.size(); ++i) {
    if (manifests.empty() || manifests.back().carrier != parcels[i].carrier) {
      if (sequence >= 999) return result(DAYEND_NO_NUMBERS);
      char number[16];
      std::snprintf(number, sizeof number, "%s%03d", options.date.substr(2, 6).c_str(), ++sequence);
      manifests.push_back({parcels[i].carrier, number, i, 0});
    }
    ++manifests.back().count;
  }

  DayParcels day(today, history_fields, history_length, rating_tables.lookups(), options.date);
  size_t unbilled = 0;
  {
    ReportWriter writer(history_fields, options, rating_tables.lookups());
    std::string image;
    for (const Manifest& m : manifests) {
      writer.begin(m);
      for (size_t i = m.first; i < m.first + m.count; ++i) {
        if (!day.make(parcels[i], m, &image)) return result(DAYEND_CANNOT_READ, paths.today);
        writer.parcel(m, image);
        if (number(history_fields, image, "WEIGHT") <= 0 || number(history_fields, image, "T_CHARGES") == 0) {
          ++unbilled;
          if (options.notices)
            std::fprintf(options.notices, "vokday: parcel %s (%s, %s): weight %s, charges %s\n",
                         text(history_fields, image, "INVOICE", 13).c_str(), m.carrier.c_str(),
                         text(history_fields, image, "NAME", 30).c_str(),
                         text(history_fields, image, "WEIGHT", 3).c_str(),
                         money(number(history_fields, image, "T_CHARGES")).c_str());
        }
      }
      writer.end();
    }
    if (options.report) std::fflush(options.report);
    if (options.print) {
      std::string problem;
      if (report_send_to_printer(writer.printed(), &problem) != 0) return result(DAYEND_CANNOT_PRINT, "", problem);
    }
    if (!writer.csv_ok()) return result(DAYEND_CANNOT_WRITE, options.csv);
  }
  DayEndResult done = result(DAYEND_DONE);
  done.parcels = parcels.size();
  done.manifests = manifests.size();
  done.unbilled = unbilled;
  if (options.dry_run) return done;

  std::string file;
  if (int code = prepare_history(paths, &file); code != DAYEND_DONE) return result(code, file);
  if (int code = grow_history(place, parcels, manifests, day, &file); code != DAYEND_DONE) return result(code, file);
  return done;
}

std::string day_end_message(const DayEndResult& r, const std::string& date) {
  switch (r.code) {
    case DAYEND_DONE: return "";
    case DAYEND_NOTHING: return "Nothing to manifest";
    case DAYEND_CANNOT_READ: return "Cannot read " + r.file;
    case DAYEND_CANNOT_WRITE: return "Cannot write " + r.file;
    case DAYEND_NO_CARRIERS: return r.detail + ": run vokday in the installation folder";
    case DAYEND_NO_NUMBERS: return "No manifest numbers left for " + date;
    case DAYEND_CANNOT_PRINT: return "Cannot print: " + r.detail;
  }
  return "Day end failed";
}

int vokday_manifest(const DayEndPlace& place, const ManifestOptions& options) {
  DayEndOptions o;
  o.date = options.date;
  o.dry_run = options.dry_run;
  o.print = options.print;
  o.csv = options.csv;
  o.report = stdout;
  o.notices = stderr;
  DayEndResult r = run_day_end(place, o);
  if (r.code == DAYEND_NOTHING) {
    std::printf("Nothing to manifest\n");
    return 0;
  }
  if (r.code != DAYEND_DONE) {
    // The file as it is found on this machine, not as the settings name it.
    if (!r.file.empty() && r.file != options.csv) r.file = host_path(r.file);
    std::fprintf(stderr, "vokday: %s\n", day_end_message(r, options.date).c_str());
    return 2;
  }
  if (r.unbilled)
    std::fprintf(stderr, "vokday: %zu parcel%s without weight or charges, billed at 0.00: check them\n",
                 r.unbilled, r.unbilled == 1 ? "" : "s");
  const char* parcels = r.parcels == 1 ? "parcel" : "parcels";
  const char* manifests = r.manifests == 1 ? "manifest" : "manifests";
  if (options.dry_run)
    std::printf("Dry run: nothing was changed (%zu %s in %zu %s would be manifested)\n", r.parcels, parcels,
                r.manifests, manifests);
  else
    std::printf("%zu %s manifested in %zu %s\n", r.parcels, parcels, r.manifests, manifests);
  return 0;
}
