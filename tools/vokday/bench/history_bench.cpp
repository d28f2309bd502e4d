// The history at a million parcels: each batch job on a generated history
// of 1,000,000 parcels (the demo's parcels over and over, rated as stored)
// beside the reference it is measured against in the same run.  Every
// benchmark reports `ratio` (its time over the reference's, or the
// reference's over its own where the goal is a speed-up) beside `goal`, and
// `met` (1 when the ratio is within the goal).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "dbase/dbase.h"
#include "dbase/table_face.h"
#include "desk/desk.h"
#include "parcels/records.h"
#include "platform/dos.h"
#include "tests/support/spread_parcels.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kMillion = 1000000;
constexpr uint32_t kHundredThousand = 100000;
constexpr int kDayParcels = 1000;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A program run: its time, its peak memory and its exit code.
struct Run {
  double seconds = 0;
  double peak_mb = 0;
  int code = -1;
};

// Runs `argv` in `dir` with standard output to `out` (/dev/null by default).
Run run(const std::string& dir, const std::vector<std::string>& argv, const std::string& out = "/dev/null") {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) _exit(97);
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(fd, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(98);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Run r;
  r.seconds = seconds_since(start);
  r.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Reads a file through once, as the floor of any job that reads it.
double read_through(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<char> block(size_t{1} << 20);
  size_t total = 0;
  for (ssize_t n; (n = ::read(fd, block.data(), block.size())) > 0;) total += static_cast<size_t>(n);
  ::close(fd);
  benchmark::DoNotOptimize(total);
  return seconds_since(start);
}

// Writes `bytes` bytes to a new file and flushes it, as the floor of a job
// that writes files of that size.
double write_through(const std::string& path, uint64_t bytes) {
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char> block(size_t{1} << 20, 'x');
  for (uint64_t done = 0; done < bytes;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), bytes - done));
    if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) break;
    done += n;
  }
  ::fdatasync(fd);
  ::close(fd);
  fs::remove(path);
  return seconds_since(start);
}

void report(benchmark::State& state, double ratio, double goal, bool at_most) {
  state.counters["ratio"] = ratio;
  state.counters["goal"] = goal;
  state.counters["met"] = at_most ? ratio <= goal : ratio >= goal;
}

// An installation (the demo's files) with a history of `parcels` parcels
// and its five indexes.
struct Installation {
  std::string dir;
  DataPaths paths;
  double rebuild_seconds = 0;  // the five indexes built by the start-up build

  // The history is made by a child process, so that this one stays small
  // and the programs it starts measure their own peak memory only.
  Installation(const std::string& name, uint32_t parcels) {
    dir = (fs::temp_directory_path() / ("vok_history_bench_" + name + "_" + std::to_string(::getpid()))).string();
    fs::remove_all(dir);
    fs::copy(VOK_BENCH_DEMO, dir, fs::copy_options::recursive);
    paths = data_paths("DATA");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      make_history(parcels);
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    std::ifstream(file("rebuild.seconds")) >> rebuild_seconds;
  }

  void make_history(uint32_t parcels) {
    fs::current_path(dir);
    std::vector<std::string> demo;
    {
      DbTable h;
      if (h.open_fit("DATA/VOKH.DBF", kRecordImageSize) != DB_OK) std::abort();
      for (uint32_t r = 1; r <= h.count(); ++r) {
        std::string image(h.data_length(), ' ');
        uint8_t deleted = 0;
        if (h.read(r, image.data(), &deleted) == DB_OK && !deleted) demo.push_back(image);
      }
    }
    if (copy_file("VOKSTR.DBF", "DATA/VOKH.DBF") != 0) std::abort();
    {
      DbTable h;
      if (h.open("DATA/VOKH.DBF") != DB_OK) std::abort();
      for (uint32_t i = 0; i < parcels; ++i) {
        std::string image = demo[i % demo.size()];
        put_spread_fields(h, i,
                          {{"INVOICE", "B%011u", 1000000000u}, {"NAME", "CONSIGNEE %07u", 400000u},
                           {"CUSTID", "C%07u", 90000u}, {"MANIF_DATE", nullptr, 0}},
                          image.data());
        if (h.append(image.data()) != DB_OK) std::abort();
      }
      if (h.close() != DB_OK) std::abort();
    }
    for (const std::string& x : paths.history_index) dos_delete(x);
    const auto start = std::chrono::steady_clock::now();
    if (desk_build_indexes(paths, DeskRole::history) != DESK_OK) std::abort();
    std::ofstream(file("rebuild.seconds")) << seconds_since(start);
    ::sync();  // a history on the disk, as a desk's is, not new in the page cache
  }
  ~Installation() {
    if (std::getenv("VOK_BENCH_KEEP") == nullptr) fs::remove_all(dir);
  }

  std::string file(const std::string& name) const { return dir + "/" + name; }

  // A today table of `count` parcels of the demo's today table, new invoices.
  void fill_today(int count, uint32_t first) const {
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    std::vector<std::string> demo;
    {
      DbTable t;
      if (t.open_fit(VOK_BENCH_DEMO "/DATA/VOK.DBF", kRecordImageSize) != DB_OK) std::abort();
      for (uint32_t r = 1; r <= t.count(); ++r) {
        std::string image(t.data_length(), ' ');
        uint8_t deleted = 0;
        if (t.read(r, image.data(), &deleted) == DB_OK && !deleted) demo.push_back(image);
      }
    }
    if (copy_file("VOKSTR.DBF", "DATA/VOK.DBF") != 0 || ndx_create("DATA/VOK.NDX", "INVOICE", 13, 'C') != 0)
      std::abort();
    DbTable t;
    if (t.open("DATA/VOK.DBF") != DB_OK) std::abort();
    char buf[20];
    for (int i = 0; i < count; ++i) {
      std::string image = demo[static_cast<size_t>(i) % demo.size()];
      std::snprintf(buf, sizeof buf, "T%09u", first + static_cast<uint32_t>(i));
      t.put("INVOICE", 'l', buf, image.data());
      if (t.append(image.data()) != DB_OK) std::abort();
    }
    if (t.close() != DB_OK) std::abort();
    fs::current_path(old);
  }

  // The day end of `count` parcels: its run.
  Run day_end(int count, uint32_t first) const {
    fill_today(count, first);
    ::sync();
    return run(dir, {VOK_BENCH_BIN "/vokday", "manifest", "--date", "20270103"});
  }

  // The same rows appended again by the file layer with their five keys.
  double plain_append(int count) const {
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    const auto start = std::chrono::steady_clock::now();
    DbTable h;
    if (h.open_fit("DATA/VOKH.DBF", kRecordImageSize) != DB_OK) std::abort();
    std::vector<std::string> rows;
    const uint32_t n = h.count();
    for (uint32_t r = n - static_cast<uint32_t>(count) + 1; r <= n; ++r) {
      std::string image(h.data_length(), ' ');
      uint8_t deleted = 0;
      h.read(r, image.data(), &deleted);
      rows.push_back(image);
    }
    DbIndex x[5];
    for (int i = 0; i < 5; ++i)
      if (desk_open_index(paths, DeskRole::history, i, &x[i]) != DESK_OK) std::abort();
    for (size_t i = 0; i < rows.size(); ++i) {
      if (h.append(rows[i].data()) != DB_OK) std::abort();
      desk_add_keys(h, DeskRole::history, x, rows[i].data(), n + 1 + static_cast<uint32_t>(i));
    }
    for (DbIndex& i : x) i.close();
    h.close();
    const double s = seconds_since(start);
    fs::current_path(old);
    return s;
  }
};

Installation& million() {
  static Installation i("1m", kMillion);
  return i;
}
Installation& hundred_thousand() {
  static Installation i("100k", kHundredThousand);
  return i;
}

uint64_t index_bytes(const Installation& in) {
  uint64_t total = 0;
  for (const char* x : {"VOKHID.NDX", "VOKHNME.NDX", "VOKHZIP.NDX", "VOKHINV.NDX", "VOKHDTE.NDX"})
    total += fs::file_size(in.file(std::string("DATA/") + x));
  return total;
}

// The five history indexes built at start against reading the table and
// writing their bytes.
void BM_StartupRebuild(benchmark::State& state) {
  Installation& in = million();
  for (auto _ : state) {
    const double floor = read_through(in.file("DATA/VOKH.DBF")) + write_through(in.file("floor.tmp"), index_bytes(in));
    state.counters["build_ms"] = in.rebuild_seconds * 1000;
    state.counters["floor_ms"] = floor * 1000;
    report(state, in.rebuild_seconds / floor, 2.0, true);
  }
}
BENCHMARK(BM_StartupRebuild)->Unit(benchmark::kMillisecond)->Iterations(1);

// One index of the million-record table built by vokdb, against a dump.
void BM_IndexBuild(benchmark::State& state, const char* field) {
  Installation& in = million();
  for (auto _ : state) {
    const Run dump = run(in.dir, {VOK_BENCH_BIN "/vokdb", "dump", "DATA/VOKH.DBF"});
    const Run index = run(in.dir, {VOK_BENCH_BIN "/vokdb", "index", "X.NDX", "DATA/VOKH.DBF", field});
    if (index.code != 0 || dump.code != 0) state.SkipWithError("vokdb failed");
    state.counters["index_ms"] = index.seconds * 1000;
    state.counters["dump_ms"] = dump.seconds * 1000;
    report(state, index.seconds / dump.seconds, 1.5, true);
  }
}
BENCHMARK_CAPTURE(BM_IndexBuild, NAME, "NAME")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_IndexBuild, MANIF_DATE, "MANIF_DATE")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_IndexBuild, INVOICE, "INVOICE")->Unit(benchmark::kMillisecond)->Iterations(1);

// Searches as the find screens make them (open, find, close) in the NAME
// index of a million records against the same at 100,000.
double searches(const Installation& in) {
  const fs::path old = fs::current_path();
  fs::current_path(in.dir);
  std::mt19937 rng(3);
  char key[64];
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 20000; ++i) {
    IndexHandle x;
    if (ndx_open("DATA/VOKHNME.NDX", &x) != DB_OK) std::abort();
    std::snprintf(key, sizeof key, "CONSIGNEE %07u%-30s", static_cast<unsigned>(rng() % 400000), "");
    int32_t rec = 0;
    ndx_find(x, key, &rec);
    ndx_close(x);
  }
  const double s = seconds_since(start) / 20000;
  fs::current_path(old);
  return s;
}
void BM_Search(benchmark::State& state) {
  Installation& big = million();
  Installation& small = hundred_thousand();
  for (auto _ : state) {
    const double at_million = searches(big), at_100k = searches(small);
    state.counters["search_1m_us"] = at_million * 1e6;
    state.counters["search_100k_us"] = at_100k * 1e6;
    report(state, at_million / at_100k, 2.0, true);
  }
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond)->Iterations(1);

// The day end of 1,000 parcels into a million-parcel history against a
// plain append of the same rows with their five keys, and against the same
// day end into a history of 100,000.
void BM_DayEnd(benchmark::State& state) {
  Installation& big = million();
  Installation& small = hundred_thousand();
  for (auto _ : state) {
    const Run at_million = big.day_end(kDayParcels, 1);
    const double append = big.plain_append(kDayParcels);
    const Run at_100k = small.day_end(kDayParcels, 1);
    if (at_million.code != 0 || at_100k.code != 0) state.SkipWithError("vokday failed");
    state.counters["dayend_1m_ms"] = at_million.seconds * 1000;
    state.counters["append_ms"] = append * 1000;
    state.counters["dayend_100k_ms"] = at_100k.seconds * 1000;
    state.counters["flat_ratio"] = at_million.seconds / at_100k.seconds;
    state.counters["peak_MB"] = at_million.peak_mb;
    report(state, at_million.seconds / append, 5.0, true);
  }
}
BENCHMARK(BM_DayEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

// The seconds per row of a Python library's work on `rows` rows (the
// script prints them).
double python_per_row(const std::string& dir, const std::string& script, const std::vector<std::string>& args) {
  const std::string path = dir + "/bench.py";
  std::ofstream(path) << script;
  std::vector<std::string> argv = {"/usr/bin/python3", path};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string out = dir + "/bench.out";
  if (run(dir, argv, out).code != 0) return 0;
  std::ifstream in(out);
  double s = 0;
  in >> s;
  return s;
}

constexpr const char* kDbfAppend = R"(import csv, datetime, decimal, sys, time
import dbf
table, source, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
t = dbf.Table(table)
t.open(dbf.READ_WRITE)
kinds = {name.upper(): t.field_info(name).py_type for name in t.field_names}
rows = []
with open(source, newline='') as f:
    for i, row in enumerate(csv.DictReader(f)):
        if i >= n:
            break
        rows.append(row)
start = time.perf_counter()
for row in rows:
    rec = {}
    for k, v in row.items():
        kind = kinds.get(k)
        if kind is None or not v.strip():
            continue
        if kind is datetime.date:
            rec[k.lower()] = datetime.date(int(v[:4]), int(v[4:6]), int(v[6:8]))
        elif kind in (int, float, decimal.Decimal):
            rec[k.lower()] = kind(v)
        else:
            rec[k.lower()] = v
    t.append(rec)
t.close()
print((time.perf_counter() - start) / len(rows))
)";

constexpr const char* kDbfRead = R"(import sys, time
import dbfread
n = int(sys.argv[2])
start = time.perf_counter()
count = 0
for record in dbfread.DBF(sys.argv[1], load=False):
    count += 1
    if count >= n:
        break
print((time.perf_counter() - start) / count)
)";

// The million-record CSV (the history's dump without its record numbers).
std::string million_csv(Installation& in) {
  const std::string csv = in.file("history.csv");
  if (fs::exists(csv)) return csv;
  const std::string dumped = in.file("dumped.csv");
  run(in.dir, {VOK_BENCH_BIN "/vokdb", "dump", "DATA/VOKH.DBF", "--csv"}, dumped);
  std::ifstream src(dumped);
  std::ofstream out(csv);
  std::string line;
  while (std::getline(src, line)) out << line.substr(line.find(',') + 1) << '\n';
  fs::remove(dumped);
  return csv;
}

// vokdb load of a million rows against python3-dbf appending rows.
void BM_Load(benchmark::State& state) {
  Installation& in = million();
  const std::string csv = million_csv(in);
  for (auto _ : state) {
    fs::copy_file(in.file("VOKSTR.DBF"), in.file("LOADED.DBF"), fs::copy_options::overwrite_existing);
    const Run load = run(in.dir, {VOK_BENCH_BIN "/vokdb", "load", "LOADED.DBF", csv});
    if (load.code != 0) state.SkipWithError("vokdb load failed");
    fs::copy_file(in.file("VOKSTR.DBF"), in.file("PY.DBF"), fs::copy_options::overwrite_existing);
    const double python = python_per_row(in.dir, kDbfAppend, {"PY.DBF", csv, "3000"});
    const double ours = load.seconds / kMillion;
    state.counters["load_ms"] = load.seconds * 1000;
    state.counters["python_dbf_us_row"] = python * 1e6;
    state.counters["peak_MB"] = load.peak_mb;
    report(state, python / ours, 100.0, false);
    fs::remove(in.file("LOADED.DBF"));
    fs::remove(in.file("PY.DBF"));
  }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(1);

// vokdb dump --csv of a million records against cp of the table and
// against dbfread reading records.
void BM_DumpCsv(benchmark::State& state, bool against_cp) {
  Installation& in = million();
  for (auto _ : state) {
    const Run dump = run(in.dir, {VOK_BENCH_BIN "/vokdb", "dump", "DATA/VOKH.DBF", "--csv"}, in.file("out.csv"));
    fs::remove(in.file("out.csv"));
    state.counters["dump_ms"] = dump.seconds * 1000;
    if (against_cp) {
      const Run cp = run(in.dir, {"/bin/cp", "DATA/VOKH.DBF", "copy.dbf"});
      fs::remove(in.file("copy.dbf"));
      state.counters["cp_ms"] = cp.seconds * 1000;
      report(state, dump.seconds / cp.seconds, 2.0, true);
    } else {
      const double python = python_per_row(in.dir, kDbfRead, {"DATA/VOKH.DBF", "20000"});
      state.counters["dbfread_us_row"] = python * 1e6;
      report(state, python / (dump.seconds / kMillion), 100.0, false);
    }
  }
}
BENCHMARK_CAPTURE(BM_DumpCsv, against_cp, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_DumpCsv, against_dbfread, false)->Unit(benchmark::kMillisecond)->Iterations(1);

// vokrate audit of the million parcels against a plain vokdb dump.
void BM_Audit(benchmark::State& state) {
  Installation& in = million();
  for (auto _ : state) {
    const Run dump = run(in.dir, {VOK_BENCH_BIN "/vokdb", "dump", "DATA/VOKH.DBF"});
    const Run audit = run(in.dir, {VOK_BENCH_BIN "/vokrate", "audit", "DATA/VOKH.DBF"});
    state.counters["audit_ms"] = audit.seconds * 1000;
    state.counters["dump_ms"] = dump.seconds * 1000;
    state.counters["audit_exit"] = audit.code;
    report(state, audit.seconds / dump.seconds, 2.0, true);
  }
}
BENCHMARK(BM_Audit)->Unit(benchmark::kMillisecond)->Iterations(1);

// Peak memory of the jobs that read the whole history.
void BM_PeakMemory(benchmark::State& state, int which) {
  Installation& in = million();
  const std::vector<std::vector<std::string>> commands = {
      {VOK_BENCH_BIN "/vokday", "outstanding"},
      {VOK_BENCH_BIN "/vokday", "summary"},
      {VOK_BENCH_BIN "/vokdb", "keys", "DATA/VOKHNME.NDX", "--check", "DATA/VOKH.DBF", "NAME"},
  };
  for (auto _ : state) {
    const Run r = run(in.dir, commands[static_cast<size_t>(which)]);
    state.counters["exit"] = r.code;
    report(state, r.peak_mb, 32.0, true);
  }
}
BENCHMARK_CAPTURE(BM_PeakMemory, outstanding_MB, 0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, summary_MB, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemory, keys_check_MB, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peak memory of a day end of 100,000 parcels into the million.
void BM_DayEndPeakMemory(benchmark::State& state) {
  Installation& in = million();
  for (auto _ : state) {
    const Run r = in.day_end(100000, 5000000);
    state.counters["exit"] = r.code;
    state.counters["dayend_ms"] = r.seconds * 1000;
    report(state, r.peak_mb, 32.0, true);
  }
}
BENCHMARK(BM_DayEndPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
