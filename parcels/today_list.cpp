// Today's parcels as a list with the day's totals.
#include "parcels/today_list.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "dbase/number.h"
#include "dbase/record_view.h"
#include "dbase/table_face.h"
#include "parcels/display.h"
#include "parcels/labels.h"
#include "platform/dos.h"
#include "screen/screen.h"
#include "shell/help_handoff.h"

namespace {

// The fields a line is made of, found once in the table's field list.
enum ListField { kInvoice, kName, kZip, kShipped, kZone, kWeight, kTCharges, kTCost, kCodAmount,
                 // kListFields stays last: its value is the number of fields and sizes the arrays
                 // below.
                 kCodPrt, kStdPrt, kCustomPrt, kOtherPrt, kListFields };
// In the order of ListField, whose values index this array.
constexpr const char* kFieldNames[kListFields] = {
    "INVOICE", "NAME", "ZIP", "SHIPPED", "ZONE", "WEIGHT", "T_CHARGES", "T_COST", "COD_AMOUNT",
    "COD_PRT", "STD_PRT", "CUSTOM_PRT", "OTHER_PRT"};

// The field's bytes in a record image, empty when the table lacks it.
struct Slots {
  std::array<int, kListFields> at{};
  // Only a pointer is kept, so the table's field list must outlive the Slots.
  const FieldList* list = nullptr;

  explicit Slots(const FieldList& fields) : list(&fields) {
    // Looked up once per table, so that reading a record needs no search by name. A negative place
    // marks a field that the table lacks.
    for (int i = 0; i < kListFields; ++i) at[static_cast<size_t>(i)] = fields.find(kFieldNames[i]);
  }
  // The view points into `image` and is good only as long as that record's bytes are.
  std::string_view bytes(const char* image, ListField f) const {
    const int i = at[static_cast<size_t>(f)];
    return i < 0 ? std::string_view{} : list->bytes(image, i);
  }
  double number(const char* image, ListField f) const { return read_number(bytes(image, f)).value; }
};

// Copies a text field without its leading and trailing blanks, cut to the
// room of `out`.
template <size_t N>
void copy_text(std::string_view bytes, char (&out)[N]) {
  const size_t first = bytes.find_first_not_of(' ');
  bytes = first == std::string_view::npos ? std::string_view{} : bytes.substr(first);
  while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) bytes.remove_suffix(1);
  // Leaves room for the closing zero. An empty view may have a null pointer, so nothing is copied
  // for n = 0.
  const size_t n = std::min(bytes.size(), N - 1);
  if (n > 0) std::memcpy(out, bytes.data(), n);
  out[n] = '\0';
}

// The carriers' automatic print flags, each carrier read once.
class AutomaticLabels {
 public:
  // The reference points into known_, and a later call may add a carrier and move the entries. Use
  // it before calling again, as parcel_of() does.
  const LabelFlags& of(const char* carrier) {
    for (const auto& [code, flags] : known_)
      if (code == carrier) return flags;
    known_.emplace_back(carrier, automatic_labels(carrier));
    return known_.back().second;
  }

 private:
  std::vector<std::pair<std::string, LabelFlags>> known_;
};

// Turns one raw record into a list line. The carrier and the COD amount must be filled in before
// the printed mark, which depends on both.
TodayParcel parcel_of(const Slots& s, uint32_t record, const char* raw, AutomaticLabels& automatic) {
  TodayParcel p;
  p.record = record;
  // A raw record starts with the dBASE deletion mark, '*' when deleted, and the fields follow it.
  p.void_parcel = raw[0] == '*';
  const char* image = raw + 1;
  copy_text(s.bytes(image, kInvoice), p.invoice);
  copy_text(s.bytes(image, kName), p.name);
  copy_text(s.bytes(image, kZip), p.zip);
  copy_text(s.bytes(image, kShipped), p.carrier);
  copy_text(s.bytes(image, kZone), p.zone);
  p.weight = read_number(s.bytes(image, kWeight)).integer;
  p.charges = s.number(image, kTCharges);
  p.cost = s.number(image, kTCost);
  p.cod = s.number(image, kCodAmount);
  LabelFlags print_flags;
  const ListField flag_fields[] = {kCodPrt, kStdPrt, kCustomPrt, kOtherPrt};  // in kLabelKinds' order
  for (size_t i = 0; i < std::size(flag_fields); ++i) {
    const std::string_view flag = s.bytes(image, flag_fields[i]);
    // Entry i of flag_fields goes to the member that kLabelKinds[i] names, so changing one order
    // without the other would give flags to the wrong label. A missing field counts as no flag.
    print_flags.*kLabelKinds[i].label = flag.empty() ? '\0' : flag[0];
  }
  p.printed = any_label_requested(printed_labels(print_flags, automatic.of(p.carrier), p.cod > 0));
  return p;
}

// ---- the screen ------------------------------------------------------------

constexpr int kCols = 80, kRows = 24;  // the window; the help line is below it
// The cells between the two side bars.
constexpr int kInner = kCols - 2;
constexpr int kListTop = 2;            // the first parcel line
constexpr int kMostCarrierRows = 8;    // the last one sums the rest when there are more

// Single bytes of the PC character set, so one char is one screen cell and a string's size is its
// width.
constexpr char kUpperLeft = '\xC9', kUpperRight = '\xBB', kLowerLeft = '\xC8', kLowerRight = '\xBC';
constexpr char kHorizontal = '\xCD', kVertical = '\xBA';
constexpr char kInsertOpen = '\xDD', kInsertClose = '\xDE';
constexpr char kDividerLeft = '\xC7', kDividerRight = '\xB6', kThinHorizontal = '\xC4';

const char* const kHelp =
    "\x18 \x19 PgUp PgDn Home End to move,  \x11\xC4\xD9 shows the parcel,  ESC returns.";

std::string parcel_line(const TodayParcel& p) {
  char line[160];
  // The widths add up to 77 of the 78 inner cells. Text is cut to its column, while a number too
  // large for its width pushes the rest to the right. The heading in draw() repeats these widths.
  std::snprintf(line, sizeof line, "%c%c %-13.13s %-18.18s %-10.10s %-3.3s %4.4s %3ld %8.2f %8.2f",
                p.void_parcel ? 'V' : ' ', p.printed ? 'P' : ' ', p.invoice, p.name, p.zip, p.carrier,
                p.zone, p.weight, p.charges, p.cod);
  return line;
}

std::string totals_line(const char* label, const ParcelTotals& t) {
  char line[160];
  std::snprintf(line, sizeof line, "%-9s %8ld %9ld %12.2f %12.2f %6ld %12.2f", label, t.parcels, t.weight,
                t.charges, t.costs, t.cod_parcels, t.cod_sum);
  return line;
}

// The rows under the list: the day's line, then one per carrier, the last
// of them summing the carriers that find no row of their own.
std::vector<std::string> totals_rows(const TodayList& list) {
  std::vector<std::string> rows;
  rows.push_back(totals_line("TOTAL", list.day));
  const size_t n = list.carriers.size();
  // With 8 carriers each has its row; with 10, seven do and the other three are summed in the
  // eighth.
  const size_t own = n > kMostCarrierRows ? kMostCarrierRows - 1 : n;
  for (size_t i = 0; i < own; ++i) {
    const std::string& code = list.carriers[i].carrier;
    rows.push_back(totals_line(("  " + (code.empty() ? std::string("(none)") : code)).c_str(), list.carriers[i]));
  }
  if (own < n) {
    ParcelTotals rest;
    for (size_t i = own; i < n; ++i) {
      const ParcelTotals& c = list.carriers[i];
      rest.parcels += c.parcels;
      rest.weight += c.weight;
      rest.charges += c.charges;
      rest.costs += c.costs;
      rest.cod_parcels += c.cod_parcels;
      rest.cod_sum += c.cod_sum;
    }
    rows.push_back(totals_line("  OTHERS", rest));
  }
  return rows;
}

// The bar in the colours of the frame turned round.
uint8_t bar_attribute(uint8_t normal) {
  // Swaps the two halves of the attribute: 0x07 becomes 0x70, and 0x1F becomes 0x71. The mask
  // drops the top bit, which text mode can show as blinking.
  return static_cast<uint8_t>(((normal & 0x0F) << 4 | (normal >> 4)) & 0x7F);
}

// Keeps a reference to the list, which must outlive it and stay unchanged: the totals rows and the
// count are worked out once, in the constructor.
struct ListScreen {
  const TodayList& list;
  std::vector<std::string> totals;
  ListCursor cursor;
  uint8_t normal = 0x07;

  explicit ListScreen(const TodayList& l) : list(l), totals(totals_rows(l)) {
    cursor.count = static_cast<long>(list.parcels.size());
    // Frame, heading, divider, totals heading and the totals rows leave the rest to the list.
    cursor.rows = kRows - 2 - 1 - 2 - static_cast<int>(totals.size());
  }

  void row(Window* w, int y, const std::string& text, uint8_t attr) {
    std::string cells(kCols, ' ');
    cells.front() = cells.back() = kVertical;
    // Text longer than the inner width is cut, so it can't overwrite the right side bar.
    std::memcpy(cells.data() + 1, text.data(), std::min<size_t>(text.size(), kInner));
    win_setattr(w, normal);
    put_text(w, y, 0, cells.c_str(), kCols);
    // The bar is a second pass over the inner cells, so the side bars keep the frame's colours.
    if (attr != normal) {
      win_setattr(w, attr);
      put_text(w, y, 1, cells.c_str() + 1, kInner);
      win_setattr(w, normal);
    }
  }

  // A border row; the top one carries an insert at each end.
  void border(Window* w, int y, char left, char line, char right, const std::string& first = "",
              const std::string& second = "") {
    std::string cells(kCols, line);
    cells.front() = left;
    cells.back() = right;
    const auto insert = [&](size_t col, const std::string& text) {
      // An insert that would reach the corner is left out whole.
      if (text.empty() || col + text.size() > kCols - 1) return;
      std::memcpy(cells.data() + col, text.data(), text.size());
    };
    insert(4, first);
    // Ends four cells before the right edge, as the first insert starts four cells from the left.
    insert(kCols - 4 - second.size(), second);
    win_setattr(w, normal);
    put_text(w, y, 0, cells.c_str(), kCols);
  }

  // Repaints the whole window from the cursor's state, so moving the bar needs no erasing of its
  // old line.
  void draw(Window* w) {
    const DosDate d = dos_date();
    char title[64], place[64];
    std::snprintf(title, sizeof title, "%c TODAY'S PARCELS  %02d-%02d-%02d %c", kInsertOpen, d.month % 100,
                  d.day % 100, d.year % 100, kInsertClose);
    std::snprintf(place, sizeof place, "%c PARCEL %5ld OF %5ld %c", kInsertOpen,
                  cursor.count ? cursor.line + 1 : 0L, cursor.count, kInsertClose);
    border(w, 0, kUpperLeft, kHorizontal, kUpperRight, title, place);
    char heading[160];
    std::snprintf(heading, sizeof heading, "%-2s %-13s %-18s %-10s %-3s %4s %3s %8s %8s", "VP", "INVOICE",
                  "CONSIGNEE", "ZIP", "CAR", "ZONE", "WT", "CHARGES", "COD");
    row(w, 1, heading, normal);
    for (int i = 0; i < cursor.rows; ++i) {
      const long n = cursor.top + i;
      if (n < cursor.count) {
        row(w, kListTop + i, parcel_line(list.parcels[static_cast<size_t>(n)]),
            n == cursor.line ? bar_attribute(normal) : normal);
      } else {
        row(w, kListTop + i, n == 0 ? "   No parcels in the today table." : "", normal);
      }
    }
    // With 15 list lines the divider is on row 17, the heading on 18 and the totals on 19 to 22,
    // just above the bottom border on 23.
    int y = kListTop + cursor.rows;
    border(w, y++, kDividerLeft, kThinHorizontal, kDividerRight, " TOTALS OF THE ACTIVE PARCELS ");
    char totals_heading[160];
    std::snprintf(totals_heading, sizeof totals_heading, "%-9s %8s %9s %12s %12s %6s %12s", "", "PARCELS",
                  "WEIGHT", "CHARGES", "COSTS", "COD", "COD AMOUNT");
    row(w, y++, totals_heading, normal);
    for (const std::string& t : totals) row(w, y++, t, normal);
    border(w, kRows - 1, kLowerLeft, kHorizontal, kLowerRight);
    win_move(w, kListTop + static_cast<int>(cursor.line - cursor.top), 1);
    refresh_window(w);
  }
};

// Reads record `record` of the table into the caller's image.
bool read_chosen(const char* table, uint32_t record, char* image, bool* deleted) {
  // The table is opened afresh, because read_today_list() closed it and the record may have
  // changed since.
  DbTable t;
  if (t.open_fit(table, kRecordImageSize) != DB_OK) {
    message_box("Unable To Open Data");
    return false;
  }
  // Read here first, so that a failed read leaves the caller's image as it was. open_fit() is
  // given the same size as its limit.
  std::array<char, kRecordImageSize> buffer;
  uint8_t mark = 0;
  if (t.read(record, buffer.data(), &mark) != DB_OK) {
    message_box("Get Record Failed");
    return false;
  }
  std::memcpy(image, buffer.data(), t.data_length());
  *deleted = mark != 0;
  // A failed close is reported but doesn't undo the pick, as the record is already copied.
  if (t.close() != DB_OK) message_box("DBF Close Failed");
  return true;
}

}  // namespace

// Doesn't look at the void mark; the caller must leave void parcels out.
void ParcelTotals::add(const TodayParcel& p) {
  ++parcels;
  weight += p.weight;
  charges += p.charges;
  costs += p.cost;
  if (p.cod > 0) {
    ++cod_parcels;
    cod_sum += p.cod;
  }
}

// Fills the list in record order, so entry i is record i + 1, and sums the active parcels for the
// day and by carrier in the same pass. When the table can't be opened or a record can't be read,
// the list comes back empty with a nonzero result, not half filled.
int read_today_list(const char* table, TodayList* list) {
  *list = TodayList{};
  DbTable t;
  if (const int r = t.open_fit(table, kRecordImageSize); r != DB_OK) return r;
  RecordBlocks blocks(table, t);
  if (!blocks.ok()) return DB_FAIL;
  const Slots slots(t.fields());
  const uint32_t count = t.count();
  list->parcels.reserve(count);
  ParcelTotals* last = nullptr;  // parcels of one carrier tend to come in runs
  AutomaticLabels automatic;
  for (uint32_t r = 1; r <= count; ++r) {
    const char* raw = blocks.record(r);
    if (raw == nullptr) {
      *list = TodayList{};
      return DB_FAIL;
    }
    list->parcels.push_back(parcel_of(slots, r, raw, automatic));
    const TodayParcel& p = list->parcels.back();
    // After the push: a void parcel keeps its line but adds to no sum, and a carrier with void
    // parcels only gets no totals.
    if (p.void_parcel) continue;
    list->day.add(p);
    if (last == nullptr || last->carrier != p.carrier) {
      auto it = std::find_if(list->carriers.begin(), list->carriers.end(),
                             [&](const ParcelTotals& c) { return c.carrier == p.carrier; });
      if (it == list->carriers.end()) {
        list->carriers.push_back(ParcelTotals{});
        list->carriers.back().carrier = p.carrier;
        // push_back() may move the entries, so both `it` and `last` are set anew after it.
        it = list->carriers.end() - 1;
      }
      last = &*it;
    }
    last->add(p);
  }
  // Sorted after the loop, because sorting earlier would move the entry that `last` points to.
  std::sort(list->carriers.begin(), list->carriers.end(),
            [](const ParcelTotals& a, const ParcelTotals& b) { return a.carrier < b.carrier; });
  return t.close();
}

// Applies one key to the cursor. The line and the top change only when the answer is `moved`; what
// the other answers lead to is left to the caller.
ListAction list_key(ListCursor& c, int key) {
  if (key == 0x1B) return ListAction::left;
  if (key == 0x0D || key == 0x0A) return c.count > 0 ? ListAction::chosen : ListAction::refused;
  if (key < kFieldExtended) return ListAction::refused;
  const int scan = key & 0xFF;
  if (scan == 0x3B) return ListAction::help;
  // For an empty list this is 0, not -1, which keeps the clamp's range valid and makes the moving
  // keys end as refused.
  const long last = std::max(0L, c.count - 1);
  const long page = std::max(1, c.rows);
  long line = c.line;
  switch (scan) {
    case 0x48: line -= 1; break;     // Up
    case 0x50: line += 1; break;     // Down
    case 0x49: line -= page; break;  // PgUp
    case 0x51: line += page; break;  // PgDn
    case 0x47: line = 0; break;      // Home
    case 0x4F: line = last; break;   // End
    default: return ListAction::refused;
  }
  line = std::clamp(line, 0L, last);
  // Tested after the clamp, so a page key near an end still moves as far as it can and is refused
  // only on the end itself.
  if (line == c.line) return ListAction::refused;
  // A page key turns the page; the other keys scroll only as far as the bar needs.
  if (scan == 0x49 || scan == 0x51) c.top += line - c.line;
  c.line = line;
  c.top = std::clamp(c.top, std::max(0L, c.line - page + 1), c.line);
  c.top = std::clamp(c.top, 0L, std::max(0L, c.count - page));
  return ListAction::moved;
}

// Returns 1 with the picked record in `image` and `position` brought up to date, or 0 with both
// untouched.
int today_list_screen(const char* table, uint8_t colour, RecordPosition& position, char* image) {
  TodayList list;
  if (read_today_list(table, &list) != 0) {
    message_box("Unable To Open Data");
    return 0;
  }
  ListScreen screen(list);
  screen.normal = colour;
  // The bar starts on the parcel on the screen, if the list has it.
  ListCursor& c = screen.cursor;
  // When the current parcel isn't in the list, the bar stays on the first line. The test for a
  // positive number comes before the cast to unsigned.
  for (size_t i = 0; i < list.parcels.size(); ++i)
    if (position.current > 0 && list.parcels[i].record == static_cast<uint32_t>(position.current)) {
      c.line = static_cast<long>(i);
      c.top = std::clamp(c.line - c.rows / 2, 0L, std::max(0L, c.count - c.rows));
      break;
    }

  WindowPtr w;
  {
    set_colour_pair(screen.normal, 0x07);
    // Lives to the end of this block, so it is gone once the window is open.
    ColourPairReset reset;
    w.reset(open_window(kRows, kCols, 0, 0));
  }
  if (!w) return 0;
  for (;;) {
    // Shown again on each turn, as the help or a message may have been on the screen in between.
    show_help_line(kHelp);
    screen.draw(w.get());
    switch (list_key(screen.cursor, wait_input(MouseMoves::Vertical).key)) {
      case ListAction::moved: break;
      case ListAction::refused: beep(); break;
      case ListAction::help: run_help("TODAY.HLP"); break;
      case ListAction::left: return 0;
      case ListAction::chosen: {
        const TodayParcel& p = list.parcels[static_cast<size_t>(screen.cursor.line)];
        bool deleted = false;
        // This break leaves the switch, not the loop: after a failed read the list is still there
        // to pick from.
        if (!read_chosen(table, p.record, image, &deleted)) break;
        position.current = static_cast<int32_t>(p.record);
        // Void parcels are in the list too, so its size is the table's record count when it was
        // read.
        position.count = static_cast<int32_t>(list.parcels.size());
        // Taken from the fresh read, not from the list, which may be out of date by now.
        position.void_flag = deleted;
        return 1;
      }
    }
  }
}
