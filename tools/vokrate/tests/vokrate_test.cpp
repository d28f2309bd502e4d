// vokrate as the desk runs it: quotes and audits in a copy of the demo
// installation.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "rating/tests/fixture.h"

namespace {

using namespace rating_test;

// Fixture for the command-line tests: vokrate() returns the exit code, stdout and stderr, which
// the tests compare as text.
class VokrateTest : public RatingTest {
 protected:
  // Runs vokrate with `args` in the test's folder.
  Outcome vokrate(const std::string& args) { return run_program("vokrate", args); }
};

TEST_F(VokrateTest, QuotesEveryCarrierOfTheDemo) {
  copy_demo();
  const struct {
    const char* args;
    const char* csv;
    int code = 0;
  } cases[] = {
      {"10001 3",
       "CAN,4,7.26,5.80,ok,N\r\nRPS,3,3.64,2.91,ok,N\r\nUPS,3,3.83,3.06,ok,Y\r\n"},
      {"30301 2 --carrier rps", "RPS,5,4.35,3.48,ok,Y\r\n"},
      // Canadian postal codes: only CAN has zones for them.
      {"M5H 5",
       "CAN,3,7.08,5.66,ok,Y\r\nRPS,,,,Zip-Zone Not Found,N\r\nUPS,,,,Zip-Zone Not Found,N\r\n"},
      // Intrastate prices for the desk's own state where the zone has them.
      {"18015 13 --state PA",
       "CAN,3,10.44,8.35,ok,N\r\nRPS,2,4.37,3.49,ok,N\r\nUPS,2,4.61,3.68,ok,Y\r\n"},
      {"18015 13", "CAN,3,10.44,8.35,ok,N\r\nRPS,2,4.75,3.80,ok,N\r\nUPS,2,5.02,4.01,ok,Y\r\n"},
      {"18015 13 --state pa", "CAN,3,10.44,8.35,ok,N\r\nRPS,2,4.37,3.49,ok,N\r\nUPS,2,4.61,3.68,ok,Y\r\n"},
      {"m5h 5", "CAN,3,7.08,5.66,ok,Y\r\nRPS,,,,Zip-Zone Not Found,N\r\nUPS,,,,Zip-Zone Not Found,N\r\n"},
      {"18015 12.1", "CAN,3,10.44,8.35,ok,N\r\nRPS,2,4.75,3.80,ok,N\r\nUPS,2,5.02,4.01,ok,Y\r\n"},
      {"10001 3 --oversize",
       "CAN,4,17.12,13.69,ok,N\r\nRPS,3,8.48,6.78,ok,N\r\nUPS,3,10.31,8.24,ok,Y\r\n"},
      {"10001 L --carrier UPS", "UPS,3,3.35,2.68,ok,Y\r\n"},
      // Over the limits: RPS 50, UPS 70, CAN 66.
      {"10001 60",
       "CAN,4,40.32,32.25,ok,N\r\nRPS,3,,,Too Much Weight,N\r\nUPS,3,17.51,14.00,ok,Y\r\n"},
      // A carrier the table does not have is quoted as such, and is an error.
      {"10001 3 --carrier XYZ", "XYZ,,,,Carrier Not Found,N\r\n", 1},
      {"10001 3 --carrier UPSX", "UPSX,,,,Carrier Not Found,N\r\n", 1},
  };
  for (const auto& c : cases) {
    const Outcome o = vokrate(std::string("quote ") + c.args + " --csv");
    EXPECT_EQ(o.code, c.code) << c.args << o.err;
    EXPECT_EQ(o.out, std::string("carrier,zone,charge,cost,status,proposed\r\n") + c.csv) << c.args;
  }
}

TEST_F(VokrateTest, QuoteTableMarksProposedAndCheapest) {
  copy_demo();
  const Outcome o = vokrate("quote 10001 3");
  EXPECT_EQ(o.code, 0);
  // The spaces follow the column widths of the table format. RPS is cheapest because 3.64 is below
  // 3.83 for UPS and 7.26 for CAN, and the newline after the mark proves that the row has no
  // second mark.
  EXPECT_NE(o.out.find("RPS         3     3.64     2.91  ok  cheapest\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("UPS         3     3.83     3.06  ok  proposed\n"), std::string::npos) << o.out;

  // A zone the ZIP-to-zone table gives but the zone table lacks, and a ZIP
  // that VOKZC does not know (the settings' default carrier is proposed).
  update_record("RPSZZ.DBF", 101, {{"ZONE", "   9"}});
  // The row keeps zone 9 although its look-up fails, because the quote stores the zone before
  // looking it up.
  const Outcome z = vokrate("quote 10001 3 --carrier RPS --csv");
  EXPECT_EQ(z.out, "carrier,zone,charge,cost,status,proposed\r\nRPS,9,,,Zone Not Found,N\r\n");
  const Outcome d = vokrate("quote ZZZ 3 --carrier UPS --csv");
  EXPECT_EQ(d.out, "carrier,zone,charge,cost,status,proposed\r\nUPS,,,,Zip-Zone Not Found,Y\r\n");
  // Both zone look-ups still succeed without this file, so the failure must come from the price
  // step, with zone 3 already in the row.
  std::filesystem::remove("UPSZP.DBF");
  const Outcome p = vokrate("quote 10001 3 --carrier UPS --csv");
  EXPECT_EQ(p.out, "carrier,zone,charge,cost,status,proposed\r\nUPS,3,,,Cannot Open Price File,Y\r\n");
}

TEST_F(VokrateTest, BadArgumentsAndTables) {
  copy_demo(true);
  write_file("JUNK.DBF", "this is no table at all");
  const struct {
    const char* args;
    int code;
  } cases[] = {
      {"", 2},
      {"frobnicate", 2},
      {"quote", 2},
      {"quote 10001", 2},
      {"quote 10001 abc", 2},
      {"quote 10001 3x", 2},
      {"quote 10001 0", 2},
      {"quote 10001 3 --state", 2},
      {"quote 10001 3 --bogus", 2},
      {"quote 10001 3 --carrier ''", 2},
      {"quote '' 3", 2},
      {"quote '   ' 3", 2},
      {"audit", 2},
      {"audit NOSUCH.DBF", 2},
      {"audit JUNK.DBF", 2},
      {"audit VOKCAR.DBF", 2},  // a table, but no parcels
      {"audit DATA/VOKH.DBF DATA/VOK.DBF", 2},
  };
  for (const auto& c : cases) {
    const Outcome o = vokrate(c.args);
    EXPECT_EQ(o.code, c.code) << c.args;
    EXPECT_TRUE(o.out.empty()) << c.args << ": " << o.out;
    // A one-line message; without a command, the usage.
    if (c.args[0] != '\0')
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << c.args << ": " << o.err;
    else
      EXPECT_NE(o.err.find("Usage: vokrate"), std::string::npos);
  }
  // Outside an installation folder nothing can be rated: the audit refuses
  // instead of calling every parcel 0.00, and --write leaves the table.
  std::filesystem::remove("VOKCAR.DBF");
  const std::string before = slurp("DATA/VOKH.DBF");
  for (const char* args : {"audit DATA/VOKH.DBF", "audit DATA/VOKH.DBF --write"}) {
    const Outcome o = vokrate(args);
    EXPECT_EQ(o.code, 2) << args << ": " << o.out;
    EXPECT_NE(o.err.find("Cannot Open VOKCAR.DBF"), std::string::npos) << o.err;
  }
  EXPECT_EQ(slurp("DATA/VOKH.DBF"), before);

  const Outcome help = vokrate("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("vokrate quote ZIP WEIGHT"), std::string::npos);
  EXPECT_NE(help.out.find("vokrate audit TABLE"), std::string::npos);
}

TEST_F(VokrateTest, AuditFindsChangedCostsAndWritesThemBack) {
  copy_demo(true);
  // Baseline: the demo's stored amounts agree with its rating tables, so the differences found
  // further down come from the two edits alone.
  const Outcome clean = vokrate("audit DATA/VOKH.DBF");
  EXPECT_EQ(clean.code, 0) << clean.out;
  EXPECT_NE(clean.out.find(" parcels read, 0 differ, T_COST differences 0.00\n"), std::string::npos) << clean.out;

  // Two parcels whose stored costs no longer match the tables.
  char invoice5[16], invoice9[16];
  {
    // The handle lives in this block alone, so the table is closed again before update_record
    // changes it and vokrate replaces it.
    TableHandle t;
    ASSERT_EQ(db_open("DATA/VOKH.DBF", &t), 0);
    std::vector<FieldDescriptor> f(kMaxFields);
    uint8_t count = 0;
    ASSERT_EQ(db_info(t, nullptr, nullptr, nullptr, nullptr, &count, f.data()), 0);
    std::string image(500, ' ');
    uint8_t deleted = 0;
    for (auto [r, out] : {std::pair<uint32_t, char*>{5, invoice5}, {9, invoice9}}) {
      ASSERT_EQ(db_read(t, r, image.data(), &deleted), 0);
      ASSERT_EQ(deleted, 0);
      get_field("INVOICE", 13, out, count, f.data(), image.data());
      std::string s(out);
      // The audit prints invoices trimmed, so the padding goes here too. For an all-blank field
      // find_last_not_of gives npos, npos + 1 wraps to 0 and the whole string is erased.
      s.erase(s.find_last_not_of(' ') + 1);
      // Trimming never lengthens the text, so it fits back into the 16-byte buffer.
      std::strcpy(out, s.c_str());
    }
    db_close(t);
  }
  // Changing COST alone leaves the stored T_COST equal to the rated one, because the rating does
  // not build on the stored COST; record 9 is the reverse case. Each of the two parcels therefore
  // gives one row.
  update_record("DATA/VOKH.DBF", 5, {{"COST", "1.00"}});
  update_record("DATA/VOKH.DBF", 9, {{"T_COST", "99.99"}});
  const std::string before = slurp("DATA/VOKH.DBF");
  const Outcome found = vokrate("audit DATA/VOKH.DBF --csv");
  EXPECT_EQ(found.code, 1);
  std::istringstream lines(found.out);
  std::string line;
  std::vector<std::string> rows;
  while (std::getline(lines, line)) rows.push_back(line);
  ASSERT_EQ(rows.size(), 3u) << found.out;
  // getline removes the newline but leaves the carriage return of the CSV line end.
  EXPECT_EQ(rows[0], "record,invoice,field,stored,rated\r");
  // rfind with position 0 tests for a prefix; the rated amount that follows is left open.
  EXPECT_EQ(rows[1].rfind(std::string("5,") + invoice5 + ",COST,1.00,", 0), 0u) << rows[1];
  EXPECT_EQ(rows[2].rfind(std::string("9,") + invoice9 + ",T_COST,99.99,", 0), 0u) << rows[2];
  EXPECT_EQ(slurp("DATA/VOKH.DBF"), before);  // no --write: nothing changed

  // The 2 in the summary counts parcels, not fields. Without --write the differences make the exit
  // code 1.
  const Outcome plain = vokrate("audit DATA/VOKH.DBF");
  EXPECT_EQ(plain.code, 1);
  EXPECT_NE(plain.out.find(" parcels read, 2 differ, T_COST differences "), std::string::npos) << plain.out;

  // With --write the exit code is 0 although differences were found, because they are now stored.
  const Outcome written = vokrate("audit DATA/VOKH.DBF --write");
  EXPECT_EQ(written.code, 0) << written.err;
  EXPECT_EQ(slurp("DATA/VOKH.DBF").size(), before.size());
  // A second audit proves that the written amounts read back equal to a new rating: just the
  // header is left.
  const Outcome again = vokrate("audit DATA/VOKH.DBF --csv");
  EXPECT_EQ(again.code, 0) << again.out;
  EXPECT_EQ(again.out, "record,invoice,field,stored,rated\r\n");
  // The indexes still find the rewritten parcels.
  TableHandle t;
  IndexHandle x;
  ASSERT_EQ(db_open("DATA/VOKH.DBF", &t), 0);
  ASSERT_EQ(ndx_open("DATA/VOKHINV.NDX", &x), 0);
  // invoice9 was trimmed above, but the index key has the full 13 characters of the field, so the
  // blanks are put back.
  std::string key = std::string(invoice9) + std::string(13 - std::strlen(invoice9), ' ');
  std::string image(500, ' ');
  uint8_t deleted = 0;
  EXPECT_EQ(db_read_by_key(t, x, key.c_str(), image.data(), &deleted), 0);
  ndx_close(x);
  db_close(t);
}

// A history big enough to be audited in several stretches at once: what
// they find comes out in record order, counted once, and --write mends it.
TEST_F(VokrateTest, BigHistoryAuditedInStretchesReportsInRecordOrder) {
  copy_demo(true);
  const TableRecords demo = read_active_records("DATA/VOKH.DBF");
  ASSERT_FALSE(demo.images.empty());
  constexpr uint32_t kParcels = 70000;
  {
    std::filesystem::remove("DATA/VOKH.DBF");
    ASSERT_EQ(db_create("DATA/VOKH.DBF", demo.count(), demo.fields.data()), 0);
    DbTable big;
    ASSERT_EQ(big.open("DATA/VOKH.DBF"), DB_OK);
    for (uint32_t n = 0; n < kParcels; ++n) ASSERT_EQ(big.append(demo.images[n % demo.images.size()].data()), DB_OK);
    ASSERT_EQ(big.close(), DB_OK);
  }
  // At the edges of the stretches and within them, the last one among them.
  const uint32_t changed[] = {1, 17499, 17500, 17501, 34999, 35000, 52500, 69999, kParcels};
  for (uint32_t r : changed) update_record("DATA/VOKH.DBF", r, {{"T_COST", "99.99"}});
  update_record("DATA/VOKH.DBF", 40000, {{"T_COST", "99.99"}});
  {
    DbTable big;
    ASSERT_EQ(big.open("DATA/VOKH.DBF"), DB_OK);
    ASSERT_EQ(big.remove(40000), DB_OK);  // voided: not audited
    ASSERT_EQ(big.close(), DB_OK);
  }

  const Outcome found = vokrate("audit DATA/VOKH.DBF --csv");
  EXPECT_EQ(found.code, 1) << found.err;
  std::istringstream lines(found.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "record,invoice,field,stored,rated\r");
  for (uint32_t r : changed) {
    ASSERT_TRUE(std::getline(lines, line)) << "no row for record " << r;
    EXPECT_EQ(line.substr(0, line.find(',')), std::to_string(r));
    EXPECT_NE(line.find(",T_COST,99.99,"), std::string::npos) << line;
  }
  EXPECT_FALSE(std::getline(lines, line)) << line;

  const Outcome plain = vokrate("audit DATA/VOKH.DBF");
  EXPECT_NE(plain.out.find(std::to_string(kParcels - 1) + " parcels read, 9 differ, T_COST differences "),
            std::string::npos)
      << plain.out;
  const Outcome written = vokrate("audit DATA/VOKH.DBF --write");
  EXPECT_EQ(written.code, 0) << written.err;
  EXPECT_NE(written.out.find("9 parcels rewritten"), std::string::npos) << written.out;
  const Outcome again = vokrate("audit DATA/VOKH.DBF --csv");
  EXPECT_EQ(again.code, 0) << again.out;
  EXPECT_EQ(again.out, "record,invoice,field,stored,rated\r\n");
}

// A service chosen but not billed: CHARGES is not the zone price plus the
// services chosen.  Reported, and --write leaves CHARGES as it was billed.
TEST_F(VokrateTest, AuditReportsServicesChosenButNotBilled) {
  copy_demo(true);
  uint32_t record = 0;
  std::string invoice, charges;
  {
    TableHandle t;
    ASSERT_EQ(db_open("DATA/VOKH.DBF", &t), 0);
    std::vector<FieldDescriptor> f(kMaxFields);
    uint8_t count = 0;
    ASSERT_EQ(db_info(t, nullptr, nullptr, nullptr, nullptr, &count, f.data()), 0);
    uint32_t records = 0;
    db_count(t, &records);
    std::string image(500, ' ');
    const auto text = [&](const char* name) {
      char out[32] = "";
      get_field(name, 20, out, count, f.data(), image.data());
      std::string v(out);
      v.erase(v.find_last_not_of(' ') + 1);
      return v;
    };
    for (uint32_t r = 1; r <= records && record == 0; ++r) {
      uint8_t deleted = 0;
      ASSERT_EQ(db_read(t, r, image.data(), &deleted), 0);
      if (!deleted && text("SHIPPED") == "UPS" && text("MCM_SERV1") != "Y" && std::atoi(text("WEIGHT").c_str()) > 0) {
        record = r;
        invoice = text("INVOICE");
        charges = text("CHARGES");
      }
    }
    db_close(t);
  }
  ASSERT_NE(record, 0u);
  update_record("DATA/VOKH.DBF", record, {{"MCM_SERV1", "Y"}});  // SATURDAY, 10.00
  char billed[32];
  std::snprintf(billed, sizeof billed, "%.2f", std::atof(charges.c_str()) + 10.0);
  const std::string row = std::to_string(record) + "," + invoice + ",CHARGES," + charges + "," + billed + "\r\n";
  const Outcome found = vokrate("audit DATA/VOKH.DBF --csv");
  EXPECT_EQ(found.code, 1);
  EXPECT_NE(found.out.find(row), std::string::npos) << found.out;

  // --write mends the costs the service brings but not what was billed.
  const Outcome written = vokrate("audit DATA/VOKH.DBF --write");
  EXPECT_EQ(written.code, 1) << written.out;
  const Outcome again = vokrate("audit DATA/VOKH.DBF --csv");
  EXPECT_EQ(again.code, 1);
  EXPECT_EQ(again.out, "record,invoice,field,stored,rated\r\n" + row);
}

}  // namespace
