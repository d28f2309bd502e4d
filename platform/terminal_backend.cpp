// Terminal backend: display memory shown on the terminal through ncursesw.
//
// Output goes through ncurses on /dev/tty; input is read as raw bytes from
// the same terminal and decoded by term_decode (terminal_keys.cpp), so every
// key variant is handled in one tested table and mouse reports need no
// ncurses support.  The outermost program runs in the terminal's alternate
// screen; the system's own child programs share it without leaving it.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/platform.h"
#include "platform/terminal_keys.h"
#include "platform/terminal_style.h"

#include <curses.h>
#include <term.h>
// term.h names every capability as a macro; these clash with plain words.
#undef buttons
#undef lines
#undef columns

namespace {

// Terminal mouse reporting: buttons, any-motion tracking, SGR coordinates.
constexpr char kMouseOn[] = "\033[?1000h\033[?1003h\033[?1006h";
constexpr char kMouseOff[] = "\033[?1006l\033[?1003l\033[?1000l";

struct Term {
  bool open = false;
  bool child = false;      // a system program started by another one
  bool suspended = false;  // a child program has the terminal
  bool utf8 = false;
  bool mouse = false;
  bool small = false;      // the "window too small" message is showing
  bool redraw = false;     // next present repaints every cell
  bool cursor_shown = true;
  bool has_blink = false;
  TermColours colours;
  // Styles of the 256 attributes in the mode they were worked out for.
  struct Cached {
    attr_t attrs;
    int pair;
    bool invisible;
  } styles[256] = {};
  int styles_mode = -1;
  int fd = -1;
  FILE* out = nullptr;
  FILE* in = nullptr;
  SCREEN* screen = nullptr;
  struct termios shell_modes {};
  int escdelay_ms = 25;
  TermKeyState keys;
  std::vector<uint8_t> inbuf;
  long long last_byte_ms = 0;
  std::deque<InputEvent> pending;
  // The last picture presented, for repaints after resizes and hand-overs.
  uint8_t cells[kDisplayBytesMax] = {};
  int cols = 80, mode = 3, cur_row = 0, cur_col = 0;
  bool have_picture = false;
};

Term g;

// Signal handling state; plain data for the handlers.
volatile sig_atomic_t g_winch = 0;
int g_winch_pipe[2] = {-1, -1};
int g_sig_fd = -1;
char g_reset[256];
size_t g_reset_len = 0;
struct termios g_sig_modes;
// Set when the program was stopped and continued: the terminal is taken
// back at the next poll or present.
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_sig_armed = 0;

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                 SIGBUS, SIGFPE,  SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
// The actions found before the terminal was opened (ncurses installs its own
// during newterm); they come back at close and take a re-raised signal.
struct sigaction g_old_actions[kSignalCount];
struct sigaction g_old_winch, g_old_tstp, g_old_cont;

long long now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A terminfo string, or null when the terminal has none.
const char* cap(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1) || *s == '\0') return nullptr;
  return s;
}

void write_all(int fd, const char* s, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

void raw_write(const char* s) {
  if (g.fd >= 0) write_all(g.fd, s, std::strlen(s));
}

// Restores the terminal from a signal handler: reset strings, shell modes,
// pending input dropped.  Only async-signal-safe calls.
void signal_restore() {
  if (!g_sig_armed) return;
  g_sig_armed = 0;
  write_all(g_sig_fd, g_reset, g_reset_len);
  tcsetattr(g_sig_fd, TCSANOW, &g_sig_modes);
  tcflush(g_sig_fd, TCIFLUSH);
}

void on_fatal_signal(int sig) {
  platform_signal_cleanup();
  signal_restore();
  // The signal goes on to whoever handled it before (the default action, or
  // a sanitizer's report), once this handler returns.
  for (int i = 0; i < kSignalCount; ++i)
    if (kFatalSignals[i] == sig) sigaction(sig, &g_old_actions[i], nullptr);
  raise(sig);
}

void on_winch(int);

// SIGTSTP from outside (the keyboard's suspend key is a plain key in raw
// mode): give the shell its screen and modes and stop; once continued, the
// terminal is taken back outside the handler.
void on_stop(int) {
  int saved = errno;
  bool armed = g_sig_armed;
  if (armed) {
    write_all(g_sig_fd, g_reset, g_reset_len);
    tcsetattr(g_sig_fd, TCSADRAIN, &g_sig_modes);
  }
  struct sigaction dfl {}, mine {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &mine);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &mine, nullptr);
  if (armed) {
    g_continued = 1;
    on_winch(0);  // wakes a waiting poll
  }
  errno = saved;
}

// Continued after a stop the program could not see (SIGSTOP): the shell
// may have changed the modes and written on the screen, so the terminal is
// taken back as after SIGTSTP.
void on_cont(int) {
  if (g_sig_armed) {
    g_continued = 1;
    on_winch(0);
  }
}

void on_winch(int) {
  g_winch = 1;
  if (g_winch_pipe[1] >= 0) {
    int saved = errno;
    char c = 1;
    if (::write(g_winch_pipe[1], &c, 1) < 0) {
    }
    errno = saved;
  }
}

void append_cap(std::string& s, const char* name) {
  if (const char* c = cap(name)) s += c;
}

// The strings a signal handler writes to put the terminal back.
void build_reset_string() {
  std::string s;
  if (g.mouse) s += kMouseOff;
  append_cap(s, "sgr0");
  append_cap(s, "cnorm");
  append_cap(s, "rmkx");
  if (!g.child) append_cap(s, "rmcup");
  if (s.size() > sizeof g_reset) s.resize(sizeof g_reset);
  std::memcpy(g_reset, s.data(), s.size());
  g_reset_len = s.size();
}

// Remembers the signal actions in force before ncurses starts.
void save_signals() {
  for (int i = 0; i < kSignalCount; ++i) sigaction(kFatalSignals[i], nullptr, &g_old_actions[i]);
  sigaction(SIGWINCH, nullptr, &g_old_winch);
  sigaction(SIGTSTP, nullptr, &g_old_tstp);
  sigaction(SIGCONT, nullptr, &g_old_cont);
}

void install_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_fatal_signal;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) {
    // A signal ignored from the start (nohup, a background job) stays ignored.
    if (g_old_actions[i].sa_handler == SIG_IGN && !(g_old_actions[i].sa_flags & SA_SIGINFO)) {
      sigaction(kFatalSignals[i], &g_old_actions[i], nullptr);
      continue;
    }
    sigaction(kFatalSignals[i], &sa, nullptr);
  }
  struct sigaction wa {};
  wa.sa_handler = on_winch;
  sigemptyset(&wa.sa_mask);
  wa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &wa, nullptr);
  if (g_old_tstp.sa_handler != SIG_IGN) {
    struct sigaction ta {};
    ta.sa_handler = on_stop;
    sigemptyset(&ta.sa_mask);
    ta.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &ta, nullptr);
  }
  struct sigaction ca {};
  ca.sa_handler = on_cont;
  sigemptyset(&ca.sa_mask);
  ca.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &ca, nullptr);
}

void restore_signals() {
  for (int i = 0; i < kSignalCount; ++i) sigaction(kFatalSignals[i], &g_old_actions[i], nullptr);
  sigaction(SIGWINCH, &g_old_winch, nullptr);
  sigaction(SIGTSTP, &g_old_tstp, nullptr);
  sigaction(SIGCONT, &g_old_cont, nullptr);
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

// --- drawing -------------------------------------------------------------

void init_colours() {
  g.colours = TermColours::None;
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS >= 129) {
    g.colours = TermColours::Sixteen;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    g.colours = TermColours::Eight;
    // Pair 0 is light grey on black, so all 64 combinations fit.
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  } else {
    return;
  }
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < (g.colours == TermColours::Sixteen ? 16 : 8); ++fg) {
      TermPair p = term_pair(g.colours, fg, bg);
      if (p.pair > 0) init_pair(static_cast<short>(p.pair), static_cast<short>(p.fg), static_cast<short>(p.bg));
    }
}

attr_t curses_attrs(const TermStyle& st) {
  attr_t a = 0;
  if (st.bold) a |= A_BOLD;
  if (st.blink) a |= g.has_blink ? A_BLINK : A_BOLD;
  if (st.reverse) a |= A_REVERSE;
  if (st.underline) a |= A_UNDERLINE;
  return a;
}

// The line-drawing character of the terminal for a CP437 code, 0 if none.
chtype acs_of(uint8_t ch) {
  switch (ch) {
    case 0xB3: case 0xBA: return ACS_VLINE;
    case 0xC4: case 0xCD: return ACS_HLINE;
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return ACS_ULCORNER;
    case 0xBF: case 0xBB: case 0xB8: case 0xB7: return ACS_URCORNER;
    case 0xC0: case 0xC8: case 0xD4: case 0xD3: return ACS_LLCORNER;
    case 0xD9: case 0xBC: case 0xBE: case 0xBD: return ACS_LRCORNER;
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return ACS_LTEE;
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return ACS_RTEE;
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return ACS_TTEE;
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return ACS_BTEE;
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return ACS_PLUS;
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFE: return ACS_BLOCK;
    case 0xB0: case 0xB1: case 0xB2: return ACS_CKBOARD;
    case 0x10: case 0x1A: return ACS_RARROW;
    case 0x11: case 0x1B: return ACS_LARROW;
    case 0x18: case 0x1E: return ACS_UARROW;
    case 0x19: case 0x1F: return ACS_DARROW;
    case 0x04: return ACS_DIAMOND;
    case 0x07: case 0xF9: case 0xFA: return ACS_BULLET;
    case 0xF8: return ACS_DEGREE;
    case 0xF1: return ACS_PLMINUS;
    case 0xE3: return ACS_PI;
    case 0xF3: return ACS_LEQUAL;
    case 0xF2: return ACS_GEQUAL;
    case 0x9C: return ACS_STERLING;
    default: return 0;
  }
}

void put_cell(int row, int col, uint8_t ch, uint8_t attr) {
  if (g.styles_mode != g.mode) {
    for (int i = 0; i < 256; ++i) {
      TermStyle st = term_style(g.colours, g.mode, static_cast<uint8_t>(i));
      g.styles[i] = {curses_attrs(st), st.pair, st.invisible};
    }
    g.styles_mode = g.mode;
  }
  const Term::Cached& st = g.styles[attr];
  if (st.invisible) ch = ' ';
  attr_t a = st.attrs;
  if (g.utf8) {
    wchar_t w[2] = {static_cast<wchar_t>(ch == 0 || ch == 0xFF ? ' ' : cp437_unicode(ch)), 0};
    cchar_t cc;
    setcchar(&cc, w, a, static_cast<short>(st.pair), nullptr);
    mvwadd_wch(stdscr, row, col, &cc);
  } else {
    chtype c = acs_of(ch);
    if (c == 0) c = static_cast<unsigned char>(cp437_ascii(ch));
    mvwaddch(stdscr, row, col, c | a | COLOR_PAIR(st.pair));
  }
}

void show_cursor(bool on) {
  if (on != g.cursor_shown) {
    curs_set(on ? 1 : 0);
    g.cursor_shown = on;
  }
}

// The message shown instead of the picture while the window is too small,
// its sentences broken at blanks to the width of the window.
void draw_too_small() {
  werase(stdscr);
  char need[64], now[64];
  std::snprintf(need, sizeof need, "Please make the window at least %d x %d.", g.cols, kDisplayRows);
  std::snprintf(now, sizeof now, "It is %d x %d now.", COLS, LINES);
  std::vector<std::string> lines;
  const int width = COLS > 0 ? COLS : 1;
  // Keys are dropped while the picture is hidden; the message says so, so
  // that nobody takes the program for hung.
  for (const char* sentence : {"The window is too small.", static_cast<const char*>(need),
                               static_cast<const char*>(now),
                               "Keys are ignored until the window is large enough."}) {
    std::string text = sentence;
    while (!text.empty()) {
      size_t cut = text.size();
      if (static_cast<int>(cut) > width) {
        cut = text.rfind(' ', static_cast<size_t>(width));
        if (cut == std::string::npos || cut == 0) cut = static_cast<size_t>(width);
      }
      lines.push_back(text.substr(0, cut));
      text.erase(0, cut);
      while (!text.empty() && text[0] == ' ') text.erase(0, 1);
    }
  }
  const int count = static_cast<int>(lines.size());
  int top = LINES > count ? (LINES - count) / 2 : 0;
  for (int i = 0; i < count && top + i < LINES; ++i) {
    int len = static_cast<int>(lines[i].size());
    int left = COLS > len ? (COLS - len) / 2 : 0;
    mvwaddnstr(stdscr, top + i, left, lines[i].c_str(), COLS - left);
  }
  show_cursor(false);
  wnoutrefresh(stdscr);
  doupdate();
}

// Draws the last picture; with `full` every cell is sent again.
void draw(bool full) {
  if (!g.open || g.suspended) return;
  if (LINES < kDisplayRows || COLS < g.cols) {
    g.small = true;
    draw_too_small();
    return;
  }
  if (g.small) {
    g.small = false;
    werase(stdscr);
    full = true;
  }
  if (g.have_picture) {
    for (int r = 0; r < kDisplayRows; ++r)
      for (int c = 0; c < g.cols; ++c) {
        const uint8_t* cell = g.cells + (r * g.cols + c) * 2;
        put_cell(r, c, cell[0], cell[1]);
      }
  }
  bool on = g.cur_row >= 0 && g.cur_row < kDisplayRows && g.cur_col >= 0 && g.cur_col < g.cols;
  if (on) wmove(stdscr, g.cur_row, g.cur_col);
  show_cursor(on);
  if (full || g.redraw) redrawwin(stdscr);
  g.redraw = false;
  wnoutrefresh(stdscr);
  doupdate();
}

void term_suspend(bool system_child);
void term_resume(bool system_child);

// Takes over a new window size and repaints; after a stop, takes the
// terminal back first.
void handle_resize() {
  g_winch = 0;
  if (g_continued) {
    g_continued = 0;
    if (!g.child) {
      if (const char* smcup = cap("smcup")) raw_write(smcup);
    }
    // As after a child program: ncurses ends and restarts its modes.
    term_suspend(true);
    term_resume(true);
    return;
  }
  if (g_winch_pipe[0] >= 0) {
    char buf[64];
    while (::read(g_winch_pipe[0], buf, sizeof buf) > 0) {
    }
  }
  struct winsize ws {};
  if (ioctl(g.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    if (ws.ws_row != LINES || ws.ws_col != COLS) {
      resizeterm(ws.ws_row, ws.ws_col);
      werase(stdscr);
    }
  }
  draw(true);
}

// --- input ---------------------------------------------------------------

// The terminal is gone: nothing can be read or shown any more.
[[noreturn]] void hang_up() {
  platform_signal_cleanup();
  g_sig_armed = 0;
  restore_signals();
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
  g.last_byte_ms = now_ms();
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

void drain_input() {
  if (g.fd < 0) return;
  tcflush(g.fd, TCIFLUSH);
  g.inbuf.clear();
  g.pending.clear();
  g.keys.buttons = 0;
  g.keys.last_col = -1;
  g.keys.skipping = false;
}

// Terminfo key strings the built-in table might not know.
void add_terminfo_keys() {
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
    const char* s = cap(n.name);
    if (s && s[0] == 0x1B && s[1] != '\0' && std::strlen(s) < 16) g.keys.extra.push_back({s, n.scan, 0});
  }
}

bool terminal_reports_mouse(const char* term) {
  const char* m = std::getenv("VOK_MOUSE");
  if (m && std::strcmp(m, "off") == 0) return false;
  if (cap("kmous")) return true;
  for (const char* t : {"xterm", "tmux", "screen", "rxvt", "alacritty", "kitty", "foot", "vte"})
    if (std::strstr(term, t)) return true;
  return false;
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
  for (int& p : g_winch_pipe) {
    if (p >= 0) ::close(p);
    p = -1;
  }
}

// --- backend operations --------------------------------------------------

int term_open() {
  if (g.open) return 0;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0')
    return fail("%s", "the terminal type is not known (TERM is not set)");
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail("cannot open the terminal /dev/tty: %s", std::strerror(errno));

  if (std::setlocale(LC_CTYPE, "") == nullptr) std::setlocale(LC_CTYPE, "C");
  g = Term{};
  g.fd = fd;
  g.child = platform_is_child();
  const char* cs = nl_langinfo(CODESET);
  g.utf8 = cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
  g.keys.utf8 = g.utf8;
  if (const char* d = std::getenv("ESCDELAY")) {
    char* end = nullptr;
    long v = std::strtol(d, &end, 10);
    if (end != d && v >= 0 && v <= 1000) g.escdelay_ms = static_cast<int>(v);
  }

  // Look at the terminal description before ncurses takes the terminal.
  int err = 0;
  if (setupterm(term, fd, &err) != OK) {
    ::close(fd);
    return fail(err == -1 ? "no terminal descriptions are installed (TERM=%s)"
                          : "unknown terminal type \"%s\"",
                term);
  }
  bool addressable = cap("cup") != nullptr;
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
  save_signals();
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
  g.has_blink = cap("blink") != nullptr;
  init_colours();
  backend_report_colours(g.colours != TermColours::None);
  add_terminfo_keys();
  g.mouse = terminal_reports_mouse(term);

  if (pipe(g_winch_pipe) == 0) {
    for (int p : g_winch_pipe) {
      fcntl(p, F_SETFL, fcntl(p, F_GETFL) | O_NONBLOCK);
      fcntl(p, F_SETFD, FD_CLOEXEC);
    }
  }
  g_winch = 0;
  g_sig_fd = g.fd;
  g_sig_modes = g.shell_modes;
  build_reset_string();
  g.open = true;
  install_signals();
  g_sig_armed = 1;

  werase(stdscr);
  g.cursor_shown = true;
  if (!g.child) {
    wnoutrefresh(stdscr);
    doupdate();
  }
  if (g.mouse) raw_write(kMouseOn);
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
    handle_resize();
    return;
  }
  draw(false);
}

bool term_poll(int timeout_ms, InputEvent* ev) {
  if (!g.open || g.suspended) return false;
  long long start = now_ms();
  for (;;) {
    if (g_winch) handle_resize();
    if (!g.inbuf.empty()) decode(now_ms() - g.last_byte_ms >= g.escdelay_ms);
    if (!g.pending.empty()) {
      if (ev) *ev = g.pending.front();
      g.pending.pop_front();
      return true;
    }
    long long now = now_ms();
    long long wait = -1;
    if (timeout_ms >= 0) {
      wait = start + timeout_ms - now;
      if (wait < 0) wait = 0;  // still one look at the terminal
    }
    // A partial sequence resolves once the escape delay has passed.
    if (!g.inbuf.empty()) {
      long long esc_left = g.last_byte_ms + g.escdelay_ms - now;
      if (esc_left < 0) esc_left = 0;
      if (wait < 0 || esc_left < wait) wait = esc_left;
    }
    struct pollfd fds[2] = {{g.fd, POLLIN, 0}, {g_winch_pipe[0], POLLIN, 0}};
    int nfds = g_winch_pipe[0] >= 0 ? 2 : 1;
    int r = ::poll(fds, nfds, wait > 1000000 ? 1000000 : static_cast<int>(wait));
    if (r < 0 && errno != EINTR) hang_up();
    if (r > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) read_input();
    if (r > 0 && nfds == 2 && (fds[1].revents & POLLIN)) g_winch = 1;
    bool timed_out = timeout_ms >= 0 && now_ms() - start >= timeout_ms;
    if (timed_out && g.pending.empty()) {
      // Last look: complete events, or a partial sequence whose delay ran out.
      if (!g.inbuf.empty()) decode(now_ms() - g.last_byte_ms >= g.escdelay_ms);
      if (g.pending.empty()) return false;
    }
  }
}

bool term_has_mouse() { return g.open && g.mouse; }

void term_suspend(bool system_child) {
  if (!g.open || g.suspended) return;
  if (g.mouse) raw_write(kMouseOff);
  // The system's own child takes over the alternate screen as it is; any
  // other program gets the shell screen.
  if (system_child) without_cap("rmcup", [] { endwin(); });
  else endwin();
  g_sig_armed = 0;
  g.suspended = true;
}

void term_resume(bool system_child) {
  if (!g.open || !g.suspended) return;
  g.suspended = false;
  drain_input();
  g_sig_modes = g.shell_modes;
  g_sig_armed = 1;
  struct winsize ws {};
  if (ioctl(g.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
      (ws.ws_row != LINES || ws.ws_col != COLS))
    resizeterm(ws.ws_row, ws.ws_col);
  g_winch = 0;
  g.cursor_shown = true;
  curs_set(1);
  // The first update after endwin puts the terminal back in program mode and
  // repaints; the system child's screen is still the alternate one.
  if (system_child) without_cap("smcup", [] { draw(true); });
  else draw(true);
  if (g.mouse) raw_write(kMouseOn);
}

// The picture drawn on the shell screen after the program has left the
// alternate screen, with the cursor on the line below it.
void print_picture() {
  std::string out = "\r";
  const char* sgr0 = cap("sgr0");
  const char* setaf = cap("setaf");
  const char* setab = cap("setab");
  auto add_param = [&](const char* c, int v) {
    if (c) out += tiparm(c, v);
  };
  for (int r = 0; r < kDisplayRows; ++r) {
    // Trailing blanks in the normal attribute need not be written.
    int end = g.cols;
    while (end > 0) {
      const uint8_t* cell = g.cells + (r * g.cols + end - 1) * 2;
      bool blank = cell[0] == ' ' || cell[0] == 0 || cell[0] == 0xFF;
      if (!blank || (cell[1] & 0x70) != 0) break;
      --end;
    }
    int last_attr = -1;
    for (int c = 0; c < end; ++c) {
      const uint8_t* cell = g.cells + (r * g.cols + c) * 2;
      uint8_t ch = cell[0];
      if (cell[1] != last_attr) {
        last_attr = cell[1];
        TermStyle st = term_style(g.colours, g.mode, cell[1]);
        if (sgr0) out += sgr0;
        if (g.colours != TermColours::None) {
          TermPair p = term_pair(g.colours, st.fg, st.bg);
          add_param(setaf, p.fg);
          add_param(setab, p.bg);
        }
        if (st.bold) append_cap(out, "bold");
        if (st.blink) append_cap(out, g.has_blink ? "blink" : "bold");
        if (st.reverse) append_cap(out, "rev");
        if (st.underline) append_cap(out, "smul");
      }
      TermStyle st = term_style(g.colours, g.mode, cell[1]);
      if (st.invisible || ch == 0 || ch == 0xFF) ch = ' ';
      if (g.utf8) out += cp437_utf8(ch);
      else out += cp437_ascii(ch);
    }
    if (sgr0) out += sgr0;
    out += "\r\n";
  }
  write_all(g.fd, out.data(), out.size());
}

void term_close(bool keep_screen) {
  if (!g.open) return;
  g_sig_armed = 0;
  restore_signals();
  if (!g.suspended) {
    if (g.mouse) raw_write(kMouseOff);
    if (g.child) {
      without_cap("rmcup", [] { endwin(); });
    } else if (keep_screen && g.have_picture && cap("smcup") == nullptr) {
      // No alternate screen: the picture is still there; the shell starts
      // on the line below it.
      endwin();
      raw_write("\r\n");
    } else {
      endwin();
      if (keep_screen && g.have_picture) print_picture();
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
  drain_input();
  tcsetattr(g.fd, TCSANOW, &g.shell_modes);
  delscreen(g.screen);
  g.screen = nullptr;
  close_fds();
  g.open = false;
}

const DisplayBackend kTerminal = {"terminal",     term_open,    term_present, term_poll,
                                  term_has_mouse, term_suspend, term_resume,  term_close};

}  // namespace

const DisplayBackend* terminal_backend() { return &kTerminal; }
