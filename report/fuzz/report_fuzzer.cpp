// libFuzzer target: arbitrary bytes as a report script, run against a small
// parcel table and a carrier table in a private temporary directory.
//
// Path separators and drive colons are replaced before the run, so every
// file a script names ("SET PRINTER", "ORGANIZE", "SET DATA") stays inside
// that directory; "RUN DOS" runs nothing and the keyboard is an empty stream.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dbase/dbase.h"
#include "report/report.h"

namespace {

struct Column {
  const char* name;
  char type;
  int width;
  int decimals;
};

void make_table(const char* name, const std::vector<Column>& cols,
                const std::vector<std::vector<std::pair<const char*, const char*>>>& rows) {
  std::vector<FieldDescriptor> f(cols.size());
  int length = 0;
  for (size_t i = 0; i < cols.size(); ++i) {
    std::strncpy(f[i].name, cols[i].name, 10);
    f[i].type = cols[i].type;
    f[i].width = static_cast<uint8_t>(cols[i].width);
    f[i].decimals = static_cast<uint8_t>(cols[i].decimals);
    length += cols[i].width;
  }
  db_create(name, static_cast<int>(f.size()), f.data());
  TableHandle t;
  if (db_open(name, &t) != 0) return;
  uint32_t n = 0;
  for (const auto& row : rows) {
    std::string image(static_cast<size_t>(length), ' ');
    for (const auto& [field, value] : row) put_field(field, 'l', value, static_cast<int>(f.size()), f.data(), image.data());
    db_append(t, ++n, image.data());
  }
  if (n >= 2) db_delete(t, 2);
  db_close(t);
}

std::string read_bytes(const char* name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string g_dir;
std::string g_home;  // the fuzzer's own directory, where its corpus paths start
std::map<std::string, std::string> g_fixture;  // file name -> bytes

void setup() {
  char tmpl[] = "/tmp/vok_report_fuzzXXXXXX";
  if (!mkdtemp(tmpl)) abort();
  g_dir = tmpl;
  g_home = std::filesystem::current_path().string();
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  });
  if (chdir(g_dir.c_str()) != 0) abort();
  setenv("COMSPEC", "/bin/true", 1);
  setenv("VOK_PRINTER", (g_dir + "/printer.out").c_str(), 1);
  make_table("VOK.DBF",
             {{"INVOICE", 'C', 13, 0}, {"NAME", 'C', 30, 0}, {"CITY", 'C', 20, 0}, {"ZIP", 'C', 10, 0},
              {"SP_NOTE", 'C', 30, 0}, {"COD_AMOUNT", 'N', 8, 2}, {"COD_TYPE", 'C', 1, 0}, {"VALUE", 'N', 5, 0},
              {"WEIGHT", 'N', 3, 0}, {"MANIF_DATE", 'D', 8, 0}, {"FLAG", 'L', 1, 0}},
             {{{"INVOICE", "A1"}, {"NAME", "SMITH"}, {"CITY", "BOSTON"}, {"ZIP", "02134"}, {"SP_NOTE", "*FRAGILE"},
               {"COD_AMOUNT", "12.5"}, {"VALUE", "150"}, {"WEIGHT", "3"}, {"MANIF_DATE", "19880704"}},
              {{"INVOICE", "A2"}, {"NAME", "JONES"}, {"SP_NOTE", "NOTE"}, {"WEIGHT", "1"}}});
  make_table("VOKCAR.DBF",
             {{"SHIPPED", 'C', 3, 0}, {"SNUMBER", 'C', 10, 0}, {"SNAME", 'C', 32, 0}, {"SADDRESS", 'C', 32, 0},
              {"SCITY", 'C', 22, 0}, {"SSTATE", 'C', 2, 0}, {"SZIP", 'C', 10, 0}},
             {{{"SHIPPED", "UPS"}, {"SNAME", "ACME"}, {"SZIP", "12345"}}});
  ndx_create("VOKCAR.NDX", "SHIPPED", 3, 'C');
  IndexHandle x;
  if (ndx_open("VOKCAR.NDX", &x) == 0) {
    ndx_add(x, "UPS", 1);
    ndx_close(x);
  }
  ndx_create("VOK.NDX", "INVOICE", 13, 'C');
  for (const char* name : {"VOK.DBF", "VOKCAR.DBF", "VOKCAR.NDX", "VOK.NDX"}) g_fixture[name] = read_bytes(name);
  // The label scripts name the today table in the data folder, DATA\VOK.DBF,
  // which reaches the run as DATA_VOK.DBF.
  g_fixture["DATA_VOK.DBF"] = g_fixture["VOK.DBF"];
  if (chdir(g_home.c_str()) != 0) abort();
}

// Puts the directory back as setup left it: fixtures rewritten, all else gone.
void reset_directory() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(g_dir, ec)) {
    std::filesystem::remove_all(entry.path(), ec);
  }
  for (const auto& [name, bytes] : g_fixture) {
    std::ofstream out(g_dir + "/" + name, std::ios::binary);
    out << bytes;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setup(), true);
  (void)ready;
  if (size > kScriptMax + 64) return 0;
  reset_directory();
  // The last byte picks the record number (0 to 3, so missing records occur;
  // a script ending in "}" runs on record 1).
  int32_t record = size > 0 ? data[size - 1] % 4 : 1;
  std::string script(reinterpret_cast<const char*>(data), size);
  for (char& c : script) {
    if (c == '/' || c == '\\' || c == ':') c = '_';
  }
  {
    std::ofstream out(g_dir + "/FUZZ.RPT", std::ios::binary);
    out << script;
  }
  ReportIo io;
  io.show = [](std::string_view) {};
  io.console = [](std::string_view) {};
  io.key = []() { return -1; };
  io.shell = [](const std::string&) {};
  io.work_limit = 2'000'000;
  if (chdir(g_dir.c_str()) != 0) abort();
  run_report("FUZZ.RPT", record, io);
  if (chdir(g_home.c_str()) != 0) abort();
  return 0;
}
