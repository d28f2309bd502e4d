// vokrpt SCRIPT [RECORD]: runs one report script in the current directory
// against record RECORD (default 1) of the tables it opens, with standard
// output as the console and standard input as the keyboard.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/terminal_keys.h"
#include "report/report.h"

namespace {

void usage(FILE* to) {
  std::fprintf(to,
               "usage: vokrpt SCRIPT [RECORD]\n"
               "\n"
               "Runs the report script SCRIPT (for example STANDARD.UPS) from the current\n"
               "directory against record RECORD (default 1), as a label print does for a\n"
               "parcel, so that a label script can be tried on a stored parcel without\n"
               "entering one.  Console output (\"CON\") and messages go to standard output,\n"
               "keys for ASK and PAUSE are read from standard input (one line answers one\n"
               "ASK).  A script that says SET PRINTER PRN sends its output to the printer\n"
               "(VOK_PRINTER may name a command or a file instead of lp).\n"
               "\n"
               "Exit code: 0 when the script ran to its end, 1 when it could not start.\n");
}

// Keys from a pipe or file: one byte a key, -1 once the input has ended, so
// an ASK or PAUSE with nothing more to read goes on instead of waiting.  A
// line end (LF, CR or CR LF) is the Enter key, so each line answers one ASK.
int key_from_stream() {
  static bool after_cr = false;
  std::fflush(stdout);  // the prompt is out before the key is read
  unsigned char c = 0;
  for (;;) {
    ssize_t n = read(0, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) return -1;
    bool pair = after_cr && c == '\n';
    after_cr = c == '\r';
    if (pair) continue;
    return c == '\n' ? '\r' : c;
  }
}

// A terminal on standard input gives its keys one at a time and without
// echo while the script runs, as a keyboard does: PAUSE goes on at one key,
// and ASK shows the answer itself.  Enter arrives as CR, and the terminal's
// escape sequences become the PC's extended keys (0 and a scan code), so an
// arrow key neither ends a PAUSE as Esc nor types letters into an answer.
// The terminal's own settings come back for RUN DOS and at every exit.
termios g_cooked;
bool g_keyboard_mode = false;

void terminal_cooked() {
  if (g_keyboard_mode) tcsetattr(0, TCSANOW, &g_cooked);
  g_keyboard_mode = false;
}

void terminal_keyboard() {
  termios t = g_cooked;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(0, TCSANOW, &t) == 0) g_keyboard_mode = true;
}

void on_stop_signal(int sig) {
  terminal_cooked();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

int key_from_terminal() {
  static TermKeyState state;
  static std::string bytes;    // read, not yet decoded
  static std::deque<int> keys;  // decoded, not yet taken
  std::fflush(stdout);
  while (keys.empty()) {
    // The rest of a sequence follows at once; a lone ESC is the Escape key.
    bool final = false;
    if (!bytes.empty()) {
      pollfd p{0, POLLIN, 0};
      final = poll(&p, 1, 50) <= 0;
    }
    if (!final) {
      char buf[64];
      ssize_t n = read(0, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      bytes.append(buf, static_cast<size_t>(n));
    }
    std::vector<InputEvent> events;
    size_t used = term_decode(state, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), final, events);
    bytes.erase(0, final ? bytes.size() : used);
    for (const InputEvent& ev : events) {
      if (ev.kind != InputEvent::Key) continue;
      for (int i = 0; i < ev.count && i < 2; ++i) keys.push_back(ev.bytes[i]);
    }
  }
  int k = keys.front();
  keys.pop_front();
  return k;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    usage(stdout);
    return 0;
  }
  if (argc < 2 || argc > 3) {
    usage(stderr);
    return 2;
  }
  long record = 1;
  if (argc == 3) {
    char* end = nullptr;
    record = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != 0 || record < 0 || record > 2147483647L) {
      std::fprintf(stderr, "vokrpt: RECORD must be a record number, not '%s'\n", argv[2]);
      return 2;
    }
  }
  if (platform_start("vokrpt", ConsoleKind::Stdio) != 0) return 1;
  ReportIo io = report_default_io();
  if (!isatty(0)) {
    io.key = key_from_stream;
  } else if (tcgetattr(0, &g_cooked) == 0) {
    std::atexit(terminal_cooked);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, on_stop_signal);
    terminal_keyboard();
    io.key = key_from_terminal;
    auto shell = io.shell;
    io.shell = [shell](const std::string& command) {
      terminal_cooked();
      shell(command);
      terminal_keyboard();
    };
  }
  int status = run_report(argv[1], static_cast<int32_t>(record), io);
  std::fflush(stdout);
  terminal_cooked();
  platform_end();
  return status;
}
