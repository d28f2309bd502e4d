// The rules of rating that need no table: declared-value charges, amount
// texts, zone markers and shortcuts, COD amount choices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rating/rating.h"
#include "rating/rating_text.h"

namespace {

// The first hundred is free and each started hundred above it costs one unit: 201 leaves 101, so
// two units at 0.35 give 0.70. At 2.00 the 999 units make 1998.00, seven characters for a field of
// six, hence the asterisks.
TEST(DvCharge, StartedHundredsAboveTheFirst) {
  const struct {
    const char* rate;
    const char* value;
    const char* charge;
  } cases[] = {
      {"0.35", "100", "  0.00"},  // (the form asks for a charge only above 100.01)
      {"0.35", "101", "  0.35"},  {"0.35", "200", "  0.35"}, {"0.35", "201", "  0.70"},
      {"0.30", "550", "  1.50"},  {"0.30", "  550", "  1.50"}, {"1.00", "99999", "999.00"} /* 999 units */,
      {"2.00", "99999", "******"},  // does not fit a charge field
  };
  for (const auto& c : cases) {
    // dv_charge overwrites the value with the charge, so each case needs a writable copy with room
    // for six characters and the terminator.
    char value[16];
    std::strcpy(value, c.value);
    dv_charge(c.rate, value);
    EXPECT_STREQ(value, c.charge) << c.rate << " x " << c.value;
  }
}

TEST(AmountText, ShortestTextOfSignificantDigits) {
  EXPECT_EQ(amount_text(12.5), "12.5");
  EXPECT_EQ(amount_text(0.1 + 0.2), "0.3");
  EXPECT_EQ(amount_text(3.55 - 1.5 + 1.5 - 2.05), "1.5");
  EXPECT_EQ(amount_text(0.1 + 0.2 - 0.3), "0");  // a remainder, not 5.55e-17
  EXPECT_EQ(amount_text(-4.25), "-4.25");
  // Six significant digits are the default, and the second argument raises that to seven in the
  // next check.
  EXPECT_EQ(amount_text(1234.567), "1234.57");
  EXPECT_EQ(amount_text(1234.567, 7), "1234.567");
  EXPECT_EQ(amount_text(52), "52");
  EXPECT_EQ(amount_text(12345678), "12345678");  // no exponent; too wide for any field
}

// printf's "%.*g", in fixed notation where it would write an exponent.
std::string printf_amount(double v, int digits) {
  if (!std::isfinite(v) || std::fabs(v) < 1e-4) return "0";
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  if (std::strchr(buf, 'e') != nullptr) std::snprintf(buf, sizeof buf, "%.0f", v);
  return buf;
}

TEST(AmountText, AsPrintfWritesIt) {
  // Whole cents (the quick way) and every other kind of double, around the
  // edges of the quick way: digits, signs, sums that miss a cent.
  std::vector<double> values = {0.01,      0.05,     0.1,      0.5,        0.99,      1,          9.99,
                                10,        12.3,     99.99,    100,        1000.01,   9999.99,    10000,
                                99999.99,  999999.9, 1e6,      123456.78,  0.0001,    0.00015,    0.004999,
                                0.005,     0.0051,   4.31 + 0.5, 1.1 + 2.2, 0.7 * 3,  1e15,       1e21,
                                -0.01,     -12.3,    -0.005,   -99999.99,  2.675,     1.005,      1e-5,
                                1.7976931348623157e308, std::nan(""), HUGE_VAL, -HUGE_VAL};
  std::mt19937_64 random(23);
  for (int i = 0; i < 20000; ++i) {
    const long long cents = static_cast<long long>(random() % 200000000) - 100000000;
    values.push_back(static_cast<double>(cents) / 100);
    values.push_back(static_cast<double>(cents) / 100 + static_cast<double>(cents % 7) / 3);
    values.push_back(std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 80) - 60));
    // Sums and differences of amounts, which miss whole cents by a little.
    double sum = 0;
    for (int n = 0; n < 5; ++n) {
      sum += static_cast<double>(static_cast<long long>(random() % 20000) - 5000) / 100;
      values.push_back(sum);
    }
    values.push_back(sum * 1.07);
  }
  for (double v : values)
    for (int digits : {6, 7})
      ASSERT_EQ(amount_text(v, digits), printf_amount(v, digits)) << v << " with " << digits << " digits";
}

// Field slots write numbers the short way where put_field would hand the
// text to the numeric writer as it is: the same bytes and results as
// put_field, for every kind of field and text.
TEST(FieldSlots, PutsAsPutField) {
  const FieldDescriptor kinds[] = {{"AMOUNT", 'N', 8, 2}, {"AMOUNT", 'N', 4, 2}, {"AMOUNT", 'N', 3, 0},
                                   {"AMOUNT", 'N', 6, 1}, {"AMOUNT", 'C', 6, 0}, {"AMOUNT", 'N', 10, 3}};
  const char* const texts[] = {"0.00", "12.5", "-0.05", "1234.5", "", " 5", ".5", "-.5", "+.5", "abc", "99999999",
                               "0", "-0", "5.", "1.2.3", "12345", "-1", "0.005", "+3", "7 "};
  const char* const names[] = {"AMOUNT"};
  for (const FieldDescriptor& f : kinds)
    for (const char* text : texts) {
      char by_slots[16], by_put_field[16];
      std::memset(by_slots, '#', sizeof by_slots);
      std::memset(by_put_field, '#', sizeof by_put_field);
      FieldSlots slots(names, 1);
      slots.resolve(1, &f);
      const int a = slots.put(0, text, by_slots);
      const int b = put_field("AMOUNT", 'l', text, 1, &f, by_put_field);
      EXPECT_EQ(a, b) << '"' << text << "\" into " << f.type << int(f.width) << "." << int(f.decimals);
      EXPECT_EQ(std::string(by_slots, sizeof by_slots), std::string(by_put_field, sizeof by_put_field))
          << '"' << text << "\" into " << f.type << int(f.width) << "." << int(f.decimals);
    }
}

// Only R, T or RT standing alone counts, in either case and with blanks on either side; a zone
// digit or the order TR gives an empty marker.
TEST(ZoneMarker, MarkersOfTheParcelZone) {
  EXPECT_EQ(zone_marker_of("   R"), "R");
  EXPECT_EQ(zone_marker_of("  rt"), "RT");
  EXPECT_EQ(zone_marker_of("t   "), "T");
  EXPECT_EQ(zone_marker_of("  R5"), "");
  EXPECT_EQ(zone_marker_of("   5"), "");
  EXPECT_EQ(zone_marker_of("    "), "");
  EXPECT_EQ(zone_marker_of("TR"), "");
}

TEST(ZoneMarker, AppliedToTheProposal) {
  const struct {
    const char* marker;
    const char* proposal;
    const char* result;
  } cases[] = {
      {"", "4", "4"},     {"R", "4", "R4"},   {"T", "5", "T5"},   {"RT", "8", "RT8"},
      {"r", "2", "R2"},   {"R", "9", "9"},    {"R", "1", "1"},    {"R", "R5", "R5"},
      {"R", "", ""},      {"5", "4", "5"},    {"RT5", "4", "RT5"},  // a preferred zone
  };
  // The marker goes before a plain zone such as 4, but zones 1 and 9 stay bare, R5 is not marked
  // twice and an empty proposal stays empty. A marker that holds a digit replaces the proposal.
  for (const auto& c : cases)
    EXPECT_EQ(apply_zone_marker(c.marker, c.proposal), c.result) << c.marker << " " << c.proposal;
}

// Result 0 means a zone was made, right-justified in four places; 1 means the input was no
// shortcut. RT on R5 keeps the digit and gives RT5, while T on R5 leaves just T.
TEST(ZoneShortcut, TypedTextsAndKeys) {
  constexpr int kF9 = 0xC3, kF2 = 0xBC;
  const struct {
    int key;
    const char* typed;
    const char* proposal;
    int result;
    const char* zone;
  } cases[] = {
      {0, "R", "5", 0, "  R5"},    {0, "r", "5", 0, "  R5"},   {0, "RT", "R5", 0, " RT5"},
      {0, "rT", "T5", 0, " RT5"},  {0, "RT", "5", 0, " RT5"},  {0, "T", "5", 0, "  T5"},
      {0, "t", "4", 0, "  T4"},    {kF9, "", "5", 0, "  R5"},  {kF9, "", "R5", 1, ""},
      {kF9, "", "", 1, ""},        {0, "T", "R5", 0, "   T"},  {0, "R", "", 0, "   R"},
      {0, "5", "4", 0, "   5"},    {0, "r5", "4", 0, "  R5"},  {0, "", "4", 1, ""},
      {0, " 5", "4", 1, ""},       {kF2, "", "4", 1, ""},      {0, "RT", "T", 0, " RTT"},
  };
  for (const auto& c : cases) {
    std::string zone;
    EXPECT_EQ(zone_shortcut(c.key, c.typed, c.proposal, &zone), c.result)
        << c.key << " '" << c.typed << "' " << c.proposal;
    // With result 1 the zone is not compared, so its content is left open.
    if (c.result == 0) {
      EXPECT_EQ(zone, c.zone) << c.typed << " " << c.proposal;
    }
  }
}

// The arguments after the choice are the amount, shipping and handling; distinct values make a
// swapped pair show, as 52 instead of 57.25.
TEST(AmountChoice, NewCodAmounts) {
  EXPECT_DOUBLE_EQ(cod_amount_choice(kAmountShown, 50, 7.25, 2), 50);
  EXPECT_DOUBLE_EQ(cod_amount_choice(kShippingAmount, 50, 7.25, 2), 57.25);
  EXPECT_DOUBLE_EQ(cod_amount_choice(kHandlingAmount, 50, 7.25, 2), 52);
  EXPECT_DOUBLE_EQ(cod_amount_choice(kAllAmount, 50, 7.25, 2), 59.25);
}

}  // namespace
