// Headless program runs for tests and the snapshot parser.
#include "tests/support/headless.h"
#include "tests/support/cells.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Each view points into `text`, so `text` must outlive the result. A final newline adds no empty
// last line, while a blank line in the middle is kept: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

}  // namespace

std::string Snapshot::text() const {
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i) out += '\n';
    out += rows[i];
  }
  return out;
}

// Rows are searched one at a time, so a needle that runs over the end of a row is not found.
bool Snapshot::contains(std::string_view needle) const {
  for (const std::string& r : rows)
    if (r.find(needle) != std::string::npos) return true;
  return false;
}

std::string Snapshot::cells(int row, int col, int len) const {
  if (row < 0 || row >= static_cast<int>(rows.size())) return {};
  return utf8_cells(rows[row], col, len);
}

int Snapshot::attr(int row, int col) const {
  if (row < 0 || row >= static_cast<int>(attrs.size()) || col < 0) return -1;
  const std::string& line = attrs[row];
  // Two hex digits a cell: column 3 sits at characters 6 and 7, so the line must hold at least 8.
  if (static_cast<size_t>(col) * 2 + 2 > line.size()) return -1;
  return static_cast<int>(std::strtol(line.substr(col * 2, 2).c_str(), nullptr, 16));
}

// Walks the lines with one index that each section moves forward. The attributes and beeps
// sections are optional; without them `attrs` stays empty and `beeps` stays -1.
std::vector<Snapshot> parse_snapshots(std::string_view text) {
  std::vector<Snapshot> out;
  const std::vector<std::string_view> lines = split_lines(text);
  size_t i = 0;
  while (i < lines.size()) {
    Snapshot s;
    const std::string header(lines[i]);
    // Only a header that yields all four numbers opens a snapshot; any other line is passed over,
    // which brings the parser back in step after a damaged part.
    if (std::sscanf(header.c_str(), "=== snapshot %d mode %d cursor %d %d", &s.number, &s.mode,
                    &s.cursor_row, &s.cursor_col) != 4) {
      ++i;
      continue;
    }
    ++i;
    // A "=== " line ends the rows early, so a snapshot cut short does not swallow the next section
    // or header.
    while (i < lines.size() && s.rows.size() < 25 && !starts_with(lines[i], "=== "))
      s.rows.emplace_back(lines[i++]);
    if (i < lines.size() && lines[i] == "=== attributes") {
      ++i;
      while (i < lines.size() && s.attrs.size() < 25 && !starts_with(lines[i], "=== "))
        s.attrs.emplace_back(lines[i++]);
    }
    if (i < lines.size() && starts_with(lines[i], "=== beeps ")) {
      s.beeps = std::atoi(std::string(lines[i].substr(10)).c_str());
      ++i;
    }
    out.push_back(std::move(s));
  }
  return out;
}

const Snapshot& HeadlessResult::last() const {
  // Without snapshots: blank rows, so that a test fails on its checks
  // instead of reading past the end.
  static const Snapshot kEmpty = [] {
    Snapshot s;
    s.rows.assign(25, std::string());
    return s;
  }();
  return snapshots.empty() ? kEmpty : snapshots.back();
}

std::string make_temp_dir(const std::string& tag) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + tag + "-XXXXXX";
  // mkdtemp writes the final name over the X's in place, so `pattern` holds the real path
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

bool write_file(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return static_cast<bool>(out);
}

// A file that cannot be opened gives an empty string, so a run that wrote no snapshot file ends
// with an empty snapshot list.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

HeadlessResult run_headless(const std::string& program, const std::vector<std::string>& args,
                            std::string_view keys, const std::string& workdir,
                            const std::vector<std::string>& env, int timeout_seconds) {
  HeadlessResult result;
  std::string path = program;
  // execve does not search PATH: a bare name is looked up in VOK_BIN here, or else taken relative
  // to the directory the child changes to.
  if (path.find('/') == std::string::npos) {
    const char* bin = std::getenv("VOK_BIN");
    if (bin && *bin) path = std::string(bin) + "/" + program;
  }
  const std::string scratch = make_temp_dir("vok-headless");
  if (scratch.empty()) return result;
  const std::string key_file = scratch + "/keys";
  const std::string snap_file = scratch + "/snapshots";
  const std::string out_file = scratch + "/output";
  write_file(key_file, keys);
  const std::string dir = workdir.empty() ? scratch : workdir;

  // The environment: the test's own, less what would tie the run to another
  // one, plus the headless settings and the caller's entries.
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    if (starts_with(v, "VOK_SHARED=") || starts_with(v, "VOK_DISPLAY=") ||
        starts_with(v, "VOK_KEYS=") || starts_with(v, "VOK_SNAPSHOT"))
      continue;
    vars.emplace_back(v);
  }
  vars.push_back("VOK_DISPLAY=headless");
  vars.push_back("VOK_KEYS=" + key_file);
  vars.push_back("VOK_SNAPSHOT=" + snap_file);
  vars.push_back("VOK_SNAPSHOT_ATTRS=1");
  vars.push_back("VOK_SNAPSHOT_BEEPS=1");
  for (const std::string& e : env) {
    // The name keeps its '=', so "TZ=UTC" replaces "TZ=..." but leaves "TZX=..." alone. Caller
    // entries come last and can therefore also override the headless settings above.
    const std::string name = e.substr(0, e.find('=') + 1);
    for (auto it = vars.begin(); it != vars.end();)
      it = starts_with(*it, name) ? vars.erase(it) : it + 1;
    vars.push_back(e);
  }
  std::vector<char*> envp;
  // The pointers lead into the strings of `vars`, which must not change from here until execve.
  // The same holds for `argv_s` below.
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_s = {path};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) return result;
  // The child leads a process group of its own, so that a timeout can also kill the programs it
  // started.
  if (pid == 0) {
    ::setpgid(0, 0);
    const int in = ::open("/dev/null", O_RDONLY);
    // Standard output and standard error share one open file and its offset, so neither overwrites
    // the other's text.
    const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in >= 0) ::dup2(in, 0);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    // Exit code 126 means that the working directory could not be entered, 127 that execve
    // returned.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execve(path.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  // The steady clock keeps the limit right when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  int status = 0;
  bool reaped = false;  // an exit status was read (not lost to SIGCHLD ignored)
  for (;;) {
    // WNOHANG returns 0 while the child runs, so the loop can look at the deadline between its
    // sleeps of 2 ms.
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      reaped = true;
      break;
    }
    if (w < 0 && errno != EINTR) break;
    // The group is killed first, then the child itself in case it has not yet made its group. The
    // blocking waitpid then collects it, so no zombie stays behind.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.timed_out = true;
      break;
    }
    ::usleep(2000);
  }
  // A child ended by a signal, timed out or never reaped leaves `exit_code` at -1.
  if (reaped && !result.timed_out && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  // Read after a timeout too, so the caller can see how far the program got; this must come before
  // the files are unlinked.
  result.snapshots = parse_snapshots(read_file(snap_file));
  result.output = read_file(out_file);
  ::unlink(key_file.c_str());
  ::unlink(snap_file.c_str());
  ::unlink(out_file.c_str());
  ::rmdir(scratch.c_str());
  return result;
}
