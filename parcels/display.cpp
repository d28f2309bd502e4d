// Record frames and the help line.
#include "parcels/display.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "dbase/number.h"
#include "dbase/record_view.h"
#include "parcels/records.h"
#include "platform/dos.h"
#include "screen/screen.h"

namespace {

// Draws the record screens from two kinds of tables: fixed frame texts, and the place and format
// of each field. open_record_frame builds the rows as strings in memory, puts them into a new
// window, and then writes the position, the date and the record's values over them. show_record
// displays such a window at once, while other callers keep it to work in. field_at and
// show_entry_text look places up in the same field table, so a form's cells and a displayed record
// line up. The window coordinates count from the frame's upper left corner, borders included.
constexpr int kFrameCols = 58;
constexpr int kParcelRows = 24;
constexpr int kCustomerRows = 13;
constexpr int kLastInner = kFrameCols - 2;  // the column left of the right border

// Code page 437 characters of the frames.
constexpr char kUpperLeft = '\xC9', kUpperRight = '\xBB', kLowerLeft = '\xC8', kLowerRight = '\xBC';
constexpr char kHorizontal = '\xCD', kVertical = '\xBA';
constexpr char kInsertOpen = '\xDD', kInsertClose = '\xDE';
constexpr char kDividerLeft = '\xC7', kDividerRight = '\xB6', kThinHorizontal = '\xC4';

// Places of the title row shared by the three screens.
constexpr int kTitleCol = 5;
// "TODAY" ends at column 9, so the eight characters of the date stand at 11 to 18, and the insert
// closes at 19.
constexpr int kDateCol = 11;
constexpr int kDateEnd = 19;      // one past the date
constexpr int kCurrentCol = 36;
constexpr int kCountCol = 45;
constexpr int kPositionEnd = 51;  // the second insert closes here
constexpr int kVoidCol = 53;

struct FrameText {
  int row, col;
  const char* text;
};

// The brackets here must agree with kFieldPlaces. "Invoice [" starts at column 2 and puts its
// bracket at 10, so INVOICE is placed at 11 and its 13 characters end just before the closing
// bracket at 24.
constexpr FrameText kTodayTexts[] = {
    {2, 2, "Invoice [             ]   Department [        ]"},
    {3, 2, "Customer ID [            ]"},
    {4, 2, "Name Line 1    [                              ]"},
    {5, 2, "Name Line 2    [                              ]"},
    {6, 2, "Address Line 1 [                              ]"},
    {7, 2, "Address Line 2 [                              ]"},
    {8, 2, "City           [                    ]"},
    {9, 2, "State          [  ]      ZIP Code [          ]"},
    {10, 2, "Special Notes  [                              ]"},
    {14, 2, "Weight  [   ]      Oversize [ ]"},
    {15, 2, "Carrier [   ]          Zone [    ]           $    0.00"},
    {16, 2, "Declared Value [     ]                            0.00"},
    {17, 2, "Call Tag [ ]                                      0.00"},
    {18, 2, "AOD Required [ ]                                  0.00"},
    {19, 2, "COD Amount [        ]  Type [ ]                   0.00"},
    {20, 29, "Total Charges     $    0.00"},
    {21, 2, "Tracker# [                    ]"},
    {22, 2, "Print:  COD Tag [ ] Standard [ ] Custom [ ] Other [ ]"},
};

// Rows of the history screen that differ from the today screen.
constexpr FrameText kHistoryTexts[] = {
    {13, 2, "Shipping Date [        ]   Manifest Number [         ]"},
    {17, 2, "Call Tag [ ]           Received [ ]               0.00"},
    {18, 2, "AOD Required [ ]       Received [ ]               0.00"},
    {19, 2, "COD Amount [        ]  Type [ ]  Received [ ]     0.00"},
};

// Rows of the customer screen that differ from the upper today screen.
constexpr FrameText kCustomerTexts[] = {
    {2, 2, "Customer ID [            ]"},
    {3, 2, "Department [        ]"},
    {11, 2, "COD Type [ ]  Carrier [   ]  Zone [    ]"},
};

constexpr const char* kDividerCaption = "CARRIER, SERVICES, CHARGES AND PRINTING INFORMATION";

// Besides the format in shown_value, this choice sets how many cells blank_width clears and
// whether show_entry_text accepts the field.
enum class Shown {
  Text,         // the field's text, unchanged
  RightText,    // the text right-justified in its width
  Whole3,       // the integer value as "%3d"
  Whole5,       // "%5d"
  Charge,       // "%7.2f"
  CodAmount,    // "%8.2f"
  Date,         // YYYYMMDD as MM/DD/YY
};

// The width is the number of characters read from the record, not always the number drawn: a
// charge has width 6 here but is printed in 7 cells.
struct FieldPlace {
  const char* name;
  int width;
  Shown shown;
  int row, col;  // on the today and history screens; row -1: not shown there
  int customer_row, customer_col;  // row -1: not on the customer screen
  bool history_only;
};

// Names must stay unique, because field_at and show_entry_text stop at the first match. A field
// added or moved here also needs its brackets changed in the frame texts.
constexpr FieldPlace kFieldPlaces[] = {
    {"INVOICE", 13, Shown::Text, 2, 11, -1, 0, false},
    {"DEPARTMENT", 8, Shown::Text, 2, 40, 3, 14, false},
    {"CUSTID", 12, Shown::Text, 3, 15, 2, 15, false},
    {"NAME", 30, Shown::Text, 4, 18, 4, 18, false},
    {"LINE_2", 30, Shown::Text, 5, 18, 5, 18, false},
    {"ADDRESS", 30, Shown::Text, 6, 18, 6, 18, false},
    {"ADDRESS_2", 30, Shown::Text, 7, 18, 7, 18, false},
    {"CITY", 20, Shown::Text, 8, 18, 8, 18, false},
    {"STATE", 2, Shown::Text, 9, 18, 9, 18, false},
    {"ZIP", 10, Shown::Text, 9, 37, 9, 37, false},
    {"SP_NOTE", 30, Shown::Text, 10, 18, 10, 18, false},
    {"WEIGHT", 3, Shown::Whole3, 14, 11, -1, 0, false},
    {"OVERSIZE", 1, Shown::Text, 14, 31, -1, 0, false},
    {"SHIPPED", 3, Shown::Text, 15, 11, 11, 25, false},
    {"ZONE", 4, Shown::RightText, 15, 31, 11, 37, false},
    {"CHARGES", 6, Shown::Charge, 15, 49, -1, 0, false},
    {"VALUE", 5, Shown::Whole5, 16, 18, -1, 0, false},
    {"DV_CHARGE", 6, Shown::Charge, 16, 49, -1, 0, false},
    {"CALLTAG", 1, Shown::Text, 17, 12, -1, 0, false},
    {"CT_CHARGE", 6, Shown::Charge, 17, 49, -1, 0, false},
    {"AOD", 1, Shown::Text, 18, 16, -1, 0, false},
    {"AOD_CHARGE", 6, Shown::Charge, 18, 49, -1, 0, false},
    {"COD_AMOUNT", 8, Shown::CodAmount, 19, 14, -1, 0, false},
    {"COD_TYPE", 1, Shown::Text, 19, 31, 11, 12, false},
    {"COD_CHARGE", 6, Shown::Charge, 19, 49, -1, 0, false},
    {"TRACKER", 20, Shown::Text, 21, 12, -1, 0, false},
    {"COD_PRT", 1, Shown::Text, 22, 19, -1, 0, false},
    {"STD_PRT", 1, Shown::Text, 22, 32, -1, 0, false},
    {"CUSTOM_PRT", 1, Shown::Text, 22, 43, -1, 0, false},
    {"OTHER_PRT", 1, Shown::Text, 22, 53, -1, 0, false},
    {"MANIF_DATE", 8, Shown::Date, 13, 17, -1, 0, true},
    {"MANIF_NUM", 9, Shown::Text, 13, 46, -1, 0, true},
    {"CT_RECEIVE", 1, Shown::Text, 17, 35, -1, 0, true},
    {"AOD_RECEIV", 1, Shown::Text, 18, 35, -1, 0, true},
    {"COD_PAID", 1, Shown::Text, 19, 45, -1, 0, true},
};

// The charges summed into the total shown on row 20.
constexpr const char* kChargeFields[] = {"CHARGES", "DV_CHARGE", "CT_CHARGE", "AOD_CHARGE",
                                         "COD_CHARGE"};
constexpr int kTotalRow = 20, kTotalCol = 49;
constexpr uint8_t kTotalAttr = 0x07;

// Screens that replace a row start it again from this, so that nothing of the longer today text
// shows behind the new one.
std::string framed_row() {
  std::string row(kFrameCols, ' ');
  row.front() = kVertical;
  row.back() = kVertical;
  return row;
}

// Blanks in the text overwrite too. Text past the end of the row is dropped, but the border cell
// itself is not protected, so table texts must end before it.
void overlay(std::string& row, int col, std::string_view text) {
  for (size_t i = 0; i < text.size() && col + i < row.size(); ++i) row[col + i] = text[i];
}

// The top border with its two inserts: the title (and on the today screen
// the date slot), then the position insert ending in "OF" at column 42.
std::string title_row(std::string_view title, std::string_view position, bool date_slot) {
  std::string row(kFrameCols, kHorizontal);
  row.front() = kUpperLeft;
  row.back() = kUpperRight;
  row[kTitleCol - 1] = kInsertOpen;
  const int title_end = kTitleCol + static_cast<int>(title.size());
  // Without the date slot the insert closes right after the title: "HISTORY" fills columns 5 to 11
  // and closes at 12.
  const int first_close = date_slot ? kDateEnd : title_end;
  std::fill(row.begin() + kTitleCol, row.begin() + first_close, ' ');
  overlay(row, kTitleCol, title);
  row[first_close] = kInsertClose;
  // The text is aligned by its end, so "OF" takes columns 42 and 43 whatever word comes first.
  // "RECORD       OF" has 15 characters and starts at 29; the 20 of "TRANSACTION       OF" start
  // at 24. Both leave the gap at 36 to 40 for the current number.
  const int position_col = 44 - static_cast<int>(position.size());
  row[position_col - 1] = kInsertOpen;
  std::fill(row.begin() + position_col, row.begin() + kPositionEnd, ' ');
  overlay(row, position_col, position);
  row[kPositionEnd] = kInsertClose;
  return row;
}

std::string divider_row() {
  std::string row(kFrameCols, kThinHorizontal);
  row.front() = kDividerLeft;
  row.back() = kDividerRight;
  const std::string caption = std::string(" ") + kDividerCaption + " ";
  overlay(row, 2, caption);
  return row;
}

std::string bottom_row() {
  std::string row(kFrameCols, kHorizontal);
  row.front() = kLowerLeft;
  row.back() = kLowerRight;
  return row;
}

// Writes a value at a place of the frame, never over the right border.
void put(Window* w, int row, int col, std::string_view text) {
  std::string s(text);
  // The limit counts the cells from `col` through column 56. "VOID" at column 53 has exactly the
  // four it needs.
  put_text(w, row, col, s.c_str(), std::max(0, kLastInner + 1 - col));
}

// Frame rows carry their own borders, so they are written at full width and bypass the limit in
// put.
void put_frame_row(Window* w, int row, const std::string& text) {
  put_text(w, row, 0, text.c_str(), kFrameCols);
}

std::string shown_value(const FieldPlace& p, bool customer, int field_count,
                        const FieldDescriptor* fields, const char* image) {
  // The widest entry of kFieldPlaces is 30 characters; a wider one needs a larger buffer here.
  char text[32];
  get_field(p.name, p.width, text, field_count, fields, image);
  char out[48];
  switch (p.shown) {
    case Shown::Text:
      return text;
    case Shown::RightText: {
      // The customer screen shows the zone as stored; only the parcel screens move it to the
      // right.
      if (customer) return text;
      std::string s(text);
      while (!s.empty() && s.back() == ' ') s.pop_back();
      // Trailing blanks are gone by now, so a stored "12  " becomes "  12", and an empty zone
      // becomes four blanks that clear its cells.
      if (static_cast<int>(s.size()) < p.width) s.insert(0, p.width - s.size(), ' ');
      return s;
    }
    case Shown::Whole3:
      std::snprintf(out, sizeof out, "%3d", read_number(text).integer);
      return out;
    case Shown::Whole5:
      std::snprintf(out, sizeof out, "%5d", read_number(text).integer);
      return out;
    case Shown::Charge:
      // Amounts are read from the record by name instead of from `text`, so the width in the table
      // does not limit them.
      std::snprintf(out, sizeof out, "%7.2f", RecordView(field_count, fields, image).number(p.name));
      return out;
    case Shown::CodAmount:
      std::snprintf(out, sizeof out, "%8.2f", RecordView(field_count, fields, image).number(p.name));
      return out;
    case Shown::Date:
      // A date that is not all there stays blank rather than half shown.
      if (std::strlen(text) < 8) return "";
      // "19970305" gives "03/05/97". The length check above keeps these indexes inside the text
      // that was read.
      return std::string{text[4], text[5], '/', text[6], text[7], '/', text[2], text[3]};
  }
  return "";
}

// Blank places before the value is written over them.
int blank_width(Shown shown) {
  // Charges need no blanking, since "%7.2f" fills at least the seven cells from column 49 to 55
  // where the frame has its "0.00".
  switch (shown) {
    case Shown::Whole3: return 3;
    case Shown::Whole5: return 5;
    case Shown::CodAmount: return 8;
    default: return 0;
  }
}

}  // namespace

WindowPtr open_record_frame(const RecordPosition& position, uint8_t colour, char screen, int show_fields,
                            int field_count, const FieldDescriptor* fields, const char* image) {
  // Either case is accepted, and an unknown letter is refused before anything is drawn or opened.
  const char which = static_cast<char>(screen >= 'a' && screen <= 'z' ? screen - 'a' + 'A' : screen);
  if (which != 'T' && which != 'H' && which != 'C') return nullptr;
  const bool customer = which == 'C';
  const int rows = customer ? kCustomerRows : kParcelRows;

  // The buffer has all 24 rows even for the customer screen, because the today texts, which reach
  // row 22, are laid down first for each screen and then partly replaced.
  std::string frame[kParcelRows];
  for (int r = 1; r < kParcelRows - 1; ++r) frame[r] = framed_row();
  for (const FrameText& t : kTodayTexts) overlay(frame[t.row], t.col, t.text);
  frame[12] = divider_row();
  frame[kParcelRows - 1] = bottom_row();
  if (which == 'T') {
    frame[0] = title_row("TODAY", "TRANSACTION       OF", true);
  } else if (which == 'H') {
    frame[0] = title_row("HISTORY", "RECORD       OF", false);
    for (const FrameText& t : kHistoryTexts) {
      frame[t.row] = framed_row();
      overlay(frame[t.row], t.col, t.text);
    }
  } else {
    frame[0] = title_row("CUSTOMERS", "RECORD       OF", false);
    for (const FrameText& t : kCustomerTexts) {
      frame[t.row] = framed_row();
      overlay(frame[t.row], t.col, t.text);
    }
    // This replaces the divider that was put in row 12, so it has to come after it. The rows below
    // stay in the buffer and are never written to the 13-row window.
    frame[kCustomerRows - 1] = bottom_row();
  }

  WindowPtr w;
  {
    // The colour is set before the window is opened, and the guard's block ends right after, so
    // the record colour applies to this window and not to those opened later. `w` is declared
    // outside the block to outlive it.
    set_colour_pair(colour, 0x07);
    ColourPairReset reset;
    w.reset(customer ? open_window(kCustomerRows, kFrameCols, 6, 2)
                     : open_window(kParcelRows, kFrameCols, 0, which == 'H' ? 1 : 0));
  }
  if (!w) return nullptr;
  for (int r = 0; r < rows; ++r) put_frame_row(w.get(), r, frame[r]);

  if (which == 'T') {
    const DosDate d = dos_date();
    char date[16];
    // The remainders keep each part to two digits, so the date fits its slot: 2005 is shown as 05.
    std::snprintf(date, sizeof date, "%02d-%02d-%02d", d.month % 100, d.day % 100, d.year % 100);
    put(w.get(), 0, kDateCol, date);
  }
  char number[16];
  // Five digits fill columns 36 to 40 before "OF"; the count uses 45 to 49 in the same way.
  std::snprintf(number, sizeof number, "%5ld", static_cast<long>(position.current));
  put(w.get(), 0, kCurrentCol, number);
  std::snprintf(number, sizeof number, "%5ld", static_cast<long>(position.count));
  put(w.get(), 0, kCountCol, number);

  // Any value other than 1, or a null image, leaves the bare frame with its position, and the void
  // mark is left out as well.
  if (show_fields == 1 && image) {
    if (position.void_flag) put(w.get(), 0, kVoidCol, "VOID");
    for (const FieldPlace& p : kFieldPlaces) {
      if (p.history_only && which != 'H') continue;
      const int row = customer ? p.customer_row : p.row;
      const int col = customer ? p.customer_col : p.col;
      // A negative row means this screen has no cell for the field, so it must be skipped before
      // anything is written.
      if (row < 0) continue;
      if (const int blanks = blank_width(p.shown)) put(w.get(), row, col, std::string(blanks, ' '));
      put(w.get(), row, col, shown_value(p, customer, field_count, fields, image));
    }
    if (!customer) {
      // The total is added up from the record's charge fields on each drawing and is not read from
      // a field of its own. Charges of 5.25, 0.50 and 4.50 give "  10.25". The customer screen has
      // no charges and no row 20.
      double total = 0;
      for (const char* name : kChargeFields) total += RecordView(field_count, fields, image).number(name);
      char text[48];
      std::snprintf(text, sizeof text, "%7.2f", total);
      // The window's attribute is saved and put back, because a form may go on writing in this
      // window after the total is drawn.
      const uint8_t attr = w->attr;
      win_setattr(w.get(), kTotalAttr);
      put(w.get(), kTotalRow, kTotalCol, text);
      win_setattr(w.get(), attr);
    }
  }
  return w;
}

void show_record(const RecordPosition& position, uint8_t colour, char screen, int show_fields, int field_count,
                 const FieldDescriptor* fields, const char* image) {
  // The window is needed only until the refresh and is released on return. When no frame could be
  // made, nothing is shown.
  WindowPtr w = open_record_frame(position, colour, screen, show_fields, field_count, fields, image);
  if (w) refresh_window(w.get());
}

// Unlike open_record_frame, this treats an unknown letter as the today screen. Callers should test
// the row alone: WEIGHT on the customer screen gives row -1 with column 0, while an unknown name
// gives -1 for both.
FieldAt field_at(char screen, const char* name) {
  const bool customer = screen == 'c' || screen == 'C';
  const bool history = screen == 'h' || screen == 'H';
  for (const FieldPlace& p : kFieldPlaces) {
    if (std::strcmp(p.name, name) != 0) continue;
    if (p.history_only && !history) return {};
    return customer ? FieldAt{p.customer_row, p.customer_col} : FieldAt{p.row, p.col};
  }
  return {};
}

FieldAt total_at() { return {kTotalRow, kTotalCol}; }

uint8_t help_line_attribute() { return display_is_mono() ? 0x70 : 0x1E; }

void show_entry_text(Window* w, const char* name, const char* text) {
  if (w == nullptr) return;
  for (const FieldPlace& p : kFieldPlaces) {
    if (std::strcmp(p.name, name) != 0) continue;
    // Numeric and date fields are left alone here; the entry form draws weight, value and COD
    // amount with functions of its own.
    if (p.history_only || (p.shown != Shown::Text && p.shown != Shown::RightText)) return;
    const size_t width = static_cast<size_t>(p.width);
    // Cutting the text to the field's width also keeps the subtraction below from going under
    // zero, which would wrap in an unsigned type. `text` must not be null.
    std::string shown(text, strnlen(text, width));
    if (p.shown == Shown::RightText) shown.insert(0, width - shown.size(), ' ');
    win_move(w, p.row, p.col);
    // The blanks remove what is left of a longer earlier value, as when "RENO" replaces "NEW
    // YORK".
    win_addstr(w, std::string(width, ' ').c_str());
    win_move(w, p.row, p.col);
    win_addstr(w, shown.c_str());
    return;
  }
}

void show_help_line(const char* text) {
  const uint8_t attr = help_line_attribute();
  // No guard restores the pair here, unlike in open_record_frame, so it stays in force for later
  // windows, even when `text` is null and nothing is written.
  set_colour_pair(attr, 0x07);
  WindowPtr w(open_window(1, 80, 24, 0));
  if (!w || !text) return;
  const int len = static_cast<int>(std::strlen(text));
  // A text of 30 characters starts at column 25. One longer than 81 would give a negative column,
  // so it starts at 0.
  put_text(w.get(), 0, std::max(0, 40 - len / 2), text, 80);
  refresh_window(w.get());
}
