// The rating core: what one parcel is charged and costs with one carrier,
// from the carrier's tables, with a status code for each refusal.  Parcel
// entry, the rating of a saved parcel, the day end's manifest and vokrate
// all rate through here, so they agree on zone, charge, cost and limits.
// Nothing here draws or shows a message; callers turn a status into one.
#pragma once

#include <memory>
#include <string>

#include "rating/rating.h"

// A typed weight in whole billable pounds: a text beginning with L (a
// letter) weighs 1, an empty text 0, a plain decimal number is rounded up
// (the number plus 0.9999, cut to whole pounds; 0 when negative).  -1: the
// text is no weight.
int billable_weight(const std::string& typed);

// The parcel as rating sees it.
struct ParcelInput {
  std::string carrier;        // carrier code
  std::string zone;           // the parcel's zone (not used when propose_zone)
  bool propose_zone = false;  // take the zone the carrier's ZIP-to-zone table gives the ZIP
  std::string zip;
  std::string state;          // the consignee's state
  int weight = 0;             // billable pounds
  bool oversize = false;
};

enum class RateStatus {
  ok,
  no_weight,         // 0 pounds or less: no price, nothing is charged
  carrier_missing,   // `lookup` says why, for each *_missing
  zip_zone_missing,
  zone_missing,
  too_much_weight,   // over the zone's limit that applies
  price_missing,
};

struct RateResult {
  RateStatus status = RateStatus::ok;
  // The result of the look-up that failed; found for a record that was
  // read but is blank, which counts as missing without a message.
  Lookup lookup = Lookup::found;
  std::string zone;  // the zone rated, right-justified in 4
  CarrierRecord carrier;
  ZoneRecord zone_record;
  PriceRecord price;
  ZoneRules rules;
  // The price and the weight limit are intrastate when the zone has
  // intrastate prices and the parcel's state is the carrier's (both
  // characters, so a blank state matches a blank SSTATE).  The cost is
  // intrastate only with a carrier state that is not blank.
  bool intrastate = false;
  bool cost_intrastate = false;
  int limit = 0;                   // MAXINTRA or MAXINTER for the price
  bool cost_within_limit = false;  // the weight is within the cost's limit
  int priced_weight = 0;           // the weight, or the zone's oversize weight
  bool price_found = false;        // also looked up over the price's limit
  double charge = 0;               // PRICE or IPRICE
  double cost = 0;                 // COST or ICOST
};

// What rating keeps from one parcel to the next: the result with its
// records and where the fields of each record lie, so that rating many
// parcels sets nothing up twice.  The caller owns one, for a run over
// tables that do not change meanwhile: the same parcel rated twice in a
// row with the same look-ups gets the result of the first time.
class RatingWork {
 public:
  RatingWork();
  ~RatingWork();
  RatingWork(const RatingWork&) = delete;
  RatingWork& operator=(const RatingWork&) = delete;

  struct Parts;
  Parts& parts() { return *parts_; }

 private:
  std::unique_ptr<Parts> parts_;
};

// Rates a parcel: carrier, zone (proposed or given), the zone's rules and
// limits, the price.  The steps run in that order and stop at the first
// refusal, except that the price is still looked up over the limit.
const RateResult& rate(const RatingLookups& lookups, const ParcelInput& parcel, RatingWork& work);
RateResult rate(const RatingLookups& lookups, const ParcelInput& parcel);

// The message of a refusal ("Carrier Not Found", "Cannot Open Zone File",
// "Too Much Weight" ...); nullptr for ok and no_weight, and for a blank
// record that was read unless `blank_as_missing`.
const char* rate_message(const RateResult& result, bool blank_as_missing = false);

// The carrier proposed for a ZIP: the one VOKZC gives its first three
// characters, else the default carrier; none when VOKZC cannot be read.
// `lookup` is VOKZC's result.
struct CarrierProposal {
  std::string carrier;
  Lookup lookup = Lookup::found;
};
CarrierProposal propose_carrier(const RatingLookups& lookups, const std::string& zip,
                                const std::string& default_carrier);

// rate_parcel and add_service_costs with the look-ups and the work given.
void rate_parcel_with(const RatingLookups& lookups, RatingWork& work, int field_count,
                      const FieldDescriptor* fields, char* image);
// add_service_costs_with gives false when the new COST is too wide to store.
bool add_service_costs_with(const RatingLookups& lookups, RatingWork& work, int field_count,
                            const FieldDescriptor* fields, char* image);

// The CHARGES parcel entry bills for a parcel as it stands: the zone price
// of its weight plus the carrier-module services and amount it has chosen
// (0 for a parcel without weight).  False when its carrier, zone, price or
// module table cannot be read, or its weight is over the zone's limit.
bool entry_charges_with(const RatingLookups& lookups, RatingWork& work, int field_count,
                        const FieldDescriptor* fields, char* image, double* charges);
// What the audit checks of a parcel, from one reading of it: `image` (a
// copy of the stored parcel) is rated as rate_parcel_with rates it, and
// `billed` and the result are entry_charges_with's on the parcel as stored.
bool audit_parcel_with(const RatingLookups& lookups, RatingWork& work, int field_count,
                       const FieldDescriptor* fields, char* image, double* billed);
