/*
 * Runs the table functions on small files and checks result codes together with the exact bytes on
 * disk. Many tests build a table with make_table, patch its bytes while it is closed, and open it
 * again to see what is accepted or rewritten. Changes wait in a buffer, so file contents are
 * mostly compared after db_close; the tests that look earlier do so to observe the buffering. The
 * last test needs no file and covers the writer of numeric field text.
 */
#include <cstring>

#include "dbase/tests/support.h"
#include "platform/dos.h"

namespace {

using TableTest = ScratchDir;

// A table of two 3-byte text fields and `records` records "R01AAA", "R02AAA"...
void make_table(const char* name, int records) {
  // Several tests rely on this layout: the header takes 32 + 2 * 32 + 2 = 98 bytes and a record 1
  // + 3 + 3 = 7, the first byte being the deleted flag. Record n therefore starts at 98 + 7 * (n -
  // 1).
  FieldDescriptor f[] = {field("ZIP_PREFIX", 'C', 3), field("SHIPPED", 'C', 3)};
  ASSERT_EQ(db_create(name, 2, f), DB_OK);
  if (records == 0) return;
  TableHandle t;
  ASSERT_EQ(db_open(name, &t), DB_OK);
  for (int i = 1; i <= records; ++i) {
    char rec[16];
    // The remainder keeps the number at two digits, so the text stays six characters long; record
    // 100 would read "R00AAA".
    std::snprintf(rec, sizeof rec, "R%02dAAA", i % 100);
    ASSERT_EQ(db_append(t, static_cast<uint32_t>(i), rec), DB_OK);
  }
  ASSERT_EQ(db_close(t), DB_OK);
}

TEST_F(TableTest, CreateWritesExactHeader) {
  FieldDescriptor f[] = {field("ZIP_PREFIX", 'C', 3), field("SHIPPED", 'C', 3)};
  ASSERT_EQ(db_create("VOKZC.DBF", 2, f), DB_OK);
  auto b = file_bytes("VOKZC.DBF");
  ASSERT_EQ(b.size(), 99u);
  DosDate today = dos_date();
  // Starting from zeros means that every byte not set below, the record count at 4 to 7 included,
  // must be zero in the file.
  std::vector<unsigned char> want(99, 0);
  want[0] = 0x03;
  want[1] = static_cast<unsigned char>(today.year - 1900);
  want[2] = static_cast<unsigned char>(today.month);
  want[3] = static_cast<unsigned char>(today.day);
  // Offset 8 holds the header length and offset 10 the record length, low byte first; both fit in
  // one byte here.
  want[8] = 98;
  want[10] = 7;
  // Field descriptors are 32 bytes each from offset 32, with the type at +11 and the width at +16.
  // The first field thus has its type at 43 and its width at 48, the second at 75 and 80.
  std::memcpy(&want[32], "ZIP_PREFIX", 10);
  want[43] = 'C';
  want[48] = 3;
  std::memcpy(&want[64], "SHIPPED", 7);
  want[75] = 'C';
  want[80] = 3;
  // The 0x0D ends the descriptors at 32 + 2 * 32 = 96. A zero byte follows, and the end-of-file
  // byte comes at 98, where the first record will go.
  want[96] = 0x0D;
  want[98] = 0x1A;
  EXPECT_EQ(b, want);
}

TEST_F(TableTest, CreateForcesWidthsAndMarksMemo) {
  // Types L, D and M get widths 1, 8 and 10 whatever the caller asks, the lower-case type is
  // stored as a capital, and the 4 decimals of the C field are dropped.
  FieldDescriptor f[] = {field("OK", 'l', 5), field("WHEN", 'D', 3), field("NOTE", 'M', 1),
                         field("AMT", 'N', 8, 2), field("NAME", 'C', 30, 4)};
  ASSERT_EQ(db_create("T.DBF", 5, f), DB_OK);
  auto b = file_bytes("T.DBF");
  EXPECT_EQ(b[0], 0x83);
  EXPECT_EQ(le16(b, 8), 32 + 5 * 32 + 2);
  // The leading 1 is the flag byte; the rest are the forced widths, not the requested ones.
  EXPECT_EQ(le16(b, 10), 1 + 1 + 8 + 10 + 8 + 30);
  const int widths[] = {1, 8, 10, 8, 30};
  const int decimals[] = {0, 0, 0, 2, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(b[32 + 32 * i + 16], widths[i]) << i;
    EXPECT_EQ(b[32 + 32 * i + 17], decimals[i]) << i;
  }
  EXPECT_EQ(b[32 + 11], 'L');
}

TEST_F(TableTest, CreateRefusesBadFieldListsAndLeavesFileAlone) {
  make_table("KEEP.DBF", 2);
  auto before = file_bytes("KEEP.DBF");
  FieldDescriptor ok = field("A", 'C', 10);
  FieldDescriptor eleven = ok;
  std::memcpy(eleven.name, "ELEVENCHARS", 11);  // no room for the NUL
  FieldDescriptor bad_type = field("A", 'X', 1);
  FieldDescriptor zero = field("A", 'C', 0);
  std::vector<FieldDescriptor> many(129, ok);
  std::vector<FieldDescriptor> wide(17, field("W", 'C', 236));  // 4012 bytes
  wide.resize(16);
  // Sixteen fields of 236 bytes make 3776, so 225 more gives 4001 and 224 gives 4000, the largest
  // total accepted. The flag byte is not part of this sum.
  wide.push_back(field("W", 'C', 225));                            // 4001 bytes
  struct Case { const char* what; int n; const FieldDescriptor* f; };
  const Case cases[] = {{"eleven characters", 1, &eleven}, {"type X", 1, &bad_type},
                        {"width 0", 1, &zero},             {"129 fields", 129, many.data()},
                        {"no fields", 0, &ok},             {"4001 bytes", 17, wide.data()}};
  for (const Case& c : cases) {
    // Each list is tried on an existing file and on a new name, since a refusal must neither
    // truncate the one nor create the other. The list has to be checked before the file is opened
    // for writing.
    EXPECT_EQ(db_create("KEEP.DBF", c.n, c.f), DB_FAIL) << c.what;
    EXPECT_EQ(db_create("NEW.DBF", c.n, c.f), DB_FAIL) << c.what;
  }
  EXPECT_EQ(file_bytes("KEEP.DBF"), before);
  EXPECT_FALSE(std::filesystem::exists("NEW.DBF"));
  wide.back().width = 224;  // exactly 4000
  EXPECT_EQ(db_create("NEW.DBF", 17, wide.data()), DB_OK);
}

TEST_F(TableTest, ThreeFieldsStartRecordsAt130) {
  // The header takes 32 + 3 * 32 + 2 = 130 bytes and a record 1 + 2 + 4 + 8 = 15. The image passed
  // to db_append is the bare field bytes end to end, and the flag byte is put in front of it.
  FieldDescriptor f[] = {field("A", 'C', 2), field("B", 'N', 4, 1), field("C", 'D', 8)};
  ASSERT_EQ(db_create("T.DBF", 3, f), DB_OK);
  TableHandle t;
  ASSERT_EQ(db_open("T.DBF", &t), DB_OK);
  ASSERT_EQ(db_append(t, 1, "xy12.319991231"), DB_OK);
  ASSERT_EQ(db_close(t), DB_OK);
  auto b = file_bytes("T.DBF");
  EXPECT_EQ(le16(b, 8), 130);
  ASSERT_EQ(b.size(), 130u + 15 + 1);
  EXPECT_EQ(std::string(b.begin() + 130, b.begin() + 145), " xy12.319991231");
  EXPECT_EQ(b[145], 0x1A);
}

TEST_F(TableTest, InfoGivesStructureAndOpenDate) {
  FieldDescriptor f[] = {field("NAME", 'C', 30), field("AMT", 'N', 8, 2)};
  ASSERT_EQ(db_create("T.DBF", 2, f), DB_OK);
  auto b = file_bytes("T.DBF");
  // The date lies in the file as year, month, day from offset 1. Changing it shows that db_info
  // reports the stored date, not today's; its arguments run month, day, year.
  b[1] = 86, b[2] = 7, b[3] = 4;
  write_bytes("T.DBF", b);
  TableHandle t;
  ASSERT_EQ(db_open("T.DBF", &t), DB_OK);
  uint16_t length;
  uint8_t m, d, y, n;
  FieldDescriptor got[kMaxFields];
  ASSERT_EQ(db_info(t, &length, &m, &d, &y, &n, got), DB_OK);
  // The length given out is 30 + 8, without the flag byte, so it is the size a caller's image
  // needs.
  EXPECT_EQ(length, 38);
  EXPECT_EQ(y, 86);
  EXPECT_EQ(m, 7);
  EXPECT_EQ(d, 4);
  ASSERT_EQ(n, 2);
  EXPECT_STREQ(got[0].name, "NAME");
  EXPECT_EQ(got[1].type, 'N');
  EXPECT_EQ(got[1].width, 8);
  EXPECT_EQ(got[1].decimals, 2);
  EXPECT_EQ(db_close(t), DB_OK);
}

TEST_F(TableTest, OpenRefusesWhatIsNotATable) {
  make_table("GOOD.DBF", 1);
  const auto good = file_bytes("GOOD.DBF");
  struct Case { const char* what; std::vector<unsigned char> bytes; int result; };
  std::vector<Case> cases;
  // Returns a patched copy, so each case starts from the same good file with its own damage.
  auto with = [&](size_t at, unsigned char v) { auto b = good; b[at] = v; return b; };
  cases.push_back({"version 0x8B", with(0, 0x8B), DB_NOT_TABLE});
  // The fields add up to 7 bytes with the flag, so a stated record length of 8 disagrees with
  // them.
  cases.push_back({"record length too long", with(10, 8), DB_NOT_TABLE});
  cases.push_back({"record length 0", [&] { auto b = with(10, 0); b[11] = 0; return b; }(),
                   DB_NOT_TABLE});
  // A file cut at 66 bytes gives DB_FAIL, while the damaged headers of fuller files give
  // DB_NOT_TABLE.
  cases.push_back({"66 bytes", std::vector<unsigned char>(good.begin(), good.begin() + 66), DB_FAIL});
  // The end mark sits where the first descriptor should begin, which leaves a table without
  // fields.
  cases.push_back({"no fields", with(32, 0x0D), DB_NOT_TABLE});
  // A header length of 40 would start the records inside the first descriptor, which covers bytes
  // 32 to 63.
  cases.push_back({"header length inside descriptors", with(8, 40), DB_NOT_TABLE});
  // Descriptors that never end within the file.
  cases.push_back({"no terminator", [&] {
                     auto b = good;
                     b.resize(200, 'A');
                     b[96] = 'A';
                     return b;
                   }(), DB_NOT_TABLE});
  for (const Case& c : cases) {
    write_bytes("BAD.DBF", c.bytes);
    TableHandle t;
    EXPECT_EQ(db_open("BAD.DBF", &t), c.result) << c.what;
  }
  TableHandle t;
  EXPECT_EQ(db_open("MISSING.DBF", &t), DB_FAIL);
  // Every failed open gave its slot back.
  TableHandle h[10];
  // There are ten slots and eight opens have failed by now; a single slot not given back would
  // make the tenth open here fail.
  for (auto& x : h) ASSERT_EQ(db_open("GOOD.DBF", &x), DB_OK);
  for (auto& x : h) EXPECT_EQ(db_close(x), DB_OK);
}

TEST_F(TableTest, OpenFitRefusesRecordsLargerThanTheImage) {
  make_table("T.DBF", 1);
  TableHandle t;
  // The limit is compared with the six field bytes: 5 is too small and 6 just fits, although a
  // record takes 7 bytes in the file.
  EXPECT_EQ(db_open_fit("T.DBF", 5, &t), DB_NOT_TABLE);
  ASSERT_EQ(db_open_fit("T.DBF", 6, &t), DB_OK);
  EXPECT_EQ(db_close(t), DB_OK);
}

TEST_F(TableTest, TenSlotsAndStaleHandles) {
  make_table("T.DBF", 1);
  TableHandle h[10];
  for (auto& x : h) ASSERT_EQ(db_open("T.DBF", &x), DB_OK);
  TableHandle eleventh;
  EXPECT_EQ(db_open("T.DBF", &eleventh), DB_FAIL);
  // Copied before the close, so it still names the slot that the next open takes over. A handle
  // must therefore carry more than the slot, or the stale copy would reach the new table.
  TableHandle stale = h[3];
  ASSERT_EQ(db_close(h[3]), DB_OK);
  ASSERT_EQ(db_open("T.DBF", &h[3]), DB_OK);  // reuses the slot
  uint32_t n;
  char rec[6];
  EXPECT_EQ(db_count(stale, &n), DB_FAIL);
  EXPECT_EQ(db_read(stale, 1, rec, nullptr), DB_FAIL);
  EXPECT_EQ(db_close(stale), DB_FAIL);
  // The new holder of the slot still works after the calls with the stale handle, the attempted
  // close included.
  EXPECT_EQ(db_count(h[3], &n), DB_OK);
  for (TableHandle foreign : {TableHandle{}, TableHandle{-5}, TableHandle{12345678}, TableHandle{15}})
    EXPECT_EQ(db_count(foreign, &n), DB_FAIL);
  for (auto& x : h) EXPECT_EQ(db_close(x), DB_OK);
}

TEST_F(TableTest, RangesAndCountBeforeFlush) {
  make_table("T.DBF", 5);
  TableHandle t;
  ASSERT_EQ(db_open("T.DBF", &t), DB_OK);
  char rec[6];
  EXPECT_EQ(db_read(t, 0, rec, nullptr), DB_RANGE);
  EXPECT_EQ(db_read(t, 6, rec, nullptr), DB_RANGE);
  // db_append takes the number the new record will get, which must be the count plus one. With
  // five records 6 is accepted, while 7, 5 and 0 are refused.
  EXPECT_EQ(db_append(t, 7, "NEWREC"), DB_RANGE);
  EXPECT_EQ(db_append(t, 5, "NEWREC"), DB_RANGE);
  EXPECT_EQ(db_append(t, 0, "NEWREC"), DB_RANGE);
  EXPECT_EQ(db_update(t, 6, "NEWREC"), DB_RANGE);
  EXPECT_EQ(db_delete(t, 0), DB_RANGE);
  ASSERT_EQ(db_append(t, 6, "NEWREC"), DB_OK);
  uint32_t n;
  // The count already includes the buffered record, though the file below still has its old size
  // of 98 + 35 + 1 bytes.
  ASSERT_EQ(db_count(t, &n), DB_OK);
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(file_bytes("T.DBF").size(), 98u + 5 * 7 + 1);  // still in the buffer
  uint8_t deleted = 9;
  ASSERT_EQ(db_read(t, 6, rec, &deleted), DB_OK);
  EXPECT_EQ(std::string(rec, 6), "NEWREC");
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(db_close(t), DB_OK);
}

TEST_F(TableTest, FlagsUpdateAndForeignFlagBytes) {
  make_table("T.DBF", 3);
  auto b = file_bytes("T.DBF");
  // The flag byte of record 3 is at 98 + 14 = 112. A foreign value such as 'X' reads as deleted,
  // and is reported as 1.
  b[98 + 7 * 2] = 'X';  // record 3
  write_bytes("T.DBF", b);
  TableHandle t;
  ASSERT_EQ(db_open("T.DBF", &t), DB_OK);
  char rec[6];
  uint8_t del;
  ASSERT_EQ(db_read(t, 3, rec, &del), DB_OK);
  EXPECT_EQ(del, 1);
  ASSERT_EQ(db_delete(t, 1), DB_OK);
  ASSERT_EQ(db_read(t, 1, rec, &del), DB_OK);
  EXPECT_EQ(del, 1);
  EXPECT_EQ(std::string(rec, 6), "R01AAA");  // only the flag changed
  ASSERT_EQ(db_update(t, 1, "CHANGE"), DB_OK);
  ASSERT_EQ(db_read(t, 1, rec, &del), DB_OK);
  EXPECT_EQ(del, 0);
  ASSERT_EQ(db_delete(t, 2), DB_OK);
  ASSERT_EQ(db_recall(t, 3), DB_OK);
  ASSERT_EQ(db_close(t), DB_OK);
  b = file_bytes("T.DBF");
  // Record 1 was deleted and then updated, which blanks its flag; record 2 keeps the '*'; the
  // recall replaced the 'X' of record 3 with a blank.
  EXPECT_EQ(std::string(b.begin() + 98, b.begin() + 98 + 21), " CHANGE*R02AAA R03AAA");
}

TEST_F(TableTest, HeaderCountDateAndEndByteAfterAppends) {
  make_table("T.DBF", 10);
  auto b = file_bytes("T.DBF");
  // An old date is planted so that the check after closing can tell a rewritten date from one left
  // as it was.
  b[1] = 80, b[2] = 1, b[3] = 2;
  write_bytes("T.DBF", b);
  TableHandle t;
  ASSERT_EQ(db_open("T.DBF", &t), DB_OK);
  for (uint32_t i = 11; i <= 13; ++i) ASSERT_EQ(db_append(t, i, "APPEND"), DB_OK);
  ASSERT_EQ(db_close(t), DB_OK);
  b = file_bytes("T.DBF");
  DosDate today = dos_date();
  EXPECT_EQ(b[1], today.year - 1900);
  EXPECT_EQ(b[2], today.month);
  EXPECT_EQ(b[3], today.day);
  EXPECT_EQ(le32(b, 4), 13u);
  ASSERT_EQ(b.size(), 98u + 13 * 7 + 1);
  EXPECT_EQ(b[98 + 13 * 7], 0x1A);
}

TEST_F(TableTest, OnlyReadTableKeepsHeader) {
  make_table("T.DBF", 4);
  auto b = file_bytes("T.DBF");
  b[1] = 80, b[2] = 1, b[3] = 2;
  write_bytes("T.DBF", b);
  TableHandle t;
  ASSERT_EQ(db_open("T.DBF", &t), DB_OK);
  char rec[6];
  for (uint32_t i = 1; i <= 4; ++i) ASSERT_EQ(db_read(t, i, rec, nullptr), DB_OK);
  ASSERT_EQ(db_close(t), DB_OK);
  // The planted old date is still there: closing after nothing but reads must not write the
  // header, not even with today's date.
  EXPECT_EQ(file_bytes("T.DBF"), b);
}

// Records of 100 bytes: 1024-byte buffer, 10 records a batch.  Reads, changes
// and appends that cross batch boundaries land where they belong.
TEST_F(TableTest, BufferCrossesBatchBoundaries) {
  FieldDescriptor f[] = {field("TEXT", 'C', 99)};
  ASSERT_EQ(db_create("T.DBF", 1, f), DB_OK);
  TableHandle t;
  ASSERT_EQ(db_open("T.DBF", &t), DB_OK);
  auto text = [](int i) { return image("record " + std::to_string(i), 99); };
  // Records 1 to 10 and 11 to 20 fill two batches and go to disk; 21 to 25 stay in the buffer. The
  // file is then 66 + 2000 + 1 bytes long.
  for (int i = 1; i <= 25; ++i) ASSERT_EQ(db_append(t, i, text(i).c_str()), DB_OK);
  // Two full batches were written, each followed by an end byte that the
  // next batch overwrote.
  auto b = file_bytes("T.DBF");
  EXPECT_EQ(b.size(), 66u + 20 * 100 + 1);
  EXPECT_EQ(b.back(), 0x1A);
  char rec[99];
  // The order jumps between batches on purpose. Reading 3 drives the unwritten records 21 to 25
  // out of the buffer, so 25 comes back right only if they were written first; 20 and 21 lie on
  // either side of a boundary.
  for (int i : {3, 25, 11, 20, 21, 1}) {
    ASSERT_EQ(db_read(t, i, rec, nullptr), DB_OK);
    EXPECT_EQ(std::string(rec, 99), text(i));
  }
  ASSERT_EQ(db_update(t, 10, text(100).c_str()), DB_OK);
  ASSERT_EQ(db_update(t, 11, text(110).c_str()), DB_OK);  // other batch: flushes record 10
  // Returns to the first batch after it was flushed, so it must be reloaded with the change to
  // record 10 in place.
  ASSERT_EQ(db_delete(t, 9), DB_OK);
  ASSERT_EQ(db_append(t, 26, text(26).c_str()), DB_OK);
  ASSERT_EQ(db_update(t, 26, text(260).c_str()), DB_OK);  // inside the appending batch
  ASSERT_EQ(db_close(t), DB_OK);
  ASSERT_EQ(db_open("T.DBF", &t), DB_OK);
  uint32_t n;
  ASSERT_EQ(db_count(t, &n), DB_OK);
  EXPECT_EQ(n, 26u);
  uint8_t del;
  for (int i = 1; i <= 26; ++i) {
    ASSERT_EQ(db_read(t, i, rec, &del), DB_OK);
    int want = i == 10 ? 100 : i == 11 ? 110 : i == 26 ? 260 : i;
    EXPECT_EQ(std::string(rec, 99), text(want)) << i;
    EXPECT_EQ(del, i == 9 ? 1 : 0) << i;
  }
  ASSERT_EQ(db_close(t), DB_OK);
  b = file_bytes("T.DBF");
  EXPECT_EQ(b.size(), 66u + 26 * 100 + 1);
  EXPECT_EQ(le32(b, 4), 26u);
}

// A header that claims more than the file holds marks a damaged table: it
// is refused and left exactly as it is.
TEST_F(TableTest, HeaderClaimsBeyondTheFileAreRefused) {
  make_table("T.DBF", 2);
  const auto good = file_bytes("T.DBF");  // header 97, two 7-byte records, EOF
  // The good file is 98 + 14 + 1 = 113 bytes. A count of 3 needs 98 + 21 = 119, so it is refused;
  // cutting three bytes leaves 110, short of the 112 where record 2 ends. Dropping just the end
  // byte leaves exactly 112, which is enough.
  struct Case {
    const char* what;
    void (*damage)(std::vector<unsigned char>&);
    int result;
  } cases[] = {
      {"count of 2^32 - 1", [](std::vector<unsigned char>& b) { b[4] = b[5] = b[6] = b[7] = 0xFF; }, DB_NOT_TABLE},
      {"count one too many", [](std::vector<unsigned char>& b) { b[4] = 3; }, DB_NOT_TABLE},
      {"header length past the end", [](std::vector<unsigned char>& b) { b[8] = b[9] = 0xFF; }, DB_NOT_TABLE},
      {"last record cut", [](std::vector<unsigned char>& b) { b.resize(b.size() - 3); }, DB_NOT_TABLE},
      {"only the end-of-file byte missing", [](std::vector<unsigned char>& b) { b.pop_back(); }, DB_OK},
      {"bytes past the counted records", [](std::vector<unsigned char>& b) { b.insert(b.end(), 10, 'x'); }, DB_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = good;
    c.damage(b);
    write_bytes("T.DBF", b);
    TableHandle t;
    ASSERT_EQ(db_open("T.DBF", &t), c.result);
    if (c.result == DB_OK) {
      char rec[6];
      EXPECT_EQ(db_read(t, 2, rec, nullptr), DB_OK);
      // The ten extra bytes could hold a third record, but the count in the header decides, so
      // record 3 stays out of range.
      EXPECT_EQ(db_read(t, 3, rec, nullptr), DB_RANGE);
      EXPECT_EQ(db_close(t), DB_OK);
    } else {
      // A refused open must not repair or rewrite anything.
      EXPECT_EQ(file_bytes("T.DBF"), b);
    }
  }
}

TEST_F(TableTest, NumericWriter) {
  struct Case { const char* text; int width, decimals; int result; const char* field; };
  // Extra decimals are cut, not rounded: "12.345" gives 12.34 and "1.999" gives 1. Missing ones
  // are filled with zeros, so "5" with two decimals needs width 4 and fails in 3. Leading zeros
  // go, and "-0" loses its sign while "-0.5" keeps it. The two long texts differ by one digit; the
  // longer is refused although a width of 70 would hold it.
  const Case cases[] = {
      {"12.345", 8, 2, 0, "   12.34"}, {"-7", 5, 1, 0, " -7.0"},     {"12.5", 3, 0, 0, " 12"},
      {"1234", 3, 0, 1, "~~~"},        {"0.00", 6, 2, 0, "  0.00"},  {"-0.5", 6, 2, 0, " -0.50"},
      {"1,5", 4, 0, 1, "~~~~"},        {"12 ", 4, 0, 1, "~~~~"},     {"+3", 2, 0, 0, " 3"},
      {"  42", 4, 0, 0, "  42"},       {"0007", 4, 0, 0, "   7"},    {"5.", 3, 0, 0, "  5"},
      {"0", 1, 0, 0, "0"},             {"-0", 3, 0, 0, "  0"},       {"000.000", 8, 2, 0, "    0.00"},
      {"0.5", 4, 1, 0, " 0.5"},        {"123.4", 5, 1, 0, "123.4"},  {"1234.5", 5, 1, 1, "~~~~~"},
      {"-12", 3, 0, 0, "-12"},         {"-123", 3, 0, 1, "~~~"},     {"1.999", 4, 0, 0, "   1"},
      {"", 4, 0, 1, "~~~~"},           {"   ", 4, 0, 1, "~~~~"},    {"1.2.3", 6, 2, 1, "~~~~~~"},
      {"-.5", 6, 2, 1, "~~~~~~"},      {"--5", 4, 0, 1, "~~~~"},     {"5-", 4, 0, 1, "~~~~"},
      {"+-5", 4, 0, 0, "  -5"},        {"-+5", 4, 0, 0, "  -5"},     {"++5", 4, 0, 1, "~~~~"},
      {"-+-5", 4, 0, 1, "~~~~"},       {"+-.5", 6, 2, 1, "~~~~~~"},  {"-+.5", 6, 2, 0, " -0.50"},
      {"1e5", 6, 0, 1, "~~~~~~"},      {"5", 0, 0, 1, ""},           {"5", 3, 2, 1, "~~~"},
      {"5", 4, 2, 0, "5.00"},          {"5", 3, -1, 1, "~~~"},
      {"1234567890123456789012345678901234567890123456789012345678901234", 70, 0, 0, nullptr},
      {"12345678901234567890123456789012345678901234567890123456789012345", 70, 0, 1, nullptr},
  };
  for (const Case& c : cases) {
    char dest[80];
    // The '~' filler shows two things: a refused text leaves the field untouched, and nothing is
    // written beyond the width.
    std::memset(dest, '~', sizeof dest);
    EXPECT_EQ(write_numeric_field(c.text, c.width, c.decimals, dest), c.result) << '"' << c.text << '"';
    // Cases with a null field check the result code and the byte after the field, not the text
    // itself.
    if (c.field != nullptr) {
      EXPECT_EQ(std::string(dest, std::strlen(c.field)), c.field) << '"' << c.text << '"';
    }
    // For a width of 0 this looks at the first byte, which must not be written at all.
    EXPECT_EQ(dest[c.width > 0 ? c.width : 0], '~') << "wrote past the field: " << c.text;
  }
}

}  // namespace
