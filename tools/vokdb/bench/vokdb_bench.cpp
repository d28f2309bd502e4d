// vokdb on a generated history table of 100,000 parcels (419-byte records):
// load, dump, index builds and a 1,000-row append into a table of a million
// records, each beside a plain sequential read of the same table (the
// counter "x_read" is the operation's time over the read's), and the peak
// memory of loads of different sizes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tools/vokdb/vokdb.h"

// POSIX leaves this declaration to the program; posix_spawn gets it below so that the child
// inherits the environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 100000;
constexpr int kBigTableLoads = 10;  // of kRows each: a million records

// Each entry is name:type:width, with decimals as a fourth part where needed. The header in
// write_csv names thirteen of these columns, so a column renamed here must be renamed there too.
constexpr const char* kHistoryFields =
    "INVOICE:C:13,DEPARTMENT:C:8,CUSTID:C:12,NAME:C:30,LINE_2:C:30,ADDRESS:C:30,ADDRESS_2:C:30,"
    "CITY:C:20,STATE:C:2,ZIP:C:10,SP_NOTE:C:30,WEIGHT:N:3,ACTUAL_WT:C:6,OVERSIZE:C:1,SHIPPED:C:3,"
    "ZONE:C:4,CHARGES:N:6:2,VALUE:N:5,DV_CHARGE:N:6:2,CALLTAG:C:1,CT_CHARGE:N:6:2,AOD:C:1,"
    "AOD_CHARGE:N:6:2,COD_AMOUNT:N:8:2,COD_TYPE:C:1,COD_CHARGE:N:6:2,TRACKER:C:20,COD_PRT:C:1,"
    "STD_PRT:C:1,CUSTOM_PRT:C:1,OTHER_PRT:C:1,MANIF_DATE:D,MANIF_NUM:C:9,CT_RECEIVE:C:1,"
    "AOD_RECEIV:C:1,COD_PAID:C:1,T_CHARGES:N:8:2,COST:N:6:2,DV_COST:N:6:2,CT_COST:N:6:2,"
    "AOD_COST:N:6:2,COD_COST:N:6:2,T_COST:N:8:2,MCM_SERV1:C:1,MCM_SERV2:C:1,MCM_SERV3:C:1,"
    "MCM_SERV4:C:1,MCM_CHARGE:N:6:2,MCM_FIELD1:C:20,MCM_FIELD2:C:20,FILLER:C:24";

// Runs the tool inside this process, so no process start is timed. `args` is a copy because argv
// needs writable strings that live through the call; the closing null pointer is not counted in
// argc.
int vokdb(std::vector<std::string> args) {
  args.insert(args.begin(), "vokdb");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return vokdb_main(static_cast<int>(args.size()), argv.data());
}

// Standard output goes to /dev/null while a dump runs.
int quiet_vokdb(const std::vector<std::string>& args) {
  // Text still buffered for the real standard output must leave before the descriptor is switched,
  // or it would vanish into /dev/null.
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  close(null);
  int r = vokdb(args);
  // The end of the dump may still sit in the stdio buffer; without this flush it would appear
  // among the benchmark's own output once the descriptor is restored.
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  return r;
}

void write_csv(const std::string& path, int rows, int first) {
  // The seed depends only on `first`, so the same call writes the same file in every run and
  // timings compare like with like.
  std::mt19937 rng(static_cast<unsigned>(first + 15));
  std::ofstream out(path, std::ios::binary);
  out << "INVOICE,CUSTID,NAME,ADDRESS,CITY,STATE,ZIP,WEIGHT,ZONE,CHARGES,MANIF_DATE,TRACKER,T_CHARGES\n";
  char line[512];
  for (int i = 0; i < rows; ++i) {
    // One random number feeds all the varying columns of a row, so their values are related, while
    // INVOICE and TRACKER come from the running number.
    const unsigned r = rng();
    const int n = first + i;
    // Values are shaped to fit their columns: "86" and eleven digits fill the 13 of INVOICE, "1Z"
    // and eighteen digits the 20 of TRACKER. Zero padding makes INVOICE ascend as text too, and
    // days stop at 28 so that every month has them.
    std::snprintf(line, sizeof line,
                  "86%011d,C%07u,NAME %08X %s,%u MAIN STREET,SPRINGFIELD,IL,%05u,%u,%u,%u.%02u,19%02u%02u%02u,"
                  "1Z%018d,%u.%02u\n",
                  n, r % 5000, r, "SHIPPING DEPT", r % 9999, r % 99999, r % 150, 2 + r % 7, r % 90, r % 100,
                  r % 100, 1 + r % 12, 1 + r % 28, n, r % 120, r % 100);
    out << line;
  }
}

// The tables shared by the benchmarks. The process id in the directory name keeps simultaneous
// runs apart.
struct Fixture {
  fs::path dir;
  std::string csv, table, small_csv, big_table;
  double read_seconds = 0;  // one plain sequential read of the table

  Fixture() {
    dir = fs::temp_directory_path() / ("vokdb-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    csv = (dir / "history.csv").string();
    small_csv = (dir / "thousand.csv").string();
    table = (dir / "HISTORY.DBF").string();
    big_table = (dir / "BIG.DBF").string();
    write_csv(csv, kRows, 1);
    // Numbering from 5000000 keeps these invoices clear of the 1 to 100000 in the main file.
    write_csv(small_csv, 1000, 5000000);
    vokdb({"create", table, kHistoryFields});
    vokdb({"load", table, csv});
    vokdb({"create", big_table, kHistoryFields});
    // The same file is loaded each time, so every invoice occurs ten times in the big table.
    for (int i = 0; i < kBigTableLoads; ++i) vokdb({"load", big_table, csv});
    read_seconds = sequential_read(table);
    // The fastest of three reads becomes the divisor of x_read, so a single disturbed read does
    // not flatter the other figures.
    for (int i = 0; i < 2; ++i) read_seconds = std::min(read_seconds, sequential_read(table));
  }
  ~Fixture() {
    // The error_code form is used because a destructor must not throw; files that cannot be
    // removed are left behind.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  static double sequential_read(const std::string& path) {
    auto start = std::chrono::steady_clock::now();
    int fd = open(path.c_str(), O_RDONLY);
    std::vector<char> block(size_t{1} << 20);
    size_t total = 0;
    for (ssize_t n; (n = read(fd, block.data(), block.size())) > 0;) total += static_cast<size_t>(n);
    close(fd);
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

// Built on first use and removed at program exit. The benchmarks call this before their loops, so
// the long setup is not in their times.
Fixture& fixture() {
  static Fixture f;
  return f;
}

// Runs `op` once per iteration, timing it for the ratio to the plain read.
template <typename Op>
void timed(benchmark::State& state, Op op) {
  Fixture& f = fixture();
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    op(state);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["read_ms"] = f.read_seconds * 1000;
  // kAvgIterations divides by the iteration count: three iterations of 0.2 s against a read of
  // 0.05 s give 0.6 / 0.05 / 3 = 4.
  state.counters["x_read"] = benchmark::Counter(total / f.read_seconds, benchmark::Counter::kAvgIterations);
}

void BM_SequentialRead(benchmark::State& state) {
  Fixture& f = fixture();
  // This should come out near x_read 1, which shows how steady the baseline is.
  timed(state, [&](benchmark::State&) { Fixture::sequential_read(f.table); });
}
// Real time is reported because waiting for the disk does not show in CPU time.
BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CreateAndLoad(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string table = (f.dir / "LOAD.DBF").string();
  timed(state, [&](benchmark::State& s) {
    // Removing the table of the previous iteration is part of the timed work.
    fs::remove(table);
    if (vokdb({"create", table, kHistoryFields}) != 0 || vokdb({"load", table, f.csv}) != 0)
      s.SkipWithError("load failed");
  });
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_CreateAndLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DumpCsv(benchmark::State& state) {
  Fixture& f = fixture();
  timed(state, [&](benchmark::State& s) {
    if (quiet_vokdb({"dump", f.table, "--csv"}) != 0) s.SkipWithError("dump failed");
  });
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_DumpCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_DumpTable(benchmark::State& state) {
  Fixture& f = fixture();
  timed(state, [&](benchmark::State& s) {
    if (quiet_vokdb({"dump", f.table}) != 0) s.SkipWithError("dump failed");
  });
}
BENCHMARK(BM_DumpTable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Index builds: INVOICE comes in ascending order, NAME and CHARGES in random order.
void BM_Index(benchmark::State& state, const char* field) {
  Fixture& f = fixture();
  // One path serves all iterations and all three fields.
  const std::string index = (f.dir / "X.NDX").string();
  timed(state, [&](benchmark::State& s) {
    if (vokdb({"index", index, f.table, field}) != 0) s.SkipWithError("index failed");
  });
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK_CAPTURE(BM_Index, ascending_INVOICE, "INVOICE")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Index, random_NAME, "NAME")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// CHARGES has at most 900 different values, since r % 90 and r % 100 together repeat every 900, so
// each key stands for about 111 of the 100,000 rows.
BENCHMARK_CAPTURE(BM_Index, random_CHARGES, "CHARGES")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// 1,000 rows appended to a table of a million records: the cost should be
// what is added, not the size of the table (x_read is against the small table).
void BM_Append1000ToMillion(benchmark::State& state) {
  Fixture& f = fixture();
  timed(state, [&](benchmark::State& s) {
    // Each iteration leaves its rows in the table, so five iterations make it 5,000 records
    // longer.
    if (vokdb({"load", f.big_table, f.small_csv}) != 0) s.SkipWithError("load failed");
  });
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_Append1000ToMillion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Starts the programs whose peak memory is measured, from a small process
// forked before any benchmark makes its data: a child begins as a copy of
// its parent, and its peak counts what the parent held.
class Spawner {
 public:
  Spawner() {
    if (::pipe(ask_) != 0 || ::pipe(answer_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      serve();
      _exit(0);
    }
  }
  ~Spawner() {
    ::close(ask_[1]);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  // Runs `args` (the program first) to its end: its wait status and peak
  // resident size in KB; false when it could not be asked for.
  bool run(const std::vector<std::string>& args, int* status, long* peak_kb) {
    if (pid_ <= 0) return false;
    std::string message;
    for (const std::string& a : args) message += a + '\0';
    const uint32_t size = static_cast<uint32_t>(message.size());
    long reply[2];
    return write_all(ask_[1], &size, sizeof size) && write_all(ask_[1], message.data(), size) &&
           read_all(answer_[0], reply, sizeof reply) && (*status = static_cast<int>(reply[0]), *peak_kb = reply[1], true);
  }

 private:
  static bool write_all(int fd, const void* p, size_t n) {
    for (const char* c = static_cast<const char*>(p); n > 0;) {
      const ssize_t w = ::write(fd, c, n);
      if (w <= 0) return false;
      c += w;
      n -= static_cast<size_t>(w);
    }
    return true;
  }
  static bool read_all(int fd, void* p, size_t n) {
    for (char* c = static_cast<char*>(p); n > 0;) {
      const ssize_t r = ::read(fd, c, n);
      if (r <= 0) return false;
      c += r;
      n -= static_cast<size_t>(r);
    }
    return true;
  }
  void serve() {
    ::close(ask_[1]);
    ::close(answer_[0]);
    uint32_t size = 0;
    while (read_all(ask_[0], &size, sizeof size)) {
      std::string message(size, '\0');
      if (!read_all(ask_[0], message.data(), size)) return;
      std::vector<char*> argv;
      for (size_t at = 0; at < message.size(); at += std::strlen(message.data() + at) + 1)
        argv.push_back(message.data() + at);
      argv.push_back(nullptr);
      long reply[2] = {-1, 0};
      pid_t child = 0;
      if (!argv.empty() && argv[0] != nullptr && posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage use{};
        ::wait4(child, &status, 0, &use);
        reply[0] = status;
        reply[1] = use.ru_maxrss;
      }
      if (!write_all(answer_[1], reply, sizeof reply)) return;
    }
  }

  int ask_[2] = {-1, -1}, answer_[2] = {-1, -1};
  pid_t pid_ = -1;
};
Spawner g_spawner;  // made at start, while this process is small

// Peak memory (maximum resident set) of a vokdb load run as its own process:
// 1,000 rows into the million-record table and 100,000 into a new one.
void BM_LoadPeakMemory(benchmark::State& state, bool big) {
  Fixture& f = fixture();
  // The loads run in a folder of their own: the tool calls made in this
  // process hold the data-folder lock of the fixture's folder, which a
  // vokdb of its own process then finds taken.
  const fs::path folder = f.dir / "peak";
  fs::create_directories(folder);
  const std::string table = (folder / "MEM.DBF").string();
  const std::string big_table = (folder / "BIG.DBF").string();
  if (big && !fs::exists(big_table)) fs::create_hard_link(f.big_table, big_table);
  long peak_kb = 0;
  for (auto _ : state) {
    if (!big) {
      const std::string made = (f.dir / "MEM.DBF").string();
      fs::remove(made);
      vokdb({"create", made, kHistoryFields});
      fs::rename(made, table);
    }
    const std::vector<std::string> args = {VOKDB_PATH, "load", big ? big_table : table, big ? f.small_csv : f.csv};
    int status = 0;
    long peak = 0;
    if (!g_spawner.run(args, &status, &peak)) {
      state.SkipWithError("vokdb cannot be started");
      break;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("vokdb load failed");
      break;
    }
    peak_kb = std::max(peak_kb, peak);
  }
  state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024.0;
}
BENCHMARK_CAPTURE(BM_LoadPeakMemory, thousand_rows_into_million, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LoadPeakMemory, hundred_thousand_rows, false)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
