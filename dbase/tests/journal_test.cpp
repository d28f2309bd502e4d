// The rollback journal, and index changes that a kill cannot break: a
// process killed at any moment of a run of adds leaves an index that the
// next open gives back either as it was before the add or after it.
#include <fcntl.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "dbase/journal.h"
#include "dbase/tests/support.h"
#include "platform/dos.h"

namespace {

class JournalTest : public ScratchDir {
 protected:
  std::string path(const char* name) { return dos_path(name); }
  void make_file(const char* name, size_t size, unsigned char fill) {
    write_bytes(name, std::vector<unsigned char>(size, fill));
  }
  // Overwrites `n` bytes at `at` and appends `grow` bytes, as a change would.
  void change(const char* name, size_t at, size_t n, size_t grow) {
    int fd = ::open(path(name).c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    std::vector<unsigned char> x(n, 0xEE);
    ASSERT_EQ(::pwrite(fd, x.data(), n, static_cast<off_t>(at)), static_cast<ssize_t>(n));
    std::vector<unsigned char> g(grow, 0xAB);
    const off_t end = ::lseek(fd, 0, SEEK_END);
    ASSERT_EQ(::pwrite(fd, g.data(), grow, end), static_cast<ssize_t>(grow));
    ::close(fd);
  }
};

// A change stopped before its end (the journal abandoned as a kill leaves
// it) is undone by recovery: old bytes back, the file cut to its length.
// A committed journal is left for its owner; a journal naming a file not
// allowed, or with a damaged header, is refused and nothing changes.
TEST_F(JournalTest, RecoveryUndoesKeepsOrRefuses) {
  make_file("A.DAT", 3000, 0x11);
  make_file("B.DAT", 700, 0x22);
  const auto a0 = file_bytes("A.DAT"), b0 = file_bytes("B.DAT");
  const std::string jnl = path("T.JNL");
  const std::vector<std::string> files = {path("A.DAT"), path("B.DAT")};

  DbJournal* j = nullptr;
  ASSERT_EQ(jnl_begin(jnl, files, {}, &j), DB_OK);
  DbJournal* second = nullptr;
  EXPECT_EQ(jnl_begin(jnl, files, {}, &second), DB_FAIL) << "one journal at a time";
  ASSERT_EQ(jnl_save(j, 0, 1000, 1200), DB_OK);  // blocks 1 to 4
  ASSERT_EQ(jnl_save(j, 1, 600, 50), DB_OK);     // past B's end: its last block only
  ASSERT_EQ(jnl_sync(j), DB_OK);
  change("A.DAT", 1000, 1200, 4096);
  change("B.DAT", 600, 100, 10);
  jnl_abandon(j);

  EXPECT_EQ(file_bytes("A.DAT").size(), 3000u + 4096u);
  JournalState state;
  EXPECT_EQ(jnl_recover(jnl, {path("A.DAT")}, false, &state), JNL_FOREIGN);
  EXPECT_NE(file_bytes("A.DAT"), a0) << "a refused journal touches nothing";
  ASSERT_EQ(jnl_recover(jnl, files, false, &state), DB_OK);
  EXPECT_EQ(state, JournalState::rolled_back);
  EXPECT_EQ(file_bytes("A.DAT"), a0);
  EXPECT_EQ(file_bytes("B.DAT"), b0);
  EXPECT_FALSE(std::filesystem::exists(jnl));
  ASSERT_EQ(jnl_recover(jnl, files, false, &state), DB_OK);
  EXPECT_EQ(state, JournalState::none);

  // Committed: the change stays and so does the journal, until removed.
  ASSERT_EQ(jnl_begin(jnl, files, {}, &j), DB_OK);
  ASSERT_EQ(jnl_save(j, 0, 0, 10), DB_OK);
  ASSERT_EQ(jnl_sync(j), DB_OK);
  change("A.DAT", 0, 10, 0);
  ASSERT_EQ(jnl_commit(j), DB_OK);
  jnl_abandon(j);
  const auto changed = file_bytes("A.DAT");
  ASSERT_EQ(jnl_recover(jnl, files, false, &state), DB_OK);
  EXPECT_EQ(state, JournalState::committed);
  EXPECT_EQ(file_bytes("A.DAT"), changed);
  EXPECT_EQ(jnl_remove(jnl), DB_OK);

  // Damaged headers: not ours, refused.
  for (size_t cut : {size_t{0}, size_t{5}, size_t{30}}) {
    ASSERT_EQ(jnl_begin(jnl, files, {}, &j), DB_OK);
    jnl_abandon(j);
    auto bytes = file_bytes(jnl);
    bytes.resize(cut);
    write_bytes(jnl, bytes);
    EXPECT_EQ(jnl_recover(jnl, files, false, &state), JNL_DAMAGED) << cut;
    std::filesystem::remove(jnl);
  }
}

// A block whose journal entry was cut short had not changed yet (the
// journal is flushed before the files change): recovery puts back the
// blocks before it and ignores the rest.
TEST_F(JournalTest, EntryCutShortIsIgnored) {
  make_file("A.DAT", 2048, 0x33);
  const auto a0 = file_bytes("A.DAT");
  const std::string jnl = path("T.JNL");
  DbJournal* j = nullptr;
  ASSERT_EQ(jnl_begin(jnl, {path("A.DAT")}, {}, &j), DB_OK);
  ASSERT_EQ(jnl_save(j, 0, 0, 512), DB_OK);
  ASSERT_EQ(jnl_sync(j), DB_OK);
  change("A.DAT", 0, 512, 0);
  ASSERT_EQ(jnl_save(j, 0, 1024, 512), DB_OK);
  ASSERT_EQ(jnl_sync(j), DB_OK);
  jnl_abandon(j);
  auto bytes = file_bytes(jnl);
  bytes.resize(bytes.size() - 100);  // the second entry cut short
  write_bytes(jnl, bytes);
  JournalState state;
  ASSERT_EQ(jnl_recover(jnl, {path("A.DAT")}, false, &state), DB_OK);
  EXPECT_EQ(state, JournalState::rolled_back);
  EXPECT_EQ(file_bytes("A.DAT"), a0);
}

// Runs of open, adds, close in a child killed at random moments: after each
// kill, the next open (which plays back the index's journal) finds a sound
// index holding exactly the keys of the closes that finished, or those and
// the keys of the run that was killed.
TEST_F(JournalTest, IndexKilledAtRandomMomentsIsOldOrNew) {
  const char* name = "K.NDX";
  ASSERT_EQ(ndx_create(name, "K", 20, 'C'), DB_OK);
  auto key = [](int n) {
    char k[21];
    std::snprintf(k, sizeof k, "%08d%012d", (n * 7919) % 100000, n);
    return std::string(k, 20);
  };
  // An index with a key in it: one that held none at open has nothing to lose.
  {
    IndexHandle x;
    ASSERT_EQ(ndx_open(name, &x), DB_OK);
    ASSERT_EQ(ndx_add(x, key(1).data(), 1), DB_OK);
    ASSERT_EQ(ndx_close(x), DB_OK);
  }
  std::mt19937 random(5);
  int done = 1;  // keys 1..done are in the index after the last run that ended
  // Rounds until the index has grown through many splits (a loaded machine
  // gets less done before each kill).
  for (int round = 0; done < 300 && round < 2000; ++round) {
    const int per_run = 1 + static_cast<int>(random() % 40);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      for (int n = done + 1;; n += per_run) {
        IndexHandle x;
        if (ndx_open(name, &x) != DB_OK) _exit(3);
        for (int k = n; k < n + per_run; ++k)
          if (ndx_add(x, key(k).data(), k) != DB_OK) _exit(4);
        if (ndx_close(x) != DB_OK) _exit(5);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 3000));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << " status " << status;

    IndexHandle x;
    ASSERT_EQ(ndx_open(name, &x), DB_OK) << round;
    ASSERT_EQ(ndx_close(x), DB_OK);
    NdxCheck check;
    ASSERT_EQ(ndx_check(name, nullptr, &check), DB_OK) << round << ": " << check.detail;
    // The keys form whole runs: 1..m with m - done a multiple of per_run.
    ASSERT_EQ(ndx_open(name, &x), DB_OK);
    std::set<int32_t> seen;
    char k[20];
    int32_t rec = 0;
    while (ndx_next(x, k, &rec) == DB_OK) seen.insert(rec);
    ndx_close(x);
    const int m = static_cast<int>(seen.size());
    ASSERT_GE(m, done) << round;
    ASSERT_EQ(seen.empty() ? 0 : *seen.rbegin(), m) << round << ": keys missing";
    ASSERT_EQ((m - done) % per_run, 0) << round << ": a run half in the index";
    done = m;
  }
  EXPECT_GE(done, 300) << "the runs split pages";
}

}  // namespace
