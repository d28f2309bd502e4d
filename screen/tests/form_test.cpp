// The form driver's walk with the hooks that send the form on before a
// field is asked: fields passed by in either direction, a field entered
// anew, a form ended from a hook, and hooks that would send it round for
// ever.  No display: keys go straight to form_key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/form.h"

namespace {

constexpr int kEnter = 0x0D, kUp = kFieldExtended + 0x48, kF1 = kFieldExtended + 0x3B;
constexpr int kBackCode = 0xC5;  // what the editor hands back for Up
constexpr FormField kFields[] = {
    {"A", 0, 0, 4, "", ""}, {"B", 1, 0, 4, "", ""}, {"C", 2, 0, 4, "", ""}, {"D", 3, 0, 4, "", ""},
};

struct Walk {
  FormState form;
  std::vector<bool> offered{true, true, true, true};
  std::vector<std::string> entered;  // the fields whose enter hook ran, in order
  int times_c_enters_again = 0;

  Walk() {
    form.fields = kFields;
    form.count = 4;
    // A field not offered is passed by in the direction the form moves.
    form.enter = [this](int field) {
      entered.push_back(kFields[field].name);
      if (field == 2 && times_c_enters_again > 0) {
        --times_c_enters_again;
        return kFormAgain;
      }
      if (offered[static_cast<size_t>(field)]) return kFormDefault;
      return form.last_key == kBackCode ? field - 1 : field + 1;
    };
  }
  const char* at() const { return form.current < form.count ? kFields[form.current].name : "end"; }
};

TEST(FormDriver, FieldsPassedByInTheDirectionOfTheWalk) {
  Walk w;
  w.offered = {true, false, false, true};
  ASSERT_EQ(form_start(w.form), FormResult::Continue);
  EXPECT_EQ(form_key(w.form, kEnter), FormResult::Accepted);
  EXPECT_STREQ(w.at(), "D");
  EXPECT_EQ(form_key(w.form, kUp), FormResult::Back);
  EXPECT_STREQ(w.at(), "A");
  EXPECT_EQ(w.entered, (std::vector<std::string>{"A", "B", "C", "D", "C", "B", "A"}));
  // Past the last offered field the form is done.
  w.offered = {true, false, false, false};
  EXPECT_EQ(form_key(w.form, kEnter), FormResult::Done);
}

TEST(FormDriver, AFieldEnteredAnewAndHelpLeftToTheCaller) {
  Walk w;
  w.times_c_enters_again = 2;
  ASSERT_EQ(form_start(w.form, 2), FormResult::Continue);
  EXPECT_STREQ(w.at(), "C");
  EXPECT_EQ(w.entered, (std::vector<std::string>{"C", "C", "C"}));
  // F1 does not start the field again: the caller does, after the help.
  w.entered.clear();
  EXPECT_EQ(form_key(w.form, kF1), FormResult::Help);
  EXPECT_TRUE(w.entered.empty());
  EXPECT_EQ(form_start(w.form, w.form.current), FormResult::Continue);
  EXPECT_EQ(w.entered, (std::vector<std::string>{"C"}));
}

TEST(FormDriver, HooksThatEndTheFormOrNeverStop) {
  Walk w;
  w.form.enter = [](int field) { return field == 1 ? kFormLeave : kFormDefault; };
  ASSERT_EQ(form_start(w.form), FormResult::Continue);
  EXPECT_EQ(form_key(w.form, kEnter), FormResult::Leave);
  w.form.enter = [](int) { return kFormDone; };
  EXPECT_EQ(form_start(w.form), FormResult::Done);
  // Two fields that keep sending the form to each other: after a round the
  // field reached is asked.
  w.form.enter = [](int field) { return field == 0 ? 1 : 0; };
  EXPECT_EQ(form_start(w.form), FormResult::Continue);
  EXPECT_LT(w.form.current, w.form.count);
}

}  // namespace
