#include "setup/zip_carrier.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbase/table_face.h"
#include "platform/dos.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEntryLength = 12;
// A letter range keeps its first character and keeps its third character
// within A to Z, so it can produce at most 256 x 26 different prefixes; one
// more is certain to repeat an earlier one.
constexpr int kLetterRangeMax = 256 * 26;

void show_message(ZipMessageFn show, const char* text) {
  if (show != nullptr) show(text);
}

std::string line_message(const char* what, uint64_t entry) {
  char text[48];
  std::snprintf(text, sizeof text, "%s%llu", what, static_cast<unsigned long long>(entry));
  return text;
}

bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
uint8_t upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c; }
bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Decimal digits from the start of a three-character bound; a non-digit ends
// the number.
int bound_value(const uint8_t* b) {
  int n = 0;
  for (int i = 0; i < 3 && is_digit(b[i]); ++i) n = n * 10 + (b[i] - '0');
  return n;
}

int compare3(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 3); }

// The open table and index of one build, with the record image and the
// running record number.
struct ZipBuild {
  DbTable table;
  DbIndex index;
  int prefix_field = -1, shipped_field = -1;
  std::vector<char> image;
  uint32_t next_record = 1;
  // The failure of a refused build, shown once the files are closed, so
  // that what was appended is in them while the operator reads it.
  std::string failure;
};

// Stores `len` raw bytes left-aligned and blank-padded into a text field.
// The bytes are copied as they are (a generated prefix may hold any byte
// value, NUL included), so the record always carries exactly the bytes of
// its index key.
void put_bytes(ZipBuild& b, int field, const uint8_t* bytes, int len) {
  if (field < 0) return;
  const FieldList& list = b.table.fields();
  const int width = list.fields[static_cast<size_t>(field)].width;
  char* at = b.image.data() + list.offsets[static_cast<size_t>(field)];
  std::memset(at, ' ', static_cast<size_t>(width));
  std::memcpy(at, bytes, static_cast<size_t>(len < width ? len : width));
}

enum class AddResult { Added, Duplicate, Failed };

// Appends one record for `prefix` unless the index already holds it.
AddResult add_prefix(ZipBuild& b, const uint8_t* prefix, const uint8_t* carrier, bool check) {
  put_bytes(b, b.prefix_field, prefix, 3);
  put_bytes(b, b.shipped_field, carrier, 3);
  char key[3];
  make_field_key(std::string_view(reinterpret_cast<const char*>(prefix), 3), 'C', false, 3, key);
  if (check) {
    int32_t found = 0;
    int r = b.index.find(key, &found);
    if (r == 0) return AddResult::Duplicate;
    if (r != NDX_EMPTY && r != NDX_NOT_FOUND && r != NDX_AFTER_LAST) {
      b.failure = "Cannot Read NDX";
      return AddResult::Failed;
    }
  }
  // A lost append or index entry would leave a table that silently lacks
  // prefixes (or an index that no longer sees repeats), so both are checked.
  if (db_append(b.table.handle(), b.next_record, b.image.data()) != 0) {
    b.failure = "Cannot Write DBF";
    return AddResult::Failed;
  }
  if (b.index.add(key, static_cast<int32_t>(b.next_record)) != 0) {
    b.failure = "Cannot Write NDX";
    return AddResult::Failed;
  }
  ++b.next_record;
  return AddResult::Added;
}

enum class EntryResult { Ok, Error, Duplicate, Failed };

EntryResult to_entry_result(AddResult r) {
  switch (r) {
    case AddResult::Added: return EntryResult::Ok;
    case AddResult::Duplicate: return EntryResult::Duplicate;
    default: return EntryResult::Failed;
  }
}

EntryResult letter_range(ZipBuild& b, uint8_t* low, uint8_t* high, const uint8_t* carrier) {
  low[0] = upper(low[0]);
  low[2] = upper(low[2]);
  high[0] = upper(high[0]);
  high[2] = upper(high[2]);
  if (compare3(low, high) >= 0) return EntryResult::Error;
  uint8_t p[3] = {low[0], low[1], low[2]};
  for (int produced = 0; compare3(p, high) <= 0; ++produced) {
    if (produced == kLetterRangeMax) return EntryResult::Duplicate;
    AddResult r = add_prefix(b, p, carrier, true);
    if (r != AddResult::Added) return to_entry_result(r);
    ++p[2];
    if (p[2] > 'Z' || compare3(p, high) > 0) {
      p[2] = 'A';
      ++p[1];  // 8-bit: after 255 comes 0
    }
  }
  return EntryResult::Ok;
}

EntryResult numeric_range(ZipBuild& b, const uint8_t* low, const uint8_t* high, const uint8_t* carrier) {
  int lo = bound_value(low);
  int hi = bound_value(high);
  if (lo > hi) return EntryResult::Error;
  if (lo == hi) return to_entry_result(add_prefix(b, low, carrier, true));
  for (int n = lo; n <= hi; ++n) {
    uint8_t p[3] = {static_cast<uint8_t>('0' + n / 100), static_cast<uint8_t>('0' + n / 10 % 10),
                    static_cast<uint8_t>('0' + n % 10)};
    AddResult r = add_prefix(b, p, carrier, true);
    if (r != AddResult::Added) return to_entry_result(r);
  }
  return EntryResult::Ok;
}

// The DOS end-of-file byte: a source edited under DOS may end with it, and
// it ends the text wherever it stands.
constexpr int kDosEof = 0x1A;

// The next byte of the source, or EOF at its end or at the DOS end-of-file
// byte (after which everything reads as the end).
int next_byte(std::FILE* f, bool* ended) {
  if (*ended) return EOF;
  int c = std::getc(f);
  if (c == kDosEof) *ended = true;
  return *ended ? EOF : c;
}

// Reads the next white-space separated entry into `entry` (first 12
// characters, blank-padded).  False at the end of the source.
bool read_entry(std::FILE* f, bool* ended, uint8_t* entry) {
  int c;
  do {
    c = next_byte(f, ended);
  } while (c != EOF && is_space(c));
  if (c == EOF) return false;
  std::memset(entry, ' ', kEntryLength);
  int n = 0;
  while (c != EOF && !is_space(c)) {
    if (n < kEntryLength) entry[n++] = static_cast<uint8_t>(c);
    c = next_byte(f, ended);
  }
  return true;
}

// 0 when the source was read to its end, 1 after a refusal, 2 when the
// new files could not be written (the message left in b.failure).
int read_source(ZipBuild& b, std::FILE* f) {
  uint8_t e[kEntryLength];
  uint64_t entry = 0;
  bool ended = false;
  while (read_entry(f, &ended, e)) {
    ++entry;
    EntryResult r;
    if (e[3] == '-' && e[7] == '=') {
      uint8_t* low = e;
      uint8_t* high = e + 4;
      if (is_letter(low[0]) && is_letter(low[2]) && is_letter(high[0]) && is_letter(high[2]))
        r = letter_range(b, low, high, e + 8);
      else
        r = numeric_range(b, low, high, e + 8);
    } else if (e[3] == '=') {
      r = to_entry_result(add_prefix(b, e, e + 4, true));
    } else if (e[0] == '#') {
      break;
    } else {
      r = EntryResult::Error;
    }
    if (r == EntryResult::Error) {
      b.failure = line_message("Error Line ", entry);
      return 1;
    }
    if (r == EntryResult::Duplicate) {
      b.failure = line_message("Duplicate Line ", entry);
      return 1;
    }
    if (r == EntryResult::Failed) return 2;
  }
  if (std::ferror(f)) {
    b.failure = "Cannot Open TBL";
    return 1;
  }
  return 0;
}

void carrier_bytes(const char* carrier, uint8_t* out) {
  std::memset(out, ' ', 3);
  for (int i = 0; i < 3 && carrier != nullptr && carrier[i] != '\0'; ++i)
    out[i] = static_cast<uint8_t>(carrier[i]);
}

}  // namespace

int write_default_zip_source(const char* path, const char* default_carrier) {
  // Written under a hidden name and renamed when complete, so that a cut-off
  // source is never read as the operator's at the next build (the hidden
  // file of a writer that was killed goes with the next build's clear-up).
  const fs::path target(path);
  const fs::path temp = target.parent_path() / ("." + target.filename().string() + "." + std::to_string(::getpid()));
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) return 1;
  std::string carrier = default_carrier != nullptr ? default_carrier : "";
  if (carrier.size() > 3) carrier.resize(3);
  std::string text = "000-999=" + carrier + "\n###########\n";
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  ok = ok && std::rename(temp.c_str(), path) == 0;
  if (!ok) std::remove(temp.c_str());
  return ok ? 0 : 1;
}

namespace {

// The pair a build writes beside the table it replaces: hidden names that
// carry the builder's process id, so that a later build can tell the files
// of a builder that was killed from those of one still at work.
struct ZipFiles {
  std::string dbf, ndx;          // the table and index in use
  std::string new_dbf, new_ndx;  // the pair being built
  std::string new_tbl;           // a default source being written
};

ZipFiles zip_files(const std::string& base, long pid) {
  ZipFiles f;
  f.dbf = base + "ZC.DBF";
  f.ndx = base + "ZC.NDX";
  f.new_dbf = "." + f.dbf + "." + std::to_string(pid);
  f.new_ndx = "." + f.ndx + "." + std::to_string(pid);
  f.new_tbl = "." + base + "ZC.TBL." + std::to_string(pid);
  return f;
}

// Removes a pair being built: the index first, so that an index without its
// table always means a pair whose table is already in place (see below).
void discard(const ZipFiles& f) {
  dos_delete(f.new_ndx);
  dos_delete(f.new_dbf);
}

// Puts the new pair in place of the old: the table first, then its index.
// 0, or the message of the step that failed.
const char* commit(const ZipFiles& f) {
  if (!dos_flush(f.new_dbf) || !dos_flush(f.new_ndx)) {
    discard(f);
    return "Cannot Close DBF";
  }
  if (dos_rename(f.new_dbf, f.dbf) != 0) {
    discard(f);
    return "Cannot Create ZC.DBF";
  }
  // From here the new table is in use; an index left behind by a failure
  // is put in place by the next build.
  if (dos_rename(f.new_ndx, f.ndx) != 0) return "Cannot Create ZC.NDX";
  return nullptr;
}

bool process_alive(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

}  // namespace

void recover_zip_carrier_table(const char* prefix) {
  const std::string base = prefix != nullptr ? prefix : "";
  const std::string lead = "." + base + "ZC.";
  std::error_code ec;
  std::vector<long> dead;
  for (const auto& entry : std::filesystem::directory_iterator(dos_path("."), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= lead.size() + 4 || name.compare(0, lead.size(), lead) != 0) continue;
    const std::string kind = name.substr(lead.size(), 4);
    if (kind != "DBF." && kind != "NDX." && kind != "TBL.") continue;
    const std::string digits = name.substr(lead.size() + 4);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const long pid = std::stol(digits);
    if (pid != static_cast<long>(::getpid()) && !process_alive(pid)) dead.push_back(pid);
  }
  for (long pid : dead) {
    const ZipFiles f = zip_files(base, pid);
    // A killed build whose new table was already renamed into place left
    // only its new index: that index belongs to the table in use.
    dos_delete(f.new_tbl);
    if (dos_exists(f.new_ndx) && !dos_exists(f.new_dbf) && dos_rename(f.new_ndx, f.ndx) == 0) continue;
    discard(f);
  }
}

int build_zip_carrier_table(const char* prefix, const char* default_carrier, ZipMessageFn show) {
  const std::string base = prefix != nullptr ? prefix : "";
  const std::string tbl = base + "ZC.TBL";
  // The new pair is built beside the old one and renamed into place when it
  // is complete, so a build that is killed leaves the old pair or the new.
  recover_zip_carrier_table(prefix);
  const ZipFiles files = zip_files(base, static_cast<long>(::getpid()));
  discard(files);
  FieldDescriptor zc_fields[2];
  std::strcpy(zc_fields[0].name, "ZIP_PREFIX");
  zc_fields[0].type = 'C';
  zc_fields[0].width = 3;
  std::strcpy(zc_fields[1].name, "SHIPPED");
  zc_fields[1].type = 'C';
  zc_fields[1].width = 3;
  auto give_up = [&files, show](const char* message) {
    discard(files);
    show_message(show, message);
    return 1;
  };
  if (db_create(files.new_dbf.c_str(), 2, zc_fields) != 0) return give_up("Cannot Create ZC.DBF");
  if (ndx_create(files.new_ndx.c_str(), "ZIP_PREFIX", 3, 'C') != 0) return give_up("Cannot Create ZC.NDX");
  ZipBuild b;
  if (b.table.open(files.new_dbf.c_str()) != 0) return give_up("Cannot Open DBF");
  if (b.index.open(files.new_ndx.c_str()) != 0) {
    b.table.close();
    return give_up("Cannot Open NDX");
  }
  b.prefix_field = b.table.fields().find("ZIP_PREFIX");
  b.shipped_field = b.table.fields().find("SHIPPED");
  b.image = b.table.blank_image();

  // Closes the index and the table; true when both closed.  With `report`
  // every close that fails is shown.
  auto close_all = [&b, show](bool report) {
    const bool index_closed = b.index.close() == 0;
    if (!index_closed && report) show_message(show, "Cannot Close DBF");
    const bool table_closed = b.table.close() == 0;
    if (!table_closed && report) show_message(show, "Cannot Close DBF");
    return index_closed && table_closed;
  };
  // A refused source: what was appended before the refusal becomes the
  // table, as the operator is told; then the refusal's message.
  auto refuse = [&b, show, &close_all, &files]() {
    if (close_all(false)) {
      if (const char* failed = commit(files)) show_message(show, failed);
    } else {
      discard(files);
    }
    show_message(show, b.failure.c_str());
    return 1;
  };
  // A build that could not write its files keeps the old pair.
  auto fail = [&b, &close_all, &give_up]() {
    close_all(false);
    return give_up(b.failure.c_str());
  };

  // A source the operator cannot write is kept as it is: it is neither
  // read as the operator's table nor replaced by the default.
  const bool have_source = dos_exists(tbl);
  if (have_source && !dos_readonly(tbl)) {
    std::FILE* f = std::fopen(dos_path(tbl).c_str(), "rb");
    if (f == nullptr) {
      b.failure = "Cannot Open TBL";
      return refuse();
    }
    int r = read_source(b, f);
    std::fclose(f);
    if (r == 2) return fail();
    if (r != 0) return refuse();
  } else {
    if (have_source || write_default_zip_source(dos_path(tbl).c_str(), default_carrier) != 0) {
      b.failure = "Cannot Create TBL";
      return refuse();
    }
    uint8_t carrier[3];
    carrier_bytes(default_carrier, carrier);
    for (int n = 0; n <= 999; ++n) {
      uint8_t p[3] = {static_cast<uint8_t>('0' + n / 100), static_cast<uint8_t>('0' + n / 10 % 10),
                      static_cast<uint8_t>('0' + n % 10)};
      if (add_prefix(b, p, carrier, false) != AddResult::Added) return fail();
    }
  }
  // The table only holds its records once both files are closed; a close
  // that fails may have lost records, so the build does not count as done.
  if (!close_all(true)) {
    discard(files);
    return 1;
  }
  if (const char* failed = commit(files)) {
    show_message(show, failed);
    return 1;
  }
  return 0;
}
