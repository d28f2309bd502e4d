// vokdb: looks into tables and indexes and builds them, for operators and
// for making installations.  Every failure is one line on standard error
// and exit code 1.
#include "tools/vokdb/vokdb.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "dbase/file_io.h"
#include "dbase/lock.h"
#include "dbase/number.h"
#include "dbase/table_face.h"
#include "platform/dos.h"
#include "tools/progress/progress.h"
#include "tools/vokdb/csv.h"
#include "platform/work_threads.h"

namespace {

constexpr const char* kUsage =
    "usage: vokdb COMMAND ...\n"
    "\n"
    "  info TABLE.DBF                      version, date, counts and the fields\n"
    "  dump TABLE.DBF [--csv] [--deleted]  the records with number and void mark;\n"
    "                                      --deleted shows only voided records\n"
    "  create TABLE.DBF FIELDS             an empty table; FIELDS is a list such as\n"
    "                                      NAME:C:30,AMOUNT:N:8:2,SHIPPED:D\n"
    "  load TABLE.DBF FILE.csv             appends the rows of a CSV file whose\n"
    "                                      header names the fields (a column \"*\"\n"
    "                                      marks void records); all rows or none\n"
    "  index INDEX.NDX TABLE.DBF FIELD [--length N]\n"
    "                                      creates the index anew with every\n"
    "                                      record's key; FIELD may join character\n"
    "                                      and numeric fields as A+B (their\n"
    "                                      stored bytes, blanks included)\n"
    "  repair TABLE.DBF                    makes a table that is shorter than its\n"
    "                                      header says sound: the count becomes\n"
    "                                      the whole records held (a cut last\n"
    "                                      record is dropped), the end-of-file\n"
    "                                      byte is put back; whole records past\n"
    "                                      the count are counted in; says what\n"
    "                                      changed\n"
    "  keys INDEX.NDX [--check TABLE.DBF [FIELD]]\n"
    "                                      the index header and its keys in key\n"
    "                                      order, after checking the tree;\n"
    "                                      --check compares them with the keys\n"
    "                                      of the table (FIELD as the index's\n"
    "                                      key expression when left out)\n"
    "\n"
    "File names are paths of this machine.  Files are replaced whole: a new\n"
    "table, index or repaired table is written beside the old one and renamed\n"
    "into place.  A load stays all or nothing without a copy: it writes the\n"
    "records after the last counted one as it checks the rows, cuts them off\n"
    "again at a row it refuses, and only then writes the new record count, so\n"
    "a load that is refused, fails or is killed leaves the table as it was.  A dump to a terminal shows control bytes as \".\"; to a file\n"
    "or pipe it writes the stored bytes.\n"
    "\n"
    "Exit codes: 0 success; 1 failure, with one line on standard error naming\n"
    "the file or value concerned; 2 a command line that is not understood\n"
    "(usage error, also on standard error).\n";

// A failure of a command: its message becomes the one line on stderr.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& message) { throw Failure(message); }

// A command line that does not say what to do: exit code 2.
struct UsageError : Failure {
  using Failure::Failure;
};

[[noreturn]] void usage(const std::string& message) { throw UsageError(message); }

// ------------------------------------------------------------ raw files

std::string host(const std::string& name) { return dos_path(name); }

bool file_exists(const std::string& name) {
  struct stat st{};
  return ::stat(host(name).c_str(), &st) == 0;
}

// The first `n` bytes of a file (fewer when it is shorter).
std::string read_head(const std::string& name, size_t n) {
  std::ifstream in(host(name), std::ios::binary);
  if (!in) fail(name + ": cannot be read");
  std::string data(n, '\0');
  in.read(data.data(), static_cast<std::streamsize>(n));
  data.resize(static_cast<size_t>(in.gcount()));
  return data;
}

unsigned get16(const std::string& s, size_t at) {
  return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}
uint32_t get32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(get16(s, at)) | (static_cast<uint32_t>(get16(s, at + 2)) << 16);
}

// Flushes a finished file to the disk before it is renamed into place.
void sync_file(const std::string& name) {
  int fd = ::open(host(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    if (fd >= 0) ::close(fd);
    fail(name + ": cannot be flushed to disk");
  }
  ::close(fd);
}

// Puts a finished temporary file in the place of `target` in one step; a
// file that is replaced keeps its permissions.
void replace_with(const std::string& temp, const std::string& target) {
  struct stat st{};
  if (::stat(host(target).c_str(), &st) == 0) ::chmod(host(temp).c_str(), st.st_mode & 07777);
  sync_file(temp);
  if (dos_rename(temp, target) != 0) {
    dos_delete(temp);
    fail(target + ": cannot be replaced");
  }
}

// A temporary name beside `target`, removed again unless kept.  The name
// carries the process id, so a copy left by a killed run is removed at the
// next write into the same folder.
struct TempFile {
  std::string name;
  bool keep = false;
  explicit TempFile(const std::string& target) : name(dbase_io::temp_name_beside(host(target))) {}
  ~TempFile() {
    if (!keep) ::unlink(name.c_str());
  }
};

// Closes a file descriptor when it goes out of scope.
struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

// A table opened for reading and writing; `what` names the purpose in the
// failure.
// Commands that replace or rewrite whole tables and indexes never work
// beside a desk: they hold the data folder's exclusive lock until they end.
void lock_data_folder(const std::string& file) {
  static dbase_lock::LockFile lock;
  if (dbase_lock::lock_data_for_tool(host(file), &lock) == DB_LOCKED)
    fail(file + ": a desk (vok) has its data folder open; quit it first");
}

int open_for_writing(const std::string& file, const char* what) {
  int fd = dbase_io::open_rw(file.c_str());
  if (fd < 0) fail(file + ": cannot be opened for " + what);
  return fd;
}

// ----------------------------------------------------------- table header

// The header of a table as the file holds it, read without the file layer
// so that a damaged table can be described and repaired.
struct RawHeader {
  uint64_t size = 0;  // of the file
  unsigned version = 0, header_length = 0, record_length = 0;
  uint8_t year = 0, month = 0, day = 0;
  uint32_t count = 0;
  std::vector<FieldDescriptor> fields;
  // Whole records after the header, and the bytes after them.
  uint64_t whole() const { return size <= header_length ? 0 : (size - header_length) / record_length; }
  uint64_t promised() const { return header_length + static_cast<uint64_t>(count) * record_length; }
  bool short_file() const { return size < promised(); }
};

constexpr size_t kHeaderArea = 32 + 32 * kMaxFields + 1;
constexpr uint64_t kSmallestTable = 32 + 32 + 2 + 1;

std::string byte_count(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// Reads and checks the header of `file`; anything that is not a table
// (a directory, an empty or short file, a header that does not hold
// together) ends the command with a message that says which.
RawHeader read_header(const std::string& file) {
  struct stat st{};
  if (::stat(host(file).c_str(), &st) != 0) fail(file + ": no such file");
  if (S_ISDIR(st.st_mode)) fail(file + ": a directory, not a table");
  if (!S_ISREG(st.st_mode)) fail(file + ": not a regular file");
  RawHeader h;
  h.size = static_cast<uint64_t>(st.st_size);
  if (h.size == 0) fail(file + ": an empty file, not a table");
  if (h.size < kSmallestTable)
    fail(file + ": not a dBASE III table (" + byte_count(h.size) + ", too short for a table header)");
  std::string head = read_head(file, kHeaderArea);
  auto bad = [&](const std::string& why) { fail(file + ": not a dBASE III table (" + why + ")"); };
  h.version = static_cast<unsigned char>(head[0]);
  if (h.version != 0x03 && h.version != 0x83) bad("its first byte is not 03 or 83");
  h.year = static_cast<uint8_t>(head[1]);
  h.month = static_cast<uint8_t>(head[2]);
  h.day = static_cast<uint8_t>(head[3]);
  h.count = get32(head, 4);
  h.header_length = get16(head, 8);
  h.record_length = get16(head, 10);
  size_t at = 32;
  unsigned widths = 0;
  while (at < head.size() && head[at] != '\x0d' && h.fields.size() < static_cast<size_t>(kMaxFields)) {
    if (at + 32 > head.size()) bad("its field list is cut off");
    FieldDescriptor f;
    std::memcpy(f.name, head.data() + at, 10);
    f.name[10] = '\0';
    f.type = head[at + 11];
    f.width = static_cast<uint8_t>(head[at + 16]);
    f.decimals = static_cast<uint8_t>(head[at + 17]);
    widths += f.width;
    h.fields.push_back(f);
    at += 32;
  }
  if (h.fields.empty()) bad("it has no fields");
  const bool terminated = at < head.size() && head[at] == '\x0d';
  if (!terminated && h.fields.size() < static_cast<size_t>(kMaxFields)) bad("its field list has no end");
  if (h.record_length == 0 || h.record_length != widths + 1) bad("the field widths do not add up to its record length");
  if (h.header_length < at + (terminated ? 1 : 0)) bad("its header length is shorter than its field list");
  if (h.header_length > h.size)
    fail(file + ": damaged: the header is cut off (" + byte_count(h.size) + " of the " +
         byte_count(h.header_length) + " it claims)");
  return h;
}

// The one line that says how a table falls short of its header.
std::string shortfall(const std::string& file, const RawHeader& h) {
  return file + ": damaged: shorter than its header promises (" + std::to_string(h.count) + " records of " +
         byte_count(h.record_length) + " need " + byte_count(h.promised()) + ", the file has " +
         byte_count(h.size) + "); vokdb repair " + file + " mends it";
}

// ---------------------------------------------------------------- tables

struct OpenTable {
  DbTable table;
  std::string name;
  const std::vector<FieldDescriptor>& fields = table.fields().fields;
  uint32_t count = 0;

  explicit OpenTable(const std::string& file) : OpenTable(file, read_header(file)) {}
  // With the header of `file` as read_header gave it.
  OpenTable(const std::string& file, const RawHeader& h) : name(file) {
    if (h.short_file()) fail(shortfall(file, h));
    int r = table.open(file.c_str());
    if (r == DB_NOT_TABLE) fail(file + ": not a dBASE III table");
    if (r != DB_OK) fail(file + ": cannot be opened");
    if (db_count(table.handle(), &count) != DB_OK) {
      table.close();
      fail(file + ": cannot count its records");
    }
  }
  int find(std::string_view field) const { return table.fields().find(field); }
  // Reads record `n` into `image` (a record image and one byte more).
  void read(uint32_t n, std::vector<char>& image) {
    image.assign(table.data_length() + 1u, ' ');
    if (table.read(n, image.data(), nullptr) != DB_OK)
      fail(name + ": record " + std::to_string(n) + " cannot be read");
  }
  std::string_view value(const std::vector<char>& image, int field) const {
    return table.fields().bytes(image.data(), field);
  }
};

std::string trim(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

// Bytes shown on a terminal: control characters become '.'.
std::string printable(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '.';
  return out;
}

std::string field_name(const FieldDescriptor& f) { return std::string(f.name, strnlen(f.name, 11)); }

// ------------------------------------------------------------- commands

int cmd_info(const std::vector<std::string>& args) {
  if (args.size() != 1) usage("info needs one table: vokdb info TABLE.DBF");
  const std::string& file = args[0];
  RawHeader h = read_header(file);
  std::printf("Table       %s\n", file.c_str());
  std::printf("Version     %02X (%s)\n", h.version, h.version == 0x83 ? "with memo fields" : "no memo fields");
  std::printf("Changed     %04d-%02d-%02d\n", 1900 + h.year, h.month, h.day);
  std::printf("Records     %u\n", h.count);
  std::printf("Header      %u bytes\n", h.header_length);
  std::printf("Record      %u bytes\n", h.record_length);
  std::printf("Fields      %zu\n", h.fields.size());
  std::printf("  #  Name        Type  Width  Dec\n");
  for (size_t i = 0; i < h.fields.size(); ++i) {
    const auto& f = h.fields[i];
    std::printf("%3zu  %-10s  %s     %5u  %3u\n", i + 1, printable(field_name(f)).c_str(),
                printable(std::string(1, f.type)).c_str(), f.width, f.decimals);
  }
  if (h.short_file()) {
    std::printf("Damaged     the file holds %llu whole records of the %u its header counts\n",
                static_cast<unsigned long long>(h.whole()), h.count);
    fail(shortfall(file, h));
  }
  // The file layer opens it as well (it refuses what this reading missed).
  OpenTable t(file, h);
  return 0;
}

// Reads the records of a table in large blocks straight from its file,
// after the file layer has checked the header: one record at a time, the
// deletion flag first.
class RecordBlocks {
 public:
  RecordBlocks(const std::string& file, const RawHeader& h) : file_(file), h_(h) {
    fd_ = ::open(host(file).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) fail(file + ": cannot be read");
    per_block_ = std::max<size_t>(1, (size_t{1} << 20) / h.record_length);
    // Room after the last record: a field is read 16 bytes at a time
    // (see trimmed), also the last one.
    block_.resize(per_block_ * h.record_length + kBlockSlack, ' ');
  }
  ~RecordBlocks() { ::close(fd_); }
  static constexpr size_t kBlockSlack = 16;
  RecordBlocks(const RecordBlocks&) = delete;
  RecordBlocks& operator=(const RecordBlocks&) = delete;
  // Record `n` (1 to the count, in rising order): record length bytes.
  const char* record(uint32_t n) {
    if (n < first_ || n >= first_ + held_) {
      const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(per_block_, h_.count - (n - 1)));
      if (!read(n, want, block_.data())) fail(file_ + ": record " + std::to_string(n) + " cannot be read");
      first_ = n;
      held_ = want;
    }
    return block_.data() + static_cast<size_t>(n - first_) * h_.record_length;
  }
  // Records `first` to `first + n - 1` into `into`: false when the file
  // does not hold them all.  Several threads may read at once.
  bool read(uint32_t first, uint32_t n, char* into) const {
    const size_t bytes = static_cast<size_t>(n) * h_.record_length;
    const uint64_t at = h_.header_length + static_cast<uint64_t>(first - 1) * h_.record_length;
    return dbase_io::read_at(fd_, at, into, bytes) == static_cast<long>(bytes);
  }
  const std::string& file() const { return file_; }

 private:
  std::string file_;
  RawHeader h_;
  int fd_ = -1;
  size_t per_block_ = 1;
  std::vector<char> block_;
  uint32_t first_ = 0, held_ = 0;
};

// Standard output in large blocks.
class Output {
 public:
  std::string text;
  Output() { text.reserve(kFlushAt + 4096); }
  ~Output() { flush(); }
  void maybe_flush() {
    if (text.size() >= kFlushAt) flush();
  }
  void flush() {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
    text.clear();
  }

 private:
  static constexpr size_t kFlushAt = size_t{1} << 20;
};

// Whether `n` bytes hold a comma, a quote, a CR or an LF, looked for
// sixteen (or eight) bytes at a time.
bool has_csv_special(const char* p, size_t n) {
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(','), quote = _mm_set1_epi8('"'), lf = _mm_set1_epi8('\n'),
                cr = _mm_set1_epi8('\r');
  auto special = [&](const char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, quote)),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  };
  size_t i = 0;
  for (; i + 16 <= n; i += 16)
    if (special(p + i) != 0) return true;
  if (i < n && n >= 16) return special(p + n - 16) != 0;  // the last 16 bytes, some seen already
#else
  size_t i = 0;
#endif
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  auto has = [](uint64_t word, unsigned char c) {
    const uint64_t x = word ^ (kOnes * c);
    return ((x - kOnes) & ~x & kHighs) != 0;
  };
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (has(word, ',') || has(word, '"') || has(word, '\n') || has(word, '\r')) return true;
  }
  for (; i < n; ++i)
    if (p[i] == ',' || p[i] == '"' || p[i] == '\n' || p[i] == '\r') return true;
  return false;
}

// A field of a record block without its trailing blanks (and its leading
// ones with `left`).  Most fields of a dump are blank or short, so the
// blanks at the end are skipped many at a time.
std::string_view trimmed(std::string_view v, bool left) {
  size_t e = v.size();
#if defined(__SSE2__)
  // Sixteen bytes at a time from the end; a field shorter than that is read
  // with the bytes after it (a record block has room past its last record)
  // and those bytes are masked off.
  const __m128i blanks = _mm_set1_epi8(' ');
  auto non_blanks = [&](const char* at) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, blanks))) & 0xFFFFu;
  };
  for (;;) {
    if (e >= 16) {
      const unsigned m = non_blanks(v.data() + e - 16);
      if (m == 0) {
        e -= 16;
        continue;
      }
      e = e - 16 + static_cast<size_t>(32 - __builtin_clz(m));
    } else if (e > 0) {
      const unsigned m = non_blanks(v.data()) & ((1u << e) - 1u);
      e = m == 0 ? 0 : static_cast<size_t>(32 - __builtin_clz(m));
    }
    break;
  }
#else
  constexpr uint64_t kBlanks = 0x2020202020202020ull;
  while (e >= 8) {
    uint64_t word;
    std::memcpy(&word, v.data() + e - 8, 8);
    if (word != kBlanks) break;
    e -= 8;
  }
  while (e > 0 && v[e - 1] == ' ') --e;
#endif
  size_t b = 0;
  if (left)
    while (b < e && v[b] == ' ') ++b;
  return v.substr(b, e - b);
}

// The threads that make CSV lines for a dump and records for a load (a
// dump spends more of its time in writing, which stays on one thread).
constexpr unsigned kDumpThreads = 4, kLoadThreads = 6;

// How one field of a record goes into a CSV line.
struct CsvPlan {
  size_t offset, width;
  bool trim_left;  // numbers and dates lose their padding on both sides
};

// The CSV lines of the `n` records of `block` (each record length bytes,
// the deletion flag first), the first of them record `number`, written
// from `w` on; returns where they end.  `w` has room for every line at its
// longest and 16 bytes more, and so has `block` after its last record:
// short fields are copied 16 bytes at a time.
char* csv_lines(const char* block, size_t record_length, uint32_t number, uint32_t n,
                const std::vector<CsvPlan>& plans, bool only_deleted, char* w) {
  static constexpr auto kQuote = [] {
    std::array<bool, 256> q{};
    for (unsigned char c : {',', '"', '\n', '\r'}) q[c] = true;
    return q;
  }();
  const size_t data_length = record_length - 1u;
  for (uint32_t i = 0; i < n; ++i) {
    const char* rec = block + static_cast<size_t>(i) * record_length;
    const bool deleted = rec[0] != ' ';
    if (only_deleted && !deleted) continue;
    const char* image = rec + 1;
    w = std::to_chars(w, w + 16, number + i).ptr;
    *w++ = ',';
    if (deleted) *w++ = '*';
    // Most records hold no comma, quote or line break anywhere: then only
    // a leading blank makes a field quoted.
    const bool plain = !has_csv_special(image, data_length);
    for (const CsvPlan& p : plans) {
      *w++ = ',';
      const std::string_view v = trimmed(std::string_view(image + p.offset, p.width), p.trim_left);
      bool quote = !v.empty() && v.front() == ' ';
      for (size_t j = 0; !plain && !quote && j < v.size(); ++j) quote = kQuote[static_cast<unsigned char>(v[j])];
      if (!quote) {
#if defined(__SSE2__)
        if (v.size() <= 16)
          _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.data())));
        else
#endif
          std::memcpy(w, v.data(), v.size());
        w += v.size();
        continue;
      }
      *w++ = '"';
      for (char c : v) {
        if (c == '"') *w++ = '"';
        *w++ = c;
      }
      *w++ = '"';
    }
    *w++ = '\r';
    *w++ = '\n';
  }
  return w;
}

// Writes `n` bytes to standard output past its buffer (which is empty),
// in as few calls as it takes.  A failed write ends the dump as before:
// what is left is not written.
void write_out(const char* p, size_t n) {
  while (n > 0) {
    const ssize_t done = ::write(STDOUT_FILENO, p, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    p += done;
    n -= static_cast<size_t>(done);
  }
}

// Writes the table's records as CSV lines to standard output: blocks of
// records are read and formatted on a few threads, and this thread writes
// the blocks out in record order.  The table is read with pread rather
// than mapped into memory: a table on a share may be cut short by another
// machine while it is read, and a read then comes back short, which ends
// the dump with a message, where a mapped page past the new end would
// kill it with SIGBUS.
void dump_csv(const RecordBlocks& records, uint32_t count, size_t record_length, const std::vector<CsvPlan>& plans,
              bool only_deleted) {
  const uint32_t per_block = static_cast<uint32_t>(std::max<size_t>(1, (size_t{1} << 20) / record_length));
  const size_t line_room = 32 + 2 * record_length + 3 * plans.size();
  // A block's records and its lines; block k uses slot k % slots.size(),
  // given to a thread only once the block before it in that slot is out.
  struct Slot {
    std::vector<char> records;
    std::unique_ptr<char[]> lines;  // not cleared: only what a block writes is touched
    size_t room = 0, length = 0;
  };
  std::vector<Slot> slots;  // outlives the pool, whose threads use it
  WorkPool pool(kDumpThreads);
  slots.resize(2 * pool.size());
  std::deque<std::future<bool>> running;
  const uint32_t blocks = count == 0 ? 0 : (count - 1) / per_block + 1;
  uint32_t written = 0;
  auto write_oldest = [&] {
    const bool read = running.front().get();
    running.pop_front();
    const Slot& slot = slots[written % slots.size()];
    if (!read)
      fail(records.file() + ": record " + std::to_string(1 + uint64_t{written} * per_block) + " cannot be read");
    write_out(slot.lines.get(), slot.length);
    ++written;
  };
  for (uint32_t b = 0; b < blocks; ++b) {
    if (running.size() == slots.size()) write_oldest();
    running.push_back(pool.run([&, b] {
      Slot& slot = slots[b % slots.size()];
      const uint32_t first = 1 + b * per_block, n = std::min(per_block, count - (first - 1));
      slot.records.resize(static_cast<size_t>(n) * record_length + 16, ' ');
      if (slot.room < n * line_room + 16) {
        slot.room = n * line_room + 16;
        slot.lines.reset(new char[slot.room]);
      }
      if (!records.read(first, n, slot.records.data())) return false;
      const char* end = csv_lines(slot.records.data(), record_length, first, n, plans, only_deleted, slot.lines.get());
      slot.length = static_cast<size_t>(end - slot.lines.get());
      return true;
    }));
  }
  while (!running.empty()) write_oldest();
}

int cmd_dump(const std::vector<std::string>& args) {
  std::string file;
  bool as_csv = false, only_deleted = false;
  for (const auto& a : args) {
    if (a == "--csv") as_csv = true;
    else if (a == "--deleted") only_deleted = true;
    else if (a.rfind("--", 0) == 0) usage("dump: unknown option " + a);
    else if (file.empty()) file = a;
    else usage("dump takes one table: vokdb dump TABLE.DBF [--csv] [--deleted]");
  }
  if (file.empty()) usage("dump needs a table: vokdb dump TABLE.DBF [--csv] [--deleted]");
  const RawHeader h = read_header(file);
  uint32_t count = 0;
  FieldList fields;
  {
    OpenTable t(file, h);  // the file layer's checks, then it is closed again
    count = t.count;
    fields = t.table.fields();
  }
  // Field bytes go out as they are, so a dump to a file or a pipe loads back
  // unchanged; on a terminal control bytes are shown as "." instead of
  // being obeyed.
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  std::string scratch;
  auto shown = [terminal, &scratch](std::string_view v) -> std::string_view {
    if (!terminal) return v;
    scratch = printable(v);
    return scratch;
  };
  Output out;
  std::string& o = out.text;
  // Ends a line of the aligned table without its trailing blanks.
  auto end_line = [&o](size_t start) {
    size_t e = o.size();
    while (e > start && o[e - 1] == ' ') --e;
    o.resize(e);
    o += '\n';
  };
  std::vector<size_t> widths;
  const int n_fields = fields.size();
  if (as_csv) {
    o += "#,*";
    for (const auto& f : fields.fields) {
      o += ',';
      csv_field_append(o, shown(field_name(f)));
    }
    o += "\r\n";
  } else {
    o += "    #  *";
    for (const auto& f : fields.fields) {
      const std::string stored = field_name(f);
      size_t w = std::max<size_t>(f.width, stored.size());
      widths.push_back(w);
      std::string_view name = shown(stored);
      o += "  ";
      o += name;
      o.append(w - name.size(), ' ');
    }
    end_line(0);
  }
  RecordBlocks records(file, h);
  char number[16];
  if (as_csv && !terminal) {
    out.flush();
    std::fflush(stdout);
    std::vector<CsvPlan> plans;
    for (int i = 0; i < n_fields; ++i) {
      const FieldDescriptor& f = fields.fields[static_cast<size_t>(i)];
      plans.push_back({fields.offsets[static_cast<size_t>(i)], f.width, f.type == 'N' || f.type == 'D'});
    }
    dump_csv(records, count, h.record_length, plans, only_deleted);
    return 0;
  }
  for (uint32_t n = 1; n <= count; ++n) {
    const char* rec = records.record(n);
    const bool deleted = rec[0] != ' ';
    if (only_deleted && !deleted) continue;
    const char* image = rec + 1;
    const size_t start = o.size();
    if (as_csv) {
      o.append(number, std::to_chars(number, number + sizeof number, n).ptr);
      o += deleted ? ",*" : ",";
      for (int i = 0; i < n_fields; ++i) {
        const char type = fields.fields[static_cast<size_t>(i)].type;
        // Text keeps its leading blanks (right-justified fields); numbers
        // and dates lose their padding, which loading puts back.
        o += ',';
        csv_field_append(o, shown(trimmed(fields.bytes(image, i), type == 'N' || type == 'D')));
      }
      o += "\r\n";
    } else {
      std::snprintf(number, sizeof number, "%5u  %c", n, deleted ? '*' : ' ');
      o += number;
      for (int i = 0; i < n_fields; ++i) {
        std::string_view v = shown(fields.bytes(image, i));
        o += "  ";
        o += v;
        o.append(widths[static_cast<size_t>(i)] - v.size(), ' ');
      }
      end_line(start);
    }
    out.maybe_flush();
  }
  return 0;
}

bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > 10 || !(name[0] >= 'A' && name[0] <= 'Z')) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

bool parse_number(std::string_view s, int& out) {
  if (s.empty() || s.size() > 4) return false;
  out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

bool valid_date(std::string_view s) {
  if (s.size() != 8) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  auto digits = [&s](size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  int y = digits(0, 4), m = digits(4, 2), d = digits(6, 2);
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

int cmd_create(const std::vector<std::string>& args) {
  if (args.size() != 2) usage("create needs a table and a field list: vokdb create TABLE.DBF NAME:C:30,...");
  std::vector<FieldDescriptor> fields;
  std::string why = parse_field_list(args[1], fields);
  if (!why.empty()) fail(args[0] + ": " + why);
  if (file_exists(args[0])) fail(args[0] + ": already exists; remove it first");
  // The file layer writes the new table beside its place and renames it in.
  int r = db_create(args[0].c_str(), static_cast<int>(fields.size()), fields.data());
  if (r == DB_WRITE) fail(args[0] + ": writing the new table failed");
  if (r != DB_OK) fail(args[0] + ": cannot be created");
  return 0;
}

// The CSV columns of a load: each one's field, -1 for "#", -2 for "*".
std::vector<int> load_columns(const CsvRow& header, const FieldList& fields, const std::string& csv_name) {
  std::vector<int> columns;
  std::string unknown;
  for (size_t c = 0; c < header.size(); ++c) {
    std::string name = trim(header[c]);
    int f = name == "#" ? -1 : name == "*" ? -2 : fields.find(name);
    if (f == -1 && name != "#") {
      unknown += (unknown.empty() ? "" : ", ") + (name.empty() ? std::string("(empty)") : printable(name));
      continue;
    }
    for (size_t p = 0; p < c; ++p)
      if (trim(header[p]) == name) fail(csv_name + ": column " + printable(name) + " appears twice");
    columns.push_back(f);
  }
  if (!unknown.empty()) fail(csv_name + ": unknown columns: " + unknown);
  return columns;
}

// The record of CSV row `row_number` (the header is row 1): deletion flag
// and field bytes, in `record` (record length bytes).
void load_record(const CsvRow& row, size_t row_number, const std::vector<int>& columns, const FieldList& fields,
                 const std::string& csv_name, char* record, size_t record_length) {
  auto where = [&] { return csv_name + " row " + std::to_string(row_number); };
  if (row.size() != columns.size())
    fail(where() + ": " + std::to_string(row.size()) + " values for " + std::to_string(columns.size()) + " columns");
  std::memset(record, ' ', record_length);
  char* image = record + 1;
  for (size_t c = 0; c < row.size(); ++c) {
    int f = columns[c];
    if (f == -1) continue;
    if (f == -2) {
      std::string mark = trim(row[c]);
      if (mark == "*" || mark == "Y" || mark == "y") record[0] = '*';
      else if (!mark.empty() && mark != "N" && mark != "n")
        fail(where() + ", column *: \"" + printable(row[c]) + "\" is not a void mark (* or empty)");
      continue;
    }
    const FieldDescriptor& field = fields.fields[static_cast<size_t>(f)];
    std::string bad = store_value(field, row[c], image + fields.offsets[static_cast<size_t>(f)]);
    if (!bad.empty()) fail(where() + ", column " + field_name(field) + ": " + bad);
  }
}

// The bytes of CSV text a load reads and makes into records at a time.
constexpr size_t kLoadBlock = size_t{1} << 18;

// A CSV file opened for reading from its start.
struct CsvFile {
  int fd = -1;
  explicit CsvFile(const std::string& name) {
    fd = ::open(host(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(file_exists(name) ? name + ": cannot be read" : name + ": no such file");
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      fail(name + ": a directory, not a CSV file");
    }
  }
  ~CsvFile() { ::close(fd); }
  CsvFile(const CsvFile&) = delete;
  CsvFile& operator=(const CsvFile&) = delete;
};

// Appends the rows of a CSV file to a table, all or none, in one pass: each
// row is checked and its record written after the last counted one; a row
// that is refused cuts the file back to its old length and bytes.  Once
// every row is in, the records are flushed, and after them the new count
// goes into the header, flushed again.  Until then every reader still sees
// the table as it was (bytes after the counted records are no records), so
// a load that is refused, fails or is killed leaves the table's records and
// count as they were.  Memory stays the same whatever the size of the file
// or the table.
int cmd_load(const std::vector<std::string>& args) {
  if (args.size() != 2) usage("load needs a table and a CSV file: vokdb load TABLE.DBF FILE.csv");
  const std::string& table = args[0];
  const std::string& csv_name = args[1];
  lock_data_folder(table);
  CsvFile csv(csv_name);
  RawHeader h = read_header(table);
  FieldList fields;
  {
    OpenTable t(table, h);  // the file layer's own checks
    fields = t.table.fields();
  }
  const size_t length = h.record_length;
  std::vector<char> record(length, ' ');
  CsvRow row;
  CsvReader reader(csv.fd);
  int r = reader.next(row);
  if (r < 0) fail(csv_name + ": " + reader.error());
  if (r == 0) fail(csv_name + ": no header row");
  const std::vector<int> columns = load_columns(row, fields, csv_name);

  const int fd = open_for_writing(table, "writing");
  const FdCloser closer{fd};
  const uint64_t original_size = dbase_io::file_size(fd);
  const uint64_t first = h.header_length + static_cast<uint64_t>(h.count) * h.record_length;
  // The bytes the new records go over: the end-of-file byte, and whatever a
  // load killed before left after it.  They are put back when a row is
  // refused, so that the file is then byte for byte as it was.
  std::string overwritten;
  if (original_size > first) {
    overwritten.resize(static_cast<size_t>(original_size - first));
    if (dbase_io::read_at(fd, first, overwritten.data(), overwritten.size()) != static_cast<long>(overwritten.size()))
      fail(table + ": cannot be read");
  }
  uint64_t at = first;
  std::vector<char> block;
  block.reserve((size_t{1} << 20) + h.record_length + 1);
  // Takes back what was appended: the old bytes and length again.
  auto take_back = [&] {
    if (!overwritten.empty()) dbase_io::write_at(fd, first, overwritten.data(), overwritten.size());
    dbase_io::truncate_to(fd, original_size);
  };
  auto write_failed = [&](const std::string& what) {
    take_back();
    fail(table + ": " + what);
  };
  // The first byte of the first new record stays the old end-of-file byte
  // until the end, so readers that read up to that byte, whatever the
  // count, see no new record before the count is written either.
  char first_flag = 0;
  auto write_records = [&](const char* bytes, size_t size) {
    size_t skip = 0;
    if (at == first) {
      first_flag = bytes[0];
      skip = 1;
    }
    if (!dbase_io::write_at(fd, at + skip, bytes + skip, size - skip)) write_failed("appending the records failed");
    // The disk starts on them now, so that the flush at the end has less
    // left to wait for.
    ::sync_file_range(fd, static_cast<off_t>(at), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
    at += size;
  };
  auto write_block = [&] {
    write_records(block.data(), block.size());
    block.clear();
  };
  // One pass: blocks of rows are checked and made into records on a few
  // threads, and this thread writes their records in row order.  A block
  // is cut after a line break outside quotes; one whose text reads as
  // whole records ends where a record ends, so the next one starts where
  // a record starts.  A block that is refused, and all after it, are read
  // again row by row here, which names the row refused; a row that is
  // refused takes back the records written before it.
  uint64_t rows = 0;
  ProgressBar bar("Loading", 0);
  try {
    const double csv_size = static_cast<double>(std::max<uint64_t>(1, dbase_io::file_size(csv.fd)));
    const auto read_share = [&] { return static_cast<double>(::lseek(csv.fd, 0, SEEK_CUR)) / csv_size; };
    std::string rest;  // what is read row by row
    bool by_rows = false;
    {
      struct Block {
        std::string text;
        std::vector<char> records;
        uint64_t rows = 0;
        bool ok = false;
      };
      const auto make_records = [&](Block& b) {
        b.records.clear();
        b.rows = 0;
        b.ok = false;
        CsvReader rows_of(b.text);
        CsvRow values;
        try {
          int got;
          while ((got = rows_of.next(values)) > 0) {
            b.records.resize(b.records.size() + length);
            load_record(values, 0, columns, fields, csv_name, b.records.data() + b.records.size() - length, length);
            ++b.rows;
          }
          b.ok = got == 0;
        } catch (const Failure&) {
        }
      };
      std::vector<Block> blocks;  // outlives the pool, whose threads use it
      WorkPool pool(kLoadThreads);
      blocks.resize(2 * pool.size());
      std::deque<std::future<void>> running;
      uint64_t given = 0, taken = 0;
      // The records of the oldest block written; false when it was refused.
      const auto take_oldest = [&] {
        running.front().get();
        running.pop_front();
        const Block& b = blocks[taken % blocks.size()];
        if (!b.ok) return false;
        rows += b.rows;
        if (h.count + rows > UINT32_MAX) fail(table + ": would hold more than 4294967295 records");
        if (!b.records.empty()) write_records(b.records.data(), b.records.size());
        ++taken;
        bar.update_block(rows, read_share);
        return true;
      };
      std::string unread(reader.unread());
      // The text from the oldest block not written on goes row by row.
      const auto rows_from_oldest = [&] {
        by_rows = true;
        for (auto& job : running) job.wait();
        for (uint64_t b = taken; b < given; ++b) rest += blocks[b % blocks.size()].text;
        rest += unread;
      };
      bool at_end = false;
      size_t want = kLoadBlock;
      for (;;) {
        while (!at_end && unread.size() < want) {
          const size_t had = unread.size();
          unread.resize(had + kLoadBlock);
          ssize_t n;
          do {
            n = ::read(csv.fd, unread.data() + had, kLoadBlock);
          } while (n < 0 && errno == EINTR);
          if (n < 0) fail(csv_name + ": cannot be read");
          unread.resize(had + static_cast<size_t>(n));
          at_end = n == 0;
        }
        const size_t cut = at_end ? unread.size() : csv_whole_records(unread);
        if (cut == 0 && at_end) break;
        if (cut == 0) {
          // A record longer than a block: read on, up to a bound; past it
          // the rest goes row by row.
          want = unread.size() + kLoadBlock;
          if (want <= 64 * kLoadBlock) continue;
          by_rows = true;
        }
        if (by_rows || (running.size() == blocks.size() && !take_oldest())) {
          rows_from_oldest();
          break;
        }
        Block& b = blocks[given++ % blocks.size()];
        b.text.swap(unread);
        unread.assign(b.text, cut);
        b.text.resize(cut);
        running.push_back(pool.run([&make_records, &b] { make_records(b); }));
        want = kLoadBlock;
        if (at_end && unread.empty()) break;
      }
      while (!by_rows && !running.empty())
        if (!take_oldest()) rows_from_oldest();
    }
    if (by_rows) {
      CsvReader rest_of(csv.fd, std::move(rest), 1 + rows);
      size_t number = 1 + rows;
      while ((r = rest_of.next(row)) > 0) {
        bar.update(rows, read_share);
        load_record(row, ++number, columns, fields, csv_name, record.data(), length);
        if (h.count + ++rows > UINT32_MAX) fail(table + ": would hold more than 4294967295 records");
        block.insert(block.end(), record.begin(), record.end());
        if (block.size() >= (size_t{1} << 20)) write_block();
      }
      if (r < 0) fail(csv_name + ": " + rest_of.error());
    }
  } catch (const Failure&) {
    take_back();
    throw;
  }
  bar.finish();
  if (rows == 0) return 0;
  block.push_back('\x1a');
  write_block();
  if (::fsync(fd) != 0) write_failed("the records cannot be flushed to disk");
  // The first record's flag and the count (with the date of the change)
  // make the records part of the table, in two writes right after another.
  DosDate today = dos_date();
  const uint32_t count = h.count + static_cast<uint32_t>(rows);
  unsigned char head[7] = {static_cast<unsigned char>(today.year - 1900), static_cast<unsigned char>(today.month),
                           static_cast<unsigned char>(today.day)};
  for (int i = 0; i < 4; ++i) head[3 + i] = static_cast<unsigned char>(count >> (8 * i));
  if (!dbase_io::write_at(fd, first, &first_flag, 1) || !dbase_io::write_at(fd, 1, head, sizeof head)) {
    const char eof = 0x1A;
    dbase_io::write_at(fd, first, &eof, 1);
    write_failed("writing the record count failed");
  }
  if (::fsync(fd) != 0) fail(table + ": the record count cannot be flushed to disk");
  // Bytes that lay after the old records (a load killed before) go.
  if (original_size > at) dbase_io::truncate_to(fd, at);
  return 0;
}

// Makes a table whose file is shorter (or longer) than its header says
// sound again: the record count becomes the whole records the file holds
// (never more than the header counted), a cut last record and any bytes
// after the counted records are dropped, and the end-of-file byte is put
// back.  The result is written beside the table and renamed into place.
int cmd_repair(const std::vector<std::string>& args) {
  if (args.size() != 1) usage("repair needs one table: vokdb repair TABLE.DBF");
  const std::string& file = args[0];
  lock_data_folder(file);
  RawHeader h = read_header(file);
  uint64_t keep = std::min<uint64_t>(h.count, h.whole());
  const int fd = open_for_writing(file, "repair");
  const FdCloser closer{fd};
  // Whole records past the count, each starting with a deletion flag, are
  // stores cut off after the record was written and before its count was:
  // they are counted in.
  while (keep >= h.count && keep < h.whole() && keep < UINT32_MAX) {
    unsigned char flag = 0;
    if (dbase_io::read_at(fd, h.header_length + keep * h.record_length, &flag, 1) != 1) fail(file + ": cannot be read");
    if (flag != ' ' && flag != '*') break;
    ++keep;
  }
  const uint64_t data_end = h.header_length + keep * h.record_length;
  std::vector<std::string> changes;
  if (keep < h.count)
    changes.push_back("record count " + std::to_string(h.count) + " -> " + std::to_string(keep) +
                      " (the file holds " + std::to_string(keep) + " whole records)");
  else if (keep > h.count)
    changes.push_back("record count " + std::to_string(h.count) + " -> " + std::to_string(keep) + " (" +
                      std::to_string(keep - h.count) + " whole records past the count counted in)");
  const uint64_t after = h.size - data_end;  // bytes after the records kept
  unsigned char tail = 0;
  if (after >= 1 && dbase_io::read_at(fd, data_end, &tail, 1) != 1) fail(file + ": cannot be read");
  const bool eof_in_place = after >= 1 && tail == 0x1A;
  if (keep < h.count && after > 0 && !(after == 1 && eof_in_place))
    changes.push_back("record " + std::to_string(keep + 1) + " was cut off after " + byte_count(after) + " of " +
                      std::to_string(h.record_length) + " and is dropped");
  else if (after > 1)
    changes.push_back(byte_count(after - (eof_in_place ? 1 : 0)) + " after the last record dropped");
  if (!eof_in_place) changes.push_back("end-of-file byte put back");
  if (changes.empty()) {
    std::printf("%s: nothing to repair (%u records, all in the file)\n", file.c_str(), h.count);
    return 0;
  }

  // The repaired copy: the header with the new count, the records kept
  // and the end-of-file byte.
  const std::string target = host(file);
  int out = dbase_io::open_unnamed_beside(target);
  std::string temp;
  if (out < 0) {
    temp = dbase_io::temp_name_beside(target);
    out = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) fail(file + ": cannot write the repaired copy beside it");
  }
  struct Output {
    int fd;
    std::string temp;
    bool done = false;
    ~Output() {
      ::close(fd);
      if (!done && !temp.empty()) ::unlink(temp.c_str());
    }
  } output{out, temp};
  std::vector<char> block(size_t{1} << 20);
  for (uint64_t at = 0; at < data_end;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), data_end - at));
    if (dbase_io::read_at(fd, at, block.data(), n) != static_cast<long>(n)) fail(file + ": cannot be read");
    if (at == 0) {
      const uint32_t count = static_cast<uint32_t>(keep);
      for (int i = 0; i < 4; ++i) block[4 + i] = static_cast<char>(count >> (8 * i));
    }
    if (!dbase_io::write_at(out, at, block.data(), n)) fail(file + ": writing the repaired copy failed");
    at += n;
  }
  const char eof = 0x1A;
  if (!dbase_io::write_at(out, data_end, &eof, 1)) fail(file + ": writing the repaired copy failed");
  struct stat st{};
  if (::fstat(fd, &st) == 0) ::fchmod(out, st.st_mode & 07777);
  if (::fsync(out) != 0) fail(file + ": the repaired copy cannot be flushed to disk");
  bool placed = temp.empty() ? dbase_io::name_unnamed(out, target) : ::rename(temp.c_str(), target.c_str()) == 0;
  if (!placed) fail(file + ": cannot be replaced by the repaired copy");
  output.done = true;
  for (const auto& c : changes) std::printf("%s: %s\n", file.c_str(), c.c_str());
  return 0;
}

// How the keys of an index are made from a table's records: one field
// (character, numeric or date) or character and numeric fields joined
// with "+", whose stored bytes follow each other.  A length of 0 takes the
// fields' width, -1 leaves the length to the caller.
struct KeyRule {
  std::vector<int> parts;
  char kind = 'C';  // C character, N numeric, D date
  int length = 0;
};

KeyRule key_rule(const OpenTable& t, const std::string& expr, int length) {
  KeyRule rule;
  size_t start = 0;
  int natural = 0;
  while (true) {
    size_t plus = expr.find('+', start);
    std::string name = trim(expr.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
    int f = t.find(name);
    if (f < 0) fail(t.name + ": no field named " + (name.empty() ? std::string("(empty)") : name));
    rule.parts.push_back(f);
    natural += t.fields[f].width;
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  char type = t.fields[rule.parts[0]].type;
  if (rule.parts.size() == 1 && (type == 'N' || type == 'D')) {
    rule.kind = type;
    if (length > 0 && length != 8) fail("numeric and date keys are always 8 bytes long");
    rule.length = 8;
    return rule;
  }
  for (int f : rule.parts) {
    char ft = t.fields[f].type;
    if (rule.parts.size() > 1 && ft != 'C' && ft != 'N')
      fail(expr + ": only character and numeric fields can be joined");
  }
  rule.length = length > 0 ? length : natural;
  if (length >= 0 && rule.length > kMaxKeyLength)
    fail(expr + ": a key of " + std::to_string(rule.length) + " bytes is longer than 100; give --length");
  return rule;
}

// The key of one record, key length bytes.  Character keys are the stored
// bytes cut (or blank-padded) to the length; numbers and dates go through
// make_key as the program's own index rebuild does.
void record_key(const OpenTable& t, const KeyRule& rule, const char* image, uint32_t n, char* key) {
  if (rule.kind == 'C' && rule.parts.size() == 1 && rule.length >= 1 && rule.length <= kMaxKeyLength) {
    // One character field: its bytes, cut or blank-padded, as make_field_key
    // makes them, without a copy of the value.
    const std::string_view value = t.table.fields().bytes(image, rule.parts[0]);
    const size_t length = static_cast<size_t>(rule.length);
    const size_t used = std::min(value.size(), length);
    std::memcpy(key, value.data(), used);
    std::memset(key + used, ' ', length - used);
    return;
  }
  std::string value;
  for (int f : rule.parts) value += t.table.fields().bytes(image, f);
  if (make_field_key(value, rule.kind, rule.kind != 'C', rule.length, key) != 0)
    fail(t.name + ": record " + std::to_string(n) + ": " + field_name(t.fields[rule.parts[0]]) + " \"" +
         printable(value) + "\" is not a date");
}
std::string record_key(const OpenTable& t, const KeyRule& rule, const char* image, uint32_t n) {
  std::string key(static_cast<size_t>(rule.kind == 'C' ? rule.length : 8), '\0');
  record_key(t, rule, image, n, key.data());
  return key;
}
std::string record_key(const OpenTable& t, const KeyRule& rule, const std::vector<char>& image, uint32_t n) {
  return record_key(t, rule, image.data(), n);
}

int parse_length(const std::string& s) {
  int n = 0;
  if (!parse_number(s, n) || n < 1 || n > kMaxKeyLength) usage("--length must be 1 to 100, not " + s);
  return n;
}

int cmd_index(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  int length = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--length") {
      if (i + 1 >= args.size()) usage("--length needs a number");
      length = parse_length(args[++i]);
    } else if (args[i].rfind("--", 0) == 0) {
      usage("index: unknown option " + args[i]);
    } else {
      plain.push_back(args[i]);
    }
  }
  if (plain.size() != 3) usage("index needs an index, a table and a field: vokdb index INDEX.NDX TABLE.DBF FIELD");
  const std::string& index = plain[0];
  lock_data_folder(index);
  const RawHeader h = read_header(plain[1]);
  OpenTable t(plain[1], h);
  KeyRule rule = key_rule(t, plain[2], length);
  TempFile temp(index);
  int r = ndx_create(temp.name.c_str(), plain[2].c_str(), rule.length, rule.kind);
  if (r == NDX_BAD_EXPR) fail(index + ": the key expression is empty or too long");
  if (r != DB_OK) fail(index + ": cannot be created");
  // The new index stays open while keys are added; a record that fails
  // closes it again, so its slot is free for the next command.
  DbIndex ni;
  if (ni.open(temp.name.c_str()) != DB_OK) fail(index + ": cannot open the new index");
  // Every record's key first, in record order, then the index from them
  // all at once.
  RecordBlocks records(plain[1], h);
  ProgressBar bar("Indexing", t.count);
  const size_t key_bytes = static_cast<size_t>(rule.kind == 'C' ? rule.length : 8);
  std::string keys(static_cast<size_t>(t.count) * key_bytes, '\0');
  for (uint32_t n = 1; n <= t.count; ++n) {
    const char* record = records.record(n);
    if (record == nullptr) fail(plain[1] + ": record " + std::to_string(n) + " cannot be read");
    record_key(t, rule, record + 1, n, keys.data() + (n - 1) * key_bytes);
    bar.update(n);
  }
  if (ni.build(keys.data(), t.count) != DB_OK) fail(index + ": building the index failed");
  bar.finish();
  if (ni.close() != DB_OK) fail(index + ": writing the index failed");
  replace_with(temp.name, index);
  temp.keep = true;
  return 0;
}

std::string show_key(const std::string& key, bool numeric) {
  if (numeric) {
    double v = 0;
    std::memcpy(&v, key.data(), sizeof v);
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
  }
  std::string out = "\"";
  for (unsigned char c : key) {
    if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The table side of a check: a 64-bit hash of every record's key, made once
// in record order (8 bytes a record, whatever the key length); the key
// itself is made again from its record only for a difference to report.
struct TableKeys {
  std::vector<uint64_t> hashes;  // record n's at n - 1
  size_t length = 0;
  bool numeric = false;
  OpenTable* table = nullptr;
  const KeyRule* rule = nullptr;
  std::vector<char> image;

  static uint64_t hash(const char* key, size_t n) {
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(key[i])) * 1099511628211ull;
    return h ^ (h >> 29);
  }
  static bool has_key(void* context, uint32_t record, const char* key) {
    auto* t = static_cast<TableKeys*>(context);
    return record >= 1 && record <= t->hashes.size() && t->hashes[record - 1] == hash(key, t->length);
  }
  static bool key_of(void* context, uint32_t record, char* key) {
    auto* t = static_cast<TableKeys*>(context);
    if (record == 0 || record > t->hashes.size()) return false;
    t->table->read(record, t->image);
    const std::string k = record_key(*t->table, *t->rule, t->image, record);
    std::memcpy(key, k.data(), std::min(k.size(), t->length));
    return true;
  }
  static void show_difference(void* context, bool missing, int32_t record, const char* key) {
    auto* t = static_cast<TableKeys*>(context);
    std::printf("%s record %d key %s\n", missing ? "missing from the index:" : "not in the table:    ", record,
                show_key(std::string(key, t->length), t->numeric).c_str());
  }
};

// What ndx_check found wrong, as the one line of a failure.
[[noreturn]] void fail_check(const std::string& index, int result, const NdxCheck& report) {
  if (result == NDX_DAMAGED && report.invariant == 1)
    fail(index + ": not an index (" + report.detail + ")");
  if (result == NDX_DAMAGED) fail(index + ": damaged index: " + report.detail);
  fail(index + ": cannot be read");
}

int cmd_keys(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  std::string check_table, check_field;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--check") {
      if (i + 1 >= args.size()) usage("--check needs a table: --check TABLE.DBF [FIELD]");
      check_table = args[++i];
      if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) check_field = args[++i];
    } else if (args[i].rfind("--", 0) == 0) {
      usage("keys: unknown option " + args[i]);
    } else {
      plain.push_back(args[i]);
    }
  }
  // "keys --check TABLE INDEX": the word after the table was the index.
  if (plain.empty() && !check_field.empty()) {
    plain.push_back(check_field);
    check_field.clear();
  }
  if (plain.size() != 1) usage("keys needs one index: vokdb keys INDEX.NDX [--check TABLE.DBF [FIELD]]");
  const std::string& index = plain[0];
  struct stat st{};
  if (::stat(host(index).c_str(), &st) != 0) fail(index + ": no such file");
  if (S_ISDIR(st.st_mode)) fail(index + ": a directory, not an index");
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size == 0) fail(index + ": an empty file, not an index");
  if (size < 1024) fail(index + ": not an index (" + byte_count(size) + ", shorter than two pages)");

  NdxCheck report;
  int r = ndx_check(index.c_str(), nullptr, &report);
  if (r != DB_OK) fail_check(index, r, report);
  std::string head = read_head(index, 512);
  unsigned key_length = static_cast<unsigned>(report.key_length), max_keys = head[14] & 0xffu;
  bool numeric = report.numeric;
  std::string expression = head.substr(24, strnlen(head.data() + 24, 512 - 24));

  std::printf("Index       %s\n", index.c_str());
  std::printf("Expression  %s\n", printable(expression).c_str());
  std::printf("Key         %s, %u bytes\n", numeric ? "numeric" : "character", key_length);
  std::printf("Root page   %u\n", get32(head, 0));
  std::printf("Pages       %u\n", get32(head, 4));
  std::printf("Keys/page   %u\n", max_keys);
  std::printf("Entries     %llu\n", static_cast<unsigned long long>(report.entries));
  if (check_table.empty()) {
    // The keys as the walk gives them, one line each, none held.
    IndexHandle x;
    if (ndx_open(index.c_str(), &x) != DB_OK) fail(index + ": cannot be opened");
    std::string key(key_length, '\0');
    int32_t record = 0;
    uint64_t walked = 0;
    std::string walk_error;
    std::printf("  Record  Key\n");
    ndx_top(x);
    while (true) {
      int s = ndx_next(x, key.data(), &record);
      if (s == NDX_EMPTY || s == NDX_AFTER_LAST) break;
      if (s != DB_OK) {
        walk_error = index + ": reading the keys failed (result " + std::to_string(s) + ")";
        break;
      }
      // The check found the tree sound, so the walk ends where it counted.
      if (++walked > report.entries) {
        walk_error = index + ": the keys never end (damaged index)";
        break;
      }
      std::printf("%8d  %s\n", record, show_key(key, numeric).c_str());
    }
    ndx_close(x);
    if (!walk_error.empty()) fail(walk_error);
    return 0;
  }

  // Without a field the index's own key expression names it.
  if (check_field.empty()) check_field = expression;
  OpenTable t(check_table);
  KeyRule rule = key_rule(t, check_field, -1);
  if ((rule.kind != 'C') != numeric)
    fail(index + ": holds " + (numeric ? "numeric" : "character") + " keys but " + check_field + " gives " +
         (numeric ? "character" : "numeric") + " keys");
  rule.length = static_cast<int>(key_length);
  TableKeys keys;
  keys.length = key_length;
  keys.numeric = numeric;
  keys.table = &t;
  keys.rule = &rule;
  keys.hashes.reserve(t.count);
  std::vector<char> image;
  ProgressBar bar("Checking", t.count);
  for (uint32_t n = 1; n <= t.count; ++n) {
    t.read(n, image);
    const std::string k = record_key(t, rule, image, n);
    keys.hashes.push_back(TableKeys::hash(k.data(), key_length));
    bar.update(n);
  }
  bar.finish();
  NdxTableKeys table;
  table.count = t.count;
  table.key_of = TableKeys::key_of;
  table.has_key = TableKeys::has_key;
  table.on_difference = TableKeys::show_difference;
  table.context = &keys;
  r = ndx_check(index.c_str(), &table, &report);
  if (r == NDX_DAMAGED && report.invariant == 6)
    fail(index + ": does not match " + check_table + " (" + report.detail + ")");
  if (r != DB_OK) fail_check(index, r, report);
  std::printf("The index holds exactly the %u keys of %s.\n", t.count, check_table.c_str());
  return 0;
}

}  // namespace

std::string parse_field_list(std::string_view text, std::vector<FieldDescriptor>& fields) {
  fields.clear();
  size_t start = 0;
  int sum = 0;
  while (true) {
    size_t comma = text.find(',', start);
    std::string item = trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    std::vector<std::string> parts;
    size_t p = 0;
    while (true) {
      size_t colon = item.find(':', p);
      parts.push_back(trim(item.substr(p, colon == std::string::npos ? std::string::npos : colon - p)));
      if (colon == std::string::npos) break;
      p = colon + 1;
    }
    std::string where = "field " + std::to_string(fields.size() + 1) + (parts[0].empty() ? "" : " (" + parts[0] + ")");
    if (item.empty()) return where + " is empty";
    if (parts.size() < 2 || parts.size() > 4) return where + ": write NAME:TYPE[:WIDTH[:DECIMALS]]";
    const std::string& name = parts[0];
    if (name.size() > 10) return where + ": a field name has at most 10 characters";
    if (!valid_name(name)) return where + ": a field name is A-Z, 0-9 and _, starting with a letter";
    for (const auto& f : fields)
      if (name == f.name) return where + ": the name appears twice";
    if (parts[1].size() != 1) return where + ": the type is one letter: C, N, D, L or M";
    char type = static_cast<char>(std::toupper(static_cast<unsigned char>(parts[1][0])));
    if (std::strchr("CNDLM", type) == nullptr) return where + ": the type is one letter: C, N, D, L or M";
    int width = 0, decimals = 0;
    if (parts.size() >= 3 && !parse_number(parts[2], width)) return where + ": the width is not a number";
    if (parts.size() == 4 && !parse_number(parts[3], decimals)) return where + ": the decimals are not a number";
    int forced = type == 'D' ? 8 : type == 'L' ? 1 : type == 'M' ? 10 : 0;
    if (forced != 0) {
      if (parts.size() >= 3 && width != forced)
        return where + ": a " + std::string(1, type) + " field is always " + std::to_string(forced) + " wide";
      width = forced;
    } else if (parts.size() < 3) {
      return where + ": a " + std::string(1, type) + " field needs a width";
    }
    if (width < 1 || width > 254) return where + ": the width must be 1 to 254";
    if (parts.size() == 4 && type != 'N') return where + ": only numeric fields have decimals";
    if (decimals > 0 && width < decimals + 2) return where + ": a width of at least decimals + 2 is needed";
    sum += width;
    if (sum > 4000) return where + ": the widths add up to more than 4000";
    if (fields.size() >= static_cast<size_t>(kMaxFields)) return "a table has at most 128 fields";
    FieldDescriptor fd;
    std::memcpy(fd.name, name.data(), name.size());
    fd.type = type;
    fd.width = static_cast<uint8_t>(width);
    fd.decimals = static_cast<uint8_t>(decimals);
    fields.push_back(fd);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return "";
}

// The common case of a numeric value: blanks around digits with at most
// one point and no more decimals than the field keeps, no sign.  Written
// as the numeric field writer writes it (leading zeros dropped, "0" before
// the point, decimals filled with zeros); false, with nothing written, for
// anything else, which goes the whole way.
bool plain_number(std::string_view value, int width, int decimals, char* dest) {
  size_t b = 0, e = value.size();
  while (b < e && value[b] == ' ') ++b;
  while (e > b && value[e - 1] == ' ') --e;
  if (b == e) {
    std::memset(dest, ' ', static_cast<size_t>(width));
    return true;
  }
  size_t i = b;
  while (i < e && value[i] == '0') ++i;
  const size_t int_begin = i;
  while (i < e && value[i] >= '0' && value[i] <= '9') ++i;
  const size_t int_end = i;
  size_t frac_begin = e, frac_end = e;
  if (i < e && value[i] == '.') {
    frac_begin = ++i;
    while (i < e && value[i] >= '0' && value[i] <= '9') ++i;
    frac_end = i;
  }
  if (i != e || (int_end == b && frac_end == frac_begin)) return false;  // no number, or more after it
  const size_t fraction = frac_end - frac_begin;
  if (static_cast<int>(fraction) > decimals || decimals > 15) return false;
  const size_t int_digits = int_end - int_begin;
  const size_t needed = std::max<size_t>(int_digits, 1) + (decimals > 0 ? 1 + static_cast<size_t>(decimals) : 0);
  if (needed > static_cast<size_t>(width)) return false;
  char* out = dest + width - needed;
  std::memset(dest, ' ', static_cast<size_t>(width) - needed);
  if (int_digits == 0) *out++ = '0';
  std::memcpy(out, value.data() + int_begin, int_digits);
  out += int_digits;
  if (decimals > 0) {
    *out++ = '.';
    std::memcpy(out, value.data() + frac_begin, fraction);
    std::memset(out + fraction, '0', static_cast<size_t>(decimals) - fraction);
  }
  return true;
}

std::string store_value(const FieldDescriptor& field, std::string_view value, char* dest) {
  const int width = field.width;
  auto quoted = [&] { return "\"" + printable(value) + "\""; };
  // A plain number holds no NUL byte: it is looked for after that test.
  if (field.type == 'N' && plain_number(value, width, field.decimals, dest)) return {};
  if (value.find('\0') != std::string_view::npos) return quoted() + " holds a NUL byte";
  switch (field.type) {
    case 'N': {
      std::string text = trim(value);
      if (text.empty()) {
        std::memset(dest, ' ', static_cast<size_t>(width));
        return {};
      }
      // A number as the numeric field writer takes it: sign, digits, one point.
      const FieldNumber number = read_number(text);
      if (!number.whole(text)) return quoted() + " is not a number";
      const size_t fraction = number.fraction_digits;
      // The numeric writer drops surplus decimals; a value that would lose
      // digits that way does not fit either.
      size_t point = text.find('.');
      if (point != std::string::npos && fraction > field.decimals &&
          text.find_first_not_of('0', point + 1 + field.decimals) != std::string::npos)
        return quoted() + " has more decimals than N " + std::to_string(width) + "." +
               std::to_string(field.decimals) + " keeps";
      if (text[0] == '.') text.insert(0, "0");
      if ((text[0] == '-' || text[0] == '+') && text.size() > 1 && text[1] == '.') text.insert(1, "0");
      if (write_numeric_field(text.c_str(), width, field.decimals, dest) != 0)
        return quoted() + " does not fit in N " + std::to_string(width) + "." + std::to_string(field.decimals);
      return {};
    }
    case 'D': {
      std::string text = trim(value);
      if (text.empty()) {
        std::memset(dest, ' ', 8);
        return {};
      }
      if (!valid_date(text)) return quoted() + " is not a date (YYYYMMDD)";
      std::memcpy(dest, text.data(), 8);
      return {};
    }
    case 'L': {
      std::string text = trim(value);
      if (text.empty()) {
        dest[0] = ' ';
        return {};
      }
      char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
      if (text.size() != 1 || std::strchr("YNTF?", c) == nullptr) return quoted() + " is not Y, N, T, F or ?";
      dest[0] = c;
      return {};
    }
    default: {
      if (value.size() > static_cast<size_t>(width))
        return quoted() + " is longer than " + std::to_string(width) + " characters";
      std::memset(dest, ' ', static_cast<size_t>(width));
      std::memcpy(dest, value.data(), value.size());
      return {};
    }
  }
}

int vokdb_main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs("vokdb: no command given (vokdb --help lists them)\n", stderr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Names on the command line are paths of this machine: no DOS drive
  // mapping applies to them.
  ::unsetenv("VOK_DRIVE");
  for (char d = 'A'; d <= 'Z'; ++d) {
    std::string v = std::string("VOK_DRIVE_") + d;
    ::unsetenv(v.c_str());
  }
  std::string command = args[0];
  args.erase(args.begin());
  try {
    if (command == "info") return cmd_info(args);
    if (command == "dump") return cmd_dump(args);
    if (command == "create") return cmd_create(args);
    if (command == "load") return cmd_load(args);
    if (command == "index") return cmd_index(args);
    if (command == "keys") return cmd_keys(args);
    if (command == "repair") return cmd_repair(args);
    usage("unknown command " + command + " (vokdb --help lists them)");
  } catch (const UsageError& f) {
    std::fflush(stdout);
    std::fprintf(stderr, "vokdb: %s\n", f.what());
    return 2;
  } catch (const Failure& f) {
    std::fflush(stdout);
    std::fprintf(stderr, "vokdb: %s\n", f.what());
    return 1;
  }
}
