// A small program over the platform layer for the headless tests: it types
// every key it reads onto the console, and on request runs itself as a child.
//
//   probe [mode] [child-at-letter]
// Keys are echoed as their code in hex ("00 48" for Up) after a blank; the
// letter named by the second argument starts "probe" again as a child
// program, whose exit code is shown as "[child N]".  "q" ends with code 0.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/child.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  if (platform_start("probe") != 0) return 1;
  const char child_key = argc > 2 ? argv[2][0] : '\0';
  if (argc > 1 && !platform_is_child()) video_set_mode(std::atoi(argv[1]));
  con_write(platform_is_child() ? "child:" : "parent:");
  for (;;) {
    const int c = kbd_getch();
    if (c == 'q') platform_exit(0);
    if (c == 'b') {
      con_beep();
      continue;
    }
    if (c == child_key && child_key != '\0') {
      const int rc = dos_run("probe", {});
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
