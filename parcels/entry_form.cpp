// The parcel entry form.  The form walks its fields as a small state
// machine: each step asks one field with the field editor and names the
// step that follows, so the order of the fields, the jumps and the way back
// are all in the step functions below.
#include "parcels/entry_form.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

enum class Step {
  invoice, department, custid, name_address, name_address_city, state, zip, notes, weight,
  oversize, carrier_step, carrier, zone, value, calltag, aod, cod_amount, cod_type, tracker,
  cod_prt, std_prt, custom_prt, other_prt, completed, left,
};

// What a field answered: a text, or the key that ended the editor.
struct Answer {
  int key = 0;  // 0: text accepted, else 9Bh, BBh-C4h or C5h
  std::string text;
  bool is(int k) const { return key == k; }
  bool typed() const { return key == 0; }
  // A text that starts with a blank is asked again, as the other keys are.
  bool blank_start() const { return key == 0 && !text.empty() && text[0] == ' '; }
};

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

const EntryField& entry_field(const char* name) {
  for (const EntryField& f : kEntryFields)
    if (std::strcmp(f.name, name) == 0) return f;
  return kEntryFields[0];
}

struct EntryForm {
  RunState* state = nullptr;  // the run's settings, position, continuous entry and last parcel
  bool change = false;
  int field_count = 0;
  const FieldDescriptor* fields = nullptr;
  char* image = nullptr;
  WindowPtr window;
  RatingForm rating;
  int last_key = 0;            // the editor's last result, for passing fields by
  bool oversize = false;
  bool scale_used = false;
  bool scale_unread = false;   // the last scale answer could not be read
  bool zone_asked_again = false;  // the zone field is asked again with
  std::string zone_proposed;      // the proposal it had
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

  // One field: its help line (the table's unless one is given), the cursor
  // at its place, the editor started with the field's value.
  Answer ask(const char* name, const std::string& value, const char* help = nullptr) {
    const EntryField& field = entry_field(name);
    const FieldAt at = field_at('t', name);
    show_help_line(help ? help : field.help);
    win_move(w(), at.row, at.col);
    const int width = field.width;
    refresh_window(w());
    char out[96] = {};
    Answer a;
    a.key = edit_field(width, 1, out, value.c_str());
    if (a.key == 0) a.text = out;
    last_key = a.key;
    return a;
  }
};

// Shows the screen again after another program or a box drew over it.
void redraw(EntryForm& f) {
  refresh_window(win_curscr);
  refresh_window(f.w());
}

void help(EntryForm& f, const char* file = "TODAY.HLP") {
  run_help(file);
  redraw(f);
}

// The field before or after a service field that the zone does not offer.
Step pass_by(const EntryForm& f, Step before, Step after) {
  return f.last_key == kKeyBack ? before : after;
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

// A service charge taken off while its field is asked, and put back when
// the field is left without an answer, so that leaving by a jump key keeps
// the charge the parcel had.
struct ServiceCharge {
  EntryForm& form;
  Service service;
  const char* field;
  std::string before;

  ServiceCharge(EntryForm& f, Service s, const char* charge_field)
      : form(f), service(s), field(charge_field), before(f.text(charge_field)) {
    clear_service_charge(form.rating, service);
  }
  void keep_old() {
    if (before.empty()) return;
    put_field(field, 'l', before.c_str(), form.field_count, form.fields, form.image);
    form.rating.running_total += read_number(before).value;
    char shown[16];
    std::snprintf(shown, sizeof shown, "%7.2f", read_number(before).value);
    form.put_at(field, shown);
    show_running_total(form.rating);
  }
};

// ---- the steps -------------------------------------------------------------

Step invoice_step(EntryForm& f) {
  RunState& s = *f.state;
  Answer a = f.ask("INVOICE", f.text("INVOICE"));
  if (a.is(kKeyEscape)) return Step::left;
  if (a.is(kKeyF1)) {
    help(f);
    return Step::invoice;
  }
  if (a.is(kF7)) {
    a.text = generated_invoice(f.date, f.time, static_cast<uint32_t>(s.record_position.count));
    a.key = 0;
  } else if (a.is(kF2) && !f.change && !s.last_invoice.empty()) {
    a.text = s.last_invoice;
    a.key = 0;
  }
  if (!a.typed() || a.blank_start()) return Step::invoice;
  if (a.text.empty()) {
    message_box("Invoice Required");
    return Step::invoice;
  }
  char invoice[kInvoiceWidth + 1];
  std::snprintf(invoice, sizeof invoice, "%s", a.text.c_str());
  if (!f.change) {
    s.last_invoice = invoice;
    switch (check_invoice(s, invoice, f.w(), f.field_count, f.fields, f.image)) {
      case kInvoiceFailed: return Step::left;
      case kInvoiceAskAgain: return Step::invoice;
      case kInvoiceNextPackage: return Step::weight;
      default: break;
    }
  } else {
    std::string key = invoice;
    key.resize(kInvoiceWidth, ' ');
    if (key != f.start_invoice) {
      // Another parcel's invoice would make the store overwrite that parcel.
      const int taken = check_changed_invoice(s, invoice, s.record_position.current);
      if (taken == kInvoiceFailed) return Step::left;
      if (taken == kInvoiceAskAgain) return Step::invoice;
      // The parcel stays on file under its old invoice until the change
      // action has stored it under the new one.
    }
  }
  f.store("INVOICE", invoice);
  return s.entry == Entry::zip ? Step::zip : Step::department;
}

bool previous_address(const EntryForm& f) { return !f.state->last_parcel.value("ADDRESS").empty(); }
bool previous_zip(const EntryForm& f) { return !f.state->last_parcel.value("ZIP").empty(); }

Step department_step(EntryForm& f) {
  const bool offer = !f.change && previous_address(f);
  Answer a = f.ask("DEPARTMENT", f.text("DEPARTMENT"),
                   offer ? "Optional department number.  F2=Previous F5=Jump" : nullptr);
  if (a.is(kKeyEscape)) return Step::left;
  if (a.is(kKeyBack)) return Step::invoice;
  if (a.is(kKeyF1)) {
    help(f);
    return Step::department;
  }
  if (a.is(kKeyF5) || (a.typed() && a.text[0] == '<')) return Step::zip;
  if (a.is(kKeyF6) || (a.typed() && a.text[0] == '>')) return Step::state;
  if (a.is(kF2) && !f.change && previous_zip(f)) {
    copy_last_parcel(f.state->last_parcel, 1, f.w(), f.field_count, f.fields, f.image);
    return Step::weight;
  }
  if (!a.typed() || a.blank_start()) return Step::department;
  f.store("DEPARTMENT", a.text);
  return Step::custid;
}

Step custid_step(EntryForm& f) {
  const char* help_text = f.change ? "Optional Customer ID number. F5=Jump"
                          : previous_address(f)
                              ? "Optional Customer ID number.  F2=Previous  F3=History F4=Customer F5=Jump"
                              : "Optional Customer ID number.  F3=History F4=Customer F5=Jump";
  Answer a = f.ask("CUSTID", f.text("CUSTID"), help_text);
  if (a.is(kKeyEscape)) return Step::left;
  if (a.is(kKeyBack)) return Step::department;
  if (a.is(kKeyF1)) {
    help(f);
    return Step::custid;
  }
  if (a.is(kKeyF5) || (a.typed() && a.text[0] == '<')) return Step::zip;
  if (a.is(kKeyF6) || (a.typed() && a.text[0] == '>')) return Step::state;
  if (!f.change) {
    if (a.is(kF2) && previous_zip(f)) {
      copy_last_parcel(f.state->last_parcel, 0, f.w(), f.field_count, f.fields, f.image);
      return Step::weight;
    }
    if (a.is(kF3) || a.is(kF4)) {
      // Only a customer record changes the preferred carrier and zone; a
      // history pick keeps those of a customer chosen before in this form.
      PreferredRating preferred{f.rating.preferred_carrier, f.rating.preferred_zone};
      if (!pick_consignee(*f.state, a.is(kF3) ? ConsigneeSource::history : ConsigneeSource::customer, f.w(),
                          f.field_count, f.fields, f.image, &preferred)) {
        redraw(f);
        return Step::custid;
      }
      f.rating.preferred_carrier = preferred.carrier;
      f.rating.preferred_zone = preferred.zone;
      return Step::weight;
    }
  }
  if (!a.typed() || a.blank_start()) return Step::custid;
  f.store("CUSTID", a.text);
  if (f.state->day_input || f.change || a.text.empty()) return Step::name_address;
  PreferredRating preferred{f.rating.preferred_carrier, f.rating.preferred_zone};
  if (look_up_customer(*f.state, a.text.c_str(), f.w(), f.field_count, f.fields, f.image, &preferred) ==
      ConsigneeSource::none)
    return Step::name_address;
  f.rating.preferred_carrier = preferred.carrier;
  f.rating.preferred_zone = preferred.zone;
  return Step::weight;
}

Step name_address_step(EntryForm& f, int start_last) {
  switch (enter_name_address(start_last, f.w(), f.field_count, f.fields, f.image)) {
    case kNameAddressDone: return Step::state;
    case kNameAddressBack: return Step::custid;
    default: return Step::left;
  }
}

Step state_step(EntryForm& f) {
  Answer a = f.ask("STATE", f.text("STATE"));
  if (a.is(kKeyEscape)) return Step::left;
  if (a.is(kKeyBack)) return Step::name_address_city;
  if (a.is(kKeyF1)) {
    help(f);
    return Step::state;
  }
  if (!a.typed() || a.blank_start()) return Step::state;
  f.store("STATE", upper(a.text));
  return Step::zip;
}

Step zip_step(EntryForm& f) {
  f.zip_at_start = f.text("ZIP");
  Answer a = f.ask("ZIP", f.zip_at_start);
  if (a.is(kKeyEscape)) return Step::left;
  if (a.is(kKeyBack)) return Step::state;
  if (a.is(kKeyF1)) {
    help(f);
    return Step::zip;
  }
  if (!a.typed() || a.blank_start()) return Step::zip;
  const std::string zip = upper(a.text);
  f.store("ZIP", zip);
  if (zip != f.zip_at_start) {
    // A new ZIP is rated afresh: carrier and zone are looked up again, so
    // the notes go on at the weight even when they were reached from the
    // value field.
    f.store("ZONE", "", 'r');
    f.store("SHIPPED", "");
    f.return_to_value = false;
  }
  return Step::notes;
}

Step notes_step(EntryForm& f) {
  Answer a = f.ask("SP_NOTE", f.text("SP_NOTE"));
  if (a.is(kKeyEscape)) return Step::left;
  if (a.is(kKeyBack)) return Step::zip;
  if (a.is(kKeyF1)) {
    help(f);
    return Step::notes;
  }
  if (!a.typed() || a.blank_start()) return Step::notes;
  f.store("SP_NOTE", a.text);
  if (f.return_to_value) {
    f.return_to_value = false;
    return Step::value;
  }
  return Step::weight;
}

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

// The weight field, whose help line says when the scale's answer could not
// be read.
Answer ask_weight(EntryForm& f, const std::string& start) {
  const char* help = f.scale_unread ? "Scale Reading Not Understood.  Enter Weight of parcel.  F4=Scale"
                                    : kWeightHelp;
  f.scale_unread = false;
  return f.ask("WEIGHT", start, help);
}

Step weight_step(EntryForm& f) {
  std::string start = f.text("ACTUAL_WT");
  if (start.empty()) start = f.text("WEIGHT");
  if (start.empty()) start = f.state->settings.weight;
  while (!start.empty() && start[0] == ' ') start.erase(0, 1);
  if (read_number(start).value == 0 && !start.empty()) start.resize(1);
  f.put_at("WEIGHT", "[      ]", -1);
  f.put_at("WEIGHT", start.c_str());

  Answer a;
  if (scale_available() && !f.scale_used && (!f.change || read_number(start).value <= 0)) {
    show_before_scale(f);
    a = scale_answer(f);
    if (!a.typed()) a = ask_weight(f, start);
  } else {
    a = ask_weight(f, start);
  }
  if (a.is(kF4)) {
    if (!scale_available()) return Step::weight;
    a = scale_answer(f);
  }
  if (a.is(kKeyEscape)) return Step::left;
  if (a.is(kKeyBack)) return Step::notes;
  if (a.is(kKeyF1)) {
    help(f);
    return Step::weight;
  }
  if (!a.typed() || a.blank_start()) return Step::weight;
  std::string weight = a.text;
  if (!weight.empty() && (weight[0] == 'L' || weight[0] == 'l')) weight = "1";
  const int billable = billable_weight(weight);
  if (billable < 0) {
    beep();
    return Step::weight;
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
    return Step::weight;
  }
  put_field("WEIGHT", 'l', pounds.c_str(), f.field_count, f.fields, f.image);
  put_field("ACTUAL_WT", 'l', weight.c_str(), f.field_count, f.fields, f.image);
  show_weight(f);

  if (f.text("OVERSIZE").empty()) f.store("OVERSIZE", f.state->settings.oversize.substr(0, 1));
  f.oversize = f.text("OVERSIZE") == "Y";
  return Step::carrier_step;
}

Step oversize_step(EntryForm& f) {
  Answer a = f.ask("OVERSIZE", f.text("OVERSIZE"));
  if (a.is(kKeyEscape)) return Step::left;
  if (a.is(kKeyBack)) return Step::weight;
  if (a.is(kKeyF1)) {
    help(f);
    return Step::oversize;
  }
  if (!a.typed()) return Step::oversize;
  const std::string flag = a.text.empty() || a.text[0] == ' ' ? "N" : upper(a.text);
  if (flag != "Y" && flag != "N") return Step::oversize;
  f.store("OVERSIZE", flag);
  f.oversize = flag == "Y";
  return Step::carrier_step;
}

// The carrier without asking: filled in when blank and looked up; only a
// carrier that is not found is asked.
Step carrier_lookup_step(EntryForm& f) {
  if (f.text("SHIPPED").empty()) carrier_default(f.rating);
  return carrier_check(f.rating) == 0 ? Step::zone : Step::carrier;
}

// A zone the operator gave: checked, then the rules, price and charges.  A
// zone the carrier's table lacks is asked again with the proposal it had.
Step zone_given(EntryForm& f, const std::string& zone) {
  if (zone_check(f.rating, zone) != 0) {
    f.zone_asked_again = true;
    return Step::zone;
  }
  switch (zone_charges(f.rating)) {
    case kBackToZone: return Step::zone;
    case kBackToWeight: return Step::weight;
    default: return Step::value;
  }
}

// F3 at the carrier field: the rates of every carrier for the parcel as it
// stands; a pick goes on as if its carrier and zone had been typed.
Step carrier_from_rates(EntryForm& f) {
  const QuoteParcel parcel{f.text("ZIP"), f.text("STATE"), static_cast<int>(f.number("WEIGHT")), f.oversize};
  std::string proposed = f.rating.preferred_carrier;
  if (proposed.empty())
    proposed = trimmed(propose_carrier(file_lookups(), parcel.zip, f.rating.default_carrier).carrier);
  RatePick pick;
  const bool picked = pick_carrier_rate(parcel, proposed, &pick) == 1;
  redraw(f);
  if (!picked || carrier_check(f.rating, pick.carrier.c_str()) != 0) return Step::carrier;
  f.zone_proposed = pick.zone;
  return zone_given(f, zone_key(pick.zone.c_str()));
}

Step carrier_step(EntryForm& f) {
  Answer a = f.ask("SHIPPED", f.text("SHIPPED"));
  if (a.is(kKeyEscape)) return Step::left;
  if (a.is(kKeyBack)) return Step::oversize;
  if (a.is(kKeyF1)) {
    help(f);
    return Step::carrier;
  }
  if (a.is(kF3)) return carrier_from_rates(f);
  if (!a.typed() || a.blank_start() || a.text.empty()) return Step::carrier;
  // A typed carrier stays out of SHIPPED until the carrier table has it.
  return carrier_check(f.rating, upper(a.text).c_str()) == 0 ? Step::zone : Step::carrier;
}

Step zone_step(EntryForm& f) {
  // An answer that is asked again keeps the proposal: the look-up behind it,
  // and its message, comes once.
  const std::string proposal = f.zone_asked_again ? f.zone_proposed : zone_proposal(f.rating);
  f.zone_asked_again = false;
  f.zone_proposed = proposal;
  Answer a = f.ask("ZONE", proposal);
  if (a.is(kKeyEscape)) return Step::left;
  if (a.is(kKeyBack)) return Step::carrier;
  if (a.is(kKeyF1)) {
    help(f, "ZONE.HLP");
    return Step::zone;
  }
  if (a.is(kF8)) {
    // What the calculator left beside the form goes with it.
    run_calculator();
    refresh_window(win_stdscr);
    refresh_window(f.w());
    return Step::zone;
  }
  std::string zone;
  if (zone_shortcut(a.key, a.text.c_str(), proposal.c_str(), &zone) != 0) {
    f.zone_asked_again = true;
    return Step::zone;
  }
  return zone_given(f, zone);
}

Step value_step(EntryForm& f) {
  if (!f.rating.rules.dv_ok) return pass_by(f, Step::zone, Step::calltag);
  ServiceCharge charge(f, Service::value, "DV_CHARGE");
  const double value = f.number("VALUE");
  Answer a = f.ask("VALUE", value == 0 && f.text("VALUE").empty() ? "" : std::to_string(static_cast<int>(value)));
  const bool save = a.is(kKeyF5) || (a.typed() && (a.text[0] == 'E' || a.text[0] == 'e'));
  if (a.is(kKeyF1)) {
    charge.keep_old();
    help(f);
    return Step::value;
  }
  if (save || a.is(kKeyEscape) || a.is(kKeyBack) || a.is(kF2) || a.is(kKeyF6) || !a.typed() ||
      a.blank_start()) {
    charge.keep_old();
    if (save) return Step::completed;
    if (a.is(kKeyEscape)) return Step::left;
    if (a.is(kKeyBack)) return Step::zone;
    if (a.is(kF2)) {
      f.return_to_value = true;
      return Step::notes;
    }
    if (a.is(kKeyF6)) return Step::tracker;
    return Step::value;
  }
  const std::string typed = a.text.empty() ? "0" : a.text;
  const std::string old_value = f.text("VALUE");
  if (!is_number(typed) ||
      put_field("VALUE", 'l', typed.c_str(), f.field_count, f.fields, f.image) != 0) {
    charge.keep_old();
    beep();
    return Step::value;
  }
  if (service_charge(f.rating, Service::value) == kChargeRefused) {
    put_field("VALUE", 'l', old_value.c_str(), f.field_count, f.fields, f.image);
    charge.keep_old();
    return Step::value;
  }
  show_value(f);
  return Step::calltag;
}

// The call-tag and acknowledgment fields: Y or N, blank for N.
Step flag_service_step(EntryForm& f, Service service, const char* field, const char* charge_field,
                       Step before, Step after) {
  ServiceCharge charge(f, service, charge_field);
  Answer a = f.ask(field, f.text(field));
  const bool save = a.is(kKeyF5) || (a.typed() && (a.text == "E" || a.text == "e"));
  if (!a.typed() || save) {
    charge.keep_old();
    if (save) return Step::completed;
    if (a.is(kKeyEscape)) return Step::left;
    if (a.is(kKeyBack)) return before;
    if (a.is(kKeyF6)) return Step::tracker;
    if (a.is(kKeyF1)) help(f);
    return service == Service::calltag ? Step::calltag : Step::aod;
  }
  const std::string flag = a.text.empty() || a.text[0] == ' ' ? "N" : upper(a.text);
  if (flag != "Y" && flag != "N") {
    charge.keep_old();
    return service == Service::calltag ? Step::calltag : Step::aod;
  }
  f.store(field, flag);
  service_charge(f.rating, service);
  if (service == Service::calltag && flag == "Y") {
    // A call tag has no acknowledgment and no COD.
    f.store("COD_PRT", "N");
    return Step::tracker;
  }
  return after;
}

Step calltag_step(EntryForm& f) {
  if (!f.rating.rules.ct_ok) return pass_by(f, Step::value, Step::aod);
  return flag_service_step(f, Service::calltag, "CALLTAG", "CT_CHARGE", Step::value, Step::aod);
}

Step aod_step(EntryForm& f) {
  if (!f.rating.rules.aod_ok) return pass_by(f, Step::calltag, Step::cod_amount);
  return flag_service_step(f, Service::aod, "AOD", "AOD_CHARGE", Step::calltag, Step::cod_amount);
}

Step cod_amount_step(EntryForm& f) {
  if (!f.rating.rules.cod_ok) return pass_by(f, Step::aod, Step::tracker);
  ServiceCharge charge(f, Service::cod, "COD_CHARGE");
  const std::string stored = f.text("COD_AMOUNT");
  const std::string start = read_number(stored).value == 0 ? "" : stored;
  Answer a = f.ask("COD_AMOUNT", start);
  if (a.is(kKeyBack)) {
    charge.keep_old();
    if (stored.empty()) show_cod_amount(f);
    return Step::aod;
  }
  if (a.is(kKeyF1)) {
    charge.keep_old();
    help(f);
    return Step::cod_amount;
  }
  // Escape does not leave the form here: the field is asked again.
  if (!a.typed() || a.blank_start()) {
    charge.keep_old();
    return Step::cod_amount;
  }
  const std::string amount = a.text.empty() ? "0.00" : a.text;
  if (!is_number(amount) ||
      put_field("COD_AMOUNT", 'l', amount.c_str(), f.field_count, f.fields, f.image) != 0) {
    charge.keep_old();
    beep();
    return Step::cod_amount;
  }
  show_cod_amount(f);
  service_charge(f.rating, Service::cod);
  show_cod_amount(f);
  return f.number("COD_AMOUNT") > 0 ? Step::cod_type : Step::tracker;
}

Step cod_type_step(EntryForm& f) {
  Answer a = f.ask("COD_TYPE", f.text("COD_TYPE"));
  if (a.is(kKeyEscape)) return Step::left;
  if (a.is(kKeyBack)) return Step::cod_amount;
  if (a.is(kKeyF1)) {
    help(f);
    return Step::cod_type;
  }
  if (!a.typed()) return Step::cod_type;
  const std::string type = a.text.empty() || a.text[0] == ' ' ? "" : upper(a.text);
  if (!type.empty() && (type.size() != 1 || type[0] < 'A' || type[0] > 'D')) return Step::cod_type;
  f.store("COD_TYPE", type);
  return Step::tracker;
}

Step tracker_step(EntryForm& f) {
  Answer a = f.ask("TRACKER", f.text("TRACKER"));
  if (a.is(kKeyEscape)) return Step::left;
  if (a.is(kKeyF5)) return Step::completed;
  if (a.is(kKeyBack)) return f.text("CALLTAG") == "Y" ? Step::calltag : Step::cod_amount;
  if (a.is(kKeyF1)) {
    help(f);
    return Step::tracker;
  }
  if (a.is(kF7)) {
    a.text = f.text("INVOICE");
    a.key = 0;
  }
  if (!a.typed() || a.blank_start()) return Step::tracker;
  // A carrier's number is stored as its barcode holds it, without blanks.
  switch (check_carrier_tracker(f.text("SHIPPED"), a.text, &a.text)) {
    case kTypedTrackerBadCheckDigit:
      message_box("Bad Check Digit");
      return Step::tracker;
    default: break;
  }
  char tracker[32];
  std::snprintf(tracker, sizeof tracker, "%s", a.text.c_str());
  if (f.text("SHIPPED") == "RPS") shorten_rps_tracker(tracker);
  f.store("TRACKER", tracker);
  return Step::cod_prt;
}

struct PrintFlagField {
  const char* field;
  Step before, after;
  bool save_key;  // F5 saves and ends the form
};

constexpr PrintFlagField kPrintFlags[] = {
    {"COD_PRT", Step::tracker, Step::std_prt, true},
    {"STD_PRT", Step::cod_prt, Step::custom_prt, true},
    {"CUSTOM_PRT", Step::std_prt, Step::other_prt, true},
    {"OTHER_PRT", Step::custom_prt, Step::completed, false},
};

Step print_flag_step(EntryForm& f, const PrintFlagField& p, Step self) {
  Answer a = f.ask(p.field, f.text(p.field));
  if (a.is(kKeyEscape)) return Step::left;
  if (a.is(kKeyBack)) return p.before;
  if (a.is(kKeyF1)) {
    help(f);
    return self;
  }
  if (a.is(kKeyF5) && p.save_key) return Step::completed;
  if (!a.typed()) return self;
  const std::string flag = upper(a.text);
  if (flag != "Y" && flag != "N" && flag != "P") return self;
  f.store(p.field, flag);
  print_flag_accepted(f.rating, p.field);
  return p.after;
}

Step run_step(EntryForm& f, Step step) {
  switch (step) {
    case Step::invoice: return invoice_step(f);
    case Step::department: return department_step(f);
    case Step::custid: return custid_step(f);
    case Step::name_address: return name_address_step(f, 0);
    case Step::name_address_city: return name_address_step(f, 1);
    case Step::state: return state_step(f);
    case Step::zip: return zip_step(f);
    case Step::notes: return notes_step(f);
    case Step::weight: return weight_step(f);
    case Step::oversize: return oversize_step(f);
    case Step::carrier_step: return carrier_lookup_step(f);
    case Step::carrier: return carrier_step(f);
    case Step::zone: return zone_step(f);
    case Step::value: return value_step(f);
    case Step::calltag: return calltag_step(f);
    case Step::aod: return aod_step(f);
    case Step::cod_amount: return cod_amount_step(f);
    case Step::cod_type: return cod_type_step(f);
    case Step::tracker: return tracker_step(f);
    case Step::cod_prt: return print_flag_step(f, kPrintFlags[0], step);
    case Step::std_prt: return print_flag_step(f, kPrintFlags[1], step);
    case Step::custom_prt: return print_flag_step(f, kPrintFlags[2], step);
    case Step::other_prt: return print_flag_step(f, kPrintFlags[3], step);
    default: return step;
  }
}

// Where the form begins: the invoice, or the step a continuous entry asks for.
Step first_step(EntryForm& f) {
  const RunState& s = *f.state;
  if (s.entry == Entry::weight_add) {
    f.store("INVOICE", s.wanted_invoice);
    if (!s.wanted_invoice.empty() && s.wanted_invoice[0] != ' ') return Step::department;
  }
  if (s.entry == Entry::weight_change) return Step::weight;
  return Step::invoice;
}

}  // namespace

int enter_name_address(int start_last, Window* w, int field_count, const FieldDescriptor* fields,
                       char* image) {
  static constexpr const char* kLines[] = {"NAME", "LINE_2", "ADDRESS", "ADDRESS_2", "CITY"};
  int line = start_last ? 4 : 0;
  while (line < 5) {
    const EntryField& l = entry_field(kLines[line]);
    const FieldAt at = field_at('t', l.name);
    char value[40] = "";
    get_field(l.name, l.width, value, field_count, fields, image);
    std::string start = value;
    while (!start.empty() && start.back() == ' ') start.pop_back();
    show_help_line(l.help);
    win_move(w, at.row, at.col);
    refresh_window(w);
    char out[40] = {};
    const int key = edit_field(l.width, 1, out, start.c_str());
    if (key == kKeyEscape) return kNameAddressLeft;
    if (key == kKeyBack) {
      if (line == 0) return kNameAddressBack;
      --line;
      continue;
    }
    if (key == kKeyF1) {
      run_help("TODAY.HLP");
      refresh_window(win_curscr);
      continue;
    }
    if (key != 0 || out[0] == ' ') continue;
    put_field(l.name, 'l', out, field_count, fields, image);
    show_entry_text(w, l.name, out);
    ++line;
  }
  return kNameAddressDone;
}

void show_entry_fields(Window* w, const char* invoice, int field_count, const FieldDescriptor* fields,
                       const char* image) {
  show_entry_text(w, "INVOICE", invoice);
  for (const char* name : {"SHIPPED", "NAME", "LINE_2", "ADDRESS", "ADDRESS_2", "CITY", "STATE", "ZIP",
                           "CUSTID", "SP_NOTE"}) {
    char value[40] = "";
    get_field(name, layout_width(ParcelRecord::fields, name), value, field_count, fields, image);
    show_entry_text(w, name, value);
  }
  show_cod_amount(w, field_count, fields, image);
}

int enter_parcel(RunState& s, int add_change, int field_count, const FieldDescriptor* fields, char* image) {
  EntryForm f;
  f.state = &s;
  f.change = add_change == kFormChange;
  f.field_count = field_count;
  f.fields = fields;
  f.image = image;
  f.date = dos_date();
  f.time = dos_time();
  f.window =
      open_record_frame(s.record_position, s.screen_colour, 't', f.change ? 1 : 0, field_count, fields, image);
  if (!f.window) return 1;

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

  Step step = first_step(f);
  while (step != Step::completed && step != Step::left) step = run_step(f, step);
  if (step == Step::completed) refresh_window(f.w());
  return step == Step::completed ? 0 : 1;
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
  Step step = Step::invoice;
  while (step == Step::invoice) step = invoice_step(f);
  if (step == Step::left) return 1;
  refresh_window(f.w());
  return 0;
}
