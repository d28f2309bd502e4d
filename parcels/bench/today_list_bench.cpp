// Opening today's parcels as a list: the table read, the totals summed and
// the first page drawn, for 10 and for 10,000 parcels, beside a plain read
// of the same 10,000 records in blocks.  The list is as quick as the day is
// short when its cost per parcel stays near that of the plain read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dbase/record_view.h"
#include "dbase/table_face.h"
#include "parcels/records.h"
#include "parcels/tests/record_fixture.h"
#include "parcels/today_list.h"
#include "platform/testing.h"
#include "screen/screen.h"

namespace {

namespace fs = std::filesystem;

// Today tables of a few sizes in a folder of their own.
struct Tables {
  std::string dir;

  Tables() {
    dir = (fs::temp_directory_path() / ("vok_list_bench_" + std::to_string(::getpid()))).string();
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (uint32_t n : {10u, 10000u}) make(n);
  }
  ~Tables() { fs::remove_all(dir); }

  std::string table(uint32_t n) const { return dir + "/VOK" + std::to_string(n) + ".DBF"; }

  void make(uint32_t n) const {
    const TestRecord layout(ParcelRecord::fields);
    const std::string name = table(n);
    if (db_create(name.c_str(), layout.count(), layout.fields.data()) != DB_OK) std::abort();
    DbTable t;
    if (t.open(name.c_str()) != DB_OK) std::abort();
    std::vector<char> image = t.blank_image();
    const char* const carriers[] = {"UPS", "RPS", "MCM"};
    for (uint32_t i = 1; i <= n; ++i) {
      RecordView v(t.fields(), image.data());
      v.put("INVOICE", "P" + std::to_string(i));
      v.put("NAME", "CONSIGNEE " + std::to_string(i));
      v.put("ZIP", "14623");
      v.put("SHIPPED", carriers[i % 3]);
      v.put("ZONE", "4", 'r');
      v.put("WEIGHT", std::to_string(i % 70 + 1));
      v.put("T_CHARGES", std::to_string(i % 90 + 4) + ".25");
      v.put("T_COST", std::to_string(i % 80 + 3) + ".10");
      v.put("COD_AMOUNT", i % 7 == 0 ? "25.00" : "0.00");
      if (t.append(image.data()) != DB_OK) std::abort();
    }
    if (t.close() != DB_OK) std::abort();
  }
};

const Tables& tables() {
  static Tables t;
  return t;
}

void BM_OpenTodayList(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::string table = tables().table(n);
  RecordPosition position;
  std::vector<char> image(kRecordImageSize, ' ');
  for (auto _ : state) {
    // The list opens, draws its first page and is left with Escape.
    platform_test_start("<ESC>", 3);
    display_state = DisplayState{};
    start_display(1);
    if (today_list_screen(table.c_str(), 0x07, position, image.data()) != 0) state.SkipWithError("no list");
    win_end();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
  state.SetLabel("parcels");
}
BENCHMARK(BM_OpenTodayList)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The reference: every record of the 10,000 read in blocks and its deletion
// mark looked at, nothing else.
void BM_PlainReadTodayTable(benchmark::State& state) {
  const std::string table = tables().table(10000);
  for (auto _ : state) {
    DbTable t;
    if (t.open(table.c_str()) != DB_OK) state.SkipWithError("no table");
    RecordBlocks blocks(table.c_str(), t);
    long active = 0;
    for (uint32_t r = 1; r <= t.count(); ++r)
      if (const char* raw = blocks.record(r)) active += raw[0] != '*';
    benchmark::DoNotOptimize(active);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10000);
  state.SetLabel("parcels");
}
BENCHMARK(BM_PlainReadTodayTable)->Unit(benchmark::kMicrosecond);

}  // namespace
