// The working directory of a fuzzer that reads its input from a file by
// plain name: one fresh directory under /tmp for the whole run, made the
// current one, removed when the run ends; and the input written there.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz_support {

inline std::string& work_dir_name() {
  static std::string name;
  return name;
}

inline void remove_work_dir() {
  std::error_code ec;
  std::filesystem::remove_all(work_dir_name(), ec);
}

// `prefix` names the fuzzer in the directory's name.
inline const std::string& enter_work_dir(const char* prefix) {
  std::string& dir = work_dir_name();
  if (!dir.empty()) return dir;
  std::string tmpl = std::string("/tmp/") + prefix + "_XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr || chdir(tmpl.c_str()) != 0) std::abort();
  dir = tmpl;
  std::atexit(remove_work_dir);
  return dir;
}

// Writes the fuzzer's input as the file `name` of the working directory;
// false when it cannot be written.
inline bool write_input(const char* name, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(name, "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && written;
}

}  // namespace fuzz_support
