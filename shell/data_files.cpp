// The data tables and their indexes: paths, templates, index rebuilds.
#include "shell/data_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "parcels/display.h"
#include "platform/dos.h"
#include "shell/day_end_lock.h"
#include "shell/startup.h"

DataPaths data_paths(const std::string& setting) {
  DataPaths p;
  p.dir = data_directory(setting);
  p.today = p.dir + "VOK.DBF";
  p.today_index = p.dir + "VOK.NDX";
  p.customers = p.dir + "VOKC.DBF";
  p.customer_index = p.dir + "VOKC.NDX";
  p.history = p.dir + "VOKH.DBF";
  const char* const history_names[5] = {"VOKHID.NDX", "VOKHNME.NDX", "VOKHZIP.NDX",
                                        "VOKHINV.NDX", "VOKHDTE.NDX"};
  for (int i = 0; i < 5; ++i) p.history_index[i] = p.dir + history_names[i];
  p.pack = p.dir + "VOKPACK.DBF";
  return p;
}

int copy_file(const char* from, const char* to) {
  std::FILE* in = std::fopen(dos_path(from).c_str(), "rb");
  if (!in) return 1;
  std::FILE* out = std::fopen(dos_path(to).c_str(), "wb");
  if (!out) {
    std::fclose(in);
    return 1;
  }
  bool ok = true;
  char buffer[8192];
  size_t n;
  while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    dos_write_point();
    ok = std::fwrite(buffer, 1, n, out) == n;
  }
  ok = !std::ferror(in) && ok;
  std::fclose(in);
  if (std::fclose(out) != 0) ok = false;
  return ok ? 0 : 1;
}

int add_record_keys(const DbTable& table, const IndexKey* keys, const DbIndex* indexes, int count,
                    const char* image, uint32_t record) {
  int result = 0;
  for (int i = 0; i < count; ++i) {
    char text[kMaxKeyLength + 1];
    table.get(keys[i].field, keys[i].length, text, image);
    char key[kMaxKeyLength];
    if (make_field_key(text, keys[i].date ? 'D' : 'C', indexes[i].numeric(), indexes[i].key_length(), key) == 0) {
      const int r = indexes[i].add(key, static_cast<int32_t>(record));
      if (result == 0) result = r;
    }
  }
  return result;
}

void rebuild_index(const DbTable& table, const IndexKey* keys, const DbIndex* indexes, int count) {
  std::vector<char> image = table.blank_image();
  uint8_t deleted = 0;
  for (uint32_t record = 1; table.read(record, image.data(), &deleted) == 0; ++record)
    add_record_keys(table, keys, indexes, count, image.data(), record);
}

namespace {

// The name an index is built under before it is put in place.
std::string building_name(const std::string& path) {
  return path.substr(0, path.rfind('.')) + ".NEW";
}

void create_empty_index(const std::string& path, const IndexKey& key) {
  if (ndx_create(path.c_str(), key.field, key.length, key.date ? 'D' : 'C') != 0)
    fatal_exit("Can't Create NDX");
}

void delete_if_present(const std::string& path) {
  if (dos_exists(path)) dos_delete(path);
}

const char* const kIndexing = "Indexing Parcel Data...Please Standby";

// A table with one index: made from the template when missing, its index
// rebuilt when only the index is missing.
void prepare_table(const std::string& table, const char* template_name, const std::string& index,
                   const IndexKey& key) {
  if (!dos_exists(table)) {
    delete_if_present(index);
    if (copy_file(template_name, table.c_str()) != 0) fatal_exit("Can't Create DBF");
    create_empty_index(index, key);
  } else if (!dos_exists(index)) {
    const IndexFile file = {&index, key};
    build_indexes(table, &file, 1, kIndexing);
  }
}

void prepare_history(const DataPaths& p) {
  if (!dos_exists(p.history)) {
    for (const std::string& index : p.history_index) delete_if_present(index);
    if (copy_file("VOKSTR.DBF", p.history.c_str()) != 0) fatal_exit("Can't Create DBF");
    for (int i = 0; i < 5; ++i) create_empty_index(p.history_index[i], kHistoryKeys[i]);
  } else if (!dos_exists(p.history_index[0])) {
    for (int i = 1; i < 5; ++i) delete_if_present(p.history_index[i]);
    IndexFile files[5];
    for (int i = 0; i < 5; ++i) files[i] = {&p.history_index[i], kHistoryKeys[i]};
    build_indexes(p.history, files, 5, kIndexing);
  }
}

}  // namespace

void build_indexes(const std::string& table, const IndexFile* files, int count,
                   const char* message) {
  std::vector<std::string> building;
  for (int i = 0; i < count; ++i) {
    building.push_back(building_name(*files[i].path));
    create_empty_index(building.back(), files[i].key);
  }
  DbTable t;
  if (t.open(table.c_str()) != 0) fatal_exit("Can't Open DBF");
  std::vector<DbIndex> indexes(static_cast<size_t>(count));
  std::vector<IndexKey> keys;
  for (int i = 0; i < count; ++i) {
    keys.push_back(files[i].key);
    if (indexes[i].open(building[i].c_str()) != 0) fatal_exit("Can't Open NDX");
  }
  uint32_t records = 0;
  if (db_count(t.handle(), &records) != 0) fatal_exit("Bad DBF File");
  if (records > 0) {
    show_help_line(message);
    rebuild_index(t, keys.data(), indexes.data(), count);
  }
  t.close();
  bool written = true;
  for (DbIndex& x : indexes) written = x.close() == 0 && written;
  for (const std::string& name : building) written = written && dos_flush(name);
  if (!written) fatal_exit("Can't Create NDX");
  // The first index tells the next start that the others are there.
  for (int i = count - 1; i >= 0; --i)
    if (dos_rename(building[i], *files[i].path) != 0) fatal_exit("Can't Create NDX");
}

void prepare_data_files() {
  ShellRun& r = shell_run;
  RunState& s = run_state;
  r.paths = data_paths(s.settings.data_dir);
  s.data_dir = r.paths.dir;
  const DataPaths& p = r.paths;
  hold_data_lock(p.dir);
  prepare_table(p.today, "VOKSTR.DBF", p.today_index, kTodayKey);
  prepare_table(p.customers, "VOKCSTR.DBF", p.customer_index, kCustomerKey);
  prepare_history(p);

  const std::string& working =
      s.work_mode == 'T' ? p.today : s.work_mode == 'C' ? p.customers : p.history;
  DbTable t;
  if (t.open(working.c_str()) != 0) fatal_exit("Can't Open DBF");
  uint32_t records = 0;
  if (db_count(t.handle(), &records) != 0) fatal_exit("Bad DBF File");
  // Every screen and action keeps the record in a fixed record image.
  if (t.data_length() > kRecordImageSize) fatal_exit("DBF Record Too Long");
  r.field_count = t.fields().size();
  std::copy(t.fields().fields.begin(), t.fields().fields.end(), r.fields);
  t.close();
  s.record_position.count = static_cast<int32_t>(records);
  if (s.work_mode == 'H' && records == 0) fatal_exit("No History Data");
  s.record_position.current = 0;
  show_record(s.work_mode, 0, r.field_count, r.fields, r.image);
}
