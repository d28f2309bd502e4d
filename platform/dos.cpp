#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <strings.h>
#include <vector>

namespace {

std::string drive_root(char letter) {
  char var[] = "VOK_DRIVE_X";
  var[10] = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  const char* root = std::getenv(var);
  if (root == nullptr || *root == '\0') return "/";
  return root;
}

bool is_sep(char c) { return c == '\\' || c == '/'; }

// Finds `name` inside directory `dir` without regard to case; empty when
// absent.  Of several matches the first in byte order wins (upper case
// before lower case), so the choice does not depend on the directory order.
std::string match_in_dir(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return {};
  std::string found;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0 && (found.empty() || found > e->d_name))
      found = e->d_name;
  }
  closedir(d);
  return found;
}

// DOS ignores blanks and dots at the end of a name component: "STANDARD."
// is the file STANDARD, and names read from fixed-width fields may carry
// trailing blanks.
std::string dos_component(std::string part) {
  if (part == "." || part == "..") return part;
  while (!part.empty() && (part.back() == ' ' || part.back() == '.')) part.pop_back();
  return part;
}

bool path_exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace

char dos_current_drive() {
  const char* d = std::getenv("VOK_DRIVE");
  if (d != nullptr && std::isalpha(static_cast<unsigned char>(d[0])))
    return static_cast<char>(std::toupper(static_cast<unsigned char>(d[0])));
  return 'C';
}

std::string dos_path(std::string_view name) {
  // Names come from C strings and fixed-width fields: a NUL ends them.
  name = name.substr(0, name.find('\0'));
  std::string base;  // directory the relative components start from ("" = cwd)
  size_t i = 0;
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    base = drive_root(name[0]);
    i = 2;
    // "X:NAME" without a separator is relative to that drive's root as well:
    // the programs keep no per-drive current directory.
  } else if (!name.empty() && is_sep(name[0])) {
    base = drive_root(dos_current_drive());
  }
  while (i < name.size() && is_sep(name[i])) ++i;

  std::vector<std::string> parts;
  std::string cur;
  for (; i <= name.size(); ++i) {
    if (i == name.size() || is_sep(name[i])) {
      cur = dos_component(cur);
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(name[i]);
    }
  }

  std::string path = base;
  bool resolving = true;  // stop matching once a component is missing
  for (const std::string& part : parts) {
    std::string join = path;
    if (!join.empty() && join.back() != '/') join.push_back('/');
    std::string exact = join + part;
    if (resolving && !path_exists(exact) && part != "." && part != "..") {
      std::string m = match_in_dir(path, part);
      if (!m.empty()) {
        path = join + m;
        continue;
      }
      resolving = false;
    }
    path = exact;
  }
  if (path.empty()) path = base.empty() ? "." : base;
  return path;
}

namespace {
// A blank name names no file (its host path would be the current directory).
bool names_nothing(std::string_view n) {
  n = n.substr(0, n.find('\0'));
  return n.find_first_not_of(' ') == std::string_view::npos;
}
}  // namespace

bool dos_exists(std::string_view n) {
  struct stat st;
  return !names_nothing(n) && ::stat(dos_path(n).c_str(), &st) == 0;
}

bool dos_readonly(std::string_view n) {
  struct stat st;
  if (names_nothing(n) || ::stat(dos_path(n).c_str(), &st) != 0) return false;
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

int dos_delete(std::string_view n) {
  return !names_nothing(n) && ::unlink(dos_path(n).c_str()) == 0 ? 0 : 1;
}

void dos_write_point() {
  static const long kill_at = [] {
    const char* v = std::getenv("VOK_KILL_AT_WRITE");
    return v != nullptr ? std::strtol(v, nullptr, 10) : 0L;
  }();
  // Counted across threads: an index build writes from several at once.
  static std::atomic<long> calls{0};
  if (kill_at > 0 && calls.fetch_add(1, std::memory_order_relaxed) + 1 == kill_at) ::raise(SIGKILL);
}

int dos_rename(std::string_view from, std::string_view to) {
  dos_write_point();
  return std::rename(dos_path(from).c_str(), dos_path(to).c_str()) == 0 ? 0 : 1;
}

bool dos_flush(std::string_view n) {
  dos_write_point();
  const int fd = ::open(dos_path(n).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

std::string dos_getcwd() {
  std::vector<char> buf(4096);
  if (::getcwd(buf.data(), buf.size()) == nullptr) return ".";
  return buf.data();
}

int dos_chdir(std::string_view n) { return ::chdir(dos_path(n).c_str()) == 0 ? 0 : 1; }

DosDate dos_date() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return DosDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday};
}

DosTime dos_time() {
  struct timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  return DosTime{tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ts.tv_nsec / 10000000)};
}
