// Standard input and output for the text tools (ConsoleKind::Stdio): the
// console writes to standard output (console.cpp) and keys come from
// standard input.
//
// From a pipe or file a byte is a key and a line end (LF, CR or CR LF) is
// Enter, so each line answers one question.  A terminal on standard input
// gives its keys one at a time and without echo, as a keyboard does; Enter
// arrives as CR and the terminal's escape sequences become the PC's extended
// keys (0 and a scan code), so an arrow key is neither Escape nor letters.
// The terminal's own modes come back while a child program runs, at the end
// and on a fatal signal.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/terminal_keys.h"
#include "platform/tty_signals.h"

namespace {

struct Stdin {
  bool open = false;
  bool terminal = false;   // standard input is a terminal in key mode
  bool ended = false;      // standard input has ended
  bool after_cr = false;   // the last byte from a pipe was CR
  termios line_modes{};    // the terminal's modes as found
  int escdelay_ms = 25;
  TermKeyState keys;
  std::string bytes;       // read from the terminal, not yet decoded
  long long last_byte_ms = 0;
  std::deque<InputEvent> pending;
};

Stdin g;

void key_mode() {
  termios t = g.line_modes;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(0, TCSANOW, &t);
  signals_arm(0, g.line_modes, "");
}

void line_mode() {
  signals_disarm();
  tcsetattr(0, TCSANOW, &g.line_modes);
}

int stdio_open(const BackendStart& start) {
  g = Stdin{};
  g.open = true;
  if (isatty(0) && tcgetattr(0, &g.line_modes) == 0) {
    g.terminal = true;
    g.escdelay_ms = term_escape_delay_ms();
    signals_save();
    signals_install(start.signal_cleanup, false);
    key_mode();
  }
  return 0;
}

void stdio_present(const uint8_t*, int, int, int, int) {}

// Waits for standard input to be readable; false when nothing came in time.
bool readable(int timeout_ms) {
  struct pollfd p = {0, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR && timeout_ms < 0);
  return r > 0;
}

// One byte from a pipe or file; a line end is Enter.
bool poll_stream(int timeout_ms, InputEvent* ev) {
  for (;;) {
    if (!readable(timeout_ms)) return false;
    unsigned char c = 0;
    ssize_t n = ::read(0, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) {
      g.ended = true;
      return false;
    }
    const bool pair = g.after_cr && c == '\n';
    g.after_cr = c == '\r';
    if (pair) continue;
    *ev = term_key(c == '\n' ? '\r' : c);
    return true;
  }
}

// Keys from a terminal; the rest of an escape sequence follows at once, and a
// lone ESC is the Escape key once the escape delay has passed.
bool poll_terminal(int timeout_ms, InputEvent* ev) {
  const long long start = term_now_ms();
  for (;;) {
    if (!g.bytes.empty()) {
      const bool final = term_now_ms() - g.last_byte_ms >= g.escdelay_ms;
      std::vector<InputEvent> events;
      const size_t used = term_decode(g.keys, reinterpret_cast<const uint8_t*>(g.bytes.data()),
                                      g.bytes.size(), final, events);
      g.bytes.erase(0, final ? g.bytes.size() : used);
      for (const InputEvent& e : events)
        if (e.kind == InputEvent::Key) g.pending.push_back(e);
    }
    if (!g.pending.empty()) {
      *ev = g.pending.front();
      g.pending.pop_front();
      return true;
    }
    if (readable(term_wait_ms(start, timeout_ms, !g.bytes.empty(), g.last_byte_ms, g.escdelay_ms))) {
      char buf[64];
      const ssize_t n = ::read(0, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        g.ended = true;
        return false;
      }
      g.bytes.append(buf, static_cast<size_t>(n));
      g.last_byte_ms = term_now_ms();
      continue;
    }
    // A sequence cut short by the timeout is finished at the next poll.
    if (timeout_ms >= 0 && term_now_ms() - start >= timeout_ms) return false;
  }
}

bool stdio_poll(int timeout_ms, InputEvent* ev) {
  if (!g.open || g.ended) return false;
  std::fflush(stdout);  // a prompt is out before a key is read
  return g.terminal ? poll_terminal(timeout_ms, ev) : poll_stream(timeout_ms, ev);
}

void stdio_suspend(bool) {
  if (g.open && g.terminal) line_mode();
}

void stdio_resume(bool) {
  if (!g.open || !g.terminal) return;
  g.bytes.clear();
  g.pending.clear();
  key_mode();
}

void stdio_close(bool) {
  if (!g.open) return;
  if (g.terminal) {
    line_mode();
    signals_restore();
  }
  g.open = false;
}

bool stdio_input_ended() { return g.ended; }

// The bell goes out with the console's text on standard output.
void stdio_bell() {
  std::fputc('\a', stdout);
  std::fflush(stdout);
}

const DisplayBackend kStdio = {
    .name = "stdio",
    .open = stdio_open,
    .present = stdio_present,
    .poll = stdio_poll,
    .suspend = stdio_suspend,
    .resume = stdio_resume,
    .close = stdio_close,
    .bell = stdio_bell,
    .input_ended = stdio_input_ended,
    .type_ahead = false,
    .handles_signals = true,
};

}  // namespace

const DisplayBackend* stdio_backend() { return &kStdio; }
