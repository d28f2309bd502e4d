// What one parcel would be charged and cost with every carrier: each carrier
// rated by the rating core at the zone its ZIP-to-zone table gives, the
// carrier proposed for the ZIP and the cheapest one marked.  vokrate's quote
// and the rates box of parcel entry show these.  Nothing here draws.
#pragma once

#include <string>
#include <vector>

#include "rating/rating.h"

struct QuoteParcel {
  std::string zip;
  std::string state;  // the consignee's state, for intrastate prices
  int weight = 0;     // billable pounds; 0 or less is charged nothing
  bool oversize = false;
};

struct CarrierQuote {
  std::string carrier;
  std::string zone;      // the zone rated, without blanks; empty when the carrier or its ZIP zone is missing
  bool rated = false;    // charge and cost hold; otherwise `refusal` says why
  std::string refusal;   // "Zone Not Found", "Too Much Weight" ...
  double charge = 0, cost = 0;
  bool proposed = false; // the carrier parcel entry proposes for the ZIP
  bool cheapest = false; // the lowest charge of the rated ones (the first of equals)
};

// The carrier codes of VOKCAR.DBF in key order, void carriers left out.
// found, or no_table / no_index (lookup_message names the file).
Lookup carrier_codes(std::vector<std::string>* codes);

// Quotes the carriers of `codes` in their order; `proposed` is the carrier
// proposed for the ZIP (empty: none).
std::vector<CarrierQuote> quote_carriers(const RatingLookups& lookups, const std::vector<std::string>& codes,
                                         const QuoteParcel& parcel, const std::string& proposed);
