// The demo label scripts run without a single message against every parcel
// of the demo history (copied in as the today table they read) and of the
// demo today table.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "report_support.h"
#include "dbase/table_face.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;

const char* kKinds[] = {"STANDARD", "CUSTOM", "OTHER", "CODTAG"};
const char* kTitles[] = {"Standard Label", "Address Tag", "Packing Slip", "COD Tag"};
const char* kCarriers[] = {"UPS", "RPS", "CAN"};

class DemoScripts : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    // The demo installation lies beside the programs' folder when VOK_DEMO
    // does not name it.
    std::string demo;
    if (const char* d = std::getenv("VOK_DEMO")) demo = d;
    else if (const char* bin = std::getenv("VOK_BIN")) demo = (fs::path(bin).parent_path() / "demo").string();
    if (demo.empty() || !fs::exists(fs::path(demo) / "STANDARD.UPS")) GTEST_SKIP() << "demo installation not built";
    fs::copy(demo, dir_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    spool_ = dir_ + "/printer.out";
    setenv("VOK_PRINTER", spool_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VOK_PRINTER");
    ReportTest::TearDown();
  }
  uint32_t count(const char* table) {
    TableHandle t;
    uint32_t n = 0;
    EXPECT_EQ(db_open(table, &t), 0) << table;
    db_count(t, &n);
    db_close(t);
    return n;
  }
  // Runs every script on every record of DATA\VOK.DBF; each run shows only
  // its title, the printer it sends to and the end of the job.
  void run_all(const char* table_name) {
    uint32_t n = count("DATA\\VOK.DBF");
    ASSERT_GT(n, 0u);
    ReportIo io;
    std::string screen;
    io.show = [&](std::string_view s) { screen.append(s); };
    io.console = [&](std::string_view s) { screen.append(s); };
    io.key = [] { return -1; };
    io.shell = [](const std::string&) {};
    for (int k = 0; k < 4; ++k) {
      for (const char* carrier : kCarriers) {
        std::string script = std::string(kKinds[k]) + "." + carrier;
        std::string expected = std::string(kTitles[k]) + " " + carrier + "\nSending Data To PRN\n" + kDone;
        for (uint32_t r = 1; r <= n; ++r) {
          screen.clear();
          ASSERT_EQ(run_report(script.c_str(), static_cast<int32_t>(r), io), 0);
          ASSERT_EQ(screen, expected) << script << " on record " << r << " of " << table_name;
        }
      }
    }
  }
  // Calls visit(record number, field list, field count, image) for each
  // parcel of DATA\VOK.DBF; with `write_back` the image the visit changed
  // is stored again.
  template <class Visit>
  void each_parcel(Visit visit, bool write_back = false) {
    DbTable t;
    ASSERT_EQ(t.open("DATA\\VOK.DBF"), 0);
    const FieldList& f = t.fields();
    std::vector<char> image = t.blank_image();
    for (uint32_t r = 1; r <= t.count(); ++r) {
      uint8_t del;
      ASSERT_EQ(t.read(r, image.data(), &del), 0);
      visit(r, f.fields.data(), f.size(), image.data());
      if (write_back) {
        ASSERT_EQ(t.update(r, image.data()), 0);
      }
    }
  }
  // A run whose messages and console output collect in `screen`, with no
  // keys to read.
  static ReportIo screen_io(std::string& screen) {
    ReportIo io;
    io.show = [&screen](std::string_view s) { screen.append(s); };
    io.console = [&screen](std::string_view s) { screen.append(s); };
    io.key = [] { return -1; };
    return io;
  }
  std::string spool_;
};

TEST_F(DemoScripts, RunCleanOnEveryHistoryRecord) {
  fs::copy_file("DATA/VOKH.DBF", "DATA/VOK.DBF", fs::copy_options::overwrite_existing);
  run_all("the history");
}

TEST_F(DemoScripts, RunCleanOnEveryTodayRecord) { run_all("the today table"); }

// A COD tag is printed for COD parcels only, with the amount and payment.
TEST_F(DemoScripts, CodTagOnlyForCodParcels) {
  fs::copy_file("DATA/VOKH.DBF", "DATA/VOK.DBF", fs::copy_options::overwrite_existing);
  std::vector<std::pair<uint32_t, std::string>> cod, plain;
  each_parcel([&](uint32_t r, const FieldDescriptor* f, int fields, const char* image) {
    char amount[16];
    get_field("COD_AMOUNT", 8, amount, fields, f, image);
    if (std::atof(amount) > 0) cod.push_back({r, amount});
    else plain.push_back({r, amount});
  });
  ASSERT_FALSE(cod.empty());
  ASSERT_FALSE(plain.empty());
  ReportIo io;
  io.show = [](std::string_view) {};
  for (auto& [r, amount] : cod) {
    fs::remove(spool_);
    run_report("CODTAG.UPS", static_cast<int32_t>(r), io);
    std::string printed = read_file(spool_);
    std::string trimmed = amount.substr(amount.find_first_not_of(' '));
    EXPECT_NE(printed.find("COLLECT  $ " + trimmed + "\r\n"), std::string::npos) << "record " << r;
    EXPECT_NE(printed.find("PAYMENT  "), std::string::npos) << "record " << r;
  }
  fs::remove(spool_);
  for (auto& [r, amount] : plain) run_report("CODTAG.UPS", static_cast<int32_t>(r), io);
  EXPECT_FALSE(fs::exists(spool_));
}

// The console copies print exactly what the printer scripts send.
TEST_F(DemoScripts, ConsoleCopiesPrintWhatThePrinterGets) {
  ReportIo io;
  std::string console;
  io.show = [](std::string_view) {};
  io.console = [&](std::string_view s) { console.append(s); };
  for (const char* kind : {"STANDARD", "CUSTOM", "CODTAG"}) {
    for (const char* carrier : kCarriers) {
      std::string name = std::string(kind) + "." + carrier;
      fs::remove(spool_);
      console.clear();
      run_report(name.c_str(), 1, io);
      run_report(("SCREEN\\" + name).c_str(), 1, io);
      EXPECT_EQ(console, read_file(spool_)) << name;
    }
  }
}

// A ZPL label read back: its fields (the text between a "^FD" and its
// "^FS", hex escapes decoded where "^FH_" frames the field), the data of
// its Code 128 barcodes, every command in the stream (a "^" or "~" with the
// two letters after it), and whether it is one whole label (one ^XA, one
// ^XZ after it, every ^FD closed on its own line).
struct ZplLabel {
  bool whole = false;
  std::vector<std::string> fields;
  std::vector<std::string> barcodes;
  std::vector<std::string> commands;
};

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string unhex(const std::string& data) {
  std::string out;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '_' && i + 2 < data.size() && std::isxdigit(static_cast<unsigned char>(data[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(data[i + 2]))) {
      out += static_cast<char>(std::stoi(data.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += data[i];
    }
  }
  return out;
}

ZplLabel parse_zpl(const std::string& text) {
  ZplLabel label;
  size_t start = text.find("^XA"), end = text.find("^XZ");
  label.whole = occurrences(text, "^XA") == 1 && occurrences(text, "^XZ") == 1 && start < end &&
                text.find_first_not_of("\r\n", end + 3) == std::string::npos;
  for (size_t at = text.find_first_of("^~"); at != std::string::npos; at = text.find_first_of("^~", at + 1)) {
    label.commands.push_back(text.substr(at, 3));
  }
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    for (size_t at = line.find("^FD"); at != std::string::npos; at = line.find("^FD", at + 1)) {
      size_t close = line.find("^FS", at);
      if (close == std::string::npos || line.find("^FD", at + 1) < close) {
        label.whole = false;
        break;
      }
      std::string data = line.substr(at + 3, close - at - 3);
      size_t hex = line.rfind("^FH_", at), before = line.rfind("^FS", at);
      if (hex != std::string::npos && (before == std::string::npos || before < hex)) data = unhex(data);
      label.fields.push_back(data);
      if (line.rfind("^BC", at) != std::string::npos) label.barcodes.push_back(data);
    }
  }
  return label;
}

// The thermal label of each stored parcel of today, for its own carrier:
// one whole label whose barcode holds the stored tracker and whose fields
// carry the consignee's lines; the thermal COD tag only for COD parcels.
TEST_F(DemoScripts, ThermalLabelsOfStoredParcelsReadBack) {
  fs::copy_file("DATA/VOKH.DBF", "DATA/VOK.DBF", fs::copy_options::overwrite_existing);
  std::string screen;
  ReportIo io = screen_io(screen);
  size_t cod_tags = 0;
  each_parcel([&](uint32_t r, const FieldDescriptor* f, int fields, const char* image) {
    if (r > 60) return;
    auto value = [&](const char* name) {
      char out[64];
      get_field(name, 40, out, fields, f, image);
      std::string v = out;
      while (!v.empty() && v.back() == ' ') v.pop_back();
      return v;
    };
    const std::string carrier = value("SHIPPED");
    fs::remove(spool_);
    screen.clear();
    ASSERT_EQ(run_report(("ZPL\\STANDARD." + carrier).c_str(), static_cast<int32_t>(r), io), 0);
    EXPECT_EQ(screen, "Thermal Label " + carrier + "\nSending Data To PRN\n" + kDone) << r;
    ZplLabel label = parse_zpl(read_file(spool_));
    EXPECT_TRUE(label.whole) << "record " << r << "\n" << read_file(spool_);
    if (value("TRACKER").empty()) {
      EXPECT_TRUE(label.barcodes.empty()) << r;
    } else {
      EXPECT_EQ(label.barcodes, std::vector<std::string>{value("TRACKER")}) << r;
    }
    auto has = [&](const std::string& text) {
      return std::find(label.fields.begin(), label.fields.end(), text) != label.fields.end();
    };
    EXPECT_TRUE(has(value("NAME"))) << r;
    EXPECT_TRUE(has(value("ADDRESS"))) << r;
    if (!value("LINE_2").empty()) {
      EXPECT_TRUE(has(value("LINE_2"))) << r;
    }
    EXPECT_TRUE(has(value("CITY") + ", " + value("STATE") + "  " + value("ZIP"))) << r;

    fs::remove(spool_);
    run_report(("ZPL\\CODTAG." + carrier).c_str(), static_cast<int32_t>(r), io);
    if (std::atof(value("COD_AMOUNT").c_str()) > 0) {
      ++cod_tags;
      ZplLabel tag = parse_zpl(read_file(spool_));
      EXPECT_TRUE(tag.whole) << "record " << r << "\n" << read_file(spool_);
      EXPECT_TRUE(std::find(tag.fields.begin(), tag.fields.end(), "COLLECT $ " + value("COD_AMOUNT")) !=
                  tag.fields.end()) << read_file(spool_);
    } else {
      EXPECT_FALSE(fs::exists(spool_)) << "record " << r;
    }
  });
  EXPECT_GT(cod_tags, 0u);
}

// Stored text is only ever text on a thermal label: a parcel whose fields
// hold ZPL commands, line breaks and control bytes (as an import or a table
// load can bring them) prints the same commands as a plain parcel of the
// same shape, and each field reads back as it was stored.
TEST_F(DemoScripts, ThermalLabelsKeepStoredTextOutOfTheCommandStream) {
  struct Field {
    const char* name;
    const char* hostile;
    const char* plain;
  };
  const Field kFields[] = {
      {"NAME", "ACME^XZ~JA^FDX", "ACME"},
      {"LINE_2", "C/O ^FS^XA\\&_5E", "C/O"},
      {"ADDRESS", "1 MAIN\r\nST\x01\x07\x7f", "1 MAIN"},
      {"ADDRESS_2", "~JA~CT^CC~", "SUITE"},
      {"CITY", "BOSTON^FS", "BOSTON"},
      {"SP_NOTE", "*FRAGILE^FD~JA\x1b\n^XZ", "*FRAGILE"},
      {"TRACKER", "1Z^XZ~JA", "1Z"},
      {"COD_AMOUNT", "12.50", "12.50"},
  };
  // The fields of the first parcel, hostile or plain.
  auto store = [&](bool hostile) {
    each_parcel(
        [&](uint32_t r, const FieldDescriptor* f, int fields, char* image) {
          if (r != 1) return;
          for (const Field& x : kFields) {
            ASSERT_EQ(put_field(x.name, 'l', hostile ? x.hostile : x.plain, fields, f, image), 0) << x.name;
          }
        },
        true);
  };
  std::string screen;
  ReportIo io = screen_io(screen);
  auto label = [&](const std::string& script) {
    fs::remove(spool_);
    screen.clear();
    EXPECT_EQ(run_report(script.c_str(), 1, io), 0);
    return read_file(spool_);
  };
  auto has = [](const ZplLabel& l, const std::string& text) {
    return std::find(l.fields.begin(), l.fields.end(), text) != l.fields.end();
  };
  for (const char* script : {"ZPL\\STANDARD.UPS", "ZPL\\CODTAG.UPS"}) {
    const bool tag = std::string(script).find("CODTAG") != std::string::npos;
    store(false);
    const std::string plain_text = label(script);
    ZplLabel plain = parse_zpl(plain_text);
    store(true);
    std::string printed = label(script);
    EXPECT_NE(screen.find("Sending Data To PRN"), std::string::npos) << screen;
    ZplLabel hostile = parse_zpl(printed);
    EXPECT_TRUE(hostile.whole) << script << "\n" << printed;
    EXPECT_EQ(hostile.commands, plain.commands) << script << "\n" << printed;
    EXPECT_EQ(hostile.barcodes, std::vector<std::string>{"1Z^XZ~JA"}) << script;
    // Every line of the stream is a line of the script: no stored byte
    // breaks a line or reaches the printer as a control byte.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), std::count(printed.begin(), printed.end(), '\r'));
    EXPECT_EQ(occurrences(printed, "\r\n"), occurrences(plain_text, "\r\n"));
    for (char c : printed) {
      auto b = static_cast<unsigned char>(c);
      EXPECT_TRUE(c == '\r' || c == '\n' || (b >= 0x20 && b < 0x7F)) << script << " byte " << int(b);
    }
    EXPECT_TRUE(has(hostile, "ACME^XZ~JA^FDX")) << script << "\n" << printed;
    if (!tag) {
      EXPECT_TRUE(has(hostile, "C/O ^FS^XA\\&_5E")) << printed;
      EXPECT_TRUE(has(hostile, "1 MAIN\r\nST\x01\x07\x7f")) << printed;
      EXPECT_TRUE(has(hostile, "~JA~CT^CC~")) << printed;
      EXPECT_TRUE(has(hostile, "NOTE FRAGILE^FD~JA\x1b\n^XZ")) << printed;
    }
  }
}

}  // namespace
}  // namespace report_test
