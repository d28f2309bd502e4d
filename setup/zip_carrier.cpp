#include "setup/zip_carrier.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dbase/table_face.h"
#include "platform/dos.h"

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

// Reads the next white-space separated entry into `entry` (first 12
// characters, blank-padded).  False at the end of the file.
bool read_entry(std::FILE* f, uint8_t* entry) {
  int c;
  do {
    c = std::getc(f);
  } while (c != EOF && is_space(c));
  if (c == EOF) return false;
  std::memset(entry, ' ', kEntryLength);
  int n = 0;
  while (c != EOF && !is_space(c)) {
    if (n < kEntryLength) entry[n++] = static_cast<uint8_t>(c);
    c = std::getc(f);
  }
  return true;
}

// 0 when the source was read to its end, 1 after a refusal or failure
// (its message left in b.failure).
int read_source(ZipBuild& b, std::FILE* f) {
  uint8_t e[kEntryLength];
  uint64_t entry = 0;
  while (read_entry(f, e)) {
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
    if (r == EntryResult::Failed) return 1;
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
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return 1;
  std::string carrier = default_carrier != nullptr ? default_carrier : "";
  if (carrier.size() > 3) carrier.resize(3);
  std::string text = "000-999=" + carrier + "\n###########\n";
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  // A cut-off source would be read as the operator's at the next build
  // (with a shortened carrier); without it the default is written again.
  if (!ok) std::remove(path);
  return ok ? 0 : 1;
}

int build_zip_carrier_table(const char* prefix, const char* default_carrier, ZipMessageFn show) {
  const std::string base = prefix != nullptr ? prefix : "";
  const std::string tbl = base + "ZC.TBL";
  const std::string dbf = base + "ZC.DBF";
  const std::string ndx = base + "ZC.NDX";

  dos_delete(dbf);
  dos_delete(ndx);
  FieldDescriptor zc_fields[2];
  std::strcpy(zc_fields[0].name, "ZIP_PREFIX");
  zc_fields[0].type = 'C';
  zc_fields[0].width = 3;
  std::strcpy(zc_fields[1].name, "SHIPPED");
  zc_fields[1].type = 'C';
  zc_fields[1].width = 3;
  if (db_create(dbf.c_str(), 2, zc_fields) != 0) {
    show_message(show, "Cannot Create ZC.DBF");
    return 1;
  }
  if (ndx_create(ndx.c_str(), "ZIP_PREFIX", 3, 'C') != 0) {
    show_message(show, "Cannot Create ZC.NDX");
    return 1;
  }
  ZipBuild b;
  if (b.table.open(dbf.c_str()) != 0) {
    show_message(show, "Cannot Open DBF");
    return 1;
  }
  if (b.index.open(ndx.c_str()) != 0) {
    b.table.close();
    show_message(show, "Cannot Open NDX");
    return 1;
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
  // A refused or failed build: the files closed first, then its message.
  auto refuse = [&b, show, &close_all]() {
    close_all(false);
    show_message(show, b.failure.c_str());
    return 1;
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
    // Refused: what was appended so far stays in the files.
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
      if (add_prefix(b, p, carrier, false) != AddResult::Added) return refuse();
    }
  }
  // The table only holds its records once both files are closed; a close
  // that fails may have lost records, so the build does not count as done.
  return close_all(true) ? 0 : 1;
}
