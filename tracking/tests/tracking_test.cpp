// The tracking library against the test numbers the courier definitions
// ship, the check-digit algorithms on known values, and composed numbers.
#include <gtest/gtest.h>

#include <set>

#include "tracking/tracking.h"

namespace {

// Exercises loading, checking, classifying, check-digit arithmetic and composing of tracking
// numbers through the public functions. The tests that need the built-in definitions share one
// TrkRules, which rules() loads on its first call and hands out by reference, so the scheme
// pointers in the matches stay usable. The load result is kept beside it and tested on each call,
// so a failed load shows up in every test that calls rules(). The arithmetic and bad-definition
// tests build their own small inputs instead.
const TrkRules& rules() {
  static TrkRules r;
  static int rc = trk_load(r);
  EXPECT_EQ(rc, kTrkOk);
  return r;
}

TEST(Tracking, LoadsEveryCourierOfTheDefinitions) {
  std::set<std::string> couriers;
  for (const TrkScheme& s : rules().schemes) couriers.insert(s.courier_code);
  EXPECT_EQ(couriers, (std::set<std::string>{"amazon", "dhl", "fedex", "ontrac", "s10", "ups",
                                             "usps"}));
  EXPECT_NE(trk_find_scheme(rules(), "UPS"), nullptr);
  EXPECT_EQ(trk_find_scheme(rules(), "nothing"), nullptr);
}

// Every test number of every scheme read as that scheme says it is.
TEST(Tracking, EverySchemeTakesItsValidAndRefusesItsInvalidTestNumbers) {
  // Counts the numbers tried, so that definitions without any test numbers cannot pass by running
  // empty loops.
  size_t seen = 0;
  for (const TrkScheme& s : rules().schemes) {
    for (const std::string& n : s.valid_tests) {
      TrkMatch m;
      EXPECT_EQ(trk_check(s, n, m), kTrkOk) << s.name << " valid '" << n << "'";
      EXPECT_TRUE(m.valid);
      EXPECT_FALSE(m.part("SerialNumber").empty()) << s.name << " " << n;
      // trk_classify may settle on another scheme that also accepts the number; only the result is
      // compared here, not the scheme.
      TrkMatch any;
      EXPECT_EQ(trk_classify(rules(), n, any), kTrkOk) << n;
      ++seen;
    }
    for (const std::string& n : s.invalid_tests) {
      TrkMatch m;
      EXPECT_NE(trk_check(s, n, m), kTrkOk) << s.name << " invalid '" << n << "'";
      EXPECT_FALSE(m.valid);
      ++seen;
    }
  }
  EXPECT_GT(seen, 0u);
}

TEST(Tracking, PartsAndLookupsOfAUpsNumber) {
  TrkMatch m;
  ASSERT_EQ(trk_classify(rules(), " 1Z5R8939 0357567127 ", m), kTrkOk);
  ASSERT_NE(m.scheme, nullptr);
  EXPECT_EQ(m.scheme->courier_code, "ups");
  EXPECT_EQ(m.number, "1Z5R89390357567127");
  EXPECT_EQ(m.part("ShipperId"), "5R8939");
  EXPECT_EQ(m.part("ServiceType"), "03");
  EXPECT_EQ(m.part("PackageId"), "5756712");
  EXPECT_EQ(m.part_name("ServiceType"), "UPS United States Ground");
  EXPECT_NE(m.url().find("1Z5R89390357567127"), std::string::npos);
}

TEST(Tracking, ClassifyTellsABadCheckDigitFromAnUnknownForm) {
  struct Case {
    const char* number;
    int result;
    const char* courier;
  } cases[] = {
      {"1Z5R89390357567127", kTrkOk, "ups"},
      {"1Z5R89390357567128", kTrkBadCheckDigit, "ups"},
      {"RB123456785GB", kTrkOk, "s10"},
      {"HELLO", kTrkNoMatch, ""},
      {"", kTrkNoMatch, ""},
  };
  for (const Case& c : cases) {
    TrkMatch m;
    EXPECT_EQ(trk_classify(rules(), c.number, m), c.result) << c.number;
    // A wrong check digit still reports the scheme whose form fitted, while an unknown form leaves
    // the scheme null, which is compared as an empty courier.
    EXPECT_EQ(m.scheme ? m.scheme->courier_code : std::string(), c.courier) << c.number;
  }
  TrkMatch m;
  EXPECT_EQ(trk_classify(rules(), std::string(200, '1'), m), kTrkTooLong);
}

TEST(Tracking, CheckDigitAlgorithmsOnKnownSerials) {
  TrkChecksum ups{TrkAlgorithm::mod10, 1, 2, {}, 1, 1};
  // The values 5,9,8,9,3,9,0,3,5,7,5,6,7,1,2 give 35 at even positions and 44 at odd ones; 35 + 2
  // * 44 = 123, and 10 - 3 = 7.
  EXPECT_EQ(trk_check_digit(ups, "5R8939035756712"), 7);  // letters weigh A=2 ... R=9
  TrkChecksum s10{TrkAlgorithm::s10, 1, 1, {}, 1, 1};
  // The weighted sum is 204, which leaves 6 when divided by 11, and 11 - 6 = 5.
  EXPECT_EQ(trk_check_digit(s10, "12345678"), 5);
  EXPECT_EQ(trk_check_digit(s10, "1234567"), -1);  // S10 serials have eight digits
  TrkChecksum mod7{TrkAlgorithm::mod7, 1, 1, {}, 1, 1};
  EXPECT_EQ(trk_check_digit(mod7, "331881002"), 331881002 % 7);
  EXPECT_EQ(trk_check_digit(mod7, "12A"), -1);
  TrkChecksum weighted{TrkAlgorithm::sum_product, 1, 1, {3, 1, 7}, 11, 10};
  EXPECT_EQ(trk_check_digit(weighted, "123"), (3 + 2 + 21) % 11 % 10);
  // A hyphen has no value in the sums, so the serial is refused instead of the hyphen being
  // skipped.
  EXPECT_EQ(trk_check_digit(ups, "12-3"), -1);
}

// The refused cases fail at different stages: parsing, the absent tracking_numbers list, a pattern
// that does not compile, and an unknown checksum name. The last case shows that a name and a regex
// are enough for a scheme.
TEST(Tracking, DefinitionsThatCannotBeUsedAreRefused) {
  struct Case {
    const char* text;
    int result;
  } cases[] = {
      {"not json", kTrkBadData},
      {R"j({"name":"X","courier_code":"x"})j", kTrkBadData},
      {R"j({"name":"X","tracking_numbers":[{"name":"A","regex":"(?<SerialNumber>[0-9"}]})j",
       kTrkBadPattern},
      {R"j({"name":"X","tracking_numbers":[{"name":"A","regex":"[0-9]",
           "validation":{"checksum":{"name":"luhn9"}}}]})j",
       kTrkBadData},
      {R"j({"name":"X","tracking_numbers":[{"name":"A","regex":"(?<SerialNumber>[0-9]{3})"}]})j",
       kTrkOk},
  };
  for (const Case& c : cases) {
    TrkRules r;
    EXPECT_EQ(trk_load_texts(r, {c.text}), c.result) << c.text;
  }
}

// Numbers built for an account hold the account, service and serial where
// the scheme names them, and pass the scheme's own check.
TEST(Tracking, ComposedNumbersAreValidAndDistinct) {
  const TrkScheme* ups = trk_find_scheme(rules(), "UPS");
  ASSERT_NE(ups, nullptr);
  std::set<std::string> seen;
  for (unsigned long long serial = 1; serial <= 1000; ++serial) {
    std::string n;
    ASSERT_EQ(trk_compose(*ups, "A1B2C3", "03", serial, n), kTrkOk) << serial;
    TrkMatch m;
    ASSERT_EQ(trk_check(*ups, n, m), kTrkOk) << n;
    EXPECT_EQ(n.substr(0, 2), "1Z");
    EXPECT_EQ(m.part("ShipperId"), "A1B2C3");
    EXPECT_EQ(m.part("ServiceType"), "03");
    EXPECT_TRUE(seen.insert(n).second) << n;
  }
  std::string n;
  // The PackageId of the number tested above has seven characters, and this serial has eight
  // digits. The next call fails on an account of three characters where the ShipperId has six.
  EXPECT_EQ(trk_compose(*ups, "A1B2C3", "03", 99999999ull, n), kTrkCannotCompose);
  EXPECT_EQ(trk_compose(*ups, "A1B", "03", 1, n), kTrkCannotCompose);
  const TrkScheme* usps = trk_find_scheme(rules(), "USPS 20");
  ASSERT_NE(usps, nullptr);
  ASSERT_EQ(trk_compose(*usps, "123456789", "71", 42, n), kTrkOk);
  TrkMatch m;
  EXPECT_EQ(trk_check(*usps, n, m), kTrkOk);
  EXPECT_EQ(m.part("ShipperId"), "123456789");
  const TrkScheme* amazon = trk_find_scheme(rules(), "Amazon Logistics");
  ASSERT_NE(amazon, nullptr);
  EXPECT_EQ(trk_compose(*amazon, "", "", 1, n), kTrkCannotCompose);  // no check digit
}

}  // namespace
