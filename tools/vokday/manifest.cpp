// vokday manifest: the today table's parcels into the history, one manifest
// per carrier, and the manifest report.
#include "tools/vokday/vokday.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dbase/table_face.h"
#include "parcels/records.h"
#include "platform/dos.h"
#include "rating/rate.h"
#include "rating/rating.h"
#include "rating/rating_text.h"
#include "rating/table_cache.h"
#include "report/report.h"
#include "desk/desk.h"
#include "tools/vokday/day_end.h"
#include "tools/vokdb/csv.h"

namespace {

struct Parcel {
  std::string image;  // a record image of the history's field list
  std::string carrier;
};

struct Manifest {
  std::string carrier, number;
  std::vector<size_t> parcels;  // indexes into the parcel list
};

std::string text(const FieldList& f, const std::string& image, const char* name, int width) {
  return field_value(f, image.data(), name, width);
}
double number(const FieldList& f, const std::string& image, const char* name) {
  return number_value(text(f, image, name, 253));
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

// The highest manifest sequence of a date (YYMMDD) in the history; 0 when
// it has none.
bool highest_sequence(const std::string& history, const std::string& yymmdd, int* highest,
                      std::string* why) {
  *highest = 0;
  if (!dos_exists(history)) return true;
  DbTable t;
  if (t.open_fit(history.c_str(), kRecordImageSize) != DB_OK) {
    *why = "Cannot read " + history;
    return false;
  }
  std::string image(kRecordImageSize, ' ');
  for (uint32_t r = 1; r <= t.count(); ++r) {
    uint8_t deleted = 0;
    if (t.read(r, image.data(), &deleted) != DB_OK) {
      *why = "Cannot read " + history;
      return false;
    }
    const std::string num = text(t.fields(), image, "MANIF_NUM", 9);
    if (num.size() == 9 && num.compare(0, 6, yymmdd) == 0 &&
        std::all_of(num.begin() + 6, num.end(), [](char c) { return c >= '0' && c <= '9'; }))
      *highest = std::max(*highest, std::stoi(num.substr(6)));
  }
  return true;
}

// The manifest report of the day: one manifest per carrier with its totals.
std::string report(const std::vector<Manifest>& manifests, const std::vector<Parcel>& parcels,
                   const FieldList& f, const std::string& date, const RatingLookups& rating) {
  std::string out;
  char line[512];
  const std::string shown = date.substr(4, 2) + "/" + date.substr(6, 2) + "/" + date.substr(0, 4);
  for (const Manifest& m : manifests) {
    CarrierRecord car;
    rating.carrier(m.carrier.c_str(), &car);
    std::snprintf(line, sizeof line, "MANIFEST %s   %s   CARRIER %s\n", m.number.c_str(), shown.c_str(),
                  m.carrier.c_str());
    out += line;
    std::snprintf(line, sizeof line, "Shipper %s  (shipper number %s)\n        %s, %s %s %s\n\n",
                  record_text(car, "SNAME", 32).c_str(), record_text(car, "SNUMBER", 10).c_str(),
                  record_text(car, "SADDRESS", 32).c_str(), record_text(car, "SCITY", 22).c_str(),
                  record_text(car, "SSTATE", 2).c_str(), record_text(car, "SZIP", 10).c_str());
    out += line;
    out += "Invoice       Consignee                      City                 ST ZIP         Wt Zone"
           " Value CT AOD      COD Charges    Cost Tracker\n";
    int weight = 0, ct = 0, aod = 0, cods = 0;
    double charges = 0, cost = 0, cod_sum = 0;
    for (size_t i : m.parcels) {
      const std::string& p = parcels[i].image;
      const double cod = number(f, p, "COD_AMOUNT");
      std::snprintf(line, sizeof line, "%-13s %-30s %-20s %-2s %-10s %3d %4s %5d %-2s %-3s %8s %7s %7s %s\n",
                    text(f, p, "INVOICE", 13).c_str(), text(f, p, "NAME", 30).c_str(),
                    text(f, p, "CITY", 20).c_str(), text(f, p, "STATE", 2).c_str(), text(f, p, "ZIP", 10).c_str(),
                    static_cast<int>(number(f, p, "WEIGHT")), text(f, p, "ZONE", 4).c_str(),
                    static_cast<int>(number(f, p, "VALUE")), text(f, p, "CALLTAG", 1).c_str(),
                    text(f, p, "AOD", 1).c_str(), money(cod).c_str(), money(number(f, p, "T_CHARGES")).c_str(),
                    money(number(f, p, "T_COST")).c_str(), trimmed(text(f, p, "TRACKER", 20)).c_str());
      out += line;
      weight += static_cast<int>(number(f, p, "WEIGHT"));
      charges += number(f, p, "T_CHARGES");
      cost += number(f, p, "T_COST");
      if (cod > 0) {
        ++cods;
        cod_sum += cod;
      }
      ct += text(f, p, "CALLTAG", 1) == "Y";
      aod += text(f, p, "AOD", 1) == "Y";
    }
    std::snprintf(line, sizeof line,
                  "\nTotals: %zu parcels, weight %d, charges %s, costs %s, %d COD totalling %s, %d call tags, "
                  "%d AOD\n\f",
                  m.parcels.size(), weight, money(charges).c_str(), money(cost).c_str(), cods,
                  money(cod_sum).c_str(), ct, aod);
    out += line;
  }
  return out;
}

bool write_csv(const std::string& file, const std::vector<Manifest>& manifests, const std::vector<Parcel>& parcels,
               const FieldList& f) {
  std::ofstream out(file, std::ios::binary);
  out << "manifest,carrier,invoice,name,city,state,zip,weight,zone,value,calltag,aod,cod_amount,charges,cost,tracker\r\n";
  for (const Manifest& m : manifests)
    for (size_t i : m.parcels) {
      const std::string& p = parcels[i].image;
      out << m.number << ',' << csv_field(m.carrier) << ',' << csv_field(text(f, p, "INVOICE", 13)) << ','
          << csv_field(text(f, p, "NAME", 30)) << ',' << csv_field(text(f, p, "CITY", 20)) << ','
          << csv_field(text(f, p, "STATE", 2)) << ',' << csv_field(text(f, p, "ZIP", 10)) << ','
          << static_cast<int>(number(f, p, "WEIGHT")) << ',' << csv_field(trimmed(text(f, p, "ZONE", 4))) << ','
          << static_cast<int>(number(f, p, "VALUE")) << ',' << csv_field(text(f, p, "CALLTAG", 1)) << ','
          << csv_field(text(f, p, "AOD", 1)) << ',' << money(number(f, p, "COD_AMOUNT")) << ','
          << money(number(f, p, "T_CHARGES")) << ',' << money(number(f, p, "T_COST")) << ','
          << csv_field(trimmed(text(f, p, "TRACKER", 20))) << "\r\n";
    }
  out.close();
  return !out.fail();
}

int fail(const std::string& why) {
  std::fprintf(stderr, "vokday: %s\n", why.c_str());
  return 2;
}

// The work files of a day end: the new history with its five indexes and
// the empty today table with its index, each beside the file it replaces.
std::vector<WorkFile> work_files(const DataPaths& p) {
  auto work = [](const std::string& name) { return WorkFile{name.substr(0, name.size() - 1) + "$", name}; };
  std::vector<WorkFile> files = {work(p.history)};
  for (const std::string& x : p.history_index) files.push_back(work(x));
  files.push_back(work(p.today));
  files.push_back(work(p.today_index));
  return files;
}

}  // namespace

int vokday_manifest(const DayEndPlace& place, const ManifestOptions& options) {
  const DataPaths& paths = place.paths;
  const std::vector<WorkFile> files = work_files(paths);
  remove_work_files(files);  // left by a day end stopped before its commit

  DbTable today;
  if (today.open_fit(paths.today.c_str(), kRecordImageSize) != DB_OK) return fail("Cannot read " + paths.today);
  const std::string history_source = dos_exists(paths.history) ? paths.history : "VOKSTR.DBF";
  DbTable history;
  if (history.open_fit(history_source.c_str(), kRecordImageSize) != DB_OK)
    return fail("Cannot read " + history_source);
  const FieldList history_fields = history.fields();
  const size_t history_length = history.data_length();
  history.close();

  std::vector<Parcel> parcels;
  std::string image(kRecordImageSize, ' ');
  for (uint32_t r = 1; r <= today.count(); ++r) {
    image.assign(kRecordImageSize, ' ');
    uint8_t deleted = 0;
    if (today.read(r, image.data(), &deleted) != DB_OK) return fail("Cannot read " + paths.today);
    if (deleted) continue;  // void parcels are dropped
    Parcel p;
    p.image = as_history(today.fields(), image, history_fields, history_length);
    p.carrier = text(history_fields, p.image, "SHIPPED", 3);
    parcels.push_back(std::move(p));
  }
  today.close();
  if (parcels.empty()) {
    std::printf("Nothing to manifest\n");
    return 0;
  }
  // The day's parcels are rated from the tables read once.  Without the
  // carrier table every parcel would be rated 0.00 and stored so in the
  // history, its charges and costs lost with the today table.
  RatingTableCache rating_tables;
  {
    CarrierRecord probe;
    const Lookup carriers = rating_tables.lookups().carrier("", &probe);
    if (carriers == Lookup::no_table || carriers == Lookup::no_index)
      return fail(std::string(lookup_message(RatingTable::carrier, carriers)) +
                  ": run vokday in the installation folder");
  }

  // One manifest per carrier in carrier-code order, numbered on from the
  // highest number the history holds for the date.
  const std::string yymmdd = options.date.substr(2, 6);
  int sequence = 0;
  std::string why;
  if (!highest_sequence(paths.history, yymmdd, &sequence, &why)) return fail(why);
  std::map<std::string, std::vector<size_t>> by_carrier;
  for (size_t i = 0; i < parcels.size(); ++i) by_carrier[parcels[i].carrier].push_back(i);
  if (sequence + static_cast<int>(by_carrier.size()) > 999) return fail("No manifest numbers left for " + options.date);
  std::vector<Manifest> manifests;
  for (auto& [carrier, list] : by_carrier) {
    char number[16];
    std::snprintf(number, sizeof number, "%s%03d", yymmdd.c_str(), ++sequence);
    manifests.push_back({carrier, number, list});
  }

  // Rated again from the tables of the day, then marked as manifested.
  const int count = history_fields.size();
  const FieldDescriptor* fields = history_fields.fields.data();
  RatingWork rating_work;
  for (const Manifest& m : manifests)
    for (size_t i : m.parcels) {
      char* p = parcels[i].image.data();
      rate_parcel_with(rating_tables.lookups(), rating_work, count, fields, p);
      put_field("MANIF_DATE", 'l', options.date.c_str(), count, fields, p);
      put_field("MANIF_NUM", 'l', m.number.c_str(), count, fields, p);
      for (const char* receipt : {"CT_RECEIVE", "AOD_RECEIV", "COD_PAID"}) put_field(receipt, 'l', "N", count, fields, p);
    }

  const std::string text_report = report(manifests, parcels, history_fields, options.date, rating_tables.lookups());
  std::fputs(text_report.c_str(), stdout);
  if (options.print) {
    std::string problem;
    if (report_send_to_printer(text_report, &problem) != 0) return fail("Cannot print: " + problem);
  }
  if (!options.csv.empty() && !write_csv(options.csv, manifests, parcels, history_fields))
    return fail("Cannot write " + options.csv);
  if (options.dry_run) return 0;

  // The new history: the old one with the day's parcels after it.
  if (copy_file(history_source.c_str(), files[0].work.c_str()) != 0) return fail("Cannot write " + files[0].work);
  {
    DbTable work;
    if (work.open_fit(files[0].work.c_str(), kRecordImageSize) != DB_OK) return fail("Cannot write " + files[0].work);
    for (const Manifest& m : manifests)
      for (size_t i : m.parcels)
        if (work.append(parcels[i].image.data()) != DB_OK) return fail("Cannot write " + files[0].work);
    if (work.close() != DB_OK) return fail("Cannot write " + files[0].work);
  }
  day_end_step("history");
  // Its five indexes, built afresh from it.
  {
    DbTable work;
    if (work.open_fit(files[0].work.c_str(), kRecordImageSize) != DB_OK) return fail("Cannot read " + files[0].work);
    DbIndex indexes[5];
    for (int i = 0; i < 5; ++i) {
      const std::string& name = files[static_cast<size_t>(1 + i)].work;
      if (desk_create_index(name, DeskRole::history, i) != DESK_OK || indexes[i].open(name.c_str()) != 0)
        return fail("Cannot write " + name);
    }
    const bool filled = desk_fill_indexes(work, DeskRole::history, indexes) == DESK_OK;
    for (int i = 0; i < 5; ++i) {
      const std::string& name = files[static_cast<size_t>(1 + i)].work;
      if (indexes[i].close() != 0 || !filled || !desk_index_complete(name, work.count()))
        return fail("Cannot write " + name);
    }
  }
  day_end_step("indexes");
  // The empty today table and its index.
  if (copy_file(desk_file(DeskRole::today).template_name, files[6].work.c_str()) != 0)
    return fail("Cannot write " + files[6].work);
  if (desk_create_index(files[7].work, DeskRole::today, 0) != DESK_OK)
    return fail("Cannot write " + files[7].work);
  day_end_step("today");

  if (commit_day_end(place, options.date, files, &why) != 0) return fail(why);
  std::printf("%zu parcels manifested in %zu manifests\n", parcels.size(), manifests.size());
  return 0;
}
