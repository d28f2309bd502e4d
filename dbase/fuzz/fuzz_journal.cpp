// Fuzzes the rollback journal as a later run finds it.  The input drives a
// change of two files under a journal (the blocks saved and changed), then
// leaves the journal as a kill would, cut short while an entry was being
// written, or with bytes damaged, or naming a file the reader does not
// allow.  Recovery must never crash, must touch nothing when it refuses a
// journal, must leave no file of its own behind, and must give the files
// back exactly as they were when the journal was only cut short.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "dbase/journal.h"
#include "tests/support/fuzz_work_dir.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<unsigned char>;

Bytes read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
void write_file(const std::string& name, const Bytes& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The input, read from the front; zeros once it runs out.
struct Input {
  const uint8_t* data;
  size_t size, at = 0;
  unsigned byte() { return at < size ? data[at++] : 0; }
  unsigned word() { return byte() | (byte() << 8); }
};

// Overwrites bytes of a file (growing it when the change goes past its end),
// as the writer does after the journal holds the old bytes.
void change(const std::string& name, uint64_t offset, uint64_t length, unsigned char fill) {
  Bytes b = read_file(name);
  if (offset + length > b.size()) b.resize(offset + length, 0);
  for (uint64_t i = 0; i < length; ++i) b[offset + i] = fill;
  write_file(name, b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = fuzz_support::enter_work_dir("vok_journal_fuzz");
  for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
  Input in{data, size};
  const unsigned flags = in.byte();
  const std::vector<std::string> files = {dir + "/A.DAT", dir + "/B.DAT"};
  const std::string journal = dir + "/T.JNL";
  write_file(files[0], Bytes(3000, 0x11));
  write_file(files[1], Bytes(700, 0x22));
  const Bytes a0 = read_file(files[0]), b0 = read_file(files[1]);

  DbJournal* j = nullptr;
  if (jnl_begin(journal, files, {}, &j) != DB_OK) std::abort();
  // Up to eight changes, each saved and synced before the files change; a
  // kill during the sync of change `killed` stops before it changes anything.
  const unsigned changes = in.byte() % 9;
  const unsigned killed = in.byte() % 9;
  uint64_t cut_from = 0, cut_to = 0;
  bool stopped = false;
  for (unsigned k = 0; k < changes; ++k) {
    const int file = static_cast<int>(in.byte() % 2);
    const uint64_t offset = in.word() % 4000, length = 1 + in.word() % 1500;
    if (jnl_save(j, file, offset, length) != DB_OK) std::abort();
    const uint64_t before = fs::file_size(journal);
    if (jnl_sync(j) != DB_OK) std::abort();
    if (k == killed) {
      cut_from = before;
      cut_to = fs::file_size(journal);
      stopped = true;
      break;
    }
    change(files[static_cast<size_t>(file)], offset, length, static_cast<unsigned char>(0x30 + k));
  }
  const bool commit = !stopped && (flags & 1) != 0;
  if (commit && jnl_commit(j) != DB_OK) std::abort();
  jnl_abandon(j);

  // How the journal is found.
  Bytes bytes = read_file(journal);
  bool damaged = false;
  if (stopped && cut_to > cut_from) {
    // Cut short inside the entry that was being written.
    bytes.resize(static_cast<size_t>(cut_from + in.word() % (cut_to - cut_from)));
  } else if (flags & 2) {
    // Bytes damaged anywhere, or the journal cut anywhere.
    for (unsigned n = in.byte() % 8; n > 0 && !bytes.empty(); --n) {
      const size_t at = in.word() % bytes.size();
      bytes[at] = static_cast<unsigned char>(bytes[at] ^ (1 + in.byte() % 255));
    }
    if (flags & 4) bytes.resize(in.word() % (bytes.size() + 1));
    damaged = true;
  }
  write_file(journal, bytes);
  const std::vector<std::string> allowed =
      flags & 8 ? std::vector<std::string>{files[0]} : files;  // B.DAT foreign to the reader
  const Bytes a1 = read_file(files[0]), b1 = read_file(files[1]);

  JournalState state = JournalState::none;
  const int r = jnl_recover(journal, allowed, false, &state);
  if (r != DB_OK && r != DB_FAIL && r != DB_WRITE && r != JNL_DAMAGED && r != JNL_FOREIGN) std::abort();
  if (r == JNL_DAMAGED || r == JNL_FOREIGN) {
    // Refused: nothing touched, the journal left for the operator.
    if (read_file(files[0]) != a1 || read_file(files[1]) != b1 || !fs::exists(journal)) std::abort();
  }
  if (r == JNL_FOREIGN && !(flags & 8)) std::abort();
  if (!damaged && (flags & 8) == 0) {
    // A journal only cut short, as a kill leaves it, is played back whole.
    if (r != DB_OK) std::abort();
    if (commit) {
      if (state != JournalState::committed || read_file(files[0]) != a1 || read_file(files[1]) != b1) std::abort();
    } else if (state != JournalState::rolled_back || read_file(files[0]) != a0 || read_file(files[1]) != b0 ||
               fs::exists(journal)) {
      std::abort();
    }
  }
  // Recovery renames and creates nothing but the files it was given.
  const std::set<std::string> known = {files[0], files[1], journal};
  for (const auto& e : fs::directory_iterator(dir))
    if (!known.count(e.path().string())) std::abort();
  return 0;
}
