// The rating steps that parcel entry calls between the weight and the
// service fields.
#include "parcels/rating_steps.h"

#include <cstdio>
#include <cstring>

#include "dbase/number.h"
#include "parcels/display.h"
#include "parcels/labels.h"
#include "parcels/records.h"
#include "parcels/services_screen.h"
#include "platform/window_lib.h"
#include "rating/rate.h"
#include "rating/rating_text.h"
#include "screen/screen.h"

namespace {

// The parcel's record image read and written by field name.
RecordView parcel(const RatingForm& f) { return RecordView(f.field_count, f.fields, f.image); }
std::string text(const RatingForm& f, const char* name, int width) {
  return parcel(f).text(name, static_cast<size_t>(width));
}
double number(const RatingForm& f, const char* name) { return parcel(f).number(name); }
int weight(const RatingForm& f) { return static_cast<int>(parcel(f).integer("WEIGHT")); }
void put(const RatingForm& f, const char* name, const std::string& value, char justify = 'l') {
  parcel(f).put(name, value, justify);
}
std::string carrier_text(const RatingForm& f, const char* name, int width) {
  return record_text(f.carrier, name, width);
}

// Writes a text at the place of a field of the today screen.
void show_at(const RatingForm& f, FieldAt at, const std::string& s) {
  // Lets the rating steps work on a record without a window, and passes over a place with a
  // negative row.
  if (f.window == nullptr || at.row < 0) return;
  win_move(f.window, at.row, at.col);
  win_addstr(f.window, s.c_str());
}
void show(const RatingForm& f, const char* name, const std::string& s) { show_at(f, field_at('t', name), s); }
std::string charge_text(double amount) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%7.2f", amount);
  return buf;
}
void show_charge(const RatingForm& f, const char* charge_field, double amount) {
  show(f, charge_field, charge_text(amount));
}
void show_field_charge(const RatingForm& f, const char* charge_field) {
  show_charge(f, charge_field, number(f, charge_field));
}

void say(const char* message) {
  // Null stands for nothing to report, so the callers can pass on the result of a message look-up
  // without testing it.
  if (message != nullptr) message_box(message);
}

// Pairs the answer field of a service with the field that stores its charge, so that charging and
// clearing find both from the Service value.
struct ServiceFields {
  const char* flag;    // the field the operator answers
  const char* charge;  // its charge
};
ServiceFields service_fields(Service s) {
  switch (s) {
    case Service::value: return {"VALUE", "DV_CHARGE"};
    case Service::calltag: return {"CALLTAG", "CT_CHARGE"};
    case Service::aod: return {"AOD", "AOD_CHARGE"};
    case Service::cod: break;
  }
  return {"COD_AMOUNT", "COD_CHARGE"};
}

void add_charge(RatingForm& f, const char* charge_field, const std::string& charge) {
  // A charge too large for its field is not stored; the field then holds
  // 0.00 rather than what it held before, so that it and the total agree.
  if (put_field(charge_field, 'l', charge.c_str(), f.field_count, f.fields, f.image) != 0) put(f, charge_field, "0.00");
  // The total takes the amount read back from the record, not the text passed in, so the two agree
  // after a refused charge. The field's earlier charge is not taken off here; clear_service_charge
  // does that, and charging twice without it counts the charge twice.
  f.running_total += number(f, charge_field);
  show_field_charge(f, charge_field);
  show_running_total(f);
}

// The declared-value charge of the parcel's value: only above 100.01 and
// for a parcel with weight.
std::string value_charge(const RatingForm& f) {
  const std::string value = text(f, "VALUE", 5);
  // The limit itself is free: 100 gives 0.00 and 101 goes on to the carrier's charge.
  if (!(number_value(value) > 100.01) || weight(f) <= 0) return "0.00";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s", value.c_str());
  // buf works both ways: it goes in with the declared value and comes back with the charge.
  dv_charge(carrier_text(f, "DV_CHARGE", 6).c_str(), buf);
  return buf;
}

// The call-tag or acknowledgment charge: the carrier's for a "Y" and weight.
std::string flag_charge(const RatingForm& f, const char* flag, const char* carrier_charge) {
  return text(f, flag, 1) == "Y" && weight(f) > 0 ? carrier_text(f, carrier_charge, 6) : "0.00";
}

void show_value(const RatingForm& f) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%5d", static_cast<int>(parcel(f).integer("VALUE")));
  show(f, "VALUE", "     ");
  show(f, "VALUE", buf);
}
void show_cod_amount(const RatingForm& f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%8.2f", number(f, "COD_AMOUNT"));
  show(f, "COD_AMOUNT", "        ");
  show(f, "COD_AMOUNT", buf);
}

void set_label_flag(const RatingForm& f, const LabelKind& p) {
  if (f.label_flags == nullptr) return;
  // Both characters are read from the records as they stand, so a new print flag must be stored
  // before this call.
  f.label_flags->*p.label = prints_when_saved(text(f, p.print_field, 1).c_str()[0],
                                              carrier_text(f, p.automatic, 1).c_str()[0])
                                ? 'Y'
                                : 'N';
}

// The COD charge, print flag and label flag of the parcel's COD amount.
// `keep_print` leaves a COD print flag the parcel already has.
void cod_charge(RatingForm& f, bool keep_print) {
  // Relies on the COD tag being the first entry of kLabelKinds; automatic_defaults starts its loop
  // at 1 for the same reason.
  const LabelKind& cod = kLabelKinds[0];
  if (number(f, "COD_AMOUNT") > 0 && weight(f) > 0) {
    if (!keep_print || text(f, "COD_PRT", 1).empty()) put(f, "COD_PRT", carrier_text(f, "COD_PRT", 1));
    set_label_flag(f, cod);
    add_charge(f, "COD_CHARGE", carrier_text(f, "COD_CHARGE", 6));
  } else {
    put(f, "COD_PRT", "N");
    if (f.label_flags) f.label_flags->cod_tag = 'N';
    // The zero goes through add_charge as well, so that an old COD_CHARGE is overwritten in the
    // record and on the screen.
    add_charge(f, "COD_CHARGE", "0.00");
  }
  // A blank flag is shown as a space, since an empty text would leave the former character
  // standing.
  show(f, cod.print_field, text(f, "COD_PRT", 1).empty() ? " " : text(f, "COD_PRT", 1));
}

// The "Amount" choice of a COD parcel: the amount as entered or with the
// shipping charges and the carrier's handling amount added.
void amount_choice(RatingForm& f) {
  static const char* const kChoices[] = {"Amount Shown ", "Shipping+Amt ", "Handling+Amt ",
                                         "Chrg+Hand+Amt"};
  for (;;) {
    const int choice = options_box(kChoices, 3, "Amount");
    if (choice < 0 || choice > 3) return;  // Esc keeps the amount
    // Each pass starts from the amount as entered, because a refused sum was not stored; repeated
    // choices therefore do not pile up. The running total already contains the COD charge, which
    // service_charge adds before it offers the choice.
    const double amount = cod_amount_choice(choice, number(f, "COD_AMOUNT"), f.running_total,
                                            record_number(f.carrier, "CHRG_SPEC"));
    // A sum too wide for COD_AMOUNT is refused and the choice offered again.
    if (put_field("COD_AMOUNT", 'l', amount_text(amount, 7).c_str(), f.field_count, f.fields, f.image) == 0) break;
    message_box("Amount Too Large");
  }
  show_cod_amount(f);
}

// The service defaults and charges after the price: each default only for
// a blank field.
void automatic_defaults(RatingForm& f) {
  // The pattern for the services below: an answer in the record stays, a blank takes the carrier's
  // default where the rules allow the service, and otherwise the service is off. The answer must
  // be stored before its charge is worked out, since the charge functions read it from the record.
  if (text(f, "VALUE", 5).empty()) put(f, "VALUE", f.rules.dv_ok ? carrier_text(f, "VALUE", 5) : "0");
  show_value(f);
  add_charge(f, "DV_CHARGE", value_charge(f));

  if (text(f, "CALLTAG", 1).empty()) put(f, "CALLTAG", f.rules.ct_ok ? carrier_text(f, "CALLTAG", 1) : "N");
  show(f, "CALLTAG", fixed_text(text(f, "CALLTAG", 1).c_str(), 1));
  add_charge(f, "CT_CHARGE", flag_charge(f, "CALLTAG", "CT_CHARGE"));
  // Set on each pass whatever the field held, unlike the answers above, which are filled just when
  // blank. AOD_RECEIV and COD_PAID are treated alike.
  put(f, "CT_RECEIVE", "N");

  if (text(f, "AOD", 1).empty()) put(f, "AOD", f.rules.aod_ok ? carrier_text(f, "AOD", 1) : "N");
  show(f, "AOD", fixed_text(text(f, "AOD", 1).c_str(), 1));
  add_charge(f, "AOD_CHARGE", flag_charge(f, "AOD", "AOD_CHARGE"));
  put(f, "AOD_RECEIV", "N");

  if (text(f, "COD_AMOUNT", 8).empty())
    put(f, "COD_AMOUNT", f.rules.cod_ok ? carrier_text(f, "COD_AMOUNT", 8) : "0.00");
  show_cod_amount(f);
  // Keeps a COD print flag the parcel already has; service_charge passes false, and the carrier's
  // flag then replaces it.
  cod_charge(f, true);
  put(f, "COD_PAID", "N");

  // Starts after the COD tag, which cod_charge has just dealt with.
  for (size_t i = 1; i < std::size(kLabelKinds); ++i) {
    const LabelKind& p = kLabelKinds[i];
    if (text(f, p.print_field, 1).empty()) put(f, p.print_field, carrier_text(f, p.print_field, 1));
    set_label_flag(f, p);
    show(f, p.print_field, fixed_text(text(f, p.print_field, 1).c_str(), 1));
  }
  put(f, "MANIF_DATE", "19000101");
  put(f, "MANIF_NUM", "         ");
}

}  // namespace

void show_running_total(const RatingForm& form) { show_at(form, total_at(), charge_text(form.running_total)); }

void carrier_default(RatingForm& f) {
  if (text(f, "SHIPPED", 3).empty()) {
    // A preferred carrier goes before the proposal by ZIP, and neither touches a carrier the
    // record already has.
    if (!f.preferred_carrier.empty()) {
      put(f, "SHIPPED", f.preferred_carrier);
    } else {
      const CarrierProposal p = propose_carrier(file_lookups(), text(f, "ZIP", 10), f.default_carrier);
      // The message and the proposal are handled apart: a look-up can be reported and the parcel
      // still receive a carrier if the proposal names one.
      say(lookup_message(RatingTable::zip_carrier, p.lookup));
      if (!p.carrier.empty()) put(f, "SHIPPED", p.carrier);
    }
  }
  // Blanks the three cells first, because a shorter code would leave the end of the old one
  // visible.
  show(f, "SHIPPED", "   ");
  show(f, "SHIPPED", text(f, "SHIPPED", 3));
}

int carrier_check(RatingForm& f, const char* typed) {
  std::string code = typed ? trimmed(typed) : text(f, "SHIPPED", 3);
  // Clears the stored code before the check, so that a refused entry does not stay in the record.
  // With a null `typed` the stored code is checked and remains even when refused.
  if (typed) put(f, "SHIPPED", "");
  // Blanked so that no former carrier can pass the test below, which looks at the record itself
  // and not at the look-up result. Later steps take their defaults and charges from this record.
  f.carrier.blank();
  say(lookup_message(RatingTable::carrier, find_carrier(code.c_str(), &f.carrier)));
  if (f.carrier.blank_start(2)) return 1;
  put(f, "SHIPPED", code);
  show(f, "SHIPPED", fixed_text(code.c_str(), 3));
  return 0;
}

std::string zone_proposal(RatingForm& f) {
  f.zone.blank();
  // A marker found in ZONE is lifted out and the field blanked, so the zone read next is empty and
  // the ZIP look-up can run. Without one, the preferred zone serves as the marker.
  std::string marker = zone_marker_of(text(f, "ZONE", 4).c_str());
  if (!marker.empty())
    put(f, "ZONE", " ", 'r');
  else
    marker = f.preferred_zone;
  const std::string zone = trimmed(text(f, "ZONE", 4));
  std::string proposal;
  if (zone.empty() && !f.carrier.blank_start(2)) {
    const std::string code = text(f, "SHIPPED", 3);
    say(lookup_message(RatingTable::zip_zone,
                       find_zip_zone(code.c_str(), text(f, "ZIP", 10).c_str(), &f.zone)));
    proposal = trimmed(record_text(f.zone, "ZONE", 4));
  }
  // The zone record is still blank when the look-up was skipped or brought nothing; the zone
  // already in the field is then proposed, which may be empty.
  if (f.zone.blank_start(4)) proposal = zone;
  proposal = apply_zone_marker(marker, proposal);
  show(f, "ZONE", "    ");
  show(f, "ZONE", proposal);
  // The proposal is shown but not stored; zone_check writes the zone into the record once it is
  // accepted.
  return proposal;
}

namespace {

// The parcel rated at a zone as the record image holds it now.
const RateResult& rate_form(RatingForm& f, const std::string& zone) {
  ParcelInput in;
  in.carrier = text(f, "SHIPPED", 3);
  in.zone = zone;
  in.state = text(f, "STATE", 2);
  in.weight = weight(f);
  in.oversize = text(f, "OVERSIZE", 1) == "Y";
  // The result lives in the form, so the returned reference shows new values after the next rating
  // of the same form.
  f.rated = rate(file_lookups(), in);
  return f.rated;
}

}  // namespace

int zone_check(RatingForm& f, const std::string& zone) {
  const RateResult& r = rate_form(f, zone);
  // Just a missing carrier or zone refuses the zone here. Other results, such as too much weight,
  // are left to zone_charges, which rates again.
  if (r.status == RateStatus::carrier_missing || r.status == RateStatus::zone_missing) {
    say(rate_message(r));
    return 1;
  }
  // Kept for the steps that follow: automatic_defaults reads the rules to see which services may
  // take the carrier's default.
  f.zone = r.zone_record;
  f.rules = r.rules;
  // Stores the zone the rating settled on, which need not be spelled as the argument was.
  put(f, "ZONE", r.zone, 'r');
  show(f, "ZONE", "  ");
  show(f, "ZONE", r.zone);
  return 0;
}

int zone_charges(RatingForm& f) {
  // Rated afresh from the record, so that a weight or an oversize mark changed since zone_check
  // counts.
  const RateResult& r = rate_form(f, text(f, "ZONE", 4));
  f.intrastate = r.intrastate;
  f.no_weight = weight(f) <= 0;
  // Leaves before the charges and the running total are touched, so both keep their former values
  // while the operator goes back to the weight.
  if (r.status == RateStatus::too_much_weight) {
    message_box("Too Much Weight");
    return kBackToWeight;
  }
  // A parcel without weight is no error: its charges become 0.00 and the defaults below are still
  // filled in. The service charges also come out as 0.00 without weight, so the total stays 0.
  if (r.status == RateStatus::no_weight) {
    for (const char* charge : {"CHARGES", "DV_CHARGE", "CT_CHARGE", "AOD_CHARGE", "COD_CHARGE"})
      put(f, charge, "0.00");
    for (const char* charge : {"CHARGES", "DV_CHARGE", "CT_CHARGE", "AOD_CHARGE", "COD_CHARGE"})
      show_charge(f, charge, 0);
    f.running_total = 0;
    show_running_total(f);
  } else {
    if (r.status != RateStatus::ok) {
      say(rate_message(r));
      return kBackToZone;
    }
    put(f, "CHARGES", amount_text(r.charge));
    enter_services(f.add_change, f.field_count, f.fields, f.image);
    // The total restarts from the price alone, dropping service charges of an earlier pass;
    // automatic_defaults then adds each service once. With CHARGES at 8.50 and a COD charge of
    // 4.50 as the one service, it ends at 13.00.
    f.running_total = number(f, "CHARGES");
    show_field_charge(f, "CHARGES");
    show_running_total(f);
  }
  automatic_defaults(f);
  show_running_total(f);
  return kZoneDone;
}

void clear_service_charge(RatingForm& f, Service service) {
  const ServiceFields s = service_fields(service);
  // The charge must come off the total before the field is overwritten, or 0.00 would be
  // subtracted and the old charge stay in the total.
  f.running_total -= number(f, s.charge);
  put(f, s.charge, "0.00");
  show_field_charge(f, s.charge);
  show_running_total(f);
}

int service_charge(RatingForm& f, Service service) {
  const ServiceFields s = service_fields(service);
  switch (service) {
    case Service::value: {
      // A value whose charge DV_CHARGE cannot hold would go unbilled.
      const std::string charge = value_charge(f);
      // Tested before add_charge, so a refusal leaves both DV_CHARGE and the running total as they
      // were.
      if (!read_number(charge).digits) {
        message_box("Charges Too Large");
        return kChargeRefused;
      }
      add_charge(f, s.charge, charge);
      return 0;
    }
    case Service::calltag:
    case Service::aod:  // the carrier's charge field has the parcel's name
      add_charge(f, s.charge, flag_charge(f, s.flag, s.charge));
      return 0;
    case Service::cod:
      cod_charge(f, false);
      // The same two conditions under which cod_charge applies a charge; without an amount or a
      // weight there is nothing to choose.
      if (number(f, "COD_AMOUNT") > 0 && weight(f) > 0) amount_choice(f);
      return 0;
  }
  return 0;
}

void print_flag_accepted(RatingForm& f, const char* print_field) {
  // The accepted flag must already be in the record, as set_label_flag reads it there. A field
  // name that matches no label changes nothing.
  for (const LabelKind& p : kLabelKinds)
    if (std::strcmp(p.print_field, print_field) == 0) set_label_flag(f, p);
}
