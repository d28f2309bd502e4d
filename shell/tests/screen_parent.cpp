// Stands in for the command prompt vok is started from: a prompt picture on
// the display and the cursor after it, then vok with the given arguments,
// then a wait for a key, so that the last snapshot shows what vok left.
#include <cstring>
#include <string>
#include <vector>

#include "platform/child.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  if (platform_start("parent") != 0) return 1;
  uint8_t* mem = display_memory();
  const char* const lines[] = {"C:\\DESK>dir", " VOK      EXE", "C:\\DESK>vok"};
  for (int row = 0; row < 3; ++row)
    for (size_t i = 0; i < std::strlen(lines[row]); ++i) {
      mem[(row * display_columns() + static_cast<int>(i)) * 2] = static_cast<uint8_t>(lines[row][i]);
      mem[(row * display_columns() + static_cast<int>(i)) * 2 + 1] = 0x07;
    }
  video_set_cursor(2, 11);
  display_update();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  if (dos_run("vok", args) < 0) platform_exit(2);
  for (;;) kbd_getch();
}
