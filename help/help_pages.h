// Cutting a help text into display lines and pages.
//
// A display line holds at most kHelpLineWidth places.  A file line longer
// than that goes on in the next display line; a line that fills every place
// leaves its line feed to be read as an empty display line of its own.  A
// carriage return is kept as an ordinary place (it shows as nothing); a tab
// becomes kHelpTabBlanks blanks, or one blank when that many places or fewer
// are left.  Bytes are taken as they are, with no end-of-file character.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr int kHelpLineWidth = 74;
constexpr int kHelpPageLines = 18;
constexpr int kHelpMaxPages = 370;
constexpr int kHelpTabBlanks = 5;

// A display line never takes more than kHelpLineWidth bytes of the file, so
// this many bytes cover every page that can be shown.
constexpr size_t kHelpMaxBytes =
    static_cast<size_t>(kHelpMaxPages) * kHelpPageLines * kHelpLineWidth;

struct HelpLine {
  char text[kHelpLineWidth];  // tabs expanded, carriage returns kept
  int length = 0;
};

// Reads the display line that starts at *pos and moves *pos past it.
// False, with *pos unchanged, when no byte is left.
bool help_read_line(std::string_view data, size_t* pos, HelpLine* line);

// Where every page starts: page 1 at offset 0, at most kHelpMaxPages pages.
// A text that ends exactly at a page boundary has no empty page after it; an
// empty text has one empty page.
struct HelpPages {
  std::array<uint32_t, kHelpMaxPages> start{};
  int count = 0;
};

HelpPages help_scan_pages(std::string_view data);

// Fills out[0..] with the display lines of `page` (1 to pages.count) and
// returns how many there are (0 to kHelpPageLines).  A page outside the
// table gives 0 lines.
int help_page_lines(std::string_view data, const HelpPages& pages, int page,
                    HelpLine (&out)[kHelpPageLines]);
