// The rates of every carrier at the carrier field of parcel entry: a box
// over the form with the zone, charge and cost of each carrier for the
// parcel as entered so far, the proposed and the cheapest one marked and
// refusals shown with their message.  The operator picks a rated carrier
// with the bar (or its first letter) and Enter, or leaves with Escape.
#pragma once

#include <string>
#include <vector>

#include "rating/quote.h"

struct RatePick {
  std::string carrier;
  std::string zone;  // without blanks
};

// Quotes every carrier of VOKCAR for `parcel` and shows the box.  1 with
// the carrier picked; 0 when left with Escape or a function key, or when
// the carrier table cannot be read (its message shown).
int pick_carrier_rate(const QuoteParcel& parcel, const std::string& proposed, RatePick* pick);

// One line of the box, all of one width.
std::string rate_line(const CarrierQuote& quote);
