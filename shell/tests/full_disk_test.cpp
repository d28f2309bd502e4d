// Stores under a file-size limit, stepped from 4 KB upwards: after every
// step the operation either completed (its records and keys there, every
// index agreeing with its table) or left the data files byte for byte as
// they were, with its message shown.
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "shell/tests/vok_support.h"

namespace vok_test {
namespace {

struct Operation {
  const char* name;
  std::function<void()> setup;  // run before the files are taken as "before"
  std::function<HeadlessResult(const std::string& limit)> run;
  std::function<bool()> completed;
  const char* message;  // the box a failed attempt shows (nullptr: a tool's line)
};

class FullDisk : public Installation {
 protected:
  // The names of the files that differ from `before` (or are new or gone).
  std::vector<std::string> changed(const std::map<std::string, std::string>& before) const {
    const std::map<std::string, std::string> now = data_files();
    std::vector<std::string> names;
    for (const auto& [name, bytes] : now)
      if (!before.count(name) || before.at(name) != bytes) names.push_back(name);
    for (const auto& [name, bytes] : before)
      if (!now.count(name)) names.push_back(name + " (gone)");
    return names;
  }
  std::map<std::string, std::string> data_files() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir + "/DATA")) {
      const std::string name = e.path().filename().string();
      // The lock file and the tracking accounts are no part of the stores.
      if (name == "VOK.LCK" || name == "VOKTRK.DBF") continue;
      files[name] = read_file(e.path().string());
    }
    return files;
  }
  std::map<std::string, int> live(const std::string& table) const {
    std::map<std::string, int> n;
    for (const std::string& v : column(data(table), "INVOICE", 13))
      if (v.empty() || v[0] != '*') ++n[v];
    return n;
  }
  bool indexes_agree() const {
    bool ok = index_matches(data("VOK.NDX"), data("VOK.DBF"), "INVOICE") &&
              index_matches(data("VOKC.NDX"), data("VOKC.DBF"), "CUSTID");
    for (const auto& i : kHistoryIndexes) ok = ok && index_matches(data(i.index), data("VOKH.DBF"), i.field);
    return ok;
  }
  HeadlessResult limited(const std::string& program, const std::vector<std::string>& args, const std::string& keys,
                         const std::string& limit) {
    std::vector<std::string> a = {"--fsize=" + limit, bin(program)};
    a.insert(a.end(), args.begin(), args.end());
    return run_headless("/usr/bin/prlimit", a, keys, dir, {"VOK_MOUSE=off", "VOK_PRINTER=" + root + "/printer.out"});
  }
  HeadlessResult vok_limited(const std::string& keys, const std::string& limit) {
    return limited("vok", {"T"}, keys, limit);
  }
};

TEST_F(FullDisk, EveryStoreCompletesOrLeavesTheFilesAsTheyWere) {
  const std::string add =
      "a T100<ENTER> <ENTER> <ENTER> JOHN<SPACE>SMITH<ENTER> <ENTER> 1<SPACE>MAIN<SPACE>ST<ENTER> <ENTER>"
      " ROCHESTER<ENTER> ny<ENTER> 14623<ENTER> <ENTER> 5<ENTER> <ENTER> <F5> <ENTER> N<ENTER> N<ENTER>"
      " <ENTER> <ENTER> N<ENTER> N<ENTER> N<ENTER> N<ENTER> <SNAP> q";
  std::string first_invoice;
  long parcels = 0;
  const Operation operations[] = {
      {"Add", [] {}, [&](const std::string& l) { return vok_limited(add, l); },
       [&] { return live("VOK.DBF")["T100"] == 1; }, "Data Base Full!"},
      {"Save Customer", [&] { set_field(data("VOK.DBF"), 1, "CUSTID", "NEWCUSTOMER"); },
       [&](const std::string& l) { return vok_limited("f q s <SNAP> q", l); },
       [&] {
         const std::vector<std::string> ids = column(data("VOKC.DBF"), "CUSTID", 12);
         return std::count(ids.begin(), ids.end(), "NEWCUSTOMER") == 1;
       },
       "Data Base Full!"},
      {"re-keyed Change", [&] { first_invoice = column(data("VOK.DBF"), "INVOICE", 13).front(); },
       [&](const std::string& l) { return vok_limited("f q c NEWINVOICE001<ENTER> <ESC> <SNAP> q", l); },
       [&] {
         std::map<std::string, int> n = live("VOK.DBF");
         return n["NEWINVOICE001"] == 1 && n[first_invoice] == 0;
       },
       "Unable To Change"},
      {"start-up rebuild of VOK.NDX", [&] { fs::remove(data("VOK.NDX")); },
       [&](const std::string& l) { return vok_limited("<SNAP>q", l); }, [&] { return fs::exists(data("VOK.NDX")); },
       "Can't Create NDX"},
      {"start-up rebuild of VOKHID.NDX", [&] { fs::remove(data("VOKHID.NDX")); },
       [&](const std::string& l) { return vok_limited("<SNAP>q", l); }, [&] { return fs::exists(data("VOKHID.NDX")); },
       "Can't Create NDX"},
      {"pack", [&] { parcels = records(data("VOK.DBF")); },
       [&](const std::string& l) { return vok_limited("f n q d <ENTER> q <SNAP>", l); },
       [&] {
         const std::vector<std::string> v = column(data("VOK.DBF"), "INVOICE", 13);
         return static_cast<long>(v.size()) == parcels - 1 &&
                std::none_of(v.begin(), v.end(), [](const std::string& s) { return !s.empty() && s[0] == '*'; });
       },
       nullptr},
      {"day end", [] {}, [&](const std::string& l) { return limited("vokday", {"manifest"}, "", l); },
       [&] { return records(data("VOK.DBF")) == 0; }, nullptr},
  };
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  for (const Operation& op : operations) {
    SCOPED_TRACE(op.name);
    bool completed = false, refused = false;
    for (size_t limit = 512; !completed && limit <= (512u << 10); limit += limit < (20u << 10) ? 512 : 8192) {
      SCOPED_TRACE("file-size limit " + std::to_string(limit));
      reset();
      op.setup();
      const std::map<std::string, std::string> before = data_files();
      const HeadlessResult r = op.run(std::to_string(limit));
      ASSERT_FALSE(r.timed_out);
      completed = op.completed();
      if (completed) {
        EXPECT_TRUE(indexes_agree());
        continue;
      }
      refused = true;
      // (A limit below the size of a snapshot leaves it empty.)
      if (op.message != nullptr && !r.snapshots.empty() && !box_message(r.snapshots[0]).empty()) {
        EXPECT_EQ(box_message(r.snapshots[0]), op.message);
      }
      // A day end that cannot finish leaves its journal, and the next run
      // undoes it.
      if (fs::exists(data("VOKDAY.JNL"))) {
        const HeadlessResult next = limited("vokday", {"manifest", "--dry-run"}, "", "unlimited");
        EXPECT_EQ(next.exit_code, 0) << next.output;
        EXPECT_FALSE(fs::exists(data("VOKDAY.JNL")));
        if (op.completed()) {
          EXPECT_TRUE(indexes_agree());
          completed = true;
          continue;
        }
      }
      if (std::string(op.name) == "pack" && !changed(before).empty()) {
        // The void reached the table before the pack, which left it so.
        EXPECT_TRUE(indexes_agree());
        EXPECT_EQ(records(data("VOK.DBF")), parcels);
      } else {
        // A run that ran out of keys in a message box of a failed change
        // ended before it removed the change's note: the next start does.
        if (changed(before) == std::vector<std::string>{"VOKT1.CHG"}) {
          EXPECT_EQ(r.exit_code, 3);
          EXPECT_EQ(vok({"T"}, "q").exit_code, 0);
        }
        EXPECT_EQ(changed(before), std::vector<std::string>{});
      }
    }
    EXPECT_TRUE(completed);
    EXPECT_TRUE(refused) << "the smallest limit was never too small";
  }
  std::signal(SIGXFSZ, old_handler);
}

}  // namespace
}  // namespace vok_test
