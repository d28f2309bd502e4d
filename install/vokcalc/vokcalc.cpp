// VOKCALC: the calculator of the installation, started by vok from the zone
// field as
//
//   VOKCALC RRRRRR CCCCCC S
//
// RRRRRR and CCCCCC are the top row and the left column of its window, six
// decimal digits each.  With S the last picture stays on the display when
// the calculator ends; without it the screen it found is put back.  Keys:
// digits and the point, + - * /, = or Enter, C to clear, Backspace, Esc to
// leave.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calculator.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "screen/screen.h"

namespace {

constexpr int kLines = 9, kCols = 24;
constexpr uint8_t kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC;
constexpr uint8_t kHorizontal = 0xCD, kVertical = 0xBA;

bool six_digits(const char* s) {
  if (std::strlen(s) != 6) return false;
  for (int i = 0; i < 6; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

void put_line(Window* w, int y, const char* text) {
  win_move(w, y, 1);
  for (int x = 1; x < kCols - 1; ++x) win_addch(w, ' ');
  win_move(w, y, 2);
  win_addstr(w, text);
}

void draw(Window* w, const Calculator& c) {
  win_move(w, 0, 0);
  win_addch(w, kTopLeft);
  for (int x = 1; x < kCols - 1; ++x) win_addch(w, kHorizontal);
  win_addch(w, kTopRight);
  win_move(w, 0, 7);
  win_addstr(w, " Calculator ");
  for (int y = 1; y < kLines - 1; ++y) {
    win_move(w, y, 0);
    win_addch(w, kVertical);
    win_move(w, y, kCols - 1);
    win_addch(w, kVertical);
  }
  win_move(w, kLines - 1, 0);
  win_addch(w, kBottomLeft);
  for (int x = 1; x < kCols - 1; ++x) win_addch(w, kHorizontal);
  win_addch(w, kBottomRight);

  char shown[32];
  std::snprintf(shown, sizeof shown, "[%14s%c]", calc_display(c).c_str(), c.pending ? c.pending : ' ');
  put_line(w, 1, shown);
  put_line(w, 2, " 7  8  9   /");
  put_line(w, 3, " 4  5  6   *");
  put_line(w, 4, " 1  2  3   -");
  put_line(w, 5, " 0  .  =   +");
  put_line(w, 6, "");
  put_line(w, 7, "C=Clear  ESC=Quit");
  win_move(w, 1, 16);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || !six_digits(argv[1]) || !six_digits(argv[2])) {
    std::fprintf(stderr, "usage: VOKCALC RRRRRR CCCCCC [S]\n");
    return 1;
  }
  const bool keep = argc > 3 && (std::strcmp(argv[3], "S") == 0 || std::strcmp(argv[3], "s") == 0);
  if (platform_start("VOKCALC") != 0) return 1;
  start_display(1);
  const int columns = display_columns();
  int row = std::atoi(argv[1]);
  int col = std::atoi(argv[2]);
  if (row > kDisplayRows - kLines) row = kDisplayRows - kLines;
  if (col > columns - kCols) col = columns - kCols;

  const size_t bytes = static_cast<size_t>(columns) * kDisplayRows * 2;
  const std::vector<uint8_t> found(display_memory(), display_memory() + bytes);

  set_colour_pair(0x70, 0x07);
  WindowPtr w(open_window(kLines, kCols, row, col));
  if (w) {
    Calculator c;
    for (;;) {
      draw(w.get(), c);
      refresh_window(w.get());
      int key = kbd_getch();
      if (key == 0) {
        kbd_getch();
        continue;
      }
      if (key == 0x1B) break;
      if (!calc_key(c, key)) beep();
    }
  }
  w.reset();
  if (!keep) {
    std::memcpy(display_memory(), found.data(), bytes);
    display_update();
  }
  win_end();
  platform_end();
  return 0;
}
