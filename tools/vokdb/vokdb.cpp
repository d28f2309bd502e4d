// vokdb: looks into tables and indexes and builds them, for operators and
// for making installations.  Every failure is one line on standard error
// and exit code 1.
#include "tools/vokdb/vokdb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "dbase/number.h"
#include "dbase/table_face.h"
#include "platform/dos.h"
#include "tools/vokdb/csv.h"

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
    "  keys INDEX.NDX [--check TABLE.DBF FIELD]\n"
    "                                      the index header and its keys in key\n"
    "                                      order; --check compares them with the\n"
    "                                      keys of the table\n"
    "\n"
    "File names are paths of this machine.  Exit code 0 on success, 1 with a\n"
    "message on standard error otherwise.\n";

// A failure of a command: its message becomes the one line on stderr.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& message) { throw Failure(message); }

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

std::string read_all(const std::string& name, size_t limit) {
  std::ifstream in(host(name), std::ios::binary);
  if (!in) fail(file_exists(name) ? name + ": cannot be read" : name + ": no such file");
  std::ostringstream s;
  s << in.rdbuf();
  std::string data = s.str();
  if (data.size() > limit) fail(name + ": larger than " + std::to_string(limit >> 20) + " MiB");
  return data;
}

uint64_t file_size(const std::string& name) {
  struct stat st{};
  if (::stat(host(name).c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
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

// A temporary name beside `target`, removed again unless kept.
struct TempFile {
  std::string name;
  bool keep = false;
  explicit TempFile(const std::string& target)
      : name(target + ".vokdb-" + std::to_string(::getpid())) {
    dos_delete(name);
  }
  ~TempFile() {
    if (!keep) dos_delete(name);
  }
};

// ---------------------------------------------------------------- tables

struct OpenTable {
  DbTable table;
  std::string name;
  const std::vector<FieldDescriptor>& fields = table.fields().fields;
  const std::vector<size_t>& offsets = table.fields().offsets;
  uint32_t count = 0;

  explicit OpenTable(const std::string& file) : name(file) {
    if (!file_exists(file)) fail(file + ": no such file");
    int r = table.open(file.c_str());
    if (r == DB_NOT_TABLE) fail(file + ": not a dBASE III table");
    if (r != DB_OK) fail(file + ": cannot be opened");
    if (db_count(table.handle(), &count) != DB_OK) {
      table.close();
      fail(file + ": cannot count its records");
    }
  }
  int close() { return table.close(); }
  int find(std::string_view field) const { return table.fields().find(field); }
  // Reads record `n` into `image` (a record image and one byte more).
  bool read(uint32_t n, std::vector<char>& image, bool& deleted) {
    image.assign(table.data_length() + 1u, ' ');
    uint8_t d = 0;
    int r = table.read(n, image.data(), &d);
    if (r != DB_OK) fail(name + ": record " + std::to_string(n) + " cannot be read");
    deleted = d != 0;
    return true;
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
std::string trim_right(std::string_view s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? "" : std::string(s.substr(0, e + 1));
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
  if (args.size() != 1) fail("info needs one table: vokdb info TABLE.DBF");
  OpenTable t(args[0]);
  std::string head = read_head(args[0], 12);
  if (head.size() < 12) fail(args[0] + ": header is too short");
  unsigned version = static_cast<unsigned char>(head[0]);
  std::printf("Table       %s\n", args[0].c_str());
  std::printf("Version     %02X (%s)\n", version, version == 0x83 ? "with memo fields" : "no memo fields");
  std::printf("Changed     %04d-%02d-%02d\n", 1900 + t.table.year(), t.table.month(), t.table.day());
  std::printf("Records     %u\n", t.count);
  std::printf("Header      %u bytes\n", get16(head, 8));
  std::printf("Record      %u bytes\n", get16(head, 10));
  std::printf("Fields      %zu\n", t.fields.size());
  std::printf("  #  Name        Type  Width  Dec\n");
  for (size_t i = 0; i < t.fields.size(); ++i) {
    const auto& f = t.fields[i];
    std::printf("%3zu  %-10s  %s     %5u  %3u\n", i + 1, printable(field_name(f)).c_str(),
                printable(std::string(1, f.type)).c_str(), f.width, f.decimals);
  }
  return 0;
}

int cmd_dump(const std::vector<std::string>& args) {
  std::string file;
  bool as_csv = false, only_deleted = false;
  for (const auto& a : args) {
    if (a == "--csv") as_csv = true;
    else if (a == "--deleted") only_deleted = true;
    else if (a.rfind("--", 0) == 0) fail("dump: unknown option " + a);
    else if (file.empty()) file = a;
    else fail("dump takes one table: vokdb dump TABLE.DBF [--csv] [--deleted]");
  }
  if (file.empty()) fail("dump needs a table: vokdb dump TABLE.DBF [--csv] [--deleted]");
  OpenTable t(file);
  std::vector<size_t> widths;
  std::string line;
  if (as_csv) {
    line = "#,*";
    for (const auto& f : t.fields) line += "," + csv_field(field_name(f));
    std::printf("%s\r\n", line.c_str());
  } else {
    line = "    #  *";
    for (const auto& f : t.fields) {
      size_t w = std::max<size_t>(f.width, field_name(f).size());
      widths.push_back(w);
      std::string name = printable(field_name(f));
      line += "  " + name + std::string(w - name.size(), ' ');
    }
    std::printf("%s\n", trim_right(line).c_str());
  }
  std::vector<char> image;
  for (uint32_t n = 1; n <= t.count; ++n) {
    bool deleted = false;
    t.read(n, image, deleted);
    if (only_deleted && !deleted) continue;
    if (as_csv) {
      line = std::to_string(n) + (deleted ? ",*" : ",");
      for (size_t i = 0; i < t.fields.size(); ++i) {
        std::string_view v = t.value(image, static_cast<int>(i));
        // Text keeps its leading blanks (right-justified fields); numbers
        // and dates lose their padding, which loading puts back.
        std::string text = t.fields[i].type == 'N' || t.fields[i].type == 'D' ? trim(v) : trim_right(v);
        line += "," + csv_field(text);
      }
      std::printf("%s\r\n", line.c_str());
    } else {
      char head[32];
      std::snprintf(head, sizeof head, "%5u  %c", n, deleted ? '*' : ' ');
      line = head;
      for (size_t i = 0; i < t.fields.size(); ++i) {
        std::string v = printable(t.value(image, static_cast<int>(i)));
        line += "  " + v + std::string(widths[i] - v.size(), ' ');
      }
      std::printf("%s\n", trim_right(line).c_str());
    }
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
  int y = std::atoi(std::string(s.substr(0, 4)).c_str());
  int m = std::atoi(std::string(s.substr(4, 2)).c_str());
  int d = std::atoi(std::string(s.substr(6, 2)).c_str());
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

int cmd_create(const std::vector<std::string>& args) {
  if (args.size() != 2) fail("create needs a table and a field list: vokdb create TABLE.DBF NAME:C:30,...");
  std::vector<FieldDescriptor> fields;
  std::string why = parse_field_list(args[1], fields);
  if (!why.empty()) fail(args[0] + ": " + why);
  if (file_exists(args[0])) fail(args[0] + ": already exists; remove it first");
  TempFile temp(args[0]);
  int r = db_create(temp.name.c_str(), static_cast<int>(fields.size()), fields.data());
  if (r == DB_WRITE) fail(args[0] + ": writing the new table failed");
  if (r != DB_OK) fail(args[0] + ": cannot be created");
  replace_with(temp.name, args[0]);
  temp.keep = true;
  return 0;
}

int cmd_load(const std::vector<std::string>& args) {
  if (args.size() != 2) fail("load needs a table and a CSV file: vokdb load TABLE.DBF FILE.csv");
  const std::string& table = args[0];
  const std::string& csv_name = args[1];
  std::string text = read_all(csv_name, size_t{1} << 30);
  std::vector<CsvRow> rows;
  std::string why = csv_parse(text, rows);
  if (!why.empty()) fail(csv_name + ": " + why);
  if (rows.empty()) fail(csv_name + ": no header row");

  std::vector<std::vector<char>> images;
  std::vector<bool> voided;
  {
    OpenTable t(table);
    const CsvRow& header = rows[0];
    std::vector<int> columns;  // field index, -1 for "#", -2 for "*"
    std::string unknown;
    for (size_t c = 0; c < header.size(); ++c) {
      std::string name = trim(header[c]);
      int f = name == "#" ? -1 : name == "*" ? -2 : t.find(name);
      if (f == -1 && name != "#") {
        unknown += (unknown.empty() ? "" : ", ") + (name.empty() ? std::string("(empty)") : printable(name));
        continue;
      }
      for (size_t p = 0; p < c; ++p)
        if (trim(header[p]) == name) fail(csv_name + ": column " + printable(name) + " appears twice");
      columns.push_back(f);
    }
    if (!unknown.empty()) fail(csv_name + ": unknown columns: " + unknown);
    for (size_t r = 1; r < rows.size(); ++r) {
      const CsvRow& row = rows[r];
      std::string where = csv_name + " row " + std::to_string(r + 1);
      if (row.size() != header.size())
        fail(where + ": " + std::to_string(row.size()) + " values for " + std::to_string(header.size()) +
             " columns");
      std::vector<char> image(t.table.data_length() + 1u, ' ');
      bool is_void = false;
      for (size_t c = 0; c < row.size(); ++c) {
        int f = columns[c];
        if (f == -1) continue;
        if (f == -2) {
          std::string mark = trim(row[c]);
          if (mark == "*" || mark == "Y" || mark == "y") is_void = true;
          else if (!mark.empty() && mark != "N" && mark != "n")
            fail(where + ", column *: \"" + printable(row[c]) + "\" is not a void mark (* or empty)");
          continue;
        }
        std::string bad = store_value(t.fields[f], row[c], image.data() + t.offsets[f]);
        if (!bad.empty()) fail(where + ", column " + field_name(t.fields[f]) + ": " + bad);
      }
      images.push_back(std::move(image));
      voided.push_back(is_void);
    }
  }

  // The rows go into a copy of the table that replaces it only when every
  // one of them has been written, so a failure leaves the table as it was.
  TempFile temp(table);
  {
    std::string original = read_all(table, size_t{1} << 31);
    std::ofstream out(host(temp.name), std::ios::binary | std::ios::trunc);
    out.write(original.data(), static_cast<std::streamsize>(original.size()));
    out.close();
    if (!out) fail(table + ": cannot write a working copy");
  }
  {
    OpenTable t(temp.name);
    for (size_t i = 0; i < images.size(); ++i) {
      uint32_t number = t.count + 1 + static_cast<uint32_t>(i);
      if (db_append(t.table.handle(), number, images[i].data()) != DB_OK)
        fail(table + ": appending record " + std::to_string(number) + " failed");
      if (voided[i] && db_delete(t.table.handle(), number) != DB_OK)
        fail(table + ": voiding record " + std::to_string(number) + " failed");
    }
    if (t.close() != DB_OK) fail(table + ": writing the records failed");
  }
  replace_with(temp.name, table);
  temp.keep = true;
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
std::string record_key(const OpenTable& t, const KeyRule& rule, const std::vector<char>& image, uint32_t n) {
  std::string value;
  for (int f : rule.parts) value += t.value(image, f);
  std::string key(static_cast<size_t>(rule.kind == 'C' ? rule.length : 8), '\0');
  if (make_field_key(value, rule.kind, rule.kind != 'C', rule.length, key.data()) != 0)
    fail(t.name + ": record " + std::to_string(n) + ": " + field_name(t.fields[rule.parts[0]]) + " \"" +
         printable(value) + "\" is not a date");
  return key;
}

int parse_length(const std::string& s) {
  int n = 0;
  if (!parse_number(s, n) || n < 1 || n > kMaxKeyLength) fail("--length must be 1 to 100, not " + s);
  return n;
}

int cmd_index(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  int length = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--length") {
      if (i + 1 >= args.size()) fail("--length needs a number");
      length = parse_length(args[++i]);
    } else if (args[i].rfind("--", 0) == 0) {
      fail("index: unknown option " + args[i]);
    } else {
      plain.push_back(args[i]);
    }
  }
  if (plain.size() != 3) fail("index needs an index, a table and a field: vokdb index INDEX.NDX TABLE.DBF FIELD");
  const std::string& index = plain[0];
  OpenTable t(plain[1]);
  KeyRule rule = key_rule(t, plain[2], length);
  TempFile temp(index);
  int r = ndx_create(temp.name.c_str(), plain[2].c_str(), rule.length, rule.kind);
  if (r == NDX_BAD_EXPR) fail(index + ": the key expression is empty or too long");
  if (r != DB_OK) fail(index + ": cannot be created");
  // The new index stays open while keys are added; a record that fails
  // closes it again, so its slot is free for the next command.
  struct NewIndex {
    IndexHandle x;
    bool open = false;
    ~NewIndex() {
      if (open) ndx_close(x);
    }
  } ni;
  if (ndx_open(temp.name.c_str(), &ni.x) != DB_OK) fail(index + ": cannot open the new index");
  ni.open = true;
  std::vector<char> image;
  for (uint32_t n = 1; n <= t.count; ++n) {
    bool deleted = false;
    t.read(n, image, deleted);
    std::string key = record_key(t, rule, image, n);
    if (ndx_add(ni.x, key.data(), static_cast<int32_t>(n)) != DB_OK)
      fail(index + ": adding the key of record " + std::to_string(n) + " failed");
  }
  ni.open = false;
  if (ndx_close(ni.x) != DB_OK) fail(index + ": writing the index failed");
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

int cmd_keys(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  std::string check_table, check_field;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--check") {
      if (i + 2 >= args.size()) fail("--check needs a table and a field: --check TABLE.DBF FIELD");
      check_table = args[++i];
      check_field = args[++i];
    } else if (args[i].rfind("--", 0) == 0) {
      fail("keys: unknown option " + args[i]);
    } else {
      plain.push_back(args[i]);
    }
  }
  if (plain.size() != 1) fail("keys needs one index: vokdb keys INDEX.NDX [--check TABLE.DBF FIELD]");
  const std::string& index = plain[0];
  if (!file_exists(index)) fail(index + ": no such file");
  std::string head = read_head(index, 512);
  uint64_t size = file_size(index);
  if (head.size() < 512 || size < 1024) fail(index + ": not an index (shorter than two pages)");
  unsigned key_length = get16(head, 12) & 0xff, max_keys = get16(head, 14) & 0xff;
  unsigned key_type = get16(head, 16), entry_size = get16(head, 18) & 0xff;
  if (key_length < 1 || key_length > kMaxKeyLength || entry_size != key_length + 8 || key_type > 1 ||
      max_keys < 1)
    fail(index + ": not an index (its header does not hold together)");
  std::string expression = head.substr(24, strnlen(head.data() + 24, 512 - 24));

  IndexHandle x;
  int r = ndx_open(index.c_str(), &x);
  if (r == NDX_BAD_TYPE) fail(index + ": not an index (key type " + std::to_string(key_type) + ")");
  if (r != DB_OK) fail(index + ": cannot be opened");
  std::vector<std::pair<std::string, int32_t>> entries;
  // A sound index holds at most its pages times the keys a page holds; a
  // walk that goes on longer runs in a circle through a damaged file.
  uint64_t bound = (size / 512) * max_keys + 1;
  std::string key(key_length, '\0');
  int32_t record = 0;
  std::string walk_error;
  ndx_top(x);
  while (true) {
    int s = ndx_next(x, key.data(), &record);
    if (s == NDX_EMPTY || s == NDX_AFTER_LAST) break;
    if (s != DB_OK) {
      walk_error = index + ": reading the keys failed (result " + std::to_string(s) + ")";
      break;
    }
    entries.emplace_back(key, record);
    if (entries.size() > bound) {
      walk_error = index + ": the keys never end (damaged index)";
      break;
    }
  }
  ndx_close(x);
  if (!walk_error.empty()) fail(walk_error);

  bool numeric = key_type == 1;
  std::printf("Index       %s\n", index.c_str());
  std::printf("Expression  %s\n", printable(expression).c_str());
  std::printf("Key         %s, %u bytes\n", numeric ? "numeric" : "character", key_length);
  std::printf("Root page   %u\n", get32(head, 0));
  std::printf("Pages       %u\n", get32(head, 4));
  std::printf("Keys/page   %u\n", max_keys);
  std::printf("Entries     %zu\n", entries.size());
  if (check_table.empty()) {
    std::printf("  Record  Key\n");
    for (const auto& [k, rec] : entries) std::printf("%8d  %s\n", rec, show_key(k, numeric).c_str());
    return 0;
  }

  OpenTable t(check_table);
  KeyRule rule = key_rule(t, check_field, -1);
  if ((rule.kind != 'C') != numeric)
    fail(index + ": holds " + (numeric ? "numeric" : "character") + " keys but " + check_field + " gives " +
         (numeric ? "character" : "numeric") + " keys");
  rule.length = static_cast<int>(key_length);
  std::map<std::pair<std::string, int32_t>, int> balance;  // +1 in the table, -1 in the index
  std::vector<char> image;
  for (uint32_t n = 1; n <= t.count; ++n) {
    bool deleted = false;
    t.read(n, image, deleted);
    ++balance[{record_key(t, rule, image, n), static_cast<int32_t>(n)}];
  }
  for (const auto& e : entries) --balance[e];
  size_t differ = 0;
  for (const auto& [entry, count] : balance) {
    for (int i = 0; i < std::abs(count); ++i) {
      std::printf("%s record %d key %s\n", count > 0 ? "missing from the index:" : "not in the table:    ",
                  entry.second, show_key(entry.first, numeric).c_str());
      ++differ;
    }
  }
  // Keys must come out in order: character keys byte by byte, numbers as
  // numbers, equal keys by record number.
  size_t disorder = 0;
  for (size_t i = 1; i < entries.size(); ++i) {
    const auto& a = entries[i - 1];
    const auto& b = entries[i];
    int cmp;
    if (numeric) {
      double da, db;
      std::memcpy(&da, a.first.data(), 8);
      std::memcpy(&db, b.first.data(), 8);
      cmp = da < db ? -1 : da > db ? 1 : 0;
    } else {
      cmp = std::memcmp(a.first.data(), b.first.data(), key_length);
    }
    if (cmp > 0 || (cmp == 0 && a.second > b.second)) {
      std::printf("out of order: record %d key %s after record %d key %s\n", b.second,
                  show_key(b.first, numeric).c_str(), a.second, show_key(a.first, numeric).c_str());
      ++disorder;
    }
  }
  if (differ != 0 || disorder != 0)
    fail(index + ": does not match " + check_table + " (" + std::to_string(differ) + " keys differ, " +
         std::to_string(disorder) + " out of order)");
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

std::string store_value(const FieldDescriptor& field, std::string_view value, char* dest) {
  const int width = field.width;
  auto quoted = [&] { return "\"" + printable(value) + "\""; };
  if (value.find('\0') != std::string_view::npos) return quoted() + " holds a NUL byte";
  switch (field.type) {
    case 'N': {
      std::string text = trim(value);
      if (text.empty()) {
        std::memset(dest, ' ', static_cast<size_t>(width));
        return "";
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
      return "";
    }
    case 'D': {
      std::string text = trim(value);
      if (text.empty()) {
        std::memset(dest, ' ', 8);
        return "";
      }
      if (!valid_date(text)) return quoted() + " is not a date (YYYYMMDD)";
      std::memcpy(dest, text.data(), 8);
      return "";
    }
    case 'L': {
      std::string text = trim(value);
      if (text.empty()) {
        dest[0] = ' ';
        return "";
      }
      char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
      if (text.size() != 1 || std::strchr("YNTF?", c) == nullptr) return quoted() + " is not Y, N, T, F or ?";
      dest[0] = c;
      return "";
    }
    default: {
      if (value.size() > static_cast<size_t>(width))
        return quoted() + " is longer than " + std::to_string(width) + " characters";
      std::memset(dest, ' ', static_cast<size_t>(width));
      std::memcpy(dest, value.data(), value.size());
      return "";
    }
  }
}

int vokdb_main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs("vokdb: no command given (vokdb --help lists them)\n", stderr);
    return 1;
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
    fail("unknown command " + command + " (vokdb --help lists them)");
  } catch (const Failure& f) {
    std::fflush(stdout);
    std::fprintf(stderr, "vokdb: %s\n", f.what());
    return 1;
  }
}
