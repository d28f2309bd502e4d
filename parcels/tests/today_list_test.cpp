// Today's parcels as a list: the lines and totals read from a today table
// with void parcels and several carriers, the bar's moves, and the parcel
// picked with Enter.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dbase/record_view.h"
#include "dbase/table_face.h"
#include "parcels/tests/screens_fixture.h"
#include "parcels/today_list.h"

namespace {

constexpr TestIndex kTodayIndex[] = {{"VOK.NDX", "INVOICE", 13, 'C'}};
// Thirty parcels fill two pages: with three carriers the totals take four rows, which leaves 15
// lines to the list.
constexpr uint32_t kParcels = 30;
// Records 10 and 11 are void neighbours, and 10 and 20 also have printed labels. Record 20's
// 210.00 would show up in the COD sum if void parcels were counted.
const std::vector<uint32_t> kVoided = {3, 10, 11, 20};  // 20 has a COD amount
// Picked with i % 3, so record 1 is RPS, 2 is MCM and 3 is UPS. The table's order thus differs
// from the sorted order that the totals must have.
const char* const kCarriers[] = {"UPS", "RPS", "MCM"};

std::string text(const char* format, double v) {
  char out[32];
  std::snprintf(out, sizeof out, format, v);
  return out;
}

// What the test expects of a set of parcels, summed from the stored fields.
struct Sums {
  long parcels = 0, weight = 0, cod_parcels = 0;
  double charges = 0, costs = 0, cod = 0;
};

// Fixture for the list and its screen. A test stores a table with write_parcels() or its own
// records, runs screen() with scripted keys, and compares the snapshots with expected_sums(),
// which adds up the stored fields by a separate route. position_ and record_ outlive a screen()
// call, so a second call starts from the parcel that the first one picked.
class TodayListTest : public RecordScreenTest {
 protected:
  void SetUp() override {
    RecordScreenTest::SetUp();
    // SetUp only builds the path. A test that writes no table finds none there.
    table_ = dir_ + "/VOK.DBF";
  }

  // Parcel i: carriers in turn, a COD amount on every fourth, printed
  // labels on every fifth.
  void write_parcels(uint32_t count = kParcels) {
    std::vector<TestRecord> records;
    for (uint32_t i = 1; i <= count; ++i) {
      char invoice[16], name[32], weight[8], charges[16], cost[16], cod[16];
      std::snprintf(invoice, sizeof invoice, "P%03u", i);
      std::snprintf(name, sizeof name, "CONSIGNEE NUMBER %u OF THE DAY", i);
      // Weights stay within 1 to 50; parcel 4 gives 28 % 50 + 1 = 29.
      std::snprintf(weight, sizeof weight, "%u", (i * 7) % 50 + 1);
      std::snprintf(charges, sizeof charges, "%.2f", i * 1.25 + 0.01);
      std::snprintf(cost, sizeof cost, "%.2f", i * 0.9);
      // Parcel 4 gets 4 * 10.5 = 42.00. The others store 0.00, which must not count as a COD
      // parcel.
      std::snprintf(cod, sizeof cod, "%.2f", i % 4 == 0 ? i * 10.5 : 0.0);
      records.push_back(parcel({{"INVOICE", invoice}, {"NAME", name}, {"ZIP", "14623"},
                                {"SHIPPED", kCarriers[i % 3]}, {"WEIGHT", weight}, {"T_CHARGES", charges},
                                {"T_COST", cost}, {"COD_AMOUNT", cod}, {"STD_PRT", i % 5 == 0 ? "P" : "Y"}}));
      records.back().set("ZONE", "4", 'r');
    }
    ASSERT_TRUE(write_table(dir_, "VOK.DBF", records, kTodayIndex, kVoided));
  }

  // The sums over the active parcels, per carrier ("" for all of them), read
  // from the table with the record view.
  std::map<std::string, Sums> expected_sums() {
    // The key "" collects the whole day, so the table must have no parcel with a blank carrier: it
    // would be added twice under that key.
    std::map<std::string, Sums> sums;
    DbTable t;
    EXPECT_EQ(t.open(table_.c_str()), 0);
    std::vector<char> image = t.blank_image();
    uint8_t deleted = 0;
    // There is no count to compare with; the read past the last record fails and ends the loop.
    for (uint32_t r = 1; t.read(r, image.data(), &deleted) == 0; ++r) {
      if (deleted) continue;
      const RecordView v(t.fields(), image.data());
      for (const std::string& key : {std::string(), v.text("SHIPPED")}) {
        Sums& s = sums[key];
        ++s.parcels;
        s.weight += v.integer("WEIGHT");
        s.charges += v.number("T_CHARGES");
        s.costs += v.number("T_COST");
        if (v.number("COD_AMOUNT") > 0) {
          ++s.cod_parcels;
          s.cod += v.number("COD_AMOUNT");
        }
      }
    }
    return sums;
  }

  int screen(const std::string& keys) {
    start(keys);
    // The screen itself returns 0 or 1, so -1 shows that the script ran out of keys before the
    // list was left.
    int result = -1;
    try {
      result = today_list_screen(table_.c_str(), state_.screen_colour, position_, record_.image.data());
    } catch (const KeysExhausted&) {
      ADD_FAILURE() << "the list still waited for keys after " << keys;
    }
    // Taken after the catch too, so a test can still look at the pictures of a run that ended
    // early.
    snaps_ = platform_test_snapshots();
    return result;
  }

  // The row of a snapshot whose text inside the frame starts with `label`.
  static std::string row_starting(const std::vector<std::string>& snap, const std::string& label) {
    // rfind with position 0 is a starts-with test. A carrier label such as "  UPS" can't match a
    // parcel line, because there the third cell is a blank between the marks and the invoice.
    for (const std::string& row : snap)
      if (row.rfind("\u2551" + label, 0) == 0) return row;
    return "";
  }
  // The words of a row inside the frame's side bars.
  static std::vector<std::string> words(std::string row) {
    const std::string bar = "\u2551";
    // The bar takes several bytes in UTF-8 and is replaced by one blank, so text touching the
    // frame becomes a word of its own. The loop ends because the blank brings in no new bar.
    for (size_t at; (at = row.find(bar)) != std::string::npos;) row.replace(at, bar.size(), " ");
    std::istringstream in(row);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
  }

  std::string table_;
  RecordPosition position_;
  TestRecord record_ = parcel();
};

// Void parcels must stay in the list at their record's place but be missing from the sums, so the
// list has 30 entries and the day 26.
TEST_F(TodayListTest, ReadsEveryParcelAndTotalsTheActiveOnes) {
  write_parcels();
  TodayList list;
  ASSERT_EQ(read_today_list(table_.c_str(), &list), 0);
  ASSERT_EQ(list.parcels.size(), kParcels);
  for (uint32_t i = 1; i <= kParcels; ++i) {
    const TodayParcel& p = list.parcels[i - 1];
    EXPECT_EQ(p.record, i);
    EXPECT_EQ(p.void_parcel, std::find(kVoided.begin(), kVoided.end(), i) != kVoided.end()) << i;
    // The other records have "Y" in STD_PRT, which asks for a label but doesn't say that one was
    // printed, so they must stay unmarked here.
    EXPECT_EQ(p.printed, i % 5 == 0) << i;
  }
  // The list keeps the name in full; it is cut to 18 characters when the line is drawn.
  EXPECT_STREQ(list.parcels[0].name, "CONSIGNEE NUMBER 1 OF THE DAY");
  EXPECT_STREQ(list.parcels[0].zone, "4");

  const std::map<std::string, Sums> sums = expected_sums();
  // Counts and weights must match exactly. Money is summed in floating point, so it gets a small
  // tolerance.
  auto same = [](const ParcelTotals& got, const Sums& want) {
    EXPECT_EQ(got.parcels, want.parcels);
    EXPECT_EQ(got.weight, want.weight);
    EXPECT_NEAR(got.charges, want.charges, 0.001);
    EXPECT_NEAR(got.costs, want.costs, 0.001);
    EXPECT_EQ(got.cod_parcels, want.cod_parcels);
    EXPECT_NEAR(got.cod_sum, want.cod, 0.001);
  };
  // at() throws when the key is missing, so an absent carrier fails the test instead of being
  // compared with zeros.
  same(list.day, sums.at(""));
  // A check that doesn't lean on expected_sums(): 30 records less 4 void ones.
  EXPECT_EQ(list.day.parcels, static_cast<long>(kParcels - kVoided.size()));
  ASSERT_EQ(list.carriers.size(), 3u);
  // By carrier code, although the first active parcels come in the order RPS, MCM, UPS.
  const char* const in_order[] = {"MCM", "RPS", "UPS"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(in_order[i]);
    EXPECT_EQ(list.carriers[i].carrier, in_order[i]);
    same(list.carriers[i], sums.at(in_order[i]));
  }
}

// The P mark is set when a label of the parcel was printed: one marked
// "P", or one marked "Y" that its carrier prints by itself at the save.
TEST_F(TodayListTest, PrintedMarkFollowsTheCarriersAutomaticPrinting) {
  // Static, so the lambda below can use it with an empty capture list.
  static constexpr RecordField kCarrier[] = {{"SHIPPED", 'C', 3, 0},  {"AUTO_COD", 'C', 1, 0},
                                             {"AUTO_STD", 'C', 1, 0}, {"AUTO_CUST", 'C', 1, 0},
                                             {"AUTO_OTHER", 'C', 1, 0}};
  // The letters of `automatic` follow the order of names[]: "YNYN" switches on the COD and custom
  // labels and leaves the standard and other ones off.
  auto carrier = [](const char* code, const char* automatic) {
    TestRecord c(kCarrier);
    c.set("SHIPPED", code);
    const char* const names[] = {"AUTO_COD", "AUTO_STD", "AUTO_CUST", "AUTO_OTHER"};
    for (int i = 0; i < 4; ++i) c.set(names[i], std::string(1, automatic[i]).c_str());
    return c;
  };
  constexpr TestIndex kCarrierIndex[] = {{"VOKCAR.NDX", "SHIPPED", 3, 'C'}};
  // MCM is left out on purpose, for the cases of a carrier that the table doesn't know.
  ASSERT_TRUE(write_table(dir_, "VOKCAR.DBF", {carrier("UPS", "YYNN"), carrier("RPS", "YNYN")}, kCarrierIndex));

  // A case expects true when a flag is "P", or when a "Y" meets a "Y" of its carrier for the same
  // kind of label; the COD label also needs an amount above zero. RPS with "YNNN" is therefore
  // false at 0 and true at 50.
  struct Case {
    const char* carrier;
    const char* flags;  // COD_PRT, STD_PRT, CUSTOM_PRT, OTHER_PRT
    const char* cod;
    bool printed;
  } cases[] = {
      {"UPS", "NYNN", "0", true},    // UPS prints its standard label
      {"RPS", "NYNN", "0", false},   // RPS does not: asked for, never printed
      {"RPS", "NYYN", "0", true},    // its custom label it prints
      {"RPS", "NNNY", "0", false},
      {"RPS", "YNNN", "0", false},   // a COD tag only for a COD amount
      {"RPS", "YNNN", "50", true},
      {"MCM", "NYYN", "0", false},   // a carrier not in the table prints nothing by itself
      {"MCM", "NPNN", "0", true},    // marked printed
  };
  std::vector<TestRecord> records;
  for (const Case& c : cases) {
    // Records are stored in the order of the cases, so list entry i belongs to cases[i]. The
    // shared invoice "X" plays no part.
    TestRecord r = parcel({{"INVOICE", "X"}, {"SHIPPED", c.carrier}, {"COD_AMOUNT", c.cod}});
    const char* const names[] = {"COD_PRT", "STD_PRT", "CUSTOM_PRT", "OTHER_PRT"};
    for (int i = 0; i < 4; ++i) r.set(names[i], std::string(1, c.flags[i]).c_str());
    records.push_back(r);
  }
  ASSERT_TRUE(write_table(dir_, "VOK.DBF", records, kTodayIndex));

  // Carriers are looked up in the current directory, as at the desk.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  TodayList list;
  // The result is kept and checked after the directory is restored. A failing ASSERT returns at
  // once and would leave the later tests in the wrong directory.
  const int read = read_today_list(table_.c_str(), &list);
  std::filesystem::current_path(before);
  ASSERT_EQ(read, 0);
  ASSERT_EQ(list.parcels.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(list.parcels[i].printed, cases[i].printed) << cases[i].carrier << " " << cases[i].flags;
}

TEST_F(TodayListTest, TableThatCannotBeReadGivesItsResult) {
  TodayList list;
  // Old entries put in beforehand, to prove that a failed read empties the list.
  list.parcels.resize(2);
  EXPECT_NE(read_today_list(table_.c_str(), &list), 0);
  EXPECT_TRUE(list.parcels.empty());
  // The snapshot catches the message, Enter answers it, and the screen returns 0 without showing a
  // list.
  EXPECT_EQ(screen("<SNAP><ENTER>"), 0);
  EXPECT_TRUE(shows(snaps_.at(0), "Unable To Open Data"));
}

TEST_F(TodayListTest, ScreenShowsTheLinesAndTheTotals) {
  write_parcels();
  // Row 0 is the frame and row 1 the heading, so parcel n stands in row n + 1 while the list is at
  // its top.
  ASSERT_EQ(screen("<SNAP><ESC>"), 0);
  const std::vector<std::string>& s = snaps_.at(0);
  EXPECT_NE(s[0].find("TODAY'S PARCELS"), std::string::npos) << s[0];
  EXPECT_NE(s[0].find("PARCEL     1 OF    30"), std::string::npos) << s[0];
  // Line 3 is void, line 5 has printed labels, line 4 a COD amount.
  const std::vector<std::string> third = words(s[4]);
  ASSERT_GE(third.size(), 8u) << s[4];
  EXPECT_EQ(third[0], "V");
  EXPECT_EQ(third[1], "P003");
  // The name starts in column 18: one cell of frame, two marks, a blank, 13 cells of invoice and
  // another blank.
  EXPECT_EQ(snap_cells(s, 4, 18, 18), "CONSIGNEE NUMBER 3") << "the name cut to its column";
  EXPECT_EQ(words(s[6])[0], "P") << s[6];
  // With neither mark set, the invoice is the first word. The figures come from write_parcels(): 4
  // * 7 + 1 = 29, 4 * 1.25 + 0.01 = 5.01 and 4 * 10.5 = 42.00.
  EXPECT_EQ(words(s[5]), (std::vector<std::string>{"P004", "CONSIGNEE", "NUMBER", "4", "14623", "RPS", "4",
                                                    "29", "5.01", "42.00"}));

  const std::map<std::string, Sums> sums = expected_sums();
  for (const auto& [carrier, want] : sums) {
    SCOPED_TRACE(carrier);
    const std::string row = row_starting(s, carrier.empty() ? "TOTAL" : "  " + carrier);
    ASSERT_FALSE(row.empty());
    const std::vector<std::string> w = words(row);
    // The label and six figures. A missing or split column would shift the words compared below.
    ASSERT_EQ(w.size(), 7u) << row;
    EXPECT_EQ(w[1], std::to_string(want.parcels));
    EXPECT_EQ(w[2], std::to_string(want.weight));
    EXPECT_EQ(w[3], text("%.2f", want.charges));
    EXPECT_EQ(w[4], text("%.2f", want.costs));
    EXPECT_EQ(w[5], std::to_string(want.cod_parcels));
    EXPECT_EQ(w[6], text("%.2f", want.cod));
  }
}

TEST_F(TodayListTest, ManyCarriersShareTheLastTotalsRow) {
  std::vector<TestRecord> records;
  // Ten carriers, C0X to C9X, with one parcel each. That is two more than the eight carrier rows,
  // so seven keep a row and the last three share one.
  for (int i = 0; i < 10; ++i) {
    const std::string code = std::string("C") + static_cast<char>('0' + i) + "X";
    records.push_back(parcel({{"INVOICE", code.c_str()}, {"SHIPPED", code.c_str()}, {"T_CHARGES", "1.50"}}));
  }
  ASSERT_TRUE(write_table(dir_, "VOK.DBF", records, kTodayIndex));
  ASSERT_EQ(screen("<SNAP><ESC>"), 0);
  const std::vector<std::string>& s = snaps_.at(0);
  // C6X is the seventh carrier and the last with its own row; C7X is the first to go into OTHERS.
  EXPECT_FALSE(row_starting(s, "  C6X").empty());
  EXPECT_TRUE(row_starting(s, "  C7X").empty());
  const std::vector<std::string> rest = words(row_starting(s, "  OTHERS"));
  ASSERT_EQ(rest.size(), 7u);
  EXPECT_EQ(rest[1], "3");
  // Three parcels at 1.50. The TOTAL row still has all ten, 15.00.
  EXPECT_EQ(rest[3], "4.50");
  EXPECT_EQ(words(row_starting(s, "TOTAL"))[3], "15.00");
}

// list_key() works on a bare ListCursor, so these cases need neither a table nor a window.
TEST(TodayListKeys, TheBarStopsAtBothEnds) {
  // Cursor keys arrive as a scan code added to kFieldExtended; list_key() takes the code back from
  // the low byte.
  constexpr int kUp = kFieldExtended + 0x48, kDown = kFieldExtended + 0x50, kPgUp = kFieldExtended + 0x49,
                kPgDn = kFieldExtended + 0x51, kHome = kFieldExtended + 0x47, kEnd = kFieldExtended + 0x4F;
  struct Case {
    const char* name;
    long count, line, top;
    int key;
    ListAction action;
    long line_after, top_after;
  } cases[] = {
      {"Up on the first line", 30, 0, 0, kUp, ListAction::refused, 0, 0},
      {"Down on the last line", 30, 29, 15, kDown, ListAction::refused, 29, 15},
      {"Down inside the page", 30, 3, 0, kDown, ListAction::moved, 4, 0},
      {"Down off the page scrolls one line", 30, 14, 0, kDown, ListAction::moved, 15, 1},
      {"Up off the page scrolls one line", 30, 5, 5, kUp, ListAction::moved, 4, 4},
      {"PgDn turns the page", 30, 2, 0, kPgDn, ListAction::moved, 17, 15},
      {"PgDn near the end stops on the last", 30, 20, 15, kPgDn, ListAction::moved, 29, 15},
      {"PgUp near the start stops on the first", 30, 5, 0, kPgUp, ListAction::moved, 0, 0},
      {"PgUp on the first line", 30, 0, 0, kPgUp, ListAction::refused, 0, 0},
      {"End", 30, 0, 0, kEnd, ListAction::moved, 29, 15},
      {"Home", 30, 29, 15, kHome, ListAction::moved, 0, 0},
      {"a short list never scrolls", 4, 0, 0, kPgDn, ListAction::moved, 3, 0},
      {"Enter", 30, 7, 0, 0x0D, ListAction::chosen, 7, 0},
      {"Enter on an empty list", 0, 0, 0, 0x0D, ListAction::refused, 0, 0},
      {"Down on an empty list", 0, 0, 0, kDown, ListAction::refused, 0, 0},
      {"Escape", 30, 7, 0, 0x1B, ListAction::left, 7, 0},
      {"F1", 30, 7, 0, kFieldExtended + 0x3B, ListAction::help, 7, 0},
      {"a letter", 30, 7, 0, 'a', ListAction::refused, 7, 0},
      {"Left", 30, 7, 0, kFieldExtended + 0x4B, ListAction::refused, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListCursor cursor{c.count, 15, c.line, c.top};
    EXPECT_EQ(list_key(cursor, c.key), c.action);
    // Checked for refused keys as well: they must leave the bar and the top where they were.
    EXPECT_EQ(cursor.line, c.line_after);
    EXPECT_EQ(cursor.top, c.top_after);
  }
}

TEST_F(TodayListTest, MovesWithTheKeysAndBeepsAtTheEnds) {
  write_parcels();
  // Up is refused on parcel 1, End goes to 30, Down is refused there, PgUp goes back 15 to parcel
  // 15, and Home with Down ends on parcel 2.
  ASSERT_EQ(screen("<UP><SNAP><END><SNAP><DOWN><PGUP><SNAP><HOME><DOWN><SNAP><ESC>"), 0);
  ASSERT_EQ(snaps_.size(), 4u);
  const char* const places[] = {"PARCEL     1 OF", "PARCEL    30 OF", "PARCEL    15 OF", "PARCEL     2 OF"};
  for (size_t i = 0; i < 4; ++i) EXPECT_NE(snaps_[i][0].find(places[i]), std::string::npos) << snaps_[i][0];
  EXPECT_EQ(platform_test_beeps(), 2) << "Up on the first line and Down on the last";
  // Line 2 under the bar: its row in the frame's colours turned round.
  EXPECT_EQ(platform_test_attr(3, 5), 0x70);
  EXPECT_EQ(platform_test_attr(4, 5), 0x07);
  // Row 16 is the last of the 15 list lines. Parcel 30 has printed labels, so its invoice is the
  // second word, after the P.
  EXPECT_EQ(words(snaps_[1][16])[1], "P030") << "the last page ends with the last parcel";
}

TEST_F(TodayListTest, EnterMakesThePickedParcelCurrent) {
  write_parcels();
  position_.count = 5;  // other desks stored the rest since
  // Two lines down is record 3, a void one: void parcels can be picked too, and the flag must say
  // so.
  EXPECT_EQ(screen("<DOWN><DOWN><ENTER>"), 1);
  EXPECT_EQ(position_.current, 3);
  // The stale 5 is replaced by the number of parcels that the list has just read.
  EXPECT_EQ(position_.count, 30);
  EXPECT_TRUE(position_.void_flag);
  // The stored field is wider than the invoice, so only its first four characters are compared.
  EXPECT_EQ(record_.get("INVOICE").substr(0, 4), "P003");

  // The bar starts on the current parcel.
  position_.current = 22;
  EXPECT_EQ(screen("<SNAP><DOWN><ENTER>"), 1);
  EXPECT_NE(snaps_[0][0].find("PARCEL    22 OF"), std::string::npos) << snaps_[0][0];
  EXPECT_EQ(position_.current, 23);
  // The flag was set by the earlier pick and must be cleared again by an active parcel.
  EXPECT_FALSE(position_.void_flag);
  EXPECT_EQ(record_.get("INVOICE").substr(0, 4), "P023");

  // Escape leaves the current parcel as it was.
  EXPECT_EQ(screen("<HOME><ESC>"), 0);
  EXPECT_EQ(position_.current, 23);
}

TEST_F(TodayListTest, EmptyTableShowsZeroTotals) {
  const TestRecord layout = parcel();
  // A table without records can be opened, so the list appears, unlike with a missing table.
  ASSERT_EQ(db_create(table_.c_str(), layout.count(), layout.fields.data()), 0);
  // Enter is refused and the screen stays up, so Escape is still needed to leave it.
  EXPECT_EQ(screen("<SNAP><ENTER><ESC>"), 0);
  EXPECT_EQ(platform_test_beeps(), 1) << "Enter picks nothing";
  EXPECT_TRUE(shows(snaps_.at(0), "No parcels in the today table."));
  const std::vector<std::string> total = words(row_starting(snaps_.at(0), "TOTAL"));
  ASSERT_EQ(total.size(), 7u);
  EXPECT_EQ(total[1], "0");
  EXPECT_EQ(total[3], "0.00");
}

}  // namespace
