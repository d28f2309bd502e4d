// Any bytes cut into pages: every line fits its places, pages start in order
// inside the text, and no page holds more than its lines.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "help/help_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  HelpPages pages = help_scan_pages(text);
  if (pages.count < 1 || pages.count > kHelpMaxPages || pages.start[0] != 0) __builtin_trap();
  HelpLine lines[kHelpPageLines];
  for (int p = 1; p <= pages.count; ++p) {
    if (p > 1 && (pages.start[p - 1] <= pages.start[p - 2] || pages.start[p - 1] >= size))
      __builtin_trap();
    int n = help_page_lines(text, pages, p, lines);
    if (n < 0 || n > kHelpPageLines || (p > 1 && n == 0)) __builtin_trap();
    for (int i = 0; i < n; ++i)
      if (lines[i].length < 0 || lines[i].length > kHelpLineWidth) __builtin_trap();
  }
  return 0;
}
