// The rating core and the rating of a saved parcel built on it.
#include "rating/rate.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dbase/number.h"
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

// The fields rating reads from the carrier, zone, price and module records.
enum CarrierField { kSState, kCarrierDvCharge, kCarrierDvCost, kCarrierCtCost, kCarrierAodCost, kCarrierCodCost };
constexpr const char* kCarrierNames[] = {"SSTATE", "DV_CHARGE", "DV_COST", "CT_COST", "AOD_COST", "COD_COST"};
enum ZoneField { kZoneZone, kIntrastate, kMaxIntra, kMaxInter, kMaxValue, kOversizeWt, kDvOk, kCtOk, kAodOk, kCodOk };
constexpr const char* kZoneNames[] = {"ZONE",       "INTRASTATE", "MAXINTRA", "MAXINTER", "MAXVALUE",
                                      "OVERSIZEWT", "DV_OK",      "CT_OK",    "AOD_OK",   "COD_OK"};
enum PriceField { kPrice, kIPrice, kPriceCost, kIPriceCost };
constexpr const char* kPriceNames[] = {"PRICE", "IPRICE", "COST", "ICOST"};
constexpr const char* kModuleNames[] = {"SRV1_USED", "SRV2_USED", "SRV3_USED", "SRV4_USED", "SRV1_COST",
                                        "SRV2_COST", "SRV3_COST", "SRV4_COST", "CHRG_USED", "SRV1_CHRG",
                                        "SRV2_CHRG", "SRV3_CHRG", "SRV4_CHRG"};
enum ModuleField { kSrvUsed = 0, kSrvCost = 4, kChrgUsed = 8, kSrvChrg = 9 };

template <size_t N>
FieldSlots slots_of(const char* const (&names)[N]) {
  return FieldSlots(names, static_cast<int>(N));
}

ZoneRules rules_of(const FieldSlots& z, const ZoneRecord& zone) {
  const auto yes = [&](ZoneField f) { return z.view(f, 1, zone.image) == "Y"; };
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

constexpr ParcelField kRatedFields[] = {kTCharges, kCost, kDvCost, kCtCost, kAodCost, kCodCost, kTCost};

// What rating reads from a record, kept for the next parcels that get the
// same record.  A numbered field list never changes (rating/rating.h), so
// the same list and the same bytes give the same values; a record with any
// other list is read every time.  Values are kept by record number, one
// to a place of `Places`, and found again only with the very same bytes.
template <size_t N, typename T, size_t Places>
class RecordMemo {
 public:
  template <typename Read>
  const T& get(const RatingRecord<N>& r, Read read) {
    if (r.list_id == 0) return read_value_ = read();
    // Made on first use: rating with tables opened for each parcel (the
    // records of no numbered list) never needs the room.
    if (entries_.empty()) entries_.resize(Places);
    // Records of the same number in the tables of other carriers go to
    // other places.
    Entry& e = entries_[(r.record + r.list_id * 0x9E3779B1u) % Places];
    if (r.list_id != e.list_id || std::memcmp(r.image, e.image, N) != 0) {
      e.value = read();
      e.list_id = r.list_id;
      std::memcpy(e.image, r.image, N);
    }
    return e.value;
  }

 private:
  struct Entry {
    uint64_t list_id = 0;
    char image[N] = {};
    T value{};
  };
  std::vector<Entry> entries_;
  T read_value_{};
};

// The carrier's state and its service costs and rates.
struct CarrierValues {
  std::string state;  // SSTATE as read (at most 2 characters)
  double dv_charge = 0, dv_cost = 0, ct_cost = 0, aod_cost = 0, cod_cost = 0;
};
// The four amounts of a price record.
struct PriceValues {
  double price = 0, iprice = 0, cost = 0, icost = 0;
};

}  // namespace

struct RatingWork::Parts {
  RateResult result;
  // The parcel and look-ups `result` is for: the same parcel rated again
  // at once (the audit checks both its costs and its charges) is answered
  // from it.
  const RatingLookups* last_lookups = nullptr;
  ParcelInput last;
  ServicesRecord module;
  FieldSlots parcel = slots_of(kParcelNames);
  FieldSlots carrier = slots_of(kCarrierNames);
  FieldSlots zone = slots_of(kZoneNames);
  FieldSlots price = slots_of(kPriceNames);
  FieldSlots services = slots_of(kModuleNames);
  // Room for the records of a few carriers' zones and prices.
  RecordMemo<kZoneRecordSize, ZoneRules, 64> rules;
  RecordMemo<kCarrierRecordSize, CarrierValues, 16> carrier_values;
  RecordMemo<kPriceRecordSize, PriceValues, 4096> price_values;
};

RatingWork::RatingWork() : parts_(std::make_unique<Parts>()) {}
RatingWork::~RatingWork() = default;

namespace {

// The parcel record image with the places of rating's fields in its list.
struct Parcel {
  const FieldSlots& slots;
  char* image;

  Parcel(FieldSlots& s, int count, const FieldDescriptor* fields, char* image_) : slots(s), image(image_) {
    s.resolve(count, fields);
  }
  std::string text(ParcelField id, int width) const { return slots.text(id, width, image); }
  std::string_view view(ParcelField id, int width) const { return slots.view(id, width, image); }
  bool yes(ParcelField id) const { return view(id, 1) == "Y"; }
  double number(ParcelField id) const { return slots.number(id, image); }
  // True when the value was stored (or the parcel has no such field).
  bool put(ParcelField id, const char* value) const { return slots.put(id, value, image) == 0; }
  bool put_amount(ParcelField id, double value) const { return slots.put_amount(id, value, image) == 0; }
  // The stored billable weight.
  int weight() const { return read_number(view(kWeight, 253)).integer; }
};

void zero_rated(const Parcel& p) {
  for (ParcelField f : kRatedFields) p.put(f, "0.00");
}

// The parcel as the rating core takes it, at its stored billable weight.
ParcelInput input_of(const Parcel& p, int weight) {
  ParcelInput in;
  in.carrier = p.view(kShipped, 3);
  in.zone = p.view(kZone, 4);
  in.state = p.view(kState, 2);
  in.weight = weight;
  in.oversize = p.yes(kOversize);
  return in;
}

// `sum` with what the module adds for the parcel's chosen services: each
// offered and chosen service's `per_service` field (its charge or cost),
// and the parcel's MCM_CHARGE when CHRG_USED is one of `amount_kinds`.
double module_sum(double sum, const Parcel& p, FieldSlots& m, const ServicesRecord& module, int per_service,
                  const char* amount_kinds) {
  m.resolve(module);
  for (int n = 0; n < 4; ++n)
    if (p.yes(static_cast<ParcelField>(kServ1 + n)) && m.view(kSrvUsed + n, 1, module.image) == "Y")
      sum += m.number(per_service + n, module.image);
  const std::string_view used = m.view(kChrgUsed, 1, module.image);
  if (used.size() == 1 && std::strchr(amount_kinds, used[0]) != nullptr) sum += p.number(kMcmCharge);
  return sum;
}

}  // namespace

int billable_weight(const std::string& typed) {
  if (!typed.empty() && (typed[0] == 'L' || typed[0] == 'l')) return 1;
  if (typed.empty()) return 0;
  const FieldNumber n = read_number(typed);
  if (!n.whole(typed)) return -1;
  const double pounds = n.value + 0.9999;
  if (!(pounds >= 1.0)) return 0;
  if (pounds >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(pounds);
}

ZoneRules zone_rules(const ZoneRecord& zone) {
  FieldSlots z = slots_of(kZoneNames);
  z.resolve(zone);
  return rules_of(z, zone);
}

namespace {

const CarrierValues& carrier_values(RatingWork::Parts& w, const CarrierRecord& carrier) {
  w.carrier.resolve(carrier);
  return w.carrier_values.get(carrier, [&] {
    const FieldSlots& c = w.carrier;
    CarrierValues v;
    v.state = c.text(kSState, 2, carrier.image);
    v.dv_charge = c.number(kCarrierDvCharge, carrier.image);
    v.dv_cost = c.number(kCarrierDvCost, carrier.image);
    v.ct_cost = c.number(kCarrierCtCost, carrier.image);
    v.aod_cost = c.number(kCarrierAodCost, carrier.image);
    v.cod_cost = c.number(kCarrierCodCost, carrier.image);
    return v;
  });
}

// The states compared as their first two characters, blank-padded (up to
// a NUL, as fixed_text reads them).
bool same_state(const std::string& a, const std::string& b) {
  const auto at = [](const std::string& s, size_t i) {
    return i < s.size() && s.find('\0') > i ? s[i] : ' ';
  };
  return at(a, 0) == at(b, 0) && at(a, 1) == at(b, 1);
}

bool same_parcel(const ParcelInput& a, const ParcelInput& b) {
  return a.weight == b.weight && a.oversize == b.oversize && a.propose_zone == b.propose_zone &&
         a.carrier == b.carrier && a.zone == b.zone && a.zip == b.zip && a.state == b.state;
}

}  // namespace

const RateResult& rate(const RatingLookups& lookups, const ParcelInput& in, RatingWork& work) {
  RatingWork::Parts& w = work.parts();
  RateResult& r = w.result;
  if (w.last_lookups == &lookups && same_parcel(w.last, in)) return r;
  w.last_lookups = &lookups;
  w.last = in;
  r.status = RateStatus::ok;
  r.lookup = Lookup::found;
  r.rules = ZoneRules{};
  r.intrastate = r.cost_intrastate = r.cost_within_limit = r.price_found = false;
  r.limit = r.priced_weight = 0;
  r.charge = r.cost = 0;
  r.zone.clear();
  r.zone_record.blank();
  r.price.blank();
  const auto refuse = [&r](RateStatus status, Lookup lookup) -> const RateResult& {
    r.status = status;
    r.lookup = lookup;
    return r;
  };

  // Carrier codes have three characters; a longer one is no carrier (the
  // look-up would find the carrier of its first three).
  const char* code = in.carrier.c_str();
  Lookup found = Lookup::not_found;
  if (in.carrier.size() <= 3) {
    found = lookups.carrier(code, &r.carrier);
  } else {
    r.carrier.blank();
    r.carrier.clear_fields();
  }
  if (found != Lookup::found || r.carrier.blank_start(2)) return refuse(RateStatus::carrier_missing, found);

  std::string zone = in.zone;
  if (in.propose_zone) {
    found = lookups.zip_zone(code, in.zip.c_str(), &r.zone_record);
    if (found != Lookup::found || r.zone_record.blank_start(4)) return refuse(RateStatus::zip_zone_missing, found);
    w.zone.resolve(r.zone_record);
    zone = w.zone.text(kZoneZone, 4, r.zone_record.image);
  }
  r.zone = zone_key(zone.c_str());
  found = lookups.zone(code, r.zone.c_str(), &r.zone_record);
  if (found != Lookup::found || r.zone_record.blank_start(4)) return refuse(RateStatus::zone_missing, found);
  w.zone.resolve(r.zone_record);
  r.rules = w.rules.get(r.zone_record, [&] { return rules_of(w.zone, r.zone_record); });

  const std::string& carrier_state = carrier_values(w, r.carrier).state;
  r.intrastate = r.rules.intrastate_prices && same_state(in.state, carrier_state);
  r.cost_intrastate = r.intrastate && !carrier_state.empty();
  r.limit = r.intrastate ? r.rules.max_intra : r.rules.max_inter;
  r.cost_within_limit = in.weight <= (r.cost_intrastate ? r.rules.max_intra : r.rules.max_inter);
  r.priced_weight = priced_weight(in.weight, in.oversize, r.rules);
  if (in.weight > r.limit) r.status = RateStatus::too_much_weight;
  if (in.weight <= 0) return r.status == RateStatus::ok ? refuse(RateStatus::no_weight, Lookup::found) : r;

  found = lookups.price(code, r.zone.c_str(), r.priced_weight, &r.price);
  r.price_found = found == Lookup::found && !r.price.blank_start(4);
  if (!r.price_found) return r.status == RateStatus::ok ? refuse(RateStatus::price_missing, found) : r;
  w.price.resolve(r.price);
  const PriceValues& price = w.price_values.get(r.price, [&] {
    const FieldSlots& f = w.price;
    return PriceValues{f.number(kPrice, r.price.image), f.number(kIPrice, r.price.image),
                       f.number(kPriceCost, r.price.image), f.number(kIPriceCost, r.price.image)};
  });
  r.charge = r.intrastate ? price.iprice : price.price;
  r.cost = r.cost_intrastate ? price.icost : price.cost;
  return r;
}

RateResult rate(const RatingLookups& lookups, const ParcelInput& parcel) {
  RatingWork work;
  return rate(lookups, parcel, work);
}

const char* rate_message(const RateResult& r, bool blank_as_missing) {
  const Lookup l = blank_as_missing && r.lookup == Lookup::found ? Lookup::not_found : r.lookup;
  switch (r.status) {
    case RateStatus::ok:
    case RateStatus::no_weight: return nullptr;
    case RateStatus::carrier_missing: return lookup_message(RatingTable::carrier, l);
    case RateStatus::zip_zone_missing: return lookup_message(RatingTable::zip_zone, l);
    case RateStatus::zone_missing: return lookup_message(RatingTable::zone, l);
    case RateStatus::too_much_weight: return "Too Much Weight";
    case RateStatus::price_missing: return lookup_message(RatingTable::price, l);
  }
  return nullptr;
}

CarrierProposal propose_carrier(const RatingLookups& lookups, const std::string& zip,
                                const std::string& default_carrier) {
  ZipCarrierRecord zc;
  CarrierProposal p;
  p.lookup = lookups.zip_carrier(zip.c_str(), &zc);
  if (p.lookup == Lookup::found) p.carrier = record_text(zc, "SHIPPED", 3);
  if (p.lookup == Lookup::not_found) p.carrier = default_carrier;
  return p;
}

namespace {

// The steps of rating a saved parcel and of its entry charges, on a parcel
// whose fields are found.

bool add_service_costs_at(const RatingLookups& lookups, RatingWork::Parts& w, const Parcel& p) {
  // A parcel without chosen services or amount gets nothing from the module.
  bool chosen = p.number(kMcmCharge) != 0;
  for (int n = 0; n < 4 && !chosen; ++n) chosen = p.yes(static_cast<ParcelField>(kServ1 + n));
  if (!chosen) return true;
  ServicesRecord& module = w.module;
  if (lookups.services(p.text(kShipped, 3).c_str(), &module) != Lookup::found) return true;
  const double cost = module_sum(p.number(kCost), p, w.services, module, kSrvCost, "YT");
  return p.put_amount(kCost, cost);
}

// `in`: the parcel as input_of gives it, for a weight above 0.
void rate_parcel_at(const RatingLookups& lookups, RatingWork& work, const Parcel& p, const ParcelInput* in) {
  RatingWork::Parts& w = work.parts();
  if (in == nullptr) {
    zero_rated(p);
    return;
  }
  const double charges = p.number(kCharges), dv = p.number(kDvCharge),
               ct = p.number(kCtCharge), aod = p.number(kAodCharge),
               cod = p.number(kCodCharge);
  // A total or cost too wide for its field (damaged charges or tables)
  // would leave what the field held before: such a parcel is rated 0.00.
  bool stored = p.put_amount(kTCharges, charges + dv + ct + aod + cod);

  const RateResult& r = rate(lookups, *in, work);
  // The charges were worked out at entry; what counts here is that the
  // parcel's carrier, zone and price are there and its weight is within
  // the limit of its cost.
  const bool rated = (r.status == RateStatus::ok || r.status == RateStatus::too_much_weight) && r.price_found &&
                     r.cost_within_limit;
  if (!rated) {
    zero_rated(p);
    return;
  }

  stored = p.put_amount(kCost, r.cost) && stored;
  stored = add_service_costs_at(lookups, w, p) && stored;
  const double cost = p.number(kCost);

  // The carrier's declared-value cost in the proportion of the parcel's
  // charge to the carrier's rate; a rate of 0 (changed after entry) gives 0.
  const CarrierValues& c = carrier_values(w, r.carrier);
  const double dv_cost = dv > 0 && c.dv_charge != 0 ? dv / c.dv_charge * c.dv_cost : 0.0;
  const double ct_cost = ct > 0 ? c.ct_cost : 0.0;
  const double aod_cost = aod > 0 ? c.aod_cost : 0.0;
  const double cod_cost = cod > 0 ? c.cod_cost : 0.0;
  stored = (dv > 0 ? p.put_amount(kDvCost, dv_cost) : p.put(kDvCost, "0.00")) && stored;
  stored = (ct > 0 ? p.put_amount(kCtCost, ct_cost) : p.put(kCtCost, "0.00")) && stored;
  stored = (aod > 0 ? p.put_amount(kAodCost, aod_cost) : p.put(kAodCost, "0.00")) && stored;
  stored = (cod > 0 ? p.put_amount(kCodCost, cod_cost) : p.put(kCodCost, "0.00")) && stored;
  stored = p.put_amount(kTCost, cost + dv_cost + ct_cost + aod_cost + cod_cost) && stored;
  if (!stored) zero_rated(p);
}

// `in` as for rate_parcel_at.
bool entry_charges_at(const RatingLookups& lookups, RatingWork& work, const Parcel& p, const ParcelInput* in,
                      double* charges) {
  RatingWork::Parts& w = work.parts();
  *charges = 0;
  if (in == nullptr) return true;
  const RateResult& r = rate(lookups, *in, work);
  if (r.status != RateStatus::ok) return false;
  double sum = r.charge;
  ServicesRecord& module = w.module;
  const Lookup services = lookups.services(in->carrier.c_str(), &module);
  if (services == Lookup::found)
    sum = module_sum(sum, p, w.services, module, kSrvChrg, "YC");
  else if (services != Lookup::not_found)
    return false;
  *charges = sum;
  return true;
}

}  // namespace

bool add_service_costs_with(const RatingLookups& lookups, RatingWork& work, int field_count,
                            const FieldDescriptor* fields, char* image) {
  RatingWork::Parts& w = work.parts();
  return add_service_costs_at(lookups, w, Parcel(w.parcel, field_count, fields, image));
}

void add_service_costs(int field_count, const FieldDescriptor* fields, char* image) {
  RatingWork work;
  add_service_costs_with(file_lookups(), work, field_count, fields, image);
}

void rate_parcel_with(const RatingLookups& lookups, RatingWork& work, int field_count,
                      const FieldDescriptor* fields, char* image) {
  const Parcel p(work.parts().parcel, field_count, fields, image);
  const int weight = p.weight();
  const ParcelInput in = weight > 0 ? input_of(p, weight) : ParcelInput{};
  rate_parcel_at(lookups, work, p, weight > 0 ? &in : nullptr);
}

bool entry_charges_with(const RatingLookups& lookups, RatingWork& work, int field_count,
                        const FieldDescriptor* fields, char* image, double* charges) {
  const Parcel p(work.parts().parcel, field_count, fields, image);
  const int weight = p.weight();
  const ParcelInput in = weight > 0 ? input_of(p, weight) : ParcelInput{};
  return entry_charges_at(lookups, work, p, weight > 0 ? &in : nullptr, charges);
}

bool audit_parcel_with(const RatingLookups& lookups, RatingWork& work, int field_count,
                       const FieldDescriptor* fields, char* rated, double* billed) {
  // Rating writes none of the fields that the entry charges read, so both
  // read the one image.
  const Parcel p(work.parts().parcel, field_count, fields, rated);
  const int weight = p.weight();
  const ParcelInput in = weight > 0 ? input_of(p, weight) : ParcelInput{};
  rate_parcel_at(lookups, work, p, weight > 0 ? &in : nullptr);
  return entry_charges_at(lookups, work, p, weight > 0 ? &in : nullptr, billed);
}

void rate_parcel_with(const RatingLookups& lookups, int field_count, const FieldDescriptor* fields, char* image) {
  RatingWork work;
  rate_parcel_with(lookups, work, field_count, fields, image);
}

void rate_parcel(int field_count, const FieldDescriptor* fields, char* image) {
  rate_parcel_with(file_lookups(), field_count, fields, image);
}
