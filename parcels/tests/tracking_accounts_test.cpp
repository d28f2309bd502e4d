// Tracking numbers generated from the desk's tracking accounts: a thousand
// numbers taken by four desks at once are all distinct and all valid, and
// carriers without an account, unknown schemes and a held lock give their
// results.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "dbase/dbase.h"
#include "dbase/lock.h"
#include "dbase/table_face.h"
#include "parcels/tracking_accounts.h"
#include "tests/support/scratch_dir.h"
#include "tracking/tracking.h"

namespace {

// Fixture with an accounts table of its own in a scratch directory. add_account() and
// next_serial() open the table for themselves, so a test can watch the stored serial while
// next_tracker() works on the same file.
class TrackingAccounts : public ScratchDirTest {
 protected:
  TrackingAccounts() : ScratchDirTest("/tmp/vok_accounts_XXXXXX") {}
  void SetUp() override {
    ScratchDirTest::SetUp();
    ASSERT_EQ(create_tracking_accounts(kTrackingAccountsName), 0);
    ASSERT_EQ(create_tracking_accounts(kTrackingAccountsName), 0);  // there already: kept
  }
  void add_account(const char* carrier, const char* scheme, const char* account, const char* service,
                   const char* next) {
    DbTable t;
    ASSERT_EQ(t.open(kTrackingAccountsName), 0);
    std::vector<char> image = t.blank_image();
    // The text fields go to the left of their width and the serial to the right.
    t.put("SHIPPED", 'l', carrier, image.data());
    t.put("SCHEME", 'l', scheme, image.data());
    t.put("ACCOUNT", 'l', account, image.data());
    t.put("SERVICE", 'l', service, image.data());
    t.put("NEXT_SER", 'r', next, image.data());
    ASSERT_EQ(t.append(image.data()), 0);
    ASSERT_EQ(t.close(), 0);
  }
  // Gives the stored next serial of the first record whose code begins with `carrier`, or "" when
  // none does. The prefix match lets a code have blanks after it.
  std::string next_serial(const char* carrier) {
    DbTable t;
    EXPECT_EQ(t.open(kTrackingAccountsName), 0);
    std::vector<char> image = t.blank_image();
    for (uint32_t r = 1; r <= t.count(); ++r) {
      uint8_t deleted;
      t.read(r, image.data(), &deleted);
      char code[8], next[16];
      t.get("SHIPPED", 3, code, image.data());
      t.get("NEXT_SER", 10, next, image.data());
      if (std::string(code).find(carrier) == 0) return next;
    }
    return "";
  }
};

TEST_F(TrackingAccounts, FourDesksTakeAThousandDistinctValidNumbers) {
  // Stands before the UPS account, so the search must pass it, and its serial must still be 1 at
  // the end.
  add_account("RPS", "FedEx Ground", "", "", "1");
  add_account("UPS", "UPS", "4R7112", "03", "1000");
  constexpr int kDesks = 4, kEach = 250;
  // Room for a loaded machine: a desk that gave up on the lock would miss a
  // number, which is not what this looks at.
  const int old_wait = dbase_lock::lock_wait_ms(120000);
  std::vector<pid_t> desks;
  for (int d = 0; d < kDesks; ++d) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child must leave through _exit(): returning would carry on with the test run in a second
    // process.
    if (pid == 0) {
      std::ofstream out("numbers." + std::to_string(d));
      // An EXPECT failing in the child wouldn't reach the parent's results, so failures travel in
      // the exit status.
      int failures = 0;
      for (int i = 0; i < kEach; ++i) {
        std::string number;
        if (next_tracker(kTrackingAccountsName, "UPS", number) == kTrackerGiven) out << number << "\n";
        else ++failures;
      }
      // _exit() runs no destructors, so the numbers still in the buffer have to be written out
      // here.
      out.close();
      _exit(failures == 0 ? 0 : 1);
    }
    desks.push_back(pid);
  }
  for (pid_t pid : desks) {
    int status = 0;
    // The desks must have ended before their files are read.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  dbase_lock::lock_wait_ms(old_wait);
  std::set<std::string> numbers;
  std::string args;
  for (int d = 0; d < kDesks; ++d) {
    std::ifstream in("numbers." + std::to_string(d));
    for (std::string line; std::getline(in, line);) {
      // insert() reports false for a number already in the set, whichever desk took it.
      EXPECT_TRUE(numbers.insert(line).second) << "given twice: " << line;
      args += " " + line;
    }
  }
  EXPECT_EQ(numbers.size(), static_cast<size_t>(kDesks * kEach));
  // From 1000 to 2000: a thousand numbers moved the serial by exactly a thousand.
  EXPECT_EQ(next_serial("UPS"), std::to_string(1000 + kDesks * kEach));
  EXPECT_EQ(next_serial("RPS"), "1");
  // Every number valid by voktrack, as a UPS number of the desk's account.
  const std::string cmd = std::string("'") + VOK_TEST_BIN + "/voktrack' --csv" + args + " > check.csv";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream csv("check.csv");
  std::string line;
  // Skips the heading line, so that rows counts numbers only.
  std::getline(csv, line);
  size_t rows = 0;
  while (std::getline(csv, line)) {
    ++rows;
    // The number begins with the account 4R7112 followed by the service 03.
    EXPECT_NE(line.find(",ups,UPS,Y,4R711203"), std::string::npos) << line;
  }
  EXPECT_EQ(rows, numbers.size());
}

TEST_F(TrackingAccounts, CarriersWithoutAUsableAccount) {
  add_account("UPS", "UPS", "4R7112", "03", "9999999");
  add_account("XYZ", "No Such Scheme", "1", "", "1");
  add_account("ABC", "UPS", "12", "03", "1");  // an account too short for the scheme
  // The order matters: the first UPS case uses up the last serial, and the second depends on that.
  struct Case {
    const char* carrier;
    int result;
  } cases[] = {
      {"UPS", kTrackerGiven},       // the last serial the form holds
      {"UPS", kTrackerFailed},      // then no more fit
      {"CAN", kTrackerNoAccount},
      {"", kTrackerNoAccount},
      {"XYZ", kTrackerFailed},
      {"ABC", kTrackerFailed},
  };
  for (const Case& c : cases) {
    // Filled beforehand to show that a call which gives no number also clears the old one.
    std::string number = "left over";
    EXPECT_EQ(next_tracker(kTrackingAccountsName, c.carrier, number), c.result) << c.carrier;
    EXPECT_EQ(number.empty(), c.result != kTrackerGiven) << c.carrier;
  }
  std::string number;
  // A missing table counts as having no account, not as a failure.
  EXPECT_EQ(next_tracker("NOTHERE.DBF", "UPS", number), kTrackerNoAccount);
}

TEST_F(TrackingAccounts, AHeldHeaderLockIsReportedNotWaitedForEver) {
  add_account("UPS", "UPS", "4R7112", "03", "5");
  // A short wait, so that the refused call returns soon.
  int old_wait = dbase_lock::lock_wait_ms(50);
  TableHandle other;
  ASSERT_EQ(db_open(kTrackingAccountsName, &other), 0);
  // The lock is held through a second handle of this same process, and next_tracker() must still
  // be kept out by it.
  ASSERT_EQ(db_lock_header(other), 0);
  std::string number;
  EXPECT_EQ(next_tracker(kTrackingAccountsName, "UPS", number), kTrackerLocked);
  // A call turned away by the lock must not use up a serial.
  EXPECT_EQ(next_serial("UPS"), "5");
  ASSERT_EQ(db_unlock_header(other), 0);
  // The same call succeeds once the lock is gone, and moves the serial on by one.
  EXPECT_EQ(next_tracker(kTrackingAccountsName, "UPS", number), kTrackerGiven);
  EXPECT_EQ(next_serial("UPS"), "6");
  db_close(other);
  dbase_lock::lock_wait_ms(old_wait);
}

}  // namespace
