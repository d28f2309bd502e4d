#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "tools/vokdb/csv.h"
#include "tools/vokdb/vokdb.h"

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

// Lines taken whole and lines taken byte by byte (quotes, a CR inside, no
// final line break) give the same fields, also where a line lies across
// the reader's blocks of a file.
TEST(Csv, PlainAndQuotedLinesGiveTheSameFields) {
  std::vector<CsvRow> rows;
  ASSERT_EQ(csv_parse("a,b,\r\n\"a\",b,\nx\ry,z\n,,\n\"\",\"\",\"\"\nlast,one", rows), "");
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], (CsvRow{"a", "b", ""}));
  EXPECT_EQ(rows[1], (CsvRow{"a", "b", ""}));
  EXPECT_EQ(rows[2], (CsvRow{"x\ry", "z"}));
  EXPECT_EQ(rows[3], rows[4]);
  EXPECT_EQ(rows[5], (CsvRow{"last", "one"}));
  // Quoted fields among plain ones, a comma inside, quoted last; a doubled
  // quote after a quoted field.
  ASSERT_EQ(csv_parse("\"x, y\",b,\"  R6\"\r\n\"a\",\"say \"\"hi\"\"\",\"\"\n", rows), "");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (CsvRow{"x, y", "b", "  R6"}));
  EXPECT_EQ(rows[1], (CsvRow{"a", "say \"hi\"", ""}));

  const std::string path = ::testing::TempDir() + "/csv_blocks.csv";
  std::string text;
  for (int i = 0; i < 30000; ++i)
    text += std::to_string(i) + (i % 7 == 0 ? ",\"q,\"" : ",plain") + "," + std::string(static_cast<size_t>(i % 13), 'x') +
            (i % 2 ? "\r\n" : "\n");
  {
    std::ofstream(path, std::ios::binary) << text;
  }
  std::vector<CsvRow> from_text;
  ASSERT_EQ(csv_parse(text, from_text), "");
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  CsvReader reader(fd);
  CsvRow row;
  size_t n = 0;
  for (int r; (r = reader.next(row)) > 0; ++n) {
    ASSERT_LT(n, from_text.size());
    ASSERT_EQ(row, from_text[n]) << "row " << n + 1;
    ASSERT_EQ(row.size(), 3u);
    ASSERT_EQ(row[0], std::to_string(n));
  }
  ::close(fd);
  EXPECT_EQ(n, 30000u);
}

TEST(Csv, RefusesBrokenQuotingWithTheRow) {
  std::vector<CsvRow> rows;
  EXPECT_EQ(csv_parse("A\n\"open\n", rows), "row 2: a quoted field is not closed");
  EXPECT_EQ(csv_parse("A,B\n\"x\"y,z\n", rows), "row 2: text after the closing quote of field 1");
  EXPECT_EQ(csv_parse("A,B\nx,y\"z\n", rows), "row 2: a quote inside unquoted field 2");
}

// A load hands out text cut after its last line break outside quotes:
// each part must read as its share of the whole, whatever the quotes and
// line breaks around the cut, and a part without a whole record is empty.
TEST(Csv, TextCutAfterItsWholeRecordsReadsAsTheWhole) {
  struct Case {
    std::string text;
    size_t whole;
  } cases[] = {
      {"", 0},
      {"no break", 0},
      {"a,b\n", 4},
      {"a,b\nc,d", 4},
      {"a\r\nb\r\n", 6},
      {"\"two\nlines\",x\n", 14},
      {"a\n\"open\nstill open", 2},
      {"a\n\"say \"\"hi\"\"\nthere\"\nb", 21},
      {"\"\"\n\"\"\"\"\n\"\"\"\n\"", 8},
      {"\n\n\"\n", 2},
  };
  // Long texts too, whose quotes are counted many bytes at a time.
  std::string quoted_lines;
  for (int i = 0; i < 3000; ++i) quoted_lines += i % 2 ? "\"a\"\"\n\",b\n" : "x,\"\"\n";
  std::vector<Case> all_cases(std::begin(cases), std::end(cases));
  all_cases.push_back({quoted_lines, quoted_lines.size()});
  all_cases.push_back({quoted_lines + "\"open\n\n", quoted_lines.size()});
  for (const Case& c : all_cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    const size_t whole = csv_whole_records(c.text);
    EXPECT_EQ(whole, c.whole);
    std::vector<CsvRow> all, head, tail;
    const std::string error = csv_parse(c.text, all);
    if (!error.empty()) continue;
    ASSERT_EQ(csv_parse(std::string_view(c.text).substr(0, whole), head), "");
    ASSERT_EQ(csv_parse(std::string_view(c.text).substr(whole), tail), "");
    head.insert(head.end(), tail.begin(), tail.end());
    EXPECT_EQ(head, all);
  }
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

