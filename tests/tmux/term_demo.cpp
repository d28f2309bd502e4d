// A small program for the real-terminal tests: draws a framed box through
// display memory and shows the code of every key typed.
//
//   term_demo [mode]        mode 3 (default) or 7, or 1 for 40 columns
//
// Keys: q ends normally, k ends leaving the picture on the screen, h runs
// "vokhlp DEMO.HLP" as a child program, s runs a shell command that shows
// the terminal descriptors it inherited and waits for a line; every other key is shown on row 12 as "KEY" followed by its
// bytes in hex.  Mouse state is shown on row 15.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/child.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/platform.h"

namespace {

void put(int row, int col, const char* text, uint8_t attr) {
  uint8_t* mem = display_memory();
  const int cols = display_columns();
  for (; *text && col < cols; ++text, ++col) {
    mem[(row * cols + col) * 2] = static_cast<uint8_t>(*text);
    mem[(row * cols + col) * 2 + 1] = attr;
  }
}

void put_ch(int row, int col, uint8_t ch, uint8_t attr) {
  uint8_t* mem = display_memory();
  mem[(row * display_columns() + col) * 2] = ch;
  mem[(row * display_columns() + col) * 2 + 1] = attr;
}

void draw_box(int top, int left, int bottom, int right, uint8_t attr) {
  put_ch(top, left, 0xC9, attr);
  put_ch(top, right, 0xBB, attr);
  put_ch(bottom, left, 0xC8, attr);
  put_ch(bottom, right, 0xBC, attr);
  for (int c = left + 1; c < right; ++c) {
    put_ch(top, c, 0xCD, attr);
    put_ch(bottom, c, 0xCD, attr);
  }
  for (int r = top + 1; r < bottom; ++r) {
    put_ch(r, left, 0xBA, attr);
    put_ch(r, right, 0xBA, attr);
    for (int c = left + 1; c < right; ++c) put_ch(r, c, ' ', attr);
  }
}

void draw_screen() {
  const int cols = display_columns();
  const int right = cols == 40 ? 38 : 60;
  draw_box(2, 4, 10, right, 0x1F);
  put(2, 7, " TERMINAL DEMO ", 0x1E);
  // Single lines, half blocks, arrows and the drawn Enter key.
  put_ch(4, 7, 0xDA, 0x1F);
  put_ch(4, 8, 0xC4, 0x1F);
  put_ch(4, 9, 0xBF, 0x1F);
  put_ch(5, 7, 0xC0, 0x1F);
  put_ch(5, 8, 0xC4, 0x1F);
  put_ch(5, 9, 0xD9, 0x1F);
  put_ch(4, 12, 0xDC, 0x1F);
  put_ch(4, 13, 0xDF, 0x1F);
  put_ch(4, 15, 0x18, 0x1F);
  put_ch(4, 16, 0x19, 0x1F);
  put_ch(4, 17, 0x1A, 0x1F);
  put_ch(4, 18, 0x1B, 0x1F);
  put(6, 7, "Press (", 0x1F);
  put_ch(6, 14, 0x11, 0x1F);
  put_ch(6, 15, 0xC4, 0x1F);
  put_ch(6, 16, 0xD9, 0x1F);
  put(6, 17, ")", 0x1F);
  put(8, 7, "REVERSE", 0x70);
  put(8, 15, "BRIGHT", 0x0F);
  put(8, 22, "BLINK", 0x8E);
  put(8, 28, "ULINE", 0x01);
  char line[64];
  std::snprintf(line, sizeof line, "mouse %s mode %d", mouse_installed() ? "yes" : "no", video_get_mode());
  put(14, 4, line, 0x07);
  video_set_cursor(12, 4);
  display_update();
}

}  // namespace

int main(int argc, char** argv) {
  if (platform_start("term_demo") != 0) return 1;
  if (argc > 1) video_set_mode(std::atoi(argv[1]));
  draw_screen();
  std::string keys;
  int last_buttons = 0;
  for (;;) {
    // Mouse state is shown when it changes, keys as they come.
    while (mouse_installed() && !kbd_hit()) {
      int dx = 0, dy = 0;
      int b = mouse_buttons();
      mouse_motion(&dx, &dy);
      if (b != last_buttons || dx || dy) {
        last_buttons = b;
        char m[64];
        std::snprintf(m, sizeof m, "MOUSE b%d dx%d dy%d      ", b, dx, dy);
        put(15, 4, m, 0x07);
        display_update();
      }
    }
    int c = kbd_getch();
    if (c == 'q') break;
    if (c == 'k') {
      platform_end_keep_screen();
      return 0;
    }
    if (c == 's') {
      // The outside program tells how many descriptors of the terminal it
      // was handed besides its standard ones.
      int rc = dos_run_shell(
          "echo OUTSIDE-PROGRAM; echo TTYFDS=$(ls -l /proc/self/fd | grep -c ' /dev/tty$'); read line");
      char m[32];
      std::snprintf(m, sizeof m, "SHELL %d   ", rc);
      put(13, 4, m, 0x07);
      display_update();
      continue;
    }
    if (c == 'h') {
      int rc = dos_run("vokhlp", {"DEMO.HLP"});
      // The viewer clears the shared display when it quits: draw again.
      draw_screen();
      char m[32];
      std::snprintf(m, sizeof m, "CHILD %d   ", rc);
      put(13, 4, m, 0x07);
      display_update();
      continue;
    }
    char hex[8];
    if (c == 0) {
      int scan = kbd_getch();
      std::snprintf(hex, sizeof hex, " 00%02X", scan);
    } else {
      std::snprintf(hex, sizeof hex, " %02X", c);
    }
    keys += hex;
    if (keys.size() > 60) keys.erase(0, keys.size() - 60);
    std::string shown = "KEY" + keys;
    shown.resize(static_cast<size_t>(display_columns() - 4), ' ');
    put(12, 4, shown.c_str(), 0x07);
    video_set_cursor(12, 4 + static_cast<int>((std::string("KEY") + keys).size()));
    display_update();
  }
  platform_end();
  return 0;
}
