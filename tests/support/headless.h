// Runs the system's programs headless and reads their screen snapshots.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct Snapshot {
  int number = 0;
  int mode = 0;
  int cursor_row = 0, cursor_col = 0;
  std::vector<std::string> rows;   // 25 rows as UTF-8
  std::vector<std::string> attrs;  // 25 rows of two hex digits a cell; empty without attributes
  int beeps = -1;                  // bells so far; -1 when not reported

  // The whole screen, rows joined with newlines.
  std::string text() const;
  bool contains(std::string_view needle) const;
  // The UTF-8 text of `len` cells of a row from column `col` (clipped).
  std::string cells(int row, int col, int len) const;
  // Attribute of one cell; -1 when attributes are missing or out of range.
  int attr(int row, int col) const;
};

// Parses the content of a snapshot file.  Malformed parts are skipped.
std::vector<Snapshot> parse_snapshots(std::string_view text);

struct HeadlessResult {
  int exit_code = -1;        // -1 when the program could not start or was killed
  bool timed_out = false;
  std::vector<Snapshot> snapshots;
  std::string output;        // standard output and standard error

  const Snapshot& last() const;  // the last snapshot (25 empty rows when none)
};

// Runs `program` (a path, or a name in $VOK_BIN) with `args` in `workdir`
// (empty: a fresh temporary directory) headless, typing `keys`.  Snapshots
// carry attributes and bell counts.  `env` entries are "NAME=value" and are
// set on top of the test's environment.  A run taking longer than
// `timeout_seconds` is killed.
HeadlessResult run_headless(const std::string& program, const std::vector<std::string>& args,
                            std::string_view keys, const std::string& workdir = "",
                            const std::vector<std::string>& env = {}, int timeout_seconds = 300);

// A fresh directory under the system's temporary directory.
std::string make_temp_dir(const std::string& tag = "vok-test");
// Writes a file (creating it); false on failure.
bool write_file(const std::string& path, std::string_view content);
std::string read_file(const std::string& path);
