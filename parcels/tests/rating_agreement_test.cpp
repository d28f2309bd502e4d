// vok's entry form and `vokrate quote` rate a parcel alike: the same typed
// weight, ZIP, state and oversize flag give the same zone, charge and cost,
// or the same refusal, on a copy of the demo installation.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo_fixture.h"
#include "parcels/entry_form.h"
#include "rating/rating.h"

namespace {

struct Quoted {
  std::string zone, charge, cost, status;
};

class RatingAgreementTest : public DemoEntryTest {
 protected:
  // The UPS row of `vokrate quote ... --carrier UPS --csv` in the folder.
  Quoted quote(const std::string& zip, const std::string& weight, const std::string& state, bool oversize) {
    std::string cmd = std::string("'") + std::getenv("VOK_BIN") + "/vokrate' quote " + zip + " '" + weight +
                      "' --carrier UPS --csv";
    if (!state.empty()) cmd += " --state " + state;
    if (oversize) cmd += " --oversize";
    const std::string out_file = (dir_ / "quote.out").string();
    const int status = std::system((cmd + " >'" + out_file + "' 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    std::ifstream in(out_file);
    std::string header, row;
    std::getline(in, header);
    std::getline(in, row);
    if (!row.empty() && row.back() == '\r') row.pop_back();
    std::vector<std::string> cells;
    std::stringstream ss(row);
    for (std::string cell; std::getline(ss, cell, ',');) cells.push_back(cell);
    cells.resize(6);
    return {cells[1], cells[2], cells[3], cells[4]};
  }

  // Types the parcel into an add form and saves it at the value field.  A
  // refused parcel shows its message box after the zone (F5 closes it), and
  // the weight field asked again is left with Esc.
  Quoted enter(const std::string& zip, const std::string& weight, const std::string& state, bool oversize) {
    std::memset(image_, ' ', sizeof image_);
    if (oversize) put_field("OVERSIZE", 'l', "Y", count(), fields_.data(), image_);
    const std::string keys = "AG1<ENTER> <ENTER> <ENTER> N<ENTER> <ENTER> A<ENTER> <ENTER> C<ENTER>" + state +
                             "<ENTER>" + zip + "<ENTER> <ENTER>" + weight +
                             "<ENTER> <ENTER> <SNAP> <F5> E<ENTER> <ESC>";
    start_screen(keys);
    position_for_add();
    const int result = enter_parcel(state_, kFormAdd, count(), fields_.data(), image_);
    const auto snaps = platform_test_snapshots();
    Quoted q;
    if (result != 0) {
      for (const auto& snap : snaps)
        for (const std::string& line : snap)
          if (line.find("Too Much Weight") != std::string::npos) q.status = "Too Much Weight";
      q.zone = field("ZONE");
      return q;
    }
    rate_parcel(count(), fields_.data(), image_);
    char charge[16], cost[16];
    std::snprintf(charge, sizeof charge, "%.2f", std::atof(field("CHARGES").c_str()));
    std::snprintf(cost, sizeof cost, "%.2f", std::atof(field("COST").c_str()));
    return {field("ZONE"), charge, cost, "ok"};
  }

  // The UPS record of the carrier table with another SSTATE.
  void set_ups_state(const char* state) {
    DbTable t;
    ASSERT_EQ(t.open("VOKCAR.DBF"), 0);
    std::vector<char> image = t.blank_image();
    uint8_t deleted = 0;
    ASSERT_EQ(t.read(1, image.data(), &deleted), 0);
    char code[8];
    t.get("SHIPPED", 3, code, image.data());
    ASSERT_STREQ(code, "UPS");
    ASSERT_EQ(t.put("SSTATE", 'l', state, image.data()), 0);
    ASSERT_EQ(t.update(1, image.data()), 0);
    ASSERT_EQ(t.close(), 0);
  }
};

TEST_F(RatingAgreementTest, EntryAndQuoteAgree) {
  // UPS from a desk in PA: ZIP 14623 (NY) is zone 3, interstate, limit 70;
  // ZIP 18015 (PA) is zone 2 with intrastate prices and limit 50.
  const struct {
    const char* zip;
    const char* weight;
    const char* state;
    bool oversize;
    const char* billable;  // the WEIGHT vok stores
    bool refused[2];       // "Too Much Weight" with SSTATE PA, with a blank SSTATE
  } cases[] = {
      {"14623", "0.0001", "NY", false, "1", {false, false}}, {"14623", ".0001", "NY", false, "1", {false, false}},
      {"14623", "0.5", "NY", false, "1", {false, false}},    {"14623", "2", "NY", false, "2", {false, false}},
      {"14623", "12.1", "NY", false, "13", {false, false}},  {"14623", "L", "NY", false, "1", {false, false}},
      {"14623", "70", "NY", false, "70", {false, false}},    {"14623", "71", "NY", false, "71", {true, true}},
      {"14623", "3", "NY", true, "3", {false, false}},       {"18015", "2", "PA", false, "2", {false, false}},
      {"18015", "50", "PA", false, "50", {false, false}},    {"18015", "51", "PA", false, "51", {true, false}},
      {"18015", "2", "", false, "2", {false, false}},        {"18015", "51", "", false, "51", {false, true}},
  };
  for (int blank = 0; blank < 2; ++blank) {
    const char* sstate = blank ? "" : "PA";
    set_ups_state(sstate);
    for (const auto& c : cases) {
      const std::string label = std::string(c.zip) + " " + c.weight + " state '" + c.state + "' SSTATE '" +
                                sstate + "'" + (c.oversize ? " oversize" : "");
      const Quoted vok = enter(c.zip, c.weight, c.state, c.oversize);
      EXPECT_EQ(field("WEIGHT"), c.billable) << label;
      const Quoted vokrate = quote(c.zip, c.weight, c.state, c.oversize);
      EXPECT_EQ(vok.status, c.refused[blank] ? "Too Much Weight" : "ok") << label;
      EXPECT_EQ(vok.status, vokrate.status) << label;
      EXPECT_EQ(vok.zone, vokrate.zone) << label;
      EXPECT_EQ(vok.charge, vokrate.charge) << label;
      EXPECT_EQ(vok.cost, vokrate.cost) << label;
    }
  }
}

}  // namespace
