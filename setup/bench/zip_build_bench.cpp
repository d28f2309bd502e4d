// Time to rebuild the ZIP-carrier table: the default source (1000 numeric
// prefixes) and a source with letter ranges for every Canadian first letter.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "setup/zip_carrier.h"

namespace {

// Moves the process into a new temporary directory for as long as the object lives, because the
// table builder works in the current directory.
struct WorkDir {
  WorkDir() {
    // A writable array is needed, as mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/vokzc_bench_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    path = tmpl;
    old = std::filesystem::current_path();
    std::filesystem::current_path(path);
  }
  ~WorkDir() {
    // Steps out before deleting the directory. The error code keeps a failed removal from throwing
    // out of the destructor.
    std::filesystem::current_path(old);
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path, old;
};

void write_source(const std::string& text) {
  std::FILE* f = std::fopen("VOKZC.TBL", "wb");
  if (f == nullptr) std::abort();
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

void BM_DefaultSource(benchmark::State& state) {
  WorkDir dir;
  for (auto _ : state) {
    // Without this, later rounds would find the source left by the first instead of starting from
    // the default.
    std::remove("VOKZC.TBL");
    if (build_zip_carrier_table("VOK", "UPS", nullptr) != 0) state.SkipWithError("build failed");
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_DefaultSource);

void BM_NumericAndLetterRanges(benchmark::State& state) {
  WorkDir dir;
  std::string source = "000-499=UPS\n500-999=RPS\n";
  // Eighteen letters, each with the range 0A to 9Z: 10 digits times 26 letters, or 260 prefixes.
  for (const char* first = "ABCEGHJKLMNPRSTVXY"; *first; ++first) {
    char entry[16];
    std::snprintf(entry, sizeof entry, "%c0A-%c9Z=CAN\n", *first, *first);
    source += entry;
  }
  source += "#\n";
  // Written before the loop, so the timing covers only the builds.
  write_source(source);
  for (auto _ : state) {
    if (build_zip_carrier_table("VOK", "UPS", nullptr) != 0) state.SkipWithError("build failed");
  }
  // 1000 numeric prefixes and 4680 with letters, 5680 in each round.
  state.SetItemsProcessed(state.iterations() * (1000 + 18 * 260));
}
BENCHMARK(BM_NumericAndLetterRanges);

}  // namespace
