#include <gtest/gtest.h>

#include "tools/vokdb/csv.h"
#include "tools/vokdb/vokdb.h"

namespace {

TEST(Csv, ParsesQuotedFieldsLineEndsAndEmptyFields) {
  std::vector<CsvRow> rows;
  ASSERT_EQ(csv_parse("A,B,C\r\n\"x, y\",\"say \"\"hi\"\"\",\"two\nlines\"\n\n,,\nlast,row,", rows), "");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (CsvRow{"A", "B", "C"}));
  EXPECT_EQ(rows[1], (CsvRow{"x, y", "say \"hi\"", "two\nlines"}));
  EXPECT_EQ(rows[2], (CsvRow{"", "", ""}));
  EXPECT_EQ(rows[3], (CsvRow{"last", "row", ""}));
}

TEST(Csv, RefusesBrokenQuotingWithTheRow) {
  std::vector<CsvRow> rows;
  EXPECT_EQ(csv_parse("A\n\"open\n", rows), "row 2: a quoted field is not closed");
  EXPECT_EQ(csv_parse("A,B\n\"x\"y,z\n", rows), "row 2: text after the closing quote of field 1");
  EXPECT_EQ(csv_parse("A,B\nx,y\"z\n", rows), "row 2: a quote inside unquoted field 2");
}

TEST(Csv, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(csv_field("PLAIN"), "PLAIN");
  EXPECT_EQ(csv_field(""), "");
  EXPECT_EQ(csv_field("a,b"), "\"a,b\"");
  EXPECT_EQ(csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(csv_field("  R5"), "\"  R5\"");
  std::vector<CsvRow> rows;
  ASSERT_EQ(csv_parse(csv_field("a\r\nb") + "," + csv_field("  R5"), rows), "");
  EXPECT_EQ(rows[0], (CsvRow{"a\r\nb", "  R5"}));
}

// The fast way for plain numbers writes the bytes the numeric field writer
// writes, over a spread of widths, decimals and texts; what it leaves to
// the whole way (signs, surplus decimals, too wide) it does not touch.
TEST(Csv, PlainNumbersAsTheNumericWriterWritesThem) {
  const char* texts[] = {"0", "5", "007", "12.5", "12.50", ".5", "0.25", "5.", "  42  ", "100.01", "999",
                         "1000", "0.0", "000.000", "", "   ", "-5", "+5", "1e3", "1.2.3", ".", "12a", "3.14159"};
  int fast = 0;
  for (const char* text : texts)
    for (int width = 1; width <= 9; ++width)
      for (int decimals = 0; decimals <= 3 && (decimals == 0 || width >= decimals + 2); ++decimals) {
        std::string got(static_cast<size_t>(width), '#');
        if (!plain_number(text, width, decimals, got.data())) {
          EXPECT_EQ(got, std::string(static_cast<size_t>(width), '#')) << text;
          continue;
        }
        ++fast;
        std::string want(static_cast<size_t>(width), '#');
        std::string trimmed(text);
        trimmed.erase(0, trimmed.find_first_not_of(' '));
        trimmed.erase(trimmed.find_last_not_of(' ') + 1);
        if (trimmed.empty()) {
          want.assign(static_cast<size_t>(width), ' ');
        } else {
          if (trimmed[0] == '.') trimmed.insert(0, "0");
          ASSERT_EQ(write_numeric_field(trimmed.c_str(), width, decimals, want.data()), 0)
              << text << " in N " << width << "." << decimals << " taken by the fast way only";
        }
        EXPECT_EQ(got, want) << "\"" << text << "\" in N " << width << "." << decimals;
      }
  EXPECT_GT(fast, 100);
}

}  // namespace

