#include "parcels/tests/screens_fixture.h"

namespace fs = std::filesystem;

std::vector<std::string> help_requests;
// The help viewer is a program of its own; the tests note what was asked.
void run_help(const char* help_file) { help_requests.push_back(help_file); }
// No other program draws here, so the display has nothing to take back.
void take_over_display() {}

namespace {

constexpr TestIndex kTodayIndex[] = {{"VOK.NDX", "INVOICE", 13, 'C'}};
constexpr TestIndex kCustomerIndex[] = {{"VOKC.NDX", "CUSTID", 12, 'C'}};
constexpr TestIndex kHistoryIndexes[] = {{"VOKHINV.NDX", "INVOICE", 13, 'C'},
                                         {"VOKHNME.NDX", "NAME", 30, 'C'},
                                         {"VOKHZIP.NDX", "ZIP", 10, 'C'},
                                         {"VOKHDTE.NDX", "MANIF_DATE", 8, 'D'},
                                         {"VOKHID.NDX", "CUSTID", 12, 'C'}};

}  // namespace

std::string snap_cells(const std::vector<std::string>& screen, int row, int col, int n) {
  // at() throws on a row the snapshot lacks; a negative row becomes a huge index and throws too.
  return utf8_cells(screen.at(static_cast<size_t>(row)), col, n);
}

bool shows(const std::vector<std::string>& screen, const std::string& text) {
  // The text must lie within one row; a message wrapped over two rows is not found.
  for (const std::string& row : screen)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

void RecordScreenTest::SetUp() {
  dir_ = make_temp_dir("parcels-screens");
  // Reset before data_dir is set, or the folder would be wiped again.
  state_ = RunState{};
  state_.data_dir = dir_ + "/";
  // The list is global and would otherwise carry requests over from the previous test.
  help_requests.clear();
}

void RecordScreenTest::TearDown() {
  ScreenTest::TearDown();
  std::error_code ec;
  // With the error code a failed removal is ignored instead of throwing.
  fs::remove_all(dir_, ec);
}

void RecordScreenTest::today_table() {
  ASSERT_TRUE(write_table(dir_, "VOK.DBF",
                          {parcel({{"INVOICE", "C300"}, {"NAME", "THIRD"}}),
                           parcel({{"INVOICE", "A100"}, {"NAME", "FIRST"}}),
                           parcel({{"INVOICE", "B200"}, {"NAME", "SECOND"}})},
                          kTodayIndex));
  state_.record_position.count = 3;
}

void RecordScreenTest::history_table(std::span<const uint32_t> voided) {
  // Invoice and name order give records 2, 3, 1, ZIP order 2, 1, 3 and date order 3, 2, 1. CUSTID
  // is blank in all three, so its index holds equal keys.
  ASSERT_TRUE(write_table(
      dir_, "VOKH.DBF",
      {parcel({{"INVOICE", "H3"}, {"NAME", "ZEBRA CO"}, {"ZIP", "12399"},
               {"MANIF_DATE", "19910305"}, {"AOD", "Y"}, {"AOD_RECEIV", "N"},
               {"COD_AMOUNT", "0"}, {"COD_PAID", "N"}, {"CALLTAG", "N"}, {"CT_RECEIVE", "N"}}),
       parcel({{"INVOICE", "H1"}, {"NAME", "ACME"}, {"ZIP", "12350"},
               {"MANIF_DATE", "19910101"}, {"AOD", "N"}, {"AOD_RECEIV", "N"},
               {"COD_AMOUNT", "50"}, {"COD_PAID", "N"}, {"CALLTAG", "N"}, {"CT_RECEIVE", "N"}}),
       parcel({{"INVOICE", "H2"}, {"NAME", "MIDDLE"}, {"ZIP", "54321"},
               {"MANIF_DATE", "19901231"}, {"AOD", "N"}, {"AOD_RECEIV", "N"},
               {"COD_AMOUNT", "0"}, {"COD_PAID", "Y"}, {"CALLTAG", "Y"}, {"CT_RECEIVE", "N"}})},
      kHistoryIndexes, voided));
  // Stays 3 whatever `voided` holds.
  state_.record_position.count = 3;
}

void RecordScreenTest::customer_table(std::span<const uint32_t> voided) {
  ASSERT_TRUE(write_table(dir_, "VOKC.DBF",
                          {customer({{"CUSTID", "MAPLE"}, {"NAME", "MAPLE INN"}}),
                           customer({{"CUSTID", "BIRCH"}, {"NAME", "BIRCH HALL"}})},
                          kCustomerIndex, voided));
  state_.record_position.count = 2;
}

TestRecord RecordScreenTest::stored(const char* table, uint32_t record, bool* deleted,
                                    bool customers) {
  // The layout must match the table, since the raw record is read straight into this image.
  TestRecord r = customers ? customer() : parcel();
  TableHandle t;
  uint8_t mark = 0;
  EXPECT_EQ(db_open((dir_ + "/" + table).c_str(), &t), 0);
  EXPECT_EQ(db_read(t, record, r.image.data(), &mark), 0);
  db_close(t);
  *deleted = mark != 0;
  return r;
}

uint32_t RecordScreenTest::stored_count(const char* table) {
  TableHandle t;
  uint32_t count = 0;
  // A table that cannot be opened counts as 0, the same as an empty one.
  if (db_open((dir_ + "/" + table).c_str(), &t) != 0) return 0;
  db_count(t, &count);
  db_close(t);
  return count;
}
