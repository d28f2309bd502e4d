// The installation's files: opening with the index checked, the start check
// against the table, index builds that leave the old state when they fail,
// uncounted records, and the two sides of the data lock.
#include "desk/desk.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/dos.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/spread_parcels.h"

namespace {

namespace fs = std::filesystem;

FieldDescriptor field(const char* name, char type, int width) {
  FieldDescriptor f;
  std::memcpy(f.name, name, std::min<size_t>(std::strlen(name), 10));
  f.type = type;
  f.width = static_cast<uint8_t>(width);
  return f;
}

std::vector<char> bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A data directory DATA with the three tables made from two templates.
class Desk : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    FieldDescriptor f[] = {field("INVOICE", 'C', 13), field("CUSTID", 'C', 12), field("NAME", 'C', 30),
                           field("ZIP", 'C', 10), field("MANIF_DATE", 'D', 8)};
    ASSERT_EQ(db_create("VOKSTR.DBF", 5, f), DB_OK);
    ASSERT_EQ(db_create("VOKCSTR.DBF", 3, f + 1), DB_OK);
    fs::create_directory("DATA");
    p_ = data_paths("DATA");
    for (DeskRole role : {DeskRole::today, DeskRole::customers, DeskRole::history})
      ASSERT_EQ(desk_prepare(p_, role), DESK_OK);
  }
  // Appends parcels INV1 ... INVn through the index.
  void add_parcels(int n) {
    DeskOpen o;
    ASSERT_EQ(open_today(p_, &o), DESK_OK);
    std::vector<char> image = o.table.blank_image();
    for (int i = 1; i <= n; ++i) {
      o.table.put("INVOICE", 'l', ("INV" + std::to_string(i)).c_str(), image.data());
      o.table.put("NAME", 'l', ("NAME" + std::to_string(i)).c_str(), image.data());
      o.table.put("MANIF_DATE", 'l', "19860101", image.data());
      const std::string key = character_key("INV" + std::to_string(i), 13);
      ASSERT_EQ(db_write_by_key(o.table.handle(), o.index.handle(), key.c_str(), image.data()), DB_OK);
    }
  }
  DataPaths p_;
};

TEST_F(Desk, AnIndexOfAnotherKeyInItsPlaceIsRefusedAndFoundAtTheCheck) {
  add_parcels(3);
  ASSERT_EQ(desk_build_indexes(p_, DeskRole::history), DESK_OK);  // empty history: empty indexes
  EXPECT_EQ(desk_check_index(p_, DeskRole::today, 0), DESK_OK);
  fs::copy_file("DATA/VOKHNME.NDX", "DATA/VOK.NDX", fs::copy_options::overwrite_existing);
  DeskOpen o;
  EXPECT_EQ(open_today(p_, &o), DESK_FOREIGN_INDEX);
  EXPECT_FALSE(o.table.is_open());
  EXPECT_FALSE(o.index.is_open());
  EXPECT_EQ(desk_check_index(p_, DeskRole::today, 0), DESK_INDEX_DISAGREES);
  // The same expression with another key length is foreign too.
  ASSERT_EQ(ndx_create("DATA/VOK.NDX", "INVOICE", 12, 'C'), DB_OK);
  EXPECT_EQ(open_today(p_, &o), DESK_FOREIGN_INDEX);
  ASSERT_EQ(desk_build_indexes(p_, DeskRole::today), DESK_OK);
  EXPECT_EQ(open_today(p_, &o), DESK_OK);
  EXPECT_EQ(desk_check_index(p_, DeskRole::today, 0), DESK_OK);
}

TEST_F(Desk, TheCheckFindsAnIndexShortOfOrAheadOfItsTable) {
  add_parcels(5);
  const std::vector<char> full = bytes_of("DATA/VOK.NDX");
  // Short: a record whose key never reached the index.
  ASSERT_EQ(desk_build_indexes(p_, DeskRole::today), DESK_OK);
  {
    DbTable t;
    ASSERT_EQ(t.open("DATA/VOK.DBF"), DB_OK);
    std::vector<char> image = t.blank_image();
    t.put("INVOICE", 'l', "LOST", image.data());
    ASSERT_EQ(t.append(image.data()), DB_OK);
  }
  EXPECT_EQ(desk_check_index(p_, DeskRole::today, 0), DESK_INDEX_DISAGREES);
  ASSERT_EQ(desk_build_indexes(p_, DeskRole::today), DESK_OK);
  EXPECT_EQ(desk_check_index(p_, DeskRole::today, 0), DESK_OK);
  // Ahead: keys of records the table does not hold.
  {
    std::ofstream out("DATA/VOK.NDX", std::ios::binary | std::ios::trunc);
    out.write(full.data(), static_cast<std::streamsize>(full.size()));
  }
  fs::copy_file("VOKSTR.DBF", "DATA/VOK.DBF", fs::copy_options::overwrite_existing);
  EXPECT_EQ(desk_check_index(p_, DeskRole::today, 0), DESK_INDEX_DISAGREES);
}

TEST_F(Desk, UncountedRecordsAreCounted) {
  add_parcels(2);
  EXPECT_EQ(desk_uncounted_records(p_.today), 0u);
  // A record written after the last one with its end-of-file byte, its
  // count not yet: as a store cut off between the two.
  const std::string path = dos_path(p_.today);
  std::vector<char> file = bytes_of(path);
  ASSERT_FALSE(file.empty());
  DbTable t;
  ASSERT_EQ(t.open(p_.today.c_str()), DB_OK);
  const size_t length = t.data_length() + 1;
  t.close();
  file.pop_back();  // the end-of-file byte
  std::vector<char> record(file.end() - static_cast<std::ptrdiff_t>(length), file.end());
  file.insert(file.end(), record.begin(), record.end());
  file.push_back(0x1A);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  EXPECT_EQ(desk_uncounted_records(p_.today), 1u);
  // Half a record is not a record.
  file.insert(file.end() - 1, record.begin(), record.begin() + 10);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  EXPECT_EQ(desk_uncounted_records(p_.today), 1u);
}

// A build that runs out of room leaves the indexes in place as they were,
// and no work file behind.
TEST_F(Desk, ABuildThatCannotBeWrittenLeavesTheOldIndexes) {
  add_parcels(120);  // five leaves of keys
  ASSERT_EQ(desk_build_indexes(p_, DeskRole::history), DESK_OK);
  fs::remove("DATA/VOK.NDX");
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  bool built = false;
  for (rlim_t limit = 1024; !built && limit < (64u << 10); limit += 512) {
    rlimit l = old_limit;
    l.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &l);
    const int r = desk_build_indexes(p_, DeskRole::today);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    built = r == DESK_OK;
    if (!built) {
      EXPECT_EQ(r, DESK_CANT_CREATE_INDEX) << limit;
      EXPECT_FALSE(fs::exists("DATA/VOK.NDX")) << limit;
      EXPECT_FALSE(fs::exists("DATA/VOK.NEW")) << limit;
    }
  }
  signal(SIGXFSZ, old_handler);
  EXPECT_TRUE(built);
  EXPECT_EQ(desk_check_index(p_, DeskRole::today, 0), DESK_OK);
}

// A history of `n` parcels whose keys repeat (so that equal keys span
// pages), with names that start with blanks, fill the field or hold a NUL,
// blank zip codes and void records.
void fill_history(const DataPaths& p, int n) {
  DbTable t;
  ASSERT_EQ(t.open(p.history.c_str()), DB_OK);
  std::vector<char> image = t.blank_image();
  const size_t name_at = t.fields().offsets[static_cast<size_t>(t.fields().find("NAME"))];
  char buf[40];
  for (int i = 0; i < n; ++i) {
    const unsigned spread = static_cast<unsigned>(i) * 2654435761u;
    put_spread_fields(t, static_cast<uint32_t>(i),
                      {{"INVOICE", "H%09u", 1000000u}, {"CUSTID", "C%04u", 700u}, {"MANIF_DATE", nullptr, 0}},
                      image.data());
    if (i % 7 == 0)
      std::snprintf(buf, sizeof buf, "%s", "A NAME THAT FILLS ALL THIRTY C");
    else
      std::snprintf(buf, sizeof buf, "%sNAME %03u", i % 5 == 0 ? "  " : "", spread % 400u);
    t.put("NAME", 'l', buf, image.data());
    if (i % 17 == 3) std::memcpy(image.data() + name_at, " NUL\0INSIDE", 11);  // a NUL ends the key's text
    std::snprintf(buf, sizeof buf, "%05u", spread % 300u);
    t.put("ZIP", 'l', i % 11 == 0 ? "" : buf, image.data());
    ASSERT_EQ(t.append(image.data()), DB_OK);
    if (i % 13 == 0) {
      ASSERT_EQ(t.remove(t.count()), DB_OK);
    }
  }
  ASSERT_EQ(t.close(), DB_OK);
}

// The history's indexes as adding each record's key one by one makes them,
// under the names REF0.NDX to REF4.NDX; the keys are made here as a reader
// of the table makes them, by field name.
void build_one_by_one(const DataPaths& p) {
  const DeskFile& f = desk_file(DeskRole::history);
  DbTable t;
  ASSERT_EQ(t.open(p.history.c_str()), DB_OK);
  for (int i = 0; i < f.index_count; ++i) {
    const std::string name = p.dir + "REF" + std::to_string(i) + ".NDX";
    ASSERT_EQ(desk_create_index(name, DeskRole::history, i), DESK_OK);
    DbIndex x;
    ASSERT_EQ(x.open(name.c_str()), DB_OK);
    std::vector<char> image = t.blank_image();
    uint8_t deleted = 0;
    for (uint32_t r = 1; r <= t.count(); ++r) {
      ASSERT_EQ(t.read(r, image.data(), &deleted), DB_OK);
      char text[kMaxKeyLength + 1], key[kMaxKeyLength];
      t.get(f.indexes[i].field, f.indexes[i].key_length, text, image.data());
      ASSERT_EQ(make_field_key(text, f.indexes[i].date ? 'D' : 'C', x.numeric(), x.key_length(), key), 0);
      ASSERT_EQ(x.add(key, static_cast<int32_t>(r)), DB_OK);
    }
    ASSERT_EQ(x.close(), DB_OK);
  }
}

std::vector<std::string> work_files_in(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dos_path(dir)))
    if (e.path().extension() == ".NEW") found.push_back(e.path().filename().string());
  return found;
}

// However much memory the keys may take (all five indexes at once, a few
// at a time with the table read for each group, or one index in parts),
// the built indexes hold the bytes that adding the keys one by one gives.
TEST_F(Desk, BuiltIndexesAreThoseOfAddingTheKeysOneByOne) {
  fill_history(p_, 3000);
  build_one_by_one(p_);
  struct Case {
    const char* what;
    uint64_t key_memory;
  } cases[] = {
      {"all at once", kDeskKeyMemory},
      {"two or three at a time", 3000 * 45},
      {"one at a time", 3000 * 30},
      {"each in parts", 1000},
      {"a key at a time", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& x : p_.history_index) fs::remove(dos_path(x));
    ASSERT_EQ(desk_build_indexes(p_, DeskRole::history, {}, c.key_memory), DESK_OK);
    for (int i = 0; i < 5; ++i) {
      const std::vector<char> built = bytes_of(dos_path(p_.history_index[i]));
      EXPECT_GT(built.size(), 40u * 512) << p_.history_index[i];  // pages split
      EXPECT_TRUE(built == bytes_of(dos_path(p_.dir + "REF" + std::to_string(i) + ".NDX"))) << p_.history_index[i];
    }
    EXPECT_TRUE(work_files_in(p_.dir).empty());
  }
}

// A build that fails in one index (a record whose date is none, or a file
// that cannot grow) leaves no work file of any index, and the indexes in
// place as they were.
TEST_F(Desk, ABuildThatFailsInOneIndexLeavesNoWorkFileAndTheOldIndexes) {
  fill_history(p_, 3000);
  ASSERT_EQ(desk_build_indexes(p_, DeskRole::history), DESK_OK);
  std::vector<std::vector<char>> old;
  for (const std::string& x : p_.history_index) old.push_back(bytes_of(dos_path(x)));
  auto unchanged = [&](const std::string& when) {
    EXPECT_TRUE(work_files_in(p_.dir).empty()) << when;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(bytes_of(dos_path(p_.history_index[i])) == old[i]) << when << i;
  };
  // Record 2500 with the date given, in the file.
  auto set_date = [&](const char* date) {
    DbTable t;
    ASSERT_EQ(t.open(p_.history.c_str()), DB_OK);
    std::vector<char> image = t.blank_image();
    uint8_t deleted = 0;
    ASSERT_EQ(t.read(2500, image.data(), &deleted), DB_OK);
    const int field = t.fields().find("MANIF_DATE");
    ASSERT_GE(field, 0);
    std::memcpy(image.data() + t.fields().offsets[static_cast<size_t>(field)], date, 8);
    ASSERT_EQ(t.update(2500, image.data()), DB_OK);
    ASSERT_EQ(t.close(), DB_OK);
  };
  set_date("19990231");
  for (uint64_t key_memory : {kDeskKeyMemory, uint64_t{1000}}) {
    EXPECT_EQ(desk_build_indexes(p_, DeskRole::history, {}, key_memory), DESK_CANT_CREATE_INDEX);
    unchanged("no date, keys " + std::to_string(key_memory));
  }
  set_date("19990228");
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  int failed = 0;
  for (rlim_t limit = 1024; limit < (256u << 10); limit += 8192) {
    rlimit l = old_limit;
    l.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &l);
    const int r = desk_build_indexes(p_, DeskRole::history);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    if (r == DESK_OK) break;
    ++failed;
    EXPECT_EQ(r, DESK_CANT_CREATE_INDEX) << limit;
    unchanged("file size " + std::to_string(limit));
  }
  signal(SIGXFSZ, old_handler);
  EXPECT_GT(failed, 3);
  EXPECT_TRUE(work_files_in(p_.dir).empty());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(desk_check_index(p_, DeskRole::history, i), DESK_OK);
}

TEST_F(Desk, TheDataLockKeepsTheDayEndAndTheDesksApart) {
  int to_parent[2];
  ASSERT_EQ(pipe(to_parent), 0);
  const pid_t desk = fork();
  ASSERT_GE(desk, 0);
  if (desk == 0) {
    dbase_lock::LockFile lock;
    char c = desk_hold_data_lock(p_.dir, &lock) == DESK_OK ? 'y' : 'n';
    (void)!write(to_parent[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(to_parent[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  dbase_lock::LockFile mine;
  EXPECT_EQ(desk_hold_data_lock(p_.dir, &mine), DESK_OK);  // desks share it
  mine.release();
  const pid_t day_end = fork();
  if (day_end == 0) {
    dbase_lock::LockFile lock;
    _exit(desk_take_data_lock(p_.dir, true, &lock));
  }
  int status = 0;
  waitpid(day_end, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), DESK_LOCKED);
  kill(desk, SIGKILL);
  waitpid(desk, &status, 0);
  std::ofstream(dos_path(p_.dir + kDayEndJournal)) << "x";
  const pid_t later = fork();
  if (later == 0) {
    dbase_lock::LockFile lock;
    _exit(desk_hold_data_lock(p_.dir, &lock));
  }
  waitpid(later, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), DESK_DAY_END);
}

}  // namespace
