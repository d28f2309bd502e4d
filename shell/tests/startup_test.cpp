// Start-up of vok: the argument, the colour file, the settings, the default
// carrier, the day-input look-up, and the data files made or rebuilt.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "shell/tests/vok_support.h"

namespace vok_test {
namespace {

using StartupFailure = Installation;

// Each case breaks one thing in the installation; vok shows the message,
// waits for it to be confirmed and ends with exit code 1.
TEST_F(StartupFailure, EveryFatalMessageEndsWithExitCodeOne) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    void (*damage)(StartupFailure&);
    const char* message;
  };
  const Case cases[] = {
      {"no argument", {}, [](StartupFailure&) {}, "Improper Command"},
      {"unknown letter", {"x"}, [](StartupFailure&) {}, "Improper Command"},
      {"empty argument", {""}, [](StartupFailure&) {}, "Improper Command"},
      {"no colour file", {"T"}, [](StartupFailure& f) { fs::remove(f.path("VOK.MUF")); },
       "VOK.MUF Not Found"},
      {"one-byte colour file", {"T"},
       [](StartupFailure& f) { write_file(f.path("VOK.MUF"), "\x01"); }, "Cannot Read VOK.MUF"},
      {"no settings", {"T"}, [](StartupFailure& f) { fs::remove(f.path("VOKSYS.DBF")); },
       "Cannot Open VOKSYS"},
      {"settings without a record", {"T"},
       [](StartupFailure& f) {
         FieldDescriptor d;
         std::snprintf(d.name, sizeof d.name, "D_CARRIER");
         d.width = 3;
         fs::remove(f.path("VOKSYS.DBF"));
         db_create(f.path("VOKSYS.DBF").c_str(), 1, &d);
       },
       "Cannot Read VOKSYS"},
      {"no carrier table", {"T"}, [](StartupFailure& f) { fs::remove(f.path("VOKCAR.DBF")); },
       "Cannot Open VOKCAR"},
      {"no carrier index", {"T"}, [](StartupFailure& f) { fs::remove(f.path("VOKCAR.NDX")); },
       "Cannot Open Index"},
      {"unknown default carrier", {"T"},
       [](StartupFailure& f) { set_field(f.path("VOKSYS.DBF"), 1, "D_CARRIER", "XYZ"); },
       "Carrier Not Found"},
      {"empty history", {"H"},
       [](StartupFailure& f) {
         fs::remove(f.data("VOKH.DBF"));
       },
       "No History Data"},
      {"no template for a missing table", {"T"},
       [](StartupFailure& f) {
         fs::remove(f.data("VOKC.DBF"));
         fs::remove(f.path("VOKCSTR.DBF"));
       },
       "Can't Create DBF"},
      {"index cannot be made", {"T"},
       [](StartupFailure& f) {
         fs::remove(f.data("VOK.DBF"));
         fs::remove(f.data("VOK.NDX"));
         fs::create_directory(f.data("VOK.NDX"));
       },
       "Can't Create NDX"},
      {"working table not a table", {"C"},
       [](StartupFailure& f) { write_file(f.data("VOKC.DBF"), std::string(600, 'x')); },
       "Can't Open DBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    c.damage(*this);
    HeadlessResult r = vok(c.args, "<SNAP><ENTER>");
    ASSERT_FALSE(r.snapshots.empty()) << r.output;
    EXPECT_EQ(box_message(r.snapshots[0]), c.message);
    EXPECT_EQ(r.exit_code, 1);
  }
}

// A table whose records are longer than the record image is refused before
// anything reads a record of it.
TEST_F(StartupFailure, WorkingTableWithLongRecordsIsRefused) {
  FieldDescriptor f[3];
  for (int i = 0; i < 3; ++i) {
    std::snprintf(f[i].name, sizeof f[i].name, "F%d", i);
    f[i].width = 200;
  }
  fs::remove(data("VOKC.DBF"));
  ASSERT_EQ(db_create(data("VOKC.DBF").c_str(), 3, f), 0);
  HeadlessResult r = vok({"C"}, "<SNAP><ENTER>");
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_EQ(box_message(r.snapshots[0]), "DBF Record Too Long");
  EXPECT_EQ(r.exit_code, 1);
}

using Startup = Installation;

// The second byte of VOK.MUF colours the record windows; the first is
// ignored.
TEST_F(Startup, ColourFileGivesTheRecordWindowAttribute) {
  for (const char* colour : {"\x00\x1F", "\x1F\x4E"}) {
    ASSERT_TRUE(write_file(path("VOK.MUF"), std::string(colour, 2) + "more bytes"));
    HeadlessResult r = vok({"C"}, "<SNAP>q");
    ASSERT_FALSE(r.snapshots.empty());
    // The customer frame's top-left corner at row 6, column 2.
    EXPECT_EQ(r.snapshots[0].attr(6, 2), static_cast<unsigned char>(colour[1]));
  }
}

// With nothing to act on, the options that need a current record or
// records do nothing, and the menu comes back.
TEST_F(Startup, EmptyTodayTableOptionsDoNothing) {
  fs::remove(data("VOK.DBF"));
  fs::remove(data("VOK.NDX"));
  HeadlessResult r = vok({"T"}, "w <SNAP> d <SNAP> u <SNAP> f <SNAP> q");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.snapshots.size(), 4u);
  for (const Snapshot& s : r.snapshots) {
    EXPECT_EQ(s.cells(1, 63, 7), "Options");
    EXPECT_EQ(box_message(s), "");
  }
}

// Only the first letter counts, in either case.
TEST_F(Startup, ArgumentsByTheirFirstLetter) {
  for (const char* arg : {"T", "today", "t", "Txyz", "c", "Customers", "h", "HISTORY"}) {
    SCOPED_TRACE(arg);
    HeadlessResult r = vok({arg}, arg[0] == 'h' || arg[0] == 'H' ? "<ESC><ESC>" : "<ESC>");
    EXPECT_EQ(r.exit_code, 0) << r.output;
  }
}

// The first run on an empty data directory makes every table from its
// template and every index empty; nothing needs indexing, and the history
// run then ends at once.
TEST_F(Startup, FirstRunOnAnEmptyDataDirectory) {
  fs::remove_all(path("DATA"));
  fs::create_directory(path("DATA"));
  HeadlessResult r = vok({"H"}, "<SNAP><ENTER>");
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_EQ(box_message(r.snapshots[0]), "No History Data");
  EXPECT_EQ(r.snapshots[0].text().find("Indexing"), std::string::npos);
  EXPECT_EQ(r.exit_code, 1);
  for (const char* table : {"VOK.DBF", "VOKC.DBF", "VOKH.DBF"}) EXPECT_EQ(records(data(table)), 0);
  for (const char* index : {"VOK.NDX", "VOKC.NDX", "VOKHID.NDX", "VOKHNME.NDX", "VOKHZIP.NDX",
                            "VOKHINV.NDX", "VOKHDTE.NDX"}) {
    IndexHandle x;
    ASSERT_EQ(ndx_open(data(index).c_str(), &x), 0) << index;
    int32_t rec = 0;
    char key[kMaxKeyLength + 1];
    EXPECT_NE(ndx_next(x, key, &rec), 0) << index << " is not empty";
    ndx_close(x);
  }
  // Three tables, seven indexes and the lock file, nothing left over.
  EXPECT_EQ(std::distance(fs::directory_iterator(path("DATA")), fs::directory_iterator()), 11);
}

}  // namespace
// vokzc or voksetup killed between its two renames left the new VOKZC.DBF
// with the old index and the new index under its work name: vok puts the
// new index in place before it reads the pair, so the two always match.
TEST_F(Startup, HalfRenamedZipCarrierPairIsFinishedFirst) {
  const std::string new_index = read_file(path("VOKZC.NDX"));
  ASSERT_FALSE(new_index.empty());
  const pid_t builder = fork();
  if (builder == 0) _exit(0);
  ASSERT_GT(builder, 0);
  waitpid(builder, nullptr, 0);
  const std::string work = path(".VOKZC.NDX." + std::to_string(builder));
  ASSERT_TRUE(write_file(work, new_index));
  ASSERT_EQ(ndx_create(path("VOKZC.NDX").c_str(), "ZIP_PREFIX", 3, 'C'), 0);  // the old index
  HeadlessResult r = vok({"T"}, "q");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(read_file(path("VOKZC.NDX")), new_index);
  EXPECT_FALSE(fs::exists(work));
}

}  // namespace vok_test
