// Help hand-off to the viewer program.
#include "shell/help_handoff.h"

#include <algorithm>

#include "platform/child.h"
#include "platform/display.h"
#include "screen/screen.h"

void run_help(const char* help_file) {
  dos_run("VOKHLP", {help_file});
  // The screen image still holds vok's picture; the display holds the
  // viewer's.
  take_over_display();
}

void take_over_display() {
  WindowPtr w(win_new(0, 0, 0, 0));
  if (!w) return;
  win_scrollok(w.get(), false);
  take_display_picture(w.get());
  refresh_window(w.get());
}
