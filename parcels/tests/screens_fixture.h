// The fixture of the record-screen tests: small tables in a fresh folder
// that the run state names as the data directory, key scripts on the
// headless display, and the help requests the screens made.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "parcels/records.h"
#include "parcels/tests/record_fixture.h"
#include "screen/tests/fixture.h"
#include "tests/support/headless.h"

// Help files asked for through run_help since the test started.
extern std::vector<std::string> help_requests;

// `n` display columns of a snapshot row from column `col`.
std::string snap_cells(const std::vector<std::string>& screen, int row, int col, int n);
bool shows(const std::vector<std::string>& screen, const std::string& text);

class RecordScreenTest : public ScreenTest {
 protected:
  RunState state_;  // the run the screens are given
  void SetUp() override;
  void TearDown() override;

  // Today: three parcels appended out of key order (C300, A100, B200).
  void today_table();
  // History: invoice, name, ZIP and date orders all differ.
  void history_table(std::span<const uint32_t> voided = {});
  // Customers MAPLE (record 1) and BIRCH (record 2).
  void customer_table(std::span<const uint32_t> voided = {});

  // A record of a table as stored now, with its deletion mark.
  TestRecord stored(const char* table, uint32_t record, bool* deleted, bool customers = false);
  uint32_t stored_count(const char* table);

  std::string dir_;
  std::vector<std::vector<std::string>> snaps_;
};
