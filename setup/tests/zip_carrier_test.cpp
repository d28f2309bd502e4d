// The ZIP-carrier table builder over a table of sources: records, their
// order, the index and what a refusal leaves behind.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dbase/dbase.h"
#include "setup/tests/zip_lookup.h"
#include "setup/zip_carrier.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// The record count VOKZC.DBF holds on disk, read from its header; -1
// without a table.
long stored_count() {
  std::ifstream in("VOKZC.DBF", std::ios::binary);
  unsigned char head[8];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return -1;
  return static_cast<long>(head[4] | head[5] << 8 | head[6] << 16 | static_cast<unsigned long>(head[7]) << 24);
}

std::vector<std::string> g_messages;
// What the table held on disk while each message was shown.
std::vector<long> g_counts_shown;
void collect(const char* text) {
  g_messages.emplace_back(text);
  g_counts_shown.push_back(stored_count());
}

// Runs each test in a fresh directory of its own.
class ZipCarrierTest : public ScratchDirTest {
 protected:
  ZipCarrierTest() : ScratchDirTest("/tmp/vokzc_test_XXXXXX") {}
  void SetUp() override {
    ScratchDirTest::SetUp();
    g_messages.clear();
    g_counts_shown.clear();
  }

  static void write_file(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  static std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Every record as its six field bytes (prefix, carrier), in record order.
  static std::vector<std::string> records() {
    std::vector<std::string> out;
    TableHandle t;
    if (db_open("VOKZC.DBF", &t) != 0) {
      ADD_FAILURE() << "VOKZC.DBF does not open";
      return out;
    }
    uint32_t count = 0;
    EXPECT_EQ(db_count(t, &count), 0);
    char image[8];
    for (uint32_t r = 1; r <= count; ++r) {
      uint8_t deleted = 1;
      EXPECT_EQ(db_read(t, r, image, &deleted), 0);
      EXPECT_EQ(deleted, 0);
      out.emplace_back(image, 6);
    }
    EXPECT_EQ(db_close(t), 0);
    return out;
  }

  // Every index entry (key, record number) in key order.
  static std::vector<std::pair<std::string, int32_t>> index_entries() {
    std::vector<std::pair<std::string, int32_t>> out;
    IndexHandle x;
    if (ndx_open("VOKZC.NDX", &x) != 0) {
      ADD_FAILURE() << "VOKZC.NDX does not open";
      return out;
    }
    int key_length = 0;
    bool numeric = true;
    EXPECT_EQ(ndx_info(x, &key_length, &numeric), 0);
    EXPECT_EQ(key_length, 3);
    EXPECT_FALSE(numeric);
    char key[kMaxKeyLength];
    int32_t rec = 0;
    ndx_top(x);
    while (ndx_next(x, key, &rec) == 0) out.emplace_back(std::string(key, 3), rec);
    EXPECT_EQ(ndx_close(x), 0);
    return out;
  }

  // The index must hold exactly one entry per record, pointing at it.
  static void expect_index_matches(const std::vector<std::string>& recs) {
    auto entries = index_entries();
    ASSERT_EQ(entries.size(), recs.size());
    for (size_t i = 1; i < entries.size(); ++i)
      EXPECT_LT(entries[i - 1].first, entries[i].first) << "index out of key order at " << i;
    for (const auto& [key, rec] : entries) {
      ASSERT_GE(rec, 1);
      ASSERT_LE(static_cast<size_t>(rec), recs.size());
      EXPECT_EQ(recs[rec - 1].substr(0, 3), key);
    }
  }

  // The carrier the index gives for a prefix, the way the parcel entry
  // looks it up; empty when the prefix is not there.
  static std::string carrier_for(const std::string& prefix) { return zip_table_carrier("", prefix); }
};

std::vector<std::string> numeric_records(int from, int to, const std::string& carrier) {
  std::vector<std::string> out;
  char p[8];
  for (int n = from; n <= to; ++n) {
    std::snprintf(p, sizeof p, "%03d", n);
    out.push_back(p + carrier);
  }
  return out;
}

std::vector<std::string> letter_records(const std::string& first, char from_digit, char to_digit,
                                        char last_letter, const std::string& carrier) {
  std::vector<std::string> out;
  for (char d = from_digit; d <= to_digit; ++d)
    for (char l = 'A'; l <= (d == to_digit ? last_letter : 'Z'); ++l)
      out.push_back(first + d + l + carrier);
  return out;
}

struct SourceCase {
  const char* name;
  const char* source;
  int result;
  const char* message;  // "" when none
  std::vector<std::string> records;
};

std::vector<SourceCase> source_cases() {
  auto two_ranges = numeric_records(0, 99, "UPS");
  auto high = numeric_records(100, 999, "RPS");
  two_ranges.insert(two_ranges.end(), high.begin(), high.end());
  auto ten = numeric_records(0, 9, "UPS");
  return {
      {"TwoRangesAndEnd", "000-099=UPS\n100-999=RPS\n#\n", 0, "", two_ranges},
      {"DuplicateKeepsFirstRange", "000-099=UPS\n050=XYZ\n", 1, "Duplicate Line 2",
       numeric_records(0, 99, "UPS")},
      {"LetterRange", "A0A-A1C=CAN\n", 0, "", letter_records("A", '0', '1', 'C', "CAN")},
      {"LetterRangeLowerCase", "a0a-a1c=CAN\n", 0, "", letter_records("A", '0', '1', 'C', "CAN")},
      {"LetterRangeEqualBounds", "A0A-A0A=CAN\n", 1, "Error Line 1", {}},
      {"NumericRangeEqualBounds", "005-005=UPS\n", 0, "", {"005UPS"}},
      {"NumericRangeBackwards", "200-100=UPS\n", 1, "Error Line 1", {}},
      {"BareWord", "000-009=UPS\nABC\n", 1, "Error Line 2", ten},
      {"ShortSingle", "12=UPS\n", 1, "Error Line 1", {}},
      {"EntriesAfterEndIgnored", "000-999=UPS\n#\n123=XYZ\nrubbish\n", 0, "",
       numeric_records(0, 999, "UPS")},
      {"OneLetterCarrier", "000-002=U\n", 0, "", {"000U  ", "001U  ", "002U  "}},
      {"SinglesAsWritten", "a0a=CAN 123=UP\r\n#", 0, "", {"a0aCAN", "123UP "}},
      {"LongEntryCutToTwelve", "100-101=UPSTOOLONGTOREAD\n", 0, "", {"100UPS", "101UPS"}},
      {"EndEntryCounts", "#\n", 0, "", {}},
      {"EmptySource", "", 0, "", {}},
      {"DuplicateAcrossSingles", "100=UPS\n\n\n  101=RPS\t100=XYZ\n", 1, "Duplicate Line 3",
       {"100UPS", "101RPS"}},
  };
}

TEST_F(ZipCarrierTest, SourcesGiveTheirRecordsIndexAndRefusals) {
  for (const SourceCase& c : source_cases()) {
    SCOPED_TRACE(c.name);
    g_messages.clear();
    g_counts_shown.clear();
    write_file("VOKZC.TBL", c.source);
    EXPECT_EQ(build_zip_carrier_table("VOK", "DEF", collect), c.result);
    if (*c.message == '\0') {
      EXPECT_TRUE(g_messages.empty()) << g_messages.front();
    } else {
      EXPECT_EQ(g_messages, std::vector<std::string>{c.message});
      // The files are closed before the refusal is shown: while the operator
      // reads it, the records appended so far are already on disk.
      EXPECT_EQ(g_counts_shown, std::vector<long>{static_cast<long>(c.records.size())});
    }
    auto recs = records();
    EXPECT_EQ(recs, c.records);
    expect_index_matches(recs);
    // The source is never rewritten once it exists.
    EXPECT_EQ(read_file("VOKZC.TBL"), c.source);
  }
}

TEST_F(ZipCarrierTest, LookupsAnswerTheCarrierOfEachRange) {
  write_file("VOKZC.TBL", "000-099=UPS\n100-999=RPS\nA0A-A1C=CAN\n#\n");
  ASSERT_EQ(build_zip_carrier_table("VOK", "DEF", collect), 0);
  EXPECT_EQ(carrier_for("050"), "UPS");
  EXPECT_EQ(carrier_for("099"), "UPS");
  EXPECT_EQ(carrier_for("100"), "RPS");
  EXPECT_EQ(carrier_for("A0Z"), "CAN");
  EXPECT_EQ(carrier_for("A1C"), "CAN");
  EXPECT_EQ(carrier_for("A1D"), "");
}

TEST_F(ZipCarrierTest, MissingSourceIsWrittenWithTheDefaultCarrier) {
  ASSERT_EQ(build_zip_carrier_table("VOK", "UPS", collect), 0);
  EXPECT_TRUE(g_messages.empty());
  EXPECT_EQ(read_file("VOKZC.TBL"), "000-999=UPS\n###########\n");
  auto recs = records();
  EXPECT_EQ(recs, numeric_records(0, 999, "UPS"));
  expect_index_matches(recs);

  // The written source builds the same table again.
  ASSERT_EQ(build_zip_carrier_table("VOK", "XYZ", collect), 0);
  EXPECT_EQ(records(), recs);
}

TEST_F(ZipCarrierTest, MissingSourceWithOneLetterCarrier) {
  ASSERT_EQ(build_zip_carrier_table("VOK", "U", collect), 0);
  EXPECT_EQ(read_file("VOKZC.TBL"), "000-999=U\n###########\n");
  EXPECT_EQ(records(), numeric_records(0, 999, "U  "));
}

TEST_F(ZipCarrierTest, EveryBuildStartsFromEmptyFiles) {
  write_file("VOKZC.TBL", "000-999=UPS\n");
  ASSERT_EQ(build_zip_carrier_table("VOK", "DEF", collect), 0);
  write_file("VOKZC.TBL", "500=RPS\n");
  ASSERT_EQ(build_zip_carrier_table("VOK", "DEF", collect), 0);
  auto recs = records();
  EXPECT_EQ(recs, std::vector<std::string>{"500RPS"});
  expect_index_matches(recs);
  // A refused source replaces the old table too: only what came before the
  // refusal is left.
  write_file("VOKZC.TBL", "001=AAA ZZZ\n");
  EXPECT_EQ(build_zip_carrier_table("VOK", "DEF", collect), 1);
  EXPECT_EQ(records(), std::vector<std::string>{"001AAA"});
}

// A letter range whose bounds differ in the first letter never passes its
// high bound: the second character runs through all 256 byte values until
// the first prefix comes round again.
TEST_F(ZipCarrierTest, LetterRangeAcrossFirstLettersEndsAsDuplicate) {
  write_file("VOKZC.TBL", "A0A-B0A=CAN\n");
  EXPECT_EQ(build_zip_carrier_table("VOK", "DEF", collect), 1);
  EXPECT_EQ(g_messages, std::vector<std::string>{"Duplicate Line 1"});
  auto recs = records();
  ASSERT_EQ(recs.size(), 256u * 26u);
  // Second characters in the order '0'..255, then 0..'/'.
  for (size_t i = 0; i < recs.size(); ++i) {
    const unsigned second = (static_cast<unsigned>('0') + i / 26) % 256;
    const char third = static_cast<char>('A' + i % 26);
    const std::string expected = std::string{'A', static_cast<char>(second), third} + "CAN";
    ASSERT_EQ(recs[i], expected) << "record " << i + 1;
  }
  expect_index_matches(recs);
}

TEST_F(ZipCarrierTest, NamePrefixSelectsTheFiles) {
  write_file("ABCZC.TBL", "123=UPS\n");
  ASSERT_EQ(build_zip_carrier_table("ABC", "DEF", collect), 0);
  EXPECT_TRUE(fs::exists("ABCZC.DBF"));
  EXPECT_TRUE(fs::exists("ABCZC.NDX"));
  EXPECT_FALSE(fs::exists("VOKZC.DBF"));
}

// A source the operator cannot write is neither read nor replaced by the
// default source.
TEST_F(ZipCarrierTest, ReadOnlySourceIsLeftAlone) {
  write_file("VOKZC.TBL", "123=UPS\n");
  ASSERT_EQ(chmod("VOKZC.TBL", 0444), 0);
  EXPECT_EQ(build_zip_carrier_table("VOK", "DEF", collect), 1);
  EXPECT_EQ(g_messages, std::vector<std::string>{"Cannot Create TBL"});
  EXPECT_EQ(read_file("VOKZC.TBL"), "123=UPS\n");
}

TEST_F(ZipCarrierTest, UnreadableSourceIsRefused) {
  fs::create_directory("VOKZC.TBL");
  EXPECT_EQ(build_zip_carrier_table("VOK", "DEF", collect), 1);
  EXPECT_EQ(g_messages, std::vector<std::string>{"Cannot Open TBL"});
}

TEST_F(ZipCarrierTest, TableThatCannotBeCreatedIsReported) {
  fs::create_directory("VOKZC.DBF");
  EXPECT_EQ(build_zip_carrier_table("VOK", "DEF", collect), 1);
  EXPECT_EQ(g_messages, std::vector<std::string>{"Cannot Create ZC.DBF"});
}

// With the files limited to a few hundred bytes the records cannot all be
// written: the build must not report success, and the pair that was there
// stays as it was.
TEST_F(ZipCarrierTest, FilesThatCannotGrowFailTheBuild) {
  write_file("VOKZC.TBL", "000-099=RPS\n");
  ASSERT_EQ(build_zip_carrier_table("VOK", "DEF", collect), 0);
  const std::string dbf = read_file("VOKZC.DBF"), ndx = read_file("VOKZC.NDX");
  write_file("VOKZC.TBL", "000-999=UPS\n");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1500, 1500};
    setrlimit(RLIMIT_FSIZE, &limit);
    g_messages.clear();
    int r = build_zip_carrier_table("VOK", "DEF", collect);
    _exit(r == 1 && g_messages.size() == 1 && g_messages[0].rfind("Cannot ", 0) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the build reported success or showed no single failure";
  EXPECT_EQ(read_file("VOKZC.DBF"), dbf);
  EXPECT_EQ(read_file("VOKZC.NDX"), ndx);
  EXPECT_TRUE(zip_build_files().empty());
}

// A default source that cannot be written whole is not left behind, so
// the next build does not take a cut-off carrier for the operator's.
TEST_F(ZipCarrierTest, DefaultSourceCutOffIsNotLeft) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{10, 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(write_default_zip_source("VOKZC.TBL", "UPS"));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_FALSE(fs::exists("VOKZC.TBL"));
  EXPECT_TRUE(zip_build_files().empty());
}

// A source saved under DOS ends with the end-of-file byte 1Ah; it ends the
// source wherever it stands, as the end of the file does.
TEST_F(ZipCarrierTest, DosEndOfFileByteEndsTheSource) {
  const struct {
    const char* what;
    std::string source;
  } cases[] = {
      {"after the last line", "000-099=UPS\r\n100-999=RPS\r\n\x1a"},
      {"glued to the last entry", "000-099=UPS\n100-999=RPS\x1a"},
      {"with bytes after it", "000-099=UPS\n100-999=RPS\n\x1aXYZ 050=CAN\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_messages.clear();
    write_file("VOKZC.TBL", c.source);
    EXPECT_EQ(build_zip_carrier_table("VOK", "DEF", collect), 0);
    EXPECT_TRUE(g_messages.empty());
    std::vector<std::string> recs = records();
    EXPECT_EQ(recs.size(), 1000u);
    EXPECT_EQ(carrier_for("050"), "UPS");
    EXPECT_EQ(carrier_for("999"), "RPS");
  }
}

// The process id of a process that has ended.
long ended_pid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// What a killed build leaves is cleared by the next one: a new index
// whose table is already in place joins it, any other new file goes.
TEST_F(ZipCarrierTest, NextBuildClearsUpAfterAKilledOne) {
  write_file("VOKZC.TBL", "000-999=UPS\n");
  ASSERT_EQ(build_zip_carrier_table("VOK", "DEF", collect), 0);
  const std::string old_dbf = read_file("VOKZC.DBF"), old_ndx = read_file("VOKZC.NDX");
  write_file("VOKZC.TBL", "000-999=RPS\n");
  ASSERT_EQ(build_zip_carrier_table("VOK", "DEF", collect), 0);
  const std::string new_dbf = read_file("VOKZC.DBF"), new_ndx = read_file("VOKZC.NDX");

  // Killed between the two renames: the new table with the old index.
  const std::string dead = std::to_string(ended_pid());
  write_file("VOKZC.NDX", old_ndx);
  write_file(".VOKZC.NDX." + dead, new_ndx);
  recover_zip_carrier_table("VOK");
  EXPECT_EQ(read_file("VOKZC.DBF"), new_dbf);
  EXPECT_EQ(read_file("VOKZC.NDX"), new_ndx);
  EXPECT_TRUE(zip_build_files().empty());

  // Killed while building: the half-built pair goes, the old pair stays.
  write_file(".VOKZC.DBF." + dead, old_dbf.substr(0, 100));
  write_file(".VOKZC.NDX." + dead, old_ndx.substr(0, 100));
  write_file(".VOKZC.TBL." + dead, "000-9");
  // A build at work in another process keeps its files.
  const std::string live = std::to_string(getppid());
  write_file(".VOKZC.DBF." + live, "x");
  recover_zip_carrier_table("VOK");
  EXPECT_EQ(read_file("VOKZC.DBF"), new_dbf);
  EXPECT_EQ(read_file("VOKZC.NDX"), new_ndx);
  EXPECT_EQ(zip_build_files(), std::vector<std::string>{".VOKZC.DBF." + live});
}

}  // namespace
