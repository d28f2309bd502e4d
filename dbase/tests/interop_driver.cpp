// Test driver for the interoperability scripts: writes fixture tables and
// indexes with the file layer, reads tables that other programs wrote, and
// searches, walks and extends index files that the scripts wrote.
//
//   interop_driver write DIR        fixture files in DIR and DIR/expect.json
//   interop_driver read FILE.DBF    the table as JSON on standard output
//   interop_driver ndx FILE.NDX OPS runs the operations in OPS (lines
//                                   "find HEX" and "add HEX RECORD") after a
//                                   walk both ways; results as text lines
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "dbase/dbase.h"

namespace {

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

std::string hex(const char* p, size_t n) {
  std::string out;
  char buf[3];
  for (size_t i = 0; i < n; ++i) {
    // Without the cast a byte from 0x80 up could be sign-extended and print as more than two
    // digits.
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(p[i]));
    out += buf;
  }
  return out;
}

// Reads pairs of digits and drops an odd last one, so 4B3 gives the single byte 4B. std::stoi
// throws if a pair does not start with a hex digit.
std::string unhex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

FieldDescriptor field(const char* name, char type, int width, int decimals = 0) {
  FieldDescriptor f;
  std::snprintf(f.name, sizeof f.name, "%s", name);
  f.type = type;
  f.width = static_cast<uint8_t>(width);
  f.decimals = static_cast<uint8_t>(decimals);
  return f;
}

// Reports on standard error to keep the JSON on standard output apart, and turns whatever the
// library returned into exit code 1.
int fail(const char* what, int result) {
  std::fprintf(stderr, "%s: result %d\n", what, result);
  return 1;
}

// Parcel-like table, 300 records in several batches, with deletions, an
// update and a recall, and four indexes over it.
int write_fixtures(const std::string& dir) {
  const FieldDescriptor fd[] = {field("INVOICE", 'C', 13), field("NAME", 'C', 30),
                                field("WEIGHT", 'N', 6, 1), field("COD_AMOUNT", 'N', 8, 2),
                                field("MANIF_DATE", 'D', 8), field("OVERSIZE", 'L', 1),
                                field("ZONE", 'C', 4)};
  const int nf = 7;
  std::string table = dir + "/PARCEL.DBF";
  if (int r = db_create(table.c_str(), nf, fd); r) return fail("db_create", r);
  struct Ndx { const char* file; const char* expr; int length; char type; const char* field; };
  const Ndx ndx[] = {{"INVOICE.NDX", "INVOICE", 13, 'C', "INVOICE"},
                     {"NAME.NDX", "NAME", 30, 'C', "NAME"},
                     {"DATE.NDX", "MANIF_DATE", 8, 'D', "MANIF_DATE"},
                     {"COD.NDX", "COD_AMOUNT", 8, 'N', "COD_AMOUNT"}};
  TableHandle t;
  if (int r = db_open(table.c_str(), &t); r) return fail("db_open", r);
  IndexHandle x[4];
  for (int i = 0; i < 4; ++i) {
    std::string name = dir + "/" + ndx[i].file;
    if (int r = ndx_create(name.c_str(), ndx[i].expr, ndx[i].length, ndx[i].type); r) return fail("ndx_create", r);
    if (int r = ndx_open(name.c_str(), &x[i]); r) return fail("ndx_open", r);
  }
  const char* names[] = {"SMITH", "JONES", "O'BRIEN \"OB\"", "MILLER", "ZWICK", "ADAMS"};
  const char* codes[] = {"0.00", "12.50", "-3.25", "100.01", "7", "0.5", "99999.99"};
  // What is written is also kept here, and expect.json is made from these copies without reading
  // the files back.
  std::vector<std::string> images;
  std::vector<std::vector<std::pair<std::string, int>>> entries(4);
  const int n = 300;
  for (int i = 1; i <= n; ++i) {
    // The widths 13 + 30 + 6 + 8 + 8 + 1 + 4 add up to 70.
    std::string img(70, ' ');
    char buf[64];
    // The multiplier scatters the numbers (919, 838, 757 for the first three), so keys are
    // inserted all over the tree and not just at its end.
    std::snprintf(buf, sizeof buf, "INV%06d", (i * 7919) % 1000);  // some repeat
    put_field("INVOICE", 'l', buf, nf, fd, img.data());
    put_field("NAME", 'l', names[i % 6], nf, fd, img.data());
    std::snprintf(buf, sizeof buf, "%d.%d", i % 150, i % 10);
    put_field("WEIGHT", 'l', buf, nf, fd, img.data());
    put_field("COD_AMOUNT", 'l', codes[i % 7], nf, fd, img.data());
    // Years run from 1980 to 1999, and days stop at 28 so that the date exists in each month.
    // Record 1 gets 19810202.
    std::snprintf(buf, sizeof buf, "19%02d%02d%02d", 80 + i % 20, 1 + i % 12, 1 + i % 28);
    put_field("MANIF_DATE", 'l', buf, nf, fd, img.data());
    put_field("OVERSIZE", 'l', i % 3 ? "N" : "Y", nf, fd, img.data());
    std::snprintf(buf, sizeof buf, "%d", 2 + i % 7);
    put_field("ZONE", 'r', buf, nf, fd, img.data());
    if (int r = db_append(t, static_cast<uint32_t>(i), img.data()); r) return fail("db_append", r);
    images.push_back(img);
    for (int k = 0; k < 4; ++k) {
      char value[64];
      get_field(ndx[k].field, 63, value, nf, fd, img.data());
      std::string key;
      if (ndx[k].type == 'C') {
        // Character keys are cut from the image at full width, because get_field would strip
        // leading blanks. INVOICE starts at 0 and NAME at 13.
        key.assign(img.data() + (k == 0 ? 0 : 13), static_cast<size_t>(ndx[k].length));
      } else {
        // The first byte passes the type to make_key, which replaces it with the 8-byte key; dates
        // and amounts both take this way.
        char kb[8] = {ndx[k].type};
        if (int r = make_key(value, kb); r) return fail("make_key", r);
        key.assign(kb, 8);
      }
      if (int r = ndx_add(x[k], key.data(), i); r) return fail("ndx_add", r);
      entries[static_cast<size_t>(k)].push_back({key, i});
    }
  }
  // One extra element lets record numbers, which start at 1, be used as they are.
  std::vector<bool> deleted(n + 1, false);
  for (int i = 7; i <= n; i += 7) {
    db_delete(t, static_cast<uint32_t>(i));
    deleted[static_cast<size_t>(i)] = true;
  }
  db_recall(t, 14);
  deleted[14] = false;
  // images counts from 0, so element 20 is record 21, which the loop above deleted as a multiple
  // of 7.
  std::string changed = images[20];
  // Overwrites NAME at offset 13 with exactly 30 bytes, blanks included. Neither the name index
  // nor entries is changed, so both keep record 21 under MILLER.
  std::memcpy(changed.data() + 13, "UPDATED NAME                  ", 30);
  if (int r = db_update(t, 21, changed.data()); r) return fail("db_update", r);
  images[20] = changed;
  deleted[21] = false;  // an update undeletes
  db_delete(t, 22);
  deleted[22] = true;
  // Appended records may still be waiting in a batch, so a failed write can first show here.
  if (int r = db_close(t); r) return fail("db_close", r);
  for (auto& h : x)
    if (int r = ndx_close(h); r) return fail("ndx_close", r);

  std::ofstream out(dir + "/expect.json");
  out << "{\"table\": \"PARCEL.DBF\", \"count\": " << n << ", \"fields\": [";
  // Width and decimals are byte-sized, and a stream would print them as characters without the
  // conversion to int.
  for (int i = 0; i < nf; ++i)
    out << (i ? ", " : "") << "[" << json_string(fd[i].name) << ", \"" << fd[i].type << "\", "
        << int(fd[i].width) << ", " << int(fd[i].decimals) << "]";
  out << "],\n \"records\": [\n";
  for (int i = 1; i <= n; ++i) {
    const std::string& img = images[static_cast<size_t>(i - 1)];
    out << "  {\"deleted\": " << (deleted[static_cast<size_t>(i)] ? "true" : "false") << ", \"values\": [";
    size_t at = 0;
    for (int k = 0; k < nf; ++k) {
      // Expected values are full-width slices with their blanks, while read_table prints what
      // get_field returns, without leading blanks.
      out << (k ? ", " : "") << json_string(img.substr(at, fd[k].width));
      at += fd[k].width;
    }
    out << "]}" << (i < n ? "," : "") << "\n";
  }
  out << " ],\n \"indexes\": [\n";
  for (int k = 0; k < 4; ++k) {
    out << "  {\"file\": \"" << ndx[k].file << "\", \"expression\": \"" << ndx[k].expr
        << "\", \"numeric\": " << (ndx[k].type == 'C' ? "false" : "true")
        << ", \"key_length\": " << (ndx[k].type == 'C' ? ndx[k].length : 8) << ", \"entries\": [";
    bool first = true;
    // Entries come in the order they were added, not in key order; whoever compares them with an
    // index walk has to sort them first.
    for (auto& [key, rec] : entries[static_cast<size_t>(k)]) {
      out << (first ? "" : ", ") << "[\"" << hex(key.data(), key.size()) << "\", " << rec << "]";
      first = false;
    }
    out << "]}" << (k < 3 ? "," : "") << "\n";
  }
  out << " ]}\n";
  return out ? 0 : 1;
}

int read_table(const std::string& file) {
  TableHandle t;
  if (int r = db_open(file.c_str(), &t); r) return fail("db_open", r);
  uint16_t length;
  uint8_t m, d, y, nf;
  FieldDescriptor fd[kMaxFields];
  db_info(t, &length, &m, &d, &y, &nf, fd);
  uint32_t n;
  db_count(t, &n);
  // The year byte counts from 1900, so 95 prints as 1995.
  std::cout << "{\"count\": " << n << ", \"date\": [" << 1900 + y << ", " << int(m) << ", " << int(d)
            << "], \"data_length\": " << length << ", \"fields\": [";
  for (int i = 0; i < nf; ++i)
    std::cout << (i ? ", " : "") << "[" << json_string(fd[i].name) << ", \"" << fd[i].type << "\", "
              << int(fd[i].width) << ", " << int(fd[i].decimals) << "]";
  std::cout << "], \"records\": [\n";
  std::vector<char> img(length);
  for (uint32_t i = 1; i <= n; ++i) {
    uint8_t del;
    // A failure here leaves the JSON cut off on standard output, so the exit code has to be
    // checked before parsing.
    if (int r = db_read(t, i, img.data(), &del); r) return fail("db_read", r);
    std::cout << " {\"deleted\": " << (del ? "true" : "false") << ", \"values\": [";
    for (int k = 0; k < nf; ++k) {
      // A width fits in one byte, so 255 characters and the terminator are the most a field can
      // need.
      char value[256];
      get_field(fd[k].name, fd[k].width, value, nf, fd, img.data());
      std::cout << (k ? ", " : "") << json_string(value);
    }
    std::cout << "]}" << (i < n ? "," : "") << "\n";
  }
  std::cout << "]}\n";
  return db_close(t) == 0 ? 0 : 1;
}

int run_index(const std::string& file, const std::string& ops) {
  IndexHandle x;
  if (int r = ndx_open(file.c_str(), &x); r) return fail("ndx_open", r);
  int key_length;
  bool numeric;
  ndx_info(x, &key_length, &numeric);
  size_t kl = static_cast<size_t>(key_length);
  char key[kMaxKeyLength];
  int32_t rec;
  int r;
  // Both walks run before any operation, so they show the file as it was received.
  ndx_top(x);
  while ((r = ndx_next(x, key, &rec)) == 0) std::cout << "walk " << hex(key, kl) << " " << rec << "\n";
  // Printing the result tells a normal end mark from a walk that stopped on damage.
  std::cout << "walk-end " << r << "\n";
  ndx_bottom(x);
  while ((r = ndx_prev(x, key, &rec)) == 0) std::cout << "back " << hex(key, kl) << " " << rec << "\n";
  std::cout << "back-end " << r << "\n";
  std::ifstream in(ops);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string op, h;
    ls >> op >> h;
    std::string k = unhex(h);
    // The library reads a key of the index's length, so a shorter one is padded with zero bytes
    // and a longer one is cut.
    k.resize(kl, '\0');
    if (op == "find") {
      // Shows in the output when a search gave no record number.
      rec = -1;
      r = ndx_find(x, k.data(), &rec);
      std::cout << "find " << h << " " << r << " " << rec << "\n";
    } else if (op == "add") {
      // A missing or unreadable number stays 0, which ndx_add refuses as out of range.
      int32_t number = 0;
      ls >> number;
      std::cout << "add " << h << " " << ndx_add(x, k.data(), number) << "\n";
    }
  }
  // Results of the operations and of the close go into the text only; the exit code is 0 once the
  // index could be opened.
  std::cout << "close " << ndx_close(x) << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "write") return write_fixtures(args[1]);
  if (args.size() == 2 && args[0] == "read") return read_table(args[1]);
  if (args.size() == 3 && args[0] == "ndx") return run_index(args[1], args[2]);
  std::fprintf(stderr, "usage: interop_driver write DIR | read FILE.DBF | ndx FILE.NDX OPS\n");
  // Wrong usage gives 2, so a script can tell it from a failed run, which gives 1.
  return 2;
}
