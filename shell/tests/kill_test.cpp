// vok killed at every write call of a store: an Add whose key splits the
// full root page of VOK.NDX, and a change that gives a parcel a new invoice.
// After the kill, and after the next start, every parcel stored before is
// there once under its key, and the index agrees with the table.  (A kill
// between the record and its count leaves the record past the count: the
// next start reports it and "vokdb repair" counts it in.)
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "shell/tests/vok_support.h"

namespace vok_test {
namespace {

class KilledStore : public Installation {
 protected:
  std::string today() const { return data("VOK.DBF"); }
  std::string saved() const { return root + "/saved"; }

  // Fills VOK.NDX's root page (24 keys of 13 bytes): the next key splits it.
  void fill_root_page() {
    DbTable t;
    ASSERT_EQ(t.open(today().c_str()), 0);
    DbIndex x;
    ASSERT_EQ(x.open(data("VOK.NDX").c_str()), 0);
    std::vector<char> image = t.blank_image();
    uint8_t deleted = 0;
    ASSERT_EQ(t.read(1, image.data(), &deleted), 0);
    for (uint32_t i = t.count() + 1; i <= 24; ++i) {
      const std::string invoice = "FILL" + std::to_string(i);
      t.put("INVOICE", 'l', invoice.c_str(), image.data());
      const std::string key = character_key(invoice, 13);
      ASSERT_EQ(db_write_by_key(t.handle(), x.handle(), key.c_str(), image.data()), 0);
    }
    ASSERT_EQ(x.close(), 0);
    ASSERT_EQ(t.close(), 0);
  }
  void save() { fs::copy(dir, saved(), fs::copy_options::recursive); }
  void restore() {
    fs::remove_all(dir);
    fs::copy(saved(), dir, fs::copy_options::recursive);
  }
  // How often each invoice is held by a live record.
  std::map<std::string, int> live_invoices() const {
    std::map<std::string, int> n;
    for (const std::string& v : column(today(), "INVOICE", 13))
      if (v.empty() || v[0] != '*') ++n[v];
    return n;
  }
  HeadlessResult run(const std::string& keys, long kill_at) {
    std::vector<std::string> env = {"VOK_PRINTER=" + root + "/printer.out"};
    if (kill_at > 0) env.push_back("VOK_KILL_AT_WRITE=" + std::to_string(kill_at));
    return vok({"T"}, keys, env);
  }

  // The next start, as the operator makes it: a kill after a record was
  // written and before its count was is reported, and "vokdb repair"
  // counts the record in before vok starts again.
  void start_again() {
    HeadlessResult next = run("<SNAP>q", 0);
    if (next.exit_code != 0 && !next.snapshots.empty() && box_message(next.snapshots[0]) == "Repair VOK.DBF") {
      HeadlessResult repair = run_headless(bin("vokdb"), {"repair", today()}, "", dir);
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
        check(live_invoices(), true);
        EXPECT_TRUE(index_matches(data("VOK.NDX"), today(), "INVOICE"));
        EXPECT_GT(kills, 3);
        return;
      }
      ++kills;
      check(live_invoices(), false);
      start_again();
      check(live_invoices(), false);
      ASSERT_TRUE(index_matches(data("VOK.NDX"), today(), "INVOICE"));
    }
    FAIL() << "the run never got through";
  }
};

TEST_F(KilledStore, AddThatSplitsTheIndex) {
  fill_root_page();
  const std::map<std::string, int> before = live_invoices();
  ASSERT_EQ(before.size(), 24u);
  const std::string add =
      "a T100<ENTER> <ENTER> <ENTER> JOHN<SPACE>SMITH<ENTER> <ENTER> 1<SPACE>MAIN<SPACE>ST<ENTER> <ENTER>"
      " ROCHESTER<ENTER> ny<ENTER> 14623<ENTER> <ENTER> 5<ENTER> <ENTER> <F5> <ENTER> N<ENTER> N<ENTER>"
      " <ENTER> <ENTER> N<ENTER> Y<ENTER> N<ENTER> N<ENTER> q";
  kill_at_every_write(add, [&](std::map<std::string, int> now, bool completed) {
    const int added = now["T100"];
    now.erase("T100");
    EXPECT_EQ(now, before);
    EXPECT_LE(added, 1);
    if (completed) {
      EXPECT_EQ(added, 1);
    }
  });
}

TEST_F(KilledStore, ChangeThatGivesANewInvoice) {
  const std::map<std::string, int> before = live_invoices();
  const std::string old_invoice = column(today(), "INVOICE", 13).front();
  kill_at_every_write("f q c NEWINVOICE001<ENTER> <ESC> q", [&](std::map<std::string, int> now, bool completed) {
    // The parcel is under its old invoice or its new one, or both when the
    // kill came between the store of the new and the void of the old.
    const int old_held = now[old_invoice], new_held = now["NEWINVOICE001"];
    now.erase(old_invoice);
    now.erase("NEWINVOICE001");
    std::map<std::string, int> others = before;
    others.erase(old_invoice);
    EXPECT_EQ(now, others);
    EXPECT_GE(old_held + new_held, 1);
    EXPECT_LE(old_held, 1);
    EXPECT_LE(new_held, 1);
    if (completed) {
      EXPECT_EQ(old_held, 0);
    }
  });
}

}  // namespace
}  // namespace vok_test
