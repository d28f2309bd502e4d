/*
 * Keeps the fixed list of tables with their indexes, and resolves paths, opens, creates, checks
 * and locks the files on top of it. A role picks a row through desk_file, and that row's names,
 * key fields and key lengths steer the other functions. desk_prepare copies a missing table from
 * its template, or sends a missing first index to desk_build_indexes, which fills new files under
 * temporary names and renames them once they have passed desk_index_complete. The open functions
 * take the table first and then one index, which must fit its row. The data lock at the end keeps
 * desks and a day end apart.
 */
#include "desk/desk.h"

#include <cctype>
#include <cstdio>
#include <future>
#include <system_error>
#include <vector>

#include "dbase/file_io.h"
#include "desk/fill.h"
#include "platform/dos.h"

namespace {

using desk_fill::IndexFill;
using desk_fill::RecordKey;

// A row gives the role, table, template, whether the files live in the data directory, the index
// count, and per index its file, field, key length and date flag. The count must match the
// entries, since loops run up to it. The first index of a row has a special part: desk_prepare
// takes its presence as proof of the others. Field names must be in capitals, because
// desk_index_fits compares them with an upper-cased expression.
const DeskFile kFiles[] = {
    {DeskRole::today, "VOK.DBF", "VOKSTR.DBF", true, 1, {{"VOK.NDX", "INVOICE", 13, false}}},
    {DeskRole::customers, "VOKC.DBF", "VOKCSTR.DBF", true, 1, {{"VOKC.NDX", "CUSTID", 12, false}}},
    {DeskRole::history,
     "VOKH.DBF",
     "VOKSTR.DBF",
     true,
     5,
     {{"VOKHID.NDX", "CUSTID", 12, false},
      {"VOKHNME.NDX", "NAME", 30, false},
      {"VOKHZIP.NDX", "ZIP", 10, false},
      {"VOKHINV.NDX", "INVOICE", 13, false},
      {"VOKHDTE.NDX", "MANIF_DATE", 8, true}}},
    {DeskRole::carriers, "VOKCAR.DBF", nullptr, false, 1, {{"VOKCAR.NDX", "SHIPPED", 3, false}}},
};

// Trims blanks only, not tabs, and gives an empty string for text that is all blanks. The cast to
// unsigned char is needed because toupper is undefined for negative char values.
std::string upper_trimmed(const std::string& s) {
  const size_t begin = s.find_first_not_of(' ');
  if (begin == std::string::npos) return {};
  std::string t = s.substr(begin, s.find_last_not_of(' ') - begin + 1);
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

// Joins without adding a separator, so `p.dir` must already end in one. A file outside the data
// directory keeps its bare name and is looked up from the current directory.
std::string place_of(const DataPaths& p, const DeskFile& f, const char* name) {
  return f.in_data_dir ? p.dir + name : std::string(name);
}

// DESK_BAD_TABLE also covers a sound table whose records do not fit `image_size`: a 29-byte record
// offered a 28-byte image is refused by open_fit. When the index cannot be used the table is
// closed again, so the caller never holds a table without its index.
int open_with_index(const DataPaths& p, DeskRole role, int which, DeskOpen* out, size_t image_size) {
  const DeskFile& f = desk_file(role);
  const int r = out->table.open_fit(place_of(p, f, f.table).c_str(), image_size);
  if (r != DB_OK) return r == DB_NOT_TABLE ? DESK_BAD_TABLE : DESK_NO_TABLE;
  if (int x = desk_open_index(p, role, which, &out->index); x != DESK_OK) {
    out->table.close();
    return x;
  }
  return DESK_OK;
}

// The name an index is built under before it is put in place.
std::string building_name(const std::string& path) { return path.substr(0, path.rfind('.')) + ".NEW"; }

int create_index(const std::string& path, const DeskIndex& k) {
  return ndx_create(path.c_str(), k.field, k.key_length, k.date ? 'D' : 'C') == 0 ? DESK_OK
                                                                                   : DESK_CANT_CREATE_INDEX;
}

void delete_if_present(const std::string& path) {
  if (dos_exists(path)) dos_delete(path);
}

}  // namespace

// A role without a row gets the first one, today's, so the reference returned is valid for any
// value and lives as long as the program.
const DeskFile& desk_file(DeskRole role) {
  for (const DeskFile& f : kFiles)
    if (f.role == role) return f;
  return kFiles[0];
}

// The setting ends at its first blank, so a padded `C:\VOK   ` becomes `C:\VOK\`. The closing
// backslash is what lets the path functions simply append a file name.
std::string data_directory(const std::string& setting) {
  std::string dir = setting.substr(0, setting.find(' '));
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir;
}

DataPaths data_paths(const std::string& setting) { return data_paths_in(data_directory(setting)); }

// Takes `dir` as it stands; unlike data_directory it adds no backslash. The loop's 5 is tied to
// the index count in the history row.
DataPaths data_paths_in(const std::string& dir) {
  DataPaths p;
  p.dir = dir;
  p.today = p.dir + desk_file(DeskRole::today).table;
  p.today_index = p.dir + desk_file(DeskRole::today).indexes[0].file;
  p.customers = p.dir + desk_file(DeskRole::customers).table;
  p.customer_index = p.dir + desk_file(DeskRole::customers).indexes[0].file;
  const DeskFile& h = desk_file(DeskRole::history);
  p.history = p.dir + h.table;
  for (int i = 0; i < 5; ++i) p.history_index[i] = p.dir + h.indexes[i].file;
  p.pack = p.dir + "VOKPACK.DBF";
  return p;
}

std::string desk_table_path(const DataPaths& p, DeskRole role) {
  const DeskFile& f = desk_file(role);
  return place_of(p, f, f.table);
}

// An index number out of range falls back to the first index here, whereas desk_open_index and
// desk_check_index refuse it.
std::string desk_index_path(const DataPaths& p, DeskRole role, int which) {
  const DeskFile& f = desk_file(role);
  if (which < 0 || which >= f.index_count) which = 0;
  return place_of(p, f, f.indexes[which].file);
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
  // fread returns 0 both at the end of the file and on an error, so only ferror tells a full copy
  // from one cut short.
  ok = !std::ferror(in) && ok;
  std::fclose(in);
  // Buffered bytes may reach the disk only at fclose, so a full disk can show up here after every
  // fwrite succeeded.
  if (std::fclose(out) != 0) ok = false;
  return ok ? 0 : 1;
}

// A date index has 8-byte numeric keys whatever length its row gives. The expression is compared
// without regard to case or outer blanks, so ` invoice ` fits INVOICE.
bool desk_index_fits(const DbIndex& index, const DeskIndex& want) {
  return index.is_open() && index.key_length() == (want.date ? 8 : want.key_length) &&
         index.numeric() == want.date && upper_trimmed(index.expression()) == want.field;
}

// `out` is left open only with DESK_OK; an index of another shape is closed before returning, so
// keys of the wrong length are never looked up in it.
int desk_open_index(const DataPaths& p, DeskRole role, int which, DbIndex* out) {
  const DeskFile& f = desk_file(role);
  if (which < 0 || which >= f.index_count) return DESK_NO_INDEX;
  if (out->open(place_of(p, f, f.indexes[which].file).c_str()) != DB_OK) return DESK_NO_INDEX;
  if (!desk_index_fits(*out, f.indexes[which])) {
    out->close();
    return DESK_FOREIGN_INDEX;
  }
  return DESK_OK;
}

int open_today(const DataPaths& p, DeskOpen* out, size_t image_size) {
  return open_with_index(p, DeskRole::today, 0, out, image_size);
}
int open_customers(const DataPaths& p, DeskOpen* out, size_t image_size) {
  return open_with_index(p, DeskRole::customers, 0, out, image_size);
}
// The value of `order` is used directly as a position in the history row, so the enum and that row
// must keep the same order.
int open_history(const DataPaths& p, HistoryOrder order, DeskOpen* out, size_t image_size) {
  return open_with_index(p, DeskRole::history, static_cast<int>(order), out, image_size);
}
int open_carriers(DeskOpen* out, size_t image_size) {
  return open_with_index(DataPaths{}, DeskRole::carriers, 0, out, image_size);
}

int desk_create_index(const std::string& path, DeskRole role, int which) {
  const DeskFile& f = desk_file(role);
  if (which < 0 || which >= f.index_count) return DESK_CANT_CREATE_INDEX;
  return create_index(path, f.indexes[which]);
}

namespace {

// The fills point into `indexes`, which must hold one open index per entry of the row, in the same
// order, and must stay in place until the filling is over.
std::vector<IndexFill> fills_of(const DbTable& t, const DeskFile& f, const DbIndex* indexes) {
  std::vector<IndexFill> fills;
  for (int i = 0; i < f.index_count; ++i) fills.push_back({&indexes[i], RecordKey(t, f.indexes[i], indexes[i])});
  return fills;
}

}  // namespace

int desk_fill_indexes(const DbTable& t, DeskRole role, const DbIndex* indexes, const char* file,
                      uint64_t key_memory) {
  return desk_fill::fill_indexes(t, file, fills_of(t, desk_file(role), indexes), key_memory) ? DESK_OK
                                                                                           : DESK_CANT_CREATE_INDEX;
}

// Stops at the first index that fails; those before it keep the key they were given, so after a
// failure the indexes of a table may differ.
int desk_add_keys(const DbTable& t, DeskRole role, const DbIndex* indexes, const char* image, uint32_t record) {
  const DeskFile& f = desk_file(role);
  for (int i = 0; i < f.index_count; ++i) {
    char key[kMaxKeyLength];
    if (!RecordKey(t, f.indexes[i], indexes[i])(image, key) || indexes[i].add(key, static_cast<int32_t>(record)) != DB_OK)
      return DESK_CANT_CREATE_INDEX;
  }
  return DESK_OK;
}

bool desk_index_complete(const std::string& index, uint32_t records) {
  // The flush and the check at once: they meet the same bytes, as nothing
  // writes the file any more.
  std::future<bool> flushed;
  // Starting a thread can throw. `flushed` then stays without a result, and the return line does
  // the flush in this thread instead.
  try {
    flushed = std::async(std::launch::async, [&index] { return dos_flush(index); });
  } catch (const std::system_error&) {
  }
  NdxCheck report;
  // Being sound is not enough: with 3 records and only 2 entries the index is refused. No table
  // keys are handed in, so matching keys to records is left to desk_check_index.
  const bool sound = ndx_check(index.c_str(), nullptr, &report) == DB_OK && report.entries == records;
  return (flushed.valid() ? flushed.get() : dos_flush(index)) && sound;
}

int desk_build_indexes(const DataPaths& p, DeskRole role, const std::function<void()>& indexing,
                       uint64_t key_memory) {
  const DeskFile& f = desk_file(role);
  const int count = f.index_count;
  std::vector<std::string> building;
  // Also works after some renames: a file already put in place no longer exists under its building
  // name and is passed over.
  auto fail = [&](int result) {
    for (const std::string& name : building) delete_if_present(name);
    return result;
  };
  for (int i = 0; i < count; ++i) {
    // The name is noted before the file is created, so that a creation that fails halfway is
    // cleaned up too.
    building.push_back(building_name(place_of(p, f, f.indexes[i].file)));
    if (create_index(building.back(), f.indexes[i]) != DESK_OK) return fail(DESK_CANT_CREATE_INDEX);
  }
  {
    DbTable t;
    const std::string table = place_of(p, f, f.table);
    if (t.open(table.c_str()) != DB_OK) return fail(DESK_NO_TABLE);
    std::vector<DbIndex> indexes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      if (indexes[static_cast<size_t>(i)].open(building[static_cast<size_t>(i)].c_str()) != DB_OK)
        return fail(DESK_CANT_CREATE_INDEX);
    uint32_t records = 0;
    if (db_count(t.handle(), &records) != DB_OK) return fail(DESK_BAD_COUNT);
    if (records > 0 && indexing) indexing();
    // Each index is closed and put to the test as soon as its last key is
    // in, in its own thread: put in place is only what is whole (sound,
    // flushed, one key a record).
    const bool built = desk_fill::fill_indexes(t, table.c_str(), fills_of(t, f, indexes.data()), key_memory,
                                               [&](size_t i) {
                                                 // Closing comes first because desk_index_complete
                                                 // reads the file by its name and must meet its final
                                                 // bytes.
                                                 return indexes[i].close() == DB_OK &&
                                                        desk_index_complete(building[i], records);
                                               });
    if (!built) {
      for (DbIndex& x : indexes) x.close();
      return fail(DESK_CANT_CREATE_INDEX);
    }
  }
  // The first index is renamed last. If it was missing and the work stops midway, it is still
  // missing at the next start, and desk_prepare builds the whole set again.
  for (int i = count - 1; i >= 0; --i)
    if (dos_rename(building[static_cast<size_t>(i)], place_of(p, f, f.indexes[i].file)) != 0)
      return fail(DESK_CANT_CREATE_INDEX);
  if (f.in_data_dir) dos_flush(p.dir);
  return DESK_OK;
}

int desk_prepare(const DataPaths& p, DeskRole role, const std::function<void()>& indexing) {
  const DeskFile& f = desk_file(role);
  const std::string table = place_of(p, f, f.table);
  if (!dos_exists(table)) {
    // Indexes left from a vanished table would point at records that are not in the new one.
    // Removing them before the copy also means that a stop right after it leaves no first index,
    // so the next call builds them.
    for (int i = 0; i < f.index_count; ++i) delete_if_present(place_of(p, f, f.indexes[i].file));
    if (f.template_name == nullptr || copy_file(f.template_name, table.c_str()) != 0) return DESK_CANT_CREATE_TABLE;
    // The indexes are created empty and not filled, which relies on the template holding no
    // records.
    for (int i = 0; i < f.index_count; ++i)
      if (create_index(place_of(p, f, f.indexes[i].file), f.indexes[i]) != DESK_OK) return DESK_CANT_CREATE_INDEX;
    return DESK_OK;
  }
  // The first index stands for all: without it all are built again, and
  // the new ones replace the others only once they are complete.
  if (dos_exists(place_of(p, f, f.indexes[0].file))) return DESK_OK;
  return desk_build_indexes(p, role, indexing);
}

int desk_check_index(const DataPaths& p, DeskRole role, int which) {
  const DeskFile& f = desk_file(role);
  if (which < 0 || which >= f.index_count) return DESK_NO_INDEX;
  DbTable t;
  if (t.open(place_of(p, f, f.table).c_str()) != DB_OK) return DESK_NO_TABLE;
  DbIndex x;
  if (desk_open_index(p, role, which, &x) != DESK_OK) return DESK_INDEX_DISAGREES;
  // The open index gives key length and type; it holds no changes, so the
  // check reads the file as it is.
  const RecordKey key(t, f.indexes[which], x);
  // The lambda refers to `key`, which in turn was made from `t` and `x`, so all of them must
  // outlive the check.
  const TableCheckKeys keys(t, [&key](const char* image, char* out) { return key(image, out); });
  NdxCheck report;
  const int r = ndx_check(place_of(p, f, f.indexes[which].file).c_str(), keys.keys(), &report);
  return r == DB_OK ? DESK_OK : DESK_INDEX_DISAGREES;
}

// Counts whole records lying past the end the header's count gives. The extra byte in `length` is
// the deletion mark. With 29 data bytes, a 129-byte header and a count of 2, the end is 129 + 2 *
// 30 = 189; a file of 250 bytes has 61 more, which makes 2 records, and the odd byte is dropped. A
// 0 may also mean that the file could not be opened.
uint32_t desk_uncounted_records(const std::string& table) {
  DbTable t;
  if (t.open(table.c_str()) != DB_OK) return 0;
  const int fd = dbase_io::open_read(table.c_str());
  if (fd < 0) return 0;
  const uint64_t size = dbase_io::file_size(fd);
  dbase_io::close_fd(fd);
  const uint64_t length = t.data_length() + 1;
  const uint64_t end = t.header_length() + static_cast<uint64_t>(t.count()) * length;
  return size > end ? static_cast<uint32_t>((size - end) / length) : 0;
}

// Never waits: a lock held by another comes back at once as DESK_LOCKED, and any other failure as
// DESK_NO_LOCK_FILE.
int desk_take_data_lock(const std::string& dir, bool exclusive, dbase_lock::LockFile* lock) {
  const int r = lock->take(dos_path(dir + kDataLockFile),
                           exclusive ? dbase_lock::Kind::exclusive : dbase_lock::Kind::shared, dbase_lock::Wait::none);
  return r == DB_OK ? DESK_OK : r == DB_LOCKED ? DESK_LOCKED : DESK_NO_LOCK_FILE;
}

// Asks for a shared lock, which desks can hold side by side, so a refusal means an exclusive
// holder and is reported as a day end.
int desk_hold_data_lock(const std::string& dir, dbase_lock::LockFile* lock) {
  if (desk_take_data_lock(dir, false, lock) == DESK_LOCKED) return DESK_DAY_END;
  // Looked for under the lock: a day end that wrote its journal and died
  // just before the lock was taken is seen here, not missed.
  if (dos_exists(dir + kDayEndJournal)) return DESK_DAY_END;
  return DESK_OK;
}
