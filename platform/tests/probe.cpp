// A small program over the platform layer for the headless tests: it types
// every key it reads onto the console, and on request runs itself as a child.
//
//   probe [mode|-|s] [child-letter] [child-name]
// "s" runs on standard input and output instead of the display.
// Keys are echoed as their code in hex ("00 48" for Up) after a blank; the
// letter named by the second argument starts the program named by the third
// (default "probe") as a child program, whose exit code is shown as
// "[child N]".  "b" rings the bell, "m" tells whether there is a mouse, "c" changes to the root directory, "q" ends with code 0, "Q" with 5.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/child.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  const bool stdio = argc > 1 && argv[1][0] == 's';
  if (platform_start("probe", stdio ? ConsoleKind::Stdio : ConsoleKind::Display) != 0) return 1;
  const char child_key = argc > 2 ? argv[2][0] : '\0';
  const char* child_name = argc > 3 ? argv[3] : "probe";
  if (argc > 1 && argv[1][0] != '-' && !stdio && !platform_is_child()) video_set_mode(std::atoi(argv[1]));
  con_write(platform_is_child() ? "child:" : "parent:");
  for (;;) {
    const int c = kbd_getch();
    if (c == 'q') platform_exit(0);
    if (c == 'Q') platform_exit(5);
    if (c == 'c') {
      dos_chdir("\\");
      continue;
    }
    if (c == 'm') {
      con_write(mouse_installed() ? " mouse" : " nomouse");
      continue;
    }
    if (c == 'b') {
      con_beep();
      continue;
    }
    if (c == child_key && child_key != '\0') {
      const int rc = dos_run(child_name, {});
      char buf[32];
      std::snprintf(buf, sizeof buf, "[child %d]", rc);
      con_write(buf);
      continue;
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, " %02X", c);
    con_write(buf);
  }
}
