/*
 * Checks the cutting of text at two levels: single display lines, then the page table built from
 * them and the lines fetched through it. Small generators build texts whose line counts and
 * lengths are known, so the expected offsets and counts can be worked out by hand. The cases
 * gather around the limits: a line of 74 places, a page of 18 lines, a table of 370 pages and the
 * largest text that fits it.
 */
#include "help/help_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> display_lines(const std::string& data) {
  std::vector<std::string> out;
  size_t pos = 0;
  HelpLine line;
  while (help_read_line(data, &pos, &line)) out.emplace_back(line.text, line.length);
  return out;
}

// Each numbered line is far shorter than 74 places and ends with a line feed, so n file lines give
// exactly n display lines.
std::string lines_of(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

std::string a(int n) { return std::string(n, 'a'); }

struct LineCase {
  const char* name;
  std::string data;
  std::vector<std::string> lines;
};

TEST(HelpReadLine, CutsFileLinesIntoDisplayLines) {
  // Fourteen tabs of five blanks reach place 70. The fifteenth finds four places left and adds one
  // blank, so Y follows 71 blanks. With nineteen tabs, the fifteenth to eighteenth add one blank
  // each and fill the line at 74, and the last one starts the next line with five blanks.
  const std::vector<LineCase> cases = {
      {"empty", "", {}},
      {"plain", "abc\n", {"abc"}},
      {"last line without line feed", "abc\nde", {"abc", "de"}},
      {"empty lines", "\n\n", {"", ""}},
      {"100 characters", a(100) + "\n", {a(74), a(26)}},
      {"73 characters fit with their line feed", a(73) + "\nx", {a(73), "x"}},
      {"74 characters leave the line feed as an empty line", a(74) + "\nx", {a(74), "", "x"}},
      {"73 characters and CR fill the line", a(73) + "\r\n", {a(73) + "\r", ""}},
      {"148 characters without line feed", a(148), {a(74), a(74)}},
      {"CR inside a line stays", "a\rb\n", {"a\rb"}},
      {"end-of-file byte is text", "a\x1a" "b\n", {"a\x1a" "b"}},
      {"tab at the start", "\tX\n", {"     X"}},
      {"tab with six places left", a(68) + "\t\n", {a(68) + "     "}},
      {"tab with five places left", a(69) + "\tX\n", {a(69) + " X"}},
      {"tab with one place left", a(73) + "\tX\n", {a(73) + " ", "X"}},
      {"tabs near the end shrink to one blank", std::string(15, '\t') + "Y\n",
       {std::string(71, ' ') + "Y"}},
      {"tab after a full line starts the next", std::string(19, '\t') + "Y\n",
       {std::string(74, ' '), "     Y"}},
  };
  for (const auto& c : cases) EXPECT_EQ(display_lines(c.data), c.lines) << c.name;
}

TEST(HelpReadLine, NeverLongerThanTheLine) {
  // Bytes of every value, tabs and carriage returns among them.
  std::string data;
  // The multiplier is odd, so any 256 consecutive values of i give every byte value once, in
  // scattered order.
  for (int i = 0; i < 5000; ++i) data += static_cast<char>((i * 7919) & 0xFF);
  size_t pos = 0;
  HelpLine line;
  while (help_read_line(data, &pos, &line)) {
    ASSERT_GE(line.length, 0);
    ASSERT_LE(line.length, kHelpLineWidth);
  }
  // Reading must end because the text is used up, not because a line was refused halfway.
  EXPECT_EQ(pos, data.size());
}

struct PageCase {
  const char* name;
  std::string data;
  int count;
};

TEST(HelpScanPages, CountsPagesOfEighteenLines) {
  // In the last case 17 short lines and 74 characters fill the page; the line feed left over
  // becomes an empty 19th line, which needs a second page.
  const std::vector<PageCase> cases = {
      {"empty file", "", 1},
      {"one line", "x", 1},
      {"18 lines", lines_of(18), 1},
      {"18 lines, last without line feed", lines_of(17) + "last", 1},
      {"19 lines", lines_of(19), 2},
      {"36 lines", lines_of(36), 2},
      {"37 lines", lines_of(37), 3},
      {"long line crossing the page end", lines_of(17) + a(100) + "\n", 2},
      {"full 18th line brings an empty 19th", lines_of(17) + a(74) + "\n", 2},
  };
  for (const auto& c : cases) {
    HelpPages pages = help_scan_pages(c.data);
    EXPECT_EQ(pages.count, c.count) << c.name;
    EXPECT_EQ(pages.start[0], 0u) << c.name;
  }
}

TEST(HelpScanPages, RecordsWhereEachPageStarts) {
  std::string data = lines_of(17) + a(100) + "\n" + lines_of(20);
  HelpPages pages = help_scan_pages(data);
  ASSERT_EQ(pages.count, 3);
  // Page 2 starts inside the long file line, after its first 74 characters.
  size_t long_line = lines_of(17).size();
  EXPECT_EQ(pages.start[1], long_line + 74);

  HelpLine lines[kHelpPageLines];
  ASSERT_EQ(help_page_lines(data, pages, 2, lines), 18);
  EXPECT_EQ(std::string(lines[0].text, lines[0].length), a(26));
  EXPECT_EQ(std::string(lines[1].text, lines[1].length), "line 1");
  ASSERT_EQ(help_page_lines(data, pages, 3, lines), 3);
  EXPECT_EQ(std::string(lines[2].text, lines[2].length), "line 20");
}

TEST(HelpScanPages, StopsAtTheLastPageItCanHold) {
  // 370 pages of 18 lines make 6660 lines, which fill the table exactly.
  std::string full = lines_of(kHelpMaxPages * kHelpPageLines);
  EXPECT_EQ(help_scan_pages(full).count, kHelpMaxPages);

  std::string more = full + "one more\n" + lines_of(100);
  HelpPages pages = help_scan_pages(more);
  EXPECT_EQ(pages.count, kHelpMaxPages);
  HelpLine lines[kHelpPageLines];
  ASSERT_EQ(help_page_lines(more, pages, kHelpMaxPages, lines), kHelpPageLines);
  EXPECT_EQ(std::string(lines[17].text, lines[17].length),
            "line " + std::to_string(kHelpMaxPages * kHelpPageLines));
}

TEST(HelpScanPages, LargestShowableFileFitsTheReadLimit) {
  // Every display line taking its full 74 bytes: the last page ends exactly
  // at the read limit.
  std::string data(kHelpMaxBytes, 'a');
  HelpPages pages = help_scan_pages(data);
  EXPECT_EQ(pages.count, kHelpMaxPages);
  HelpLine lines[kHelpPageLines];
  EXPECT_EQ(help_page_lines(data, pages, kHelpMaxPages, lines), kHelpPageLines);
}

TEST(HelpPageLines, PagesOutsideTheTableAreEmpty) {
  // Nineteen lines make two pages, so 0 and 3 are the nearest page numbers outside the table on
  // either side.
  std::string data = lines_of(19);
  HelpPages pages = help_scan_pages(data);
  HelpLine lines[kHelpPageLines];
  EXPECT_EQ(help_page_lines(data, pages, 0, lines), 0);
  EXPECT_EQ(help_page_lines(data, pages, 3, lines), 0);
  EXPECT_EQ(help_page_lines(data, pages, 1, lines), 18);
  ASSERT_EQ(help_page_lines(data, pages, 2, lines), 1);
  EXPECT_EQ(std::string(lines[0].text, lines[0].length), "line 19");
}

}  // namespace
