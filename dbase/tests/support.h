// Helpers for the file-layer tests: a scratch directory per test and raw
// file access for checking bytes.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dbase/dbase.h"
#include "tests/support/scratch_dir.h"

class ScratchDir : public ScratchDirTest {
 protected:
  ScratchDir() : ScratchDirTest("/tmp/vokdbtest.XXXXXX") {}
};

// Writes that fail: no file may grow past a limit the test sets.
class FailingWrites : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_limit_);
  }
  void TearDown() override {
    setrlimit(RLIMIT_FSIZE, &old_limit_);
    signal(SIGXFSZ, old_handler_);
    ScratchDir::TearDown();
  }
  // No file may grow past `bytes` from now on.
  void limit_files(rlim_t bytes) {
    rlimit l = old_limit_;
    l.rlim_cur = bytes;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &l), 0);
  }
  void unlimit() { setrlimit(RLIMIT_FSIZE, &old_limit_); }

  rlimit old_limit_{};
  sighandler_t old_handler_{};
};

inline std::vector<unsigned char> file_bytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::string& name, const std::vector<unsigned char>& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline uint32_t le32(const std::vector<unsigned char>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
inline uint16_t le16(const std::vector<unsigned char>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
inline void set_le32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

inline FieldDescriptor field(const char* name, char type, int width, int decimals = 0) {
  FieldDescriptor f;
  // Names longer than a field name's room are cut, as the tests mean them to be.
  const size_t n = std::min(std::strlen(name), sizeof f.name - 1);
  std::memcpy(f.name, name, n);
  f.name[n] = '\0';
  f.type = type;
  f.width = static_cast<uint8_t>(width);
  f.decimals = static_cast<uint8_t>(decimals);
  return f;
}

// A record image of `width` bytes: `text` padded with blanks.
inline std::string image(const std::string& text, size_t width) {
  std::string s = text.substr(0, width);
  s.resize(width, ' ');
  return s;
}
