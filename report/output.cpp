// The output stream of a report run: the console, the null device, the
// printer spooler or a file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "report/internal.h"

extern char** environ;

namespace {

std::string device_name(const char* name) {
  std::string up;
  for (const char* p = name; *p; ++p) up += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  if (!up.empty() && up.back() == ':') up.pop_back();
  return up;
}

// True when `value` should be run as a command: it holds a blank (a command
// line with arguments) or names an executable file, directly or on PATH.
bool is_command(const std::string& value) {
  if (value.find_first_of(" \t") != std::string::npos) return true;
  auto executable = [](const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
  };
  if (value.find('/') != std::string::npos) return executable(value);
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs = path;
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    // An empty PATH entry means the current directory.
    std::string candidate = end > start ? dirs.substr(start, end - start) : std::string(1, '.');
    candidate += '/';
    candidate += value;
    if (executable(candidate)) return true;
    start = end + 1;
  }
  return false;
}

// Runs `command` through /bin/sh with the job file as its standard input and
// its own output discarded, so the screen stays as it is.  0 when it ran
// and exited with 0; otherwise `why` says what happened.
int run_spooler(const std::string& command, const std::string& job_file, std::string* why) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, job_file.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    *why = command + ": cannot be started: " + std::strerror(rc);
    return 1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      *why = command + ": " + std::strerror(errno);
      return 1;
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
  if (WIFEXITED(status))
    *why = command + ": exit status " + std::to_string(WEXITSTATUS(status));
  else
    *why = command + ": ended by signal " + std::to_string(WTERMSIG(status));
  return 1;
}

}  // namespace

int report_send_to_printer(const std::string& job, std::string* why) {
  const char* env = std::getenv("VOK_PRINTER");
  std::string target = env && *env ? env : "";
  auto failed = [why](const std::string& what) {
    *why = what + ": " + std::strerror(errno);
    return 1;
  };
  if (!target.empty() && !is_command(target)) {
    // A file: each job is appended, as a printer would go on printing.
    FILE* f = std::fopen(target.c_str(), "ab");
    if (!f) return failed(target);
    bool ok = std::fwrite(job.data(), 1, job.size(), f) == job.size();
    if (!ok) failed(target);
    if (std::fclose(f) != 0 && ok) {
      failed(target);
      ok = false;
    }
    return ok ? 0 : 1;
  }
  std::string command = target.empty() ? "lp" : target;
  char name[] = "/tmp/vokprnXXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return failed(name);
  bool ok = true;
  size_t done = 0;
  while (done < job.size()) {
    ssize_t n = write(fd, job.data() + done, job.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed(name);
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  int rc = ok ? run_spooler(command, name, why) : 1;
  unlink(name);
  return rc;
}

namespace report_detail {

int report_output_open(ReportOutput& out, const char* name) {
  out = ReportOutput{};
  std::string dev = device_name(name);
  if (dev == "CON") {
    out.kind = ReportOutput::Kind::Console;
    return 0;
  }
  if (dev == "NUL") {
    out.kind = ReportOutput::Kind::Discard;
    return 0;
  }
  if (dev == "PRN" || dev == "LPT1" || dev == "LPT2" || dev == "LPT3") {
    out.kind = ReportOutput::Kind::Printer;
    return 0;
  }
  std::string path = dos_path(name);
  if (path.empty()) return 1;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 1;
  out.kind = ReportOutput::Kind::File;
  out.file = f;
  return 0;
}

void report_output_write(ReportOutput& out, const ReportIo& io, std::string_view bytes) {
  if (out.kind == ReportOutput::Kind::None || out.kind == ReportOutput::Kind::Discard || bytes.empty()) return;
  std::string cooked;
  cooked.reserve(bytes.size() + 8);
  for (char c : bytes) {
    if (c == '\n') cooked += '\r';
    cooked += c;
  }
  switch (out.kind) {
    case ReportOutput::Kind::Console:
      if (io.console) io.console(cooked);
      break;
    case ReportOutput::Kind::File:
      std::fwrite(cooked.data(), 1, cooked.size(), out.file);
      break;
    case ReportOutput::Kind::Printer:
      out.job += cooked;
      break;
    default:
      break;
  }
}

void report_output_flush(ReportOutput& out, const ReportIo&) {
  if (out.kind == ReportOutput::Kind::File && out.file) std::fflush(out.file);
  if (out.kind == ReportOutput::Kind::Printer && !out.job.empty()) {
    // What was printed so far goes to the printer now (forms are changed
    // at a "PAUSE"); a failure is reported when the stream is closed.
    if (report_send_to_printer(out.job, &out.send_error) != 0) out.send_failed = true;
    out.job.clear();
  }
}

int report_output_close(ReportOutput& out, const ReportIo& io, std::string* why) {
  int rc = 0;
  if (out.kind == ReportOutput::Kind::File && out.file) {
    if (std::fclose(out.file) != 0) rc = 1;
  }
  if (out.kind == ReportOutput::Kind::Printer) {
    report_output_flush(out, io);  // what is left of the job goes now
    if (out.send_failed) {
      rc = 1;
      if (why) *why = out.send_error;
    }
  }
  out = ReportOutput{};
  return rc;
}

}  // namespace report_detail
