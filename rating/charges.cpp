// Zone rules, amounts, the declared-value charge and the rating of a saved
// parcel.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dbase/dbase.h"
#include "platform/dos.h"
#include "rating/rating.h"
#include "rating/rating_text.h"

namespace {

// The parcel record image and its field list, as the callers pass them.
struct Parcel {
  int count;
  const FieldDescriptor* fields;
  char* image;

  std::string text(const char* name, int width) const {
    return field_text(name, width, count, fields, image);
  }
  double number(const char* name) const { return field_number(name, count, fields, image); }
  void put(const char* name, const std::string& value) const {
    put_field(name, 'l', value.c_str(), count, fields, image);
  }
};

const char* const kRatedFields[] = {"T_CHARGES", "COST",     "DV_COST", "CT_COST",
                                    "AOD_COST",  "COD_COST", "T_COST"};

void zero_rated(const Parcel& p) {
  for (const char* f : kRatedFields) p.put(f, "0.00");
}

Lookup read_services(const char* code, ServicesRecord* out) {
  out->blank();
  out->field_count = 0;
  const std::string name = fixed_text(code, 3) + "MCM.DBF";
  if (!dos_exists(name)) return Lookup::not_found;
  TableHandle t;
  if (db_open_fit(name.c_str(), kServicesRecordSize, &t) != DB_OK) return Lookup::no_table;
  uint8_t count = 0;
  uint8_t deleted = 0;
  Lookup result = Lookup::no_table;
  if (db_info(t, nullptr, nullptr, nullptr, nullptr, &count, out->fields) == DB_OK) {
    out->field_count = count;
    if (db_read(t, 1, out->image, &deleted) == DB_OK) result = Lookup::found;
  }
  if (result != Lookup::found) out->blank();
  db_close(t);
  return result;
}

}  // namespace

ZoneRules zone_rules(const ZoneRecord& zone) {
  ZoneRules r;
  r.intrastate_prices = record_text(zone, "INTRASTATE", 1) == "Y";
  r.max_intra = static_cast<int>(record_number(zone, "MAXINTRA"));
  r.max_inter = static_cast<int>(record_number(zone, "MAXINTER"));
  r.max_value = record_number(zone, "MAXVALUE");
  r.oversize_weight = static_cast<int>(record_number(zone, "OVERSIZEWT"));
  r.dv_ok = record_text(zone, "DV_OK", 1) == "Y";
  r.ct_ok = record_text(zone, "CT_OK", 1) == "Y";
  r.aod_ok = record_text(zone, "AOD_OK", 1) == "Y";
  r.cod_ok = record_text(zone, "COD_OK", 1) == "Y";
  return r;
}

bool is_intrastate(const ZoneRules& rules, const std::string& parcel_state,
                   const std::string& carrier_state, bool need_carrier_state) {
  if (!rules.intrastate_prices) return false;
  if (need_carrier_state && carrier_state.empty()) return false;
  return fixed_text(parcel_state.c_str(), 2) == fixed_text(carrier_state.c_str(), 2);
}

int priced_weight(int weight, bool oversize, const ZoneRules& rules) {
  return oversize && weight < rules.oversize_weight ? rules.oversize_weight : weight;
}

std::string price_key(const char* zone, int weight) {
  char w[16];
  std::snprintf(w, sizeof w, "%3d", weight);
  return zone_key(zone) + w;
}

std::string amount_text(double value, int digits) {
  // Sums of two-decimal amounts leave tiny remainders where they should be
  // 0; the %g form would write those with an exponent, which no field takes.
  if (!std::isfinite(value) || std::fabs(value) < 1e-4) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", digits, value);
  if (std::strchr(buf, 'e')) std::snprintf(buf, sizeof buf, "%.0f", value);
  return buf;
}

void dv_charge(const char* rate, char* value) {
  if (value == nullptr) return;
  const double v = number_value(value ? value : "");
  const double units = std::trunc((v - 100.0) / 100.0 + 0.99);
  const std::string charge = amount_text(number_value(rate ? rate : "") * units, 7);
  char out[7];
  if (write_numeric_field(charge.c_str(), 6, 2, out) != 0) {
    // Too large for a charge field: a text that is no number, so that the
    // caller's store of it fails instead of storing a wrong amount.
    std::memcpy(value, "******", 7);
    return;
  }
  std::memcpy(value, out, 6);
  value[6] = '\0';
}

const RatingLookups& file_lookups() {
  static const RatingLookups lookups{find_carrier, find_zone, find_price, read_services};
  return lookups;
}

void add_service_costs_with(const RatingLookups& lookups, int field_count,
                            const FieldDescriptor* fields, char* image) {
  const Parcel p{field_count, fields, image};
  ServicesRecord module;
  if (lookups.services(p.text("SHIPPED", 3).c_str(), &module) != Lookup::found) return;
  double cost = p.number("COST");
  for (int n = 1; n <= 4; ++n) {
    const std::string srv = "SRV" + std::to_string(n);
    if (record_text(module, (srv + "_USED").c_str(), 1) == "Y" &&
        p.text(("MCM_SERV" + std::to_string(n)).c_str(), 1) == "Y")
      cost += record_number(module, (srv + "_COST").c_str());
  }
  const std::string used = record_text(module, "CHRG_USED", 1);
  if (used == "Y" || used == "T") cost += p.number("MCM_CHARGE");
  p.put("COST", amount_text(cost));
}

void add_service_costs(int field_count, const FieldDescriptor* fields, char* image) {
  add_service_costs_with(file_lookups(), field_count, fields, image);
}

void rate_parcel_with(const RatingLookups& lookups, int field_count,
                      const FieldDescriptor* fields, char* image) {
  const Parcel p{field_count, fields, image};
  const int weight = field_integer("WEIGHT", field_count, fields, image);
  if (weight <= 0) {
    zero_rated(p);
    return;
  }
  const double charges = p.number("CHARGES"), dv = p.number("DV_CHARGE"),
               ct = p.number("CT_CHARGE"), aod = p.number("AOD_CHARGE"),
               cod = p.number("COD_CHARGE");
  p.put("T_CHARGES", amount_text(charges + dv + ct + aod + cod));

  const std::string code = p.text("SHIPPED", 3);
  const std::string zone = zone_key(p.text("ZONE", 4).c_str());
  CarrierRecord carrier;
  ZoneRecord zone_record;
  PriceRecord price;
  if (lookups.carrier(code.c_str(), &carrier) != Lookup::found || carrier.blank_start(2) ||
      lookups.zone(code.c_str(), zone.c_str(), &zone_record) != Lookup::found ||
      zone_record.blank_start(4)) {
    zero_rated(p);
    return;
  }
  const ZoneRules rules = zone_rules(zone_record);
  const int priced = priced_weight(weight, p.text("OVERSIZE", 1) == "Y", rules);
  if (lookups.price(code.c_str(), zone.c_str(), priced, &price) != Lookup::found ||
      price.blank_start(4)) {
    zero_rated(p);
    return;
  }
  const bool intra =
      is_intrastate(rules, p.text("STATE", 2), record_text(carrier, "SSTATE", 2), true);
  if (weight > (intra ? rules.max_intra : rules.max_inter)) {
    zero_rated(p);
    return;
  }

  p.put("COST", amount_text(record_number(price, intra ? "ICOST" : "COST")));
  add_service_costs_with(lookups, field_count, fields, image);
  const double cost = p.number("COST");

  // The carrier's declared-value cost in the proportion of the parcel's
  // charge to the carrier's rate; a rate of 0 (changed after entry) gives 0.
  const double carrier_dv = record_number(carrier, "DV_CHARGE");
  const double dv_cost =
      dv > 0 && carrier_dv != 0 ? dv / carrier_dv * record_number(carrier, "DV_COST") : 0.0;
  const double ct_cost = ct > 0 ? record_number(carrier, "CT_COST") : 0.0;
  const double aod_cost = aod > 0 ? record_number(carrier, "AOD_COST") : 0.0;
  const double cod_cost = cod > 0 ? record_number(carrier, "COD_COST") : 0.0;
  p.put("DV_COST", dv > 0 ? amount_text(dv_cost) : "0.00");
  p.put("CT_COST", ct > 0 ? amount_text(ct_cost) : "0.00");
  p.put("AOD_COST", aod > 0 ? amount_text(aod_cost) : "0.00");
  p.put("COD_COST", cod > 0 ? amount_text(cod_cost) : "0.00");
  p.put("T_COST", amount_text(cost + dv_cost + ct_cost + aod_cost + cod_cost));
}

void rate_parcel(int field_count, const FieldDescriptor* fields, char* image) {
  rate_parcel_with(file_lookups(), field_count, fields, image);
}
