// Start and end of the platform layer: the shared display state, the choice
// of backend, the start display mode.
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/internal.h"
#include "platform/testing.h"

namespace {

void init_state(SharedState* s, int mode);

// The state while no shared file is mapped (before the start, in the test
// mode, for standard-I/O programs, and when the file could not be made):
// a blank display in mode 3 until something else is chosen.
SharedState g_private = [] {
  SharedState s;
  init_state(&s, 3);
  return s;
}();
SharedState* g_state = &g_private;
bool g_mapped = false;
bool g_owner = false;  // this process created the shared file
bool g_child = false;
std::string g_path;

const DisplayBackend* g_backend = nullptr;
ConsoleKind g_kind = ConsoleKind::Display;
bool g_started = false;
bool g_test = false;
bool g_atexit = false;

// Copy of the shared file's path for the signal clean-up.
char g_unlink_path[4096];
volatile sig_atomic_t g_unlink_armed = 0;

void init_state(SharedState* s, int mode) {
  std::memset(s, 0, sizeof *s);
  s->magic = kSharedMagic;
  s->size = sizeof(SharedState);
  s->mode = mode;
  s->owner_pid = static_cast<int32_t>(getpid());
  platform_detail::blank_cells(s->display, kDisplayBytesMax / 2);
}

}  // namespace

// Values in a shared file come from another process: keep them in range.
void platform_detail::sanitise(SharedState* s) {
  auto clamp = [](int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; };
  s->mode = clamp(s->mode, 0, 255);
  s->cur_row = clamp(s->cur_row, 0, 255);
  s->cur_col = clamp(s->cur_col, 0, 255);
  s->page = clamp(s->page, 0, 7);
}

namespace {

bool attach_shared(const char* path) {
  int fd = ::open(path, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            st.st_size == static_cast<off_t>(sizeof(SharedState));
  void* map = MAP_FAILED;
  if (ok) map = ::mmap(nullptr, sizeof(SharedState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return false;
  auto* s = static_cast<SharedState*>(map);
  if (s->magic != kSharedMagic || s->size != sizeof(SharedState)) {
    ::munmap(map, sizeof(SharedState));
    return false;
  }
  platform_detail::sanitise(s);
  g_state = s;
  g_mapped = true;
  g_owner = false;
  g_path = path;
  return true;
}

// Removes the shared files of programs of this user that have ended
// without removing theirs (killed outright).
void sweep_stale(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = ::readdir(d)) {
    if (std::strncmp(e->d_name, "vok-display-", 12) != 0) continue;
    const std::string path = dir + "/" + e->d_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat st;
    int32_t pid = 0;
    const bool mine = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                      st.st_size == static_cast<off_t>(sizeof(SharedState)) &&
                      ::pread(fd, &pid, sizeof pid, offsetof(SharedState, owner_pid)) ==
                          static_cast<ssize_t>(sizeof pid);
    ::close(fd);
    if (mine && pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) ::unlink(path.c_str());
  }
  ::closedir(d);
}

bool create_shared() {
  std::string dir = "/tmp";
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (xdg && *xdg == '/' && ::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && ::access(xdg, W_OK) == 0)
    dir = xdg;
  sweep_stale(dir);
  std::string name = dir + "/vok-display-XXXXXX";
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  void* map = MAP_FAILED;
  if (::ftruncate(fd, sizeof(SharedState)) == 0)
    map = ::mmap(nullptr, sizeof(SharedState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) {
    ::unlink(name.c_str());
    return false;
  }
  g_state = static_cast<SharedState*>(map);
  g_mapped = true;
  g_owner = true;
  g_path = name;
  if (name.size() < sizeof g_unlink_path) {
    std::memcpy(g_unlink_path, name.c_str(), name.size() + 1);
    g_unlink_armed = 1;
  }
  return true;
}

// Unmaps the shared file, keeping its last content in the private state so
// that late readers still see the final picture.
void release_shared() {
  if (!g_mapped) return;
  std::memcpy(&g_private, g_state, sizeof g_private);
  ::munmap(g_state, sizeof(SharedState));
  if (g_owner) ::unlink(g_path.c_str());
  g_unlink_armed = 0;
  g_state = &g_private;
  g_mapped = false;
  g_owner = false;
  g_path.clear();
}

// VOK_VIDEO_MODE: a mode number 0-255; -1 when unset or not a number.
int forced_mode() {
  const char* v = std::getenv("VOK_VIDEO_MODE");
  if (v == nullptr || *v == '\0') return -1;
  int n = 0;
  for (const char* p = v; *p; ++p) {
    if (*p < '0' || *p > '9' || n > 255) return -1;
    n = n * 10 + (*p - '0');
  }
  return n <= 255 ? n : -1;
}

bool env_is(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v != nullptr && std::strcmp(v, value) == 0;
}

// Removes the shared display file from a signal handler.
void signal_cleanup() {
  if (g_unlink_armed) {
    g_unlink_armed = 0;
    ::unlink(g_unlink_path);
  }
}

void on_headless_signal(int sig) {
  signal_cleanup();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

bool read_file(const char* path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Key files are small; anything beyond a few megabytes is not one.
  constexpr std::streamsize kMax = 4 << 20;
  std::string text(kMax + 1, '\0');
  in.read(text.data(), kMax + 1);
  if (in.gcount() > kMax) return false;
  text.resize(static_cast<size_t>(in.gcount()));
  *out = std::move(text);
  return true;
}

// Makes a relative file name in an environment variable absolute.
void absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0' || *v == '/') return;
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return;
  const std::string full = std::string(cwd) + "/" + v;
  ::setenv(name, full.c_str(), 1);
}

void end_platform(bool keep_screen) {
  if (!g_started) return;
  g_started = false;
  if (g_backend) g_backend->close(keep_screen);
  g_backend = nullptr;
  release_shared();
}

void end_at_exit() { end_platform(false); }

}  // namespace

namespace platform_detail {
SharedState* shared() { return g_state; }
const DisplayBackend* backend() { return g_backend; }
ConsoleKind console_kind() { return g_kind; }
const std::string& shared_path() { return g_path; }
bool test_mode() { return g_test; }
}  // namespace platform_detail

using namespace platform_detail;

int platform_start(const char* program_name, ConsoleKind kind) {
  end_platform(false);
  g_test = false;
  g_kind = kind;
  g_child = false;
  input_reset();
  const char* prog = program_name ? program_name : "vok";

  if (kind == ConsoleKind::Stdio) {
    // Text tools: console output to standard output, keys from standard
    // input, nothing shared.
    const int forced = forced_mode();
    init_state(&g_private, forced >= 0 ? forced : 3);
    g_backend = stdio_backend();
    g_backend->open(BackendStart{});
    g_started = true;
    if (!g_atexit) {
      g_atexit = true;
      std::atexit(end_at_exit);
    }
    return 0;
  }

  const char* inherited = std::getenv("VOK_SHARED");
  if (inherited && *inherited && attach_shared(inherited)) {
    g_child = true;
  } else if (!create_shared()) {
    g_state = &g_private;
  }
  if (!g_child) init_state(g_state, 3);

  const char* display = std::getenv("VOK_DISPLAY");
  if (display && std::strcmp(display, "headless") == 0) {
    // The program may change its directory, and children start elsewhere:
    // the key and snapshot files are named from the root from now on.
    absolute_env("VOK_KEYS");
    absolute_env("VOK_SNAPSHOT");
    std::string keys;
    const char* key_file = std::getenv("VOK_KEYS");
    if (key_file && *key_file && !read_file(key_file, &keys)) {
      std::fprintf(stderr, "%s: cannot read the key file %s\n", prog, key_file);
      release_shared();
      return 1;
    }
    std::string error;
    if (!headless_load(keys, &error)) {
      std::fprintf(stderr, "%s: key file %s: %s\n", prog, key_file ? key_file : "", error.c_str());
      release_shared();
      return 1;
    }
    const char* snap = std::getenv("VOK_SNAPSHOT");
    headless_set_output(snap ? snap : "", env_is("VOK_SNAPSHOT_ATTRS", "1"),
                        env_is("VOK_SNAPSHOT_BEEPS", "1"));
    headless_test_record(false);
    g_backend = headless_backend();
  } else if (display == nullptr || *display == '\0' || std::strcmp(display, "terminal") == 0) {
    g_backend = terminal_backend();
  } else {
    std::fprintf(stderr, "%s: unknown VOK_DISPLAY \"%s\" (terminal or headless)\n", prog, display);
    release_shared();
    return 1;
  }

  BackendStart start;
  start.child = g_child;
  start.signal_cleanup = signal_cleanup;
  if (g_backend->open(start) != 0) {
    g_backend = nullptr;
    release_shared();
    return 1;
  }
  if (!g_child) {
    const int forced = forced_mode();
    g_state->mode = forced >= 0 ? forced : (g_backend->has_colours() ? 3 : 7);
  }
  if (!g_backend->handles_signals) {
    // A backend without handlers of its own (headless runs) only needs the
    // shared file removed.  Handlers a sanitizer put in place stay.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
      struct sigaction old {};
      if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL &&
          !(old.sa_flags & SA_SIGINFO))
        std::signal(sig, on_headless_signal);
    }
  }
  g_started = true;
  if (!g_atexit) {
    g_atexit = true;
    std::atexit(end_at_exit);
  }
  display_update();
  return 0;
}

void platform_end() { end_platform(false); }

void platform_end_keep_screen() { end_platform(true); }

void platform_exit(int code) {
  std::fflush(stdout);
  if (g_test) throw PlatformExit{code};
  end_platform(false);
  std::exit(code);
}

bool platform_is_child() { return g_child; }

void platform_test_start(std::string_view keys, int mode) {
  end_platform(false);
  g_test = true;
  g_kind = ConsoleKind::Display;
  g_child = false;
  g_state = &g_private;
  init_state(g_state, mode < 0 || mode > 255 ? 3 : mode);
  input_reset();
  std::string error;
  if (!headless_load(std::string(keys), &error)) throw std::invalid_argument(error);
  headless_set_output("", true, false);
  headless_test_record(true);
  g_backend = headless_backend();
  g_backend->open(BackendStart{});
  g_started = true;
}
