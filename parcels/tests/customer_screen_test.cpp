// The customer form driven by key scripts over a small customer table.
#include <filesystem>
#include <string>
#include <vector>

#include "parcels/customer_screen.h"
#include "parcels/tests/screens_fixture.h"

namespace fs = std::filesystem;

namespace {

// The keys that type a text (blanks are ignored in key scripts unless named).
std::string typed(const std::string& text) {
  std::string keys;
  for (char c : text) keys += c == ' ' ? std::string("<SPACE>") : std::string(1, c);
  return keys;
}

// Keys that accept each value in turn.
std::string entries(std::initializer_list<const char*> values) {
  std::string keys;
  for (const char* v : values) keys += typed(v) + "<ENTER>";
  return keys;
}

// Deletes what a field shows before typing over it.
const std::string kClear = "<DEL><DEL><DEL><DEL><DEL><DEL><DEL><DEL><DEL><DEL><DEL><DEL>";

class CustomerScreenTest : public RecordScreenTest {
 protected:
  int edit(int mode, const std::string& keys) {
    start(keys);
    int result = -1;
    try {
      result = edit_customer(state_, state_.record_position, mode, record_.count(), record_.fields.data(),
                             record_.image.data());
    } catch (const KeysExhausted&) {
      ADD_FAILURE() << "the form still waited for keys after " << keys;
    }
    snaps_ = platform_test_snapshots();
    return result;
  }
  // MAPLE, record 1 of the table, as the change action hands it over.
  void change_maple() {
    record_ = customer({{"CUSTID", "MAPLE"}, {"NAME", "MAPLE INN"}, {"CITY", "OLD TOWN"},
                        {"COD_TYPE", "A"}});
    state_.record_position = {1, 2, false};
  }

  TestRecord record_ = customer();
};

TEST_F(CustomerScreenTest, AddRefusesATakenIdThenRunsThroughEveryField) {
  customer_table();
  const int result = edit(0, "<SNAP>MAPLE<ENTER><SNAP><ENTER>" +
                                 entries({"oak", "dept", "Oak Lodge", "", "1 Elm St", "",
                                          "Troy", "ny", "12180-a", "*ring twice", "b", "ups",
                                          "rt"}));
  EXPECT_EQ(result, 0);
  ASSERT_EQ(snaps_.size(), 2u);
  EXPECT_EQ(snap_cells(snaps_[0], 24, 15, 50), "Required Customer ID number.  This must be UNIQUE.");
  EXPECT_TRUE(shows(snaps_[1], "Previous ID"));
  const struct {
    const char* field;
    const char* value;
  } expected[] = {{"CUSTID", "oak"},       {"DEPARTMENT", "dept"},     {"NAME", "Oak Lodge"},
                  {"LINE_2", ""},          {"ADDRESS", "1 Elm St"},    {"CITY", "Troy"},
                  {"STATE", "NY"},         {"ZIP", "12180-A"},         {"SP_NOTE", "*ring twice"},
                  {"COD_TYPE", "B"},       {"SHIPPED", "UPS"},         {"ZONE", "RT"}};
  for (const auto& e : expected) {
    std::string value = record_.get(e.field);
    value.erase(value.find_last_not_of(' ') + 1);
    EXPECT_EQ(value, e.value) << e.field;
  }
  // The values stand in the form: the customer window starts at row 6, column 2.
  EXPECT_EQ(cells(15, 2, 21), "║ State          [NY]");
  EXPECT_EQ(cells(17, 39, 4), "RT  ");
  EXPECT_EQ(stored_count("VOKC.DBF"), 2u);  // storing is the caller's
}

TEST_F(CustomerScreenTest, EscapeLeavesWithTheFieldsAcceptedSoFar) {
  customer_table();
  EXPECT_EQ(edit(0, "OAK<ENTER>D1<ENTER>Oak<ESC>"), 1);
  EXPECT_EQ(record_.get("CUSTID").substr(0, 3), "OAK");
  EXPECT_EQ(record_.get("DEPARTMENT").substr(0, 2), "D1");
  EXPECT_EQ(record_.get("NAME"), "");
}

TEST_F(CustomerScreenTest, CodTypeMustBeEmptyOrAToD) {
  customer_table();
  struct Case {
    const char* keys;  // typed in COD_TYPE, which holds "A"
    const char* stored;
  } cases[] = {{"b<ENTER>", "B"}, {"x<ENTER>b<ENTER>", "B"}, {"<SPACE><ENTER>", ""},
               {"<ENTER>", "A"},  {"d<ENTER>", "D"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    change_maple();
    std::string keys;
    for (int i = 0; i < 10; ++i) keys += "<ENTER>";
    EXPECT_EQ(edit(1, keys + c.keys + "<ENTER><ENTER>"), 0);
    EXPECT_EQ(record_.get("COD_TYPE"), c.stored);
    win_end();
  }
}

TEST_F(CustomerScreenTest, UpGoesBackAFieldButNotPastTheId) {
  customer_table();
  // Up on the department, Up again on the ID, then the ID is taken anew.
  edit(0, "OAK<ENTER><SNAP><UP><SNAP><UP><SNAP><ESC>");
  ASSERT_EQ(snaps_.size(), 3u);
  EXPECT_TRUE(shows(snaps_[0], "Optional department number for this customer."));
  EXPECT_TRUE(shows(snaps_[1], "Required Customer ID number."));
  EXPECT_TRUE(shows(snaps_[2], "Required Customer ID number."));
}

TEST_F(CustomerScreenTest, LeadingBlanksAndKeysAskForTheFieldAgain) {
  customer_table();
  // A name beginning with a blank, F1 and F5 are refused; the ID is required.
  edit(0, "<ENTER><SNAP><ENTER>OAK<ENTER><ENTER><SPACE>X<ENTER><SNAP><F1><F5>Oak<SPACE>Lodge<ENTER><ESC>");
  ASSERT_EQ(snaps_.size(), 2u);
  EXPECT_TRUE(shows(snaps_[0], "ID Required"));
  EXPECT_TRUE(shows(snaps_[1], "Name to be shipped to."));
  EXPECT_EQ(help_requests, std::vector<std::string>{"CUSTOMER.HLP"});
  EXPECT_EQ(record_.get("NAME").substr(0, 9), "Oak Lodge");
}

TEST_F(CustomerScreenTest, ChangedIdKeepsTheOldRecordAndATakenOneIsRefused) {
  customer_table();
  change_maple();
  // BIRCH belongs to another customer; OAK is new.
  EXPECT_EQ(edit(1, kClear + "BIRCH<ENTER><SNAP><ENTER>" + kClear + "OAK<ENTER><ESC>"), 1);
  ASSERT_EQ(snaps_.size(), 1u);
  EXPECT_TRUE(shows(snaps_[0], "Previous ID"));
  EXPECT_EQ(record_.get("CUSTID").substr(0, 4), "OAK ");
  // The record stays live under MAPLE until the change is stored.
  bool deleted = true;
  stored("VOKC.DBF", 1, &deleted, true);
  EXPECT_FALSE(deleted);
  stored("VOKC.DBF", 2, &deleted, true);
  EXPECT_FALSE(deleted);
}

TEST_F(CustomerScreenTest, UnchangedIdInChangeModeIsNotCheckedAgain) {
  customer_table();
  change_maple();
  std::string keys;
  for (int i = 0; i < 13; ++i) keys += "<ENTER>";
  EXPECT_EQ(edit(1, "<SNAP>" + keys), 0);
  // The form shows the record's values in change mode.
  EXPECT_EQ(snap_cells(snaps_[0], 10, 20, 9), "MAPLE INN");
  EXPECT_EQ(snap_cells(snaps_[0], 6, 38, 14), "    1 OF     2");
  bool deleted = true;
  stored("VOKC.DBF", 1, &deleted, true);
  EXPECT_FALSE(deleted);
  EXPECT_FALSE(shows(platform_test_screen(), "Previous ID"));
}

TEST_F(CustomerScreenTest, VoidRecordShowsVoidAndIsNotVoidedAgain) {
  const uint32_t voided[] = {1};
  customer_table(voided);
  change_maple();
  state_.record_position.void_flag = true;
  EXPECT_EQ(edit(1, "<SNAP>" + kClear + "OAK<ENTER><ESC>"), 1);
  EXPECT_EQ(snap_cells(snaps_[0], 6, 55, 4), "VOID");
  EXPECT_EQ(record_.get("CUSTID").substr(0, 3), "OAK");
}

TEST_F(CustomerScreenTest, FileFailuresEndTheForm) {
  customer_table();
  fs::remove(dir_ + "/VOKC.NDX");
  EXPECT_EQ(edit(0, "OAK<ENTER><SNAP><ENTER>"), 1);
  EXPECT_TRUE(shows(snaps_[0], "Cannot Open Index"));
}

}  // namespace
