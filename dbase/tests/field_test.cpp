/*
 * Checks how text values move in and out of a fixed-width record image, using one layout of five
 * fields packed without gaps. Case tables drive get_field and put_field, which find a field by its
 * exact name. The put tests start from a record full of '#', so bytes that a call must not touch
 * can be told from those it wrote.
 */
#include <cstring>

#include "dbase/tests/support.h"

namespace {

// ZIP C 10, AMT N 8.2, QTY N 3, NAME C 4, ZONE C 4
const FieldDescriptor kFields[] = {field("ZIP", 'C', 10), field("AMT", 'N', 8, 2),
                                   field("QTY", 'N', 3), field("NAME", 'C', 4),
                                   field("ZONE", 'C', 4)};
constexpr int kCount = 5;
// Widths 10 + 8 + 3 + 4 + 4, so the fields start at 0, 10, 18, 21 and 25; the tests below rely on
// these offsets.
constexpr size_t kWidth = 29;

TEST(GetField, StripsLeadingBlanksKeepsTrailingAndCuts) {
  std::string rec = image("  12345   ", 10) + "   12.50" + "   " + "AB  " + "   4";
  struct Case { const char* name; int max; int result; const char* value; };
  const Case cases[] = {
      {"ZIP", 10, 0, "12345   "}, {"ZIP", 5, 0, "12345"}, {"AMT", 8, 0, "12.50"},
      {"AMT", 3, 0, "12."},       {"QTY", 3, 0, ""},      {"NAME", 4, 0, "AB  "},
      {"ZONE", 4, 0, "4"},        {"zip", 10, 1, ""},     {"ZI", 10, 1, ""},
      {"ZIPCODE", 10, 1, ""},     {"ZIP", 0, 0, ""},
  };
  for (const Case& c : cases) {
    char out[300];
    // The filler exposes a missing terminator, also for an unknown name, which must still give an
    // empty string.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(get_field(c.name, c.max, out, kCount, kFields, rec.data()), c.result) << c.name;
    EXPECT_STREQ(out, c.value) << c.name << " " << c.max;
  }
}

// Left keeps ABCD of ABCDEFG, right keeps DEFG; the unknown letter x acts as left.
TEST(PutField, TextPathsJustifyAndCut) {
  struct Case { const char* name; char justify; const char* value; const char* stored; };
  const Case cases[] = {
      {"NAME", 'l', "ABCDEFG", "ABCD"}, {"NAME", 'r', "ABCDEFG", "DEFG"},
      {"NAME", 'R', "AB", "  AB"},      {"NAME", 'x', "AB", "AB  "},
      {"NAME", 'l', "", "    "},        {"ZONE", 'r', "4", "   4"},
  };
  for (const Case& c : cases) {
    std::string rec(kWidth, '#');
    EXPECT_EQ(put_field(c.name, c.justify, c.value, kCount, kFields, rec.data()), 0);
    size_t at = std::strcmp(c.name, "NAME") == 0 ? 21 : 25;
    EXPECT_EQ(rec.substr(at, 4), c.stored) << c.value << " " << c.justify;
    EXPECT_EQ(rec.substr(0, at) + rec.substr(at + 4), std::string(kWidth - 4, '#'))
        << "touched other fields";
  }
}

// 123456.7 is refused because two decimals make it 123456.70, nine characters for a width of 8. A
// refused value leaves the field as it was.
TEST(PutField, NumericPathNormalisesBeforeWriting) {
  struct Case { const char* name; const char* value; int result; const char* stored; };
  const Case cases[] = {
      {"AMT", ".25", 0, "    0.25"},  {"AMT", "-.5", 0, "   -0.50"}, {"AMT", "+.5", 0, "    0.50"},
      {"AMT", "  12.345", 0, "   12.34"}, {"AMT", "0.00", 0, "    0.00"},
      {"AMT", "123456.7", 1, "########"}, {"AMT", "abc", 1, "########"},
      {"QTY", "   7", 1, "###"},       // only the first 3 characters count: all blank
      {"QTY", "7", 0, "  7"},          {"QTY", "1234", 0, "123"},  // the tail is cut first
      {"AMT", "", 1, "########"},
  };
  for (const Case& c : cases) {
    std::string rec(kWidth, '#');
    EXPECT_EQ(put_field(c.name, 'r', c.value, kCount, kFields, rec.data()), c.result) << c.value;
    size_t at = std::strcmp(c.name, "AMT") == 0 ? 10 : 18;
    size_t w = std::strlen(c.stored);
    EXPECT_EQ(rec.substr(at, w), c.stored) << c.value;
  }
}

TEST(PutField, UnknownNameChangesNothing) {
  std::string rec(kWidth, '#');
  EXPECT_EQ(put_field("zip", 'l', "1", kCount, kFields, rec.data()), 1);
  EXPECT_EQ(rec, std::string(kWidth, '#'));
}

}  // namespace
