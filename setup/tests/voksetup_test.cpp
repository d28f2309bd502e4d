// voksetup run headless in a small installation of its own: the form and
// its help boxes, the field ring, the saved settings and the rebuilt
// ZIP-carrier table.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dbase/dbase.h"
#include "setup/tests/zip_lookup.h"
#include "tests/support/headless.h"

namespace fs = std::filesystem;

namespace {

// Screen places of the fields: the form window stands at row 3, column 6.
constexpr int kCarrierRow = 5, kDirectoryRow = 7, kWeightRow = 9, kOversizeRow = 11;
constexpr int kFieldCol = 30, kAnswerCol = 69;

struct Settings {
  std::string carrier, data_dir, weight, oversize, company;
};

std::vector<std::string> expected_rows(const std::string& name) {
  std::ifstream in(std::string(VOK_SETUP_EXPECTED) + "/" + name);
  EXPECT_TRUE(in.good()) << "missing expected snapshot " << name;
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

class VoksetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("voksetup");
    make_settings('N');
    write("VOKZC.TBL", "000-499=UPS\n500-999=RPS\n#\n");
    // The editor stand-in notes its arguments and, when the test left a
    // NEW.TBL, puts it in place as the edited source.
    write("VOKHED",
          "#!/bin/sh\necho \"$@\" >> VOKHED.RAN\n"
          "[ -f NEW.TBL ] && cp NEW.TBL VOKZC.TBL\n"
          "[ -f NEW.DBF ] && cp NEW.DBF VOKSYS.DBF\n"
          "[ -f GONE ] && rm VOKSYS.DBF\n"
          "exit 0\n");
    chmod(path("VOKHED").c_str(), 0755);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& text) const {
    ASSERT_TRUE(write_file(path(name), text));
  }

  // VOKSYS.DBF with the four settings, one field more, and a second record.
  void make_settings(char weight_type, int records = 2) const {
    FieldDescriptor f[5];
    const struct {
      const char* name;
      char type;
      int width;
    } layout[] = {{"D_CARRIER", 'C', 3}, {"DATA_DIR", 'C', 40}, {"WEIGHT", weight_type, 3},
                  {"OVERSIZE", 'C', 1},  {"COMPANY", 'C', 20}};
    for (int i = 0; i < 5; ++i) {
      std::snprintf(f[i].name, sizeof f[i].name, "%s", layout[i].name);
      f[i].type = layout[i].type;
      f[i].width = static_cast<uint8_t>(layout[i].width);
    }
    const std::string name = path("VOKSYS.DBF");
    ASSERT_EQ(db_create(name.c_str(), 5, f), 0);
    TableHandle t;
    ASSERT_EQ(db_open(name.c_str(), &t), 0);
    std::string rec1 = "UPS" + pad("C:\\VOK\\", 40) + (weight_type == 'N' ? "  5" : "5  ") + "N" +
                       pad("ACME SHIPPING", 20);
    std::string rec2 = "XXX" + pad("D:\\OTHER\\", 40) + (weight_type == 'N' ? " 12" : "12 ") + "Y" +
                       pad("SECOND RECORD", 20);
    if (records >= 1) {
      ASSERT_EQ(db_append(t, 1, rec1.data()), 0);
    }
    if (records >= 2) {
      ASSERT_EQ(db_append(t, 2, rec2.data()), 0);
    }
    ASSERT_EQ(db_close(t), 0);
  }
  static std::string pad(std::string s, size_t width) {
    s.resize(width, ' ');
    return s;
  }

  Settings settings() const {
    Settings s;
    TableHandle t;
    if (db_open(path("VOKSYS.DBF").c_str(), &t) != 0) {
      ADD_FAILURE() << "VOKSYS.DBF does not open";
      return s;
    }
    uint16_t length = 0;
    uint8_t m, d, y, count = 0;
    FieldDescriptor f[kMaxFields];
    db_info(t, &length, &m, &d, &y, &count, f);
    std::vector<char> image(length);
    uint8_t deleted = 0;
    EXPECT_EQ(db_read(t, 1, image.data(), &deleted), 0);
    char v[48];
    get_field("D_CARRIER", 3, v, count, f, image.data());
    s.carrier = v;
    get_field("DATA_DIR", 40, v, count, f, image.data());
    s.data_dir = v;
    get_field("WEIGHT", 3, v, count, f, image.data());
    s.weight = v;
    get_field("OVERSIZE", 1, v, count, f, image.data());
    s.oversize = v;
    get_field("COMPANY", 20, v, count, f, image.data());
    s.company = v;
    db_close(t);
    return s;
  }

  // The carrier VOKZC gives for a ZIP prefix by a keyed read, as parcel
  // entry looks it up; empty when the prefix is missing.
  std::string carrier_for(const std::string& prefix) const { return zip_table_carrier(dir_, prefix); }

  HeadlessResult run(const std::string& keys) const {
    return run_headless("voksetup", {}, keys, dir_, {"VOK_MOUSE=off"});
  }

  std::string dir_;
};

void expect_screen(const Snapshot& snap, const std::string& expected_name) {
  const auto expected = expected_rows(expected_name);
  ASSERT_EQ(snap.rows.size(), expected.size());
  for (size_t r = 0; r < expected.size(); ++r) EXPECT_EQ(snap.rows[r], expected[r]) << "row " << r;
}

void expect_cursor(const Snapshot& snap, int row, int col, const char* where) {
  EXPECT_EQ(snap.cursor_row, row) << where;
  EXPECT_EQ(snap.cursor_col, col) << where;
}

TEST_F(VoksetupTest, FormAndQuestionAsDrawn) {
  auto r = run("<SNAP><ENTER><SNAP><ESC>");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.snapshots.size(), 2u) << r.output;
  expect_screen(r.snapshots[0], "form_carrier.txt");
  expect_cursor(r.snapshots[0], kCarrierRow, kFieldCol, "carrier default");
  expect_screen(r.snapshots[1], "form_question.txt");
  expect_cursor(r.snapshots[1], kCarrierRow, kAnswerCol, "ZIP-carrier question");

  // Colour display: the windows and the help line yellow on blue, the field
  // being edited in reverse video.
  const Snapshot& s = r.snapshots[0];
  EXPECT_EQ(s.attr(3, 6), 0x1E);
  EXPECT_EQ(s.attr(16, 40), 0x1E);
  EXPECT_EQ(s.attr(24, 0), 0x1E);
  EXPECT_EQ(s.attr(kCarrierRow, kFieldCol), 0x70);
  EXPECT_EQ(s.attr(kCarrierRow, kFieldCol - 1), 0x1E);
}

// The help box of every later field step, drawn in the help window at
// screen row 16, column 6, while the cursor stands in the field.
TEST_F(VoksetupTest, EachFieldShowsItsHelpBox) {
  auto r = run("<ENTER><ENTER><SNAP><ENTER><SNAP><ENTER><SNAP><ESC>");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.snapshots.size(), 3u) << r.output;
  const auto boxes = expected_rows("help_boxes.txt");
  ASSERT_EQ(boxes.size(), 18u);
  const struct {
    const char* field;
    int row;
  } steps[] = {{"data directory", kDirectoryRow}, {"default weight", kWeightRow}, {"oversize default", kOversizeRow}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(steps[i].field);
    const Snapshot& snap = r.snapshots[i];
    for (int line = 0; line < 6; ++line)
      EXPECT_EQ(snap.cells(16 + line, 6, 68), boxes[i * 6 + line]) << "help line " << line;
    expect_cursor(snap, steps[i].row, kFieldCol, steps[i].field);
    EXPECT_EQ(snap.attr(16 + 2, 8), 0x1E);
  }
}

TEST_F(VoksetupTest, MonochromeWindowsAreBlackOnGrey) {
  auto r = run_headless("voksetup", {}, "<SNAP><ESC>", dir_, {"VOK_MOUSE=off", "VOK_VIDEO_MODE=7"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_EQ(r.snapshots[0].attr(3, 6), 0x70);
  EXPECT_EQ(r.snapshots[0].attr(24, 0), 0x70);
}

TEST_F(VoksetupTest, EscapeAtOnceSavesTheValuesReadAndRebuildsTheTable) {
  const std::string before = read_file(path("VOKSYS.DBF"));
  auto r = run("<ESC>");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const std::string after = read_file(path("VOKSYS.DBF"));
  ASSERT_EQ(after.size(), before.size());
  // Only the last-change date in the header may differ.
  EXPECT_EQ(after.substr(0, 1), before.substr(0, 1));
  EXPECT_EQ(after.substr(4), before.substr(4));
  EXPECT_EQ(carrier_for("123"), "UPS");
  EXPECT_EQ(carrier_for("500"), "RPS");
}

TEST_F(VoksetupTest, WeightEntriesBecomeWholePounds) {
  struct Case {
    const char* typed;
    const char* stored;
    const char* shown;
  } cases[] = {
      {"2.5", "3", "  3"}, {"0.1", "1", "  1"}, {"-4", "0", "  0"}, {"ABC", "0", "  0"},
      {"2", "2", "  2"},   {"999", "999", "999"},
      // Three places: the last typed character keeps replacing the third,
      // so 0.0001 arrives as 0.1.
      {"0.0001", "1", "  1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    make_settings('N');
    auto r = run(std::string("<ENTER><ENTER><ENTER>") + c.typed + "<ENTER><SNAP><ESC>");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    ASSERT_EQ(r.snapshots.size(), 1u);
    expect_cursor(r.snapshots[0], kOversizeRow, kFieldCol, "oversize default after the weight");
    EXPECT_EQ(r.snapshots[0].cells(kWeightRow, kFieldCol, 3), c.shown);
    EXPECT_EQ(settings().weight, c.stored);
  }
}

// Control bytes stored in the settings are shown as characters: the frame
// and the lines below stay as drawn, and an Escape saves the bytes back.
TEST_F(VoksetupTest, ControlBytesInTheSettingsKeepTheFrame) {
  const std::string dir = "C:\\\tV\nK\r";
  TableHandle t;
  ASSERT_EQ(db_open(path("VOKSYS.DBF").c_str(), &t), 0);
  char image[68];
  uint8_t deleted = 0;
  ASSERT_EQ(db_read(t, 1, image, &deleted), 0);
  pad(dir, 40).copy(image + 3, 40);
  ASSERT_EQ(db_update(t, 1, image), 0);
  ASSERT_EQ(db_close(t), 0);

  auto r = run("<SNAP><ESC>");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.snapshots.size(), 1u);
  const Snapshot& s = r.snapshots[0];
  EXPECT_EQ(s.cells(kDirectoryRow, 73, 1), "\u2551");
  EXPECT_EQ(s.cells(kDirectoryRow, 6, 24), "\u2551  Data Directory      [");
  EXPECT_EQ(s.cells(kDirectoryRow, 70, 3), "]  ");
  EXPECT_EQ(s.cells(kDirectoryRow + 1, 6, 68), "\u2551" + std::string(66, ' ') + "\u2551");
  EXPECT_EQ(settings().data_dir, pad(dir, 40));
}

TEST_F(VoksetupTest, CharacterWeightFieldGetsTheNumberAsText) {
  make_settings('C');
  auto r = run("<SNAP><ENTER><ENTER><ENTER>2.3<ENTER><ESC>");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_EQ(r.snapshots[0].cells(kWeightRow, kFieldCol, 3), "  5");
  EXPECT_EQ(settings().weight, "3  ");
}

TEST_F(VoksetupTest, OversizeDefaultTakesOnlyYOrN) {
  auto r = run("<ENTER><ENTER><ENTER><ENTER>X<ENTER><SNAP>y<ENTER><SNAP><ESC>");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.snapshots.size(), 2u);
  expect_cursor(r.snapshots[0], kOversizeRow, kFieldCol, "after X");
  EXPECT_TRUE(r.snapshots[0].contains("OVERSIZE WEIGHT"));
  EXPECT_EQ(r.snapshots[0].cells(kOversizeRow, kFieldCol, 1), "N");
  // Y is stored, shown, and the ring goes on to the carrier default.
  expect_cursor(r.snapshots[1], kCarrierRow, kFieldCol, "after y");
  EXPECT_EQ(r.snapshots[1].cells(kOversizeRow, kFieldCol, 1), "Y");
  EXPECT_EQ(settings().oversize, "Y");
}

TEST_F(VoksetupTest, UpGoesToThePreviousField) {
  auto r = run(
      "<UP><SNAP>"                        // carrier default stays
      "<ENTER><UP><SNAP>"                 // question -> carrier default
      "<ENTER><ENTER><UP><SNAP>"          // data directory -> carrier default, no question
      "<ENTER><ENTER><ENTER><UP><SNAP>"   // weight -> data directory
      "<ENTER><ENTER><UP><SNAP>"          // oversize -> weight
      "<ESC>");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.snapshots.size(), 5u);
  expect_cursor(r.snapshots[0], kCarrierRow, kFieldCol, "up on the carrier default");
  expect_cursor(r.snapshots[1], kCarrierRow, kFieldCol, "up on the question");
  EXPECT_TRUE(r.snapshots[1].contains("CARRIER DEFAULT"));
  expect_cursor(r.snapshots[2], kCarrierRow, kFieldCol, "up on the data directory");
  EXPECT_TRUE(r.snapshots[2].contains("CARRIER DEFAULT"));
  expect_cursor(r.snapshots[3], kDirectoryRow, kFieldCol, "up on the weight");
  EXPECT_TRUE(r.snapshots[3].contains("DATA DIRECTORY"));
  expect_cursor(r.snapshots[4], kWeightRow, kFieldCol, "up on the oversize default");
  EXPECT_TRUE(r.snapshots[4].contains("DEFAULT WEIGHT"));
}

TEST_F(VoksetupTest, BlankEntriesAreEditedAgain) {
  auto r = run(
      "<SPACE><SPACE><SPACE><ENTER><SNAP>"          // carrier all blank
      "<SPACE>AB<ENTER><SNAP>"                      // carrier with a leading blank
      "<ENTER><ENTER>"
      "<SPACE><SPACE><SPACE><SPACE><SPACE><SPACE><SPACE><ENTER><SNAP>"  // directory
      "<ENTER><SPACE><ENTER><SNAP>"                 // weight
      "<ESC>");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.snapshots.size(), 4u);
  expect_cursor(r.snapshots[0], kCarrierRow, kFieldCol, "blank carrier");
  expect_cursor(r.snapshots[1], kCarrierRow, kFieldCol, "carrier with a leading blank");
  expect_cursor(r.snapshots[2], kDirectoryRow, kFieldCol, "blank directory");
  expect_cursor(r.snapshots[3], kWeightRow, kFieldCol, "blank weight");
  const Settings s = settings();
  EXPECT_EQ(s.carrier, "UPS");
  EXPECT_EQ(s.data_dir, pad("C:\\VOK\\", 40));
  EXPECT_EQ(s.weight, "5");
}

// Saving makes the empty tracking-accounts table in a data directory that
// exists, keeps one that is there, and makes nothing where there is none.
TEST_F(VoksetupTest, SavingMakesTheTrackingAccountsInTheDataDirectory) {
  fs::create_directory(path("PARCELS"));
  auto r = run("<ENTER><ENTER>PARCELS\\<ENTER><ESC>");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  TableHandle t;
  ASSERT_EQ(db_open(path("PARCELS/VOKTRK.DBF").c_str(), &t), 0);
  uint32_t count = 99;
  EXPECT_EQ(db_count(t, &count), 0);
  EXPECT_EQ(count, 0u);
  db_close(t);
  write("PARCELS/VOKTRK.DBF", "kept as it is");
  EXPECT_EQ(run("<ESC>").exit_code, 0);
  EXPECT_EQ(read_file(path("PARCELS/VOKTRK.DBF")), "kept as it is");
  fs::remove_all(path("PARCELS"));
  EXPECT_EQ(run("<ESC>").exit_code, 0);
  EXPECT_FALSE(fs::exists(path("PARCELS")));
}

// After a save the new carrier default is in VOKSYS.DBF and, with no source
// yet, in every prefix of the rebuilt ZIP-carrier table.
TEST_F(VoksetupTest, CarrierIsUpperCasedAndReachesTheZipTable) {
  fs::remove(path("VOKZC.TBL"));
  auto r = run("abc<ENTER><SNAP><ENTER>d:\\Parcel\\Data\\<ENTER><ESC>");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.snapshots.size(), 1u);
  EXPECT_EQ(r.snapshots[0].cells(kCarrierRow, kFieldCol, 3), "ABC");
  const Settings s = settings();
  EXPECT_EQ(s.carrier, "ABC");
  EXPECT_EQ(s.data_dir, pad("d:\\Parcel\\Data\\", 40));
  EXPECT_EQ(s.weight, "5");
  EXPECT_EQ(s.oversize, "N");
  EXPECT_EQ(s.company, pad("ACME SHIPPING", 20));
  EXPECT_EQ(read_file(path("VOKZC.TBL")), "000-999=ABC\n###########\n");
  EXPECT_EQ(carrier_for("100"), "ABC");
  EXPECT_EQ(carrier_for("999"), "ABC");

  // The second record is untouched.
  TableHandle t;
  ASSERT_EQ(db_open(path("VOKSYS.DBF").c_str(), &t), 0);
  char image[68];
  uint8_t deleted = 1;
  ASSERT_EQ(db_read(t, 2, image, &deleted), 0);
  EXPECT_EQ(std::string(image, 67), "XXX" + pad("D:\\OTHER\\", 40) + " 12Y" + pad("SECOND RECORD", 20));
  db_close(t);
}

TEST_F(VoksetupTest, QuestionYesStartsTheEditorAndTheSaveReadsItsSource) {
  write("NEW.TBL", "000-999=FDX\n#\n");
  auto r = run("<ENTER>X<ENTER><SNAP>y<ENTER><SNAP><ESC>");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.snapshots.size(), 2u);
  expect_cursor(r.snapshots[0], kCarrierRow, kAnswerCol, "after X");
  EXPECT_EQ(read_file(path("VOKHED.RAN")), "-c\n");
  expect_cursor(r.snapshots[1], kDirectoryRow, kFieldCol, "after y");
  EXPECT_FALSE(r.snapshots[1].contains("Create/Edit"));
  EXPECT_EQ(carrier_for("123"), "FDX");
}

TEST_F(VoksetupTest, QuestionNoLeavesTheEditorAlone) {
  auto r = run("<ENTER>n<ENTER><ESC>");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_FALSE(fs::exists(path("VOKHED.RAN")));
}

// A refused source keeps the form open: the settings are saved, the
// operator fixes the source and the next Escape builds the table.
TEST_F(VoksetupTest, RefusedSourceReturnsToTheForm) {
  write("VOKZC.TBL", "000-099=UPS\nABC\n");
  write("NEW.TBL", "000-999=RPS\n");
  auto r = run("FDX<ENTER><ESC><SNAP><ENTER><SNAP><ENTER>Y<ENTER><ESC>");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.snapshots.size(), 2u);
  const Snapshot& refused = r.snapshots[0];
  EXPECT_TRUE(refused.contains("Error Line 2"));
  const auto box = expected_rows("processing_box.txt");
  ASSERT_EQ(box.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(refused.cells(16 + i, 6, 68), box[i]) << "processing box line " << i;
  EXPECT_EQ(settings().carrier, "FDX");

  expect_cursor(r.snapshots[1], kCarrierRow, kFieldCol, "back in the form");
  EXPECT_TRUE(r.snapshots[1].contains("CARRIER DEFAULT"));
  EXPECT_FALSE(r.snapshots[1].contains("Error Line")) << "the form is drawn over the message box";
  EXPECT_EQ(carrier_for("050"), "RPS");
}

TEST_F(VoksetupTest, RefusedSourceLeavesNoWayOutButABuild) {
  write("VOKZC.TBL", "000-099=UPS\n050=XYZ\n");
  auto r = run("<ESC><SNAP><ENTER><ESC><SNAP><ENTER>");
  // The keys run out while the form is still open.
  EXPECT_EQ(r.exit_code, 3) << r.output;
  ASSERT_GE(r.snapshots.size(), 2u);
  EXPECT_TRUE(r.snapshots[0].contains("Duplicate Line 2"));
  EXPECT_TRUE(r.snapshots[1].contains("Duplicate Line 2"));
  EXPECT_EQ(carrier_for("099"), "UPS");
  EXPECT_EQ(carrier_for("050"), "UPS");
}

TEST_F(VoksetupTest, SettingsThatCannotBeReadEndTheProgram) {
  struct Case {
    const char* name;
    int records;  // -1: no VOKSYS.DBF at all
    const char* message;
  } cases[] = {
      {"missing table", -1, "Cannot Open VOKSYS"},
      {"no record 1", 0, "Cannot Read VOKSYS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path("VOKSYS.DBF"));
    if (c.records >= 0) make_settings('N', c.records);
    auto r = run("<SNAP><ENTER>");
    EXPECT_EQ(r.exit_code, 1) << r.output;
    ASSERT_EQ(r.snapshots.size(), 1u);
    EXPECT_TRUE(r.snapshots[0].contains(c.message)) << r.snapshots[0].text();
    EXPECT_FALSE(r.snapshots[0].contains("VOK SYSTEM SETUP"));
  }
}

// The 68-column form needs an 80-column display.
TEST_F(VoksetupTest, FortyColumnDisplayIsRefused) {
  auto r = run_headless("voksetup", {}, "<SNAP><ENTER>", dir_, {"VOK_MOUSE=off", "VOK_VIDEO_MODE=1"});
  EXPECT_EQ(r.exit_code, 1) << r.output;
  ASSERT_EQ(r.snapshots.size(), 1u);
  EXPECT_TRUE(r.snapshots[0].contains("Cannot Open Window"));
}

// The settings table is replaced behind the form's back (here by the
// editor started from the question) before the save.
TEST_F(VoksetupTest, SettingsThatCannotBeWrittenEndTheProgram) {
  struct Case {
    const char* name;
    const char* marker;  // file that makes the editor stand-in act
    const char* message;
  } cases[] = {
      {"table removed", "GONE", "Cannot Open VOKSYS"},
      {"records of another length", "NEW.DBF", "Cannot Write VOKSYS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_settings('N');
    fs::remove(path("GONE"));
    fs::remove(path("NEW.DBF"));
    if (std::string(c.marker) == "GONE") {
      write("GONE", "");
    } else {
      FieldDescriptor f[1];
      std::snprintf(f[0].name, sizeof f[0].name, "D_CARRIER");
      f[0].width = 3;
      ASSERT_EQ(db_create(path("NEW.DBF").c_str(), 1, f), 0);
      TableHandle t;
      ASSERT_EQ(db_open(path("NEW.DBF").c_str(), &t), 0);
      ASSERT_EQ(db_append(t, 1, "ZZZ"), 0);
      ASSERT_EQ(db_close(t), 0);
    }
    auto r = run("<ENTER>Y<ENTER><ESC><SNAP><ENTER>");
    EXPECT_EQ(r.exit_code, 1) << r.output;
    ASSERT_EQ(r.snapshots.size(), 1u);
    EXPECT_TRUE(r.snapshots[0].contains(c.message)) << r.snapshots[0].text();
  }
  // The other table was left as it was.
  EXPECT_EQ(read_file(path("VOKSYS.DBF")), read_file(path("NEW.DBF")));
}

TEST_F(VoksetupTest, NotATableEndsWithCannotOpen) {
  write("VOKSYS.DBF", std::string(200, 'x'));
  auto r = run("<SNAP><ENTER>");
  EXPECT_EQ(r.exit_code, 1) << r.output;
  ASSERT_EQ(r.snapshots.size(), 1u);
  EXPECT_TRUE(r.snapshots[0].contains("Cannot Open VOKSYS"));
}

}  // namespace
