// Void, restore and the pack at the end of a run, through the menus as the
// operator uses them; and a pack stopped by SIGKILL at random moments.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "shell/tests/vok_support.h"

namespace vok_test {
namespace {

using Pack = Installation;

std::string invoice_of(uint32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "P%08u", n);
  return text;
}

std::vector<std::string> without(std::vector<std::string> v, size_t i) {
  v.erase(v.begin() + static_cast<long>(i));
  return v;
}

// Invoices of the today table in index order are also their record order
// in the demo, so the second one found is record 2.
TEST_F(Pack, VoidedParcelIsRemovedAndTheIndexRebuilt) {
  const std::vector<std::string> before = column(data("VOK.DBF"), "INVOICE", 13);
  ASSERT_GE(before.size(), 5u);
  HeadlessResult r = vok({"T"}, "f n q d <SNAP><ENTER> q");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_EQ(box_message(r.snapshots[0]), "Delete Parcel?");
  EXPECT_EQ(column(data("VOK.DBF"), "INVOICE", 13), without(before, 1));
  EXPECT_TRUE(index_matches(data("VOK.NDX"), data("VOK.DBF"), "INVOICE"));
  EXPECT_FALSE(fs::exists(data("VOKPACK.DBF")));
}

// A parcel voided and restored in the same run still packs: nothing goes,
// the index is made again.
TEST_F(Pack, VoidAndRestoreStillPacks) {
  const std::vector<std::string> before = column(data("VOK.DBF"), "INVOICE", 13);
  fs::remove(data("VOK.NDX"));
  ASSERT_EQ(vok({"T"}, "q").exit_code, 0);  // the index is made at start
  const auto made = fs::last_write_time(data("VOK.NDX"));
  fs::last_write_time(data("VOK.NDX"), made - std::chrono::hours(1));
  HeadlessResult r = vok({"T"}, "f q d <ENTER> u <SNAP><ENTER> q");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_EQ(box_message(r.snapshots[0]), "Un-Delete This?");
  EXPECT_EQ(column(data("VOK.DBF"), "INVOICE", 13), before);
  EXPECT_GT(fs::last_write_time(data("VOK.NDX")), made - std::chrono::hours(1));
  EXPECT_TRUE(index_matches(data("VOK.NDX"), data("VOK.DBF"), "INVOICE"));
}

// Voiding an already void record asks nothing, and so does restoring a
// record that is not void; a refused question voids nothing and packs
// nothing.
TEST_F(Pack, QuestionsOnlyWhenTheyChangeSomething) {
  const std::vector<std::string> before = column(data("VOK.DBF"), "INVOICE", 13);
  HeadlessResult r = vok({"T"}, "f q u <SNAP> d <SNAP><ESC> q");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.snapshots.size(), 2u);
  EXPECT_EQ(box_message(r.snapshots[0]), "");
  EXPECT_EQ(box_message(r.snapshots[1]), "Delete Parcel?");
  EXPECT_EQ(column(data("VOK.DBF"), "INVOICE", 13), before);
}

// A pack that cannot make its work table ends with its message and leaves
// the table and its index as they were, the void record still in it.
TEST_F(Pack, FailedPackLeavesTheTable) {
  fs::create_directory(data("VOKPACK.DBF"));
  const std::string table = read_file(data("VOK.DBF"));
  HeadlessResult r = vok({"T"}, "f q d <ENTER> q <SNAP><ENTER>");
  EXPECT_EQ(r.exit_code, 1) << r.output;
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_EQ(box_message(r.snapshots[0]), "Can't Create TEMP");
  const std::vector<std::string> invoices = column(data("VOK.DBF"), "INVOICE", 13);
  ASSERT_FALSE(invoices.empty());
  EXPECT_EQ(invoices[0][0], '*');
  EXPECT_EQ(read_file(data("VOK.DBF")).size(), table.size());
  EXPECT_TRUE(index_matches(data("VOK.NDX"), data("VOK.DBF"), "INVOICE"));
}

// A day-input exchange on a hard disk runs in \VOK, away from where vok was
// started; a customer voided in it is packed away after the answer, with
// the template and the data directory of \VOK.
TEST_F(Pack, AfterADayInputExchange) {
  const std::string drive = root + "/c";
  fs::create_directory(drive);
  fs::rename(dir, drive + "/VOK");
  dir = drive + "/VOK";
  const std::string elsewhere = drive + "/WORK";
  fs::create_directory(elsewhere);
  ASSERT_TRUE(write_file(path("VOKDAY.IN"), "a parcel\n"));
  const std::vector<std::string> before = column(data("VOKC.DBF"), "CUSTID", 12);
  HeadlessResult r =
      vok({"C"}, "f q d <ENTER> a <ESC> <SNAP>", {"VOK_DRIVE=C", "VOK_DRIVE_C=" + drive}, elsewhere);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(r.snapshots.empty()) << "a message at the end: " << box_message(r.last());
  EXPECT_EQ(read_file(path("VOKDAY.OUT")), "   0.00\n");
  EXPECT_EQ(column(data("VOKC.DBF"), "CUSTID", 12), without(before, 0));
  EXPECT_TRUE(index_matches(data("VOKC.NDX"), data("VOKC.DBF"), "CUSTID"));
  EXPECT_FALSE(fs::exists(elsewhere + "/DATA"));
}

// The history browse voids records, but the history is never packed.
TEST_F(Pack, HistoryNeverPacks) {
  auto voids = [](const std::vector<std::string>& v) {
    return std::count_if(v.begin(), v.end(), [](const std::string& s) { return s[0] == '*'; });
  };
  const std::vector<std::string> before = column(data("VOKH.DBF"), "INVOICE", 13);
  HeadlessResult r = vok({"H"}, "d <ENTER> q");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const std::vector<std::string> after = column(data("VOKH.DBF"), "INVOICE", 13);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(voids(after), voids(before) + 1);
}

// A today table of many parcels, one voided in the run, packed at its end
// while a SIGKILL stops the run at a random moment: the table is always
// the old one or the packed one, whole, and the next start gives it an
// index that matches.
TEST_F(Pack, KilledAtRandomMomentsLeavesAWholeTable) {
  constexpr uint32_t kParcels = 20000;
  {
    fs::remove(data("VOK.DBF"));
    fs::remove(data("VOK.NDX"));
    fs::copy_file(path("VOKSTR.DBF"), data("VOK.DBF"));
    DbTable t;
    ASSERT_EQ(t.open(data("VOK.DBF").c_str()), 0);
    std::vector<char> image = t.blank_image();
    for (uint32_t i = 1; i <= kParcels; ++i) {
      t.put("INVOICE", 'l', invoice_of(i).c_str(), image.data());
      ASSERT_EQ(db_append(t.handle(), i, image.data()), 0);
    }
    ASSERT_EQ(t.close(), 0);
  }
  ASSERT_EQ(vok({"T"}, "q").exit_code, 0);  // indexes the table
  const std::string saved = root + "/saved";
  fs::create_directory(saved);
  fs::copy_file(data("VOK.DBF"), saved + "/VOK.DBF");
  fs::copy_file(data("VOK.NDX"), saved + "/VOK.NDX");
  const std::string keys = root + "/keys";
  ASSERT_TRUE(write_file(keys, "f q d <ENTER> q"));

  auto start = [&]() {
    const pid_t pid = fork();
    if (pid == 0) {
      if (::chdir(dir.c_str()) != 0) _exit(126);
      setenv("VOK_DISPLAY", "headless", 1);
      setenv("VOK_KEYS", keys.c_str(), 1);
      setenv("VOK_MOUSE", "off", 1);
      const std::string program = bin("vok");
      execl(program.c_str(), program.c_str(), "T", static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  };
  // How long a whole run takes, to spread the kills over it.
  const auto t0 = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(start(), &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - t0);
  ASSERT_EQ(records(data("VOK.DBF")), kParcels - 1);

  std::mt19937 random(20261223);
  std::uniform_int_distribution<long> moment(0, whole.count());
  int old_tables = 0, new_tables = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::copy_file(saved + "/VOK.DBF", data("VOK.DBF"), fs::copy_options::overwrite_existing);
    fs::copy_file(saved + "/VOK.NDX", data("VOK.NDX"), fs::copy_options::overwrite_existing);
    const pid_t pid = start();
    usleep(static_cast<useconds_t>(moment(random)));
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);

    const std::vector<std::string> invoices = column(data("VOK.DBF"), "INVOICE", 13);
    if (invoices.size() == kParcels) {
      ++old_tables;
      for (uint32_t i = 0; i < kParcels; i += 997) {
        const std::string& invoice = invoices[i];
        ASSERT_EQ(invoice.substr(invoice[0] == '*' ? 1 : 0), invoice_of(i + 1));
      }
    } else {
      ASSERT_EQ(invoices.size(), kParcels - 1);
      ++new_tables;
      for (uint32_t i = 0; i < kParcels - 1; i += 997) ASSERT_EQ(invoices[i], invoice_of(i + 2));
      EXPECT_EQ(invoices.back(), invoice_of(kParcels));
    }
    ASSERT_EQ(vok({"T"}, "q").exit_code, 0);
    ASSERT_TRUE(index_matches(data("VOK.NDX"), data("VOK.DBF"), "INVOICE"));
  }
  // Both outcomes come up over the rounds.
  EXPECT_GT(old_tables, 0);
  EXPECT_GT(new_tables, 0);
}

}  // namespace
}  // namespace vok_test
