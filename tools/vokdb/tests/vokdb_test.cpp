/*
 * Drives the vokdb command as a user would, on small tables, CSV files and indexes built in a
 * temporary folder, and checks exit codes, printed text and the bytes left on disk. Most tests go
 * through the fixture, which runs the tool as a child process with its output captured; the
 * terminal tests give it a pseudo-terminal instead. A typical test creates a table, loads CSV into
 * it, then reads it back with dump, info or keys, or damages a copy at known offsets and expects a
 * refusal. Two tests skip the child process and call vokdb_main or store_value directly.
 */
#include <gtest/gtest.h>

#include <pty.h>

#include <cstring>

#include "tools/vokdb/tests/run_tool.h"
#include "tools/vokdb/vokdb.h"

namespace fs = std::filesystem;

namespace {

// The layout behind most of the fixed numbers below: D and L take no width here, being 8 and 1
// bytes, so a record is 1 + 6 + 12 + 5 + 7 + 8 + 1 = 40 bytes, and the header is 32 + 6 * 32 + 2 =
// 226. Changing a field or a width moves the offsets used by the damage and repair tests.
constexpr const char* kItems = "CODE:C:6,NAME:C:12,QTY:N:5,PRICE:N:7:2,SHIPPED:D,PAID:L";

// GoogleTest builds a new fixture object for each test, so each one starts with an empty folder of
// its own that its destructor deletes. Nothing can be handed from one test to the next through
// files.
class Vokdb : public ::testing::Test {
 protected:
  TempDir dir;
  // The tool runs with the folder as its working directory, so tests pass bare file names and can
  // expect those same bare names in messages. Its output goes to files, not a terminal, so no
  // progress bar is drawn.
  ToolResult run(const std::vector<std::string>& args) { return run_tool("vokdb", args, dir.path); }
  void write(const std::string& name, const std::string& text) { spit(dir.path / name, text); }
  // A file that cannot be opened reads as an empty string, so this cannot tell a missing file from
  // an empty one; tests that care ask fs::exists.
  std::string bytes(const std::string& name) { return slurp(dir.path / name); }
  // A failure is exit code 1 (a usage error 2) and exactly one line on stderr.
  static void expect_refusal(const ToolResult& r, const std::string& part, int code = 1) {
    // These are EXPECT checks, so one bad part of a refusal does not hide the others. A tool that
    // could not be started or was ended by a signal has exit code -1 and fails here as well.
    EXPECT_EQ(r.exit_code, code);
    // With a start position of 0, rfind can match only at the very beginning, so this tests the
    // prefix without scanning the rest of the text.
    EXPECT_EQ(r.err.rfind("vokdb: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
  }
  // Runs vokdb with standard output and error on a terminal: what it
  // showed there, and its exit status.
  std::string on_terminal(const std::vector<std::string>& args, int* status) {
    // forkpty makes the new terminal the child's standard input, output and error, so the tool
    // finds a terminal where run() would give it files. The parent keeps the master end and reads
    // both output streams mixed together.
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    // No child exists here and *status keeps whatever the caller put in it, so the empty text is
    // the only sign of failure.
    if (child < 0) return "";
    if (child == 0) {
      // The child is a copy of the test process, so it must leave through _exit: a plain exit
      // would flush copied stdio buffers and run exit handlers a second time. The same holds after
      // a failed execv.
      if (chdir(dir.path.c_str()) != 0) _exit(127);
      const std::string vokdb = bin_path("vokdb");
      std::vector<char*> argv = {const_cast<char*>("vokdb")};
      // execv wants pointers to non-const char but does not change the strings. They belong to
      // args, which outlives the call, and the list has to end in a null pointer.
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(vokdb.c_str(), argv.data());
      _exit(127);
    }
    std::string shown;
    char buf[4096];
    // Reading must come before waitpid: a child that fills the terminal's buffer blocks until
    // someone reads, and waiting first would then never return. Once the child has gone, read
    // gives 0 or, on Linux, an error (-1) on the master, and either ends the loop.
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) shown.append(buf, static_cast<size_t>(n));
    close(master);
    waitpid(child, status, 0);
    return shown;
  }
  // Creates ITEMS.DBF and loads the given CSV, which may name just some of the columns; fields it
  // leaves out are stored blank. A failed ASSERT returns from this helper only, and the calling
  // test goes on, so its later failures may merely follow from this one.
  void make_items(const std::string& csv) {
    ASSERT_EQ(run({"create", "ITEMS.DBF", kItems}).exit_code, 0);
    write("items.csv", csv);
    ToolResult r = run({"load", "ITEMS.DBF", "items.csv"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
};

TEST_F(Vokdb, HelpListsEveryCommandAndBadCallsAreRefused) {
  ToolResult help = run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  // The blanks on both sides make the name match as a word of its own in the command list, not as
  // part of a longer word or a sentence.
  for (const char* c : {"info", "dump", "create", "load", "index", "keys", "repair"})
    EXPECT_NE(help.out.find(std::string("  ") + c + " "), std::string::npos) << c;
  EXPECT_TRUE(help.err.empty());
  EXPECT_NE(help.out.find("Exit codes: 0"), std::string::npos);
  expect_refusal(run({}), "vokdb --help lists them", 2);
  expect_refusal(run({"frobnicate"}), "unknown command", 2);
  expect_refusal(run({"info"}), "info needs one table", 2);
  expect_refusal(run({"repair"}), "repair needs one table", 2);
  expect_refusal(run({"dump", "X.DBF", "--sideways"}), "unknown option", 2);
  expect_refusal(run({"index", "X.NDX", "X.DBF"}), "index needs", 2);
  // 101 is the first length past the range; 100 itself is accepted in
  // IndexRefusesKeysItCannotMake.
  expect_refusal(run({"index", "X.NDX", "X.DBF", "F", "--length", "101"}), "--length must be 1 to 100", 2);
}

TEST_F(Vokdb, CreateWritesTheHeaderInfoReportsIt) {
  ToolResult r = run({"create", "ITEMS.DBF", kItems});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string file = bytes("ITEMS.DBF");
  // 32-byte header, 6 descriptors, terminator and a NUL, then end-of-file.
  ASSERT_EQ(file.size(), 32u + 6 * 32 + 2 + 1);
  EXPECT_EQ(static_cast<unsigned char>(file[0]), 0x03);
  // The header length is stored low byte first: 226 is 0xE2, then 0x00. The cast matters because
  // plain char may be signed, and 0xE2 would then turn negative and spoil the OR.
  EXPECT_EQ(static_cast<unsigned char>(file[8]) | (static_cast<unsigned char>(file[9]) << 8), 226);
  // The leading 1 is the void mark that stands before the fields of every record. Only the low
  // byte of the length is compared, which is enough for 40.
  EXPECT_EQ(static_cast<unsigned char>(file[10]), 1 + 6 + 12 + 5 + 7 + 8 + 1);
  EXPECT_EQ(file.back(), '\x1a');

  ToolResult info = run({"info", "ITEMS.DBF"});
  ASSERT_EQ(info.exit_code, 0) << info.err;
  EXPECT_NE(info.out.find("Records     0"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Header      226 bytes"), std::string::npos);
  EXPECT_NE(info.out.find("Record      40 bytes"), std::string::npos);
  EXPECT_NE(info.out.find("  4  PRICE       N         7    2"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("  5  SHIPPED     D         8    0"), std::string::npos);
  EXPECT_NE(info.out.find("  6  PAID        L         1    0"), std::string::npos);
}

TEST_F(Vokdb, CreateRefusesBadFieldListsWithTheReasonAndWritesNothing) {
  // Both long lists break just one limit each. This one has 129 fields, one too many, but only 129
  // bytes of data; the next has 16 fields of 254 bytes, 4064 in all, over the 4000 allowed.
  // Sixteen fields of 250, exactly 4000, are accepted in CsvDumpKeepsRecordOrderAcrossBlocks.
  std::string many;
  for (int i = 0; i < 129; ++i) many += (i ? ",F" : "F") + std::to_string(i) + ":C:1";
  std::string wide;
  for (int i = 0; i < 16; ++i) wide += (i ? ",W" : "W") + std::to_string(i) + ":C:254";
  // Each list has one thing wrong, so the reason named is certain to be the one under test.
  // AMOUNT:N:3:2, for example, needs a width of at least 2 + 2 = 4, room for a digit and the point
  // before its decimals, and has 3.
  struct Case {
    std::string fields, reason;
  } cases[] = {
      {"ELEVENCHARS:C:5", "at most 10 characters"},
      {"NAME:X:5", "C, N, D, L or M"},
      {"NAME:C:0", "1 to 254"},
      {"NAME:C:255", "1 to 254"},
      {"NAME:C", "needs a width"},
      {"WHEN:D:6", "always 8 wide"},
      {"NAME:C:5,NAME:N:3", "appears twice"},
      {"AMOUNT:N:3:2", "decimals + 2"},
      {"NAME:C:5:1", "only numeric fields have decimals"},
      {"NAME:C:5,", "is empty"},
      {"name:C:5", "A-Z, 0-9 and _"},
      {"NAME:C:five", "not a number"},
      {many, "at most 128 fields"},
      {wide, "more than 4000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields.substr(0, 40));
    expect_refusal(run({"create", "BAD.DBF", c.fields}), c.reason);
    EXPECT_FALSE(fs::exists(dir.path / "BAD.DBF"));
  }
  // An existing table must survive a create of the same name, even when the new field list is
  // valid, so the bytes are compared and not just the message.
  ASSERT_EQ(run({"create", "ITEMS.DBF", kItems}).exit_code, 0);
  std::string before = bytes("ITEMS.DBF");
  expect_refusal(run({"create", "ITEMS.DBF", "X:C:1"}), "already exists");
  EXPECT_EQ(bytes("ITEMS.DBF"), before);
}

TEST_F(Vokdb, LoadedRowsComeBackFromDumpInRecordOrder) {
  // The rows mix CRLF and LF ends and carry values that are stored in another form than written:
  // 3.5 becomes 3.50, .25 becomes 0.25 and y becomes Y. The * column is no field but the void
  // mark, so B2 is loaded as a void record.
  make_items(
      "CODE,NAME,QTY,PRICE,SHIPPED,PAID,*\r\n"
      "A1,\"NUTS, BOLTS\",12,3.5,20260803,y,\n"
      "B2,\"SAY \"\"HI\"\"\",,.25,,N,*\n"
      "C3,  RIGHT,-7,1234.00,19991231,,\n");
  ToolResult csv = run({"dump", "ITEMS.DBF", "--csv"});
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  // Trailing blanks of a character field are dropped, while leading ones are kept and the value is
  // put in quotes, as in "  RIGHT". Empty numbers, dates and logicals come out as nothing between
  // the commas.
  EXPECT_EQ(csv.out,
            "#,*,CODE,NAME,QTY,PRICE,SHIPPED,PAID\r\n"
            "1,,A1,\"NUTS, BOLTS\",12,3.50,20260803,Y\r\n"
            "2,*,B2,\"SAY \"\"HI\"\"\",,0.25,,N\r\n"
            "3,,C3,\"  RIGHT\",-7,1234.00,19991231,\r\n");

  // --deleted keeps only the void records, but they hold on to their own record numbers, so the
  // single row is still number 2.
  ToolResult voided = run({"dump", "ITEMS.DBF", "--csv", "--deleted"});
  EXPECT_EQ(voided.out, "#,*,CODE,NAME,QTY,PRICE,SHIPPED,PAID\r\n2,*,B2,\"SAY \"\"HI\"\"\",,0.25,,N\r\n");

  // The aligned table shows the stored bytes: numbers right-aligned.
  ToolResult table = run({"dump", "ITEMS.DBF"});
  ASSERT_EQ(table.exit_code, 0);
  EXPECT_NE(table.out.find("    1     A1      NUTS, BOLTS      12     3.50  20260803  Y"), std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("    2  *  B2"), std::string::npos);

  // What dump --csv writes, load takes back unchanged (void marks too).
  ASSERT_EQ(run({"create", "COPY.DBF", kItems}).exit_code, 0);
  // The dumped text also has a # column that matches no field of the table; load must pass over it
  // instead of reporting an unknown column, or the round trip would fail.
  write("copy.csv", csv.out);
  ASSERT_EQ(run({"load", "COPY.DBF", "copy.csv"}).exit_code, 0);
  EXPECT_EQ(run({"dump", "COPY.DBF", "--csv"}).out, csv.out);
}

TEST_F(Vokdb, LoadIsAllOrNothingAndNamesTheBadValue) {
  make_items("CODE,QTY\nOLD1,1\nOLD2,2\n");
  std::string before = bytes("ITEMS.DBF");
  // Rows are counted with the header as row 1, so the second data row is row 3. N 5.0 means width
  // 5 and no decimals: 123456 needs six places. 12345.00 needs eight places in N 7.2, the point
  // included. In the cases whose bad row follows a good N1 row, that good row must not be appended
  // either.
  struct Case {
    std::string csv, message;
  } cases[] = {
      {"CODE,QTY\nN1,5\nN2,123456\n", "row 3, column QTY: \"123456\" does not fit in N 5.0"},
      {"CODE,PRICE\nN1,1.5\nN2,0.125\n", "row 3, column PRICE: \"0.125\" has more decimals"},
      {"CODE,PRICE\nN1,12345.00\n", "row 2, column PRICE: \"12345.00\" does not fit in N 7.2"},
      {"CODE,QTY\nN1,1,5\n", "row 2: 3 values for 2 columns"},
      {"CODE,QTY\nN1,twelve\n", "column QTY: \"twelve\" is not a number"},
      {"CODE,QTY\nN1,1 2\n", "\"1 2\" is not a number"},
      {"CODE,SHIPPED\nN1,20260230\n", "\"20260230\" is not a date"},
      {"CODE,PAID\nN1,maybe\n", "is not Y, N, T, F or ?"},
      {"CODE\nTOOLONGX\n", "row 2, column CODE: \"TOOLONGX\" is longer than 6 characters"},
      {"CODE,COLOUR,QTY,SIZE\nN1,RED,1,L\n", "unknown columns: COLOUR, SIZE"},
      {"CODE,CODE\nA,B\n", "column CODE appears twice"},
      {"CODE,*\nN1,X\n", "is not a void mark"},
      // Line breaks inside quoted values stay out of the one-line message.
      {"CODE,\"CO\nLOUR\"\nN1,RED\n", "unknown columns: CO.LOUR"},
      {"CODE,*\nN1,\"X\nY\"\n", "\"X.Y\" is not a void mark"},
      {"CODE\n\"OPEN\n", "row 2: a quoted field is not closed"},
      {"", "no header row"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csv);
    write("bad.csv", c.csv);
    expect_refusal(run({"load", "ITEMS.DBF", "bad.csv"}), c.message);
    EXPECT_EQ(bytes("ITEMS.DBF"), before) << "nothing of a refused file is appended";
  }
  expect_refusal(run({"load", "ITEMS.DBF", "missing.csv"}), "missing.csv: no such file");
  write("ok.csv", "CODE\nX\n");
  expect_refusal(run({"load", "NOPE.DBF", "ok.csv"}), "NOPE.DBF: no such file");
  // Temporary copies have .vok in their names, so this shows that the refused loads above cleaned
  // up after themselves.
  for (const auto& e : fs::directory_iterator(dir.path))
    EXPECT_EQ(e.path().filename().string().find(".vok"), std::string::npos) << "left behind: " << e.path();

  // After so many refusals the table must still take a good file: two old records and one new one
  // make 3.
  write("good.csv", "CODE,QTY\nNEW,3\n");
  ASSERT_EQ(run({"load", "ITEMS.DBF", "good.csv"}).exit_code, 0);
  EXPECT_NE(run({"info", "ITEMS.DBF"}).out.find("Records     3"), std::string::npos);
}

TEST_F(Vokdb, ReadersRefuseFilesThatAreNotTablesOrIndexes) {
  write("TEXT.DBF", std::string(200, 'x'));
  // Starts with 0x03 like a real table but ends after three bytes, so the first byte alone must
  // not be enough to accept it.
  write("SHORT.DBF", "\x03\x01\x02");
  write("TEXT.NDX", std::string(1024, 'x'));
  write("SHORT.NDX", std::string(100, '\0'));
  expect_refusal(run({"info", "NONE.DBF"}), "no such file");
  expect_refusal(run({"info", "TEXT.DBF"}), "not a dBASE III table");
  expect_refusal(run({"dump", "SHORT.DBF"}), "SHORT.DBF");
  expect_refusal(run({"keys", "NONE.NDX"}), "no such file");
  expect_refusal(run({"keys", "TEXT.NDX"}), "not an index");
  expect_refusal(run({"keys", "SHORT.NDX"}), "not an index");
  write("EMPTY.NDX", "");
  // The length is given because the second byte is a NUL, where a string made from the bare
  // literal would stop after one byte.
  write("TWO.NDX", std::string("\x01\x00", 2));
  fs::create_directory(dir.path / "DIR.NDX");
  expect_refusal(run({"keys", "EMPTY.NDX"}), "EMPTY.NDX: an empty file");
  expect_refusal(run({"keys", "TWO.NDX"}), "TWO.NDX: not an index (2 bytes");
  expect_refusal(run({"keys", "DIR.NDX"}), "DIR.NDX: a directory");
}

// Damaged tables and files that are no tables: every command refuses them
// with a message that says what is wrong, and nothing writes to them.
TEST_F(Vokdb, DamagedTablesAreRefusedAndLeftAsTheyAre) {
  make_items("CODE,QTY\nA,1\nB,2\nC,3\n");
  const std::string good = bytes("ITEMS.DBF");  // header 226, 40-byte records, EOF
  const size_t header = 226, record = 40;
  // Writes n into header bytes 4 to 7, low byte first, where the record count lives, and leaves
  // the rest of the good table as it is. The file still holds three records whatever it then
  // claims.
  auto with_count = [&](uint32_t n) {
    std::string b = good;
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<char>(n >> (8 * i));
    return b;
  };
  // The header length is set to 0x01F4 = 500 while the file is cut to 300 bytes, so the header
  // itself would run past the end of the file.
  std::string header_past_end = good.substr(0, 300);
  header_past_end[8] = static_cast<char>(0xF4), header_past_end[9] = 0x01;  // 500
  write("rows.csv", "CODE\nNEW\n");
  fs::create_directory(dir.path / "FOLDER.DBF");
  // The same damage goes through several commands, since readers, writers and repair must each
  // notice it. The cut inside record 3 leaves 226 + 2 * 40 + 10 = 316 bytes, where three records
  // need 346 before the end-of-file byte.
  struct Case {
    const char* what;
    std::string bytes;  // empty with a directory
    std::vector<std::string> command;
    int code;
    const char* message;
  } cases[] = {
      {"a million records claimed", with_count(1000000), {"load", "T.DBF", "rows.csv"}, 1,
       "T.DBF: damaged: shorter than its header promises"},
      {"a million records claimed", with_count(1000000), {"info", "T.DBF"}, 1, "vokdb repair T.DBF"},
      {"a million records claimed", with_count(1000000), {"dump", "T.DBF"}, 1, "shorter than its header"},
      {"cut inside record 3", good.substr(0, header + 2 * record + 10), {"load", "T.DBF", "rows.csv"}, 1,
       "shorter than its header promises"},
      {"cut inside record 3", good.substr(0, header + 2 * record + 10), {"index", "X.NDX", "T.DBF", "CODE"}, 1,
       "shorter than its header promises"},
      {"header past the end", header_past_end, {"info", "T.DBF"}, 1, "the header is cut off (300 bytes of the 500"},
      {"header past the end", header_past_end, {"repair", "T.DBF"}, 1, "the header is cut off"},
      {"empty file", "", {"info", "T.DBF"}, 1, "T.DBF: an empty file, not a table"},
      {"two bytes", "\x03\x01", {"dump", "T.DBF"}, 1, "T.DBF: not a dBASE III table (2 bytes, too short"},
      {"two bytes", "\x03\x01", {"repair", "T.DBF"}, 1, "2 bytes, too short for a table header"},
      {"text", std::string(300, 'x'), {"repair", "T.DBF"}, 1, "not a dBASE III table (its first byte"},
      {"directory", "", {"info", "FOLDER.DBF"}, 1, "FOLDER.DBF: a directory, not a table"},
      {"directory", "", {"load", "FOLDER.DBF", "rows.csv"}, 1, "a directory, not a table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.command[0]);
    // The FOLDER.DBF cases work on the directory made above, so there is no file to write first or
    // to compare afterwards.
    const bool file = c.command[1] != "FOLDER.DBF";
    if (file) write("T.DBF", c.bytes);
    expect_refusal(run(c.command), c.message, c.code);
    if (file) {
      EXPECT_EQ(bytes("T.DBF"), c.bytes);
    }
    // Matters for the index case: a refused table must not leave an index file, not even an
    // incomplete one.
    EXPECT_FALSE(fs::exists(dir.path / "X.NDX"));
  }
  // info refuses this table with exit code 1, as checked above, yet still prints what it could
  // read on standard output: the count the header claims and the 3 records that are really there.
  write("T.DBF", with_count(1000000));
  ToolResult info = run({"info", "T.DBF"});
  EXPECT_NE(info.out.find("Records     1000000"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Damaged     the file holds 3 whole records of the 1000000 its header counts"),
            std::string::npos)
      << info.out;
}

// repair gives a damaged table the count of what it holds, says what it
// changed, and leaves a sound table alone.
TEST_F(Vokdb, RepairCountsWhatTheFileHolds) {
  make_items("CODE,QTY\nA,1\nB,2\nC,3\n");
  const std::string good = bytes("ITEMS.DBF");
  const size_t header = 226, record = 40;
  // The expected result is made by hand: 226 + 2 * 40 = 306 bytes, the low byte of the count set
  // to 2, and the end-of-file byte added again. The upper count bytes are already zero because the
  // good table counts only 3.
  std::string two_records = good.substr(0, header + 2 * record);
  two_records[4] = 2;
  two_records += '\x1a';
  std::string big_count = good;
  big_count[4] = 0x40, big_count[5] = 0x42, big_count[6] = 0x0F;  // 1,000,000
  std::string uncounted = good;
  // The header claims 1 record while three are stored. Repair goes by the whole records the file
  // holds, so the two uncounted ones are kept, not cut off.
  uncounted[4] = 1;
  struct Case {
    const char* what;
    std::string damaged;
    std::vector<const char*> said;
    std::string repaired;
  } cases[] = {
      {"record 3 cut", good.substr(0, header + 2 * record + 5),
       {"record count 3 -> 2", "record 3 was cut off after 5 bytes of 40 and is dropped", "end-of-file byte put back"},
       two_records},
      {"count too large", big_count, {"record count 1000000 -> 3"}, good},
      {"end-of-file byte missing", good.substr(0, good.size() - 1), {"end-of-file byte put back"}, good},
      {"bytes after the last record", good + "xyz", {"3 bytes after the last record dropped"}, good},
      {"whole records past the count", uncounted, {"record count 1 -> 3 (2 whole records past the count counted in)"},
       good},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("T.DBF", c.damaged);
    ToolResult r = run({"repair", "T.DBF"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const char* line : c.said) EXPECT_NE(r.out.find(std::string("T.DBF: ") + line), std::string::npos) << r.out;
    EXPECT_EQ(bytes("T.DBF"), c.repaired);
    // A second repair must find nothing to do and leave the bytes alone, which shows that the
    // first one settled the count, the length and the end-of-file byte together.
    ToolResult again = run({"repair", "T.DBF"});
    EXPECT_NE(again.out.find("nothing to repair"), std::string::npos) << again.out;
    EXPECT_EQ(bytes("T.DBF"), c.repaired);
  }
  for (const auto& e : fs::directory_iterator(dir.path))
    EXPECT_EQ(e.path().filename().string().find(".vok"), std::string::npos) << "left behind: " << e.path();
}

// A load makes records from blocks of a quarter megabyte of CSV text at a
// time, cut after a line break outside quotes: values with line breaks and
// doubled quotes anywhere, also across those cuts, come back as written;
// a row refused after many blocks, or a value longer than a block, is
// named by its row and leaves the table as it was.
TEST_F(Vokdb, LoadReadsQuotedLineBreaksAcrossBlocks) {
  ASSERT_EQ(run({"create", "N.DBF", "CODE:C:8,NOTE:C:40,QTY:N:5"}).exit_code, 0);
  const std::string before = bytes("N.DBF");
  std::string csv = "CODE,NOTE,*,QTY\n", dumped = "#,*,CODE,NOTE,QTY\r\n";
  const int count = 150000;
  // Builds the CSV and the expected dump side by side. A third of the notes hold doubled quotes
  // and a line feed, a third start with CRLF and end in a comma, and the rest are plain. The line
  // ends alternate too, so a block cut can fall near any of these.
  for (int i = 1; i <= count; ++i) {
    const std::string code = std::to_string(i);
    std::string note = "plain " + code, written = note;
    if (i % 3 == 0) {
      note = "say \"\"hi\"\"\n" + code;
      written = "\"" + note + "\"";
    } else if (i % 3 == 1) {
      note = "\r\n" + code + ",";
      written = "\"" + note + "\"";
    }
    const bool void_mark = i % 11 == 0;
    // The input has the void mark as its third column and the dump has it as its second, so the
    // two lines differ in order although they hold the same values.
    csv += code + "," + written + (void_mark ? ",*," : ",,") + std::to_string(i % 1000) + (i % 2 ? "\r\n" : "\n");
    dumped += code + (void_mark ? ",*," : ",,") + code + "," + written + "," + std::to_string(i % 1000) + "\r\n";
  }
  // More than 3 MiB of text means at least twelve blocks of a quarter megabyte. Without this, a
  // smaller count could turn the test into one that never crosses a cut.
  ASSERT_GT(csv.size(), size_t{3} << 20);
  write("good.csv", csv);
  // Here the quote opens in the row after the last good one and runs to the end of the file. That
  // row is count + 2, with the header as row 1 and a value's own line breaks not counted as rows.
  write("open.csv", csv + "X,\"never closed\n1,2,,3\n");
  // The value is 3 MiB long, so no cut after a line break can fall inside it, and the reader has
  // to take in far more than one block before it can refuse the row.
  write("long.csv", csv + "X,\"" + std::string(size_t{3} << 20, 'y') + "\",,1\n");
  expect_refusal(run({"load", "N.DBF", "open.csv"}), "open.csv: row " + std::to_string(count + 2) + ": a quoted field is not closed");
  expect_refusal(run({"load", "N.DBF", "long.csv"}),
                 "long.csv row " + std::to_string(count + 2) + ", column NOTE: \"yyy");
  // Compared inside EXPECT_TRUE so that a mismatch does not print both tables in full.
  EXPECT_TRUE(bytes("N.DBF") == before);
  const ToolResult load = run({"load", "N.DBF", "good.csv"});
  ASSERT_EQ(load.exit_code, 0) << load.err;
  const ToolResult dump = run({"dump", "N.DBF", "--csv"});
  ASSERT_EQ(dump.exit_code, 0) << dump.err;
  EXPECT_TRUE(dump.out == dumped) << dump.out.substr(0, 1000);
}

// A load that meets a bad row after many good ones (more than one write
// block) appends nothing, and a later load appends after the counted rows.
TEST_F(Vokdb, LoadRefusedHalfwayAppendsNothing) {
  make_items("CODE,QTY\nA,1\n");
  const std::string before = bytes("ITEMS.DBF");
  std::string rows = "CODE,QTY\n";
  for (int i = 0; i < 40000; ++i) rows += "R" + std::to_string(i) + "," + std::to_string(i % 100) + "\n";
  write("good.csv", rows);
  // substr(9) drops the nine bytes of the header line "CODE,QTY\n", so good rows follow the bad
  // one as well. The bad row is number 40002: the header, 40000 good rows, then itself.
  write("bad.csv", rows + "BAD,twelve\n" + rows.substr(9));
  expect_refusal(run({"load", "ITEMS.DBF", "bad.csv"}), "bad.csv row 40002, column QTY: \"twelve\" is not a number");
  EXPECT_EQ(bytes("ITEMS.DBF"), before);
  // Near the end of a million rows, and over bytes a killed load left after
  // the records: the file is cut back to its very bytes.
  {
    std::string big = "CODE,QTY\n";
    char line[32];
    for (int i = 0; i < 1000000; ++i) {
      // Hexadecimal keeps the codes short: the last one, 999999, is F423F and fits the six
      // characters of CODE.
      std::snprintf(line, sizeof line, "%X,%d\n", i, i % 100);
      big += line;
    }
    write("million.csv", big + "BAD,1.234\n");
    // A thousand stray bytes stand after the end-of-file byte. The refused load must bring back
    // these bytes too, not just the counted records.
    write("LEFT.DBF", before + std::string(1000, 'x'));
    for (const char* table : {"ITEMS.DBF", "LEFT.DBF"}) {
      const std::string was = bytes(table);
      expect_refusal(run({"load", table, "million.csv"}),
                     "million.csv row 1000002, column QTY: \"1.234\" has more decimals than N 5.0 keeps");
      EXPECT_TRUE(bytes(table) == was) << table;
    }
  }

  ToolResult r = run({"load", "ITEMS.DBF", "good.csv"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string after = bytes("ITEMS.DBF");
  // The file grows by exactly 40000 records of 40 bytes: the end-of-file byte moves to the new end
  // and is not written twice.
  EXPECT_EQ(after.size(), before.size() + 40000u * 40);
  EXPECT_EQ(after.back(), '\x1a');
  // The comparison starts at byte 12 because the record count before it has changed, and it stops
  // before the old end-of-file byte, which the first new record overwrites. What lies between, the
  // field descriptors and record 1, must be the same.
  EXPECT_EQ(after.compare(12, before.size() - 13, before, 12, before.size() - 13), 0);  // old bytes kept
  ToolResult info = run({"info", "ITEMS.DBF"});
  EXPECT_NE(info.out.find("Records     40001"), std::string::npos) << info.out;
  ToolResult dump = run({"dump", "ITEMS.DBF", "--csv"});
  // Record A was there first, so row R39999 becomes record 40001, with 39999 % 100 = 99 as its
  // quantity.
  EXPECT_NE(dump.out.find("\r\n40001,,R39999,,99,"), std::string::npos);
}

// A dump writes field bytes as stored to a pipe; on a terminal control
// bytes are shown as "." so that a field cannot drive the terminal.
// Fields are cut at their last non-blank byte whatever the width, also
// around the widths a dump reads at a time, and in the last field of a
// table's last record.
TEST_F(Vokdb, DumpCutsEveryFieldAtItsLastNonBlank) {
  // Must agree with the field widths in the create call below, since values are cut to these
  // widths before they are written.
  const std::vector<int> widths = {1, 15, 16, 17, 33};
  ASSERT_EQ(run({"create", "W.DBF", "A:C:1,B:C:15,C:C:16,D:C:17,E:C:33"}).exit_code, 0);
  std::string csv = "A,B,C,D,E\n", expected = "#,*,A,B,C,D,E\r\n";
  int number = 0;
  // A length longer than a field is capped to its width, so the final round fills all five fields
  // to their last byte, including the last field of the last record. Length 0 gives a wholly blank
  // record, dumped as its number and six commas.
  for (int length : {0, 1, 2, 7, 8, 9, 14, 15, 16, 17, 32, 33}) {
    std::string line, shown = std::to_string(++number) + ",";
    for (size_t f = 0; f < widths.size(); ++f) {
      // Letters with blanks inside, a letter last.
      const int n = std::min(length, widths[f]);
      std::string value;
      // Each value has a blank at every third place but never at its end: length 7 gives "a cd
      // fg". A dump that cut at the first blank instead of after the last letter would lose the
      // rest.
      for (int i = 0; i < n; ++i) value += i % 3 == 1 && i + 1 < n ? ' ' : char('a' + i % 26);
      line += (f == 0 ? "" : ",") + value;
      shown += "," + value;
    }
    csv += line + "\n";
    expected += shown + "\r\n";
  }
  write("w.csv", csv);
  ASSERT_EQ(run({"load", "W.DBF", "w.csv"}).exit_code, 0);
  EXPECT_EQ(run({"dump", "W.DBF", "--csv"}).out, expected);
}

// A CSV dump reads and formats its records a block of about a megabyte at
// a time, several blocks at once: wide records make blocks of 262 records
// here.  Counts around one and several blocks, an empty table, quoted
// values and void records anywhere come out whole and in record order.
TEST_F(Vokdb, CsvDumpKeepsRecordOrderAcrossBlocks) {
  std::string fields, names;
  for (int f = 0; f < 16; ++f) {
    fields += (f ? "," : "") + std::string("F") + std::to_string(f) + ":C:250";
    names += ",F" + std::to_string(f);
  }
  // A record is 16 * 250 + 1 = 4001 bytes and 262 of them just fit in 1,048,576. The counts
  // therefore give no block, one short block, one full block, one record more than that, and eight
  // blocks for 2000.
  for (int count : {0, 1, 261, 262, 263, 2000}) {
    SCOPED_TRACE(count);
    // create refuses a name that exists, so the table of the round before has to go first.
    fs::remove(dir.path / "WIDE.DBF");
    ASSERT_EQ(run({"create", "WIDE.DBF", fields}).exit_code, 0);
    std::string csv = "*,F0,F15\n", all = "#,*" + names + "\r\n", voided = all;
    // Only F0 and F15 are loaded. The 14 commas stand for the empty fields F1 to F14, and one more
    // comma precedes the last value.
    const std::string blanks(14, ',');
    for (int i = 1; i <= count; ++i) {
      const bool void_mark = i % 7 == 3;
      const std::string first = i % 5 == 0 ? "\"R" + std::to_string(i) + ", \"\"Q\"\"\"" : "R" + std::to_string(i);
      const std::string last = std::string(static_cast<size_t>(i % 250), 'x');
      csv += std::string(void_mark ? "*," : ",") + first + "," + last + "\n";
      const std::string line =
          std::to_string(i) + (void_mark ? ",*," : ",,") + first + blanks + "," + last + "\r\n";
      all += line;
      if (void_mark) voided += line;
    }
    write("wide.csv", csv);
    ASSERT_EQ(run({"load", "WIDE.DBF", "wide.csv"}).exit_code, 0);
    const ToolResult dump = run({"dump", "WIDE.DBF", "--csv"});
    ASSERT_EQ(dump.exit_code, 0) << dump.err;
    EXPECT_TRUE(dump.out == all) << dump.out.substr(0, 2000);
    EXPECT_TRUE(run({"dump", "WIDE.DBF", "--csv", "--deleted"}).out == voided);
  }
}

TEST_F(Vokdb, DumpShowsControlBytesOnlyOnATerminal) {
  // The escape sequence that sets a terminal's window title, ended by a bell byte. Sent raw to a
  // terminal it would act on it instead of being shown.
  const std::string title = "\x1b]0;X\x07";
  make_items("CODE,NAME\nA," + title + "\n");
  ToolResult piped = run({"dump", "ITEMS.DBF", "--csv"});
  ASSERT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_NE(piped.out.find("1,,A," + title + ","), std::string::npos) << piped.out;

  int status = 0;
  const std::string shown = on_terminal({"dump", "ITEMS.DBF"}, &status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
  // Both control bytes, the escape and the bell, appear as dots, and the printable characters
  // between them stay. A is padded to the six characters of CODE, and two blanks separate the
  // columns.
  EXPECT_NE(shown.find("A       .]0;X."), std::string::npos) << shown;
}

// Long work shows its progress bar on a terminal (records, total, rate,
// time left) and clears it; to a pipe or file it writes nothing at all.
TEST_F(Vokdb, ProgressBarOnlyOnATerminal) {
  std::string rows = "CODE,QTY\n";
  char line[32];
  for (int i = 0; i < 600000; ++i) {
    std::snprintf(line, sizeof line, "%X,%d\n", i, i % 100);
    rows += line;
  }
  make_items(rows);
  const ToolResult piped = run({"index", "CODE.NDX", "ITEMS.DBF", "CODE"});
  ASSERT_EQ(piped.exit_code, 0);
  EXPECT_EQ(piped.err, "");
  std::string more = "CODE,QTY\n";
  for (int i = 0; i < 3000000; ++i) {
    // In decimal, the codes from 1000000 on would need seven characters and be refused by CODE; in
    // hexadecimal the last one is 2DC6BF, which just fits.
    std::snprintf(line, sizeof line, "%X,%d\n", i, i % 100);
    more += line;
  }
  write("more.csv", more);
  // The load first, and the bar redrawn as often as it is updated, so that
  // the index of its 3,600,000 rows is drawn however quick it is.
  setenv("VOK_PROGRESS_EVERY_MS", "0", 1);
  // The order matters: the index run expects a total of 600,000 + 3,000,000 records, which is true
  // only after the load has added its rows.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"load", "ITEMS.DBF", "more.csv"},
                                               std::vector<std::string>{"index", "CODE.NDX", "ITEMS.DBF", "CODE"}}) {
    int status = 0;
    const std::string shown = on_terminal(args, &status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << args[0];
    if (args[0] == "index") {
      EXPECT_NE(shown.find("Indexing ["), std::string::npos) << shown;
      EXPECT_NE(shown.find(" / 3,600,000"), std::string::npos) << shown;
    } else {
      EXPECT_NE(shown.find("Loading ["), std::string::npos) << shown;
    }
    EXPECT_NE(shown.find("/s"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" left"), std::string::npos) << shown;
    // A carriage return and "erase to end of line" must be the very last bytes, so that whatever
    // is printed next starts on an empty line.
    EXPECT_TRUE(shown.size() >= 4 && shown.substr(shown.size() - 4) == "\r\x1b[K") << "the bar is cleared at the end";
  }
  // The variable is set in the test process itself and passed on to its children, so it would also
  // reach later tests. The loop uses only EXPECT checks, which do not return early, so this line
  // is reached even when one fails.
  unsetenv("VOK_PROGRESS_EVERY_MS");
}

// Temporary copies carry the writer's process id; those of processes that
// have ended are removed by the next write into the folder.
TEST_F(Vokdb, TemporaryCopiesOfEndedRunsAreRemoved) {
  // Gets a process id that is known to have ended. The waitpid is needed: until it is collected,
  // an ended child still occupies its id and could pass for a running process.
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  const std::string stale = ".vok-" + std::to_string(child) + "-1-0";
  // The test's own id belongs to a process that is certainly alive while create runs, so this copy
  // has to stay.
  const std::string live = ".vok-" + std::to_string(getpid()) + "-1-0";
  write(stale, "left by a killed run");
  write(live, "still being written");
  ASSERT_EQ(run({"create", "NEW.DBF", "CODE:C:4"}).exit_code, 0);
  EXPECT_FALSE(fs::exists(dir.path / stale));
  EXPECT_TRUE(fs::exists(dir.path / live));
}

TEST_F(Vokdb, IndexHoldsEveryRecordsKeyInKeyOrder) {
  make_items(
      "CODE,QTY,SHIPPED,*\n"
      "PEAR,3,20261201,\n"
      "APPLE,-5,19860101,*\n"
      "FIG,0,20260803,\n"
      "APPLE,3,20260803,\n");
  // With four bytes, both APPLE records get the key APPL and FIG is filled up to "FIG ". The equal
  // keys make the order of record numbers 2 and 4 visible.
  ToolResult r = run({"index", "CODE.NDX", "ITEMS.DBF", "CODE", "--length", "4"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ToolResult keys = run({"keys", "CODE.NDX"});
  ASSERT_EQ(keys.exit_code, 0) << keys.err;
  EXPECT_NE(keys.out.find("Expression  CODE"), std::string::npos);
  EXPECT_NE(keys.out.find("Key         character, 4 bytes"), std::string::npos);
  // Void records are indexed too; equal keys follow their record numbers.
  EXPECT_NE(keys.out.find("       2  \"APPL\"\n       4  \"APPL\"\n       3  \"FIG \"\n       1  \"PEAR\"\n"),
            std::string::npos)
      << keys.out;

  ASSERT_EQ(run({"index", "QTY.NDX", "ITEMS.DBF", "QTY"}).exit_code, 0);
  // Numbers are ordered by value. Ordered by their stored bytes, "   -5" would come after "    3",
  // because a blank sorts before a minus sign.
  EXPECT_NE(run({"keys", "QTY.NDX"}).out.find("       2  -5\n       3  0\n       1  3\n       4  3\n"),
            std::string::npos);
  // Date keys are day numbers of the two-digit year, as the program makes them.
  ASSERT_EQ(run({"index", "DATE.NDX", "ITEMS.DBF", "SHIPPED"}).exit_code, 0);
  // 2446432 is the Julian day number of 1 January 1986, the date in record 2.
  EXPECT_NE(run({"keys", "DATE.NDX"}).out.find("       2  2446432\n"), std::string::npos);

  // CODE.NDX was built with four-byte keys, but no length is passed here, so the check has to
  // compare with the key length the index itself was made with.
  for (auto [index, field] : {std::pair{"CODE.NDX", "CODE"}, {"QTY.NDX", "QTY"}, {"DATE.NDX", "SHIPPED"}}) {
    ToolResult check = run({"keys", index, "--check", "ITEMS.DBF", field});
    EXPECT_EQ(check.exit_code, 0) << index << check.out << check.err;
  }
  // Joined fields make one character key of their stored bytes.
  ASSERT_EQ(run({"index", "JOIN.NDX", "ITEMS.DBF", "CODE+QTY"}).exit_code, 0);
  // CODE fills six bytes and QTY five, giving an eleven-byte key in which the padding of both
  // fields is kept: "APPLE " followed by "    3".
  EXPECT_NE(run({"keys", "JOIN.NDX"}).out.find("       4  \"APPLE     3\"\n"), std::string::npos);
  EXPECT_EQ(run({"keys", "JOIN.NDX", "--check", "ITEMS.DBF", "CODE+QTY"}).exit_code, 0);
}

// Zones are stored right-justified and searched that way, so a character
// key is the field's stored bytes, leading blanks included.
TEST_F(Vokdb, RightJustifiedKeysKeepTheirBlanks) {
  ASSERT_EQ(run({"create", "ZONES.DBF", "ZONE:C:4,MAXINTER:N:3"}).exit_code, 0);
  write("zones.csv", "ZONE,MAXINTER\n\"  R5\",70\n\"   5\",70\n");
  ASSERT_EQ(run({"load", "ZONES.DBF", "zones.csv"}).exit_code, 0);
  ASSERT_EQ(run({"index", "ZONES.NDX", "ZONES.DBF", "ZONE"}).exit_code, 0);
  // "   5" comes first because its third byte is a blank, which sorts before R. With the leading
  // blanks stripped, the two keys would look different and no longer match a search for the stored
  // form.
  EXPECT_NE(run({"keys", "ZONES.NDX"}).out.find("       2  \"   5\"\n       1  \"  R5\"\n"), std::string::npos);
}

TEST_F(Vokdb, CheckNamesTheKeysThatDiffer) {
  make_items("CODE\nAAA\nBBB\n");
  ASSERT_EQ(run({"index", "CODE.NDX", "ITEMS.DBF", "CODE"}).exit_code, 0);
  // load adds to the table only and leaves the index alone, so record 3 is in the one but not in
  // the other.
  write("more.csv", "CODE\nCCC\n");
  ASSERT_EQ(run({"load", "ITEMS.DBF", "more.csv"}).exit_code, 0);
  ToolResult check = run({"keys", "CODE.NDX", "--check", "ITEMS.DBF", "CODE"});
  expect_refusal(check, "1 key differs");
  EXPECT_NE(check.out.find("missing from the index: record 3 key \"CCC   \""), std::string::npos) << check.out;

  // An index of another table holds keys that this one lacks.
  ASSERT_EQ(run({"create", "OTHER.DBF", kItems}).exit_code, 0);
  write("other.csv", "CODE\nAAA\n");
  ASSERT_EQ(run({"load", "OTHER.DBF", "other.csv"}).exit_code, 0);
  // The opposite difference: OTHER.DBF has just record 1 with AAA, so the index's keys for records
  // 2 and up have nothing to match.
  check = run({"keys", "CODE.NDX", "--check", "OTHER.DBF", "CODE"});
  EXPECT_EQ(check.exit_code, 1);
  EXPECT_NE(check.out.find("not in the table:     record 2 key \"BBB   \""), std::string::npos) << check.out;

  expect_refusal(run({"keys", "CODE.NDX", "--check", "ITEMS.DBF", "QTY"}), "holds character keys");
  expect_refusal(run({"keys", "CODE.NDX", "--check", "ITEMS.DBF", "COLOUR"}), "no field named COLOUR");
}

TEST_F(Vokdb, IndexRefusesKeysItCannotMake) {
  // The date is left empty and so stored as eight blanks, which load accepts but an index cannot
  // turn into a day number.
  make_items("CODE,SHIPPED\nA,\n");
  expect_refusal(run({"index", "D.NDX", "ITEMS.DBF", "SHIPPED"}), "record 1: SHIPPED \"        \" is not a date");
  EXPECT_FALSE(fs::exists(dir.path / "D.NDX"));
  expect_refusal(run({"index", "Q.NDX", "ITEMS.DBF", "QTY", "--length", "4"}), "always 8 bytes");
  expect_refusal(run({"index", "J.NDX", "ITEMS.DBF", "CODE+SHIPPED"}), "only character and numeric fields");
  ASSERT_EQ(run({"create", "WIDE.DBF", "TEXT:C:120"}).exit_code, 0);
  expect_refusal(run({"index", "W.NDX", "WIDE.DBF", "TEXT"}), "longer than 100; give --length");
  // 100 is the longest key allowed, and the table has no records, so this also shows that an empty
  // table can be indexed.
  EXPECT_EQ(run({"index", "W.NDX", "WIDE.DBF", "TEXT", "--length", "100"}).exit_code, 0);
}

// Commands also run inside one process (the fuzz targets do so): an index
// build that fails on a record must not keep its index slot.
TEST_F(Vokdb, FailedIndexBuildsLeaveNoIndexOpen) {
  make_items("CODE,SHIPPED\nA,\n");
  // Full paths are needed because vokdb_main runs in the test process, whose working directory is
  // not the test's folder.
  std::string table = (dir.path / "ITEMS.DBF").string(), index = (dir.path / "D.NDX").string();
  // The arguments are taken by value, which gives argv writable strings that live until the call
  // returns.
  auto call = [](std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return vokdb_main(static_cast<int>(argv.size()), argv.data());
  };
  // Each round fails on the blank date of record 1. If a failed build held on to its slot, enough
  // of them would use up the slots and the CODE build after the loop could not open its index.
  for (int i = 0; i < 12; ++i) ASSERT_EQ(call({"vokdb", "index", index, table, "SHIPPED"}), 1) << i;
  EXPECT_EQ(call({"vokdb", "index", index, table, "CODE"}), 0);
  EXPECT_EQ(run({"keys", "D.NDX", "--check", "ITEMS.DBF", "CODE"}).exit_code, 0);
}

// The check of the tree names what is damaged; an inner page whose count
// wraps when its last entry is counted no longer reads as an empty index.
TEST_F(Vokdb, KeysNamesTheDamageItFinds) {
  std::string rows = "CODE\n";
  for (int i = 0; i < 40; ++i) rows += "K" + std::to_string(1000 + i) + "\n";
  make_items(rows);
  ASSERT_EQ(run({"index", "CODE.NDX", "ITEMS.DBF", "CODE"}).exit_code, 0);
  // Without a field the check takes it from the index's key expression.
  ToolResult ok = run({"keys", "CODE.NDX", "--check", "ITEMS.DBF"});
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  EXPECT_NE(ok.out.find("exactly the 40 keys"), std::string::npos) << ok.out;
  // The index name may also come after --check and its table, so the arguments are not bound to
  // one order.
  EXPECT_EQ(run({"keys", "--check", "ITEMS.DBF", "CODE.NDX"}).exit_code, 0);
  const std::string good = bytes("CODE.NDX");
  ASSERT_EQ(good.size(), 4u * 512);  // root 3 over leaves 1 and 2
  // Each entry overwrites four bytes. A count of 0xFFFFFFFF becomes 0 when 1 is added for the last
  // entry, which is the wrap meant above. Writing 3 at 3 * 512 + 4 makes the root its own first
  // child. The zero in page 1 falls on key bytes of entry 2, so that key no longer sorts after the
  // one before it.
  struct Damage {
    size_t at;
    uint32_t value;
    const char* message;
  } damages[] = {
      {3 * 512, 0xFFFFFFFF, "damaged index: inner page 3 counts 4294967295 keys"},
      {3 * 512, 0, "damaged index: inner page 3 holds no keys"},
      {3 * 512 + 4, 3, "damaged index: page 3 is reached twice"},
      {512 + 4 + 14 + 8, 0, "damaged index: page 1 entry 2 (record 2) does not follow record 1"},
      {16, 2, "not an index (header: key type"},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.message);
    std::string bad = good;
    // Numbers in the index are stored low byte first, so the value is written a byte at a time,
    // whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i) bad[d.at + i] = static_cast<char>(d.value >> (8 * i));
    write("BAD.NDX", bad);
    expect_refusal(run({"keys", "BAD.NDX"}), d.message);
    // The same message is wanted with --check: damage has to be reported as such and not as a list
    // of keys that differ.
    expect_refusal(run({"keys", "BAD.NDX", "--check", "ITEMS.DBF", "CODE"}), d.message);
    EXPECT_EQ(bytes("BAD.NDX"), bad);
  }
}

// A damaged index must end the walk with a message, not a crash or a hang.
TEST_F(Vokdb, DamagedIndexesAreReportedNotFollowed) {
  std::string rows = "CODE\n";
  for (int i = 0; i < 200; ++i) rows += "K" + std::to_string(1000 + i) + "\n";
  make_items(rows);
  ASSERT_EQ(run({"index", "CODE.NDX", "ITEMS.DBF", "CODE"}).exit_code, 0);
  const std::string good = bytes("CODE.NDX");
  auto put32 = [](std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
  };
  // The damage is a plain function pointer, which only a lambda without captures converts to; that
  // is why put32 is handed in as a parameter.
  struct Damage {
    const char* what;
    void (*apply)(std::string&, decltype(put32)&);
  } damages[] = {
      {"root beyond the file", [](std::string& s, decltype(put32)& p) { p(s, 0, 999); }},
      {"root is the header", [](std::string& s, decltype(put32)& p) { p(s, 0, 0); }},
      {"leaf count too large", [](std::string& s, decltype(put32)& p) { p(s, 512, 250); }},
      {"child loops to itself", [](std::string& s, decltype(put32)& p) { p(s, 3 * 512 + 4, 3); }},
      {"file cut short", [](std::string& s, decltype(put32)&) { s.resize(1500); }},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.what);
    std::string bad = good;
    d.apply(bad, put32);
    write("BAD.NDX", bad);
    ToolResult r = run({"keys", "BAD.NDX", "--check", "ITEMS.DBF", "CODE"});
    // Either answer is allowed here, since the point is that the walk ends. A crash shows up as
    // exit code -1, because run_tool_at gives that for a process ended by a signal.
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << r.exit_code << r.err;
    if (r.exit_code == 1) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
}

// The value writer on its own: the cases a load meets most.
TEST(StoreValue, WritesEachKindOfField) {
  auto field = [](char type, int width, int decimals) {
    FieldDescriptor f;
    std::strcpy(f.name, "F");
    f.type = type;
    f.width = static_cast<uint8_t>(width);
    f.decimals = static_cast<uint8_t>(decimals);
    return f;
  };
  // An empty stored string means the value must be refused. That cannot be mistaken for a stored
  // blank, as an empty number in width 3 is stored as three blanks. 12.340 is taken where 12.345
  // is not, because dropping its last zero loses nothing. "1\0" "2" is written in two pieces
  // because "\02" would be read as one octal escape.
  struct Case {
    FieldDescriptor f;
    std::string in, stored;
  } cases[] = {
      {field('N', 8, 2), "12.345", ""},  // refused: more decimals than kept
      {field('N', 8, 2), "12.340", "   12.34"},
      {field('N', 6, 2), "-.5", " -0.50"},
      {field('N', 6, 2), "  7  ", "  7.00"},
      {field('N', 3, 0), "", "   "},
      {field('N', 3, 0), "+3", "  3"},
      {field('C', 4, 0), "  R5", "  R5"},
      {field('C', 4, 0), "AB", "AB  "},
      {field('D', 8, 0), "20240229", "20240229"},
      {field('D', 8, 0), "21000229", ""},  // 2100 is no leap year
      {field('L', 1, 0), "t", "T"},
      // A NUL byte is refused in every kind of field.
      {field('N', 6, 0), std::string("1\0" "2", 3), ""},
      {field('C', 4, 0), std::string("A\0", 2), ""},
      {field('D', 8, 0), std::string("2024022\0", 8), ""},
      {field('L', 1, 0), std::string("\0", 1), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    // The field is filled with # first, a byte none of the values contain, so any byte written by
    // a refused value, or left unwritten by an accepted one, shows up.
    std::string dest(c.f.width, '#');
    // An empty answer means the value was stored; otherwise it is the reason for the refusal.
    std::string why = store_value(c.f, c.in, dest.data());
    if (c.stored.empty()) {
      EXPECT_FALSE(why.empty());
      EXPECT_EQ(dest, std::string(c.f.width, '#')) << "a refused value leaves the field alone";
    } else {
      EXPECT_EQ(why, "");
      EXPECT_EQ(dest, c.stored);
    }
  }
}

}  // namespace
