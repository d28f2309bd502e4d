// Terminal backend: display memory shown on the terminal through ncursesw.
#include <cstdio>

#include "platform/backend.h"

namespace {
int term_open() {
  std::fprintf(stderr, "terminal display is not available in this build\n");
  return 1;
}
void term_present(const uint8_t*, int, int, int, int) {}
bool term_poll(int, InputEvent*) { return false; }
bool term_has_mouse() { return false; }
void term_suspend(bool) {}
void term_resume(bool) {}
void term_close(bool) {}
const DisplayBackend kTerminal = {"terminal", term_open, term_present, term_poll,
                                  term_has_mouse, term_suspend, term_resume, term_close};
}  // namespace

const DisplayBackend* terminal_backend() { return &kTerminal; }
