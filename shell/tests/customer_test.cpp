// The customer mode: add, change, find, the unique customer ID and the
// pack after a changed ID.
#include "shell/tests/vok_support.h"

namespace vok_test {
namespace {

using Customers = Installation;

// The thirteen fields of a new customer, one accepted entry each.
const char kNewCustomer[] =
    "ZULU<ENTER> D1<ENTER> ZULU<SPACE>TRADING<ENTER> <ENTER> 1<SPACE>MAIN<SPACE>ST<ENTER> <ENTER>"
    "SPRINGFIELD<ENTER> il<ENTER> 62701<ENTER> <ENTER> b<ENTER> ups<ENTER> r<ENTER>";

std::string field_of_last(const std::string& table, const char* field) {
  const std::vector<std::string> v = Installation::column(table, field, 40);
  return v.empty() ? "" : v.back();
}

TEST_F(Customers, AddedCustomerIsStoredAndFoundAgain) {
  const size_t before = column(data("VOKC.DBF"), "CUSTID", 12).size();
  HeadlessResult r =
      vok({"C"}, std::string("a ") + kNewCustomer + "f c ZULU<ENTER> <SNAP> q q");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(column(data("VOKC.DBF"), "CUSTID", 12).size(), before + 1);
  EXPECT_EQ(field_of_last(data("VOKC.DBF"), "CUSTID"), "ZULU");
  EXPECT_EQ(field_of_last(data("VOKC.DBF"), "NAME"), "ZULU TRADING");
  EXPECT_EQ(field_of_last(data("VOKC.DBF"), "STATE"), "IL");
  EXPECT_EQ(field_of_last(data("VOKC.DBF"), "COD_TYPE"), "B");
  EXPECT_EQ(field_of_last(data("VOKC.DBF"), "SHIPPED"), "UPS");
  EXPECT_EQ(field_of_last(data("VOKC.DBF"), "ZONE"), "R");
  EXPECT_TRUE(index_matches(data("VOKC.NDX"), data("VOKC.DBF"), "CUSTID"));
  ASSERT_FALSE(r.snapshots.empty());
  // The customer frame stands at row 6, column 2; the ID at its line 2, column 15.
  EXPECT_EQ(r.snapshots[0].cells(8, 17, 12), "ZULU        ");
}

// A customer added to a customer index that another program wrote, with
// small pages so that the add splits them: the index keeps its layout and
// still holds exactly the table's keys.
TEST_F(Customers, AddedThroughAnIndexFromAnotherProgram) {
  ASSERT_TRUE(write_padded_index(data("VOKC.DBF"), "CUSTID", data("VOKC.NDX"), 3));
  const int entry_size = index_entry_size(data("VOKC.NDX"));
  HeadlessResult r = vok({"C"}, std::string("a ") + kNewCustomer + "f c ZULU<ENTER> <SNAP> q q");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(field_of_last(data("VOKC.DBF"), "CUSTID"), "ZULU");
  EXPECT_EQ(index_entry_size(data("VOKC.NDX")), entry_size);
  EXPECT_TRUE(index_matches(data("VOKC.NDX"), data("VOKC.DBF"), "CUSTID"));
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_EQ(r.snapshots[0].cells(8, 17, 12), "ZULU        ");
}

// An ID that exists is refused with "Previous ID"; leaving the form then
// stores nothing.
TEST_F(Customers, ExistingIdIsRefused) {
  const std::vector<std::string> before = column(data("VOKC.DBF"), "CUSTID", 12);
  HeadlessResult r = vok({"C"}, "a BRIGHTON<ENTER> <SNAP><ENTER> <ESC> q");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_EQ(box_message(r.snapshots[0]), "Previous ID");
  EXPECT_EQ(column(data("VOKC.DBF"), "CUSTID", 12), before);
}

// A change that keeps the ID rewrites the record in its place, also when
// the form is left with Escape; nothing is packed.
TEST_F(Customers, ChangeInPlace) {
  const std::vector<std::string> ids = column(data("VOKC.DBF"), "CUSTID", 12);
  ASSERT_EQ(ids.front(), "BRIGHTON");
  HeadlessResult r = vok({"C"}, "f q c <ENTER> MARKETIN<ENTER> <ESC> q");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(column(data("VOKC.DBF"), "CUSTID", 12), ids);
  EXPECT_EQ(column(data("VOKC.DBF"), "DEPARTMENT", 8).front(), "MARKETIN");
}

// Changing a void customer stores it, which restores it in the table: the
// screen no longer calls it void, and the pack keeps it.
TEST_F(Customers, ChangedVoidCustomerIsNoLongerShownVoid) {
  const std::vector<std::string> ids = column(data("VOKC.DBF"), "CUSTID", 12);
  HeadlessResult r = vok({"C"}, "f q d <ENTER> <SNAP> c <ENTER> MARKETIN<ENTER> <ESC> <SNAP> q");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.snapshots.size(), 2u);
  EXPECT_EQ(r.snapshots[0].cells(6, 55, 4), "VOID");
  EXPECT_EQ(r.snapshots[1].cells(6, 55, 4), "════");
  EXPECT_EQ(column(data("VOKC.DBF"), "CUSTID", 12), ids);
  EXPECT_EQ(column(data("VOKC.DBF"), "DEPARTMENT", 8).front(), "MARKETIN");
}

// A changed ID voids the record under the old one and stores the customer
// anew; the pack at the end removes the old record and rebuilds the index.
TEST_F(Customers, ChangedIdMovesTheCustomer) {
  std::vector<std::string> ids = column(data("VOKC.DBF"), "CUSTID", 12);
  const std::string name = column(data("VOKC.DBF"), "NAME", 30).front();
  HeadlessResult r = vok({"C"}, "f q c ZZBRIGHTON<ENTER> <ESC> q");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ids.erase(ids.begin());
  ids.push_back("ZZBRIGHTON");
  EXPECT_EQ(column(data("VOKC.DBF"), "CUSTID", 12), ids);
  EXPECT_EQ(field_of_last(data("VOKC.DBF"), "NAME"), name);
  EXPECT_TRUE(index_matches(data("VOKC.NDX"), data("VOKC.DBF"), "CUSTID"));
}

}  // namespace
}  // namespace vok_test
