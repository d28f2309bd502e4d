// Zone rules, amounts, the declared-value charge and the rating of a saved
// parcel.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dbase/dbase.h"
#include "dbase/number.h"
#include "rating/rating.h"
#include "rating/rating_text.h"

namespace {

// The parcel fields rating reads and writes.
enum ParcelField {
  kWeight, kCharges, kDvCharge, kCtCharge, kAodCharge, kCodCharge, kShipped, kZone, kOversize,
  kState, kTCharges, kCost, kDvCost, kCtCost, kAodCost, kCodCost, kTCost, kServ1, kServ2, kServ3,
  kServ4, kMcmCharge, kParcelFields
};
constexpr const char* kParcelNames[kParcelFields] = {
    "WEIGHT",    "CHARGES", "DV_CHARGE", "CT_CHARGE", "AOD_CHARGE", "COD_CHARGE", "SHIPPED",
    "ZONE",      "OVERSIZE", "STATE",    "T_CHARGES", "COST",       "DV_COST",    "CT_COST",
    "AOD_COST",  "COD_COST", "T_COST",   "MCM_SERV1", "MCM_SERV2",  "MCM_SERV3",  "MCM_SERV4",
    "MCM_CHARGE"};

// The parcel record image with the places of those fields in its field
// list.
struct Parcel {
  const FieldSlots& slots;
  char* image;

  Parcel(int count, const FieldDescriptor* fields, char* image_) : slots(resolved(count, fields)), image(image_) {}
  static const FieldSlots& resolved(int count, const FieldDescriptor* fields) {
    static FieldSlots slots(kParcelNames, kParcelFields);
    slots.resolve(count, fields);
    return slots;
  }
  std::string text(ParcelField id, int width) const { return slots.text(id, width, image); }
  double number(ParcelField id) const { return slots.number(id, image); }
  void put(ParcelField id, const std::string& value) const { slots.put(id, value, image); }
};

// The fields rating reads from the carrier, zone, price and module records.
enum CarrierField { kSState, kCarrierDvCharge, kCarrierDvCost, kCarrierCtCost, kCarrierAodCost, kCarrierCodCost };
constexpr const char* kCarrierNames[] = {"SSTATE", "DV_CHARGE", "DV_COST", "CT_COST", "AOD_COST", "COD_COST"};
enum ZoneField { kIntrastate, kMaxIntra, kMaxInter, kMaxValue, kOversizeWt, kDvOk, kCtOk, kAodOk, kCodOk };
constexpr const char* kZoneNames[] = {"INTRASTATE", "MAXINTRA", "MAXINTER", "MAXVALUE", "OVERSIZEWT",
                                      "DV_OK",      "CT_OK",    "AOD_OK",   "COD_OK"};
enum PriceField { kPrice, kIPrice, kPriceCost, kIPriceCost };
constexpr const char* kPriceNames[] = {"PRICE", "IPRICE", "COST", "ICOST"};
constexpr const char* kModuleNames[] = {"SRV1_USED", "SRV2_USED", "SRV3_USED", "SRV4_USED", "SRV1_COST",
                                        "SRV2_COST", "SRV3_COST", "SRV4_COST", "CHRG_USED", "SRV1_CHRG",
                                        "SRV2_CHRG", "SRV3_CHRG", "SRV4_CHRG"};
enum ModuleField { kSrvUsed = 0, kSrvCost = 4, kChrgUsed = 8, kSrvChrg = 9 };

// The slots of the fields `names` in a rating record's field list.
template <const auto& names, size_t N>
const FieldSlots& record_slots(const RatingRecord<N>& r) {
  static FieldSlots slots(names, static_cast<int>(std::size(names)));
  slots.resolve(r.field_count, r.fields);
  return slots;
}

constexpr ParcelField kRatedFields[] = {kTCharges, kCost, kDvCost, kCtCost, kAodCost, kCodCost, kTCost};

void zero_rated(const Parcel& p) {
  for (ParcelField f : kRatedFields) p.put(f, "0.00");
}

}  // namespace

ZoneRules zone_rules(const ZoneRecord& zone) {
  const FieldSlots& z = record_slots<kZoneNames>(zone);
  const auto yes = [&](ZoneField f) { return z.text(f, 1, zone.image) == "Y"; };
  ZoneRules r;
  r.intrastate_prices = yes(kIntrastate);
  r.max_intra = static_cast<int>(z.number(kMaxIntra, zone.image));
  r.max_inter = static_cast<int>(z.number(kMaxInter, zone.image));
  r.max_value = z.number(kMaxValue, zone.image);
  r.oversize_weight = static_cast<int>(z.number(kOversizeWt, zone.image));
  r.dv_ok = yes(kDvOk);
  r.ct_ok = yes(kCtOk);
  r.aod_ok = yes(kAodOk);
  r.cod_ok = yes(kCodOk);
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
  char* end = std::to_chars(w, w + sizeof w, weight).ptr;  // as "%3d"
  std::string key = zone_key(zone);
  key.append(end - w < 3 ? static_cast<size_t>(3 - (end - w)) : 0, ' ');
  return key.append(w, static_cast<size_t>(end - w));
}

std::string amount_text(double value, int digits) {
  // Sums of two-decimal amounts leave tiny remainders where they should be
  // 0; the %g form would write those with an exponent, which no field takes.
  if (!std::isfinite(value) || std::fabs(value) < 1e-4) return "0";
  char buf[400];
  // As printf's "%.*g" writes it.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
  if (std::find(buf, r.ptr, 'e') != r.ptr) r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 0);
  return std::string(buf, r.ptr);
}

bool amount_fits(double value, const char* name, int field_count, const FieldDescriptor* fields) {
  for (int i = 0; i < field_count; ++i) {
    if (std::strncmp(fields[i].name, name, sizeof fields[i].name) != 0) continue;
    char out[256];
    return write_numeric_field(amount_text(value).c_str(), fields[i].width, fields[i].decimals, out) == 0;
  }
  return true;
}

void dv_charge(const char* rate, char* value) {
  if (value == nullptr) return;
  const double v = number_value(value);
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
  static const RatingLookups lookups{find_carrier, find_zone, find_price, find_services};
  return lookups;
}

void add_service_costs_with(const RatingLookups& lookups, int field_count,
                            const FieldDescriptor* fields, char* image) {
  const Parcel p(field_count, fields, image);
  // A parcel without chosen services or amount gets nothing from the module.
  bool chosen = p.number(kMcmCharge) != 0;
  for (int n = 0; n < 4 && !chosen; ++n) chosen = p.text(static_cast<ParcelField>(kServ1 + n), 1) == "Y";
  if (!chosen) return;
  static ServicesRecord module;  // as the records of rate_parcel_with
  if (lookups.services(p.text(kShipped, 3).c_str(), &module) != Lookup::found) return;
  double cost = p.number(kCost);
  const FieldSlots& m = record_slots<kModuleNames>(module);
  for (int n = 0; n < 4; ++n)
    if (p.text(static_cast<ParcelField>(kServ1 + n), 1) == "Y" && m.text(kSrvUsed + n, 1, module.image) == "Y")
      cost += m.number(kSrvCost + n, module.image);
  const std::string used = m.text(kChrgUsed, 1, module.image);
  if (used == "Y" || used == "T") cost += p.number(kMcmCharge);
  p.put(kCost, amount_text(cost));
}

void add_service_costs(int field_count, const FieldDescriptor* fields, char* image) {
  add_service_costs_with(file_lookups(), field_count, fields, image);
}

void rate_parcel_with(const RatingLookups& lookups, int field_count,
                      const FieldDescriptor* fields, char* image) {
  const Parcel p(field_count, fields, image);
  const int weight = read_number(p.text(kWeight, 253)).integer;
  if (weight <= 0) {
    zero_rated(p);
    return;
  }
  const double charges = p.number(kCharges), dv = p.number(kDvCharge),
               ct = p.number(kCtCharge), aod = p.number(kAodCharge),
               cod = p.number(kCodCharge);
  p.put(kTCharges, amount_text(charges + dv + ct + aod + cod));

  const std::string code = p.text(kShipped, 3);
  const std::string zone = zone_key(p.text(kZone, 4).c_str());
  // Kept between calls: an audit rates many parcels, and a carrier record
  // with its field list is large to set up each time (every look-up blanks
  // the record it fills).
  static CarrierRecord carrier;
  static ZoneRecord zone_record;
  static PriceRecord price;
  if (lookups.carrier(code.c_str(), &carrier) != Lookup::found || carrier.blank_start(2) ||
      lookups.zone(code.c_str(), zone.c_str(), &zone_record) != Lookup::found ||
      zone_record.blank_start(4)) {
    zero_rated(p);
    return;
  }
  const ZoneRules rules = zone_rules(zone_record);
  const int priced = priced_weight(weight, p.text(kOversize, 1) == "Y", rules);
  if (lookups.price(code.c_str(), zone.c_str(), priced, &price) != Lookup::found ||
      price.blank_start(4)) {
    zero_rated(p);
    return;
  }
  const FieldSlots& c = record_slots<kCarrierNames>(carrier);
  const bool intra = is_intrastate(rules, p.text(kState, 2), c.text(kSState, 2, carrier.image), true);
  if (weight > (intra ? rules.max_intra : rules.max_inter)) {
    zero_rated(p);
    return;
  }

  p.put(kCost, amount_text(record_slots<kPriceNames>(price).number(intra ? kIPriceCost : kPriceCost, price.image)));
  add_service_costs_with(lookups, field_count, fields, image);
  const double cost = p.number(kCost);

  // The carrier's declared-value cost in the proportion of the parcel's
  // charge to the carrier's rate; a rate of 0 (changed after entry) gives 0.
  const double carrier_dv = c.number(kCarrierDvCharge, carrier.image);
  const double dv_cost =
      dv > 0 && carrier_dv != 0 ? dv / carrier_dv * c.number(kCarrierDvCost, carrier.image) : 0.0;
  const double ct_cost = ct > 0 ? c.number(kCarrierCtCost, carrier.image) : 0.0;
  const double aod_cost = aod > 0 ? c.number(kCarrierAodCost, carrier.image) : 0.0;
  const double cod_cost = cod > 0 ? c.number(kCarrierCodCost, carrier.image) : 0.0;
  p.put(kDvCost, dv > 0 ? amount_text(dv_cost) : "0.00");
  p.put(kCtCost, ct > 0 ? amount_text(ct_cost) : "0.00");
  p.put(kAodCost, aod > 0 ? amount_text(aod_cost) : "0.00");
  p.put(kCodCost, cod > 0 ? amount_text(cod_cost) : "0.00");
  p.put(kTCost, amount_text(cost + dv_cost + ct_cost + aod_cost + cod_cost));
}

void rate_parcel(int field_count, const FieldDescriptor* fields, char* image) {
  rate_parcel_with(file_lookups(), field_count, fields, image);
}

bool entry_charges_with(const RatingLookups& lookups, int field_count, const FieldDescriptor* fields,
                        char* image, double* charges) {
  const Parcel p(field_count, fields, image);
  const int weight = read_number(p.text(kWeight, 253)).integer;
  if (weight <= 0) {
    *charges = 0;
    return true;
  }
  const std::string code = p.text(kShipped, 3);
  const std::string zone = zone_key(p.text(kZone, 4).c_str());
  static CarrierRecord carrier;
  static ZoneRecord zone_record;
  static PriceRecord price;
  if (lookups.carrier(code.c_str(), &carrier) != Lookup::found || carrier.blank_start(2) ||
      lookups.zone(code.c_str(), zone.c_str(), &zone_record) != Lookup::found || zone_record.blank_start(4))
    return false;
  const ZoneRules rules = zone_rules(zone_record);
  if (lookups.price(code.c_str(), zone.c_str(), priced_weight(weight, p.text(kOversize, 1) == "Y", rules),
                    &price) != Lookup::found ||
      price.blank_start(4))
    return false;
  // Intrastate as the entry form decides it, without asking for a carrier state.
  const bool intra = is_intrastate(rules, p.text(kState, 2),
                                   record_slots<kCarrierNames>(carrier).text(kSState, 2, carrier.image), false);
  double sum = record_slots<kPriceNames>(price).number(intra ? kIPrice : kPrice, price.image);
  static ServicesRecord module;
  const Lookup services = lookups.services(code.c_str(), &module);
  if (services == Lookup::found) {
    const FieldSlots& m = record_slots<kModuleNames>(module);
    for (int n = 0; n < 4; ++n)
      if (p.text(static_cast<ParcelField>(kServ1 + n), 1) == "Y" && m.text(kSrvUsed + n, 1, module.image) == "Y")
        sum += m.number(kSrvChrg + n, module.image);
    const std::string used = m.text(kChrgUsed, 1, module.image);
    if (used == "Y" || used == "C") sum += p.number(kMcmCharge);
  } else if (services != Lookup::not_found) {
    return false;
  }
  *charges = sum;
  return true;
}
