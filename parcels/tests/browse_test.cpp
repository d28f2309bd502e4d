// The browse in the three modes, driven by key scripts on the headless
// display over small tables written for each test.
#include <filesystem>
#include <string>
#include <vector>

#include "parcels/browse.h"
#include "parcels/tests/screens_fixture.h"

namespace fs = std::filesystem;

namespace {

class BrowseTest : public RecordScreenTest {
 protected:
  // Runs the browse with the keys; the snapshots taken at <SNAP> are kept.
  int browse(char mode, const std::string& keys) {
    start(keys);
    int result = -1;
    try {
      result = browse_records(state_, state_.record_position, mode, record_.count(), record_.fields.data(), record_.image.data());
    } catch (const KeysExhausted&) {
      ADD_FAILURE() << "the browse still waited for keys after " << keys;
    }
    snaps_ = platform_test_snapshots();
    return result;
  }

  TestRecord record_ = parcel();
};

TEST_F(BrowseTest, WalksTheTodayTableInInvoiceOrder) {
  today_table();
  // First shown: A100.  Next, Next, Next past the end, Previous, First,
  // Previous before the start, Last.
  EXPECT_EQ(browse('T', "<SNAP>n<SNAP>n<SNAP>n<SNAP><ENTER><SNAP>p<SNAP>f<SNAP>p<SNAP><ENTER>"
                        "<SNAP>l<SNAP>q"),
            0);
  ASSERT_EQ(snaps_.size(), 10u);
  const char* invoices[] = {"A100", "B200", "C300", "C300", "C300",
                            "B200", "A100", "A100", "A100", "C300"};
  for (size_t i = 0; i < std::size(invoices); ++i)
    EXPECT_EQ(snap_cells(snaps_[i], 2, 11, 4), invoices[i]) << "snapshot " << i;
  EXPECT_TRUE(shows(snaps_[3], "Last Record"));
  EXPECT_FALSE(shows(snaps_[2], "Last Record"));
  EXPECT_TRUE(shows(snaps_[7], "First Record"));
  // The record numbers follow the file, not the key order.
  EXPECT_EQ(state_.record_position.current, 1);
  EXPECT_EQ(record_.get("NAME"), "THIRD" + std::string(25, ' '));
  EXPECT_EQ(snap_cells(snaps_[0], 0, 36, 14), "    2 OF     3");
}

TEST_F(BrowseTest, StartsOnTheCurrentRecordFoundByItsKey) {
  today_table();
  record_.set("INVOICE", "B200");
  state_.record_position.current = 3;
  browse('t', "<SNAP>n<SNAP>q");
  EXPECT_EQ(snap_cells(snaps_[0], 2, 11, 4), "B200");
  EXPECT_EQ(snap_cells(snaps_[1], 2, 11, 4), "C300");
}

TEST_F(BrowseTest, InvoiceSearchTakesTheNextGreaterKeyAfterNotFound) {
  today_table();
  struct Case {
    const char* typed;
    const char* shown;
    bool not_found;
  } cases[] = {
      {"B200", "B200", false},
      {"B1", "B200", true},       // a greater key: "Not Found", then that record
      {"<SPACE><SPACE>C300", "C300", false},  // leading blanks do not count
      {"Z9", "A100", true},       // nothing greater: the record shown stays
      {"", "A100", true},         // an empty text is a blank key, below every invoice
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string keys = std::string("i<SNAP>") + c.typed + "<ENTER>" +
                             (c.not_found ? "<SNAP><ENTER>" : "") + "<SNAP>q";
    record_ = parcel();
    state_.record_position.current = 0;
    browse('T', keys);
    ASSERT_EQ(snaps_.size(), c.not_found ? 3u : 2u);
    EXPECT_TRUE(shows(snaps_[0], "Enter Invoice Number to be found."));
    if (c.not_found) {
      EXPECT_TRUE(shows(snaps_[1], "Not Found"));
    }
    EXPECT_FALSE(shows(snaps_.back(), "Not Found"));
    EXPECT_EQ(snap_cells(snaps_.back(), 2, 11, 4), c.shown);
    win_end();
  }
}

TEST_F(BrowseTest, KeysAtTheSearchPromptAskAgainAndAWalkGoesOnFromTheRecordShown) {
  today_table();
  // Escape and F1 at the prompt ask again; a search for a missing number
  // above all keys keeps B200, and Next then shows C300.
  browse('T', "n<SNAP>i<ESC><F1><SNAP>ZZ<ENTER><ENTER><SNAP>n<SNAP>q");
  ASSERT_EQ(snaps_.size(), 4u);
  EXPECT_EQ(snap_cells(snaps_[0], 2, 11, 4), "B200");
  EXPECT_TRUE(shows(snaps_[1], "Enter Invoice Number to be found."));
  EXPECT_TRUE(help_requests.empty());
  EXPECT_EQ(snap_cells(snaps_[2], 2, 11, 4), "B200");
  EXPECT_EQ(snap_cells(snaps_[3], 2, 11, 4), "C300");
}

TEST_F(BrowseTest, HistorySearchOrdersWithTheirBoxes) {
  history_table();
  // Invoice order H1 H2 H3; name order ACME (H1), MIDDLE (H2), ZEBRA CO
  // (H3); ZIP order 12350 (H1), 12399 (H3), 54321 (H2); date order H2, H1, H3.
  struct Case {
    const char* keys;
    const char* box;
    const char* first;  // invoice shown after the search
    const char* next;   // and after Next Parcel
    bool next_is_last;  // Next Parcel met the end ("Last Record")
  } cases[] = {
      {"z12345<ENTER>", "ZIP Code Order", "H1", "H3", false},  // 12350, no message
      {"z99999<ENTER><ENTER>", "ZIP Code Order", "H1", "H3", false},  // "Not Found"
      {"cM<ENTER>", "Name Order", "H2", "H3", false},
      {"s3/5/91<ENTER>", "Date Order", "H3", "H3", true},
      {"s03-05-1991<ENTER>", "Date Order", "H3", "H3", true},
      {"s12.31.90<ENTER>", "Date Order", "H2", "H1", false},
      {"s13/45/91<ENTER><ENTER>", "Date Order", "H1", "H3", false},  // no such date
      {"iH15<ENTER><ENTER>", "Invoice Order", "H2", "H3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    record_ = parcel();
    state_.record_position.current = 0;
    browse('H', std::string(c.keys) + "<SNAP>n" + (c.next_is_last ? "<ENTER>" : "") + "<SNAP>q");
    ASSERT_EQ(snaps_.size(), 2u);
    EXPECT_EQ(snap_cells(snaps_[0], 2, 12, 2), c.first);
    EXPECT_EQ(snap_cells(snaps_[1], 2, 12, 2), c.next);
    EXPECT_TRUE(shows(snaps_[0], c.box));
    EXPECT_TRUE(shows(snaps_[1], c.box));
    win_end();
  }
}

TEST_F(BrowseTest, NotFoundIsShownOnlyForTheInvoiceSearch) {
  history_table();
  browse('H', "z12345<ENTER><SNAP>iH15<ENTER><SNAP><ENTER>q");
  ASSERT_EQ(snaps_.size(), 2u);
  EXPECT_FALSE(shows(snaps_[0], "Not Found"));
  EXPECT_TRUE(shows(snaps_[1], "Not Found"));
}

TEST_F(BrowseTest, HistoryStartsInInvoiceOrderWithItsBox) {
  history_table();
  browse('H', "<SNAP>n<SNAP>q");
  EXPECT_EQ(snap_cells(snaps_[0], 2, 12, 2), "H1");
  EXPECT_EQ(snap_cells(snaps_[1], 2, 12, 2), "H2");
  EXPECT_EQ(snap_cells(snaps_[0], 18, 59, 21), "║   Invoice Order   ║");
  EXPECT_EQ(snap_cells(snaps_[0], 17, 59, 3), "╔══");
}

TEST_F(BrowseTest, VoidAndRestoreInTheHistory) {
  history_table();
  // H1 is record 2.  F1 at the question deletes nothing; Enter does.
  browse('H', "d<F1><SNAP>d<ENTER><SNAP>d<SNAP>u<ENTER><SNAP>q");
  ASSERT_EQ(snaps_.size(), 4u);
  EXPECT_EQ(snap_cells(snaps_[0], 0, 54, 4), "════");
  EXPECT_EQ(snap_cells(snaps_[1], 0, 54, 4), "VOID");
  // A void record is not asked about again.
  EXPECT_FALSE(shows(snaps_[2], "Delete Parcel?"));
  EXPECT_EQ(snap_cells(snaps_[3], 0, 54, 4), "════");
  bool deleted = true;
  stored("VOKH.DBF", 2, &deleted);
  EXPECT_FALSE(deleted);
  EXPECT_FALSE(state_.record_position.void_flag);
  EXPECT_FALSE(state_.pack_needed);

  record_ = parcel();
  state_.record_position.current = 0;
  browse('H', "d<ENTER>q");
  stored("VOKH.DBF", 2, &deleted);
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(state_.record_position.void_flag);
}

TEST_F(BrowseTest, MarkSwitchesAReceiptOnlyForAServiceTheParcelHas) {
  const uint32_t voided[] = {1};
  history_table(voided);
  struct Case {
    const char* keys;    // from H1 (record 2): COD 50; H2 (3): call tag; H3 (1): AOD, void
    uint32_t record;
    const char* flag;
    const char* after;
  } cases[] = {
      {"mc", 2, "COD_PAID", "Y"},
      {"mcmc", 2, "COD_PAID", "N"},
      {"ma", 2, "AOD_RECEIV", "N"},  // no AOD: nothing changes
      {"nmt", 3, "CT_RECEIVE", "Y"},
      {"nmc", 3, "COD_PAID", "Y"},   // no COD: stays as it was
      {"lma", 1, "AOD_RECEIV", "Y"},
      {"lm<ESC>", 1, "AOD_RECEIV", "N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    history_table(voided);
    record_ = parcel();
    state_.record_position.current = 0;
    browse('H', std::string(c.keys) + "q");
    bool deleted = false;
    EXPECT_EQ(stored("VOKH.DBF", c.record, &deleted).get(c.flag), c.after);
    // Every use of the menu writes the record back, which restores a void one.
    EXPECT_FALSE(deleted);
    EXPECT_FALSE(state_.record_position.void_flag);
    win_end();
  }
}

TEST_F(BrowseTest, WeightEntryFindsTheParcelOrAsksToAddIt) {
  today_table();
  struct Case {
    const char* keys;
    Entry after;
    const char* wanted;
    const char* shown;
  } cases[] = {
      {"<ENTER>B200<ENTER>", Entry::weight_change, "", "B200"},
      {"B2<ENTER>", Entry::weight_add, "B2", "A100"},  // no message, the record stays
      {"<ESC>", Entry::none, "", "A100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    record_ = parcel();
    state_.record_position.current = 0;
    state_.entry = Entry::weight_find;
    state_.wanted_invoice.clear();
    EXPECT_EQ(browse('T', c.keys), 0);
    EXPECT_EQ(state_.entry, c.after);
    EXPECT_EQ(state_.wanted_invoice, c.wanted);
    EXPECT_EQ(record_.get("INVOICE").substr(0, 4), c.shown);
    EXPECT_FALSE(shows(platform_test_screen(), "Not Found"));
    win_end();
  }
}

TEST_F(BrowseTest, CustomerBrowseSearchesByCustomerId) {
  customer_table();
  record_ = customer();
  // The customer ID stands at row 8, column 17 of the screen.
  browse('C', "<SNAP>n<SNAP>n<SNAP><ENTER>c<SNAP>BIRCH<ENTER><SNAP>q");
  ASSERT_EQ(snaps_.size(), 5u);
  EXPECT_EQ(snap_cells(snaps_[0], 8, 17, 5), "BIRCH");
  EXPECT_EQ(snap_cells(snaps_[1], 8, 17, 5), "MAPLE");
  EXPECT_EQ(snap_cells(snaps_[1], 10, 20, 9), "MAPLE INN");
  EXPECT_TRUE(shows(snaps_[2], "Last Record"));
  EXPECT_TRUE(shows(snaps_[3], "Enter Customer ID to be found."));
  EXPECT_EQ(snap_cells(snaps_[4], 8, 17, 5), "BIRCH");
  EXPECT_EQ(state_.record_position.current, 2);
}

TEST_F(BrowseTest, FunctionKeysOfTheFindMenu) {
  today_table();
  EXPECT_EQ(browse('T', "n<F1><F7>q"), 0);
  EXPECT_EQ(help_requests, std::vector<std::string>{"TODAY.HLP"});
  // F2 chooses the record shown (the walk goes on from B200).
  EXPECT_EQ(browse('T', "n<F2>"), 1);
  EXPECT_EQ(record_.get("INVOICE").substr(0, 4), "C300");
  history_table();
  help_requests.clear();
  browse('H', "<F1><SNAP>q");
  EXPECT_EQ(help_requests, std::vector<std::string>{"HISTORY.HLP"});
  EXPECT_TRUE(shows(snaps_[0], "Invoice Order"));
  EXPECT_EQ(browse('h', "<ESC>"), 0);
}

TEST_F(BrowseTest, F7ShowsTheCarrierServicesOfAParcel) {
  if (!fs::exists(std::string(VOK_TEST_DEMO) + "/VOK.MUF")) GTEST_SKIP() << "no demo installation";
  // The carrier-module tables lie in the installation's folder, the
  // history in its data folder.
  const std::string demo = dir_ + "/demo";
  fs::copy(VOK_TEST_DEMO, demo, fs::copy_options::recursive);
  struct Chdir {
    fs::path before = fs::current_path();
    explicit Chdir(const std::string& to) { fs::current_path(to); }
    ~Chdir() { fs::current_path(before); }
  } in_demo(demo);
  state_.data_dir = "DATA\\";
  TableHandle t;
  ASSERT_EQ(db_open("DATA\\VOKH.DBF", &t), 0);
  uint16_t length = 0;
  uint8_t month, day, year, count = 0;
  FieldDescriptor list[kMaxFields];
  ASSERT_EQ(db_info(t, &length, &month, &day, &year, &count, list), 0);
  db_close(t);
  record_.fields.assign(list, list + count);

  // The parcel to ZIP 18015 goes by UPS, whose module has services.
  browse('H', "z18015<ENTER><SNAP><F7><SNAP><F7><SNAP>q");
  ASSERT_EQ(snaps_.size(), 3u);
  EXPECT_TRUE(shows(snaps_[0], "BETHLEHEM"));
  EXPECT_TRUE(shows(snaps_[1], "Press F7 to continue..."));
  EXPECT_TRUE(shows(snaps_[2], "Find by pressing"));
}

TEST_F(BrowseTest, MissingTableOrIndexEndsTheBrowse) {
  EXPECT_EQ(browse('T', "<SNAP><ENTER>"), 0);
  EXPECT_TRUE(shows(snaps_[0], "Unable To Open Data"));
  today_table();
  fs::remove(dir_ + "/VOK.NDX");
  state_.entry = Entry::weight_find;
  EXPECT_EQ(browse('T', "<SNAP><ENTER>"), 0);
  EXPECT_TRUE(shows(snaps_[0], "Unable To Open Index"));
  // The weight entry ends rather than coming back to a browse that fails.
  EXPECT_EQ(state_.entry, Entry::none);
  // Another table's index in the place of the invoice index is not walked.
  ASSERT_EQ(ndx_create((dir_ + "/VOK.NDX").c_str(), "NAME", 30, 'C'), 0);
  EXPECT_EQ(browse('T', "<SNAP><ENTER>"), 0);
  EXPECT_TRUE(shows(snaps_[0], "Unable To Open Index"));
}

TEST(ShippingDate, TypedFormsBecomeTheDateKeyText) {
  struct Case {
    const char* typed;
    const char* text;
  } cases[] = {
      {"3/5/91", "19910305"},   {"03-05-1991", "19910305"}, {"12.31.90", "19901231"},
      {"3/15/91", "19910315"},  {"11/5/1991", "19911105"},  {"", "        "},
  };
  for (const Case& c : cases) EXPECT_EQ(shipping_date_text(c.typed), c.text) << c.typed;
}

}  // namespace
