// Fixture tables and a script runner for the report tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dbase/dbase.h"
#include "report/report.h"
#include "tests/support/descriptors.h"
#include "tests/support/scratch_dir.h"

namespace report_test {

// The name is only a pointer, so its text must outlive the column list.
struct Column {
  const char* name;
  char type;
  int width;
  int decimals;
};
using Row = std::vector<std::pair<const char*, const char*>>;

// Writes a table whose rows give field values by name; `deleted` marks rows
// (1-based record numbers) as voided.
inline void make_table(const char* name, const std::vector<Column>& cols, const std::vector<Row>& rows,
                       const std::vector<uint32_t>& deleted = {}) {
  // A failed ASSERT leaves only this helper, so the calling test goes on with a table that may be
  // missing or incomplete.
  std::vector<FieldDescriptor> f = descriptors(cols);
  ASSERT_EQ(db_create(name, static_cast<int>(f.size()), f.data()), 0);
  TableHandle t;
  ASSERT_EQ(db_open(name, &t), 0);
  int length = 0;
  for (const Column& c : cols) length += c.width;
  uint32_t n = 0;
  for (const Row& row : rows) {
    // Fields that a row leaves out stay blank. The image holds the field columns only, without the
    // byte for the deletion mark.
    std::string image(static_cast<size_t>(length), ' ');
    for (const auto& [field, value] : row) {
      ASSERT_EQ(put_field(field, 'l', value, static_cast<int>(f.size()), f.data(), image.data()), 0) << field;
    }
    ASSERT_EQ(db_append(t, ++n, image.data()), 0);
  }
  // Voiding waits until all rows are appended, since it addresses them by record number.
  for (uint32_t d : deleted) ASSERT_EQ(db_delete(t, d), 0);
  ASSERT_EQ(db_close(t), 0);
}

// The parcel fixture: three parcels, the third voided.
inline void make_parcels(const char* name = "PARCEL.DBF") {
  // The rows differ where the tests need them to. The note starts with a star, has blanks before
  // the star, or has no star; the COD amount is 12.5, blank or 0.01; the declared value is 150,
  // blank or 0. The third row has no date.
  make_table(name,
             {{"INVOICE", 'C', 13, 0},
              {"NAME", 'C', 30, 0},
              {"CITY", 'C', 20, 0},
              {"ZIP", 'C', 10, 0},
              {"SP_NOTE", 'C', 30, 0},
              {"COD_AMOUNT", 'N', 8, 2},
              {"COD_TYPE", 'C', 1, 0},
              {"VALUE", 'N', 5, 0},
              {"WEIGHT", 'N', 3, 0},
              {"MANIF_DATE", 'D', 8, 0}},
             {{{"INVOICE", "A1001"}, {"NAME", "SMITH"}, {"CITY", "BOSTON"}, {"ZIP", "02134"},
               {"SP_NOTE", "*FRAGILE"}, {"COD_AMOUNT", "12.5"}, {"COD_TYPE", "C"}, {"VALUE", "150"},
               {"WEIGHT", "3"}, {"MANIF_DATE", "19880704"}},
              {{"INVOICE", "A1002"}, {"NAME", "JONES"}, {"CITY", "DENVER"}, {"ZIP", "80202"},
               {"SP_NOTE", "  *TOP SIDE UP"}, {"WEIGHT", "12"}, {"MANIF_DATE", "19900101"}},
              {{"INVOICE", "A1003"}, {"NAME", "BROWN"}, {"CITY", "AUSTIN"}, {"ZIP", "73301"},
               {"SP_NOTE", "LEAVE AT DOOR"}, {"COD_AMOUNT", "0.01"}, {"VALUE", "0"}, {"WEIGHT", "1"}}},
             {3});
}

// The carrier table with its index on SHIPPED.
inline void make_carriers(bool with_szip = true) {
  // Without SZIP a test can reach the message for a missing shipper field. The rows below serve
  // both layouts, so they do not name SZIP; it is filled in by a separate step.
  std::vector<Column> cols = {{"SHIPPED", 'C', 3, 0},   {"SNUMBER", 'C', 10, 0}, {"SNAME", 'C', 32, 0},
                              {"SADDRESS", 'C', 32, 0}, {"SCITY", 'C', 22, 0},  {"SSTATE", 'C', 2, 0}};
  if (with_szip) cols.push_back({"SZIP", 'C', 10, 0});
  make_table("VOKCAR.DBF", cols,
             {{{"SHIPPED", "UPS"}, {"SNUMBER", "U123"}, {"SNAME", "ACME TOOLS"}, {"SADDRESS", "1 MAIN ST"},
               {"SCITY", "SPRINGFIELD"}, {"SSTATE", "IL"}},
              {{"SHIPPED", "RPS"}, {"SNUMBER", "R77"}, {"SNAME", "ACME WEST"}, {"SADDRESS", "9 ELM RD"},
               {"SCITY", "RENO"}, {"SSTATE", "NV"}}});
  if (with_szip) {
    TableHandle t;
    ASSERT_EQ(db_open("VOKCAR.DBF", &t), 0);
    std::vector<FieldDescriptor> f(kMaxFields);
    uint16_t len;
    uint8_t m, d, y, count;
    ASSERT_EQ(db_info(t, &len, &m, &d, &y, &count, f.data()), 0);
    // One record with SZIP takes 111 characters (3 + 10 + 32 + 32 + 22 + 2 + 10), well within the
    // buffer. Each record is read first so that the update keeps its other fields.
    char image[400];
    const char* zips[] = {"62701", "89501"};
    for (uint32_t r = 1; r <= 2; ++r) {
      uint8_t del;
      ASSERT_EQ(db_read(t, r, image, &del), 0);
      put_field("SZIP", 'l', zips[r - 1], count, f.data(), image);
      ASSERT_EQ(db_update(t, r, image), 0);
    }
    db_close(t);
  }
  // The keys are added by hand and must match the rows above: UPS is record 1, RPS is record 2,
  // and the key length 3 is the width of SHIPPED.
  ASSERT_EQ(ndx_create("VOKCAR.NDX", "SHIPPED", 3, 'C'), 0);
  IndexHandle x;
  ASSERT_EQ(ndx_open("VOKCAR.NDX", &x), 0);
  ASSERT_EQ(ndx_add(x, "UPS", 1), 0);
  ASSERT_EQ(ndx_add(x, "RPS", 2), 0);
  ASSERT_EQ(ndx_close(x), 0);
}

// Binary mode keeps CR LF pairs as they are. A file that cannot be opened gives an empty string,
// not an error.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

struct RunResult {
  // run_report returns 0 or 1, so -1 means that it has not been called.
  int status = -1;
  std::string screen;                 // messages and console output, in order
  std::vector<std::string> commands;  // "RUN DOS" command lines
};

// Runs `script` (written to TEST.RPT) against `record` with `keys` typed.
inline RunResult run_script(const std::string& script, int32_t record = 1, const std::string& keys = "",
                            int64_t work_limit = 64'000'000) {
  write_file("TEST.RPT", script);
  RunResult result;
  size_t next_key = 0;
  ReportIo io;
  // Messages and console output go into one string, so a test also checks the order in which they
  // appear.
  io.show = [&](std::string_view s) { result.screen.append(s); };
  io.console = [&](std::string_view s) { result.screen.append(s); };
  // The cast keeps bytes from 128 up positive; where char is signed, byte 255 would otherwise
  // become -1 and look like ended input.
  io.key = [&]() { return next_key < keys.size() ? static_cast<unsigned char>(keys[next_key++]) : -1; };
  io.shell = [&](const std::string& c) { result.commands.push_back(c); };
  io.work_limit = work_limit;
  result.status = run_report("TEST.RPT", record, io);
  return result;
}

// Each test works in a fresh temporary directory.
class ReportTest : public ScratchDirTest {
 protected:
  ReportTest() : ScratchDirTest("/tmp/vokrpt_testXXXXXX") {}
};

// Each of these messages brings a line break before and after it, so two in a row leave an empty
// line between them.
constexpr const char* kDone = "\nJob Complete...\n";
constexpr const char* kBad = "\nBad Or Improper PAL Command...\n";
constexpr const char* kUnexpected = "\nUnexpected End Of Report!\n";

inline std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

}  // namespace report_test
