// Tracking-number rules: definitions read from JSON, patterns compiled with
// PCRE2 (the definitions use named groups), the check-digit algorithms, and
// numbers composed for a shipper account.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "tracking/tracking.h"

#include <pcre2.h>

#include <nlohmann/json.hpp>

// Turns JSON courier definitions into schemes with compiled patterns, then checks, names and
// builds tracking numbers against them. Loading comes first: trk_load_texts has read_scheme copy
// the fields of each definition and compile its patterns last. trk_check does the central work: it
// strips blanks, splits the number into named groups, recomputes the check digit and consults the
// required lookups. trk_classify runs it over the schemes in load order, and trk_compose runs it
// on candidates it builds. A TrkMatch points at the scheme it was checked against, so it must not
// be used once the rules are reloaded or destroyed.
std::vector<std::string_view> trk_builtin_texts();

using nlohmann::json;

// Owns the compiled patterns of one scheme. Copying is deleted because two copies would free the
// same codes; a scheme holds this object through a shared pointer instead. The destructor needs no
// null tests, since pcre2_code_free ignores null.
struct TrkCompiled {
  pcre2_code* number = nullptr;
  pcre2_code* prepend_if = nullptr;
  // One pattern per lookup entry that gives a pattern (null otherwise).
  std::vector<std::vector<pcre2_code*>> lookups;

  TrkCompiled() = default;
  TrkCompiled(const TrkCompiled&) = delete;
  TrkCompiled& operator=(const TrkCompiled&) = delete;
  ~TrkCompiled() {
    pcre2_code_free(number);
    pcre2_code_free(prepend_if);
    for (auto& list : lookups)
      for (pcre2_code* p : list) pcre2_code_free(p);
  }
};

namespace {

// Returns null when PCRE2 refuses the pattern; the error code and offset are dropped, and callers
// report kTrkBadPattern. No options are set, so matching is case-sensitive unless the pattern
// itself says otherwise.
pcre2_code* compile(const std::string& pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), 0, &error,
                       &offset, nullptr);
}

// True when the pattern matches the text; whole says whether it must match
// all of it.
bool matches(const pcre2_code* code, std::string_view text, bool whole) {
  if (!code) return false;
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  if (!data) return false;
  // Anchoring at both ends makes PCRE2 backtrack until an alternative covers the whole text, which
  // comparing the length of a first match afterwards would not do. Without the options a match
  // anywhere in the text counts.
  uint32_t options = whole ? (PCRE2_ANCHORED | PCRE2_ENDANCHORED) : 0;
  int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, options,
                       data, nullptr);
  pcre2_match_data_free(data);
  // Negative codes cover both a plain mismatch and a matching error, so either one counts as not
  // matching.
  return rc >= 0;
}

// The named groups of a whole match of the pattern, blanks removed; false
// when the text does not match.
bool match_groups(const pcre2_code* code, std::string_view text,
                  std::map<std::string, std::string>& groups) {
  groups.clear();
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  if (!data) return false;
  int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                       PCRE2_ANCHORED | PCRE2_ENDANCHORED, data, nullptr);
  if (rc < 0) {
    pcre2_match_data_free(data);
    return false;
  }
  uint32_t count = 0, entry_size = 0;
  PCRE2_SPTR table = nullptr;
  pcre2_pattern_info(code, PCRE2_INFO_NAMECOUNT, &count);
  pcre2_pattern_info(code, PCRE2_INFO_NAMEENTRYSIZE, &entry_size);
  pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table);
  uint32_t pairs = pcre2_get_ovector_count(data);
  PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  // Each entry of the name table holds the group number in two bytes, high byte first, followed by
  // the name ending in a zero byte. Bytes 0 and 3 therefore mean group 3, whose start and end
  // offsets are ovector[6] and ovector[7].
  for (uint32_t i = 0; i < count; ++i) {
    PCRE2_SPTR entry = table + i * entry_size;
    uint32_t group = (static_cast<uint32_t>(entry[0]) << 8) | entry[1];
    // A group that took no part in the match has no offsets to cut with. It stays out of the map,
    // and TrkMatch::part then gives an empty string for it.
    if (group >= pairs || ovector[2 * group] == PCRE2_UNSET) continue;
    std::string_view value =
        text.substr(ovector[2 * group], ovector[2 * group + 1] - ovector[2 * group]);
    groups[reinterpret_cast<const char*>(entry + 2)] = trk_strip(value);
  }
  pcre2_match_data_free(data);
  return true;
}

// An array of strings is joined without a separator, so a long pattern may be written in pieces:
// ["[0-9]", "{3}"] reads as [0-9]{3}. Any other type, or an array with a non-string in it, gives
// an empty string, which callers treat like an absent field.
std::string text_of(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_array()) {
    std::string joined;
    for (const json& part : value) {
      if (!part.is_string()) return {};
      joined += part.get<std::string>();
    }
    return joined;
  }
  return {};
}

int int_of(const json& object, const char* key, int fallback) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return fallback;
  return it->get<int>();
}

std::vector<std::string> texts_of(const json& object, const char* key) {
  std::vector<std::string> list;
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return list;
  for (const json& v : *it)
    if (v.is_string()) list.push_back(v.get<std::string>());
  return list;
}

int read_checksum(const json& sum, TrkChecksum& out) {
  std::string name = text_of(sum.value("name", json()));
  if (name == "mod10") {
    out.algorithm = TrkAlgorithm::mod10;
    out.evens_multiplier = int_of(sum, "evens_multiplier", 1);
    out.odds_multiplier = int_of(sum, "odds_multiplier", 1);
  } else if (name == "mod7") {
    out.algorithm = TrkAlgorithm::mod7;
  } else if (name == "s10") {
    out.algorithm = TrkAlgorithm::s10;
  } else if (name == "sum_product_with_weightings_and_modulo") {
    out.algorithm = TrkAlgorithm::sum_product;
    auto w = sum.find("weightings");
    if (w == sum.end() || !w->is_array() || w->empty()) return kTrkBadData;
    for (const json& v : *w) {
      if (!v.is_number_integer()) return kTrkBadData;
      out.weightings.push_back(v.get<int>());
    }
    out.modulo1 = int_of(sum, "modulo1", 0);
    out.modulo2 = int_of(sum, "modulo2", 0);
    // trk_check_digit divides by both values, so zero must not get through. An absent modulo reads
    // as 0 and is refused here as well.
    if (out.modulo1 <= 0 || out.modulo2 <= 0) return kTrkBadData;
  } else {
    return kTrkBadData;  // an algorithm this library does not know
  }
  return kTrkOk;
}

int read_scheme(const json& courier, const json& def, TrkScheme& s) {
  // json::value throws on anything but an object, so the type is tested before fields are read;
  // the same holds for the nested entries below.
  if (!def.is_object()) return kTrkBadData;
  s.courier = text_of(courier.value("name", json()));
  s.courier_code = text_of(courier.value("courier_code", json()));
  s.name = text_of(def.value("name", json()));
  s.pattern = text_of(def.value("regex", json()));
  if (s.name.empty() || s.pattern.empty()) return kTrkBadData;
  s.tracking_url = text_of(def.value("tracking_url", json()));

  auto validation = def.find("validation");
  if (validation != def.end() && validation->is_object()) {
    auto sum = validation->find("checksum");
    if (sum != validation->end()) {
      if (!sum->is_object()) return kTrkBadData;
      if (int rc = read_checksum(*sum, s.checksum); rc != kTrkOk) return rc;
    }
    auto format = validation->find("serial_number_format");
    if (format != validation->end() && format->is_object()) {
      auto prepend = format->find("prepend_if");
      if (prepend != format->end() && prepend->is_object()) {
        s.prepend_if = text_of(prepend->value("matches_regex", json()));
        s.prepend = text_of(prepend->value("content", json()));
      }
    }
    auto additional = validation->find("additional");
    if (additional != validation->end() && additional->is_object())
      s.must_exist = texts_of(*additional, "exists");
  }

  auto additional = def.find("additional");
  if (additional != def.end() && additional->is_array()) {
    for (const json& a : *additional) {
      if (!a.is_object()) return kTrkBadData;
      TrkLookup lookup;
      lookup.name = text_of(a.value("name", json()));
      lookup.group = text_of(a.value("regex_group_name", json()));
      auto list = a.find("lookup");
      if (list != a.end() && list->is_array()) {
        for (const json& e : *list) {
          if (!e.is_object()) return kTrkBadData;
          TrkLookupEntry entry;
          entry.matches = text_of(e.value("matches", json()));
          entry.pattern = text_of(e.value("matches_regex", json()));
          entry.name = text_of(e.value("name", json()));
          // Entries without a name of their own are shown by their courier field.
          if (entry.name.empty()) entry.name = text_of(e.value("courier", json()));
          lookup.entries.push_back(std::move(entry));
        }
      }
      s.lookups.push_back(std::move(lookup));
    }
  }

  auto tests = def.find("test_numbers");
  if (tests != def.end() && tests->is_object()) {
    s.valid_tests = texts_of(*tests, "valid");
    s.invalid_tests = texts_of(*tests, "invalid");
  }

  // The codes belong to this object from here on, so an early return frees those already stored in
  // it.
  auto compiled = std::make_shared<TrkCompiled>();
  compiled->number = compile(s.pattern);
  if (!compiled->number) return kTrkBadPattern;
  if (!s.prepend_if.empty()) {
    compiled->prepend_if = compile(s.prepend_if);
    if (!compiled->prepend_if) return kTrkBadPattern;
  }
  for (const TrkLookup& lookup : s.lookups) {
    std::vector<pcre2_code*> codes;
    for (const TrkLookupEntry& e : lookup.entries) {
      pcre2_code* code = nullptr;
      if (!e.pattern.empty() && !(code = compile(e.pattern))) {
        // These codes are still in the local list, which frees nothing by itself, so they are
        // released by hand before returning.
        for (pcre2_code* p : codes) pcre2_code_free(p);
        return kTrkBadPattern;
      }
      // Entries without a pattern store null, which keeps this list index for index in step with
      // lookup.entries; lookup_entry relies on that.
      codes.push_back(code);
    }
    compiled->lookups.push_back(std::move(codes));
  }
  s.compiled = std::move(compiled);
  return kTrkOk;
}

// Value of one character for the weighted sums: a digit its value, a letter
// the value carriers give it in alphanumeric serials (A=2 ... I=0, J=1, ...).
int char_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // 'A' is 65, so 65 - 63 = 2; 'I' gives 10 % 10 = 0 and 'Z' gives 27 % 10 = 7. Lower-case letters
  // fall through to -1.
  if (c >= 'A' && c <= 'Z') return (c - 63) % 10;
  return -1;
}

// Index of the lookup entry the part's value matches, or -1.
int lookup_entry(const TrkScheme& s, size_t which, const std::string& value) {
  const TrkLookup& lookup = s.lookups[which];
  for (size_t i = 0; i < lookup.entries.size(); ++i) {
    const TrkLookupEntry& e = lookup.entries[i];
    if (!e.pattern.empty()) {
      if (matches(s.compiled->lookups[which][i], value, true)) return static_cast<int>(i);
    } else if (e.matches == value) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The part of a pattern before its first group, if it is plain text apart
// from optional blanks: the literal start every number of the scheme has.
bool literal_start(const std::string& pattern, std::string& start) {
  start.clear();
  size_t end = pattern.find('(');
  if (end == std::string::npos) return false;
  for (size_t i = 0; i < end; ++i) {
    if (pattern.compare(i, 3, "\\s*") == 0) {
      i += 2;
      continue;
    }
    char c = pattern[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
      return false;
    start += c;
  }
  return true;
}

}  // namespace

std::string TrkMatch::part(const std::string& group) const {
  auto it = parts.find(group);
  return it == parts.end() ? std::string() : it->second;
}

std::string TrkMatch::part_name(const std::string& group) const {
  if (!scheme) return {};
  auto it = parts.find(group);
  if (it == parts.end()) return {};
  // Several lookups may describe the same group. When one has no entry for the value, the search
  // goes on to the next.
  for (size_t i = 0; i < scheme->lookups.size(); ++i) {
    if (scheme->lookups[i].group != group) continue;
    int entry = lookup_entry(*scheme, i, it->second);
    if (entry >= 0) return scheme->lookups[i].entries[entry].name;
  }
  return {};
}

std::string TrkMatch::url() const {
  if (!scheme || scheme->tracking_url.empty()) return {};
  std::string out = scheme->tracking_url;
  // Only the first %s is replaced, as plain text rather than by a printf call, so other percent
  // signs in the address are left alone. An address without %s is returned as it is.
  size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, number);
  return out;
}

// Blanks are removed in the middle as well as at the ends, so "1Z 5R 89" becomes "1Z5R89". Hyphens
// and letter case are kept.
std::string trk_strip(std::string_view number) {
  std::string out;
  for (char c : number)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
  return out;
}

int trk_load_texts(TrkRules& rules, const std::vector<std::string_view>& texts) {
  rules.schemes.clear();
  for (std::string_view text : texts) {
    // With exceptions turned off, a syntax error yields a discarded value, which the next line
    // turns into kTrkBadData.
    json courier = json::parse(text.begin(), text.end(), nullptr, false);
    if (courier.is_discarded() || !courier.is_object()) return kTrkBadData;
    auto list = courier.find("tracking_numbers");
    if (list == courier.end() || !list->is_array()) return kTrkBadData;
    for (const json& def : *list) {
      TrkScheme scheme;
      if (int rc = read_scheme(courier, def, scheme); rc != kTrkOk) {
        rules.schemes.clear();
        return rc;
      }
      rules.schemes.push_back(std::move(scheme));
    }
  }
  return kTrkOk;
}

int trk_load(TrkRules& rules) { return trk_load_texts(rules, trk_builtin_texts()); }

// The name must match exactly, and the first scheme bearing it is returned. The pointer leads into
// rules.schemes and ends with it.
const TrkScheme* trk_find_scheme(const TrkRules& rules, std::string_view name) {
  for (const TrkScheme& s : rules.schemes)
    if (s.name == name) return &s;
  return nullptr;
}

// Returns -1 when the serial cannot be summed: a character without a value, or a length or letter
// the algorithm does not take. Callers must test for this before turning the result into a
// character.
int trk_check_digit(const TrkChecksum& sum, std::string_view serial) {
  std::vector<int> v;
  for (char c : serial) {
    int d = char_value(c);
    if (d < 0) return -1;
    v.push_back(d);
  }
  switch (sum.algorithm) {
    case TrkAlgorithm::none:
      return -1;
    case TrkAlgorithm::mod10: {
      long long total = 0;
      // Positions count from 0, so the first character takes the evens multiplier. With
      // multipliers 1 and 2, "123" sums to 1 + 4 + 3 = 8 and gives 2; a sum ending in 0 gives 0
      // rather than 10.
      for (size_t i = 0; i < v.size(); ++i)
        total += static_cast<long long>(i % 2 == 0 ? sum.evens_multiplier : sum.odds_multiplier) *
                 v[i];
      int x = static_cast<int>(total % 10);
      return x == 0 ? 0 : 10 - x;
    }
    case TrkAlgorithm::mod7: {
      // The serial as a whole number; only digits, and few enough to fit.
      if (v.empty() || v.size() > 18) return -1;
      long long x = 0;
      for (char c : serial) {
        if (c < '0' || c > '9') return -1;
        x = x * 10 + (c - '0');
      }
      return static_cast<int>(x % 7);
    }
    case TrkAlgorithm::s10: {
      static const int weights[8] = {8, 6, 4, 2, 3, 5, 9, 7};
      if (v.size() != 8) return -1;
      int x = 0;
      for (size_t i = 0; i < 8; ++i) {
        if (serial[i] < '0' || serial[i] > '9') return -1;
        x += v[i] * weights[i];
      }
      int r = x % 11;
      // 11 - r is a single digit only for remainders 2 to 10. Remainder 1 would give 10 and
      // remainder 0 would give 11, so they are mapped to 0 and 5.
      return r == 1 ? 0 : r == 0 ? 5 : 11 - r;
    }
    case TrkAlgorithm::sum_product: {
      long long x = 0;
      for (size_t i = 0; i < v.size() && i < sum.weightings.size(); ++i)
        x += static_cast<long long>(v[i]) * sum.weightings[i];
      // The second modulo can fold a two-digit remainder: with 11 and 10, a sum of 21 leaves 10
      // and then 0. Characters beyond the last weighting do not count.
      return static_cast<int>(x % sum.modulo1 % sum.modulo2);
    }
  }
  return -1;
}

int trk_check(const TrkScheme& scheme, std::string_view number, TrkMatch& match) {
  match = TrkMatch();
  // The limit applies to the text as given, blanks included, and is tested before any pattern
  // runs.
  if (number.size() > kTrkMaxNumber) return kTrkTooLong;
  std::string plain = trk_strip(number);
  if (!scheme.compiled || !match_groups(scheme.compiled->number, plain, match.parts)) {
    match.parts.clear();
    return kTrkNoMatch;
  }
  // From here on the match describes the number even if it proves invalid, so a caller can still
  // show the courier and the parts of a mistyped number.
  match.scheme = &scheme;
  match.number = plain;

  bool valid = true;
  if (scheme.checksum.algorithm != TrkAlgorithm::none) {
    std::string serial = match.part("SerialNumber");
    std::string check = match.part("CheckDigit");
    // The prefix goes only into the serial used for the arithmetic; the SerialNumber part in the
    // match stays as it was written.
    if (scheme.compiled->prepend_if && matches(scheme.compiled->prepend_if, serial, false))
      serial = scheme.prepend + serial;
    int digit = trk_check_digit(scheme.checksum, serial);
    // A serial that cannot be summed and an absent CheckDigit group both make the number invalid.
    // A scheme without an algorithm skips this block and depends on its form and required lookups
    // alone.
    valid = digit >= 0 && check.size() == 1 && check[0] == '0' + digit;
  }
  // Each required name must have a lookup that knows its part's value; a name that no lookup bears
  // fails too. The failure is returned as kTrkBadCheckDigit, even when the digit itself is right.
  for (const std::string& name : scheme.must_exist) {
    bool known = false;
    for (size_t i = 0; i < scheme.lookups.size() && !known; ++i)
      if (scheme.lookups[i].name == name)
        known = lookup_entry(scheme, i, match.part(scheme.lookups[i].group)) >= 0;
    valid = valid && known;
  }
  match.valid = valid;
  return valid ? kTrkOk : kTrkBadCheckDigit;
}

int trk_classify(const TrkRules& rules, std::string_view number, TrkMatch& match) {
  match = TrkMatch();
  if (number.size() > kTrkMaxNumber) return kTrkTooLong;
  TrkMatch first;
  for (const TrkScheme& scheme : rules.schemes) {
    TrkMatch m;
    int rc = trk_check(scheme, number, m);
    if (rc == kTrkOk) {
      match = std::move(m);
      return kTrkOk;
    }
    // The first scheme whose form fits is only remembered, because a later one may accept the same
    // number completely.
    if (rc == kTrkBadCheckDigit && !first.scheme) first = std::move(m);
  }
  if (first.scheme) {
    match = std::move(first);
    return kTrkBadCheckDigit;
  }
  match.number = trk_strip(number);
  return kTrkNoMatch;
}

int trk_compose(const TrkScheme& scheme, std::string_view account, std::string_view service,
                unsigned long long serial, std::string& number) {
  number.clear();
  std::string start;
  if (scheme.checksum.algorithm == TrkAlgorithm::none || !literal_start(scheme.pattern, start))
    return kTrkCannotCompose;
  std::string digits = std::to_string(serial);
  // Try each width of the package serial until the number has the scheme's
  // form with the account and service where the scheme names them.
  std::string orders[2] = {std::string(account) + std::string(service),
                           std::string(service) + std::string(account)};
  for (size_t width = digits.size(); width <= 30; ++width)
    for (const std::string& head : orders) {
    // The final 0 holds the place of the check digit. With start "1Z", account A1B2C3, service 03
    // and serial 1, width 7 gives 1ZA1B2C30300000010; with multipliers 1 and 2 the sum is 28, so
    // the last character becomes 2.
    std::string candidate = start + head + std::string(width - digits.size(), '0') + digits + "0";
    if (candidate.size() > kTrkMaxNumber) break;
    TrkMatch m;
    int rc = trk_check(scheme, candidate, m);
    // A wrong check digit is expected at this point because of the placeholder; what counts is
    // that the form fits.
    if (rc != kTrkOk && rc != kTrkBadCheckDigit) continue;
    // A candidate can fit the form with its characters falling into the wrong groups, so the parts
    // are compared with what was asked for.
    if (!account.empty() && m.part("ShipperId") != account) continue;
    if (!service.empty() && m.part("ServiceType") != service) continue;
    std::string part = m.part("SerialNumber");
    if (scheme.compiled->prepend_if && matches(scheme.compiled->prepend_if, part, false))
      part = scheme.prepend + part;
    int digit = trk_check_digit(scheme.checksum, part);
    if (digit < 0) continue;
    candidate.back() = static_cast<char>('0' + digit);
    // The finished number is checked again, because the first pass could not tell a missing
    // required lookup from the placeholder digit. Only a number that passes is handed out;
    // otherwise number stays empty.
    if (trk_check(scheme, candidate, m) != kTrkOk) continue;
    number = candidate;
    return kTrkOk;
    }
  return kTrkCannotCompose;
}
