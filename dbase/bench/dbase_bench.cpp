// File-layer throughput on tables of the parcel layout: appends, index
// rebuilds, keyed reads, key-order walks and keyed writes.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "dbase/dbase.h"

namespace {

// Times the file layer by building synthetic parcel tables in temporary folders and running its
// create, open, read, append and index calls in loops. Record images come from one generator
// driven by the record number, so a run can be repeated with the same data. Two tables are built
// once and shared by the benchmarks that only read them; the write benchmarks make their own
// folder and create their files anew for each measured pass. Setup stands before the state loop,
// which keeps it out of the time, and rates are reported through the items processed.
constexpr uint32_t kRecords = 100000;

// The name is cut to 10 characters plus a NUL by the size of f.name; the descriptor's initialiser
// has already zeroed the rest, which gives the NUL padding the layer expects. Width and decimals
// must fit in a byte.
FieldDescriptor field(const char* name, char type, int width, int decimals = 0) {
  FieldDescriptor f;
  std::snprintf(f.name, sizeof f.name, "%s", name);
  f.type = type;
  f.width = static_cast<uint8_t>(width);
  f.decimals = static_cast<uint8_t>(decimals);
  return f;
}

// Order matters here: a field's offset is the sum of the widths before it. INVOICE must stay first
// with width 13, because several benchmarks pass the start of a record image directly as the index
// key.
const std::vector<FieldDescriptor>& parcel_fields() {
  static const std::vector<FieldDescriptor> f = {
      field("INVOICE", 'C', 13),   field("DEPARTMENT", 'C', 8), field("CUSTID", 'C', 12),
      field("NAME", 'C', 30),      field("LINE_2", 'C', 30),    field("ADDRESS", 'C', 30),
      field("ADDRESS_2", 'C', 30), field("CITY", 'C', 20),      field("STATE", 'C', 2),
      field("ZIP", 'C', 10),       field("SP_NOTE", 'C', 30),   field("WEIGHT", 'N', 3),
      field("ACTUAL_WT", 'C', 6),  field("OVERSIZE", 'C', 1),   field("SHIPPED", 'C', 3),
      field("ZONE", 'C', 4),       field("CHARGES", 'N', 6, 2), field("VALUE", 'N', 5),
      field("DV_CHARGE", 'N', 6, 2), field("CALLTAG", 'C', 1), field("CT_CHARGE", 'N', 6, 2),
      field("AOD", 'C', 1),        field("AOD_CHARGE", 'N', 6, 2), field("COD_AMOUNT", 'N', 8, 2),
      field("COD_TYPE", 'C', 1),   field("COD_CHARGE", 'N', 6, 2), field("TRACKER", 'C', 20),
      field("COD_PRT", 'C', 1),    field("STD_PRT", 'C', 1),    field("CUSTOM_PRT", 'C', 1),
      field("OTHER_PRT", 'C', 1),  field("MANIF_DATE", 'D', 8), field("MANIF_NUM", 'C', 9),
      field("CT_RECEIVE", 'C', 1), field("AOD_RECEIV", 'C', 1), field("COD_PAID", 'C', 1),
      field("T_CHARGES", 'N', 8, 2), field("COST", 'N', 6, 2),  field("DV_COST", 'N', 6, 2),
      field("CT_COST", 'N', 6, 2), field("AOD_COST", 'N', 6, 2), field("COD_COST", 'N', 6, 2),
      field("T_COST", 'N', 8, 2),  field("MCM_SERV1", 'C', 1),  field("MCM_SERV2", 'C', 1),
      field("MCM_SERV3", 'C', 1),  field("MCM_SERV4", 'C', 1),  field("MCM_CHARGE", 'N', 6, 2),
      field("MCM_FIELD1", 'C', 20), field("MCM_FIELD2", 'C', 20), field("FILLER", 'C', 24),
  };
  return f;
}

// The widths add up to 442 bytes. The deletion flag is not counted, as record images leave it out.
size_t image_size() {
  size_t n = 0;
  for (auto& f : parcel_fields()) n += f.width;
  return n;
}

// Gives 13 characters, "86" and 11 digits, scattered so that keys do not ascend with the record
// number: 1 gives 8602654435761, while 38 gives 8600868558918 and sorts before it. The multiplier
// shares no factor with 10^11, so different record numbers get different invoices. The 64-bit
// product is needed, since it passes 32 bits from i = 2 on.
std::string invoice(uint32_t i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "86%011llu", static_cast<unsigned long long>(i) * 2654435761ull % 100000000000ull);
  return buf;
}

// The same number always yields the same image. Customer, name and ZIP repeat at different periods
// (5000, 20000 and 99999), so indexes on them hold duplicate keys. Fields not set here stay blank.
std::string parcel(uint32_t i) {
  const auto& f = parcel_fields();
  int n = static_cast<int>(f.size());
  std::string img(image_size(), ' ');
  char buf[40];
  put_field("INVOICE", 'l', invoice(i).c_str(), n, f.data(), img.data());
  std::snprintf(buf, sizeof buf, "CUST%06u", i % 5000);
  put_field("CUSTID", 'l', buf, n, f.data(), img.data());
  std::snprintf(buf, sizeof buf, "CONSIGNEE NUMBER %u", i % 20000);
  put_field("NAME", 'l', buf, n, f.data(), img.data());
  std::snprintf(buf, sizeof buf, "%05u", (i * 7) % 99999);
  put_field("ZIP", 'l', buf, n, f.data(), img.data());
  // Years run from 1980 to 1999, months from 1 to 12 and days from 1 to 28, so the date is valid
  // in every month; i = 1 gives 19810202.
  std::snprintf(buf, sizeof buf, "19%02u%02u%02u", 80 + i % 20, 1 + i % 12, 1 + i % 28);
  put_field("MANIF_DATE", 'l', buf, n, f.data(), img.data());
  put_field("CHARGES", 'l', "12.50", n, f.data(), img.data());
  put_field("COD_AMOUNT", 'l', "0.00", n, f.data(), img.data());
  return img;
}

// Owns a fresh folder and deletes it with everything in it on destruction, so handles on files
// inside should be closed first.
class Dir {
 public:
  Dir() {
    // mkdtemp writes the chosen name over the X characters, so the template has to be a writable
    // array and not a string literal.
    char tmpl[] = "/tmp/vokbench.XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~Dir() { std::filesystem::remove_all(path_); }
  std::string operator/(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A history table of kRecords parcels with its invoice index, built once.
struct History {
  // Must be declared before the two paths: members are initialised in declaration order, and both
  // paths are made from it.
  Dir dir;
  std::string table = dir / "VOKH.DBF";
  std::string index = dir / "VOKHINV.NDX";
  History() {
    const auto& f = parcel_fields();
    db_create(table.c_str(), static_cast<int>(f.size()), f.data());
    ndx_create(index.c_str(), "INVOICE", 13, 'C');
    TableHandle t;
    IndexHandle x;
    db_open(table.c_str(), &t);
    ndx_open(index.c_str(), &x);
    for (uint32_t i = 1; i <= kRecords; ++i) {
      std::string img = parcel(i);
      db_append(t, i, img.data());
      // INVOICE occupies the first 13 bytes of the image, so the image itself serves as the key.
      // The record number is the one just appended.
      ndx_add(x, img.data(), static_cast<int32_t>(i));
    }
    db_close(t);
    ndx_close(x);
  }
};

// Built on the first call and kept until the program exits. Callers fetch it before their timed
// loop so that the build is not measured, and must leave its table and invoice index unchanged for
// the others.
History& history() {
  static History h;
  return h;
}

void BM_AppendAndClose(benchmark::State& state) {
  const auto& f = parcel_fields();
  std::vector<std::string> images;
  // A thousand images are reused in turn, so making them costs no measured time; no index is
  // involved, so the repeated invoices do not matter.
  for (uint32_t i = 1; i <= 1000; ++i) images.push_back(parcel(i));
  Dir dir;
  std::string name = dir / "VOK.DBF";
  for (auto _ : state) {
    db_create(name.c_str(), static_cast<int>(f.size()), f.data());
    TableHandle t;
    db_open(name.c_str(), &t);
    for (uint32_t i = 1; i <= kRecords; ++i) db_append(t, i, images[i % 1000].data());
    // Closing is part of the measured work, because appended records may still be in the table's
    // buffer until then.
    if (db_close(t) != DB_OK) state.SkipWithError("close failed");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}
BENCHMARK(BM_AppendAndClose)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RebuildHistoryIndexes(benchmark::State& state) {
  History& h = history();
  const auto& f = parcel_fields();
  int n = static_cast<int>(f.size());
  struct Ndx { const char* file; const char* field; int length; char type; };
  // The first file is named VOKHINV2.NDX so that the rebuild does not replace the shared
  // VOKHINV.NDX, which other benchmarks read.
  const Ndx ndx[] = {{"VOKHINV2.NDX", "INVOICE", 13, 'C'}, {"VOKHNME.NDX", "NAME", 30, 'C'},
                     {"VOKHZIP.NDX", "ZIP", 10, 'C'},      {"VOKHID.NDX", "CUSTID", 12, 'C'},
                     {"VOKHDTE.NDX", "MANIF_DATE", 8, 'D'}};
  std::vector<char> img(image_size());
  for (auto _ : state) {
    IndexHandle x[5];
    for (int k = 0; k < 5; ++k) {
      std::string path = h.dir / ndx[k].file;
      ndx_create(path.c_str(), ndx[k].field, ndx[k].length, ndx[k].type);
      ndx_open(path.c_str(), &x[k]);
    }
    TableHandle t;
    db_open(h.table.c_str(), &t);
    // The buffers must hold the longest field, NAME with 30 characters, and its NUL in value.
    char value[64], key[32];
    // One pass over the table feeds all five indexes, so each record is read once but adds five
    // keys. The item count below is of records, not keys.
    for (uint32_t r = 1; r <= kRecords; ++r) {
      db_read(t, r, img.data(), nullptr);
      for (int k = 0; k < 5; ++k) {
        get_field(ndx[k].field, ndx[k].length, value, n, f.data(), img.data());
        if (ndx[k].type == 'C') {
          // get_field drops leading blanks and ends the text with a NUL, but a character key has a
          // fixed length without one, so the key is blanked first and only the text copied over
          // it.
          std::memset(key, ' ', sizeof key);
          std::memcpy(key, value, std::strlen(value));
        } else {
          // make_key looks at this byte on entry to choose a date key over a numeric one, and then
          // overwrites it. It has to be set again for every record.
          key[0] = 'D';
          make_key(value, key);
        }
        ndx_add(x[k], key, static_cast<int32_t>(r));
      }
    }
    db_close(t);
    for (auto& i : x) ndx_close(i);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}
BENCHMARK(BM_RebuildHistoryIndexes)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ReadByKey(benchmark::State& state) {
  History& h = history();
  TableHandle t;
  IndexHandle x;
  db_open(h.table.c_str(), &t);
  ndx_open(h.index.c_str(), &x);
  std::mt19937 rng(7);
  std::vector<std::string> keys;
  // The numbers are drawn from 1 to kRecords, so every key exists in the index. Some are drawn
  // more than once, and the fixed seed repeats the same sequence in each run.
  for (uint32_t i = 0; i < kRecords; ++i) keys.push_back(invoice(1 + rng() % kRecords));
  std::vector<char> img(image_size());
  uint8_t del;
  for (auto _ : state) {
    for (auto& k : keys)
      if (db_read_by_key(t, x, k.c_str(), img.data(), &del) != DB_OK) state.SkipWithError("not found");
  }
  db_close(t);
  ndx_close(x);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}
BENCHMARK(BM_ReadByKey)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_KeyOrderWalk(benchmark::State& state) {
  History& h = history();
  TableHandle t;
  IndexHandle x;
  db_open(h.table.c_str(), &t);
  ndx_open(h.index.c_str(), &x);
  std::vector<char> img(image_size());
  // Exactly the INVOICE key length; the key comes back without a NUL and must not be used as a C
  // string.
  char key[13];
  int32_t rec;
  int64_t walked = 0;
  for (auto _ : state) {
    ndx_top(x);
    // Any result other than DB_OK ends the walk, normally the one for the end of the index. As
    // invoices are scattered, key order jumps about the table, unlike a sequential read.
    while (ndx_next(x, key, &rec) == DB_OK) {
      db_read(t, static_cast<uint32_t>(rec), img.data(), nullptr);
      ++walked;
    }
  }
  db_close(t);
  ndx_close(x);
  // Counts the records actually visited, so a walk that ended early would not be credited with the
  // full table.
  state.SetItemsProcessed(walked);
}
BENCHMARK(BM_KeyOrderWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WriteByKeyIntoEmpty(benchmark::State& state) {
  const auto& f = parcel_fields();
  std::vector<std::string> images;
  for (uint32_t i = 1; i <= kRecords; ++i) images.push_back(parcel(i));
  Dir dir;
  std::string table = dir / "VOK.DBF", index = dir / "VOK.NDX";
  for (auto _ : state) {
    // Both files are made anew in each iteration. With distinct invoices, every write then takes
    // the path that appends a record and adds its key, never the overwrite.
    db_create(table.c_str(), static_cast<int>(f.size()), f.data());
    ndx_create(index.c_str(), "INVOICE", 13, 'C');
    TableHandle t;
    IndexHandle x;
    db_open(table.c_str(), &t);
    ndx_open(index.c_str(), &x);
    // The image is passed twice: its first 13 bytes are the key.
    for (auto& img : images) db_write_by_key(t, x, img.data(), img.data());
    db_close(t);
    ndx_close(x);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}
BENCHMARK(BM_WriteByKeyIntoEmpty)->Unit(benchmark::kMillisecond)->Iterations(2);

// Desks on one data folder: `desks` processes store kDeskStores new parcels
// between them into one today table, each store opening table and index,
// storing under the index and header locks and closing again, as vok does.
// Each run is put beside one desk storing all of them (x_one_desk).
constexpr uint32_t kDeskStores = 4000;

double desk_stores_seconds(int desks, const std::vector<std::string>& images) {
  const auto& f = parcel_fields();
  Dir dir;
  const std::string table = dir / "VOK.DBF", index = dir / "VOK.NDX";
  db_create(table.c_str(), static_cast<int>(f.size()), f.data());
  ndx_create(index.c_str(), "INVOICE", 13, 'C');
  // The clock starts after the files are created but before the forks, so starting the processes
  // and waiting for them count too.
  const auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> pids;
  for (int d = 0; d < desks; ++d) {
    const pid_t pid = ::fork();
    // The child must leave through _exit. A normal exit would run the destructors of statics
    // inherited from the parent and delete the shared benchmark folders.
    if (pid == 0) {
      int failed = 0;
      // Desk d takes every desks-th image starting at d: with 4 desks, desk 1 stores images 1, 5,
      // 9 and so on. Each image is stored once, so no desk meets a key that is already held.
      for (size_t i = static_cast<size_t>(d); i < images.size(); i += static_cast<size_t>(desks)) {
        TableHandle t;
        IndexHandle x;
        if (db_open(table.c_str(), &t) != DB_OK || ndx_open(index.c_str(), &x) != DB_OK) ::_exit(1);
        uint32_t record = 0;
        failed += db_store_by_key(t, x, images[i].data(), images[i].data(), false, &record) != DB_OK;
        ndx_close(x);
        db_close(t);
      }
      ::_exit(failed == 0 ? 0 : 1);
    }
    pids.push_back(pid);
  }
  bool ok = true;
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Every child is waited for even after one has failed, and the time is returned only when all
    // exited with 0; otherwise the result is -1.
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return ok ? seconds : -1;
}

void BM_DeskStores(benchmark::State& state) {
  std::vector<std::string> images;
  for (uint32_t i = 1; i <= kDeskStores; ++i) images.push_back(parcel(i));
  const int desks = static_cast<int>(state.range(0));
  // Measured afresh for each desk count and outside the reported time. With one desk, the ratio
  // compares two like runs and shows their scatter.
  const double one_desk = desk_stores_seconds(1, images);
  double seconds = 0;
  for (auto _ : state) {
    const double s = desk_stores_seconds(desks, images);
    if (s < 0 || one_desk < 0) state.SkipWithError("a store failed");
    seconds += s;
    // With manual time, only the seconds handed over here are reported, which leaves out creating
    // and deleting the folder.
    state.SetIterationTime(s);
  }
  state.counters["stores_per_s"] = static_cast<double>(kDeskStores) * static_cast<double>(state.iterations()) / seconds;
  // Both runs store the same number of parcels, so 1 means that sharing costs nothing, and 2 that
  // the desks together took twice as long as one alone.
  state.counters["x_one_desk"] = seconds / static_cast<double>(state.iterations()) / one_desk;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kDeskStores);
  state.SetLabel(std::to_string(desks) + (desks == 1 ? " desk" : " desks"));
}
BENCHMARK(BM_DeskStores)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Index builds through the file layer on a generated history table: one
// key that ascends with the record number (INVOICE), two in random order
// (NAME, CHARGES).  Each prints its time beside a plain sequential read of
// the same table (x_read), and runs with the page cache and without it.
struct Generated {
  Dir dir;
  std::string table = dir / "VOKH.DBF";
  double read_seconds = 0;
  Generated() {
    const auto& f = parcel_fields();
    const int n = static_cast<int>(f.size());
    db_create(table.c_str(), n, f.data());
    TableHandle t;
    db_open(table.c_str(), &t);
    std::mt19937 rng(1986);
    std::string img;
    char buf[40];
    for (uint32_t i = 1; i <= kRecords; ++i) {
      img = parcel(i);
      // Replaces the scattered invoice by one that ascends with the record: record 1 gets
      // 8600000000001.
      std::snprintf(buf, sizeof buf, "86%011u", i);
      put_field("INVOICE", 'l', buf, n, f.data(), img.data());
      std::string name;
      for (int k = 0; k < 12; ++k) name.push_back(static_cast<char>('A' + rng() % 26));
      put_field("NAME", 'l', name.c_str(), n, f.data(), img.data());
      std::snprintf(buf, sizeof buf, "%u.%02u", static_cast<unsigned>(rng() % 999), static_cast<unsigned>(rng() % 100));
      put_field("CHARGES", 'l', buf, n, f.data(), img.data());
      db_append(t, i, img.data());
    }
    db_close(t);
    // Runs after the close, so the whole table is in the file before it is read through a new
    // handle.
    read_seconds = sequential_read();
  }
  // Seconds to read every record once, in record order.
  double sequential_read() const {
    auto start = std::chrono::steady_clock::now();
    TableHandle t;
    db_open(table.c_str(), &t);
    std::vector<char> img(image_size());
    for (uint32_t r = 1; r <= kRecords; ++r) db_read(t, r, img.data(), nullptr);
    db_close(t);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

// Separate from history() because its invoices ascend; it is also built on first use and kept
// until exit.
Generated& generated() {
  static Generated g;
  return g;
}

void BM_SequentialRead(benchmark::State& state) {
  Generated& g = generated();
  for (auto _ : state) benchmark::DoNotOptimize(g.sequential_read());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}
BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond)->Iterations(5);

// Argument 0: the field (0 INVOICE, 1 NAME, 2 CHARGES); argument 1: the
// cache pages (-1 the default).
void BM_BuildIndex(benchmark::State& state) {
  Generated& g = generated();
  struct Key { const char* field; int length; char type; };
  const Key keys[] = {{"INVOICE", 13, 'C'}, {"NAME", 30, 'C'}, {"CHARGES", 8, 'N'}};
  const Key& k = keys[state.range(0)];
  // The setting applies to indexes opened afterwards, so it must come before the loop. A negative
  // argument changes nothing and just fetches the old number, which is put back at the end for
  // later benchmarks.
  const int old_pages = ndx_cache_pages(static_cast<int>(state.range(1)));
  const auto& f = parcel_fields();
  int field = 0;
  size_t offset = 0;
  // Finds the field once instead of by name for each record, adding up the widths before it: 0 for
  // INVOICE, 33 for NAME, 232 for CHARGES. The loop has no end test, so each name in keys must
  // exist in parcel_fields.
  for (; std::strcmp(f[static_cast<size_t>(field)].name, k.field) != 0; ++field) offset += f[static_cast<size_t>(field)].width;
  const size_t width = f[static_cast<size_t>(field)].width;
  std::string index = g.dir / "BUILD.NDX";
  std::vector<char> img(image_size());
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    ndx_create(index.c_str(), k.field, k.length, k.type);
    IndexHandle x;
    TableHandle t;
    ndx_open(index.c_str(), &x);
    db_open(g.table.c_str(), &t);
    char key[kMaxKeyLength];
    for (uint32_t r = 1; r <= kRecords; ++r) {
      db_read(t, r, img.data(), nullptr);
      // CHARGES is 6 characters of text in the record but gives an 8-byte number as key, hence the
      // separate key length and the numeric flag.
      make_field_key(std::string_view(img.data() + offset, width), f[static_cast<size_t>(field)].type, k.type != 'C',
                     k.length, key);
      ndx_add(x, key, static_cast<int32_t>(r));
    }
    db_close(t);
    if (ndx_close(x) != DB_OK) state.SkipWithError("close failed");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  ndx_cache_pages(old_pages);
  // Mean build time over one plain read of the same table; 3 would mean the build took as long as
  // three reads.
  state.counters["x_read"] = seconds / static_cast<double>(state.iterations()) / g.read_seconds;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
  state.SetLabel(std::string(k.field) + (state.range(1) == 0 ? ", no cache" : ", cache"));
}
BENCHMARK(BM_BuildIndex)
    ->ArgsProduct({{0, 1, 2}, {-1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A whole build (ndx_build) of a million 12-byte keys against adding them
// one by one, in the same run: `x_add` is the build's time over the adds'.
// Argument: the keys' order (0 random, 1 ascending with one in a hundred
// anywhere before, as invoice numbers come, 2 ascending).
void BM_WholeBuild(benchmark::State& state) {
  constexpr uint32_t n = 1000000;
  std::mt19937 rng(11);
  // All keys lie in one block, 12 bytes each without separators, as ndx_build takes them. Filling
  // with blanks first supplies the two bytes after the ten digits.
  std::string keys(static_cast<size_t>(n) * 12, ' ');
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t v = i;
    if (state.range(0) == 0) v = static_cast<uint32_t>(rng());
    // About one key in a hundred becomes a value from 0 to i, so it lands among the keys already
    // added, often as a duplicate.
    if (state.range(0) == 1 && rng() % 100 == 0) v = static_cast<uint32_t>(rng()) % (i + 1);
    char text[16];
    std::snprintf(text, sizeof text, "%010u", v);
    std::memcpy(&keys[static_cast<size_t>(i) * 12], text, 10);
  }
  const std::string index = generated().dir / "WHOLE.NDX";
  // Each call creates the index again, because ndx_build refuses one that already holds keys.
  // Opening and closing are timed in both ways of filling, so that pages written at the close
  // count equally.
  auto timed = [&](bool whole) {
    ndx_create(index.c_str(), "K", 12, 'C');
    const auto start = std::chrono::steady_clock::now();
    IndexHandle x;
    ndx_open(index.c_str(), &x);
    int r = DB_OK;
    if (whole)
      r = ndx_build(x, keys.data(), n);
    else
      for (uint32_t i = 0; i < n && r == DB_OK; ++i) r = ndx_add(x, keys.data() + static_cast<size_t>(i) * 12, static_cast<int32_t>(i + 1));
    // The close comes first in the condition so that the handle is released even when filling
    // failed.
    if (ndx_close(x) != DB_OK || r != DB_OK) state.SkipWithError("build failed");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // The one-by-one adds run once, as the baseline for all iterations; a ratio below 1 means the
  // whole build was faster.
  const double adds = timed(false);
  double whole = 0;
  for (auto _ : state) whole += timed(true);
  state.counters["x_add"] = whole / static_cast<double>(state.iterations()) / adds;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_WholeBuild)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
