// Arbitrary bytes read as a typed tracking number against every scheme,
// and as account, service and serial of a number composed for each.
#include <cstdint>
#include <string>

#include "tracking/tracking.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TrkRules rules;
  static const int loaded = trk_load(rules);
  if (loaded != kTrkOk) __builtin_trap();
  const std::string text(reinterpret_cast<const char*>(data), size);
  TrkMatch match;
  const int rc = trk_classify(rules, text, match);
  // A number said to be valid is valid under its own scheme too.
  if (rc == kTrkOk && (!match.scheme || trk_check(*match.scheme, text, match) != kTrkOk)) __builtin_trap();
  match.url();
  for (const auto& part : match.parts) match.part_name(part.first);

  const size_t cut = text.find('|');
  const std::string account = text.substr(0, cut == std::string::npos ? text.size() : cut);
  const std::string service = cut == std::string::npos ? "" : text.substr(cut + 1, 2);
  unsigned long long serial = 0;
  for (uint8_t b : text) serial = serial * 31 + b;
  for (const TrkScheme& scheme : rules.schemes) {
    std::string number;
    if (trk_compose(scheme, account, service, serial % 100000000ull, number) == kTrkOk &&
        trk_check(scheme, number, match) != kTrkOk)
      __builtin_trap();  // a composed number always passes its scheme's check
  }
  return 0;
}
