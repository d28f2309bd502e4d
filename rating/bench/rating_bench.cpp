// Rating throughput on the demo installation: rate_parcel as vok calls it
// when a parcel is saved (its tables opened and closed for every parcel),
// and the audit of a 100,000-parcel history beside a plain read of it.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dbase/table_face.h"
#include "parcels/records.h"
#include "rating/rating.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kHistoryParcels = 100000;

// A folder holding a copy of the demo installation, current for the run.
struct Installation {
  std::string dir;
  std::vector<std::string> parcels;  // the demo history's active records
  std::vector<FieldDescriptor> fields;

  Installation() {
    dir = (fs::temp_directory_path() / ("vok_rating_bench_" + std::to_string(::getpid()))).string();
    fs::remove_all(dir);
    fs::copy(VOK_BENCH_DEMO, dir, fs::copy_options::recursive);
    fs::current_path(dir);
    DbTable history;
    if (history.open_fit("DATA/VOKH.DBF", kRecordImageSize) != DB_OK) std::abort();
    fields = history.fields().fields;
    for (uint32_t r = 1; r <= history.count(); ++r) {
      std::string image(kRecordImageSize, ' ');
      uint8_t deleted = 0;
      if (history.read(r, image.data(), &deleted) == DB_OK && !deleted) parcels.push_back(image);
    }
    // The big history: the demo's parcels over and over.
    if (db_create("BIGH.DBF", static_cast<int>(fields.size()), fields.data()) != DB_OK) std::abort();
    DbTable big;
    if (big.open("BIGH.DBF") != DB_OK) std::abort();
    for (uint32_t n = 0; n < kHistoryParcels; ++n)
      if (big.append(parcels[n % parcels.size()].data()) != DB_OK) std::abort();
    if (big.close() != DB_OK) std::abort();
  }
  ~Installation() {
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
  }
};

Installation& installation() {
  static Installation demo;
  return demo;
}

void BM_RateParcel(benchmark::State& state) {
  Installation& demo = installation();
  std::string image;
  size_t n = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      image = demo.parcels[n++ % demo.parcels.size()];
      rate_parcel(static_cast<int>(demo.fields.size()), demo.fields.data(), image.data());
    }
    benchmark::DoNotOptimize(image.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10000);
  state.SetLabel("parcels");
}
BENCHMARK(BM_RateParcel)->Unit(benchmark::kMillisecond);

void run(benchmark::State& state, const std::string& command) {
  installation();
  for (auto _ : state) {
    const int status = std::system((command + " >/dev/null").c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError(("failed: " + command).c_str());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kHistoryParcels);
  state.SetLabel("parcels");
}

void BM_AuditHistory(benchmark::State& state) { run(state, std::string("'") + VOK_BENCH_VOKRATE + "' audit BIGH.DBF"); }
BENCHMARK(BM_AuditHistory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainReadHistory(benchmark::State& state) { run(state, std::string("'") + VOK_BENCH_VOKDB + "' dump BIGH.DBF"); }
BENCHMARK(BM_PlainReadHistory)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
