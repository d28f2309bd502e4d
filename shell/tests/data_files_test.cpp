// The data files at start: indexes rebuilt from their tables, the data
// directory setting, and the day-input look-up that moves the run to \VOK.
#include <sys/stat.h>

#include <cstdio>
#include <functional>

#include "shell/tests/vok_support.h"
#include "tests/support/spread_parcels.h"

namespace vok_test {
namespace {

using DataFiles = Installation;

// A missing VOK.NDX is rebuilt from VOK.DBF, void records included; while it
// is built the help line says so (seen here because the next step fails).
TEST_F(DataFiles, MissingTodayIndexIsRebuiltWithVoidRecords) {
  TableHandle t;
  ASSERT_EQ(db_open(data("VOK.DBF").c_str(), &t), 0);
  ASSERT_EQ(db_delete(t, 2), 0);
  ASSERT_EQ(db_close(t), 0);
  fs::remove(data("VOK.NDX"));
  fs::remove(data("VOKC.DBF"));
  fs::remove(path("VOKCSTR.DBF"));
  HeadlessResult r = vok({"T"}, "<SNAP><ENTER>");
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_EQ(box_message(r.snapshots[0]), "Can't Create DBF");
  EXPECT_EQ(r.snapshots[0].cells(24, 22, 37), "Indexing Parcel Data...Please Standby");
  EXPECT_TRUE(index_matches(data("VOK.NDX"), data("VOK.DBF"), "INVOICE"));
  EXPECT_FALSE(fs::exists(data("VOK.NEW")));
}

// VOKHID.NDX stands for all five history indexes: without it all five are
// made again; without another one nothing is noticed.
TEST_F(DataFiles, HistoryIndexesRebuiltTogether) {
  fs::remove(data("VOKHNME.NDX"));
  EXPECT_EQ(vok({"T"}, "q").exit_code, 0);
  EXPECT_FALSE(fs::exists(data("VOKHNME.NDX")));

  fs::remove(data("VOKHID.NDX"));
  std::error_code ec;
  const auto zip_before = fs::last_write_time(data("VOKHZIP.NDX"));
  EXPECT_EQ(vok({"C"}, "q").exit_code, 0);
  for (const auto& i : kHistoryIndexes)
    EXPECT_TRUE(index_matches(data(i.index), data("VOKH.DBF"), i.field)) << i.index;
  EXPECT_NE(fs::last_write_time(data("VOKHZIP.NDX"), ec), zip_before);
}

// vok killed at every write of the start-up rebuild of the five history
// indexes (3,000 parcels, so that every index splits pages): each index in
// place is the old one or a whole new one, never a part, no work file
// outlives the next start, and the next start finishes the build.
TEST_F(DataFiles, HistoryRebuildKilledAtEveryWriteLeavesOldOrWholeIndexes) {
  {
    DbTable t;
    ASSERT_EQ(t.open(data("VOKH.DBF").c_str()), 0);
    std::vector<char> image = t.blank_image();
    uint8_t deleted = 0;
    ASSERT_EQ(t.read(1, image.data(), &deleted), 0);
    for (unsigned i = 0; i < 3000; ++i) {
      put_spread_fields(t, i,
                        {{"INVOICE", "K%09u", 1000000000u}, {"NAME", "KILLED %05u", 900u}, {"CUSTID", "K%05u", 500u},
                         {"ZIP", "%05u", 300u}},
                        image.data());
      ASSERT_EQ(t.append(image.data()), 0);
    }
    ASSERT_EQ(t.close(), 0);
  }
  fs::remove(data("VOKHID.NDX"));
  ASSERT_EQ(vok({"T"}, "q").exit_code, 0);
  std::vector<std::string> built;
  for (const auto& i : kHistoryIndexes) {
    ASSERT_TRUE(index_matches(data(i.index), data("VOKH.DBF"), i.field)) << i.index;
    built.push_back(read_file(data(i.index)));
  }
  fs::remove(data("VOKHID.NDX"));
  const std::string saved = root + "/saved";
  fs::copy(dir, saved, fs::copy_options::recursive);
  // The four that stand are the old ones; any new one has the same bytes.
  auto old_or_whole = [&] {
    for (size_t i = 0; i < built.size(); ++i) {
      const std::string index = data(kHistoryIndexes[i].index);
      if (i == 0 && !fs::exists(index)) continue;  // put in place last
      EXPECT_TRUE(read_file(index) == built[i]) << kHistoryIndexes[i].index;
    }
  };
  auto work_files = [&] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(data(""))) n += e.path().extension() == ".NEW";
    return n;
  };
  long kills = 0;
  for (long n = 1; n < 1000; ++n) {
    SCOPED_TRACE("killed at write " + std::to_string(n));
    fs::remove_all(dir);
    fs::copy(saved, dir, fs::copy_options::recursive);
    const HeadlessResult r = vok({"T"}, "q", {"VOK_KILL_AT_WRITE=" + std::to_string(n)});
    old_or_whole();
    if (r.exit_code != -1) {
      ASSERT_EQ(r.exit_code, 0) << r.output;
      EXPECT_TRUE(fs::exists(data("VOKHID.NDX")));
      EXPECT_EQ(work_files(), 0);
      EXPECT_GT(kills, 20);
      return;
    }
    ++kills;
    ASSERT_EQ(vok({"T"}, "q").exit_code, 0);
    old_or_whole();
    EXPECT_TRUE(fs::exists(data("VOKHID.NDX")));
    EXPECT_EQ(work_files(), 0);
  }
  FAIL() << "the start never got through";
}

// DATA_DIR with or without its final backslash, and with a remark after a
// blank, names the same folder; an empty one names the root of the drive.
TEST_F(DataFiles, DataDirectorySetting) {
  fs::rename(path("DATA"), path("PARCELS"));
  for (const char* setting : {"PARCELS", "PARCELS\\", "PARCELS\\ the desk's data"}) {
    SCOPED_TRACE(setting);
    set_field(path("VOKSYS.DBF"), 1, "DATA_DIR", setting);
    HeadlessResult r = vok({"C"}, "q");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // The demo's eleven files and the lock file vok holds while it runs.
    EXPECT_EQ(std::distance(fs::directory_iterator(path("PARCELS")), fs::directory_iterator()),
              12);
    EXPECT_FALSE(fs::exists(path("DATA")));
  }
  set_field(path("VOKSYS.DBF"), 1, "DATA_DIR", "");
  fs::create_directory(root + "/drive");
  EXPECT_EQ(vok({"C"}, "q", {"VOK_DRIVE=C", "VOK_DRIVE_C=" + root + "/drive"}).exit_code, 0);
  EXPECT_EQ(records(root + "/drive/VOKC.DBF"), 0);
  EXPECT_TRUE(fs::exists(root + "/drive/VOKHDTE.NDX"));
}

// On a hard disk a day-input file in \VOK moves the run there: the colour
// file, settings and carriers come from \VOK, not from where vok started.
// A read-only file, or one outside \VOK, starts no exchange.
TEST_F(DataFiles, DayInputOnAHardDiskMovesTheRunToVok) {
  const std::string drive = root + "/c";
  fs::create_directory(drive);
  fs::rename(dir, drive + "/VOK");
  const std::string elsewhere = drive + "/WORK";
  fs::create_directory(elsewhere);
  const std::vector<std::string> env = {"VOK_DRIVE=C", "VOK_DRIVE_C=" + drive};

  // A customer form left at once ends the exchange with a total of 0.
  ASSERT_TRUE(write_file(drive + "/VOK/VOKDAY.IN", "a parcel\n"));
  HeadlessResult r = vok({"C"}, "a <ESC>", env, elsewhere);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(read_file(drive + "/VOK/VOKDAY.OUT"), "   0.00\n");
  EXPECT_FALSE(fs::exists(drive + "/VOK/VOKDAY.IN"));
  ASSERT_TRUE(write_file(drive + "/VOK/VOKDAY.IN", "a parcel\n"));

  chmod((drive + "/VOK/VOKDAY.IN").c_str(), 0444);
  r = vok({"C"}, "<SNAP><ENTER>", env, elsewhere);
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_EQ(box_message(r.snapshots[0]), "VOK.MUF Not Found");

  fs::remove(drive + "/VOK/VOKDAY.IN");
  ASSERT_TRUE(write_file(elsewhere + "/VOKDAY.IN", "a parcel\n"));
  r = vok({"C"}, "<SNAP><ENTER>", env, elsewhere);
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_EQ(box_message(r.snapshots[0]), "VOK.MUF Not Found");
}

// On a floppy drive the exchange file waits in the current directory; a
// read-only one starts no exchange.
TEST_F(DataFiles, DayInputOnAFloppyDrive) {
  const std::vector<std::string> env = {"VOK_DRIVE=A"};
  ASSERT_TRUE(write_file(path("VOKDAY.IN"), "a parcel\n"));
  chmod(path("VOKDAY.IN").c_str(), 0444);
  EXPECT_EQ(vok({"C"}, "a <ESC> q", env).exit_code, 0);
  EXPECT_TRUE(fs::exists(path("VOKDAY.IN")));
  EXPECT_FALSE(fs::exists(path("VOKDAY.OUT")));

  chmod(path("VOKDAY.IN").c_str(), 0644);
  EXPECT_EQ(vok({"C"}, "a <ESC>", env).exit_code, 0);
  EXPECT_FALSE(fs::exists(path("VOKDAY.IN")));
  EXPECT_EQ(read_file(path("VOKDAY.OUT")), "   0.00\n");
}

// A store cut off after its record was written and before its count was
// leaves a whole record past the count: vok does not write over it but
// says so; "vokdb repair" counts it in, and the next start indexes it.
TEST_F(DataFiles, UncountedRecordIsReportedAndCountedInByTheRepair) {
  const std::string table = data("VOK.DBF");
  std::string bytes = read_file(table);
  const uint32_t count = static_cast<uint8_t>(bytes[4]) | static_cast<uint8_t>(bytes[5]) << 8;
  ASSERT_GE(count, 2u);
  bytes[4] = static_cast<char>(count - 1);  // the last record uncounted
  ASSERT_TRUE(write_file(table, bytes));
  const std::string index = read_file(data("VOK.NDX"));
  HeadlessResult r = vok({"T"}, "<SNAP><ENTER>");
  EXPECT_EQ(r.exit_code, 1);
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_EQ(box_message(r.snapshots[0]), "Repair VOK.DBF");
  EXPECT_EQ(read_file(table), bytes);
  EXPECT_EQ(read_file(data("VOK.NDX")), index);

  HeadlessResult repair = run_headless(bin("vokdb"), {"repair", table}, "", dir);
  EXPECT_EQ(repair.exit_code, 0) << repair.output;
  EXPECT_EQ(vok({"T"}, "q").exit_code, 0);
  EXPECT_EQ(column(table, "INVOICE", 13).size(), count);
  EXPECT_TRUE(index_matches(data("VOK.NDX"), table, "INVOICE"));
}

// An index that disagrees with its table is found at start and built again
// from the table: another table's index in its place (the history's name
// index, with 30-byte keys: no invoice may be looked up in it or written
// into it), one short of the table, and one whose pages a stop left
// pointing past the end of the file.
TEST_F(DataFiles, IndexThatDisagreesWithItsTableIsRebuiltAtStart) {
  const struct {
    const char* what;
    const char* index;
    const char* table;
    const char* field;
    std::function<void(const std::string&)> spoil;
  } cases[] = {
      {"another table's index", "VOK.NDX", "VOK.DBF", "INVOICE",
       [&](const std::string& x) { fs::copy_file(data("VOKHNME.NDX"), x, fs::copy_options::overwrite_existing); }},
      {"an index short of its table", "VOKC.NDX", "VOKC.DBF", "CUSTID",
       [](const std::string& x) { ndx_create(x.c_str(), "CUSTID", 12, 'C'); }},
      {"a page outside the file", "VOK.NDX", "VOK.DBF", "INVOICE",
       [](const std::string& x) {
         std::string bytes = read_file(x);
         bytes.resize(512);  // the header alone: the root page is gone
         write_file(x, bytes);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    const std::string name_index = read_file(data("VOKHNME.NDX"));
    c.spoil(data(c.index));
    ASSERT_FALSE(index_matches(data(c.index), data(c.table), c.field));
    HeadlessResult r = vok({"T"}, "q");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(index_matches(data(c.index), data(c.table), c.field));
    DbIndex x;
    ASSERT_EQ(x.open(data(c.index).c_str()), 0);
    EXPECT_EQ(x.expression(), c.field);
    EXPECT_EQ(read_file(data("VOKHNME.NDX")), name_index);
  }
}

}  // namespace
}  // namespace vok_test
