#include "desk/change_intent.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "dbase/file_io.h"
#include "desk/fill.h"
#include "platform/dos.h"

namespace {

using desk_fill::RecordKey;

// A note is one line: "VOKCHG", the table's letter, the old record, the
// old key and the new key in hex, and the sum of the stored image in hex.
constexpr const char* kMark = "VOKCHG";
constexpr size_t kMostNoteBytes = 512;  // far above what a note of the longest key takes

struct Note {
  DeskRole role = DeskRole::today;
  uint32_t record = 0;
  std::string old_key, new_key;
  uint64_t sum = 0;
};

char letter_of(DeskRole role) { return role == DeskRole::customers ? 'C' : 'T'; }

// The note's name tells the changes apart: a change holds its old
// record's lock from the form to the void, so no two desks write the same.
std::string note_name(DeskRole role, uint32_t record) {
  return std::string("VOK") + letter_of(role) + std::to_string(record) + ".CHG";
}

// FNV-1a over the record image: tells the record this change stored from
// another desk's record under the same key.
uint64_t image_sum(const char* image, size_t length) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < length; ++i) {
    h ^= static_cast<unsigned char>(image[i]);
    h *= 0x100000001b3ull;
  }
  return h;
}

std::string hex_of(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool bytes_of(const std::string& hex, std::string* out) {
  if (hex.empty() || hex.size() % 2 != 0 || hex.size() / 2 > kMaxKeyLength) return false;
  out->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

// A record number of 1 to 10 digits that fits 32 bits and is not 0.
bool record_of(const std::string& digits, uint32_t* record) {
  if (digits.empty() || digits.size() > 10) return false;
  uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  if (n == 0 || n > UINT32_MAX) return false;
  *record = static_cast<uint32_t>(n);
  return true;
}

std::string text_of(const Note& n) {
  char sum[17];
  std::snprintf(sum, sizeof sum, "%016llX", static_cast<unsigned long long>(n.sum));
  return std::string(kMark) + ' ' + letter_of(n.role) + ' ' + std::to_string(n.record) + ' ' + hex_of(n.old_key) +
         ' ' + hex_of(n.new_key) + ' ' + sum + '\n';
}

// Reads a note back, every byte checked; false for anything this file
// does not write.
bool parse(const std::string& text, Note* n) {
  if (text.empty() || text.back() != '\n') return false;
  std::vector<std::string> words(1);
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == ' ')
      words.emplace_back();
    else
      words.back() += text[i];
  }
  if (words.size() != 6 || words[0] != kMark || words[1].size() != 1) return false;
  if (words[1] == "T")
    n->role = DeskRole::today;
  else if (words[1] == "C")
    n->role = DeskRole::customers;
  else
    return false;
  if (!record_of(words[2], &n->record) || !bytes_of(words[3], &n->old_key) || !bytes_of(words[4], &n->new_key) ||
      n->old_key.size() != n->new_key.size() || words[5].size() != 16)
    return false;
  n->sum = 0;
  for (char c : words[5]) {
    const int d = hex_digit(c);
    if (d < 0) return false;
    n->sum = n->sum * 16 + static_cast<uint64_t>(d);
  }
  return true;
}

// The role and record a file's name gives, when it is a note's name.
bool named_note(const std::string& name, DeskRole* role, uint32_t* record) {
  std::string upper;
  for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper.size() < 9 || upper.compare(0, 3, "VOK") != 0 || upper.compare(upper.size() - 4, 4, ".CHG") != 0)
    return false;
  if (upper[3] != 'T' && upper[3] != 'C') return false;
  *role = upper[3] == 'C' ? DeskRole::customers : DeskRole::today;
  return record_of(upper.substr(4, upper.size() - 8), record);
}

// The file's bytes, at most `most` of them; false when it cannot be read
// or is longer.
bool read_small_file(const std::string& host_path, size_t most, std::string* out) {
  std::FILE* f = std::fopen(host_path.c_str(), "rb");
  if (!f) return false;
  std::vector<char> buffer(most + 1);
  const size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
  const bool ok = !std::ferror(f) && n <= most;
  std::fclose(f);
  if (ok) out->assign(buffer.data(), n);
  return ok;
}

// The key of `image` for the role's first index.
std::string key_of(const DbTable& t, DeskRole role, const DbIndex& x, const char* image) {
  char key[kMaxKeyLength + 1];
  if (!RecordKey(t, desk_file(role).indexes[0], x)(image, key)) return {};
  return std::string(key, static_cast<size_t>(x.key_length()));
}

// Finishes one change: the old record is voided when the index holds the
// new key for another record, live, whose bytes are those the change
// stored, and the old record is live and still under its old key.  Any
// other state is a change that stored nothing (the old record is the
// parcel), one that was finished, or records that have moved on since:
// nothing is touched.  DESK_OK (the note may go) or DESK_CANT_FINISH.
int finish(const DataPaths& p, const Note& n, std::string* file) {
  const std::string table = desk_table_path(p, n.role);
  if (file) *file = table;
  DbTable t;
  if (t.open(table.c_str()) != DB_OK) return DESK_CANT_FINISH;
  DbIndex x;
  if (desk_open_index(p, n.role, 0, &x) != DESK_OK) return DESK_CANT_FINISH;
  if (static_cast<size_t>(x.key_length()) != n.new_key.size()) return DESK_OK;
  int32_t found = 0;
  if (x.find(n.new_key.c_str(), &found) != DB_OK || found <= 0 || static_cast<uint32_t>(found) == n.record ||
      static_cast<uint32_t>(found) > t.count() || n.record > t.count())
    return DESK_OK;
  std::vector<char> image = t.blank_image();
  uint8_t deleted = 0;
  if (t.read(static_cast<uint32_t>(found), image.data(), &deleted) != DB_OK) return DESK_CANT_FINISH;
  if (deleted || image_sum(image.data(), image.size()) != n.sum) return DESK_OK;
  if (t.read(n.record, image.data(), &deleted) != DB_OK) return DESK_CANT_FINISH;
  if (deleted || key_of(t, n.role, x, image.data()) != n.old_key) return DESK_OK;
  x.close();
  const bool voided = t.remove(n.record) == DB_OK && db_flush(t.handle()) == DB_OK;
  if (t.close() != DB_OK || !voided || !dos_flush(table)) return DESK_CANT_FINISH;
  return DESK_OK;
}

}  // namespace

int desk_note_change(const DataPaths& p, DeskRole role, uint32_t record, const char* image, size_t image_size) {
  DbTable t;
  if (t.open_fit(desk_table_path(p, role).c_str(), image_size) != DB_OK) return DESK_CANT_NOTE;
  DbIndex x;
  if (desk_open_index(p, role, 0, &x) != DESK_OK) return DESK_CANT_NOTE;
  std::vector<char> old = t.blank_image();
  uint8_t deleted = 0;
  if (t.read(record, old.data(), &deleted) != DB_OK) return DESK_CANT_NOTE;
  Note n;
  n.role = role;
  n.record = record;
  n.old_key = key_of(t, role, x, old.data());
  n.new_key = key_of(t, role, x, image);
  n.sum = image_sum(image, t.data_length());
  if (n.old_key.empty() || n.new_key.empty()) return DESK_CANT_NOTE;
  const std::string text = text_of(n);
  const std::string name = p.dir + note_name(role, record);
  // The note's name must be on the disk before the store it guards.
  if (dbase_io::replace_file(name.c_str(), text.data(), text.size()) != 0) return DESK_CANT_NOTE;
  if (!dos_flush(p.dir)) {
    dos_delete(name);
    return DESK_CANT_NOTE;
  }
  return DESK_OK;
}

void desk_drop_change(const DataPaths& p, DeskRole role, uint32_t record) {
  // Gone for good before anything else happens: a note that came back
  // after a power loss could void a record the operator restored since.
  if (dos_delete(p.dir + note_name(role, record)) == 0) dos_flush(p.dir);
}

int desk_finish_changes(const DataPaths& p, std::string* file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path dir = dos_path(p.dir.empty() ? std::string(".") : p.dir);
  std::vector<fs::path> notes;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    DeskRole role;
    uint32_t record;
    if (named_note(it->path().filename().string(), &role, &record)) notes.push_back(it->path());
  }
  int result = DESK_OK;
  for (const fs::path& path : notes) {
    DeskRole role;
    uint32_t record;
    named_note(path.filename().string(), &role, &record);
    std::string text;
    Note n;
    // A note is only ever put in place whole, so one that cannot be read
    // as a note (or names another record than its name says) was not left
    // by a change: it is damaged or some other program's.  Nothing in it
    // can be trusted to void a record by, and kept it would only be met
    // again at every start; it is removed.  The most a lost note can leave
    // is a parcel on file twice, which the operator sees and voids.
    // Only a plain file is read: a pipe under a note's name would never end.
    const bool readable = fs::is_regular_file(path, ec) &&
                          read_small_file(path.string(), kMostNoteBytes, &text) && parse(text, &n) &&
                          n.role == role && n.record == record;
    if (readable && finish(p, n, file) != DESK_OK) {
      result = DESK_CANT_FINISH;
      continue;
    }
    fs::remove(path, ec);
  }
  if (!notes.empty()) dos_flush(p.dir);
  return result;
}
