// Terminal backend, input: raw bytes read from the terminal and decoded by
// term_decode (terminal_keys.cpp), so every key variant is handled in one
// tested table and mouse reports need no ncurses support.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/terminal.h"
#include "platform/tty_signals.h"

namespace {

Term& g = g_term;

// The terminal is gone: nothing can be read or shown any more.
[[noreturn]] void hang_up() {
  if (g.signal_cleanup) g.signal_cleanup();
  signals_restore();
  signal(SIGHUP, SIG_DFL);
  raise(SIGHUP);
  _exit(129);
}

// Reads what the terminal has sent; false when nothing came.
bool read_input() {
  uint8_t buf[512];
  ssize_t n = ::read(g.fd, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (n <= 0) hang_up();
  g.inbuf.insert(g.inbuf.end(), buf, buf + n);
  g.last_byte_ms = term_now_ms();
  return true;
}

void decode(bool final) {
  std::vector<InputEvent> evs;
  size_t used = term_decode(g.keys, g.inbuf.data(), g.inbuf.size(), final, evs);
  g.inbuf.erase(g.inbuf.begin(), g.inbuf.begin() + static_cast<long>(used));
  for (const InputEvent& e : evs) {
    if (e.kind == InputEvent::Mouse && !g.mouse) continue;
    if (g.small) {
      // While the message hides the picture the operator cannot see what a
      // key would do: keys, presses and motion are dropped.  A release still
      // counts, or a wait for it would outlast the message.
      if (e.kind != InputEvent::Mouse || e.buttons != 0) continue;
      InputEvent up = e;
      up.dx = up.dy = 0;
      g.pending.push_back(up);
      continue;
    }
    g.pending.push_back(e);
  }
}

}  // namespace

void term_drain_input() {
  if (g.fd < 0) return;
  tcflush(g.fd, TCIFLUSH);
  g.inbuf.clear();
  g.pending.clear();
  g.keys.buttons = 0;
  g.keys.last_col = -1;
  g.keys.skipping = false;
}

// Terminfo key strings the built-in table might not know.
void term_add_terminfo_keys() {
  struct Named {
    const char* name;
    uint8_t scan;
  };
  const Named named[] = {
      {"kf1", 0x3B}, {"kf2", 0x3C}, {"kf3", 0x3D}, {"kf4", 0x3E}, {"kf5", 0x3F},
      {"kf6", 0x40}, {"kf7", 0x41}, {"kf8", 0x42}, {"kf9", 0x43}, {"kf10", 0x44},
      {"kf11", 0x85}, {"kf12", 0x86}, {"kcuu1", 0x48}, {"kcud1", 0x50}, {"kcub1", 0x4B},
      {"kcuf1", 0x4D}, {"khome", 0x47}, {"kend", 0x4F}, {"kpp", 0x49}, {"knp", 0x51},
      {"kich1", 0x52}, {"kdch1", 0x53}, {"kcbt", 0x0F},
  };
  g.keys.extra.clear();
  for (const Named& n : named) {
    const char* s = term_cap(n.name);
    if (s && s[0] == 0x1B && s[1] != '\0' && std::strlen(s) < 16) g.keys.extra.push_back({s, n.scan, 0});
  }
}

bool term_reports_mouse(const char* term) {
  const char* m = std::getenv("VOK_MOUSE");
  if (m && std::strcmp(m, "off") == 0) return false;
  if (term_cap("kmous")) return true;
  for (const char* t : {"xterm", "tmux", "screen", "rxvt", "alacritty", "kitty", "foot", "vte"})
    if (std::strstr(term, t)) return true;
  return false;
}

bool term_poll(int timeout_ms, InputEvent* ev) {
  if (!g.open || g.suspended) return false;
  long long start = term_now_ms();
  for (;;) {
    if (g_winch) term_handle_resize();
    if (!g.inbuf.empty()) decode(term_now_ms() - g.last_byte_ms >= g.escdelay_ms);
    if (!g.pending.empty()) {
      if (ev) *ev = g.pending.front();
      g.pending.pop_front();
      return true;
    }
    // A partial sequence resolves once the escape delay has passed.
    const int wait = term_wait_ms(start, timeout_ms, !g.inbuf.empty(), g.last_byte_ms, g.escdelay_ms);
    struct pollfd fds[2] = {{g.fd, POLLIN, 0}, {signals_wake_fd(), POLLIN, 0}};
    int nfds = fds[1].fd >= 0 ? 2 : 1;
    int r = ::poll(fds, nfds, wait);
    if (r < 0 && errno != EINTR) hang_up();
    if (r > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) read_input();
    if (r > 0 && nfds == 2 && (fds[1].revents & POLLIN)) g_winch = 1;
    bool timed_out = timeout_ms >= 0 && term_now_ms() - start >= timeout_ms;
    if (timed_out && g.pending.empty()) {
      // Last look: complete events, or a partial sequence whose delay ran out.
      if (!g.inbuf.empty()) decode(term_now_ms() - g.last_byte_ms >= g.escdelay_ms);
      if (g.pending.empty()) return false;
    }
  }
}
