/*
 * Cuts text into display lines and finds where pages begin. The scan and the page fetch share one
 * line reader, so a recorded offset gives the same lines again, provided both get the same text.
 */
#include "help/help_pages.h"

bool help_read_line(std::string_view data, size_t* pos, HelpLine* line) {
  size_t p = *pos;
  if (p >= data.size()) return false;
  int places = 0;
  while (places < kHelpLineWidth && p < data.size()) {
    char c = data[p++];
    if (c == '\n') break;
    if (c == '\t') {
      // At 68 places six are left and the tab takes five; at 69 only five are left and it takes
      // one, so the line cannot overflow.
      int blanks = kHelpLineWidth - places > kHelpTabBlanks ? kHelpTabBlanks : 1;
      for (int i = 0; i < blanks; ++i) line->text[places++] = ' ';
    } else {
      line->text[places++] = c;
    }
  }
  line->length = places;
  *pos = p;
  return true;
}

HelpPages help_scan_pages(std::string_view data) {
  HelpPages pages;
  pages.start[0] = 0;
  pages.count = 1;
  size_t pos = 0;
  long lines = 0;
  HelpLine line;
  for (;;) {
    size_t line_start = pos;
    if (!help_read_line(data, &pos, &line)) break;
    // A page opens only once its first line has been read, so 18 lines give one page and the 19th
    // opens the second.
    if (lines > 0 && lines % kHelpPageLines == 0) {
      if (pages.count == kHelpMaxPages) break;
      pages.start[pages.count++] = static_cast<uint32_t>(line_start);
    }
    ++lines;
  }
  return pages;
}

int help_page_lines(std::string_view data, const HelpPages& pages, int page,
                    HelpLine (&out)[kHelpPageLines]) {
  if (page < 1 || page > pages.count) return 0;
  size_t pos = pages.start[page - 1];
  int n = 0;
  while (n < kHelpPageLines && help_read_line(data, &pos, &out[n])) ++n;
  return n;
}
