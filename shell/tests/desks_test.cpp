// Several desks on one data folder: each desk an installation folder of
// its own whose DATA is a link to the one shared folder, all of them
// headless at once.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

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

// The invoices named on the labels of a printer file ("INVOICE  X").
std::vector<std::string> label_invoices(const std::string& printed) {
  std::vector<std::string> out;
  size_t at = 0;
  while ((at = printed.find("INVOICE  ", at)) != std::string::npos) {
    at += 9;
    const size_t end = printed.find('\r', at);
    out.push_back(printed.substr(at, end - at));
  }
  return out;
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

  HeadlessResult desk_run(int n, const std::string& keys, int timeout = 120) {
    return run_headless(bin("vok"), {"T"}, keys, desk(n), {"VOK_MOUSE=off", "VOK_PRINTER=" + printer(n)},
                        timeout);
  }

  std::vector<std::string> invoices() const { return column(shared("VOK.DBF"), "INVOICE", 13); }
};

TEST_F(Desks, FourDesksEnterParcelsAtOnceAndLoseNone) {
  constexpr int kDesks = 4, kEach = 100;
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

}  // namespace
}  // namespace vok_test
