// vok killed at every write call of a store: an Add whose key splits the
// full root page of VOK.NDX, and changes that give a parcel a new invoice
// or a customer a new ID.  After the kill, and after the next start, every
// record stored before is there once under its key, and the index agrees
// with the table.  (A kill between the record and its count leaves the
// record past the count: the next start reports it and "vokdb repair"
// counts it in.)  Also the notes a re-keyed change leaves beside the data,
// as the next start finds them: left by a change that stored nothing,
// damaged, or met beside another desk.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "dbase/lock.h"
#include "shell/tests/vok_support.h"

namespace vok_test {
namespace {

// Where a run works: its mode and the table, index and key field of it.
struct Desk {
  const char* mode;
  const char* table;
  const char* index;
  const char* field;
  int width;
  const char* repair;  // the message of a table with a record past its count
};
const Desk kToday = {"T", "VOK.DBF", "VOK.NDX", "INVOICE", 13, "Repair VOK.DBF"};
const Desk kCustomers = {"C", "VOKC.DBF", "VOKC.NDX", "CUSTID", 12, "Repair VOKC.DBF"};

// What a check is called after.
enum class Moment { killed, started_again, completed };

class KilledStore : public Installation {
 protected:
  Desk desk = kToday;

  std::string table() const { return data(desk.table); }
  std::string saved() const { return root + "/saved"; }

  // Stores today's first parcel anew under each of `invoices`, by key.
  void store_copies_of_first(const std::vector<std::string>& invoices) {
    DbTable t;
    ASSERT_EQ(t.open(data("VOK.DBF").c_str()), 0);
    DbIndex x;
    ASSERT_EQ(x.open(data("VOK.NDX").c_str()), 0);
    std::vector<char> image = t.blank_image();
    uint8_t deleted = 0;
    ASSERT_EQ(t.read(1, image.data(), &deleted), 0);
    for (const std::string& invoice : invoices) {
      t.put("INVOICE", 'l', invoice.c_str(), image.data());
      ASSERT_EQ(db_write_by_key(t.handle(), x.handle(), character_key(invoice, 13).c_str(), image.data()), 0);
    }
    ASSERT_EQ(x.close(), 0);
    ASSERT_EQ(t.close(), 0);
  }
  // Fills VOK.NDX's root page (24 keys of 13 bytes): the next key splits it.
  void fill_root_page() {
    std::vector<std::string> fill;
    for (long i = records(table()) + 1; i <= 24; ++i) fill.push_back("FILL" + std::to_string(i));
    store_copies_of_first(fill);
  }
  void save() { fs::copy(dir, saved(), fs::copy_options::recursive); }
  void restore() {
    fs::remove_all(dir);
    fs::copy(saved(), dir, fs::copy_options::recursive);
  }
  // How often each key is held by a live record.
  std::map<std::string, int> live_keys() const {
    std::map<std::string, int> n;
    for (const std::string& v : column(table(), desk.field, desk.width))
      if (v.empty() || v[0] != '*') ++n[v];
    return n;
  }
  // The notes of changes in the data directory.
  std::vector<std::string> notes() const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir + "/DATA"))
      if (e.path().extension() == ".CHG") found.push_back(e.path().filename().string());
    return found;
  }
  HeadlessResult run(const std::string& keys, long kill_at) {
    std::vector<std::string> env = {"VOK_PRINTER=" + root + "/printer.out"};
    if (kill_at > 0) env.push_back("VOK_KILL_AT_WRITE=" + std::to_string(kill_at));
    return vok({desk.mode}, keys, env);
  }

  // The next start, as the operator makes it: a kill after a record was
  // written and before its count was is reported, and "vokdb repair"
  // counts the record in before vok starts again.
  void start_again() {
    HeadlessResult next = run("<SNAP>q", 0);
    if (next.exit_code != 0 && !next.snapshots.empty() && box_message(next.snapshots[0]) == desk.repair) {
      HeadlessResult repair = run_headless(bin("vokdb"), {"repair", table()}, "", dir);
      ASSERT_EQ(repair.exit_code, 0) << repair.output;
      next = run("q", 0);
    }
    ASSERT_EQ(next.exit_code, 0) << next.output << (next.snapshots.empty() ? "" : box_message(next.snapshots[0]));
  }

  // Runs `keys` killed at write 1, 2, ... until a run gets through, and
  // after each kill starts vok again; `check` looks at the table each time.
  template <class Check>
  void kill_at_every_write(const std::string& keys, Check check) {
    save();
    long kills = 0;
    for (long n = 1; n < 400; ++n) {
      SCOPED_TRACE("killed at write " + std::to_string(n));
      restore();
      const HeadlessResult r = run(keys, n);
      if (r.exit_code != -1) {
        ASSERT_EQ(r.exit_code, 0) << r.output;
        check(live_keys(), Moment::completed);
        EXPECT_TRUE(index_matches(data(desk.index), table(), desk.field));
        EXPECT_TRUE(notes().empty());
        EXPECT_GT(kills, 3);
        return;
      }
      ++kills;
      check(live_keys(), Moment::killed);
      start_again();
      check(live_keys(), Moment::started_again);
      ASSERT_TRUE(index_matches(data(desk.index), table(), desk.field));
      EXPECT_TRUE(notes().empty());
    }
    FAIL() << "the run never got through";
  }

  // A change of the first record's key to `new_key`, killed at every
  // write: the record is under its old key or its new one (both only
  // between the store of the new and the void of the old, until the next
  // start), every other record as it was.  After the next start it is
  // there exactly once, under the new key when the new record was on file.
  void change_killed_at_every_write(const std::string& keys, const std::string& new_key) {
    const std::map<std::string, int> before = live_keys();
    const std::string old_key = column(table(), desk.field, desk.width).front();
    std::map<std::string, int> others = before;
    others.erase(old_key);
    bool new_on_file = false;
    kill_at_every_write(keys, [&](std::map<std::string, int> now, Moment moment) {
      const int old_held = now[old_key], new_held = now[new_key];
      now.erase(old_key);
      now.erase(new_key);
      EXPECT_EQ(now, others);
      EXPECT_LE(old_held, 1);
      EXPECT_LE(new_held, 1);
      if (moment == Moment::killed) {
        EXPECT_GE(old_held + new_held, 1);
        new_on_file = new_held == 1;
        return;
      }
      EXPECT_EQ(old_held + new_held, 1);
      if (moment == Moment::completed || new_on_file) {
        EXPECT_EQ(new_held, 1);
      }
    });
  }
};

TEST_F(KilledStore, AddThatSplitsTheIndex) {
  fill_root_page();
  const std::map<std::string, int> before = live_keys();
  ASSERT_EQ(before.size(), 24u);
  const std::string add =
      "a T100<ENTER> <ENTER> <ENTER> JOHN<SPACE>SMITH<ENTER> <ENTER> 1<SPACE>MAIN<SPACE>ST<ENTER> <ENTER>"
      " ROCHESTER<ENTER> ny<ENTER> 14623<ENTER> <ENTER> 5<ENTER> <ENTER> <F5> <ENTER> N<ENTER> N<ENTER>"
      " <ENTER> <ENTER> N<ENTER> Y<ENTER> N<ENTER> N<ENTER> q";
  kill_at_every_write(add, [&](std::map<std::string, int> now, Moment moment) {
    const int added = now["T100"];
    now.erase("T100");
    EXPECT_EQ(now, before);
    EXPECT_LE(added, 1);
    if (moment == Moment::completed) {
      EXPECT_EQ(added, 1);
    }
  });
}

TEST_F(KilledStore, ChangeThatGivesANewInvoice) {
  change_killed_at_every_write("f q c NEWINVOICE001<ENTER> <ESC> q", "NEWINVOICE001");
}

TEST_F(KilledStore, ChangeThatGivesANewCustomerId) {
  desk = kCustomers;
  change_killed_at_every_write("f q c ZZBRIGHTON<ENTER> <ESC> q", "ZZBRIGHTON");
}

// Notes of changes put beside the today table by hand, as a kill or
// another program may leave them.
class LeftChange : public KilledStore {
 protected:
  // The today table's records: key and void mark, in record order.
  std::vector<std::string> invoices() const { return column(table(), "INVOICE", 13); }

  static std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    return out;
  }
  // The sum a note keeps of the record image stored under the new key.
  std::string sum_of_record(uint32_t record) const {
    std::string sum;
    each_record(table(), [&](uint32_t r, const DbTable& t, const char* image, bool) {
      if (r != record) return;
      uint64_t h = 0xcbf29ce484222325ull;
      for (size_t i = 0; i < t.data_length(); ++i) {
        h ^= static_cast<unsigned char>(image[i]);
        h *= 0x100000001b3ull;
      }
      char text[17];
      std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(h));
      sum = text;
    });
    return sum;
  }
  // The note of a change of record `record` from `old_key` to `new_key`.
  std::string note(uint32_t record, const std::string& old_key, const std::string& new_key,
                   const std::string& sum) const {
    return "VOKCHG T " + std::to_string(record) + " " + hex(character_key(old_key, 13)) + " " +
           hex(character_key(new_key, 13)) + " " + sum + "\n";
  }
  void leave(const std::string& name, const std::string& bytes) {
    std::ofstream(data(name), std::ios::binary) << bytes;
  }
  // What a kill between the store and the void leaves: the first parcel
  // stored anew under MOVED, live under its old invoice too, and the note.
  void leave_duplicate() {
    const std::string first = invoices().front();
    store_copies_of_first({"MOVED"});
    leave("VOKT1.CHG", note(1, first, "MOVED", sum_of_record(static_cast<uint32_t>(records(table())))));
  }
};

// Notes that must change nothing at the next start: the parcel stays live
// under its old key, the table as it was, and the note is gone.
TEST_F(LeftChange, NothingChangesUnlessTheNewRecordIsOnFile) {
  const std::vector<std::string> before = invoices();
  ASSERT_GE(before.size(), 3u);
  const std::string first = before[0], second = before[1];
  struct Case {
    const char* what;
    std::string name, bytes;
    std::function<void()> prepare;
  };
  const std::vector<Case> cases = {
      {"the new key never reached the index", "VOKT1.CHG", note(1, first, "NEVERSTORED", sum_of_record(1)), {}},
      // Another desk's parcel held the key: the store was refused.
      {"the new key is another parcel's", "VOKT1.CHG", note(1, first, second, "0123456789ABCDEF"), {}},
      // A parcel taken back to a former invoice, killed before the store:
      // the record under the key is still void.
      {"the record under the new key is void", "VOKT1.CHG", note(1, first, second, sum_of_record(2)),
       [&] {
         DbTable t;
         ASSERT_EQ(t.open(table().c_str()), 0);
         ASSERT_EQ(t.remove(2), 0);
         ASSERT_EQ(t.close(), 0);
       }},
      {"the old record has another key now", "VOKT3.CHG", note(3, first, second, sum_of_record(2)), {}},
      {"a note cut short", "VOKT1.CHG", note(1, first, second, sum_of_record(2)).substr(0, 30), {}},
      {"a note of another table", "VOKT1.CHG", "VOKCHG C 1 41 42 0123456789ABCDEF\n", {}},
      {"a record number past 32 bits", "VOKT1.CHG",
       "VOKCHG T 99999999999 " + hex(character_key(first, 13)) + " " + hex(character_key(second, 13)) +
           " 0123456789ABCDEF\n",
       {}},
      {"keys of two lengths", "VOKT1.CHG", "VOKCHG T 1 4142 41 0123456789ABCDEF\n", {}},
      {"bytes that are no note", "VOKT1.CHG", std::string("\x00\xff VOKCHG \x01\n", 13), {}},
      {"a note of endless length", "VOKT1.CHG", std::string(100000, 'A'), {}},
      {"an empty note", "VOKT1.CHG", "", {}},
      {"a pipe under a note's name", "VOKT1.CHG", "fifo", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    if (c.prepare) c.prepare();
    const std::vector<std::string> expected = invoices();
    if (c.bytes == "fifo")
      ASSERT_EQ(::mkfifo(data(c.name).c_str(), 0644), 0);
    else
      leave(c.name, c.bytes);
    const HeadlessResult r = run("q", 0);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(invoices(), expected);
    EXPECT_TRUE(notes().empty());
  }
}


// A duplicate a kill left with its note: the start voids the old record;
// beside another open desk it is left for a start alone on the data.
TEST_F(LeftChange, OldRecordIsVoidedOnlyByADeskAloneOnTheData) {
  leave_duplicate();
  const std::vector<std::string> twice = invoices();
  {
    dbase_lock::LockFile other_desk;
    ASSERT_EQ(other_desk.take(data(dbase_lock::kDataLockName), dbase_lock::Kind::shared, dbase_lock::Wait::none), 0);
    EXPECT_EQ(run("q", 0).exit_code, 0);
    EXPECT_EQ(invoices(), twice);
    EXPECT_EQ(notes(), std::vector<std::string>{"VOKT1.CHG"});
  }
  EXPECT_EQ(run("q", 0).exit_code, 0);
  std::vector<std::string> once = twice;
  once[0] = "*" + once[0];
  EXPECT_EQ(invoices(), once);
  EXPECT_TRUE(notes().empty());
}

// The day end, run before any desk started again, manifests the parcel
// once.
TEST_F(LeftChange, DayEndManifestsTheParcelOnce) {
  const std::string first = invoices().front();
  leave_duplicate();
  const HeadlessResult r = run_headless(bin("vokday"), {"manifest"}, "", dir);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::vector<std::string> history = column(data("VOKH.DBF"), "INVOICE", 13);
  EXPECT_EQ(std::count(history.begin(), history.end(), "MOVED"), 1);
  EXPECT_EQ(std::count(history.begin(), history.end(), first), 0);
  EXPECT_EQ(records(table()), 0);
  EXPECT_TRUE(notes().empty());
}

}  // namespace
}  // namespace vok_test
