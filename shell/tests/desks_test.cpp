// Several desks on one data folder: each desk an installation folder of
// its own whose DATA is a link to the one shared folder, all of them
// headless at once.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dbase/lock.h"
#include "shell/tests/vok_support.h"

namespace vok_test {
namespace {

// One parcel to Rochester NY of 5 pounds with the standard label, as the
// today tests type it.
std::string parcel_keys(const std::string& invoice) {
  return "a " + invoice +
         "<ENTER> <ENTER> <ENTER> JOHN<SPACE>SMITH<ENTER> <ENTER> 1<SPACE>MAIN<SPACE>ST<ENTER> <ENTER>"
         " ROCHESTER<ENTER> ny<ENTER> 14623<ENTER> <ENTER> 5<ENTER> <ENTER> <F5> <ENTER> N<ENTER> N<ENTER>"
         " <ENTER> <ENTER> N<ENTER> Y<ENTER> N<ENTER> N<ENTER> ";
}

// The invoices named on the labels of a printer file ("INVOICE  X"), the
// line complete.
std::vector<std::string> label_invoices(const std::string& printed) {
  std::vector<std::string> out;
  size_t at = 0;
  while ((at = printed.find("INVOICE  ", at)) != std::string::npos) {
    at += 9;
    const size_t end = printed.find('\r', at);
    if (end == std::string::npos) break;
    out.push_back(printed.substr(at, end - at));
  }
  return out;
}

// The size a table's file has with the records its header counts and the
// end-of-file byte after them.
uintmax_t t_size_for(const std::string& table) {
  const std::string bytes = read_file(table);
  if (bytes.size() < 12) return 0;
  auto le = [&](size_t at, int n) {
    uintmax_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v * 256 + static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return v;
  };
  return le(8, 2) + le(4, 4) * le(10, 2) + 1;
}

class Desks : public Installation {
 protected:
  // Desk folders beside the first installation, each sharing its DATA.
  void SetUp() override {
    Installation::SetUp();
    fs::rename(dir + "/DATA", root + "/SHARED");
    fs::create_directory_symlink(root + "/SHARED", dir + "/DATA");
  }
  std::string desk(int n) {
    if (n == 0) return dir;
    const std::string d = root + "/desk" + std::to_string(n);
    if (!fs::exists(d)) {
      fs::create_directory(d);
      for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename() != "DATA") fs::copy(e.path(), d / e.path().filename(), fs::copy_options::recursive);
      fs::create_directory_symlink(root + "/SHARED", d + "/DATA");
    }
    return d;
  }
  std::string shared(const std::string& name) const { return root + "/SHARED/" + name; }
  std::string printer(int n) const { return root + "/printer" + std::to_string(n) + ".out"; }

  HeadlessResult desk_run(int n, const std::string& keys, int timeout = 300) {
    std::vector<std::string> env = {"VOK_MOUSE=off", "VOK_PRINTER=" + printer(n)};
    if (!lock_wait_.empty()) env.push_back("VOK_LOCK_WAIT=" + lock_wait_);
    return run_headless(bin("vok"), {"T"}, keys, desk(n), env, timeout);
  }

  // Desks that outwait one another's locks.  On a loaded machine a store
  // can hold its locks past the usual bound; a desk that gave up would show
  // its message and read its next keys out of step with the script.  Tests
  // of what the locks keep apart use this.
  void patient_desks() { lock_wait_ = "120000"; }
  // Desks that give up on a lock soon: for a lock the test itself holds, the
  // message comes the same after a short wait as after the usual one.
  void hasty_desks() { lock_wait_ = "500"; }

  std::vector<std::string> invoices() const { return column(shared("VOK.DBF"), "INVOICE", 13); }

  // A shell command, run in a desk's folder, that stands still until the
  // test lets that desk go on.
  static std::string wait_command() { return "touch WAITING; while [ ! -e GO ]; do sleep 0.02; done"; }
  // Desk `n`'s scale waits when it is started, so the desk stands inside
  // its form with all it holds until let_go.
  void hold_at_scale(int n) {
    const std::string d = desk(n);
    fs::rename(d + "/SCALE.EXE", d + "/SCALE.BIN");
    write_file(d + "/SCALE.EXE", "#!/bin/sh\n" + wait_command() + "\nexec ./SCALE.BIN \"$@\"\n");
    fs::permissions(d + "/SCALE.EXE", fs::perms::owner_all);
  }
  // Desk `n` started with `keys`, once it stands still.
  std::future<HeadlessResult> start_held(int n, const std::string& keys) {
    auto run = std::async(std::launch::async, [this, n, keys] { return desk_run(n, keys); });
    const std::string marker = desk(n) + "/WAITING";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < until) ::usleep(20 * 1000);
    EXPECT_TRUE(fs::exists(marker)) << "desk " << n << " did not come to its wait";
    return run;
  }
  void let_go(int n) { write_file(desk(n) + "/GO", ""); }

  // Desk `n` started headless with the keys of `key_file`, in a process
  // group of its own; its process id.
  pid_t spawn(int n, const std::string& key_file) {
    const std::string d = desk(n);
    const std::string vok = bin("vok"), print = printer(n);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      ::setenv("VOK_DISPLAY", "headless", 1);
      ::setenv("VOK_KEYS", key_file.c_str(), 1);
      ::setenv("VOK_SNAPSHOT", "/dev/null", 1);
      ::setenv("VOK_MOUSE", "off", 1);
      ::setenv("VOK_PRINTER", print.c_str(), 1);
      if (!lock_wait_.empty()) ::setenv("VOK_LOCK_WAIT", lock_wait_.c_str(), 1);
      ::unsetenv("VOK_SHARED");
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      if (::chdir(d.c_str()) != 0) ::_exit(126);
      ::execl(vok.c_str(), vok.c_str(), "T", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }

  // A program of the system run in desk `n`'s folder: its exit code.
  int tool(int n, const std::string& command) {
    const std::string cmd = "cd '" + desk(n) + "' && " + command + " >'" + root + "/tool.out' 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string lock_wait_;  // VOK_LOCK_WAIT for the desks, empty: the usual bound
};

TEST_F(Desks, FourDesksEnterParcelsAtOnceAndLoseNone) {
  constexpr int kDesks = 4, kEach = 100;
  patient_desks();
  const size_t before = invoices().size();
  for (int d = 0; d < kDesks; ++d) desk(d);
  std::vector<std::future<HeadlessResult>> runs;
  for (int d = 0; d < kDesks; ++d) {
    std::string keys;
    for (int i = 0; i < kEach; ++i) keys += parcel_keys("D" + std::to_string(d) + "-" + std::to_string(i));
    runs.push_back(std::async(std::launch::async, [this, d, keys] { return desk_run(d, keys + "q", 300); }));
  }
  for (int d = 0; d < kDesks; ++d) {
    HeadlessResult r = runs[static_cast<size_t>(d)].get();
    EXPECT_EQ(r.exit_code, 0) << "desk " << d << ": " << r.output << r.last().text();
  }
  const std::vector<std::string> stored = invoices();
  EXPECT_EQ(stored.size(), before + kDesks * kEach);
  std::map<std::string, int> times;
  for (const std::string& inv : stored) ++times[inv];
  for (int d = 0; d < kDesks; ++d) {
    std::vector<std::string> expected;
    for (int i = 0; i < kEach; ++i) {
      const std::string inv = "D" + std::to_string(d) + "-" + std::to_string(i);
      EXPECT_EQ(times[inv], 1) << inv;
      expected.push_back(inv);
    }
    // Each desk's labels are those of its own parcels, in its order.
    EXPECT_EQ(label_invoices(read_file(printer(d))), expected) << "desk " << d;
  }
  EXPECT_TRUE(index_matches(shared("VOK.NDX"), shared("VOK.DBF"), "INVOICE"));
}

TEST_F(Desks, DesksKilledAtRandomMomentsLoseNoPrintedParcel) {
  constexpr int kDesks = 4, kEach = 40, kRounds = 3;
  // VOK_TEST_SEED replays the kill moments of a failed run.
  const char* replay = std::getenv("VOK_TEST_SEED");
  const unsigned seed =
      replay ? static_cast<unsigned>(std::strtoul(replay, nullptr, 10)) : static_cast<unsigned>(std::random_device{}());
  SCOPED_TRACE("VOK_TEST_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  patient_desks();
  const size_t before = invoices().size();
  for (int d = 0; d < kDesks; ++d) desk(d);
  for (int round = 0; round < kRounds; ++round) {
    std::vector<pid_t> pids;
    for (int d = 0; d < kDesks; ++d) {
      std::string keys;
      for (int i = 0; i < kEach; ++i)
        keys += parcel_keys("K" + std::to_string(d) + "-" + std::to_string(round) + "-" + std::to_string(i));
      const std::string key_file = root + "/keys" + std::to_string(d);
      write_file(key_file, keys + "q");
      pids.push_back(spawn(d, key_file));
    }
    // Each desk is killed at a moment of its own (some finish first).
    std::vector<std::pair<int, int>> kills;
    for (int d = 0; d < kDesks; ++d) kills.emplace_back(std::uniform_int_distribution<int>(5, 250)(random), d);
    std::sort(kills.begin(), kills.end());
    int waited = 0;
    for (const auto& [at, d] : kills) {
      ::usleep(static_cast<useconds_t>((at - waited) * 1000));
      waited = at;
      ::kill(-pids[static_cast<size_t>(d)], SIGKILL);
    }
    for (pid_t pid : pids) ::waitpid(pid, nullptr, 0);
  }
  std::map<std::string, int> times;
  for (const std::string& inv : invoices()) ++times[inv];
  for (const auto& [inv, n] : times) EXPECT_EQ(n, 1) << "seed " << seed << ": " << inv;
  std::set<std::string> labelled;
  for (int d = 0; d < kDesks; ++d) {
    for (const std::string& inv : label_invoices(read_file(printer(d)))) {
      labelled.insert(inv);
      // Never another desk's parcel.
      for (int e = 0; e < kDesks; ++e) {
        if (e == d) continue;
        EXPECT_NE(inv.rfind("K" + std::to_string(e) + "-", 0), 0u)
            << "seed " << seed << ": desk " << d << " printed " << inv;
      }
      EXPECT_EQ(times[inv], 1) << "seed " << seed << ": label of " << inv << " printed, parcel not stored";
    }
  }
  EXPECT_GE(invoices().size(), before + labelled.size());

  // The table holds every record its header counts (a kill between a
  // record and its count leaves the record after them, for the next append).
  EXPECT_GE(std::filesystem::file_size(shared("VOK.DBF")), t_size_for(shared("VOK.DBF"))) << "seed " << seed;

  // What a kill can leave in the index: a record whose key was not added
  // yet, never one whose label was printed, nor an entry the table does not
  // hold.  A kill while a split's pages were written leaves their journal,
  // which the next open of the index plays back.
  {
    DbIndex opened;
    ASSERT_EQ(opened.open(shared("VOK.NDX").c_str()), 0);
  }
  DbTable t;
  ASSERT_EQ(t.open(shared("VOK.DBF").c_str()), 0);
  std::vector<std::pair<bool, std::string>> differences;
  const TableCheckKeys keys(
      t,
      [&t](const char* image, char* key) {
        char v[16];
        t.get("INVOICE", 13, v, image);
        std::memcpy(key, character_key(v, 13).data(), 13);
        return true;
      },
      [&differences](bool missing, int32_t, const char* key) {
        std::string k(key, 13);
        k.erase(k.find_last_not_of(' ') + 1);
        differences.emplace_back(missing, k);
      });
  NdxCheck report;
  ndx_check(shared("VOK.NDX").c_str(), keys.keys(), &report);
  // Invariant 6 is the comparison with the table, looked at below.
  EXPECT_TRUE(report.invariant == 0 || report.invariant == 6) << "seed " << seed << ": " << report.detail;
  for (const auto& [missing, inv] : differences) {
    EXPECT_TRUE(missing) << "seed " << seed << ": the index holds " << inv << ", the table does not";
    EXPECT_EQ(labelled.count(inv), 0u) << "seed " << seed << ": " << inv << " printed but not indexed";
  }
}

TEST_F(Desks, OneVokAFolderAndNoWholeTableToolBesideADesk) {
  desk(1);
  hold_at_scale(0);
  auto held = start_held(0, parcel_keys("HELD1") + "q");
  // A second vok in the same installation folder is refused; in another
  // folder on the same data it starts.
  HeadlessResult second = run_headless(bin("vok"), {"T"}, "<SNAP><ENTER>", desk(0), {"VOK_MOUSE=off"});
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(box_message(second.last()), "Desk Already In Use");
  HeadlessResult other = desk_run(1, "q");
  EXPECT_EQ(other.exit_code, 0) << other.last().text();

  const std::string today = read_file(shared("VOK.DBF"));
  write_file(root + "/rows.csv", "INVOICE\nCSV1\n");
  const std::string vokdb = "'" + bin("vokdb") + "'";
  EXPECT_EQ(tool(1, vokdb + " load DATA/VOK.DBF '" + root + "/rows.csv'"), 1);
  EXPECT_NE(read_file(root + "/tool.out").find("quit it first"), std::string::npos) << read_file(root + "/tool.out");
  EXPECT_EQ(tool(1, vokdb + " index DATA/VOK.NDX DATA/VOK.DBF INVOICE"), 1);
  EXPECT_EQ(tool(1, vokdb + " repair DATA/VOK.DBF"), 1);
  EXPECT_EQ(tool(1, "'" + bin("vokrate") + "' audit DATA/VOK.DBF --write"), 1);
  EXPECT_EQ(tool(1, "'" + bin("vokday") + "' manifest"), 1);
  EXPECT_EQ(read_file(shared("VOK.DBF")), today);
  // The reports only read the history.
  EXPECT_EQ(tool(1, "'" + bin("vokday") + "' summary"), 0) << read_file(root + "/tool.out");

  let_go(0);
  HeadlessResult first = held.get();
  EXPECT_EQ(first.exit_code, 0) << first.last().text();
  EXPECT_EQ(invoices().back(), "HELD1");
  // With every desk closed the tools work again.
  EXPECT_EQ(tool(1, vokdb + " index DATA/VOK.NDX DATA/VOK.DBF INVOICE"), 0) << read_file(root + "/tool.out");
}

TEST_F(Desks, ParcelInUseOnOneDeskIsNotChangedOnAnother) {
  hasty_desks();
  desk(1);
  hold_at_scale(0);
  // Desk 0 changes the first parcel (in invoice order) and reads the scale
  // in its weight field; the parcel stays its own until it is stored.  The
  // label it printed is not printed again (Escape at "Reprint Labels?").
  auto held = start_held(0, "f q c <ENTER> <F5> <ENTER> <ENTER> <F4> 9<ENTER> <ESC> <ESC> q");
  const std::string first_invoice = column(shared("VOK.DBF"), "INVOICE", 13).front();
  DbTable t;
  ASSERT_EQ(t.open(shared("VOK.DBF").c_str()), 0);
  uint32_t record = 0;
  {
    DbIndex x;
    ASSERT_EQ(x.open(shared("VOK.NDX").c_str()), 0);
    ndx_top(x.handle());
    char key[16];
    int32_t r = 0;
    ASSERT_EQ(ndx_next(x.handle(), key, &r), 0);
    record = static_cast<uint32_t>(r);
  }
  // What another program's F_GETLK sees: the record's lock, nothing else.
  dbase_lock::Holder holder;
  const int fd = ::open(shared("VOK.DBF").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(dbase_lock::probe(fd, dbase_lock::kLockBase + record, 1, &holder));
  EXPECT_TRUE(holder.exclusive);
  EXPECT_FALSE(dbase_lock::probe(fd, dbase_lock::kLockBase + record + 1, 1, &holder));
  EXPECT_FALSE(dbase_lock::probe(fd, dbase_lock::kLockBase, 1, &holder));
  ::close(fd);
  t.close();

  // Desk 1 asks for the same parcel: Change, Void and Un-Delete do nothing.
  HeadlessResult other = desk_run(1, "f q c <SNAP><ENTER> d <SNAP><ENTER> q");
  EXPECT_EQ(other.exit_code, 0) << other.output;
  ASSERT_EQ(other.snapshots.size(), 2u);
  EXPECT_EQ(box_message(other.snapshots[0]), "Record In Use");
  EXPECT_EQ(box_message(other.snapshots[1]), "Record In Use");

  let_go(0);
  HeadlessResult first = held.get();
  EXPECT_EQ(first.exit_code, 0) << first.last().text();
  EXPECT_EQ(column(shared("VOK.DBF"), "WEIGHT", 3)[record - 1], "9");
  EXPECT_EQ(column(shared("VOK.DBF"), "INVOICE", 13)[record - 1], first_invoice) << "not voided";
}

TEST_F(Desks, SameNewInvoiceOnTwoDesksIsStoredOnceAndAskedAgain) {
  desk(1);
  hold_at_scale(0);
  // Desk 0 passed the invoice check before desk 1 stored the same invoice.
  auto held = start_held(0, parcel_keys("TWICE") + "<SNAP><ENTER> <SNAP> TWICE2<ENTER> <SNAP> q");
  HeadlessResult other = desk_run(1, parcel_keys("TWICE") + "q");
  EXPECT_EQ(other.exit_code, 0) << other.last().text();
  let_go(0);
  HeadlessResult first = held.get();
  EXPECT_EQ(first.exit_code, 0) << first.last().text();
  ASSERT_EQ(first.snapshots.size(), 3u);
  EXPECT_EQ(box_message(first.snapshots[0]), "Previous Invoice");
  // The invoice is asked again with the rest of the parcel kept.
  EXPECT_TRUE(first.snapshots[1].contains("Invoice [TWICE")) << first.snapshots[1].text();
  EXPECT_TRUE(first.snapshots[1].contains("[JOHN SMITH")) << first.snapshots[1].text();
  std::map<std::string, int> times;
  for (const std::string& inv : invoices()) ++times[inv];
  EXPECT_EQ(times["TWICE"], 1);
  EXPECT_EQ(times["TWICE2"], 1);
  EXPECT_EQ(label_invoices(read_file(printer(0))), std::vector<std::string>{"TWICE2"});
  EXPECT_EQ(label_invoices(read_file(printer(1))), std::vector<std::string>{"TWICE"});
  EXPECT_TRUE(index_matches(shared("VOK.NDX"), shared("VOK.DBF"), "INVOICE"));
}

TEST_F(Desks, SameNewCustomerIdOnTwoDesksIsStoredOnceAndAskedAgain) {
  desk(1);
  // Desk 0's help viewer stands still: desk 0 asks for help in the form
  // after its ID was checked, and desk 1 stores the same ID meanwhile.
  write_file(desk(0) + "/VOKHLP.COM", "#!/bin/sh\n" + wait_command() + "\n");
  fs::permissions(desk(0) + "/VOKHLP.COM", fs::perms::owner_all);
  const std::string rest =
      "D1<ENTER> ZULU<SPACE>TRADING<ENTER> <ENTER> 1<SPACE>MAIN<SPACE>ST<ENTER> <ENTER>"
      "SPRINGFIELD<ENTER> il<ENTER> 62701<ENTER> <ENTER> b<ENTER> ups<ENTER> r<ENTER> ";
  // The fields after the ID keep what was typed: Enter takes each.
  auto enters = [](int n) {
    std::string keys;
    for (int i = 0; i < n; ++i) keys += "<ENTER> ";
    return keys;
  };
  auto held = std::async(std::launch::async, [&] {
    return run_headless(bin("vok"), {"C"}, "a SHARED1<ENTER> <F1> " + rest +
                                               "<SNAP><ENTER> SHARED2<ENTER>" + enters(12) + "q",
                        desk(0), {"VOK_MOUSE=off"}, 300);
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!fs::exists(desk(0) + "/WAITING") && std::chrono::steady_clock::now() < until) ::usleep(20 * 1000);
  ASSERT_TRUE(fs::exists(desk(0) + "/WAITING"));
  HeadlessResult other = run_headless(bin("vok"), {"C"}, "a SHARED1<ENTER> " + rest + "q", desk(1), {"VOK_MOUSE=off"});
  EXPECT_EQ(other.exit_code, 0) << other.last().text();
  let_go(0);
  HeadlessResult first = held.get();
  EXPECT_EQ(first.exit_code, 0) << first.last().text();
  ASSERT_FALSE(first.snapshots.empty());
  EXPECT_EQ(box_message(first.snapshots[0]), "Previous ID");
  const std::vector<std::string> ids = column(shared("VOKC.DBF"), "CUSTID", 12);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "SHARED1"), 1);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "SHARED2"), 1);
  const std::vector<std::string> names = column(shared("VOKC.DBF"), "NAME", 30);
  const size_t at = static_cast<size_t>(std::find(ids.begin(), ids.end(), "SHARED2") - ids.begin());
  ASSERT_LT(at, names.size());
  EXPECT_EQ(names[at], "ZULU TRADING") << "the rest of the form kept";
  EXPECT_TRUE(index_matches(shared("VOKC.NDX"), shared("VOKC.DBF"), "CUSTID"));
}

TEST_F(Desks, PackAtQuitOnlyOnTheLastDesk) {
  desk(1);
  hold_at_scale(0);
  auto held = start_held(0, parcel_keys("LATER") + "q");
  const size_t before = invoices().size();
  // Desk 1 voids the first parcel in invoice order; while desk 0 is open
  // the void parcel stays.
  HeadlessResult voided = desk_run(1, "f q d <ENTER> q");
  EXPECT_EQ(voided.exit_code, 0) << voided.last().text();
  std::vector<std::string> now = invoices();
  ASSERT_EQ(now.size(), before);
  const size_t void_count = static_cast<size_t>(std::count_if(now.begin(), now.end(), [](const std::string& v) {
    return !v.empty() && v[0] == '*';
  }));
  EXPECT_EQ(void_count, 1u);
  let_go(0);
  EXPECT_EQ(held.get().exit_code, 0);
  // Alone on the data, the next desk that voids (the second parcel) packs
  // both away, and the parcel desk 0 stored stays.
  HeadlessResult last = desk_run(1, "f n q d <ENTER> q");
  EXPECT_EQ(last.exit_code, 0) << last.last().text();
  now = invoices();
  EXPECT_EQ(now.size(), before + 1 - 2);
  for (const std::string& v : now) EXPECT_NE(v[0], '*') << v;
  EXPECT_EQ(std::count(now.begin(), now.end(), "LATER"), 1);
}

// The day end from vok's menu runs only on the last desk open on the data:
// beside a desk standing in its form it is refused and changes nothing;
// once that desk has stored its parcel and quit, it takes that one too.
TEST_F(Desks, DayEndFromTheMenuOnlyOnTheLastDesk) {
  desk(1);
  hold_at_scale(0);
  auto held = start_held(0, parcel_keys("LATER") + "q");
  const std::vector<std::string> before = invoices();
  const long history = records(shared("VOKH.DBF"));
  HeadlessResult refused = desk_run(1, "<F10><ENTER><SNAP><ENTER>q");
  EXPECT_EQ(refused.exit_code, 0) << refused.last().text();
  EXPECT_EQ(box_message(refused.snapshots.at(0)), "Other Desks Open");
  EXPECT_EQ(invoices(), before);
  EXPECT_EQ(records(shared("VOKH.DBF")), history);
  let_go(0);
  EXPECT_EQ(held.get().exit_code, 0);

  HeadlessResult closed = desk_run(1, "<F10><ENTER><SNAP><ENTER>q");
  EXPECT_EQ(closed.exit_code, 0) << closed.last().text();
  EXPECT_EQ(box_message(closed.snapshots.at(0)), "Day Closed");
  EXPECT_EQ(records(shared("VOK.DBF")), 0);
  ASSERT_EQ(records(shared("VOKH.DBF")), history + static_cast<long>(before.size()) + 1);
  EXPECT_EQ(column(shared("VOKH.DBF"), "INVOICE", 13).back(), "LATER");
}

TEST_F(Desks, LabelScriptsStoringIntoOneParcelOnTwoDesksKeepBothStores) {
  desk(1);
  // Each desk's standard label stores a field of its own into the parcel;
  // desk 0 reads the parcel, then waits before its store while desk 1
  // stores.
  auto with_store = [&](int n, const std::string& before_store, const std::string& store) {
    const std::string script = desk(n) + "/STANDARD.UPS";
    std::string text = read_file(script);
    const std::string anchor = "SET DATA TO DATA\\VOK.DBF\n";
    const size_t at = text.find(anchor);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + anchor.size(), before_store + store + "\n");
    write_file(script, text);
  };
  with_store(0, "RUN DOS \"" + wait_command() + "\"\n", "STORE \"DESK0\" IN DATA DEPARTMENT");
  with_store(1, "", "STORE \"DESK1\" IN DATA SP_NOTE");
  auto held = start_held(0, "f q p s q");
  HeadlessResult other = desk_run(1, "f q p s q");
  EXPECT_EQ(other.exit_code, 0) << other.output;
  let_go(0);
  HeadlessResult first = held.get();
  EXPECT_EQ(first.exit_code, 0) << first.output;
  // Both desks printed the first parcel in invoice order.
  const std::vector<std::string> printed = label_invoices(read_file(printer(0)));
  ASSERT_EQ(printed.size(), 1u);
  ASSERT_EQ(label_invoices(read_file(printer(1))), printed);
  const std::vector<std::string> all = invoices();
  const size_t i = static_cast<size_t>(std::find(all.begin(), all.end(), printed[0]) - all.begin());
  ASSERT_LT(i, all.size());
  EXPECT_EQ(column(shared("VOK.DBF"), "DEPARTMENT", 8)[i], "DESK0");
  EXPECT_EQ(column(shared("VOK.DBF"), "SP_NOTE", 30)[i], "DESK1");
}

}  // namespace
}  // namespace vok_test
