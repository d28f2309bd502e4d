// In-process fixture of the parcel entry tests: a headless platform with a
// key script, a started display, and a today table in a temporary data
// directory.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbase/dbase.h"
#include "parcels/display.h"
#include "parcels/records.h"
#include "platform/testing.h"
#include "record_fixture.h"
#include "screen/screen.h"

// The field list of a parcel.
inline std::vector<FieldDescriptor> parcel_test_fields() { return TestRecord(ParcelRecord::fields).fields; }

// A temporary directory, a headless display with a key script, and the way
// back to the directory the test started in.
class ScreenDirTest : public ::testing::Test {
 protected:
  RunState state_;  // the run the screens are given
  void SetUp() override {
    char tmpl[] = "/tmp/vok_entry_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_dir_ = std::filesystem::current_path();
    state_ = RunState{};
  }
  void TearDown() override {
    if (display_started_) win_end();
    std::filesystem::current_path(old_dir_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Makes the temporary directory the current one, as an installation is.
  void enter_dir() { std::filesystem::current_path(dir_); }

  void start_screen(const std::string& keys) {
    platform_test_start(keys);
    display_state = DisplayState{};
    set_colour_pair(0x07, 0x70);
    start_display(1);
    display_started_ = true;
  }

  std::filesystem::path dir_, old_dir_;
  bool display_started_ = false;
};

// A today table of a few fields in the temporary directory, which is the
// data directory.
class EntryTest : public ScreenDirTest {
 protected:
  void SetUp() override {
    ScreenDirTest::SetUp();
    state_.data_dir = dir_.string() + "/";
    fields_ = parcel_test_fields();
    std::memset(image_, ' ', sizeof image_);
  }

  std::string path(const char* file) const { return (dir_ / file).string(); }

  // VOK.DBF and VOK.NDX holding one parcel per (invoice, name) pair.
  void make_today(const std::vector<std::pair<std::string, std::string>>& parcels) {
    ASSERT_EQ(db_create(path("VOK.DBF").c_str(), count(), fields_.data()), 0);
    ASSERT_EQ(ndx_create(path("VOK.NDX").c_str(), "INVOICE", 13, 'C'), 0);
    TableHandle t;
    IndexHandle x;
    ASSERT_EQ(db_open(path("VOK.DBF").c_str(), &t), 0);
    ASSERT_EQ(ndx_open(path("VOK.NDX").c_str(), &x), 0);
    for (const auto& [invoice, name] : parcels) {
      char rec[500];
      std::memset(rec, ' ', sizeof rec);
      put_field("INVOICE", 'l', invoice.c_str(), count(), fields_.data(), rec);
      put_field("NAME", 'l', name.c_str(), count(), fields_.data(), rec);
      put_field("CITY", 'l', "SPRINGFIELD", count(), fields_.data(), rec);
      put_field("ZIP", 'l', "62704", count(), fields_.data(), rec);
      put_field("SHIPPED", 'l', "UPS", count(), fields_.data(), rec);
      std::string key = invoice;
      key.resize(13, ' ');
      ASSERT_EQ(db_write_by_key(t, x, key.c_str(), rec), 0);
    }
    ASSERT_EQ(ndx_close(x), 0);
    ASSERT_EQ(db_close(t), 0);
  }

  int count() const { return static_cast<int>(fields_.size()); }
  std::string field(const char* name, int width = 40) const {
    char out[64] = "";
    get_field(name, width, out, count(), fields_.data(), image_);
    std::string text = out;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  std::vector<FieldDescriptor> fields_;
  char image_[500];
};
