// Running child programs: finding them by their DOS name, handing the
// terminal over and taking it back.
#include "platform/child.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/display.h"
#include "platform/dos.h"
#include "platform/internal.h"
#include "platform/keyboard.h"

using namespace platform_detail;

namespace {

bool is_executable_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string running_program_dir() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool has_suffix(const std::string& name, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return name.size() > n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0;
}

// The names a program may have on disk, in order of preference.
std::vector<std::string> candidate_names(const std::string& name) {
  std::vector<std::string> names = {name};
  if (has_suffix(name, ".EXE") || has_suffix(name, ".COM"))
    names.push_back(name.substr(0, name.size() - 4));
  names.push_back(name + ".EXE");
  names.push_back(name + ".COM");
  return names;
}

// Looks for the program in one directory without regard to case.
std::string find_in_dir(const std::string& dir, const std::string& name) {
  for (const std::string& want : candidate_names(name)) {
    const std::string exact = dir + "/" + want;
    if (is_executable_file(exact)) return exact;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return {};
    std::vector<std::string> matches;
    while (dirent* e = ::readdir(d))
      if (strcasecmp(e->d_name, want.c_str()) == 0) matches.push_back(e->d_name);
    ::closedir(d);
    std::sort(matches.begin(), matches.end());
    for (const std::string& m : matches)
      if (is_executable_file(dir + "/" + m)) return dir + "/" + m;
  }
  return {};
}

std::string find_program(std::string_view program) {
  std::string name(program.substr(0, program.find('\0')));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) return {};
  if (name.find_first_of("/\\:") != std::string::npos) {
    // A name with a directory: that directory only.
    const std::string host = dos_path(name);
    const size_t slash = host.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
    return find_in_dir(dir, host.substr(slash == std::string::npos ? 0 : slash + 1));
  }
  std::string found = find_in_dir(".", name);
  if (found.empty()) {
    const std::string own = running_program_dir();
    if (!own.empty()) found = find_in_dir(own, name);
  }
  return found;
}

// The system's own programs, and the scale and calculator stand-ins built
// with them, take the terminal over without the shell screen showing
// between them and draw into the shared display memory.
bool is_system_program(const std::string& path) {
  std::string base = path.substr(path.rfind('/') + 1);
  if (has_suffix(base, ".EXE") || has_suffix(base, ".COM")) base.resize(base.size() - 4);
  for (const char* own : {"vok", "voksetup", "vokhlp", "scale", "vokcalc"})
    if (strcasecmp(base.c_str(), own) == 0) return true;
  return false;
}

// Starts argv[0] = path, waits for it; -1 when it could not be started.
int run_and_wait(const std::string& path, const std::vector<std::string>& argv, bool system_child) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const DisplayBackend* b = backend();
  std::fflush(stdout);
  std::fflush(stderr);
  if (b) b->suspend(system_child);

  // While the child runs, the keyboard's interrupt keys are its business.
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

  // A close-on-exec pipe tells whether the exec itself worked.
  int report[2];
  int result = -1;
  if (::pipe2(report, O_CLOEXEC) == 0) {
    const std::string& shared_file = shared_path();
    const pid_t pid = ::fork();
    if (pid == 0) {
      sigaction(SIGINT, &old_int, nullptr);
      sigaction(SIGQUIT, &old_quit, nullptr);
      signal(SIGINT, SIG_DFL);
      signal(SIGQUIT, SIG_DFL);
      // Only the system's own programs share the display; any other program
      // (and whatever it starts, a shell for one) runs on its own.
      if (system_child && !shared_file.empty()) ::setenv("VOK_SHARED", shared_file.c_str(), 1);
      else ::unsetenv("VOK_SHARED");
      ::execv(path.c_str(), args.data());
      const int err = errno;
      ssize_t n = ::write(report[1], &err, sizeof err);
      (void)n;
      ::_exit(127);
    }
    ::close(report[1]);
    if (pid > 0) {
      int err = 0;
      ssize_t n;
      do {
        n = ::read(report[0], &err, sizeof err);
      } while (n < 0 && errno == EINTR);
      int status = 0;
      pid_t w;
      do {
        w = ::waitpid(pid, &status, 0);
      } while (w < 0 && errno == EINTR);
      if (n <= 0 && w == pid) {
        if (WIFEXITED(status)) result = WEXITSTATUS(status);
        else if (WIFSIGNALED(status)) result = 128 + WTERMSIG(status);
      }
    }
    ::close(report[0]);
  }

  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  sanitise(shared());  // the child may have left anything in it
  if (b) b->resume(system_child);
  kbd_flush();
  display_update();
  return result;
}

}  // namespace

int dos_run(std::string_view program, const std::vector<std::string>& args) {
  const std::string path = find_program(program);
  if (path.empty()) return -1;
  std::vector<std::string> argv = {path};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_and_wait(path, argv, is_system_program(path));
}

int dos_run_shell(std::string_view command) {
  std::string shell = "/bin/sh";
  if (const char* comspec = std::getenv("COMSPEC"); comspec && *comspec) {
    shell = comspec;
    if (shell.find_first_of("\\:") != std::string::npos) shell = dos_path(shell);
  }
  std::vector<std::string> argv = {shell};
  std::string cmd(command.substr(0, command.find('\0')));
  if (cmd.find_first_not_of(' ') != std::string::npos) {
    argv.push_back("-c");
    argv.push_back(cmd);
  }
  return run_and_wait(shell, argv, false);
}
