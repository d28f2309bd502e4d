// The zone marker, the zone shortcuts of the zone field and the COD amount
// choices: the rules of parcel entry that need no table.
#include "rating/rating.h"
#include "rating/rating_text.h"

namespace {

constexpr int kKeyF9 = 0xC3;

bool is_letter_marker(const std::string& m) { return m == "R" || m == "T" || m == "RT"; }

}  // namespace

// Only a bare marker counts: " rt " gives "RT", while "R5" gives an empty string because the whole
// trimmed text is compared. A null zone is treated as empty.
std::string zone_marker_of(const char* zone) {
  const std::string z = upper_text(trimmed(zone ? zone : ""));
  return is_letter_marker(z) ? z : "";
}

std::string apply_zone_marker(const std::string& marker, const std::string& proposal) {
  const std::string m = trimmed(marker);
  if (m.empty()) return proposal;
  if (is_letter_marker(upper_text(m))) {
    const std::string p = trimmed(proposal);
    // The marker is joined only to a single digit from 2 to 8: "r" with " 5 " gives "R5". With
    // "12" the proposal comes back unchanged and the marker is dropped.
    if (p.size() == 1 && p[0] >= '2' && p[0] <= '8') return upper_text(m) + p;
    return proposal;
  }
  // Any other text stands as the zone itself and replaces the proposal.
  return m;
}

// Returns 0 with the new zone in *zone, or 1 with *zone untouched when the input is no shortcut.
int zone_shortcut(int key, const char* typed, const char* proposal, std::string* zone) {
  const std::string p = trimmed(proposal ? proposal : "");
  const std::string t = typed ? typed : "";
  const std::string u = upper_text(trimmed(t));
  std::string z;
  if (key == kKeyF9) {
    if (p.size() != 1) return 1;
    z = "R" + p;
  } else if (key != 0 || t.empty() || t[0] == ' ') {
    return 1;
  } else if (u == "T" && p.size() == 1) {
    z = "T" + p;
  } else if (u == "RT" && p.size() == 1) {
    z = "RT" + p;
  } else if (u == "RT" && p.size() == 2) {
    // The proposal's first character gives way to the new marker: "R5" becomes "RT5".
    z = "RT" + p.substr(1);
  } else if (u == "R" && p.size() == 1) {
    z = "R" + p;
  } else {
    z = t;
  }
  *zone = zone_key(upper_text(z).c_str());
  return 0;
}

double cod_amount_choice(int choice, double amount, double running_total, double handling) {
  switch (choice) {
    case kShippingAmount: return running_total + amount;
    case kHandlingAmount: return handling + amount;
    case kAllAmount: return running_total + handling + amount;
    default: return amount;
  }
}
