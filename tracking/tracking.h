// Tracking numbers: which courier and scheme a number belongs to, whether
// its check digit holds, its named parts, and new numbers of a scheme built
// from a shipper account, a service code and a package serial.
//
// The rules are the courier definitions kept in tracking/data (one JSON file
// per courier: a pattern with named groups, the check-digit algorithm and
// its parameters, test numbers), built into the library and read once by
// trk_load.  Nothing here draws or prints; every operation returns a small
// result code.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Result codes of the tracking library.
enum TrkResult : int {
  kTrkOk = 0,
  kTrkBadData = 1,       // a definition file is not valid JSON or lacks a part
  kTrkBadPattern = 2,    // a pattern of the definitions does not compile
  kTrkNoMatch = 3,       // the number is of no known scheme (or not of this one)
  kTrkBadCheckDigit = 4, // the number has the scheme's form but its check fails
  kTrkNoScheme = 5,      // no scheme of that name
  kTrkCannotCompose = 6, // account, service and serial make no number of the scheme
  kTrkTooLong = 7,       // the number is longer than any scheme allows
};

// Check-digit algorithms the definitions name.
enum class TrkAlgorithm {
  none,         // the scheme has no check digit
  mod10,        // weighted sum of the digits, complement of its last digit
  mod7,         // the serial as a number, modulo 7
  s10,          // weights 8,6,4,2,3,5,9,7 modulo 11, with 1 -> 0 and 0 -> 5
  sum_product,  // weighted sum modulo a first, then a second modulus
};

struct TrkChecksum {
  TrkAlgorithm algorithm = TrkAlgorithm::none;
  int evens_multiplier = 1;  // mod10: weight of the 1st, 3rd, ... character
  int odds_multiplier = 1;   // mod10: weight of the 2nd, 4th, ... character
  std::vector<int> weightings;  // sum_product
  int modulo1 = 1, modulo2 = 1; // sum_product
};

// One entry of a lookup of a named part: an exact text or a pattern, and the
// name it stands for.
struct TrkLookupEntry {
  std::string matches;       // exact text; empty when a pattern is given
  std::string pattern;       // pattern the part must match whole
  std::string name;          // what the part means (service name, courier)
};

struct TrkLookup {
  std::string name;          // "Service Type", "Courier", ...
  std::string group;         // the named group it reads
  std::vector<TrkLookupEntry> entries;
};

struct TrkCompiled;  // compiled patterns (PCRE2), owned by the scheme

struct TrkScheme {
  std::string courier;       // courier name, "UPS"
  std::string courier_code;  // "ups"
  std::string name;          // scheme name, "UPS", "FedEx Ground"
  std::string pattern;       // the whole pattern as the definitions give it
  TrkChecksum checksum;
  std::string prepend_if;    // serial pattern that asks for a prefix ...
  std::string prepend;       // ... and the prefix put before the serial
  std::vector<std::string> must_exist;  // lookups that must know the number's part
  std::string tracking_url;  // with %s for the number; may be empty
  std::vector<TrkLookup> lookups;
  std::vector<std::string> valid_tests, invalid_tests;
  std::shared_ptr<TrkCompiled> compiled;
};

struct TrkRules {
  std::vector<TrkScheme> schemes;
};

// What a number turned out to be.
struct TrkMatch {
  const TrkScheme* scheme = nullptr;  // null: of no known scheme
  bool valid = false;                 // check digit (and required lookups) hold
  std::string number;                 // the number without blanks
  std::map<std::string, std::string> parts;  // named groups, blanks removed
  // Name of a part from the scheme's lookup ("Service Type" of ServiceType),
  // empty when the scheme has none or the part is not listed.
  std::string part_name(const std::string& group) const;
  std::string part(const std::string& group) const;
  // The tracking address with the number in place of %s; empty when none.
  std::string url() const;
};

// Longest number taken, blanks included.
constexpr size_t kTrkMaxNumber = 80;

// Reads and compiles the built-in definitions.
int trk_load(TrkRules& rules);
// Reads and compiles definitions from JSON texts, one courier each.
int trk_load_texts(TrkRules& rules, const std::vector<std::string_view>& texts);

const TrkScheme* trk_find_scheme(const TrkRules& rules, std::string_view name);

// The number with every blank (space, tab) taken out.
std::string trk_strip(std::string_view number);

// The number read as one of the scheme: kTrkOk when it has the form and its
// check holds, kTrkBadCheckDigit when it has the form only, kTrkNoMatch when
// it has not.  The match is filled in for the first two.
int trk_check(const TrkScheme& scheme, std::string_view number, TrkMatch& match);

// The number read against every scheme: the first scheme under which it is
// valid, else the first whose form it has (valid false), else none.  Result
// as trk_check.
int trk_classify(const TrkRules& rules, std::string_view number, TrkMatch& match);

// Check digit of a serial (the SerialNumber part, before any prefix the
// scheme adds): 0 to 9, or -1 when the serial holds a character the
// algorithm cannot weigh.
int trk_check_digit(const TrkChecksum& sum, std::string_view serial);

// A new number of the scheme: its literal start, the shipper account, the
// service code, the package serial zero-padded to what the scheme leaves for
// it, and the check digit.  kTrkCannotCompose when no width fits.
int trk_compose(const TrkScheme& scheme, std::string_view account, std::string_view service,
                unsigned long long serial, std::string& number);
