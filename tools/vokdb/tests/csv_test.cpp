/*
 * Checks that csv_parse splits text into rows of fields, returning an empty string on success or a
 * message naming the row, and that csv_field quotes values so that csv_parse restores them.
 */
#include <gtest/gtest.h>

#include "tools/vokdb/csv.h"

namespace {

TEST(Csv, ParsesQuotedFieldsLineEndsAndEmptyFields) {
  std::vector<CsvRow> rows;
  // The blank line after the quoted row yields no row, while ",," yields three empty fields, hence
  // four rows.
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
  // Leading blanks force quotes, just as commas and quotes do.
  EXPECT_EQ(csv_field("  R5"), "\"  R5\"");
  std::vector<CsvRow> rows;
  ASSERT_EQ(csv_parse(csv_field("a\r\nb") + "," + csv_field("  R5"), rows), "");
  EXPECT_EQ(rows[0], (CsvRow{"a\r\nb", "  R5"}));
}

}  // namespace
