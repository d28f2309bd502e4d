// A test that runs in a fresh folder of its own: made under /tmp, the
// current directory while the test runs, removed with all it holds at the
// end.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class ScratchDirTest : public ::testing::Test {
 protected:
  // `pattern` names the folder as mkdtemp takes it (ending in XXXXXX), so
  // a folder left behind says which tests made it.
  explicit ScratchDirTest(const char* pattern = "/tmp/vok_test_XXXXXX") : pattern_(pattern) {}

  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::string name = pattern_;
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir_ = name;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  std::string dir_;  // the folder
  std::filesystem::path old_;

 private:
  const char* pattern_;
};
