/*
 * Keeps an undo journal for changes to a small set of files. jnl_begin writes a header with their
 * names and sizes; jnl_save then gathers the old content of 512-byte blocks in memory and jnl_sync
 * writes what is gathered, which has to happen before the caller changes those blocks. jnl_commit
 * flushes the changed files and appends a mark, while jnl_end flushes them and deletes the
 * journal. jnl_recover, through which jnl_rollback also goes, reads the journal back: with a mark
 * the files stay as they are, without one the old blocks and sizes are put back.
 */
#include "dbase/journal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <unordered_set>

#include "dbase/dbase.h"
#include "dbase/file_io.h"
#include "platform/dos.h"

namespace {

constexpr char kMagic[8] = {'V', 'O', 'K', 'J', 'N', 'L', '0', '1'};
constexpr uint64_t kBlock = 512;
// Both limits fit the stored form: a block entry holds the file's number in one byte, the header a
// name's length in two.
constexpr size_t kMaxFiles = 16;
constexpr size_t kMaxName = 4096;
constexpr unsigned char kSaved = 'P', kCommit = 'C';
constexpr size_t kPendingLimit = size_t{1} << 20;  // old bytes held before they go to the journal

// FNV-1a in 32 bits. It ends the header, every block entry and the commit mark, so that a piece
// written only in part is told from a whole one.
uint32_t fnv(const unsigned char* p, size_t n, uint32_t h = 2166136261u) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

// Lowest byte first: 0x0201 in 4 bytes is appended as 01 02 00 00. Bits above the given width are
// dropped.
void put_le(std::vector<unsigned char>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
uint64_t get_le(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// When the process started (clock ticks since boot), 0 when it does not run:
// a process id alone could have been given to another process since.
uint64_t process_start(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return 0;
  // The program name stands in parentheses and may hold spaces and parentheses itself, so fields
  // are counted from the last one.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  // Fields after the name: state is the 3rd field, start time the 22nd.
  size_t at = close + 2;
  // Starts at field 3 and moves one field on per pass; 19 passes lead to field 22.
  for (int field = 3; field < 22; ++field) {
    at = stat.find(' ', at);
    if (at == std::string::npos) return 0;
    ++at;
  }
  return std::strtoull(stat.c_str() + at, nullptr, 10);
}

std::string directory_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A name added or removed is sure to outlast a power cut only when its directory is flushed too. A
// failure here is not reported.
void flush_directory(const std::string& path) {
  int fd = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool flush_fd(int fd) { return ::fdatasync(fd) == 0; }

}  // namespace

// An open journal, owning its descriptors. Deleting it closes them but leaves the journal file on
// disk, where jnl_recover can still find it.
struct DbJournal {
  std::string name;
  int fd = -1;
  // Moves on only after a write succeeded, so a write that failed is overwritten by the next.
  uint64_t end = 0;  // bytes of the journal written
  struct File {
    std::string name;
    int fd = -1;
    uint64_t size = 0;
    // Numbers of blocks already taken. Only the first copy is the old content; a later one could
    // hold changed bytes.
    std::unordered_set<uint64_t> saved;  // blocks
  };
  std::vector<File> files;
  std::vector<unsigned char> pending;
  void (*hook)(void*, int) = nullptr;
  void* context = nullptr;
  int writes = 0;

  ~DbJournal() {
    for (File& f : files)
      if (f.fd >= 0) ::close(f.fd);
    if (fd >= 0) ::close(fd);
  }
  // Called ahead of each journal write with its number. The header is write 1, made before a hook
  // can be set, so a hook first sees 2 or more.
  void before_write() {
    ++writes;
    if (hook) hook(context, writes);
  }
};

namespace {

// A file's name as every program that shares it can read it back: the
// absolute path with the links resolved (desks reach a shared data folder
// through links of their own, from folders of their own), else as given.
std::string shared_name(const std::string& name) {
  char* real = ::realpath(name.c_str(), nullptr);
  if (real == nullptr) return name;
  std::string out(real);
  std::free(real);
  return out;
}

}  // namespace

int jnl_begin(const std::string& journal, const std::vector<std::string>& files, const std::vector<uint64_t>& sizes,
              DbJournal** out) {
  *out = nullptr;
  // Empty sizes mean that each file's present size is the one to go back to.
  if (files.empty() || files.size() > kMaxFiles || (!sizes.empty() && sizes.size() != files.size())) return DB_FAIL;
  if (::access(journal.c_str(), F_OK) == 0) return DB_FAIL;
  auto j = std::make_unique<DbJournal>();
  j->name = journal;
  std::vector<unsigned char> head(kMagic, kMagic + sizeof kMagic);
  // The header: 8 bytes of magic, process id at 8, its start time at 12, file count at 20, then
  // from 24 each file's name length, name and size, and a checksum.
  const long pid = ::getpid();
  put_le(head, static_cast<uint64_t>(pid), 4);
  put_le(head, process_start(pid), 8);
  put_le(head, files.size(), 4);
  for (size_t i = 0; i < files.size(); ++i) {
    DbJournal::File f;
    f.name = shared_name(files[i]);
    if (f.name.empty() || f.name.size() > kMaxName) return DB_FAIL;
    // Reading is enough: the caller writes through descriptors of its own, and flushing this one
    // still flushes the file's data.
    f.fd = ::open(f.name.c_str(), O_RDONLY | O_CLOEXEC);
    if (f.fd < 0) return DB_FAIL;
    f.size = sizes.empty() ? dbase_io::file_size(f.fd) : sizes[i];
    put_le(head, f.name.size(), 2);
    head.insert(head.end(), f.name.begin(), f.name.end());
    put_le(head, f.size, 8);
    j->files.push_back(std::move(f));
  }
  put_le(head, fnv(head.data(), head.size()), 4);

  // The header is written under a name of its own and renamed in whole.
  const std::string work = dbase_io::temp_name_beside(journal);
  int fd = ::open(work.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return DB_FAIL;
  j->before_write();
  // Flushed before the journal gets its name, so that a header cut short never stands under that
  // name.
  if (!dbase_io::write_at(fd, 0, head.data(), head.size()) || !flush_fd(fd)) {
    ::close(fd);
    ::unlink(work.c_str());
    return DB_WRITE;
  }
  // link() refuses an existing journal, where rename() would replace it.
  dos_write_point();
  if (::link(work.c_str(), journal.c_str()) != 0) {
    ::close(fd);
    ::unlink(work.c_str());
    return DB_FAIL;
  }
  ::unlink(work.c_str());
  flush_directory(journal);
  // The descriptor was opened under the work name, but both names were links to one file, so it
  // now writes to the journal.
  j->fd = fd;
  j->end = head.size();
  *out = j.release();
  return DB_OK;
}

void jnl_on_write(DbJournal* j, void (*hook)(void*, int), void* context) {
  if (j == nullptr) return;
  j->hook = hook;
  j->context = context;
}

// Has to run before the range is changed, since it reads the blocks from the file as they are now.
// In a file of 1300 bytes, offset 1000 and length 500 end at byte 1299, so blocks 1 and 2 are
// taken, the second with only 276 bytes.
int jnl_save(DbJournal* j, int file, uint64_t offset, uint64_t length) {
  if (j == nullptr || file < 0 || static_cast<size_t>(file) >= j->files.size()) return DB_FAIL;
  DbJournal::File& f = j->files[static_cast<size_t>(file)];
  // Bytes past the starting size need no copy: recovery sets the file back to that size.
  if (length == 0 || offset >= f.size) return DB_OK;
  const uint64_t last = std::min(offset + length, f.size) - 1;
  unsigned char buf[kBlock];
  for (uint64_t b = offset / kBlock; b <= last / kBlock; ++b) {
    if (!f.saved.insert(b).second) continue;
    const uint64_t at = b * kBlock;
    const size_t n = static_cast<size_t>(std::min(kBlock, f.size - at));
    long got = dbase_io::read_at(f.fd, at, buf, n);
    if (got < 0) return DB_FAIL;
    // Bytes the file no longer has (it was cut) come back as zeros.
    if (static_cast<size_t>(got) < n) std::memset(buf + got, 0, n - static_cast<size_t>(got));
    const size_t start = j->pending.size();
    // An entry is kind, file number, offset, length, the old bytes and a checksum over all of
    // these: 18 bytes more than the block's own.
    j->pending.push_back(kSaved);
    j->pending.push_back(static_cast<unsigned char>(file));
    put_le(j->pending, at, 8);
    put_le(j->pending, n, 4);
    j->pending.insert(j->pending.end(), buf, buf + n);
    put_le(j->pending, fnv(j->pending.data() + start, j->pending.size() - start), 4);
    // A long run of saves goes out in pieces; jnl_sync flushes them all.
    if (j->pending.size() >= kPendingLimit) {
      j->before_write();
      if (!dbase_io::write_at(j->fd, j->end, j->pending.data(), j->pending.size())) return DB_WRITE;
      j->end += j->pending.size();
      j->pending.clear();
    }
  }
  return DB_OK;
}

// On failure the pending bytes and the end stay as they were, so another call writes the same
// bytes at the same place.
int jnl_sync(DbJournal* j) {
  if (j == nullptr) return DB_FAIL;
  if (j->pending.empty()) return DB_OK;
  j->before_write();
  if (!dbase_io::write_at(j->fd, j->end, j->pending.data(), j->pending.size()) || !flush_fd(j->fd)) return DB_WRITE;
  j->end += j->pending.size();
  j->pending.clear();
  return DB_OK;
}

// The order matters: the mark tells recovery to keep the files as they are, so their new content
// must be on disk before it.
int jnl_commit(DbJournal* j) {
  if (int r = jnl_sync(j); r != DB_OK) return r;
  for (const DbJournal::File& f : j->files)
    if (!flush_fd(f.fd)) return DB_WRITE;
  std::vector<unsigned char> mark = {kCommit};
  put_le(mark, fnv(mark.data(), 1), 4);
  j->before_write();
  if (!dbase_io::write_at(j->fd, j->end, mark.data(), mark.size()) || !flush_fd(j->fd)) return DB_WRITE;
  j->end += mark.size();
  return DB_OK;
}

// Frees the journal object on success and failure alike. When a file cannot be flushed, the
// journal file stays for a later recovery.
int jnl_end(DbJournal* j) {
  if (j == nullptr) return DB_FAIL;
  std::unique_ptr<DbJournal> owned(j);
  for (const DbJournal::File& f : j->files)
    if (!flush_fd(f.fd)) return DB_WRITE;
  return jnl_remove(j->name);
}

// Drops pending bytes and closes the files, undoing nothing.
void jnl_abandon(DbJournal* j) { delete j; }

// Names are copied first because the object is freed before recovery opens the journal afresh.
// Blocks still pending are lost with it, so they must not have been changed yet.
int jnl_rollback(DbJournal* j) {
  if (j == nullptr) return DB_FAIL;
  std::unique_ptr<DbJournal> owned(j);
  std::vector<std::string> names;
  for (const DbJournal::File& f : j->files) names.push_back(f.name);
  const std::string name = j->name;
  owned.reset();
  JournalState state;
  return jnl_recover(name, names, false, &state);
}

// A journal already gone counts as removed.
int jnl_remove(const std::string& journal) {
  dos_write_point();
  if (::unlink(journal.c_str()) != 0 && errno != ENOENT) return DB_FAIL;
  flush_directory(journal);
  return DB_OK;
}

// The return value tells whether the work went well, the state what was found: no journal gives
// DB_OK with none. No named file is opened before the header has passed its checks.
int jnl_recover(const std::string& journal, const std::vector<std::string>& allowed, bool only_when_writer_ended,
                JournalState* state) {
  *state = JournalState::none;
  int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? DB_OK : DB_FAIL;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  const uint64_t size = dbase_io::file_size(fd);
  auto read = [&](uint64_t at, void* buf, size_t n) {
    return at + n <= size && dbase_io::read_at(fd, at, buf, n) == static_cast<long>(n);
  };

  // The header: whole, with its checksum, naming only allowed files.
  std::vector<unsigned char> head(28);
  // 24 fixed bytes and the 4 of a checksum are the least a header can have.
  if (!read(0, head.data(), 28) || std::memcmp(head.data(), kMagic, sizeof kMagic) != 0) return JNL_DAMAGED;
  const long pid = static_cast<long>(get_le(head.data() + 8, 4));
  const uint64_t started = get_le(head.data() + 12, 8);
  const size_t count = static_cast<size_t>(get_le(head.data() + 20, 4));
  if (count == 0 || count > kMaxFiles) return JNL_DAMAGED;
  uint64_t at = 24;
  struct File {
    std::string name;
    uint64_t size = 0;
    int fd = -1;
  };
  // Walks the entries to find where the header ends. One file with a 10-byte name moves the
  // position from 24 to 44; the checksum lies there and the blocks start at 48.
  std::vector<File> files(count);
  for (File& f : files) {
    unsigned char len[2];
    if (!read(at, len, 2)) return JNL_DAMAGED;
    const size_t n = static_cast<size_t>(get_le(len, 2));
    if (n == 0 || n > kMaxName) return JNL_DAMAGED;
    std::vector<unsigned char> bytes(n + 8);
    if (!read(at + 2, bytes.data(), n + 8)) return JNL_DAMAGED;
    f.name.assign(reinterpret_cast<const char*>(bytes.data()), n);
    f.size = get_le(bytes.data() + n, 8);
    at += 2 + n + 8;
  }
  head.resize(static_cast<size_t>(at) + 4);
  if (!read(0, head.data(), head.size())) return JNL_DAMAGED;
  if (get_le(head.data() + at, 4) != fnv(head.data(), static_cast<size_t>(at))) return JNL_DAMAGED;
  at += 4;
  for (const File& f : files) {
    bool ok = false;
    for (const std::string& a : allowed) ok = ok || a == f.name || shared_name(a) == f.name;
    if (!ok) return JNL_FOREIGN;
  }
  // The same id with the same start time means that the writer still runs. A start time stored as
  // 0 is unknown and does not hold recovery back, nor does a journal of this very process.
  if (only_when_writer_ended && pid != ::getpid() && started != 0 && process_start(pid) == started) {
    *state = JournalState::busy;
    return DB_OK;
  }

  // The saved blocks up to the first that is cut short (the writer was
  // stopped while writing it: its bytes had not changed yet).  A commit
  // mark means the change is kept.
  struct Saved {
    size_t file;
    uint64_t offset, at;
    size_t length;
  };
  std::vector<Saved> saved;
  for (;;) {
    unsigned char kind;
    if (!read(at, &kind, 1)) break;
    // A mark without its right checksum does not count, and the blocks before it are put back.
    // With a whole mark the journal is left for the caller to remove.
    if (kind == kCommit) {
      unsigned char sum[4];
      if (read(at + 1, sum, 4) && get_le(sum, 4) == fnv(&kind, 1)) {
        *state = JournalState::committed;
        return DB_OK;
      }
      break;
    }
    unsigned char h[14];
    if (kind != kSaved || !read(at, h, 14)) break;
    const size_t file = h[1];
    const uint64_t offset = get_le(h + 2, 8);
    const size_t length = static_cast<size_t>(get_le(h + 10, 4));
    // The length limit also keeps each block within the buffer used to write it back.
    if (file >= count || length == 0 || length > kBlock) break;
    std::vector<unsigned char> entry(14 + length + 4);
    if (!read(at, entry.data(), entry.size())) break;
    if (get_le(entry.data() + 14 + length, 4) != fnv(entry.data(), 14 + length)) break;
    saved.push_back({file, offset, at + 14, length});
    at += entry.size();
  }

  // All files are opened before the first write, so one that cannot be opened leaves the others
  // untouched.
  for (File& f : files) {
    f.fd = ::open(f.name.c_str(), O_RDWR | O_CLOEXEC);
    if (f.fd < 0) {
      for (File& g : files)
        if (g.fd >= 0) ::close(g.fd);
      return DB_FAIL;
    }
  }
  int result = DB_OK;
  unsigned char buf[kBlock];
  // Writing the same old bytes again changes nothing, so a recovery that was stopped halfway can
  // be run again from the start.
  for (const Saved& s : saved) {
    if (!read(s.at, buf, s.length) || !dbase_io::write_at(files[s.file].fd, s.offset, buf, s.length)) {
      result = DB_FAIL;
      break;
    }
  }
  for (File& f : files) {
    if (result == DB_OK && (!dbase_io::truncate_to(f.fd, f.size) || !flush_fd(f.fd))) result = DB_FAIL;
    ::close(f.fd);
  }
  // The journal goes only after every file is restored and flushed; after a failure it stays, so
  // that recovery can be repeated.
  if (result != DB_OK) return result;
  if (jnl_remove(journal) != DB_OK) return DB_FAIL;
  *state = JournalState::rolled_back;
  return DB_OK;
}
