// Runs a tool of build/bin in a folder and collects what it printed.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

struct ToolResult {
  int exit_code = -1;
  std::string out, err;
};

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spit(const std::filesystem::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

inline std::string bin_path(const std::string& tool) {
  const char* bin = std::getenv("VOK_BIN");
  return (bin ? std::string(bin) : std::string("bin")) + "/" + tool;
}

// A new empty file in the temporary folder, for one run's captured output.
inline std::filesystem::path capture_file(const char* what) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vokdb-" ).string() + what + "-XXXXXX";
  int fd = mkstemp(tmpl.data());
  if (fd >= 0) close(fd);
  return tmpl;
}

// Runs the program at `program` with `args` in `dir`; standard output and
// error are kept apart.  They are captured outside `dir`, so runs in a shared
// folder (the demo installation) neither meet each other nor change it.
inline ToolResult run_tool_at(const std::string& program_path, const std::vector<std::string>& args,
                              const std::filesystem::path& dir) {
  ToolResult r;
  std::filesystem::path out = capture_file("out"), err = capture_file("err");
  std::string program = program_path;
  std::vector<char*> argv;
  argv.push_back(program.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  r.out = slurp(out);
  r.err = slurp(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

// Runs a tool of build/bin.
inline ToolResult run_tool(const std::string& tool, const std::vector<std::string>& args,
                           const std::filesystem::path& dir) {
  return run_tool_at(bin_path(tool), args, dir);
}

// A fresh folder, removed again at the end of the test.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vokdb-test-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};
