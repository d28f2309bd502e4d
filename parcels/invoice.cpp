// Invoice and tracking numbers of parcel entry.
#include "parcels/invoice.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "dbase/table_face.h"
#include "parcels/display.h"
#include "parcels/records.h"
#include "screen/screen.h"
#include "tracking/tracking.h"

namespace {

// Opens today's invoice index; another table's index in VOK.NDX's place is
// refused as one that cannot be opened.
bool open_invoices(const RunState& state, DbIndex* x) {
  return desk_open_index(run_data_paths(state), DeskRole::today, 0, x) == DESK_OK;
}

// 0 not found, 1 found, -1 the search itself failed.
int invoice_exists(const DbIndex& x, const char* text, int32_t* record) {
  // The key is made at the index's length, which the open has checked.
  if (x.key_length() != kInvoiceWidth || x.numeric()) return -1;
  const std::string key = character_key(std::string_view(text, strnlen(text, kInvoiceWidth)), kInvoiceWidth);
  const int r = x.find(key.c_str(), record);
  if (r == DB_OK) return 1;
  // A key beyond the last one and an empty index are ordinary ways of not being there, so a new
  // invoice passes; other codes count as a failed search.
  if (r == NDX_NOT_FOUND || r == NDX_AFTER_LAST || r == NDX_EMPTY) return 0;
  return -1;
}

// The consignee fields that a further package of a shipment takes from the
// first package.
constexpr const char* kShipmentFields[] = {"DEPARTMENT", "CUSTID",    "NAME",  "LINE_2",
                                           "ADDRESS",    "ADDRESS_2", "CITY",  "STATE",
                                           "ZIP",        "SP_NOTE",   "SHIPPED", "COD_TYPE"};

}  // namespace

std::string generated_invoice(const DosDate& date, const DosTime& time, uint32_t record_count) {
  char text[32];
  // 5 March 2024 with 42 records at second 7 gives 2403050004207, which is exactly kInvoiceWidth
  // characters.
  std::snprintf(text, sizeof text, "%02d%02d%02d%05lu%02d", date.year % 100, date.month, date.day,
                static_cast<unsigned long>(record_count), time.second);
  return text;
}

int check_invoice(const RunState& state, char* invoice, Window* w, int field_count,
                  const FieldDescriptor* fields, char* image) {
  std::string text(invoice, strnlen(invoice, kInvoiceWidth));
  const size_t mark = text.find('?');
  int pad = 0;
  int n = 1;
  if (mark != std::string::npos) {
    pad = static_cast<int>(text.size() - mark) - 1;
    text = text.substr(0, mark) + std::string(pad, '0') + "1";
    std::snprintf(invoice, kInvoiceWidth + 1, "%s", text.c_str());
  }

  DbIndex x;
  if (!open_invoices(state, &x)) {
    message_box("Cannot Open Index");
    return kInvoiceFailed;
  }
  int32_t first = 0;
  const int found = invoice_exists(x, text.c_str(), &first);
  if (found <= 0) {
    // The close stands first in the condition so that the index is closed after a failed search as
    // well.
    if (x.close() != DB_OK || found < 0) {
      message_box("Cannot Close Index");
      return kInvoiceFailed;
    }
    return kInvoiceNew;
  }
  // Without a "?" an existing invoice is a plain duplicate; with one it means that package 1 is
  // stored and a later number is needed.
  if (mark == std::string::npos) {
    x.close();
    message_box("Previous Invoice");
    return kInvoiceAskAgain;
  }

  // Further packages: the first number not yet in the index.
  const std::string stem = text.substr(0, mark);
  for (;;) {
    ++n;
    if (n == 10 || n == 100 || n == 1000 || n == 10000) --pad;
    if (n >= 32766 || pad < 0) {
      x.close();
      message_box("Too Many Parcels");
      return kInvoiceAskAgain;
    }
    text = stem + std::string(pad, '0') + std::to_string(n);
    int32_t record = 0;
    const int r = invoice_exists(x, text.c_str(), &record);
    if (r < 0) {
      x.close();
      message_box("Cannot Open Index");
      return kInvoiceFailed;
    }
    if (r == 0) break;
  }
  x.close();
  // Written back once a free number is found; until then the caller's buffer holds package number
  // 1.
  std::snprintf(invoice, kInvoiceWidth + 1, "%s", text.c_str());

  // The first package supplies the consignee of this one.
  DbTable t;
  if (t.open_fit(run_data_paths(state).today.c_str(), kRecordImageSize) != DB_OK) {
    message_box("Cannot Open Data");
    return kInvoiceFailed;
  }
  uint8_t deleted = 0;
  char first_image[kRecordImageSize];
  std::memset(first_image, ' ', sizeof first_image);
  if (t.read(static_cast<uint32_t>(first), first_image, &deleted) != DB_OK) {
    t.close();
    message_box("Error Reading Data");
    return kInvoiceFailed;
  }
  // Taken before the close because get_field still needs the table's layout to read first_image.
  const FieldList table_fields = t.fields();
  t.close();

  put_field("INVOICE", 'l', invoice, field_count, fields, image);
  show_entry_text(w, "INVOICE", invoice);
  for (const char* name : kShipmentFields) {
    char value[64] = "";
    // Three layouts meet here: ParcelRecord gives the width, the table's own fields locate the
    // value in first_image, and the caller's fields place it in the new record.
    get_field(name, layout_width(ParcelRecord::fields, name), value, table_fields, first_image);
    put_field(name, 'l', value, field_count, fields, image);
    show_entry_text(w, name, value);
  }
  return kInvoiceNextPackage;
}

namespace {

// True when today record `record` is void.
bool record_void(const RunState& state, int32_t record) {
  DbTable t;
  // A record that cannot be read counts as not void, so the callers go on treating its invoice as
  // taken.
  if (record <= 0 || t.open_fit(run_data_paths(state).today.c_str(), kRecordImageSize) != DB_OK) return false;
  char image[kRecordImageSize];
  uint8_t deleted = 0;
  const bool read = t.read(static_cast<uint32_t>(record), image, &deleted) == DB_OK;
  t.close();
  return read && deleted != 0;
}

}  // namespace

int check_changed_invoice(const RunState& state, const char* invoice, int32_t current, int32_t* former) {
  // Cleared before the first exit, so that a failure or a refusal cannot leave an old record
  // number with the caller.
  if (former) *former = 0;
  DbIndex x;
  if (!open_invoices(state, &x)) {
    message_box("Cannot Open Index");
    return kInvoiceFailed;
  }
  int32_t record = 0;
  const int found = invoice_exists(x, invoice, &record);
  if (x.close() != DB_OK || found < 0) {
    message_box("Cannot Close Index");
    return kInvoiceFailed;
  }
  if (found == 0) return 0;
  // The parcel's own record under an invoice it had, voided when it was
  // given another in this run, takes the parcel back.
  if (replaced_by(state, record, current) && record_void(state, record)) {
    if (former) *former = record;
    return 0;
  }
  message_box("Previous Invoice");
  return kInvoiceAskAgain;
}

int32_t own_former_record(const RunState& state, const char* invoice, int32_t current) {
  DbIndex x;
  // A failure gives the same 0 as finding nothing; check_changed_invoice is the one that tells the
  // operator.
  if (!open_invoices(state, &x)) return 0;
  int32_t record = 0;
  const int found = invoice_exists(x, invoice, &record);
  x.close();
  return found > 0 && replaced_by(state, record, current) && record_void(state, record) ? record : 0;
}

void shorten_rps_tracker(char* tracker) {
  if (std::strlen(tracker) != 12) return;
  char digits[8];
  std::memcpy(digits, tracker + 6, 6);
  int s = 0;
  for (int i = 0; i < 6; ++i) {
    // A character that is no digit adds 0 to the sum but is still copied into the short number.
    int d = digits[i] >= '0' && digits[i] <= '9' ? digits[i] - '0' : 0;
    if (i % 2 == 1) {
      // Every second digit is doubled, and 9 is taken off a result of two digits. For 789012 the
      // parts are 7, 7, 9, 0, 1 and 4, with the sum 28.
      d *= 2;
      if (d >= 10) d -= 9;
    }
    s += d;
  }
  // The digit that lifts the sum to a multiple of ten: 28 gives 2, so 789012 becomes 7890122. The
  // outer remainder turns 10 into 0 when the sum already is such a multiple.
  digits[6] = static_cast<char>('0' + (10 - s % 10) % 10);
  digits[7] = '\0';
  std::memcpy(tracker, digits, 8);
}

int check_carrier_tracker(const std::string& carrier, const std::string& tracker, std::string* plain) {
  std::string code;
  for (char c : carrier)
    if (c != ' ') code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (code.empty() || trk_strip(tracker).empty()) return kTypedTrackerOther;
  std::string number;
  for (char c : tracker) number += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  TrkRules rules;
  // Rules that do not load give the same answer as an unknown carrier, so a typed tracker is not
  // called wrong for want of definitions.
  if (trk_load(rules) != kTrkOk) return kTypedTrackerOther;
  bool has_form = false;
  for (const TrkScheme& scheme : rules.schemes) {
    if (scheme.courier_code != code) continue;
    TrkMatch m;
    int rc = trk_check(scheme, number, m);
    if (rc == kTrkOk) {
      if (plain) *plain = m.number;
      return kTypedTrackerValid;
    }
    // A bad check digit is remembered and the search goes on, because another scheme of the same
    // carrier may still accept the number.
    has_form = has_form || rc == kTrkBadCheckDigit;
  }
  return has_form ? kTypedTrackerBadCheckDigit : kTypedTrackerOther;
}
