// Invoice numbers: the generated number, the uniqueness check with its "?"
// numbering, the changed invoice, and RPS tracking numbers.
#include "parcels/invoice.h"

#include <string>

#include "entry_fixture.h"

namespace {

// The number is the two-digit year, month and day, the record count padded to five digits, then
// the seconds; hour and minute leave no trace. So 3 December 2026, 9:05:07, with 42 records gives
// 261203, 00042 and 07. The last case comes out at 14 characters instead of 13.
TEST(GeneratedInvoice, DateRecordCountAndSecond) {
  struct Case {
    DosDate date;
    DosTime time;
    uint32_t count;
    const char* expected;
  } cases[] = {
      {{2026, 12, 3, 4}, {9, 5, 7, 0}, 42, "2612030004207"},
      {{1999, 1, 31, 0}, {23, 59, 59, 0}, 0, "9901310000059"},
      {{2001, 7, 4, 3}, {0, 0, 0, 0}, 123456, "01070412345600"},  // more than 5 digits in full
  };
  for (const Case& c : cases) EXPECT_EQ(generated_invoice(c.date, c.time, c.count), c.expected);
}

// Only a text of exactly 12 characters is rewritten, in place: 998877123455 keeps 123455 and gains
// an 8. In the letter case the digits sum to 6 and the expected 4 tops that up to 10, while a sum
// of zero gives 0, not 10.
TEST(RpsTracker, TwelveCharactersKeepTheLastSixAndGainACheckDigit) {
  struct Case {
    const char* typed;
    const char* stored;
  } cases[] = {
      {"998877123455", "1234558"},
      {"000000000000", "0000000"},
      {"99887712345", "99887712345"},      // 11 characters: as typed
      {"9988771234555", "9988771234555"},  // 13 characters: as typed
      {"ABCDEF1A2B3C", "1A2B3C4"},         // letters count as 0: s = 1 + 2 + 3
  };
  for (const Case& c : cases) {
    char text[24];
    std::snprintf(text, sizeof text, "%s", c.typed);
    shorten_rps_tracker(text);
    EXPECT_STREQ(text, c.stored) << c.typed;
  }
}

using CheckInvoiceTest = EntryTest;

TEST_F(CheckInvoiceTest, NumberingOfAShipmentsPackages) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> existing;
    const char* typed;
    int result;
    const char* final_text;
  } cases[] = {
      {{}, "SHIP??", kInvoiceNew, "SHIP01"},
      {{{"INV01", "FIRST PACKAGE"}}, "INV??", kInvoiceNextPackage, "INV02"},
      {{{"INV01", "FIRST PACKAGE"}, {"INV02", "SECOND"}}, "INV??", kInvoiceNextPackage, "INV03"},
      {{{"B1", "ONE"}}, "B?", kInvoiceNextPackage, "B2"},
      {{{"C001", "ONE"}, {"C002", "TWO"}}, "C???", kInvoiceNextPackage, "C003"},
      {{{"NEW", "X"}}, "OTHER", kInvoiceNew, "OTHER"},
  };
  for (const Case& c : cases) {
    // The cases share one temporary directory, so the previous table and index go first and the
    // numbering sees only this case's parcels.
    std::filesystem::remove(path("VOK.DBF"));
    std::filesystem::remove(path("VOK.NDX"));
    make_today(c.existing);
    start_screen("");
    std::memset(image_, ' ', sizeof image_);
    // Room for the 13 characters of an index key and the terminator; check_invoice writes the
    // final number back into it.
    char invoice[14];
    std::snprintf(invoice, sizeof invoice, "%s", c.typed);
    WindowPtr w(open_window(24, 58, 0, 0));
    EXPECT_EQ(check_invoice(state_, invoice, w.get(), count(), fields_.data(), image_), c.result) << c.typed;
    EXPECT_STREQ(invoice, c.final_text) << c.typed;
    if (c.result == kInvoiceNextPackage) {
      // The consignee of the first package, and the new number, are in the parcel.
      EXPECT_EQ(field("INVOICE"), c.final_text);
      // For INV03 this is FIRST PACKAGE, the name under INV01, and not SECOND from the latest one.
      EXPECT_EQ(field("NAME"), c.existing.front().second);
      EXPECT_EQ(field("CITY"), "SPRINGFIELD");
      EXPECT_EQ(field("ZIP"), "62704");
      EXPECT_EQ(field("SHIPPED"), "UPS");
    } else {
      EXPECT_EQ(field("NAME"), "") << "nothing copied for a new invoice";
    }
  }
}

// A1 is refused because it is on file as typed. A? has room for a single digit, and A1 to A9 are
// all taken, so no number is left to give.
TEST_F(CheckInvoiceTest, ExistingInvoiceAndFullSequenceAskAgain) {
  struct Case {
    const char* typed;
    const char* message;
  } cases[] = {{"A1", "Previous Invoice"}, {"A?", "Too Many Parcels"}};
  std::vector<std::pair<std::string, std::string>> existing;
  for (int i = 1; i <= 9; ++i) existing.push_back({"A" + std::to_string(i), "P"});
  make_today(existing);
  for (const Case& c : cases) {
    // The snapshot has to come before the Enter that answers the message, while its text is still
    // on the screen.
    start_screen("<SNAP><ENTER>");
    char invoice[14];
    std::snprintf(invoice, sizeof invoice, "%s", c.typed);
    EXPECT_EQ(check_invoice(state_, invoice, nullptr, count(), fields_.data(), image_), kInvoiceAskAgain);
    const auto snaps = platform_test_snapshots();
    ASSERT_FALSE(snaps.empty());
    EXPECT_NE(snaps.front().at(10).find(c.message), std::string::npos) << c.typed;
    EXPECT_EQ(field("NAME"), "");
  }
}

// No invoice is looked up in an index that is missing or that another
// table's index (30-byte name keys) has taken the place of.
TEST_F(CheckInvoiceTest, MissingOrForeignIndexFails) {
  const struct {
    const char* what;
    bool foreign;
  } cases[] = {{"missing", false}, {"another table's", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // In the first case there is no index to remove; remove then returns false and does not throw.
    std::filesystem::remove(path("VOK.NDX"));
    if (c.foreign) {
      ASSERT_EQ(ndx_create(path("VOK.NDX").c_str(), "NAME", 30, 'C'), 0);
    }
    start_screen("<SNAP><ENTER>");
    char invoice[14] = "X1";
    EXPECT_EQ(check_invoice(state_, invoice, nullptr, count(), fields_.data(), image_), kInvoiceFailed);
    EXPECT_NE(platform_test_snapshots().front().at(10).find("Cannot Open Index"), std::string::npos);
    // The first call has used its keys, and check_changed_invoice raises a message of its own that
    // needs a snapshot and an Enter again.
    start_screen("<SNAP><ENTER>");
    EXPECT_EQ(check_changed_invoice(state_, "X1", 1), kInvoiceFailed);
    EXPECT_NE(platform_test_snapshots().front().at(10).find("Cannot Open Index"), std::string::npos);
  }
}

// The script holds one Enter, for the message about TAKEN; FREE is accepted with 0 and needs no
// key.
TEST_F(CheckInvoiceTest, ChangedInvoiceMustStayUnique) {
  make_today({{"TAKEN", "OTHER PARCEL"}});
  start_screen("<ENTER>");
  EXPECT_EQ(check_changed_invoice(state_, "TAKEN", 1), kInvoiceAskAgain);
  EXPECT_EQ(check_changed_invoice(state_, "FREE", 1), 0);
}

}  // namespace
