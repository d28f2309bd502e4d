// vok H: the history browse behind the start, its search orders with
// "Next Parcel" following the new order, and the receipt marks.
#include <algorithm>
#include <cstdlib>
#include <map>

#include "shell/tests/vok_support.h"

namespace vok_test {
namespace {

struct Parcel {
  uint32_t record;
  std::map<std::string, std::string> field;  // as get_field reads them, untrimmed
};

std::vector<Parcel> history_parcels(const std::string& table) {
  std::vector<Parcel> out;
  each_record(table, [&](uint32_t r, const DbTable& t, const char* image, bool) {
    Parcel p{r, {}};
    for (const auto& [name, width] : std::vector<std::pair<const char*, int>>{
             {"INVOICE", 13}, {"ZIP", 10}, {"NAME", 30}, {"MANIF_DATE", 8}, {"COD_AMOUNT", 8},
             {"COD_PAID", 1}, {"AOD", 1}, {"AOD_RECEIV", 1}, {"SHIPPED", 3}}) {
      char v[64];
      t.get(name, width, v, image);
      std::string s(v);
      s.resize(static_cast<size_t>(width), ' ');
      p.field[name] = s;
    }
    out.push_back(p);
  });
  return out;
}

// The parcels in the order of one key, equal keys in record order.
std::vector<Parcel> in_order(std::vector<Parcel> v, const std::string& key) {
  std::stable_sort(v.begin(), v.end(), [&](const Parcel& a, const Parcel& b) {
    return a.field.at(key) < b.field.at(key);
  });
  return v;
}

using History = Installation;

// The history frame stands at column 1; the invoice is at its line 2,
// column 11, the order box's text at row 18, column 60.
std::string shown_invoice(const Snapshot& s) { return s.cells(2, 12, 13); }
std::string order_box(const Snapshot& s) { return s.cells(18, 60, 19); }

void check_search_orders(History& f) {
  const std::vector<Parcel> parcels = history_parcels(f.data("VOKH.DBF"));
  ASSERT_GT(parcels.size(), 10u);
  const Parcel& probe = parcels[parcels.size() / 2];
  const std::string date = probe.field.at("MANIF_DATE");
  const std::string zip = probe.field.at("ZIP");
  const std::string name = probe.field.at("NAME");
  auto trimmed = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  // Typed as the operator types it: blanks as <SPACE>.
  auto typed = [&](std::string s) {
    std::string out;
    for (char c : trimmed(s)) out += c == ' ' ? std::string("<SPACE>") : std::string(1, c);
    return out;
  };
  const struct {
    const char* name;
    std::string keys;  // the search from the Find menu
    std::string field;
    std::string wanted;  // the key searched for
    const char* box;
  } cases[] = {
      {"ZIP", "z" + typed(zip), "ZIP", zip, "  ZIP Code Order   "},
      {"consignee", "c" + typed(name), "NAME", name, "    Name Order     "},
      {"date", "s" + date.substr(4, 2) + "/" + date.substr(6, 2) + "/" + date.substr(0, 4),
       "MANIF_DATE", date, "    Date Order     "},
      {"invoice", "i" + typed(probe.field.at("INVOICE")), "INVOICE", probe.field.at("INVOICE"),
       "   Invoice Order   "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Parcel> order = in_order(parcels, c.field);
    size_t at = 0;
    while (at < order.size() && order[at].field.at(c.field) < c.wanted) ++at;
    ASSERT_LT(at + 2, order.size());
    HeadlessResult r = f.vok({"H"}, "<SNAP>" + c.keys + "<ENTER><SNAP> n <SNAP> n <SNAP> q");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    ASSERT_EQ(r.snapshots.size(), 4u);
    EXPECT_EQ(order_box(r.snapshots[0]), "   Invoice Order   ");
    for (int step = 0; step < 3; ++step) {
      EXPECT_EQ(shown_invoice(r.snapshots[1 + step]), order[at + step].field.at("INVOICE"))
          << "step " << step;
      EXPECT_EQ(order_box(r.snapshots[1 + step]), c.box);
    }
  }
}

TEST_F(History, EverySearchOrderWithNextParcelFollowingIt) { check_search_orders(*this); }

// The date is typed in two places more than the frame's slot: the brackets
// widen with it, and the help viewer leaves nothing of the order box.
TEST_F(History, ScreensLeaveNothingBehind) {
  HeadlessResult r = vok({"H"}, "s <SNAP> 1/1/2026<ENTER> <F1> <SNAP> <ESC> q");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_GE(r.snapshots.size(), 2u);
  EXPECT_EQ(r.snapshots[0].cells(13, 3, 54), "Shipping Date [          ] Manifest Number [         ]");
  for (int row = 0; row < 25; ++row) EXPECT_EQ(r.snapshots[1].cells(row, 79, 1), " ") << "row " << row;
}

// Indexes that another program wrote with padded entries serve the same
// searches.
TEST_F(History, SearchesThroughPaddedIndexes) {
  for (const auto& i : kHistoryIndexes)
    ASSERT_TRUE(write_padded_index(data("VOKH.DBF"), i.field, data(i.index), 5)) << i.index;
  ASSERT_EQ(index_entry_size(data("VOKHINV.NDX")), 24);
  ASSERT_EQ(index_entry_size(data("VOKHZIP.NDX")), 20);
  check_search_orders(*this);
}

// F8, named on the help line, prints the shown parcel's labels again from
// the history: the standard label and, for a COD parcel, its COD tag.
TEST_F(History, ReprintOfTheShownParcel) {
  std::vector<Parcel> parcels = history_parcels(data("VOKH.DBF"));
  auto cod = std::find_if(parcels.begin(), parcels.end(), [](const Parcel& p) {
    return std::atof(p.field.at("COD_AMOUNT").c_str()) > 0 && p.field.at("INVOICE")[0] != '*';
  });
  ASSERT_NE(cod, parcels.end());
  std::string invoice = cod->field.at("INVOICE");
  while (!invoice.empty() && invoice.back() == ' ') invoice.pop_back();
  const std::string printer = root + "/printer.out";
  HeadlessResult r = vok({"H"}, "i" + invoice + "<ENTER> <SNAP> <F8> <SNAP> q", {"VOK_PRINTER=" + printer});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.snapshots.size(), 2u);
  EXPECT_NE(r.snapshots[0].rows.at(24).find("F8=Reprint Labels"), std::string::npos) << r.snapshots[0].rows.at(24);
  EXPECT_EQ(shown_invoice(r.snapshots[1]), cod->field.at("INVOICE")) << "the parcel stays shown";
  const std::string out = read_file(printer);
  EXPECT_NE(out.find("INVOICE  " + invoice + "\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("COLLECT  $ "), std::string::npos) << out;
}

// F8 prints again the labels that were printed, by the carrier's automatic
// printing (RPS prints its custom tag, never its standard label by
// itself); a parcel none of whose labels was printed gets its standard one.
TEST_F(History, ReprintPrintsTheLabelsThatWerePrinted) {
  const std::vector<Parcel> parcels = history_parcels(data("VOKH.DBF"));
  const auto rps = std::find_if(parcels.begin(), parcels.end(), [](const Parcel& p) {
    return p.field.at("SHIPPED") == "RPS" && std::atof(p.field.at("COD_AMOUNT").c_str()) <= 0 &&
           p.field.at("INVOICE")[0] != '*';
  });
  ASSERT_NE(rps, parcels.end());
  std::string invoice = rps->field.at("INVOICE");
  while (!invoice.empty() && invoice.back() == ' ') invoice.pop_back();
  struct Case {
    const char* standard;  // STD_PRT
    const char* custom;    // CUSTOM_PRT
    bool standard_printed, custom_printed;
  } cases[] = {
      {"Y", "Y", false, true},
      {"P", "N", true, false},
      {"Y", "N", true, false},  // nothing printed: the standard label
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.standard) + c.custom);
    reset();
    set_field(data("VOKH.DBF"), rps->record, "STD_PRT", c.standard);
    set_field(data("VOKH.DBF"), rps->record, "CUSTOM_PRT", c.custom);
    const std::string printer = root + "/printer.out";
    std::filesystem::remove(printer);
    HeadlessResult r = vok({"H"}, "i" + invoice + "<ENTER> <F8> q", {"VOK_PRINTER=" + printer});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    const std::string out = read_file(printer);
    EXPECT_NE(out.find(invoice), std::string::npos) << out;
    EXPECT_EQ(out.find("SHIP TO:") != std::string::npos, c.standard_printed) << out;
    EXPECT_EQ(out.find("RETURN: ") != std::string::npos, c.custom_printed) << out;
  }
}

// Mark switches a receipt only for a parcel that has the service, writes
// the record back either way, and restores a void record.
TEST_F(History, MarkReceipts) {
  std::vector<Parcel> parcels = history_parcels(data("VOKH.DBF"));
  auto cod = std::find_if(parcels.begin(), parcels.end(), [](const Parcel& p) {
    return std::atof(p.field.at("COD_AMOUNT").c_str()) > 0 && p.field.at("COD_PAID") == "N";
  });
  auto plain = std::find_if(parcels.begin(), parcels.end(), [](const Parcel& p) {
    return std::atof(p.field.at("COD_AMOUNT").c_str()) <= 0 && p.field.at("AOD") != "Y";
  });
  ASSERT_NE(cod, parcels.end());
  ASSERT_NE(plain, parcels.end());
  TableHandle t;
  ASSERT_EQ(db_open(data("VOKH.DBF").c_str(), &t), 0);
  ASSERT_EQ(db_delete(t, cod->record), 0);
  ASSERT_EQ(db_close(t), 0);

  auto search = [](const Parcel& p) {
    std::string inv = p.field.at("INVOICE");
    while (!inv.empty() && inv.back() == ' ') inv.pop_back();
    return "i" + inv + "<ENTER>";
  };
  HeadlessResult r = vok({"H"}, search(*cod) + "m c " + search(*plain) + "m c m a q");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const std::vector<Parcel> after = history_parcels(data("VOKH.DBF"));
  EXPECT_EQ(after[cod->record - 1].field.at("COD_PAID"), "Y");
  EXPECT_EQ(after[plain->record - 1].field.at("COD_PAID"), plain->field.at("COD_PAID"));
  EXPECT_EQ(after[plain->record - 1].field.at("AOD_RECEIV"), plain->field.at("AOD_RECEIV"));
  const std::vector<std::string> invoices = column(data("VOKH.DBF"), "INVOICE", 13);
  EXPECT_NE(invoices[cod->record - 1][0], '*') << "the marked void parcel is restored";
}

}  // namespace
}  // namespace vok_test
