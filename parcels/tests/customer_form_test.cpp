// The customer form's table and hooks driven key by key through form_key,
// with no display and no installation: where each key sequence leaves the
// form and what it stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parcels/customer_screen.h"
#include "parcels/records.h"
#include "parcels/tests/form_keys.h"
#include "parcels/tests/record_fixture.h"

namespace {

// Strips blanks from the end only, so a value of nothing but blanks compares equal to "" while a
// leading blank still shows up as a difference.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct Stored {
  const char* field;
  const char* value;
};

TEST(CustomerForm, KeySequencesEndOnTheirField) {
  const struct {
    const char* keys;
    FormResult last;
    const char* ends_on;  // the field asked next ("" when the form ended)
    // Only the fields listed here are compared; an empty list checks the result and the current
    // field but nothing about storage.
    std::vector<Stored> stored;
  } cases[] = {
      {"MAPLE<ENTER>", FormResult::Again, "CUSTID", {{"CUSTID", ""}}},  // taken
      {"<ENTER>", FormResult::Again, "CUSTID", {}},                      // required
      {"<UP>", FormResult::Back, "CUSTID", {}},                          // the first stays
      {"oak<ENTER>dept<ENTER><UP>", FormResult::Back, "DEPARTMENT", {{"CUSTID", "oak"}, {"DEPARTMENT", "dept"}}},
      {"oak<ENTER><ENTER> Inn<ENTER>", FormResult::Again, "NAME", {{"NAME", ""}}},  // a leading blank
      {"oak<ENTER><ENTER><F1>", FormResult::Help, "NAME", {}},
      {"oak<ENTER><ESC>", FormResult::Leave, "DEPARTMENT", {{"CUSTID", "oak"}}},
      {"oak<ENTER><ENTER>Oak Lodge<ENTER><ENTER>1 Elm<ENTER><ENTER>Troy<ENTER>ny<ENTER>12180-a<ENTER>"
       "*ring<ENTER>x<ENTER>",
       FormResult::Again, "COD_TYPE", {{"STATE", "NY"}, {"ZIP", "12180-A"}, {"COD_TYPE", ""}}},
      {"oak<ENTER><ENTER>Oak Lodge<ENTER><ENTER>1 Elm<ENTER><ENTER>Troy<ENTER>ny<ENTER>12180<ENTER>"
       "<ENTER>b<ENTER> ups<ENTER>rt<ENTER>",
       FormResult::Done, "", {{"COD_TYPE", "B"}, {"SHIPPED", ""}, {"ZONE", "RT"}, {"NAME", "Oak Lodge"}}},
  };
  for (const auto& c : cases) {
    // The form gets bare pointers into this record's field list and image, so the record must
    // outlive the form. It is new for each row, and the values read back below come from this same
    // image.
    TestRecord record(CustomerRecord::fields);
    CustomerForm f;
    f.field_count = record.count();
    f.fields = record.fields.data();
    f.image = record.image.data();
    // Stands in for the look-up in the customer table: an empty ID and MAPLE are asked again,
    // every other ID is accepted. The match is exact, so "oak" passes.
    f.check_id = [](const std::string& id) {
      if (id.empty()) return CustomerIdCheck::AskAgain;
      return id == "MAPLE" ? CustomerIdCheck::AskAgain : CustomerIdCheck::Accepted;
    };
    customer_form(f);
    form_start(f.form);
    EXPECT_EQ(feed(f.form, c.keys), c.last) << c.keys;
    // A finished form has current equal to count, which is no valid index; the test turns that
    // into "" to match the Done row.
    const std::string on = f.form.current < f.form.count ? f.form.fields[f.form.current].name : "";
    EXPECT_EQ(on, c.ends_on) << c.keys;
    for (const Stored& s : c.stored) EXPECT_EQ(trimmed(record.get(s.field)), s.value) << c.keys << " " << s.field;
  }
}

}  // namespace
