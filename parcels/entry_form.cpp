// The parcel entry form: a table of its fields on the form driver
// (screen/form.h) with the hooks that say what each field stores, which
// field follows, and which fields are passed by or answered by the scale.
#include "parcels/entry_form.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "dbase/number.h"
#include "parcels/carrier_rates.h"
#include "parcels/consignee.h"
#include "parcels/day_input.h"
#include "parcels/display.h"
#include "parcels/hand_off.h"
#include "parcels/invoice.h"
#include "parcels/records.h"
#include "platform/dos.h"
#include "rating/rating_text.h"
#include "parcels/rating_steps.h"
#include "screen/screen.h"
#include "shell/help_handoff.h"

namespace {

// What a field answered: a text, or the key that ended the editor.
struct Answer {
  int key = 0;  // 0: text accepted, else 9Bh, BBh-C4h or C5h
  std::string text;
  bool is(int k) const { return key == k; }
  bool typed() const { return key == 0; }
  // A text that starts with a blank is asked again, as the other keys are.
  bool blank_start() const { return key == 0 && !text.empty() && text[0] == ' '; }
};

// The function keys have consecutive codes, so Fn is kKeyF1 + n - 1.
constexpr int kF2 = kKeyF1 + 1, kF3 = kKeyF1 + 2, kF4 = kKeyF1 + 3, kF7 = kKeyF1 + 6,
              kF8 = kKeyF1 + 7;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A plain decimal number: a sign, digits and one point, nothing else (no
// exponents, no "inf").
bool is_number(const std::string& s) { return read_number(s).whole(s); }

// The fields of the form: the editor's width and the help line (the
// default where a field has several).  Each field is asked at its place
// on the today screen.
struct EntryField {
  const char* name;
  int width;
  const char* help;
};
constexpr EntryField kEntryFields[] = {
    {"INVOICE", kInvoiceWidth, "Required Invoice or Package ID number.  This must be UNIQUE.  F2=Previous"},
    {"DEPARTMENT", 8, "Optional department number.  F5=Jump"},
    {"CUSTID", 12, "Optional Customer ID number.  F3=History F4=Customer F5=Jump"},
    {"NAME", 30, "Name to be shipped to."},
    {"LINE_2", 30, "Optional second name line."},
    {"ADDRESS", 30, "Address to be shipped to."},
    {"ADDRESS_2", 30, "Optional second address line."},
    {"CITY", 20, "City to be shipped to."},
    {"STATE", 2, "State to be shipped to."},
    {"ZIP", 10, "ZIP Code for parcel."},
    {"SP_NOTE", 30, "For Special Notes.  Also printed remarks when preceeded by an *."},
    {"WEIGHT", 6, "Enter Weight of parcel.  F4=Scale"},
    {"OVERSIZE", 1, "Is this parcel considered to be an oversize package?  Y=Yes N=No"},
    {"SHIPPED", 3, "What carrier is to be used?  F3=Rates"},
    {"ZONE", 4, "Enter Zone.  F1=Zone Help F8=Calculator F9/R=Residential T/RT=GroundTrac"},
    {"VALUE", 5, "Enter optional value. F2=Jump(NOTES) F5=Jump(SAVE & EXIT) F6=Jump(TRACKER#)"},
    {"CALLTAG", 1, "Is this a call tag?  Y=Yes N=No"},
    {"AOD", 1, "Acknowledgment of Delivery to be used?  Y=Yes N=No"},
    {"COD_AMOUNT", 8, "Enter the COD amount, if used."},
    {"COD_TYPE", 1, "COD Payment Types:  A=Any Type B=Company Check C=Money Order D=Only Cash"},
    {"TRACKER", 20, "Optional Package, Call Tag or other Tracker Number.  F7=Invoice#"},
    {"COD_PRT", 1, "Print a COD Tag?  Y=Yes N=No P=Printed"},
    {"STD_PRT", 1, "Print Standard Labels?  Y=Yes N=No P=Printed"},
    {"CUSTOM_PRT", 1, "Print Custom Labels?  Y=Yes N=No P=Printed"},
    {"OTHER_PRT", 1, "Print Other Label type?  Y=Yes N=No P=Printed"},
};

struct EntryForm;

// A service charge taken off while its field is asked, and put back when
// the field is left without an answer, so that leaving by a jump key keeps
// the charge the parcel had.
struct ServiceCharge {
  EntryForm& form;
  Service service;
  const char* field;
  std::string before;

  ServiceCharge(EntryForm& f, Service s, const char* charge_field);
  void keep_old();
};

struct EntryForm {
  RunState* state = nullptr;  // the run's settings, position, continuous entry and last parcel
  bool change = false;
  int field_count = 0;
  const FieldDescriptor* fields = nullptr;
  char* image = nullptr;
  WindowPtr window;
  RatingForm rating;
  FormState form;              // the driver's walk through the table
  bool invoice_only = false;   // the invoice asked again alone
  std::optional<ServiceCharge> charge;  // of the service field being asked
  std::string cod_stored;      // the COD amount its field started with
  std::string weight_start;    // the weight its field started with
  bool oversize = false;
  bool scale_used = false;
  bool scale_unread = false;   // the last scale answer could not be read
  bool zone_asked_again = false;  // the zone field is asked again with
  std::string zone_proposed;      // the proposal it had
  // Set by F2 in the value field so that the notes lead back there. It is cleared by the notes
  // when used, or by a changed ZIP.
  bool return_to_value = false;
  std::string start_invoice;   // change mode: the invoice the form began with
  std::string zip_at_start;    // the ZIP the ZIP field started with
  DosDate date{};
  DosTime time{};

  Window* w() const { return window.get(); }

  std::string text(const char* name) const {
    char out[256] = "";
    get_field(name, 254, out, field_count, fields, image);
    std::string s = out;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  double number(const char* name) const { return read_number(text(name)).value; }
  // Stores and shows a text field; false when the record refuses the value.
  bool store(const char* name, const std::string& value, char justify = 'l') {
    if (put_field(name, justify, value.c_str(), field_count, fields, image) != 0) return false;
    show_entry_text(w(), name, value.c_str());
    return true;
  }
  void put_at(int row, int col, const char* s) {
    win_move(w(), row, col);
    win_addstr(w(), s);
  }
  // Writes a text at a field's place, `offset` columns from it.
  void put_at(const char* name, const char* s, int offset = 0) {
    const FieldAt at = field_at('t', name);
    put_at(at.row, at.col + offset, s);
  }
};

// Shows the screen again after another program or a box drew over it.
void redraw(EntryForm& f) {
  refresh_window(win_curscr);
  refresh_window(f.w());
}


void show_weight(EntryForm& f) {
  char shown[16];
  std::snprintf(shown, sizeof shown, "%3d", static_cast<int>(f.number("WEIGHT")));
  f.put_at("WEIGHT", "[   ]   ", -1);
  f.put_at("WEIGHT", shown);
}

void show_value(EntryForm& f) {
  char shown[16];
  std::snprintf(shown, sizeof shown, "%5d", static_cast<int>(f.number("VALUE")));
  f.put_at("VALUE", "     ");
  f.put_at("VALUE", shown);
}

// COD_AMOUNT at its place: eight blanks, then the amount as "%8.2f".
void show_cod_amount(Window* w, int field_count, const FieldDescriptor* fields, const char* image) {
  char amount[16] = "";
  get_field("COD_AMOUNT", 8, amount, field_count, fields, image);
  char shown[24];
  std::snprintf(shown, sizeof shown, "%8.2f", read_number(amount).value);
  const FieldAt at = field_at('t', "COD_AMOUNT");
  win_move(w, at.row, at.col);
  win_addstr(w, "        ");
  win_move(w, at.row, at.col);
  win_addstr(w, shown);
}

void show_cod_amount(EntryForm& f) { show_cod_amount(f.w(), f.field_count, f.fields, f.image); }

ServiceCharge::ServiceCharge(EntryForm& f, Service s, const char* charge_field)
    : form(f), service(s), field(charge_field), before(f.text(charge_field)) {
  clear_service_charge(form.rating, service);
}

void ServiceCharge::keep_old() {
  if (before.empty()) return;
  put_field(field, 'l', before.c_str(), form.field_count, form.fields, form.image);
  form.rating.running_total += read_number(before).value;
  char shown[16];
  std::snprintf(shown, sizeof shown, "%7.2f", read_number(before).value);
  form.put_at(field, shown);
  show_running_total(form.rating);
}

// ---- the fields and their hooks ----------------------------------------

// The fields in the order of the table: a hook names the field that follows
// by its place here.
enum Field {
  kInvoice, kDepartment, kCustid, kName, kLine2, kAddress, kAddress2, kCity, kState, kZip, kNotes,
  kWeight, kOversize, kCarrier, kZone, kValue, kCalltag, kAod, kCodAmount, kCodType, kTracker,
  kCodPrt, kStdPrt, kCustomPrt, kOtherPrt, kFieldCount,
};
static_assert(kFieldCount == static_cast<int>(std::size(kEntryFields)));

constexpr int kAgain = kFormAgain, kLeft = kFormLeave, kCompleted = kFormDone, kDefault = kFormDefault;

bool name_line(int field) { return field >= kName && field <= kCity; }

// The field before or after a service field that the zone does not offer.
int pass_by(const EntryForm& f, int before, int after) { return f.form.last_key == kKeyBack ? before : after; }

// The carrier without asking: filled in when blank and looked up; only a
// carrier that is not found is asked.
int carrier_lookup(EntryForm& f) {
  if (f.text("SHIPPED").empty()) carrier_default(f.rating);
  return carrier_check(f.rating) == 0 ? kZone : kCarrier;
}

// A zone the operator gave: checked, then the rules, price and charges.  A
// zone the carrier's table lacks is asked again with the proposal it had.
int zone_given(EntryForm& f, const std::string& zone) {
  if (zone_check(f.rating, zone) != 0) {
    f.zone_asked_again = true;
    return kZone;
  }
  switch (zone_charges(f.rating)) {
    case kBackToZone: return kZone;
    case kBackToWeight: return kWeight;
    default: return kValue;
  }
}

// F3 at the carrier field: the rates of every carrier for the parcel as it
// stands; a pick goes on as if its carrier and zone had been typed.
int carrier_from_rates(EntryForm& f) {
  const QuoteParcel parcel{f.text("ZIP"), f.text("STATE"), static_cast<int>(f.number("WEIGHT")), f.oversize};
  std::string proposed = f.rating.preferred_carrier;
  if (proposed.empty())
    proposed = trimmed(propose_carrier(file_lookups(), parcel.zip, f.rating.default_carrier).carrier);
  RatePick pick;
  const bool picked = pick_carrier_rate(parcel, proposed, &pick) == 1;
  redraw(f);
  if (!picked || carrier_check(f.rating, pick.carrier.c_str()) != 0) return kCarrier;
  f.zone_proposed = pick.zone;
  return zone_given(f, zone_key(pick.zone.c_str()));
}

bool previous_address(const EntryForm& f) { return !f.state->last_parcel.value("ADDRESS").empty(); }
bool previous_zip(const EntryForm& f) { return !f.state->last_parcel.value("ZIP").empty(); }

// -- the invoice

int invoice_text(EntryForm& f, const std::string& text) {
  RunState& s = *f.state;
  if (text.empty() || text[0] == ' ') {
    if (text.empty()) message_box("Invoice Required");
    return kAgain;
  }
  char invoice[kInvoiceWidth + 1];
  std::snprintf(invoice, sizeof invoice, "%s", text.c_str());
  if (!f.change) {
    s.last_invoice = invoice;
    switch (check_invoice(s, invoice, f.w(), f.field_count, f.fields, f.image)) {
      case kInvoiceFailed: return kLeft;
      case kInvoiceAskAgain: return kAgain;
      case kInvoiceNextPackage: return kWeight;
      default: break;
    }
  } else {
    std::string key = invoice;
    key.resize(kInvoiceWidth, ' ');
    if (key != f.start_invoice) {
      // Another parcel's invoice would make the store overwrite that parcel.
      const int taken = check_changed_invoice(s, invoice, s.record_position.current);
      if (taken == kInvoiceFailed) return kLeft;
      if (taken == kInvoiceAskAgain) return kAgain;
      // The parcel stays on file under its old invoice until the change
      // action has stored it under the new one.
    }
  }
  f.store("INVOICE", invoice);
  return s.entry == Entry::zip ? kZip : kDepartment;
}

int invoice_key(EntryForm& f, int key) {
  const RunState& s = *f.state;
  if (key == kKeyEscape) return kLeft;
  if (key == kKeyF1) return kDefault;
  if (key == kF7)
    return invoice_text(f, generated_invoice(f.date, f.time, static_cast<uint32_t>(s.record_position.count)));
  if (key == kF2 && !f.change && !s.last_invoice.empty()) return invoice_text(f, s.last_invoice);
  return kAgain;
}

// -- the department and the customer ID

// F5 or "<" jumps to the ZIP code, F6 or ">" to the state.
int consignee_jump(int key, const std::string& text) {
  if (key == kKeyF5 || (key == 0 && text[0] == '<')) return kZip;
  if (key == kKeyF6 || (key == 0 && text[0] == '>')) return kState;
  return kDefault;
}

int department_text(EntryForm& f, const std::string& text) {
  if (const int jump = consignee_jump(0, text); jump != kDefault) return jump;
  if (!text.empty() && text[0] == ' ') return kAgain;
  f.store("DEPARTMENT", text);
  return kCustid;
}

int department_key(EntryForm& f, int key) {
  if (key == kKeyEscape) return kLeft;
  if (key == kKeyBack) return kInvoice;
  if (key == kKeyF1) return kDefault;
  if (const int jump = consignee_jump(key, ""); jump != kDefault) return jump;
  if (key == kF2 && !f.change && previous_zip(f)) {
    copy_last_parcel(f.state->last_parcel, 1, f.w(), f.field_count, f.fields, f.image);
    return kWeight;
  }
  return kAgain;
}

int custid_text(EntryForm& f, const std::string& text) {
  if (const int jump = consignee_jump(0, text); jump != kDefault) return jump;
  if (!text.empty() && text[0] == ' ') return kAgain;
  f.store("CUSTID", text);
  if (f.state->day_input || f.change || text.empty()) return kName;
  PreferredRating preferred{f.rating.preferred_carrier, f.rating.preferred_zone};
  if (look_up_customer(*f.state, text.c_str(), f.w(), f.field_count, f.fields, f.image, &preferred) ==
      ConsigneeSource::none)
    return kName;
  f.rating.preferred_carrier = preferred.carrier;
  f.rating.preferred_zone = preferred.zone;
  return kWeight;
}

int custid_key(EntryForm& f, int key) {
  if (key == kKeyEscape) return kLeft;
  if (key == kKeyBack) return kDepartment;
  if (key == kKeyF1) return kDefault;
  if (const int jump = consignee_jump(key, ""); jump != kDefault) return jump;
  if (f.change) return kAgain;
  if (key == kF2 && previous_zip(f)) {
    copy_last_parcel(f.state->last_parcel, 0, f.w(), f.field_count, f.fields, f.image);
    return kWeight;
  }
  if (key == kF3 || key == kF4) {
    // Only a customer record changes the preferred carrier and zone; a
    // history pick keeps those of a customer chosen before in this form.
    PreferredRating preferred{f.rating.preferred_carrier, f.rating.preferred_zone};
    if (!pick_consignee(*f.state, key == kF3 ? ConsigneeSource::history : ConsigneeSource::customer, f.w(),
                        f.field_count, f.fields, f.image, &preferred)) {
      redraw(f);
      return kAgain;
    }
    f.rating.preferred_carrier = preferred.carrier;
    f.rating.preferred_zone = preferred.zone;
    return kWeight;
  }
  return kAgain;
}

const char* consignee_help(const EntryForm& f, int field) {
  if (field == kDepartment)
    return !f.change && previous_address(f) ? "Optional department number.  F2=Previous F5=Jump"
                                            : kEntryFields[kDepartment].help;
  return f.change              ? "Optional Customer ID number. F5=Jump"
         : previous_address(f) ? "Optional Customer ID number.  F2=Previous  F3=History F4=Customer F5=Jump"
                               : "Optional Customer ID number.  F3=History F4=Customer F5=Jump";
}

// -- the name and address lines, the state, the ZIP code and the notes

int name_text(EntryForm& f, int field, const std::string& text) {
  if (!text.empty() && text[0] == ' ') return kAgain;
  const char* name = kEntryFields[field].name;
  put_field(name, 'l', text.c_str(), f.field_count, f.fields, f.image);
  show_entry_text(f.w(), name, text.c_str());
  return field == kCity ? kState : field + 1;
}

int name_key(int field, int key) {
  if (key == kKeyEscape) return kLeft;
  if (key == kKeyBack) return field == kName ? kCustid : field - 1;
  if (key == kKeyF1) return kDefault;
  return kAgain;
}

int state_text(EntryForm& f, const std::string& text) {
  if (!text.empty() && text[0] == ' ') return kAgain;
  f.store("STATE", upper(text));
  return kZip;
}

int zip_text(EntryForm& f, const std::string& text) {
  if (!text.empty() && text[0] == ' ') return kAgain;
  const std::string zip = upper(text);
  f.store("ZIP", zip);
  if (zip != f.zip_at_start) {
    // A new ZIP is rated afresh: carrier and zone are looked up again, so
    // the notes go on at the weight even when they were reached from the
    // value field.
    f.store("ZONE", "", 'r');
    f.store("SHIPPED", "");
    f.return_to_value = false;
  }
  return kNotes;
}

int notes_text(EntryForm& f, const std::string& text) {
  if (!text.empty() && text[0] == ' ') return kAgain;
  f.store("SP_NOTE", text);
  if (f.return_to_value) {
    f.return_to_value = false;
    return kValue;
  }
  return kWeight;
}

// -- the weight and the oversize flag

constexpr const char* kWeightHelp = "Enter Weight of parcel.  F4=Scale";

// The form as it stands, with the weight's help line, stays in view behind
// the scale's own screen.  The refresh is forced: one that looked for
// type-ahead would take the next key away from the scale.
void show_before_scale(EntryForm& f) {
  set_refresh_always(true);
  show_help_line(kWeightHelp);
  refresh_window(f.w());
  set_refresh_always(false);
}

// The scale's reading as an answer of the weight field; a failed reading
// asks the field.
Answer scale_answer(EntryForm& f) {
  char reading[11] = {};
  read_scale(reading);
  f.scale_used = true;
  redraw(f);
  Answer a;
  if (static_cast<unsigned char>(reading[0]) >= 0x80) a.key = static_cast<unsigned char>(reading[0]);
  else a.text = reading;
  f.scale_unread = a.key == kScaleFailed;
  return a;
}

// The weight field's help line says when the scale's answer could not be
// read.
const char* weight_help(EntryForm& f) {
  const char* help = f.scale_unread ? "Scale Reading Not Understood.  Enter Weight of parcel.  F4=Scale"
                                    : kWeightHelp;
  f.scale_unread = false;
  return help;
}

int weight_text(EntryForm& f, const std::string& text) {
  if (!text.empty() && text[0] == ' ') return kAgain;
  std::string weight = text;
  if (!weight.empty() && (weight[0] == 'L' || weight[0] == 'l')) weight = "1";
  const int billable = billable_weight(weight);
  if (billable < 0) {
    beep();
    return kAgain;
  }
  // More pounds than the field holds would be cut to its first digits:
  // such a weight is refused before anything is stored, so the field is
  // asked again with the value it had.
  const std::string pounds = std::to_string(billable);
  std::string trial(f.image, kRecordImageSize);
  char stored[16] = "";
  if (put_field("WEIGHT", 'l', pounds.c_str(), f.field_count, f.fields, trial.data()) != 0 ||
      get_field("WEIGHT", 15, stored, f.field_count, f.fields, trial.data()) != 0 || pounds != stored) {
    beep();
    return kAgain;
  }
  put_field("WEIGHT", 'l', pounds.c_str(), f.field_count, f.fields, f.image);
  put_field("ACTUAL_WT", 'l', weight.c_str(), f.field_count, f.fields, f.image);
  show_weight(f);

  if (f.text("OVERSIZE").empty()) f.store("OVERSIZE", f.state->settings.oversize.substr(0, 1));
  f.oversize = f.text("OVERSIZE") == "Y";
  return carrier_lookup(f);
}

// A key at the weight field, or a scale answer that is a key.
int weight_code(int key) {
  if (key == kKeyEscape) return kLeft;
  if (key == kKeyBack) return kNotes;
  if (key == kKeyF1) return kDefault;
  return kAgain;
}

int weight_answer(EntryForm& f, const Answer& a) { return a.typed() ? weight_text(f, a.text) : weight_code(a.key); }

int weight_key(EntryForm& f, int key) {
  if (key != kF4) return weight_code(key);
  if (!scale_available()) return kAgain;
  return weight_answer(f, scale_answer(f));
}

// The weight field shows its starting weight; a scale that was not read
// yet in this form answers first (in a change only for a parcel without a
// weight), and the field is asked when its answer is not a weight.
int weight_enter(EntryForm& f) {
  std::string start = f.text("ACTUAL_WT");
  if (start.empty()) start = f.text("WEIGHT");
  if (start.empty()) start = f.state->settings.weight;
  while (!start.empty() && start[0] == ' ') start.erase(0, 1);
  if (read_number(start).value == 0 && !start.empty()) start.resize(1);
  f.put_at("WEIGHT", "[      ]", -1);
  f.put_at("WEIGHT", start.c_str());
  f.weight_start = start;
  if (!scale_available() || f.scale_used || (f.change && read_number(start).value > 0)) return kDefault;
  show_before_scale(f);
  const Answer a = scale_answer(f);
  // A weight refused comes back here: the field is shown again and asked.
  return a.typed() ? weight_text(f, a.text) : kDefault;
}

int oversize_text(EntryForm& f, const std::string& text) {
  const std::string flag = text.empty() || text[0] == ' ' ? "N" : upper(text);
  if (flag != "Y" && flag != "N") return kAgain;
  f.store("OVERSIZE", flag);
  f.oversize = flag == "Y";
  return carrier_lookup(f);
}

// -- the carrier and the zone

int carrier_text(EntryForm& f, const std::string& text) {
  if (text.empty() || text[0] == ' ') return kAgain;
  // A typed carrier stays out of SHIPPED until the carrier table has it.
  return carrier_check(f.rating, upper(text).c_str()) == 0 ? kZone : kAgain;
}

int carrier_key(EntryForm& f, int key) {
  if (key == kKeyEscape) return kLeft;
  if (key == kKeyBack) return kOversize;
  if (key == kKeyF1) return kDefault;
  if (key == kF3) return carrier_from_rates(f);
  return kAgain;
}

// An answer that is asked again keeps the proposal: the look-up behind it,
// and its message, comes once.
int zone_enter(EntryForm& f) {
  const std::string proposal = f.zone_asked_again ? f.zone_proposed : zone_proposal(f.rating);
  f.zone_asked_again = false;
  f.zone_proposed = proposal;
  return kDefault;
}

int zone_answer(EntryForm& f, int key, const std::string& text) {
  std::string zone;
  if (zone_shortcut(key, text.c_str(), f.zone_proposed.c_str(), &zone) != 0) {
    f.zone_asked_again = true;
    return kZone;
  }
  return zone_given(f, zone);
}

int zone_field_key(EntryForm& f, int key) {
  if (key == kKeyEscape) return kLeft;
  if (key == kKeyBack) return kCarrier;
  if (key == kKeyF1) return kDefault;
  if (key == kF8) {
    // What the calculator left beside the form goes with it.
    run_calculator();
    refresh_window(win_stdscr);
    refresh_window(f.w());
    return kAgain;
  }
  return zone_answer(f, key, "");
}

// -- the services

struct ServiceField {
  Service service;
  const char* charge;  // the field of its charge
  bool ZoneRules::*offered;
  int before, after;   // passed by towards these
};
const ServiceField* service_field(int field) {
  static constexpr ServiceField kServices[] = {
      {Service::value, "DV_CHARGE", &ZoneRules::dv_ok, kZone, kCalltag},
      {Service::calltag, "CT_CHARGE", &ZoneRules::ct_ok, kValue, kAod},
      {Service::aod, "AOD_CHARGE", &ZoneRules::aod_ok, kCalltag, kCodAmount},
      {Service::cod, "COD_CHARGE", &ZoneRules::cod_ok, kAod, kTracker},
  };
  return field >= kValue && field <= kCodAmount ? &kServices[field - kValue] : nullptr;
}

// A service field the zone does not offer is passed by; one that is asked
// has its charge taken off while it is asked.
int service_enter(EntryForm& f, int field) {
  const ServiceField& sf = *service_field(field);
  if (!(f.rating.rules.*sf.offered)) return pass_by(f, sf.before, sf.after);
  f.charge.emplace(f, sf.service, sf.charge);
  if (field == kCodAmount) f.cod_stored = f.text("COD_AMOUNT");
  return kDefault;
}

std::string service_value(const EntryForm& f, int field) {
  if (field == kValue) {
    const double value = f.number("VALUE");
    return value == 0 && f.text("VALUE").empty() ? "" : std::to_string(static_cast<int>(value));
  }
  if (field == kCodAmount) return read_number(f.cod_stored).value == 0 ? "" : f.cod_stored;
  return f.text(kEntryFields[field].name);
}

int value_text(EntryForm& f, const std::string& text) {
  if (text[0] == 'E' || text[0] == 'e' || text[0] == ' ') {
    f.charge->keep_old();
    return text[0] == ' ' ? kAgain : kCompleted;
  }
  const std::string typed = text.empty() ? "0" : text;
  const std::string old_value = f.text("VALUE");
  if (!is_number(typed) || put_field("VALUE", 'l', typed.c_str(), f.field_count, f.fields, f.image) != 0) {
    f.charge->keep_old();
    beep();
    return kAgain;
  }
  if (service_charge(f.rating, Service::value) == kChargeRefused) {
    put_field("VALUE", 'l', old_value.c_str(), f.field_count, f.fields, f.image);
    f.charge->keep_old();
    return kAgain;
  }
  show_value(f);
  return kCalltag;
}

// The call-tag and acknowledgment fields: Y or N, blank for N.
int flag_service_text(EntryForm& f, int field, const std::string& text) {
  const ServiceField& sf = *service_field(field);
  if (text == "E" || text == "e") {
    f.charge->keep_old();
    return kCompleted;
  }
  const std::string flag = text.empty() || text[0] == ' ' ? "N" : upper(text);
  if (flag != "Y" && flag != "N") {
    f.charge->keep_old();
    return kAgain;
  }
  const char* name = kEntryFields[field].name;
  f.store(name, flag);
  service_charge(f.rating, sf.service);
  if (sf.service == Service::calltag && flag == "Y") {
    // A call tag has no acknowledgment and no COD.
    f.store("COD_PRT", "N");
    return kTracker;
  }
  return sf.after;
}

int cod_amount_text(EntryForm& f, const std::string& text) {
  if (!text.empty() && text[0] == ' ') {
    f.charge->keep_old();
    return kAgain;
  }
  const std::string amount = text.empty() ? "0.00" : text;
  if (!is_number(amount) || put_field("COD_AMOUNT", 'l', amount.c_str(), f.field_count, f.fields, f.image) != 0) {
    f.charge->keep_old();
    beep();
    return kAgain;
  }
  show_cod_amount(f);
  service_charge(f.rating, Service::cod);
  show_cod_amount(f);
  return f.number("COD_AMOUNT") > 0 ? kCodType : kTracker;
}

// A key at a service field keeps the charge the parcel had.  F5 saves (not
// at the COD amount), F6 jumps to the tracker (value, call tag,
// acknowledgment); at the COD amount Escape does not leave: it asks again.
int service_key(EntryForm& f, int field, int key) {
  f.charge->keep_old();
  if (key == kKeyF1) return kDefault;
  if (field == kCodAmount) {
    if (key != kKeyBack) return kAgain;
    if (f.cod_stored.empty()) show_cod_amount(f);
    return kAod;
  }
  if (key == kKeyF5) return kCompleted;
  if (key == kKeyEscape) return kLeft;
  if (key == kKeyBack) return service_field(field)->before;
  if (key == kF2 && field == kValue) {
    f.return_to_value = true;
    return kNotes;
  }
  if (key == kKeyF6) return kTracker;
  return kAgain;
}

// -- the COD type, the tracker and the label flags

int cod_type_text(EntryForm& f, const std::string& text) {
  const std::string type = text.empty() || text[0] == ' ' ? "" : upper(text);
  if (!type.empty() && (type.size() != 1 || type[0] < 'A' || type[0] > 'D')) return kAgain;
  f.store("COD_TYPE", type);
  return kTracker;
}

int tracker_text(EntryForm& f, std::string text) {
  if (!text.empty() && text[0] == ' ') return kAgain;
  // A carrier's number is stored as its barcode holds it, without blanks.
  switch (check_carrier_tracker(f.text("SHIPPED"), text, &text)) {
    case kTypedTrackerBadCheckDigit:
      message_box("Bad Check Digit");
      return kAgain;
    default: break;
  }
  char tracker[32];
  std::snprintf(tracker, sizeof tracker, "%s", text.c_str());
  if (f.text("SHIPPED") == "RPS") shorten_rps_tracker(tracker);
  f.store("TRACKER", tracker);
  return kCodPrt;
}

int tracker_key(EntryForm& f, int key) {
  if (key == kKeyEscape) return kLeft;
  if (key == kKeyF5) return kCompleted;
  if (key == kKeyBack) return f.text("CALLTAG") == "Y" ? kCalltag : kCodAmount;
  if (key == kKeyF1) return kDefault;
  if (key == kF7) return tracker_text(f, f.text("INVOICE"));
  return kAgain;
}

int print_flag_text(EntryForm& f, int field, const std::string& text) {
  const std::string flag = upper(text);
  if (flag != "Y" && flag != "N" && flag != "P") return kAgain;
  const char* name = kEntryFields[field].name;
  f.store(name, flag);
  print_flag_accepted(f.rating, name);
  return field == kOtherPrt ? kCompleted : field + 1;
}

int print_flag_key(int field, int key) {
  if (key == kKeyEscape) return kLeft;
  if (key == kKeyBack) return field == kCodPrt ? kTracker : field - 1;
  if (key == kKeyF1) return kDefault;
  if (key == kKeyF5 && field != kOtherPrt) return kCompleted;
  return kAgain;
}

// -- the hooks of the table

int enter_hook(EntryForm& f, int field) {
  switch (field) {
    case kZip: f.zip_at_start = f.text("ZIP"); return kDefault;
    case kWeight: return weight_enter(f);
    case kZone: return zone_enter(f);
    case kValue: case kCalltag: case kAod: case kCodAmount: return service_enter(f, field);
    default: return kDefault;
  }
}

std::string value_hook(const EntryForm& f, int field) {
  switch (field) {
    case kZip: return f.zip_at_start;
    case kWeight: return f.weight_start;
    case kZone: return f.zone_proposed;
    case kValue: case kCalltag: case kAod: case kCodAmount: return service_value(f, field);
    default: return f.text(kEntryFields[field].name);
  }
}

const char* help_hook(EntryForm& f, int field) {
  if (field == kDepartment || field == kCustid) return consignee_help(f, field);
  if (field == kWeight) return weight_help(f);
  return kEntryFields[field].help;
}

int accept_hook(EntryForm& f, int field, const std::string& text) {
  if (name_line(field)) return name_text(f, field, text);
  switch (field) {
    case kInvoice: return invoice_text(f, text);
    case kDepartment: return department_text(f, text);
    case kCustid: return custid_text(f, text);
    case kState: return state_text(f, text);
    case kZip: return zip_text(f, text);
    case kNotes: return notes_text(f, text);
    case kWeight: return weight_text(f, text);
    case kOversize: return oversize_text(f, text);
    case kCarrier: return carrier_text(f, text);
    case kZone: return zone_answer(f, 0, text);
    case kValue: return value_text(f, text);
    case kCalltag: case kAod: return flag_service_text(f, field, text);
    case kCodAmount: return cod_amount_text(f, text);
    case kCodType: return cod_type_text(f, text);
    case kTracker: return tracker_text(f, text);
    default: return print_flag_text(f, field, text);
  }
}

// The fields whose only keys are Escape, Back to the field before, F1 and
// the field asked again.
int plain_key(int key, int before) {
  if (key == kKeyEscape) return kLeft;
  if (key == kKeyBack) return before;
  if (key == kKeyF1) return kDefault;
  return kAgain;
}

int key_hook(EntryForm& f, int field, int key) {
  if (name_line(field)) return name_key(field, key);
  switch (field) {
    case kInvoice: return invoice_key(f, key);
    case kDepartment: return department_key(f, key);
    case kCustid: return custid_key(f, key);
    case kState: return plain_key(key, kCity);
    case kZip: return plain_key(key, kState);
    case kNotes: return plain_key(key, kZip);
    case kWeight: return weight_key(f, key);
    case kOversize: return plain_key(key, kWeight);
    case kCarrier: return carrier_key(f, key);
    case kZone: return zone_field_key(f, key);
    case kValue: case kCalltag: case kAod: case kCodAmount: return service_key(f, field, key);
    case kCodType: return plain_key(key, kCodAmount);
    case kTracker: return tracker_key(f, key);
    default: return print_flag_key(field, key);
  }
}

// The table: each field at its place on the today screen, with its width,
// help line and help file.
const FormField* entry_table() {
  static const std::vector<FormField> table = [] {
    std::vector<FormField> t;
    for (const EntryField& e : kEntryFields) {
      const FieldAt at = field_at('t', e.name);
      const char* file = std::strcmp(e.name, "ZONE") == 0 ? "ZONE.HLP" : "TODAY.HLP";
      t.push_back({e.name, at.row, at.col, e.width, e.help, file});
    }
    return t;
  }();
  return table.data();
}

void set_up_form(EntryForm& f) {
  f.form.fields = entry_table();
  f.form.count = kFieldCount;
  f.form.enter = [&f](int field) { return enter_hook(f, field); };
  f.form.value = [&f](int field) { return value_hook(f, field); };
  f.form.help_line = [&f](int field) { return help_hook(f, field); };
  f.form.accept = [&f](int field, const std::string& text) {
    const int next = accept_hook(f, field, text);
    return f.invoice_only && field == kInvoice && next >= 0 && next != kInvoice ? kCompleted : next;
  };
  f.form.key = [&f](int field, int key) {
    const int next = key_hook(f, field, key);
    return f.invoice_only && field == kInvoice && next >= 0 && next != kInvoice ? kCompleted : next;
  };
}

// Runs the form from `field` in its window: 0 completed, 1 left.  Help
// comes back to the form as the field asked it: the name lines bring back
// the screen, the other fields the form's window over it.
int run_entry_form(EntryForm& f, int field) {
  f.form.current = field;
  const auto show_help = [](const char* line) { show_help_line(line); };
  return run_form(f.form, f.w(), show_help, [&f](const char* file) {
    run_help(file);
    if (name_line(f.form.current)) refresh_window(win_curscr);
    else redraw(f);
  });
}

// Where the form begins: the invoice, or the field a continuous entry asks for.
int first_field(EntryForm& f) {
  const RunState& s = *f.state;
  if (s.entry == Entry::weight_add) {
    f.store("INVOICE", s.wanted_invoice);
    if (!s.wanted_invoice.empty() && s.wanted_invoice[0] != ' ') return kDepartment;
  }
  if (s.entry == Entry::weight_change) return kWeight;
  return kInvoice;
}

}  // namespace

void show_entry_fields(Window* w, const char* invoice, int field_count, const FieldDescriptor* fields,
                       const char* image) {
  show_entry_text(w, "INVOICE", invoice);
  for (const char* name : {"SHIPPED", "NAME", "LINE_2", "ADDRESS", "ADDRESS_2", "CITY", "STATE", "ZIP",
                           "CUSTID", "SP_NOTE"}) {
    char value[40] = "";
    get_field(name, layout_width(ParcelRecord::fields, name), value, field_count, fields, image);
    show_entry_text(w, name, value);
  }
  // Written separately because show_entry_text ignores fields that are not shown as plain text.
  show_cod_amount(w, field_count, fields, image);
}

namespace {

// Opens the form's frame and readies the rating and the table as a form of
// `add_change` begins; false when the frame does not fit the display.
bool open_entry_form(EntryForm& f, RunState& s, int add_change, int field_count, const FieldDescriptor* fields,
                     char* image) {
  f.state = &s;
  f.change = add_change == kFormChange;
  f.field_count = field_count;
  f.fields = fields;
  f.image = image;
  f.date = dos_date();
  f.time = dos_time();
  f.window =
      open_record_frame(s.record_position, s.screen_colour, 't', f.change ? 1 : 0, field_count, fields, image);
  if (!f.window) return false;

  RatingForm& r = f.rating;
  r.add_change = add_change;
  r.field_count = field_count;
  r.fields = fields;
  r.image = image;
  r.window = f.w();
  r.default_carrier = s.settings.d_carrier;
  r.label_flags = &s.label_flags;
  if (f.change) {
    for (const char* charge : {"CHARGES", "DV_CHARGE", "CT_CHARGE", "AOD_CHARGE", "COD_CHARGE"})
      r.running_total += f.number(charge);
    f.oversize = f.text("OVERSIZE") == "Y";
    f.start_invoice = f.text("INVOICE");
    f.start_invoice.resize(kInvoiceWidth, ' ');
  }

  f.put_at(kEntryModeAt.row, kEntryModeAt.col, f.change ? "<CHANGE>" : "<ADD>   ");
  import_day_input(field_count, fields, image);
  if (s.day_input || f.change) show_entry_fields(f.w(), f.text("INVOICE").c_str(), field_count, fields, image);
  set_up_form(f);
  return true;
}

}  // namespace

int enter_parcel(RunState& s, int add_change, int field_count, const FieldDescriptor* fields, char* image) {
  EntryForm f;
  if (!open_entry_form(f, s, add_change, field_count, fields, image)) return 1;
  if (run_entry_form(f, first_field(f)) != 0) return 1;
  refresh_window(f.w());
  return 0;
}

void with_entry_form(RunState& s, int add_change, int field_count, const FieldDescriptor* fields, char* image,
                     const std::function<void(FormState&)>& drive) {
  EntryForm f;
  if (!open_entry_form(f, s, add_change, field_count, fields, image)) return;
  if (form_start(f.form, first_field(f)) == FormResult::Continue) drive(f.form);
}

int ask_invoice_again(RunState& state, int field_count, const FieldDescriptor* fields, char* image) {
  EntryForm f;
  f.state = &state;
  f.field_count = field_count;
  f.fields = fields;
  f.image = image;
  f.date = dos_date();
  f.time = dos_time();
  f.window = open_record_frame(state.record_position, state.screen_colour, 't', 0, field_count, fields, image);
  if (!f.window) return 1;
  f.put_at(kEntryModeAt.row, kEntryModeAt.col, "<ADD>   ");
  show_entry_fields(f.w(), f.text("INVOICE").c_str(), field_count, fields, image);
  f.invoice_only = true;
  set_up_form(f);
  if (run_entry_form(f, kInvoice) != 0) return 1;
  refresh_window(f.w());
  return 0;
}
