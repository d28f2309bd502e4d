// The data tables and their indexes: paths, templates, index rebuilds.
#include "shell/data_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "parcels/display.h"
#include "platform/dos.h"
#include "shell/startup.h"

std::string data_directory(const std::string& setting) {
  std::string dir = setting.substr(0, setting.find(' '));
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir;
}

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
  while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    ok = std::fwrite(buffer, 1, n, out) == n;
  ok = !std::ferror(in) && ok;
  std::fclose(in);
  if (std::fclose(out) != 0) ok = false;
  return ok ? 0 : 1;
}

void rebuild_index(TableHandle t, const IndexKey* keys, const IndexHandle* indexes, int count) {
  uint16_t length = 0;
  uint8_t month, day, year, field_count = 0;
  static FieldDescriptor fields[kMaxFields];
  if (db_info(t, &length, &month, &day, &year, &field_count, fields) != 0) return;
  std::vector<char> image(length);
  uint8_t deleted = 0;
  for (uint32_t record = 1; db_read(t, record, image.data(), &deleted) == 0; ++record) {
    for (int i = 0; i < count; ++i) {
      char text[kMaxKeyLength + 1];
      get_field(keys[i].field, keys[i].length, text, field_count, fields, image.data());
      char key[kMaxKeyLength + 1];
      if (keys[i].date) {
        key[0] = 'D';
        make_key(text, key);
      } else {
        std::string padded(text);
        padded.resize(static_cast<size_t>(keys[i].length), ' ');
        std::snprintf(key, sizeof key, "%s", padded.c_str());
      }
      ndx_add(indexes[i], key, static_cast<int32_t>(record));
    }
  }
}

bool flush_file(const std::string& dos_name) {
  const int fd = ::open(dos_path(dos_name).c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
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

const IndexKey kTodayKey = {"INVOICE", 13, false};
const IndexKey kCustomerKey = {"CUSTID", 12, false};
const IndexKey kHistoryKeys[5] = {
    {"CUSTID", 12, false}, {"NAME", 30, false}, {"ZIP", 10, false},
    {"INVOICE", 13, false}, {"MANIF_DATE", 8, true}};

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
  TableHandle t;
  if (db_open(table.c_str(), &t) != 0) fatal_exit("Can't Open DBF");
  std::vector<IndexHandle> indexes(static_cast<size_t>(count));
  std::vector<IndexKey> keys;
  for (int i = 0; i < count; ++i) {
    keys.push_back(files[i].key);
    if (ndx_open(building[i].c_str(), &indexes[i]) != 0) {
      for (int j = 0; j < i; ++j) ndx_close(indexes[j]);
      db_close(t);
      fatal_exit("Can't Open NDX");
    }
  }
  uint32_t records = 0;
  if (db_count(t, &records) != 0) {
    for (IndexHandle x : indexes) ndx_close(x);
    db_close(t);
    fatal_exit("Bad DBF File");
  }
  if (records > 0) {
    show_help_line(message);
    rebuild_index(t, keys.data(), indexes.data(), count);
  }
  db_close(t);
  bool written = true;
  for (IndexHandle x : indexes) written = ndx_close(x) == 0 && written;
  for (const std::string& name : building) written = written && flush_file(name);
  if (!written) fatal_exit("Can't Create NDX");
  // The first index tells the next start that the others are there.
  for (int i = count - 1; i >= 0; --i)
    if (dos_rename(building[i], *files[i].path) != 0) fatal_exit("Can't Create NDX");
}

void prepare_data_files() {
  ShellRun& r = shell_run;
  RunState& s = run_state;
  r.paths = data_paths(r.settings.data_dir);
  const DataPaths& p = r.paths;
  prepare_table(p.today, "VOKSTR.DBF", p.today_index, kTodayKey);
  prepare_table(p.customers, "VOKCSTR.DBF", p.customer_index, kCustomerKey);
  prepare_history(p);

  const std::string& working =
      s.work_mode == 'T' ? p.today : s.work_mode == 'C' ? p.customers : p.history;
  TableHandle t;
  if (db_open(working.c_str(), &t) != 0) fatal_exit("Can't Open DBF");
  uint16_t length = 0;
  uint8_t month, day, year, field_count = 0;
  uint32_t records = 0;
  if (db_info(t, &length, &month, &day, &year, &field_count, r.fields) != 0 ||
      db_count(t, &records) != 0) {
    db_close(t);
    fatal_exit("Bad DBF File");
  }
  db_close(t);
  // Every screen and action keeps the record in a fixed record image.
  if (length > kRecordImageSize) fatal_exit("DBF Record Too Long");
  r.field_count = field_count;
  s.record_position.count = static_cast<int32_t>(records);
  if (s.work_mode == 'H' && records == 0) fatal_exit("No History Data");
  s.record_position.current = 0;
  show_record(s.work_mode, 0, r.field_count, r.fields, r.image);
}
