// The entry form's table and hooks driven key by key through form_key on a
// copy of the demo installation: where each key sequence leaves the form
// and what it stored.  The hooks draw as in the form, so a headless
// display runs beside it; none of these sequences raises a box.
#include <string>
#include <utility>
#include <vector>

#include "demo_fixture.h"
#include "parcels/entry_form.h"
#include "parcels/tests/form_keys.h"

namespace {

// From the invoice to the weight of a parcel to Rochester NY.
const std::string kToWeight =
    "T6<ENTER><ENTER><ENTER>JOHN<ENTER><ENTER>1 MAIN<ENTER><ENTER>ROCHESTER<ENTER>ny<ENTER>14623<ENTER><ENTER>";

struct Case {
  std::string keys;
  FormResult last;
  const char* ends_on;  // "" when the form ended
  std::vector<std::pair<const char*, const char*>> stored;
};

class EntryFormDriverTest : public DemoEntryTest {
 protected:
  // Each case on a fresh add form; `screen_keys` are there for the boxes
  // and screens the hooks open.
  void run_cases(const std::vector<Case>& cases, const std::string& screen_keys) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.keys);
      std::memset(image_, ' ', sizeof image_);
      state_ = RunState{};
      state_.data_dir = "DATA\\";
      ASSERT_EQ(read_settings("VOKSYS.DBF", &state_.settings), 0);
      position_for_add();
      start_screen(screen_keys);
      bool driven = false;
      with_entry_form(state_, kFormAdd, count(), fields_.data(), image_, [&](FormState& form) {
        driven = true;
        EXPECT_EQ(feed(form, c.keys), c.last);
        EXPECT_STREQ(form.current < form.count ? form.fields[form.current].name : "", c.ends_on);
      });
      EXPECT_TRUE(driven);
      for (const auto& [name, value] : c.stored) EXPECT_EQ(field(name), value) << name;
    }
  }
};

TEST_F(EntryFormDriverTest, KeySequencesEndOnTheirField) {
  const std::vector<Case> cases = {
      {"T1<ENTER>", FormResult::Accepted, "DEPARTMENT", {{"INVOICE", "T1"}}},
      {"T2<ENTER><UP>", FormResult::Moved, "INVOICE", {{"INVOICE", "T2"}}},
      {"<UP>", FormResult::Again, "INVOICE", {{"INVOICE", ""}}},  // nothing before the invoice
      {"T3<ENTER><F5>", FormResult::Moved, "ZIP", {}},             // the jump to the ZIP code
      {"T4<ENTER>><ENTER>", FormResult::Accepted, "STATE", {{"DEPARTMENT", ""}}},
      {"T5<ENTER> x<ENTER>", FormResult::Again, "DEPARTMENT", {{"DEPARTMENT", ""}}},  // a leading blank
      {"T5<ENTER>D1<ENTER><ENTER>", FormResult::Accepted, "NAME", {{"DEPARTMENT", "D1"}, {"CUSTID", ""}}},
      {"T5<ENTER><ENTER><ENTER><UP>", FormResult::Moved, "CUSTID", {}},
      {"T5<ENTER><ENTER><ENTER>A<ENTER>B<ENTER><UP>", FormResult::Moved, "LINE_2", {{"NAME", "A"}, {"LINE_2", "B"}}},
      {kToWeight.substr(0, kToWeight.find("ny")) + "<UP>", FormResult::Moved, "CITY", {{"CITY", "ROCHESTER"}}},
      {kToWeight.substr(0, kToWeight.find("14623")) + "<UP>", FormResult::Moved, "STATE", {{"STATE", "NY"}}},
      {"T7<ENTER><F5>14623<ENTER><F1>", FormResult::Help, "SP_NOTE", {{"ZIP", "14623"}}},
      {kToWeight, FormResult::Accepted, "WEIGHT", {{"CITY", "ROCHESTER"}, {"ZIP", "14623"}}},
      {kToWeight + "<UP>", FormResult::Moved, "SP_NOTE", {}},
      // The weight goes on past the carrier, which the default fills in,
      // to the zone it proposes.
      {kToWeight + "5<ENTER>", FormResult::Accepted, "ZONE", {{"WEIGHT", "5"}, {"ACTUAL_WT", "5"}, {"SHIPPED", "UPS"}}},
      {kToWeight + "5x<ENTER>", FormResult::Again, "WEIGHT", {{"WEIGHT", ""}}},  // refused with a beep
      {kToWeight + "5<ENTER><UP><UP>", FormResult::Moved, "OVERSIZE", {{"OVERSIZE", "N"}}},
      {"T8<ENTER><ESC>", FormResult::Leave, "DEPARTMENT", {{"INVOICE", "T8"}}},
  };
  run_cases(cases, "");
}

// Past the zone the services screen comes up, which takes its keys (F5
// leaves it) from the display's script.
TEST_F(EntryFormDriverTest, ServiceFieldsAndTheirWayBack) {
  const std::string to_value = kToWeight + "5<ENTER><ENTER>";
  const std::vector<Case> cases = {
      {to_value, FormResult::Accepted, "VALUE", {{"ZONE", "3"}, {"CHARGES", "4.31"}}},
      {to_value + "<UP>", FormResult::Moved, "ZONE", {}},
      {to_value + "100<ENTER>", FormResult::Accepted, "CALLTAG", {{"VALUE", "100"}}},
      {to_value + "100<ENTER><UP>", FormResult::Moved, "VALUE", {}},
      {to_value + "x<ENTER>", FormResult::Again, "VALUE", {{"VALUE", "100"}}},  // not a number: kept
      {to_value + "<F5>", FormResult::Done, "", {}},                       // saved from the value
      // A call tag goes on at the tracker: no acknowledgment and no COD.
      {to_value + "<ENTER>Y<ENTER>", FormResult::Accepted, "TRACKER", {{"CALLTAG", "Y"}, {"COD_PRT", "N"}}},
      {to_value + "<ENTER>Y<ENTER><UP>", FormResult::Moved, "CALLTAG", {}},
      // Back from the tracker goes to the COD amount, and from there on.
      {to_value + "<ENTER>N<ENTER>N<ENTER><ENTER><UP>", FormResult::Moved, "COD_AMOUNT", {{"COD_AMOUNT", "0.00"}}},
      {to_value + "<ENTER>N<ENTER>N<ENTER><ENTER><UP><UP>", FormResult::Moved, "AOD", {{"AOD", "N"}}},
      {to_value + "<ENTER>N<ENTER>N<ENTER><ENTER><ENTER><ENTER>N<ENTER>N<ENTER>N<ENTER>", FormResult::Done, "",
       {{"COD_PRT", "N"}, {"STD_PRT", "N"}, {"CUSTOM_PRT", "N"}, {"OTHER_PRT", "N"}}},
  };
  run_cases(cases, "<F5>");
}

}  // namespace
