/*
 * Turns keyboard and mouse activity into one key code per call, so that a prompt can treat a click
 * or a movement like typing. With a mouse present it polls keyboard, right button, left button and
 * motion in that order, sleeping about 10 ms between rounds.
 */
#include "help/help_input.h"

#include <time.h>

#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "screen/screen.h"

namespace {
constexpr int kScanLeft = 0x4B;
constexpr int kScanRight = 0x4D;

void pause_a_moment() {
  timespec ts{0, 10 * 1000 * 1000};
  nanosleep(&ts, nullptr);
}

int read_key() {
  int c = kbd_getch();
  // The scan code must be taken here, or the next read would return it as an ordinary character.
  if (c == 0) return kFieldExtended + kbd_getch();
  return c;
}

void wait_release(int button_bit) {
  while (mouse_buttons() & button_bit) pause_a_moment();
}
}  // namespace

HelpInput help_wait_input(bool motion) {
  HelpInput in;
  if (!mouse_present()) {
    in.key = read_key();
    return in;
  }
  int dx = 0, dy = 0;
  mouse_motion(&dx, &dy);  // motion before the wait does not count
  for (;;) {
    if (kbd_hit()) {
      in.key = read_key();
      return in;
    }
    int buttons = mouse_buttons();
    if (buttons & 2) {
      wait_release(2);
      in.key = 0x1B;
      in.mouse = true;
      return in;
    }
    if (buttons & 1) {
      // Waiting for the release keeps one held click from answering the next prompt too.
      wait_release(1);
      in.key = '\r';
      in.mouse = true;
      return in;
    }
    mouse_motion(&dx, &dy);
    if (motion && dx != 0) {
      in.key = kFieldExtended + (dx < 0 ? kScanLeft : kScanRight);
      in.mouse = true;
      return in;
    }
    pause_a_moment();
  }
}
