// In-process fixture of the parcel entry form: a copy of the demo
// installation as the current directory (without the scale, so that the
// weight is typed), its settings in the run state, the today table's field
// list and a blank record image, and a headless display with a key script.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbase/table_face.h"
#include "entry_fixture.h"
#include "parcels/records.h"
#include "platform/testing.h"
#include "screen/screen.h"
#include "setup/settings.h"

class DemoEntryTest : public ScreenDirTest {
 protected:
  void SetUp() override {
    ScreenDirTest::SetUp();
    const char* demo = std::getenv("VOK_DEMO");
    ASSERT_NE(demo, nullptr);
    std::filesystem::copy(demo, dir_, std::filesystem::copy_options::recursive);
    std::filesystem::remove(dir_ / "SCALE.EXE");
    enter_dir();

    state_.data_dir = "DATA\\";
    state_.screen_colour = 0x1F;
    ASSERT_EQ(read_settings("VOKSYS.DBF", &state_.settings), 0);
    DbTable t;
    ASSERT_EQ(t.open("DATA\\VOK.DBF"), 0);
    fields_ = t.fields().fields;
    today_count_ = static_cast<int32_t>(t.count());
    t.close();
    std::memset(image_, ' ', sizeof image_);
  }

  // An add form's record position: one past the today table's records.
  void position_for_add() {
    state_.record_position.count = today_count_ + 1;
    state_.record_position.current = today_count_ + 1;
  }

  int count() const { return static_cast<int>(fields_.size()); }
  std::string field(const char* name) const {
    char out[64] = "";
    get_field(name, 60, out, count(), fields_.data(), image_);
    std::string text = out;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  std::vector<FieldDescriptor> fields_;
  int32_t today_count_ = 0;
  char image_[kRecordImageSize];
};
