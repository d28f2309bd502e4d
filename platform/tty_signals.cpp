// Signal handling for the backends that change a terminal's modes.  The
// handlers work on plain data set beforehand and use only async-signal-safe
// calls.
#include "platform/tty_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

volatile sig_atomic_t g_winch = 0;
volatile sig_atomic_t g_continued = 0;

namespace {

int g_wake_pipe[2] = {-1, -1};
int g_sig_fd = -1;
char g_reset[256];
size_t g_reset_len = 0;
struct termios g_sig_modes;
volatile sig_atomic_t g_sig_armed = 0;
void (*g_cleanup)() = nullptr;
bool g_job_control = false;

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                 SIGBUS, SIGFPE,  SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
// The actions found before the terminal was opened (ncurses installs its own
// during newterm); they come back at close and take a re-raised signal.
struct sigaction g_old_actions[kSignalCount];
struct sigaction g_old_winch, g_old_tstp, g_old_cont;

// Restores the terminal from a signal handler: reset strings, shell modes,
// pending input dropped.
void signal_restore() {
  if (!g_sig_armed) return;
  g_sig_armed = 0;
  tty_write_all(g_sig_fd, g_reset, g_reset_len);
  tcsetattr(g_sig_fd, TCSANOW, &g_sig_modes);
  tcflush(g_sig_fd, TCIFLUSH);
}

void on_fatal_signal(int sig) {
  if (g_cleanup) g_cleanup();
  signal_restore();
  // The signal goes on to whoever handled it before (the default action, or
  // a sanitizer's report), once this handler returns.
  for (int i = 0; i < kSignalCount; ++i)
    if (kFatalSignals[i] == sig) sigaction(sig, &g_old_actions[i], nullptr);
  raise(sig);
}

void on_winch(int) {
  g_winch = 1;
  if (g_wake_pipe[1] >= 0) {
    int saved = errno;
    char c = 1;
    if (::write(g_wake_pipe[1], &c, 1) < 0) {
    }
    errno = saved;
  }
}

// SIGTSTP from outside (the keyboard's suspend key is a plain key in raw
// mode): give the shell its screen and modes and stop; once continued, the
// terminal is taken back outside the handler.
void on_stop(int) {
  int saved = errno;
  bool armed = g_sig_armed;
  if (armed) {
    tty_write_all(g_sig_fd, g_reset, g_reset_len);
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

void close_wake_pipe() {
  for (int& p : g_wake_pipe) {
    if (p >= 0) ::close(p);
    p = -1;
  }
}

}  // namespace

void tty_write_all(int fd, const char* s, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

void signals_save() {
  for (int i = 0; i < kSignalCount; ++i) sigaction(kFatalSignals[i], nullptr, &g_old_actions[i]);
  sigaction(SIGWINCH, nullptr, &g_old_winch);
  sigaction(SIGTSTP, nullptr, &g_old_tstp);
  sigaction(SIGCONT, nullptr, &g_old_cont);
}

void signals_install(void (*cleanup)(), bool job_control) {
  g_cleanup = cleanup;
  g_job_control = job_control;
  g_winch = 0;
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
  if (!job_control) return;
  close_wake_pipe();
  if (pipe(g_wake_pipe) == 0) {
    for (int p : g_wake_pipe) {
      fcntl(p, F_SETFL, fcntl(p, F_GETFL) | O_NONBLOCK);
      fcntl(p, F_SETFD, FD_CLOEXEC);
    }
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

void signals_restore() {
  g_sig_armed = 0;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kFatalSignals[i], &g_old_actions[i], nullptr);
  if (g_job_control) {
    sigaction(SIGWINCH, &g_old_winch, nullptr);
    sigaction(SIGTSTP, &g_old_tstp, nullptr);
    sigaction(SIGCONT, &g_old_cont, nullptr);
  }
  g_job_control = false;
  close_wake_pipe();
}

void signals_arm(int fd, const termios& modes, const std::string& reset) {
  g_sig_armed = 0;
  g_sig_fd = fd;
  g_sig_modes = modes;
  const size_t n = reset.size() < sizeof g_reset ? reset.size() : sizeof g_reset;
  std::memcpy(g_reset, reset.data(), n);
  g_reset_len = n;
  g_sig_armed = 1;
}

void signals_disarm() { g_sig_armed = 0; }

int signals_wake_fd() { return g_wake_pipe[0]; }

void signals_drain_wake() {
  if (g_wake_pipe[0] < 0) return;
  char buf[64];
  while (::read(g_wake_pipe[0], buf, sizeof buf) > 0) {
  }
}
