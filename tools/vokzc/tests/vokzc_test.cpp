// vokzc, vokhlp and voksetup on the command line: --help, usage errors and
// failures; and the ZIP-carrier rebuild killed at random moments.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dbase/table_face.h"
#include "setup/tests/zip_lookup.h"
#include "setup/zip_carrier.h"
#include "tests/support/scratch_dir.h"
#include "tools/vokdb/tests/run_tool.h"

namespace fs = std::filesystem;

namespace {

class ToolFolder : public ScratchDirTest {
 protected:
  ToolFolder() : ScratchDirTest("/tmp/vokzc_tool_XXXXXX") {}
};

// A table of character fields with one record per row.
void make_table(const char* name, const std::vector<std::pair<const char*, int>>& cols,
                const std::vector<std::vector<const char*>>& rows) {
  std::vector<FieldDescriptor> f(cols.size());
  for (size_t i = 0; i < cols.size(); ++i) {
    std::strncpy(f[i].name, cols[i].first, 10);
    f[i].type = 'C';
    f[i].width = static_cast<uint8_t>(cols[i].second);
  }
  ASSERT_EQ(db_create(name, static_cast<int>(f.size()), f.data()), 0);
  DbTable t;
  ASSERT_EQ(t.open(name), 0);
  for (const auto& row : rows) {
    std::vector<char> image = t.blank_image();
    for (size_t i = 0; i < row.size(); ++i) ASSERT_EQ(t.put(cols[i].first, 'l', row[i], image.data()), 0);
    ASSERT_EQ(t.append(image.data()), 0);
  }
  ASSERT_EQ(t.close(), 0);
}

void make_settings(const char* carrier) {
  make_table("VOKSYS.DBF", {{"D_CARRIER", 3}, {"DATA_DIR", 40}, {"WEIGHT", 3}, {"OVERSIZE", 1}},
             {{carrier, "DATA\\", "0", "N"}});
}

void make_carriers() { make_table("VOKCAR.DBF", {{"SHIPPED", 3}}, {{"UPS"}, {"RPS"}}); }

TEST_F(ToolFolder, ExitCodesAndMessages) {
  struct Row {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    void (*setup)();
    int code;
    std::string out, err;         // fragments; empty: nothing at all
    std::vector<const char*> made;  // files the run leaves (beside the fixtures)
  };
  auto none = [] {};
  auto settings = [] { make_settings("UPS"); };
  auto settings_and_carriers = [] {
    make_settings("UPS");
    make_carriers();
  };
  auto bad_source = [] {
    make_carriers();
    spit("VOKZC.TBL", "000-099=UPS\nABC\n");
  };
  auto short_default = [] { make_settings("U"); };
  const std::vector<Row> rows = {
      {"vokzc help", "vokzc", {"--help"}, none, 0, "Exit codes: 0", "", {}},
      {"vokzc unknown option", "vokzc", {"-v"}, none, 2, "", "vokzc: unknown option -v", {}},
      {"vokzc carrier of two characters", "vokzc", {"AB"}, none, 2, "", "carrier 'AB' is not a code of three", {}},
      {"vokzc two arguments", "vokzc", {"UPS", "RPS"}, none, 2, "", "usage: vokzc", {}},
      {"vokzc without carrier or settings", "vokzc", {}, none, 1, "",
       "vokzc: VOKSYS.DBF: the carrier default cannot be read", {}},
      {"vokzc with a settings carrier that is too short", "vokzc", {}, short_default, 1, "",
       "VOKSYS.DBF: the carrier default 'U' is not a code of three characters", {}},
      {"vokzc from the settings", "vokzc", {}, settings_and_carriers, 0, "", "",
       {"VOKZC.TBL", "VOKZC.DBF", "VOKZC.NDX"}},
      {"vokzc with a carrier missing from VOKCAR", "vokzc", {"XYZ"}, settings_and_carriers, 0, "",
       "vokzc: warning: carrier 'XYZ' is not in VOKCAR.DBF", {"VOKZC.TBL", "VOKZC.DBF", "VOKZC.NDX"}},
      {"vokzc without a carrier table", "vokzc", {}, settings, 0, "",
       "warning: VOKCAR.DBF cannot be opened", {"VOKZC.TBL", "VOKZC.DBF", "VOKZC.NDX"}},
      {"vokzc refusing a source", "vokzc", {}, bad_source, 1, "", "vokzc: VOKZC.TBL: Error Line 2",
       {"VOKZC.DBF", "VOKZC.NDX"}},
      {"vokhlp help", "vokhlp", {"--help"}, none, 0, "usage: vokhlp HELPFILE", "", {}},
      {"voksetup help", "voksetup", {"--help"}, settings, 0, "usage: voksetup", "", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    r.setup();
    std::vector<std::string> before;
    for (const auto& e : fs::directory_iterator(".")) before.push_back(e.path().filename().string());
    const std::string sys = fs::exists("VOKSYS.DBF") ? slurp("VOKSYS.DBF") : "";
    ToolResult t = run_tool_at(bin_path(r.program), r.args, ".");
    EXPECT_EQ(t.exit_code, r.code);
    if (r.out.empty()) {
      EXPECT_EQ(t.out, "");
    } else {
      EXPECT_NE(t.out.find(r.out), std::string::npos) << t.out;
    }
    if (r.err.empty()) {
      EXPECT_EQ(t.err, "");
    } else {
      EXPECT_NE(t.err.find(r.err), std::string::npos) << t.err;
    }
    if (r.code == 1) {
      EXPECT_EQ(std::count(t.err.begin(), t.err.end(), '\n'), 1) << "one line: " << t.err;
    }
    // Nothing is written but what the run is for; the settings stay.
    std::vector<std::string> after;
    for (const auto& e : fs::directory_iterator(".")) {
      std::string name = e.path().filename().string();
      if (std::find(before.begin(), before.end(), name) == before.end()) after.push_back(name);
    }
    std::sort(after.begin(), after.end());
    std::vector<std::string> made(r.made.begin(), r.made.end());
    for (const std::string& b : before) made.erase(std::remove(made.begin(), made.end(), b), made.end());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(after, made);
    if (!sys.empty()) {
      EXPECT_EQ(slurp("VOKSYS.DBF"), sys);
    }
  }
}

// --- the rebuild killed at random moments -------------------------------

constexpr int kPrefixes = 1000 + 26 * 260;

// A large source: every numeric prefix and the letter ranges A0A-A9Z to
// Z0A-Z9Z, all for `carrier`; `reversed` lists the entries the other way
// round, so the two builds put the prefixes at other record numbers and an
// index of the one does not fit the table of the other.
std::string large_source(const char* carrier, bool reversed) {
  std::vector<std::string> entries = {"000-999=" + std::string(carrier)};
  for (char c = 'A'; c <= 'Z'; ++c) entries.push_back(std::string(1, c) + "0A-" + c + "9Z=" + carrier);
  if (reversed) std::reverse(entries.begin(), entries.end());
  std::string text;
  for (const std::string& e : entries) text += e + "\n";
  return text + "#\n";
}

// The carrier of a whole, consistent pair (every record of one carrier,
// every prefix once in the index and pointing at its record), or a note of
// what is wrong.
std::string whole_pair() {
  DbTable t;
  if (t.open("VOKZC.DBF") != 0) return "<no table>";
  DbIndex x;
  if (x.open("VOKZC.NDX") != 0) return "<no index>";
  if (t.count() != kPrefixes) return "<" + std::to_string(t.count()) + " records>";
  std::vector<char> image = t.blank_image();
  std::string carrier;
  std::vector<std::string> prefixes;
  for (uint32_t r = 1; r <= t.count(); ++r) {
    uint8_t deleted = 0;
    if (t.read(r, image.data(), &deleted) != 0) return "<record unreadable>";
    std::string c(image.data() + 3, 3);
    if (carrier.empty()) carrier = c;
    if (c != carrier) return "<carriers mixed>";
    prefixes.emplace_back(image.data(), 3);
  }
  int entries = 0;
  ndx_top(x.handle());
  char key[kMaxKeyLength];
  int32_t rec = 0;
  while (ndx_next(x.handle(), key, &rec) == 0) {
    ++entries;
    if (rec < 1 || rec > kPrefixes || prefixes[static_cast<size_t>(rec - 1)] != std::string(key, 3))
      return "<index of another table>";
  }
  if (entries != kPrefixes) return "<" + std::to_string(entries) + " index entries>";
  return carrier;
}

pid_t start_vokzc() {
  std::string program = bin_path("vokzc");
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

TEST_F(ToolFolder, KilledRebuildLeavesTheOldPairOrTheNew) {
  make_carriers();
  spit("VOKZC.TBL", large_source("OLD", false));
  ASSERT_EQ(run_tool_at(bin_path("vokzc"), {}, ".").exit_code, 0);
  ASSERT_EQ(whole_pair(), "OLD");

  // How long one rebuild takes, to kill within it.
  spit("VOKZC.TBL", large_source("NEW", true));
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(run_tool_at(bin_path("vokzc"), {}, ".").exit_code, 0);
  const auto full = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  ASSERT_EQ(whole_pair(), "NEW");

  std::mt19937 random(20261223);
  std::uniform_int_distribution<long> when(0, full.count() * 3 / 2);
  int interrupted = 0;
  for (int i = 0; i < 150; ++i) {
    SCOPED_TRACE("kill " + std::to_string(i));
    // Each run turns the pair to the other carrier.
    const std::string before = whole_pair();
    const bool to_old = before == "NEW";
    spit("VOKZC.TBL", large_source(to_old ? "OLD" : "NEW", !to_old));
    pid_t pid = start_vokzc();
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(when(random)));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Readers see a whole pair at once, except when the kill fell between
    // the two renames: the new table is in place and its index waits.
    const std::string seen = whole_pair();
    const std::string id = std::to_string(pid);
    const bool index_waits = fs::exists(".VOKZC.NDX." + id) && !fs::exists(".VOKZC.DBF." + id);
    EXPECT_TRUE(seen == "OLD" || seen == "NEW" || index_waits) << seen;
    // What the next build clears up first.
    recover_zip_carrier_table("VOK");
    const std::string after = whole_pair();
    EXPECT_TRUE(after == "OLD" || after == "NEW") << after;
    EXPECT_TRUE(zip_build_files().empty());
    if (after == before) ++interrupted;
  }
  RecordProperty("interrupted", interrupted);
}

}  // namespace
