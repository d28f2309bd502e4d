// Terminal backend: display memory shown on the terminal through ncursesw,
// keys and mouse read from the same terminal.  This file opens and closes
// the terminal and hands it to child programs and back; drawing, input and
// signal handling are in files of their own.  The outermost program runs in
// the terminal's alternate screen; the system's own child programs share it
// without leaving it.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/terminal.h"
#include "platform/tty_signals.h"

#include <term.h>
// term.h names every capability as a macro; these clash with plain words.
#undef buttons
#undef lines
#undef columns
#undef bell

Term g_term;

const char* term_cap(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1) || *s == '\0') return nullptr;
  return s;
}

void term_append_cap(std::string& s, const char* name) {
  if (const char* c = term_cap(name)) s += c;
}

void term_raw_write(const char* s) {
  if (g_term.fd >= 0) tty_write_all(g_term.fd, s, std::strlen(s));
}

namespace {

Term& g = g_term;

// The strings a signal handler writes to put the terminal back.
std::string reset_string() {
  std::string s;
  if (g.mouse) s += kMouseOff;
  term_append_cap(s, "sgr0");
  term_append_cap(s, "cnorm");
  term_append_cap(s, "rmkx");
  if (!g.child) term_append_cap(s, "rmcup");
  return s;
}

// Runs `fn` with the terminfo string `name` emptied, so ncurses does not
// send it (enter or leave the alternate screen around a hand-over).
template <typename Fn>
void without_cap(const char* name, Fn fn) {
  char* s = tigetstr(name);
  bool have = s != nullptr && s != reinterpret_cast<char*>(-1) && *s != '\0';
  char first = have ? s[0] : '\0';
  if (have) s[0] = '\0';
  fn();
  if (have) s[0] = first;
}

int fail(const char* fmt, const char* arg) {
  std::fprintf(stderr, "%s: ", program_invocation_short_name);
  std::fprintf(stderr, fmt, arg);
  std::fputc('\n', stderr);
  return 1;
}

void close_fds() {
  if (g.out) std::fclose(g.out);
  if (g.in) std::fclose(g.in);
  g.out = g.in = nullptr;
  g.fd = -1;
}

int term_open(const BackendStart& start) {
  if (g.open) return 0;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0')
    return fail("%s", "the terminal type is not known (TERM is not set)");
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail("cannot open the terminal /dev/tty: %s", std::strerror(errno));

  if (std::setlocale(LC_CTYPE, "") == nullptr) std::setlocale(LC_CTYPE, "C");
  g = Term{};
  g.fd = fd;
  g.child = start.child;
  g.signal_cleanup = start.signal_cleanup;
  const char* cs = nl_langinfo(CODESET);
  g.utf8 = cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
  g.keys.utf8 = g.utf8;
  g.escdelay_ms = term_escape_delay_ms();

  // Look at the terminal description before ncurses takes the terminal.
  int err = 0;
  if (setupterm(term, fd, &err) != OK) {
    ::close(fd);
    return fail(err == -1 ? "no terminal descriptions are installed (TERM=%s)"
                          : "unknown terminal type \"%s\"",
                term);
  }
  bool addressable = term_cap("cup") != nullptr;
  del_curterm(cur_term);
  if (!addressable) {
    ::close(fd);
    return fail("the terminal \"%s\" cannot place the cursor; a full-screen terminal is needed", term);
  }

  tcgetattr(fd, &g.shell_modes);
  // Close-on-exec like the terminal itself: child programs get only their
  // standard descriptors.
  int in_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  g.out = fdopen(fd, "w");
  g.in = in_fd >= 0 ? fdopen(in_fd, "r") : nullptr;
  if (g.out == nullptr || g.in == nullptr) {
    close_fds();
    if (in_fd >= 0 && g.in == nullptr) ::close(in_fd);
    return fail("cannot open the terminal: %s", std::strerror(errno));
  }
  signals_save();
  g.screen = newterm(term, g.out, g.in);
  if (g.screen == nullptr) {
    close_fds();
    return fail("cannot start the terminal \"%s\"", term);
  }
  set_term(g.screen);
  if (g.child) {
    // The parent keeps the alternate screen: send the start-up strings
    // (which enter it and clear it) to nowhere, then repaint in place.
    int saved = dup(g.fd);
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null_fd >= 0) {
      dup2(null_fd, g.fd);
      doupdate();
      dup2(saved, g.fd);
    }
    if (saved >= 0) ::close(saved);
    if (null_fd >= 0) ::close(null_fd);
    g.redraw = true;
  }
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  typeahead(-1);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  // Eight-bit input, so typed UTF-8 arrives whole.
  struct termios t;
  if (tcgetattr(g.fd, &t) == 0) {
    t.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);
    t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
    tcsetattr(g.fd, TCSANOW, &t);
    def_prog_mode();
  }
  g.has_blink = term_cap("blink") != nullptr;
  term_init_colours();
  term_add_terminfo_keys();
  g.mouse = term_reports_mouse(term);

  g.reset = reset_string();
  g.open = true;
  signals_install(g.signal_cleanup, true);
  signals_arm(g.fd, g.shell_modes, g.reset);

  werase(stdscr);
  g.cursor_shown = true;
  if (!g.child) {
    wnoutrefresh(stdscr);
    doupdate();
  }
  if (g.mouse) term_raw_write(kMouseOn);
  return 0;
}

void term_present(const uint8_t* cells, int cols, int mode, int cur_row, int cur_col) {
  if (!g.open || cells == nullptr) return;
  if (cols != 40) cols = 80;
  if (cols != g.cols) werase(stdscr);
  std::memcpy(g.cells, cells, static_cast<size_t>(cols) * kDisplayRows * 2);
  g.cols = cols;
  g.mode = mode;
  g.cur_row = cur_row;
  g.cur_col = cur_col;
  g.have_picture = true;
  if (g.suspended) return;
  if (g_winch) {
    term_handle_resize();
    return;
  }
  term_draw(false);
}

bool term_has_mouse() { return g.open && g.mouse; }

bool term_has_colours() { return g.colours != TermColours::None; }

void term_bell() {
  if (g.open && !g.suspended) term_raw_write("\a");
}

}  // namespace

void term_suspend(bool system_child) {
  if (!g.open || g.suspended) return;
  if (g.mouse) term_raw_write(kMouseOff);
  // The system's own child takes over the alternate screen as it is; any
  // other program gets the shell screen.
  if (system_child) without_cap("rmcup", [] { endwin(); });
  else endwin();
  signals_disarm();
  g.suspended = true;
}

void term_resume(bool system_child) {
  if (!g.open || !g.suspended) return;
  g.suspended = false;
  term_drain_input();
  signals_arm(g.fd, g.shell_modes, g.reset);
  struct winsize ws {};
  if (ioctl(g.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
      (ws.ws_row != LINES || ws.ws_col != COLS))
    resizeterm(ws.ws_row, ws.ws_col);
  g_winch = 0;
  g.cursor_shown = true;
  curs_set(1);
  // The first update after endwin puts the terminal back in program mode and
  // repaints; the system child's screen is still the alternate one.
  if (system_child) without_cap("smcup", [] { term_draw(true); });
  else term_draw(true);
  if (g.mouse) term_raw_write(kMouseOn);
}

namespace {

void term_close(bool keep_screen) {
  if (!g.open) return;
  signals_restore();
  if (!g.suspended) {
    if (g.mouse) term_raw_write(kMouseOff);
    if (g.child) {
      without_cap("rmcup", [] { endwin(); });
    } else if (keep_screen && g.have_picture && term_cap("smcup") == nullptr) {
      // No alternate screen: the picture is still there; the shell starts
      // on the line below it.
      endwin();
      term_raw_write("\r\n");
    } else {
      endwin();
      if (keep_screen && g.have_picture) term_print_picture();
    }
  }
  // Mouse reports already on their way must not reach the shell.
  if (g.mouse) {
    struct pollfd p = {g.fd, POLLIN, 0};
    for (int i = 0; i < 20 && ::poll(&p, 1, 10) > 0; ++i) {
      uint8_t buf[256];
      if (::read(g.fd, buf, sizeof buf) <= 0) break;
    }
  }
  term_drain_input();
  tcsetattr(g.fd, TCSANOW, &g.shell_modes);
  delscreen(g.screen);
  g.screen = nullptr;
  close_fds();
  g.open = false;
}

const DisplayBackend kTerminal = {
    .name = "terminal",
    .open = term_open,
    .present = term_present,
    .poll = term_poll,
    .suspend = term_suspend,
    .resume = term_resume,
    .close = term_close,
    .has_mouse = term_has_mouse,
    .has_colours = term_has_colours,
    .bell = term_bell,
    .handles_signals = true,
};

}  // namespace

const DisplayBackend* terminal_backend() { return &kTerminal; }
