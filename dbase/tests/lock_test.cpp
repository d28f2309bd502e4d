// Locks between desks: the bytes each lock covers as another process sees
// them, the bounded wait, and stores of several processes on one table.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>

#include "dbase/lock.h"
#include "dbase/table_face.h"
#include "support.h"

namespace {

using dbase_lock::kLockBase;

class Locks : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    old_wait_ = dbase_lock::lock_wait_ms(300);
    const FieldDescriptor f[] = {field("INVOICE", 'C', 13), field("NOTE", 'C', 20)};
    ASSERT_EQ(db_create("T.DBF", 2, f), 0);
    ASSERT_EQ(ndx_create("T.NDX", "INVOICE", 13, 'C'), 0);
  }
  void TearDown() override {
    dbase_lock::lock_wait_ms(old_wait_);
    ScratchDir::TearDown();
  }

  // Runs `body` in a child process; its result is the child's exit code.
  static int in_child(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // What another process's F_GETLK says of one byte of a file: 'W' a write
  // lock, 'R' a read lock, '-' none.
  static char seen_from_outside(const char* file, uint64_t offset, uint64_t length = 1) {
    const int code = in_child([&] {
      const int fd = ::open(file, O_RDWR);
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = static_cast<off_t>(offset);
      fl.l_len = static_cast<off_t>(length);
      if (fd < 0 || ::fcntl(fd, F_GETLK, &fl) != 0) return 9;
      return fl.l_type == F_UNLCK ? 0 : fl.l_type == F_WRLCK ? 1 : 2;
    });
    return code == 0 ? '-' : code == 1 ? 'W' : code == 2 ? 'R' : '?';
  }

  static std::string record_image(const std::string& invoice, const std::string& note) {
    return image(invoice, 13) + image(note, 20);
  }

  int old_wait_ = 0;
};

TEST_F(Locks, EachLockCoversItsBytesBeyondTheData) {
  TableHandle t;
  ASSERT_EQ(db_open("T.DBF", &t), 0);
  ASSERT_EQ(db_lock_record(t, 7), 0);
  EXPECT_EQ(seen_from_outside("T.DBF", kLockBase + 7), 'W');
  EXPECT_EQ(seen_from_outside("T.DBF", kLockBase + 6), '-');
  EXPECT_EQ(seen_from_outside("T.DBF", kLockBase), '-');
  EXPECT_EQ(seen_from_outside("T.DBF", 0, kLockBase), '-');  // the data stay free for readers
  ASSERT_EQ(db_unlock_record(t, 7), 0);
  EXPECT_EQ(seen_from_outside("T.DBF", kLockBase + 7), '-');

  ASSERT_EQ(db_lock_table(t), 0);
  EXPECT_EQ(seen_from_outside("T.DBF", kLockBase), 'W');
  EXPECT_EQ(seen_from_outside("T.DBF", kLockBase + 999999999), 'W');
  EXPECT_EQ(seen_from_outside("T.DBF", kLockBase + 1000000000), '-');
  ASSERT_EQ(db_unlock_table(t), 0);

  IndexHandle x;
  ASSERT_EQ(ndx_open("T.NDX", &x), 0);
  ASSERT_EQ(ndx_lock(x), 0);
  EXPECT_EQ(seen_from_outside("T.NDX", kLockBase), 'W');
  ASSERT_EQ(ndx_unlock(x), 0);
  EXPECT_EQ(seen_from_outside("T.NDX", kLockBase), '-');
  ndx_close(x);

  // The lock goes with the table's close.
  ASSERT_EQ(db_lock_record(t, 3), 0);
  ASSERT_EQ(db_close(t), 0);
  EXPECT_EQ(seen_from_outside("T.DBF", kLockBase + 3), '-');
  EXPECT_EQ(db_lock_record(t, 3), DB_FAIL);
}

TEST_F(Locks, SecondOpenInOneProcessNeitherSharesNorDropsALock) {
  RecordLock held;
  ASSERT_EQ(held.take("T.DBF", 2), 0);
  {
    // Another open of the file conflicts with the lock as another desk
    // would, and its close leaves the lock in place.
    DbTable t;
    ASSERT_EQ(t.open("T.DBF"), 0);
    EXPECT_EQ(db_lock_record(t.handle(), 2), DB_LOCKED);
    EXPECT_EQ(db_lock_record(t.handle(), 1), 0);
    ASSERT_EQ(t.close(), 0);
  }
  EXPECT_EQ(seen_from_outside("T.DBF", kLockBase + 2), 'W');
  RecordLock other;
  EXPECT_EQ(other.take("T.DBF", 2), DB_LOCKED);
  held.release();
  EXPECT_EQ(other.take("T.DBF", 2), 0);
}

TEST_F(Locks, WaitIsBoundedAndEndsWhenTheHolderLetsGo) {
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    RecordLock lock;
    const int r = lock.take("T.DBF", 4);
    char c = r == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    // Held until the test lets go, and a moment more, so that the test's
    // second take is already waiting when the lock comes free.
    (void)!::read(go[0], &c, 1);
    ::usleep(200 * 1000);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  RecordLock lock;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(lock.take("T.DBF", 4), DB_LOCKED);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  // A longer wait outlasts the holder.
  dbase_lock::lock_wait_ms(60000);
  (void)!::write(go[1], "g", 1);
  EXPECT_EQ(lock.take("T.DBF", 4), 0);
  int status = 0;
  ::waitpid(holder, &status, 0);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
}

TEST_F(Locks, AppendWaitsForTheHeaderLockAndCountsFromTheFile) {
  TableHandle t;
  ASSERT_EQ(db_open("T.DBF", &t), 0);
  uint32_t record = 0;
  // Another desk appends meanwhile: the append takes the count on file.
  ASSERT_EQ(in_child([] {
              TableHandle u;
              uint32_t n = 0;
              const std::string img = record_image("OTHER", "");
              return db_open("T.DBF", &u) == 0 && db_append_shared(u, img.c_str(), &n) == 0 && n == 1 &&
                             db_close(u) == 0
                         ? 0
                         : 1;
            }),
            0);
  const std::string mine = record_image("MINE", "");
  ASSERT_EQ(db_append_shared(t, mine.c_str(), &record), 0);
  EXPECT_EQ(record, 2u);

  // While another process holds the header lock, an append waits and then
  // gives up, writing nothing.
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    const int fd = ::open("T.DBF", O_RDWR);
    const int r = dbase_lock::lock(fd, kLockBase, 1, dbase_lock::Kind::exclusive, dbase_lock::Wait::none);
    char c = r == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(go[0], &c, 1);  // held until the test lets go
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_EQ(seen_from_outside("T.DBF", kLockBase), 'W');
  EXPECT_EQ(db_append_shared(t, mine.c_str(), &record), DB_LOCKED);
  (void)!::write(go[1], "g", 1);
  int status = 0;
  ::waitpid(holder, &status, 0);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
  uint32_t count = 0;
  ASSERT_EQ(db_recount(t, &count), 0);
  EXPECT_EQ(count, 2u);

  // A close after a change does not put back the count this open had.
  ASSERT_EQ(in_child([] {
              TableHandle u;
              uint32_t n = 0;
              const std::string img = record_image("THIRD", "");
              return db_open("T.DBF", &u) == 0 && db_append_shared(u, img.c_str(), &n) == 0 && db_close(u) == 0
                         ? 0
                         : 1;
            }),
            0);
  const std::string changed = record_image("MINE", "CHANGED");
  ASSERT_EQ(db_update(t, 2, changed.c_str()), 0);
  ASSERT_EQ(db_close(t), 0);
  const std::vector<unsigned char> bytes = file_bytes("T.DBF");
  EXPECT_EQ(le32(bytes, 4), 3u);
  const size_t header = le16(bytes, 8), length = le16(bytes, 10);
  ASSERT_EQ(bytes.size(), header + 3 * length + 1);
  EXPECT_EQ(bytes.back(), 0x1A);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[header + length + 1]), length - 1), changed);
}

TEST_F(Locks, StoresOfSeveralProcessesKeepEveryKeyOnce) {
  constexpr int kDesks = 4, kEach = 150;
  // Room for a loaded machine: what is looked at is that no key is lost.
  dbase_lock::lock_wait_ms(120000);
  std::vector<pid_t> desks;
  for (int d = 0; d < kDesks; ++d) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Each store opens and closes table and index, as a desk does; every
      // desk also stores one invoice all of them try.
      for (int i = 0; i <= kEach; ++i) {
        const std::string invoice = i == kEach ? "SAME" : "D" + std::to_string(d) + "-" + std::to_string(i);
        const std::string img = record_image(invoice, "DESK " + std::to_string(d));
        DbTable t;
        DbIndex x;
        if (t.open("T.DBF") != 0 || x.open("T.NDX") != 0) ::_exit(1);
        uint32_t record = 0;
        const int r = db_store_by_key(t.handle(), x.handle(), image(invoice, 13).c_str(), img.c_str(), false,
                                      &record);
        if (r != 0 && !(i == kEach && r == NDX_EXISTS)) ::_exit(2);
        if (r == 0) {
          char back[64];
          uint8_t deleted = 0;
          if (t.read(record, back, &deleted) != 0 || std::string(back, img.size()) != img) ::_exit(3);
        }
        if (x.close() != 0 || t.close() != 0) ::_exit(4);
      }
      ::_exit(0);
    }
    desks.push_back(pid);
  }
  for (pid_t pid : desks) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  DbTable t;
  ASSERT_EQ(t.open("T.DBF"), 0);
  EXPECT_EQ(t.count(), static_cast<uint32_t>(kDesks * kEach + 1));
  std::multiset<std::string> invoices;
  std::vector<char> img = t.blank_image();
  uint8_t deleted = 0;
  for (uint32_t r = 1; t.read(r, img.data(), &deleted) == 0; ++r) invoices.insert(std::string(img.data(), 13));
  EXPECT_EQ(invoices.size(), static_cast<size_t>(kDesks * kEach + 1));
  EXPECT_EQ(invoices.count(image("SAME", 13)), 1u);
  for (const std::string& inv : invoices) EXPECT_EQ(invoices.count(inv), 1u) << inv;

  const TableCheckKeys table(t, [](const char* image, char* key) {
    std::memcpy(key, image, 13);
    return true;
  });
  NdxCheck report;
  EXPECT_EQ(ndx_check("T.NDX", table.keys(), &report), 0) << report.detail;
  EXPECT_EQ(report.differences, 0u);
}

TEST_F(Locks, LockedIndexServesNoPageAnotherProcessChanged) {
  // This process holds the index open with its pages in memory while
  // another one adds enough keys to split them.
  IndexHandle x;
  ASSERT_EQ(ndx_open("T.NDX", &x), 0);
  ASSERT_EQ(ndx_lock(x), 0);
  ASSERT_EQ(ndx_add(x, image("A000", 13).c_str(), 1), 0);
  ASSERT_EQ(ndx_unlock(x), 0);
  int32_t rec = 0;
  ASSERT_EQ(ndx_find(x, image("A000", 13).c_str(), &rec), 0);
  ASSERT_EQ(in_child([] {
              IndexHandle y;
              if (ndx_open("T.NDX", &y) != 0 || ndx_lock(y) != 0) return 1;
              for (int i = 1; i <= 200; ++i)
                if (ndx_add(y, image("B" + std::to_string(1000 + i), 13).c_str(), i + 1) != 0) return 2;
              return ndx_unlock(y) == 0 && ndx_close(y) == 0 ? 0 : 3;
            }),
            0);
  ASSERT_EQ(ndx_lock(x), 0);
  ASSERT_EQ(ndx_add(x, image("C000", 13).c_str(), 202), 0);
  ASSERT_EQ(ndx_unlock(x), 0);
  ASSERT_EQ(ndx_find(x, image("B1150", 13).c_str(), &rec), 0);
  EXPECT_EQ(rec, 151);
  ASSERT_EQ(ndx_close(x), 0);
  NdxCheck report;
  ASSERT_EQ(ndx_check("T.NDX", nullptr, &report), 0) << report.detail;
  EXPECT_EQ(report.entries, 202u);
}

}  // namespace
