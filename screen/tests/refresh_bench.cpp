// Cost of bringing the display up to date: a full-screen refresh and a
// small box refresh, the two kinds every screen does after drawing.
#include <benchmark/benchmark.h>

#include "platform/testing.h"
#include "screen/screen.h"

namespace {

void start() {
  platform_test_start("", 3);
  display_state = DisplayState{};
  start_display(1);
}

void BM_RefreshFullScreen(benchmark::State& state) {
  start();
  WindowPtr w(open_window(25, 80, 0, 0));
  for (int i = 0; i < 25 * 80; ++i) win_addch(w.get(), static_cast<uint8_t>('A' + i % 26));
  for (auto _ : state) benchmark::DoNotOptimize(refresh_window(w.get()));
  w.reset();
  win_end();
}
BENCHMARK(BM_RefreshFullScreen);

void BM_RefreshSmallBox(benchmark::State& state) {
  start();
  WindowPtr w(open_window(1, 20, 10, 30));
  win_addstr(w.get(), "Field value");
  for (auto _ : state) benchmark::DoNotOptimize(refresh_window(w.get()));
  w.reset();
  win_end();
}
BENCHMARK(BM_RefreshSmallBox);

}  // namespace
