// A stand-in for the main program in the viewer's tests: runs vokhlp as a
// child program with the given help file, then waits for a key, so that the
// last snapshot shows what the viewer left on the display.  Its cursor stands
// at row 5, column 7, as after a prompt, so that the viewer has a cursor
// position to give back.
#include <string>

#include "platform/child.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  if (platform_start("parent") != 0) return 1;
  video_set_cursor(5, 7);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  if (dos_run("vokhlp", args) < 0) platform_exit(2);
  for (;;) kbd_getch();
}
