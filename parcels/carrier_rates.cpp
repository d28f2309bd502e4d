// The rates box of parcel entry.
#include "parcels/carrier_rates.h"

#include <cstdio>

#include "rating/rate.h"
#include "screen/screen.h"

namespace {

// Inside the entry form's 58 columns, so that redrawing the form clears it.
constexpr int kBoxRow = 2, kBoxCol = 4;
constexpr int kLineWidth = 46;
constexpr int kBoxCols = kLineWidth + 4;
// The box stays on the screen above the help line.
constexpr size_t kMostCarriers = 19;

}  // namespace

std::string rate_line(const CarrierQuote& q) {
  char line[128];
  if (q.rated) {
    const char* marks = q.proposed && q.cheapest ? "proposed cheapest"
                        : q.proposed             ? "proposed"
                        : q.cheapest             ? "cheapest"
                                                 : "";
    std::snprintf(line, sizeof line, "%-3.3s %4.4s %8.2f %8.2f  %-*s", q.carrier.c_str(), q.zone.c_str(), q.charge,
                  q.cost, kLineWidth - 27, marks);
  } else {
    std::snprintf(line, sizeof line, "%-3.3s %4.4s  %-*.*s", q.carrier.c_str(), q.zone.c_str(), kLineWidth - 10,
                  kLineWidth - 10, q.refusal.c_str());
  }
  std::string s(line);
  s.resize(kLineWidth, ' ');
  return s;
}

int pick_carrier_rate(const QuoteParcel& parcel, const std::string& proposed, RatePick* pick) {
  std::vector<std::string> codes;
  const Lookup listed = carrier_codes(&codes);
  if (listed != Lookup::found) {
    message_box(lookup_message(RatingTable::carrier, listed));
    return 0;
  }
  if (codes.empty()) {
    message_box("Carrier Not Found");
    return 0;
  }
  // Codes past the nineteenth are dropped before quoting, so no quote is asked for a carrier that
  // the box could not show.
  if (codes.size() > kMostCarriers) codes.resize(kMostCarriers);
  const std::vector<CarrierQuote> quotes = quote_carriers(file_lookups(), codes, parcel, proposed);
  std::vector<std::string> lines;
  std::vector<const char*> options;
  for (const CarrierQuote& q : quotes) lines.push_back(rate_line(q));
  // A second loop, because the options point into the strings of lines: growing that vector could
  // move the strings and leave earlier pointers dangling.
  for (const std::string& l : lines) options.push_back(l.c_str());

  char title[64], heading[64];
  std::snprintf(title, sizeof title, "Rates, %d lbs to %.10s", parcel.weight, parcel.zip.c_str());
  std::snprintf(heading, sizeof heading, "%-3s %4s %8s %8s", "CAR", "ZONE", "CHARGE", "COST");
  for (;;) {
    const int choice = menu_box(options.data(), static_cast<int>(options.size()) - 1, title, kBoxRow, kBoxCol,
                                kBoxCols, heading);
    // quotes, lines and options run in step, so the choice indexes quotes directly; anything
    // outside that range leaves with pick untouched.
    if (choice < 0 || choice >= static_cast<int>(quotes.size())) return 0;
    const CarrierQuote& q = quotes[static_cast<size_t>(choice)];
    if (!q.rated) {
      beep();  // a carrier that cannot carry the parcel is not picked
      continue;
    }
    pick->carrier = q.carrier;
    pick->zone = q.zone;
    return 1;
  }
}
