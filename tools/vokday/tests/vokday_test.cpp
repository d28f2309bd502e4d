// vokday manifest on copies of the demo installation: the history it
// writes, the report, numbering, dry runs, the lock, and day ends killed at
// random moments.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "dbase/journal.h"
#include "desk/desk.h"
#include "platform/dos.h"
#include "dbase/lock.h"
#include "dbase/table_face.h"
#include "parcels/records.h"
#include "rating/rating.h"
#include "rating/tests/fixture.h"
#include "tests/support/headless.h"
#include "tools/vokdb/csv.h"
#include "tests/support/spread_parcels.h"

namespace {

using namespace rating_test;
namespace fs = std::filesystem;

// The records of a table: image per record, with the void mark.
struct Rows {
  FieldList fields;
  std::vector<std::string> images;
  std::vector<bool> deleted;
  std::string get(size_t i, const char* name) const {
    char out[256];
    get_field(name, 253, out, fields, images[i].data());
    std::string s(out);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
};
Rows read_rows(const std::string& dbf) {
  Rows rows;
  DbTable t;
  EXPECT_EQ(t.open_fit(dbf.c_str(), kRecordImageSize), 0) << dbf;
  rows.fields = t.fields();
  for (uint32_t r = 1; r <= t.count(); ++r) {
    std::string image(kRecordImageSize, ' ');
    uint8_t deleted = 0;
    EXPECT_EQ(t.read(r, image.data(), &deleted), 0);
    rows.images.push_back(image);
    rows.deleted.push_back(deleted != 0);
  }
  return rows;
}

class VokdayTest : public RatingTest {
 protected:
  Outcome vokday(const std::string& args) { return run_program("vokday", args); }
  bool indexes_check() {
    const char* idx[][2] = {{"VOKHID.NDX", "CUSTID"},   {"VOKHNME.NDX", "NAME"}, {"VOKHZIP.NDX", "ZIP"},
                            {"VOKHINV.NDX", "INVOICE"}, {"VOKHDTE.NDX", "MANIF_DATE"}};
    for (auto& [ndx, field] : idx) {
      const Outcome o = run_program("vokdb", std::string("keys DATA/") + ndx + " --check DATA/VOKH.DBF " + field);
      if (o.code != 0) {
        ADD_FAILURE() << ndx << ": " << o.out << o.err;
        return false;
      }
    }
    return true;
  }
};

TEST_F(VokdayTest, ManifestOfTheDemoDay) {
  copy_demo(true);
  const Rows today = read_rows("DATA/VOK.DBF");
  const Rows before = read_rows("DATA/VOKH.DBF");
  std::set<std::string> invoices;
  for (size_t i = 0; i < today.images.size(); ++i)
    if (!today.deleted[i]) invoices.insert(today.get(i, "INVOICE"));
  ASSERT_FALSE(invoices.empty());

  const Outcome o = vokday("manifest --date 20261222 --csv day.csv");
  ASSERT_EQ(o.code, 0) << o.err;
  const Rows after = read_rows("DATA/VOKH.DBF");
  ASSERT_EQ(after.images.size(), before.images.size() + invoices.size());
  EXPECT_TRUE(read_rows("DATA/VOK.DBF").images.empty());
  std::map<std::string, std::set<std::string>> numbers;  // carrier -> manifest numbers
  double charges = 0;
  for (size_t i = before.images.size(); i < after.images.size(); ++i) {
    EXPECT_EQ(invoices.count(after.get(i, "INVOICE")), 1u);
    EXPECT_EQ(after.get(i, "MANIF_DATE"), "20261222");
    EXPECT_EQ(after.get(i, "CT_RECEIVE") + after.get(i, "AOD_RECEIV") + after.get(i, "COD_PAID"), "NNN");
    numbers[after.get(i, "SHIPPED")].insert(after.get(i, "MANIF_NUM"));
    charges += std::stod(after.get(i, "T_CHARGES"));
  }
  int sequence = 0;
  for (const auto& [carrier, nums] : numbers) {  // one number per carrier, in code order
    ASSERT_EQ(nums.size(), 1u) << carrier;
    char want[32];
    std::snprintf(want, sizeof want, "261222%03d", ++sequence);
    EXPECT_EQ(*nums.begin(), want) << carrier;
  }
  EXPECT_TRUE(indexes_check());
  char total[64];
  std::snprintf(total, sizeof total, "charges %.2f", charges);
  if (numbers.size() == 1) {
    EXPECT_NE(o.out.find(total), std::string::npos) << o.out;
  }
  const std::string csv = slurp("day.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), static_cast<long>(invoices.size() + 1));
  EXPECT_EQ(csv.rfind("manifest,carrier,invoice,name,city,state,zip,weight,zone,value,calltag,aod,cod_amount,"
                      "charges,cost,tracker\r\n", 0), 0u);

  // Nothing left to do.
  EXPECT_EQ(vokday("manifest --date 20261222").out, "Nothing to manifest\n");
}

// The history holds what the rating tables give on the day of the manifest,
// not the totals and costs the today table held.
TEST_F(VokdayTest, ManifestStoresTheParcelsRatedAgain) {
  copy_demo(true);
  update_record("DATA/VOK.DBF", 1, {{"COST", "1.00"}, {"T_COST", "99.99"}});
  update_record("DATA/VOK.DBF", 2, {{"T_CHARGES", "0.00"}});
  const char* const rated_fields[] = {"T_CHARGES", "COST", "DV_COST", "CT_COST", "AOD_COST", "COD_COST", "T_COST"};
  Rows today = read_rows("DATA/VOK.DBF");
  std::map<std::string, std::string> stored, rated;  // invoice -> the seven fields
  for (size_t i = 0; i < today.images.size(); ++i) {
    const std::string invoice = today.get(i, "INVOICE");
    for (const char* f : rated_fields) stored[invoice] += today.get(i, f) + "|";
    rate_parcel(today.fields.size(), today.fields.fields.data(), today.images[i].data());
    for (const char* f : rated_fields) rated[invoice] += today.get(i, f) + "|";
  }
  ASSERT_NE(stored[today.get(0, "INVOICE")], rated[today.get(0, "INVOICE")]);
  ASSERT_NE(stored[today.get(1, "INVOICE")], rated[today.get(1, "INVOICE")]);

  const size_t before = read_rows("DATA/VOKH.DBF").images.size();
  ASSERT_EQ(vokday("manifest --date 20261222").code, 0);
  const Rows after = read_rows("DATA/VOKH.DBF");
  ASSERT_EQ(after.images.size(), before + today.images.size());
  for (size_t i = before; i < after.images.size(); ++i) {
    std::string fields;
    for (const char* f : rated_fields) fields += after.get(i, f) + "|";
    EXPECT_EQ(fields, rated[after.get(i, "INVOICE")]) << after.get(i, "INVOICE");
  }
}

TEST_F(VokdayTest, SecondDayEndNumbersOnAndVoidsAreDropped) {
  copy_demo(true);
  ASSERT_EQ(vokday("manifest --date 20261222").code, 0);
  // A new day's parcels: the demo's today records again, one voided.
  const Rows demo = read_rows(demo_dir() + "/DATA/VOK.DBF");
  {
    DbTable t;
    ASSERT_EQ(t.open("DATA/VOK.DBF"), 0);
    for (size_t i = 0; i < demo.images.size(); ++i) {
      std::string image = demo.images[i];
      put_field("INVOICE", 'l', ("B" + std::to_string(i)).c_str(), t.fields(), image.data());
      ASSERT_EQ(t.append(image.data()), 0);
    }
    ASSERT_EQ(t.remove(2), 0);
  }
  const size_t before = read_rows("DATA/VOKH.DBF").images.size();
  const std::string history = slurp("DATA/VOKH.DBF");
  ASSERT_EQ(vokday("manifest --date 20261222 --dry-run").code, 0);
  EXPECT_EQ(slurp("DATA/VOKH.DBF"), history);  // a dry run changes nothing
  EXPECT_EQ(read_rows("DATA/VOK.DBF").images.size(), demo.images.size());

  ASSERT_EQ(vokday("manifest --date 20261222").code, 0);
  const Rows after = read_rows("DATA/VOKH.DBF");
  ASSERT_EQ(after.images.size(), before + demo.images.size() - 1);
  std::set<std::string> numbers;
  for (size_t i = before; i < after.images.size(); ++i) {
    EXPECT_NE(after.get(i, "INVOICE"), "B1");
    numbers.insert(after.get(i, "MANIF_NUM"));
  }
  EXPECT_EQ(*numbers.begin() > "261222001", true) << *numbers.begin();
  EXPECT_TRUE(indexes_check());
}

TEST_F(VokdayTest, ReportGoesToThePrinterToo) {
  copy_demo(true);
  const std::string today = slurp("DATA/VOK.DBF");
  const std::string printer = dir_ + "/printer.out";
  ::setenv("VOK_PRINTER", printer.c_str(), 1);
  const Outcome p = vokday("manifest --dry-run --print --date 20261222");
  ::unsetenv("VOK_PRINTER");
  ASSERT_EQ(p.code, 0) << p.err;
  // The printer gets the report; standard output ends with the dry run's line.
  const std::string printed = slurp(printer);
  EXPECT_EQ(p.out.substr(0, printed.size()), printed);
  EXPECT_EQ(p.out.substr(printed.size()).rfind("Dry run: nothing was changed", 0), 0u) << p.out;
  EXPECT_NE(p.out.find("MANIFEST 261222001   12/22/2026   CARRIER UPS"), std::string::npos) << p.out;
  EXPECT_NE(p.out.find("Shipper KEYSTONE BINDERY SUPPLY CO.  (shipper number 4R7-1129)\n"
                       "        1450 INDUSTRIAL PARKWAY, ALLENTOWN PA 18109\n"),
            std::string::npos)
      << p.out;
  EXPECT_EQ(slurp("DATA/VOK.DBF"), today);
}

// Run outside the installation folder's rating tables, a day end would store
// every parcel with charges and costs of 0.00: it refuses instead.
TEST_F(VokdayTest, NoDayEndWithoutTheCarrierTable) {
  copy_demo(true);
  const std::string today = slurp("DATA/VOK.DBF"), history = slurp("DATA/VOKH.DBF");
  for (const char* missing : {"VOKCAR.DBF", "VOKCAR.NDX"}) {
    fs::rename(missing, "hidden");
    const Outcome o = vokday("manifest --date 20261222");
    fs::rename("hidden", missing);
    EXPECT_EQ(o.code, 2) << missing;
    EXPECT_NE(o.err.find(missing), std::string::npos) << o.err;
    EXPECT_EQ(slurp("DATA/VOK.DBF"), today) << missing;
    EXPECT_EQ(slurp("DATA/VOKH.DBF"), history) << missing;
  }
}

TEST_F(VokdayTest, BadArgumentsAndTheLock) {
  copy_demo(true);
  const std::string today = slurp("DATA/VOK.DBF");
  for (const char* args : {"", "frob", "manifest --date 20261301", "manifest --date 2026122",
                           "manifest --date", "manifest --bogus"}) {
    const Outcome o = vokday(args);
    EXPECT_EQ(o.code, 2) << args;
  }
  EXPECT_EQ(vokday("--help").code, 0);

  // A program holding the lock shared, as vok does for its whole run.
  const int fd = ::open("DATA/VOK.LCK", O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(dbase_lock::lock(fd, 0, 0, dbase_lock::Kind::shared, dbase_lock::Wait::none), 0);
  const Outcome refused = vokday("manifest");
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
  // The reports only read the history and run beside the desk.
  EXPECT_EQ(vokday("summary").code, 0);
  EXPECT_EQ(vokday("outstanding").code, 0);
  ::close(fd);
  EXPECT_EQ(slurp("DATA/VOK.DBF"), today);
  EXPECT_EQ(vokday("manifest").code, 0);  // the lock died with its holder

  fs::remove("VOKSYS.DBF");
  EXPECT_EQ(vokday("manifest").code, 2);
}

// The messages name the files as they are found here, a dry run says that
// it changed nothing, and parcels without weight or charges are listed.
TEST_F(VokdayTest, MessagesDryRunAndUnbilledParcels) {
  copy_demo(true);
  const Rows today = read_rows("DATA/VOK.DBF");
  ASSERT_FALSE(today.images.empty());
  const std::string invoice = today.get(0, "INVOICE");
  update_record("DATA/VOK.DBF", 1, {{"WEIGHT", "0"}});  // a cancelled scale
  const std::string before = slurp("DATA/VOK.DBF");
  const Outcome dry = vokday("manifest --dry-run");
  EXPECT_EQ(dry.code, 0) << dry.err;
  EXPECT_EQ(slurp("DATA/VOK.DBF"), before);
  ASSERT_FALSE(dry.out.empty());
  // The last line of the output, after the report's page end.
  const size_t said = dry.out.rfind("Dry run: nothing was changed (");
  ASSERT_NE(said, std::string::npos) << dry.out;
  EXPECT_EQ(dry.out.find('\n', said), dry.out.size() - 1) << dry.out;
  std::set<std::string> carriers;
  for (size_t i = 0; i < today.images.size(); ++i) carriers.insert(today.get(i, "SHIPPED"));
  const std::string counted = std::to_string(today.images.size()) + " parcels in " +
                              std::to_string(carriers.size()) + (carriers.size() == 1 ? " manifest " : " manifests ");
  EXPECT_NE(dry.out.find(counted, said), std::string::npos) << dry.out;
  EXPECT_NE(dry.err.find("parcel " + invoice + " "), std::string::npos) << dry.err;
  EXPECT_NE(dry.err.find("1 parcel without weight or charges"), std::string::npos) << dry.err;

  const std::string data = fs::absolute("DATA").lexically_normal().string();
  const struct {
    const char* name;
    void (*damage)();
    const char* message;  // followed by the real path of the file
    const char* file;
  } cases[] = {
      {"history that is no table", [] { rating_test::write_file("DATA/VOKH.DBF", "not a table"); }, "Cannot read ", "VOKH.DBF"},
      {"no data directory", [] { fs::remove_all("DATA"); }, "Cannot find the data directory ", ""},
  };
  for (const auto& c : cases) {
    c.damage();
    const Outcome o = vokday("manifest");
    EXPECT_EQ(o.code, 2) << c.name;
    EXPECT_NE(o.err.find(c.message + (*c.file ? data + "/" + c.file : data)), std::string::npos)
        << c.name << ": " << o.err;
    EXPECT_EQ(o.err.find('\\'), std::string::npos) << c.name << ": " << o.err;
  }
}

// A journal found at the start: one vokday wrote is played back; one cut
// short, or naming files other than the history's, is refused, with what to
// do, and nothing is changed or renamed.
TEST_F(VokdayTest, JournalsThatAreNotTrusted) {
  copy_demo(true);
  std::vector<std::string> history = {fs::absolute("DATA/VOKH.DBF")};
  for (const char* x : {"VOKHID", "VOKHNME", "VOKHZIP", "VOKHINV", "VOKHDTE"})
    history.push_back(fs::absolute(std::string("DATA/") + x + ".NDX"));
  const auto begun = [](std::vector<std::string> files) {
    DbJournal* j = nullptr;
    ASSERT_EQ(jnl_begin(fs::absolute("DATA/VOKDAY.JNL"), files, {}, &j), 0);
    jnl_abandon(j);
  };
  std::string good;
  begun(history);
  good = slurp("DATA/VOKDAY.JNL");
  fs::remove("DATA/VOKDAY.JNL");
  std::vector<std::string> with_today = history;
  with_today.push_back(fs::absolute("DATA/VOK.DBF"));

  const struct {
    const char* name;
    std::function<void()> write;
    int code;
    const char* says;
  } cases[] = {
      {"written by vokday", [&] { begun(history); }, 0, "has been undone"},
      {"cut short", [&] { rating_test::write_file("DATA/VOKDAY.JNL", good.substr(0, good.size() / 2)); }, 2,
       "is damaged or cut short: nothing was changed.  If no day end is running, remove it"},
      {"naming the today table", [&] { begun(with_today); }, 2, "names files other than the history's"},
      {"hand-written renames", [] { rating_test::write_file("DATA/VOKDAY.JNL", "VOKDAY JOURNAL 1\nRENAME DATA\\VOK.DBF DATA\\GONE.DBF\nEND\n"); },
       2, "is damaged or cut short"},
  };
  const std::string today = slurp("DATA/VOK.DBF"), vokh = slurp("DATA/VOKH.DBF");
  for (const auto& c : cases) {
    c.write();
    const Outcome o = vokday("manifest --dry-run");
    EXPECT_EQ(o.code, c.code) << c.name << ": " << o.err;
    EXPECT_NE((o.out + o.err).find(c.says), std::string::npos) << c.name << ": " << o.out << o.err;
    EXPECT_EQ(fs::exists("DATA/VOKDAY.JNL"), c.code != 0) << c.name;
    EXPECT_TRUE(slurp("DATA/VOK.DBF") == today) << c.name;
    EXPECT_TRUE(slurp("DATA/VOKH.DBF") == vokh) << c.name;
    EXPECT_FALSE(fs::exists("DATA/GONE.DBF")) << c.name;
    fs::remove("DATA/VOKDAY.JNL");
  }
}

TEST_F(VokdayTest, VokRefusesToStartDuringADayEnd) {
  copy_demo(true);
  const auto start_vok = [&] {
    return run_headless(bin("vok"), {"T"}, "<SNAP><ENTER>", dir_, {"VOK_MOUSE=off"});
  };
  // A journal left by a day end that did not finish (stopped before it
  // changed anything).
  {
    std::vector<std::string> files = {fs::absolute("DATA/VOKH.DBF")};
    for (const char* x : {"VOKHID", "VOKHNME", "VOKHZIP", "VOKHINV", "VOKHDTE"})
      files.push_back(fs::absolute(std::string("DATA/") + x + ".NDX"));
    DbJournal* j = nullptr;
    ASSERT_EQ(jnl_begin(fs::absolute("DATA/VOKDAY.JNL"), files, {}, &j), 0);
    jnl_abandon(j);
  }
  HeadlessResult r = start_vok();
  EXPECT_EQ(r.exit_code, 1);
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_TRUE(r.snapshots.front().contains("Day-End Not Finished"));
  // vokday undoes it and vok starts again.
  const Outcome undone = vokday("manifest --dry-run");
  EXPECT_EQ(undone.code, 0);
  EXPECT_NE(undone.out.find("has been undone"), std::string::npos) << undone.out;
  EXPECT_FALSE(fs::exists("DATA/VOKDAY.JNL"));
  // A journal that is not one is refused and left alone.
  rating_test::write_file("DATA/VOKDAY.JNL", "VOKDAY JOURNAL 1\nDATE 20261222\nEND\n");
  EXPECT_EQ(vokday("manifest --dry-run").code, 2);
  EXPECT_TRUE(fs::exists("DATA/VOKDAY.JNL"));
  fs::remove("DATA/VOKDAY.JNL");

  // A day end running: its exclusive lock.
  const int fd = ::open("DATA/VOK.LCK", O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(dbase_lock::lock(fd, 0, 0, dbase_lock::Kind::exclusive, dbase_lock::Wait::none), 0);
  r = start_vok();
  EXPECT_EQ(r.exit_code, 1);
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_TRUE(r.snapshots.front().contains("Day-End Not Finished"));
  ::close(fd);
  r = start_vok();
  EXPECT_NE(r.exit_code, 1);
  EXPECT_FALSE(r.last().contains("Day-End Not Finished"));
}

// A date `days` before today as YYYYMMDD.
std::string days_ago(int days) {
  const std::time_t t = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
  return buf;
}

std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
  std::vector<CsvRow> rows;
  EXPECT_EQ(csv_parse(text, rows), "");
  return rows;
}

TEST_F(VokdayTest, OutstandingReceipts) {
  copy_demo(true);
  // Two unpaid COD parcels whose ages the test sets.
  update_record("DATA/VOKH.DBF", 1, {{"MANIF_DATE", days_ago(40)}, {"COD_AMOUNT", "12.34"}, {"COD_PAID", "N"},
                                     {"AOD", "N"}, {"CALLTAG", "N"}, {"SHIPPED", "CAN"}});
  update_record("DATA/VOKH.DBF", 2, {{"MANIF_DATE", days_ago(10)}, {"COD_AMOUNT", "5"}, {"COD_PAID", "N"},
                                     {"AOD", "N"}, {"CALLTAG", "N"}, {"SHIPPED", "CAN"}});
  const Rows h = read_rows("DATA/VOKH.DBF");
  std::map<std::string, int> count;
  double cod_sum = 0;
  for (size_t i = 0; i < h.images.size(); ++i) {
    if (h.deleted[i]) continue;
    const double cod = std::atof(h.get(i, "COD_AMOUNT").c_str());
    if (cod > 0 && h.get(i, "COD_PAID") != "Y") {
      ++count["COD"];
      cod_sum += cod;
    }
    if (h.get(i, "AOD") == "Y" && h.get(i, "AOD_RECEIV") != "Y") ++count["AOD"];
    if (h.get(i, "CALLTAG") == "Y" && h.get(i, "CT_RECEIVE") != "Y") ++count["CALLTAG"];
  }
  const Outcome all = vokday("outstanding --csv");
  ASSERT_EQ(all.code, 0) << all.err;
  const auto rows = csv_rows(all.out);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], (CsvRow{"invoice", "kind", "manif_date", "days", "amount", "carrier", "name"}));
  std::map<std::string, int> got;
  double got_sum = 0;
  long last_days = 1L << 30;
  for (size_t i = 1; i < rows.size(); ++i) {
    ++got[rows[i][1]];
    if (rows[i][1] == "COD") got_sum += std::atof(rows[i][4].c_str());
    else EXPECT_EQ(rows[i][4], "");
    EXPECT_LE(std::stol(rows[i][3]), last_days) << "oldest first";
    last_days = std::stol(rows[i][3]);
  }
  EXPECT_EQ(got, count);
  EXPECT_NEAR(got_sum, cod_sum, 0.005);
  char total[64];
  std::snprintf(total, sizeof total, "COD      %d outstanding, %.2f to collect", count["COD"], cod_sum);
  EXPECT_NE(vokday("outstanding").out.find(total), std::string::npos);

  // Only CAN's, and only those older than 30 days: the first parcel, not the second.
  const std::string first = h.get(0, "INVOICE"), second = h.get(1, "INVOICE");
  const auto find = [](const std::vector<CsvRow>& rows, const std::string& invoice) -> const CsvRow* {
    for (const CsvRow& r : rows)
      if (r[0] == invoice) return &r;
    return nullptr;
  };
  const auto can = csv_rows(vokday("outstanding --carrier can --older 30 --csv").out);
  for (size_t i = 1; i < can.size(); ++i) {
    EXPECT_EQ(can[i][5], "CAN");
    EXPECT_GT(std::stol(can[i][3]), 30);
  }
  const CsvRow* old_one = find(can, first);
  ASSERT_NE(old_one, nullptr);
  EXPECT_EQ((*old_one)[1], "COD");
  EXPECT_EQ((*old_one)[2], days_ago(40));
  EXPECT_EQ((*old_one)[3], "40");
  EXPECT_EQ((*old_one)[4], "12.34");
  EXPECT_EQ(find(can, second), nullptr);
  const auto recent = csv_rows(vokday("outstanding --carrier CAN --older 5 --csv").out);
  ASSERT_NE(find(recent, second), nullptr);
  EXPECT_EQ((*find(recent, second))[3], "10");
  EXPECT_EQ(vokday("outstanding --older soon").code, 2);
}

TEST_F(VokdayTest, SummaryPerDateAndCarrier) {
  copy_demo(true);
  const Rows h = read_rows("DATA/VOKH.DBF");
  struct Sum {
    int parcels = 0;
    long weight = 0;
    double charges = 0, cost = 0;
  };
  std::map<std::pair<std::string, std::string>, Sum> want;
  for (size_t i = 0; i < h.images.size(); ++i) {
    const std::string date = h.get(i, "MANIF_DATE");
    if (h.deleted[i] || date < "20261101" || date > "20261130") continue;
    Sum& s = want[{date, h.get(i, "SHIPPED")}];
    ++s.parcels;
    s.weight += std::atol(h.get(i, "WEIGHT").c_str());
    s.charges += std::atof(h.get(i, "T_CHARGES").c_str());
    s.cost += std::atof(h.get(i, "T_COST").c_str());
  }
  ASSERT_FALSE(want.empty());
  const Outcome o = vokday("summary --from 20261101 --to 20261130 --csv");
  ASSERT_EQ(o.code, 0) << o.err;
  const auto rows = csv_rows(o.out);
  ASSERT_EQ(rows.size(), want.size() + 1);
  EXPECT_EQ(rows[0], (CsvRow{"date", "carrier", "parcels", "weight", "charges", "cost", "margin"}));
  size_t i = 1;
  for (const auto& [key, s] : want) {
    const CsvRow& r = rows[i++];
    EXPECT_EQ(r[0], key.first);
    EXPECT_EQ(r[1], key.second);
    EXPECT_EQ(std::stoi(r[2]), s.parcels) << key.first;
    EXPECT_EQ(std::stol(r[3]), s.weight) << key.first;
    EXPECT_NEAR(std::stod(r[4]), s.charges, 0.005) << key.first;
    EXPECT_NEAR(std::stod(r[5]), s.cost, 0.005) << key.first;
    EXPECT_NEAR(std::stod(r[6]), s.charges - s.cost, 0.006) << key.first;
  }
  const Outcome plain = vokday("summary");
  EXPECT_NE(plain.out.find("\nTotal  "), std::string::npos) << plain.out;
  EXPECT_EQ(vokday("summary --from 20261131").code, 2);
}

// A today table of thousands of parcels on the demo installation with a
// history of 100,000 parcels (so that the day's keys split index pages all
// through the five indexes), kept in `base` so that every killed day end
// starts from the same files.
class KilledDayEndTest : public VokdayTest {
 protected:
  void SetUp() override {
    VokdayTest::SetUp();
    copy_demo(true);
    const Rows demo = read_rows("DATA/VOK.DBF");
    {
      DbTable t;
      ASSERT_EQ(t.open("DATA/VOK.DBF"), 0);
      for (int n = 0; n < 3000; ++n) {
        std::string image = demo.images[static_cast<size_t>(n) % demo.images.size()];
        const std::string invoice = "K" + std::to_string(100000 + n);
        put_field("INVOICE", 'l', invoice.c_str(), t.fields(), image.data());
        ASSERT_EQ(t.append(image.data()), 0);
      }
    }
    grow_history(100000);
    for (size_t i = 0; i < demo.images.size(); ++i) invoices_.insert(demo.get(i, "INVOICE"));
    for (int n = 0; n < 3000; ++n) invoices_.insert("K" + std::to_string(100000 + n));
    base_ = dir_ + "/base";
    fs::create_directory(base_);
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path() != base_) fs::copy(e.path(), base_ / e.path().filename(), fs::copy_options::recursive);
    history_before_ = read_rows("DATA/VOKH.DBF").images.size();
  }

  // Appends `n` parcels of spread keys to the history and builds its five
  // indexes afresh.
  void grow_history(int n) {
    const Rows h = read_rows("DATA/VOKH.DBF");
    ASSERT_FALSE(h.images.empty());
    {
      DbTable t;
      ASSERT_EQ(t.open("DATA/VOKH.DBF"), 0);
      for (int i = 0; i < n; ++i) {
        std::string image = h.images[static_cast<size_t>(i) % h.images.size()];
        put_spread_fields(t, static_cast<uint32_t>(i),
                          {{"INVOICE", "H%09u", 1000000000u}, {"NAME", "CONSIGNEE %05u", 40000u},
                           {"CUSTID", "C%07u", 9000u}, {"ZIP", "%05u", 99999u}, {"MANIF_DATE", nullptr, 0}},
                          image.data());
        ASSERT_EQ(t.append(image.data()), 0);
      }
    }
    for (const std::string& x : paths_.history_index) fs::remove(dos_path(x));
    ASSERT_EQ(desk_build_indexes(paths_, DeskRole::history), DESK_OK);
  }

  const DataPaths paths_ = data_paths("DATA");

  // A fresh copy of `base` as the current directory.
  void fresh_run_folder() {
    const std::string work = dir_ + "/run";
    fs::current_path(dir_);
    fs::remove_all(work);
    fs::create_directory(work);
    for (const auto& e : fs::directory_iterator(base_))
      fs::copy(e.path(), work + "/" + e.path().filename().string(), fs::copy_options::recursive);
    fs::current_path(work);
  }

  // Starts `vokday manifest` in the current directory, stopping itself at
  // `stop_at` when one is given, killing itself at its write `kill_at`
  // when that is above 0.
  static pid_t start_manifest(const char* stop_at, int kill_at = 0) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      if (stop_at != nullptr) ::setenv("VOKDAY_STOP_AT", stop_at, 1);
      if (kill_at > 0) ::setenv("VOK_KILL_AT_WRITE", std::to_string(kill_at).c_str(), 1);
      const std::string exe = bin("vokday");
      execl(exe.c_str(), exe.c_str(), "manifest", "--date", "20261222", static_cast<char*>(nullptr));
      _exit(98);
    }
    return pid;
  }
  // Runs a day end until it stops at `step`, then kills it there.  False
  // when it never reached the step.
  static bool kill_at(const char* step) {
    const pid_t pid = start_manifest(step);
    int status = 0;
    waitpid(pid, &status, WUNTRACED);
    const bool stopped = WIFSTOPPED(status);
    kill(pid, SIGKILL);
    if (stopped) waitpid(pid, &status, 0);
    return stopped;
  }

  // The files as a reader that does not replay the journal sees them: every
  // parcel in the today table or in the history and none twice in the
  // history; a parcel in both only while the journal names the day end, and
  // then vok refuses to start.
  void check_between(const std::string& when) {
    const Rows t = read_rows("DATA/VOK.DBF"), h = read_rows("DATA/VOKH.DBF");
    std::set<std::string> today;
    for (size_t i = 0; i < t.images.size(); ++i) today.insert(t.get(i, "INVOICE"));
    std::map<std::string, int> history;
    for (size_t i = history_before_; i < h.images.size(); ++i) ++history[h.get(i, "INVOICE")];
    int neither = 0, both = 0, twice = 0;
    for (const std::string& inv : invoices_) {
      const bool in_today = today.count(inv) > 0, in_history = history.count(inv) > 0;
      neither += !in_today && !in_history;
      both += in_today && in_history;
    }
    for (const auto& entry : history) twice += entry.second > 1;
    EXPECT_EQ(neither, 0) << when;
    EXPECT_EQ(twice, 0) << when;
    if (!fs::exists("DATA/VOKDAY.JNL")) {
      EXPECT_EQ(both, 0) << when;
      return;
    }
    const HeadlessResult vok = run_headless(bin("vok"), {"T"}, "<SNAP><ENTER>", fs::current_path().string(),
                                            {"VOK_MOUSE=off"});
    EXPECT_EQ(vok.exit_code, 1) << when;
    EXPECT_TRUE(!vok.snapshots.empty() && vok.snapshots.front().contains("Day-End Not Finished")) << when;
  }

  // After a day end that ran to its end: the today table empty, every
  // parcel once in the history, the indexes sound, no journal or work file.
  void check_finished(const std::string& when, bool with_indexes) {
    EXPECT_TRUE(read_rows("DATA/VOK.DBF").images.empty()) << when;
    const Rows h = read_rows("DATA/VOKH.DBF");
    std::map<std::string, int> seen;
    for (size_t i = history_before_; i < h.images.size(); ++i) ++seen[h.get(i, "INVOICE")];
    EXPECT_EQ(seen.size(), invoices_.size()) << when;
    int wrong = 0;
    for (const std::string& inv : invoices_) wrong += seen[inv] != 1;
    EXPECT_EQ(wrong, 0) << when;
    EXPECT_FALSE(fs::exists("DATA/VOKDAY.JNL")) << when;
    for (const auto& e : fs::directory_iterator("DATA"))
      EXPECT_NE(e.path().string().back(), '$') << when << ": " << e.path();
    if (with_indexes) {
      EXPECT_TRUE(indexes_check()) << when;
    }
  }

  std::set<std::string> invoices_;
  std::string base_;
  size_t history_before_ = 0;
};

// Kills at every step of a day end (the journal's writes among them), and
// again at a later step of the run that finishes or undoes it.
TEST_F(KilledDayEndTest, KilledAtEveryStep) {
  const std::vector<std::string> steps = {
      "journal",        "journal-write2", "history",        "journal-write3",
      "journal-write4", "journal-write5", "journal-write6", "journal-write7", "indexes",
      "journal-write8", "commit",         "today",          "end"};
  for (size_t s = 0; s < steps.size(); ++s) {
    const std::string& step = steps[s];
    fresh_run_folder();
    ASSERT_TRUE(kill_at(step.c_str())) << step;
    // The journal names the day end from its header on to the end.
    EXPECT_EQ(fs::exists("DATA/VOKDAY.JNL"), step != "end") << step;
    check_between("killed at " + step);
    if (fs::exists("DATA/VOKDAY.JNL")) {
      // The run that finishes or undoes it, killed two steps further on.
      const std::string later = s + 2 < steps.size() - 1 ? steps[s + 2] : "end";
      ASSERT_TRUE(kill_at(later.c_str())) << step << " then " << later;
      check_between("killed at " + step + ", then at " + later);
    }
    const Outcome again = vokday("manifest --date 20261222");
    EXPECT_EQ(again.code, 0) << step << ": " << again.err;
    check_finished("killed at " + step, s % 4 == 0);
    if (HasFailure()) break;
  }
}

// Kills at write after write of a day end and of the runs that recover
// from it (every write of the first ones, then a spread over the rest).
TEST_F(KilledDayEndTest, KilledAtEveryWrite) {
  int writes = 0;
  for (int at = 1; at < 100000; at += at < 40 ? 1 : 37) {
    fresh_run_folder();
    const pid_t pid = start_manifest(nullptr, at);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << "write " << at;
      check_finished("ran through (write " + std::to_string(at) + ")", true);
      writes = at;
      break;
    }
    check_between("killed at write " + std::to_string(at));
    // The recovery itself killed part way, then run to its end.
    if (fs::exists("DATA/VOKDAY.JNL")) {
      const pid_t again = start_manifest(nullptr, 1 + at % 7);
      waitpid(again, &status, 0);
      check_between("killed at write " + std::to_string(at) + ", then in its recovery");
    }
    const Outcome again = vokday("manifest --date 20261222");
    EXPECT_EQ(again.code, 0) << "write " << at << ": " << again.err;
    check_finished("killed at write " + std::to_string(at), at % 5 == 0);
    if (HasFailure()) break;
  }
  EXPECT_GT(writes, 100) << "the day end ran through before the kills covered it";
}

// The indexes a day end leaves are those that adding the day's keys one by
// one gives: each key added to the indexes as they stand, closed after
// each, without the page cache.
TEST_F(KilledDayEndTest, IndexesAsAddingTheKeysOneByOne) {
  fresh_run_folder();
  ASSERT_EQ(vokday("manifest --date 20261222").code, 0);
  const std::string done = fs::current_path();
  fresh_run_folder();
  // The same records appended (taken from the day end's history), then
  // their keys one at a time.
  {
    const Rows after = read_rows(done + "/DATA/VOKH.DBF");
    DbTable t;
    ASSERT_EQ(t.open("DATA/VOKH.DBF"), 0);
    for (size_t i = history_before_; i < after.images.size(); ++i) ASSERT_EQ(t.append(after.images[i].data()), 0);
  }
  const int old_cache = ndx_cache_pages(0);
  DbTable t;
  ASSERT_EQ(t.open("DATA/VOKH.DBF"), 0);
  std::vector<char> image = t.blank_image();
  for (uint32_t r = static_cast<uint32_t>(history_before_) + 1; r <= t.count(); ++r) {
    uint8_t deleted = 0;
    ASSERT_EQ(t.read(r, image.data(), &deleted), 0);
    DbIndex x[5];
    for (int i = 0; i < 5; ++i) ASSERT_EQ(desk_open_index(paths_, DeskRole::history, i, &x[i]), DESK_OK);
    ASSERT_EQ(desk_add_keys(t, DeskRole::history, x, image.data(), r), DESK_OK);
    for (DbIndex& i : x) ASSERT_EQ(i.close(), 0);
  }
  ndx_cache_pages(old_cache);
  for (const std::string& x : paths_.history_index) {
    const std::string name = dos_path(x);
    EXPECT_TRUE(slurp(name) == slurp(done + "/" + name)) << name;
    EXPECT_GT(fs::file_size(name), 100u * 1024u) << name;
  }
}

// Kills at random moments spread over the time a whole day end takes here.
TEST_F(KilledDayEndTest, KilledAtRandomMoments) {
  fresh_run_folder();
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(vokday("manifest --date 20261222").code, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  std::mt19937 random(20261222);
  for (int round = 0; round < 50; ++round) {
    fresh_run_folder();
    const pid_t pid = start_manifest(nullptr);
    ASSERT_GE(pid, 0);
    // Every other kill falls in the last third, where the day end commits.
    const long span = whole.count() + 1;
    const long delay = round % 2 ? static_cast<long>(random() % span) : span * 2 / 3 + static_cast<long>(random() % (span / 2));
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    check_between("round " + std::to_string(round));
    const Outcome again = vokday("manifest --date 20261222");
    EXPECT_EQ(again.code, 0) << "round " << round << ": " << again.err;
    check_finished("round " + std::to_string(round), round % 10 == 0);
    if (HasFailure()) break;
  }
}

}  // namespace
