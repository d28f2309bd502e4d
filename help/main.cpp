/*
 * Answers --help directly; otherwise starts the platform, runs the viewer and hands its result to
 * platform_exit.
 */
#include <cstdio>
#include <cstring>

#include "help/viewer.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // --help alone answers without opening the screen.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf(
        "usage: vokhlp HELPFILE\n"
        "Shows the help text file HELPFILE page by page, 18 lines a page, with a\n"
        "menu to turn pages; \"Quit\" clears the screen, Esc leaves the page on it.\n"
        "Exit codes: 0 after Quit or Esc; 1 when the file cannot be opened.\n");
    return 0;
  }
  if (platform_start("vokhlp") != 0) return 1;
  // Without an argument the viewer gets a null pointer; arguments after the first are ignored.
  platform_exit(run_viewer(argc > 1 ? argv[1] : nullptr));
}
