// Reads the demo installation back: every table opens, every index holds
// exactly its table's keys, the rating tables fit the program's buffers and
// agree with one another, and the data is rich enough to try every screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <span>
#include <string_view>

#include "dbase/dbase.h"
#include "parcels/records.h"
#include "tracking/tracking.h"
#include "tools/vokdb/tests/run_tool.h"

namespace fs = std::filesystem;

namespace {

// The installation beside build/bin when the test environment does not name it.
fs::path demo() {
  // VOK_DEMO wins over VOK_BIN, and with neither set the path is relative to the current
  // directory. VOK_BIN names the folder of the programs, so "/w/build/bin" gives "/w/build/demo".
  if (const char* d = std::getenv("VOK_DEMO")) return fs::path(d);
  if (const char* b = std::getenv("VOK_BIN")) return fs::path(b).parent_path() / "demo";
  return fs::path("demo");
}

// One table read completely into memory.
struct Table {
  // load() first sizes this for kMaxFields and then cuts it to the number of fields db_info
  // reports, so its size is the field count that get() hands to get_field.
  std::vector<FieldDescriptor> fields;
  uint16_t length = 0;
  // Each image starts with the first field at index 0, and tests that take substr of an image rely
  // on this. Record 1 of the file is element 0 here, which is why failure messages print i + 1.
  std::vector<std::string> records;
  // Runs parallel to records: element i tells whether records[i] carries the deletion mark.
  // Deleted records stay in both vectors, so the tests count and check them too.
  std::vector<bool> voided;

  // The record index is not checked, so callers first make sure that the table has that record.
  // The default of 253 characters leaves room in the 256-byte buffer for the ending NUL.
  std::string get(size_t record, const char* name, int max = 253) const {
    char out[256];
    get_field(name, max, out, static_cast<int>(fields.size()), fields.data(), records[record].data());
    return out;
  }
  // Gives a pointer into fields, or null when the name is absent; the comparison is
  // case-sensitive. The pointer is good only while the table lives and its field list is
  // unchanged.
  const FieldDescriptor* field(const char* name) const {
    for (const auto& f : fields)
      if (std::strcmp(f.name, name) == 0) return &f;
    return nullptr;
  }
};

// Takes a path relative to the installation. A table that does not open counts as a test failure,
// yet the function still returns, with an empty Table. Callers that index records therefore assert
// on their number first.
Table load(const std::string& relative) {
  Table t;
  std::string path = (demo() / relative).string();
  TableHandle h;
  int r = db_open(path.c_str(), &h);
  EXPECT_EQ(r, DB_OK) << relative;
  if (r != DB_OK) return t;
  uint8_t m, d, y, n = 0;
  // The vector must have its full size before the call, because db_info writes through the bare
  // pointer. Only afterwards is the real count in n known and the surplus cut off.
  t.fields.resize(kMaxFields);
  EXPECT_EQ(db_info(h, &t.length, &m, &d, &y, &n, t.fields.data()), DB_OK);
  t.fields.resize(n);
  uint32_t count = 0;
  EXPECT_EQ(db_count(h, &count), DB_OK);
  // Record numbers of the database library start at 1, so the loop runs up to and including count.
  // An empty table gives no pass at all.
  for (uint32_t i = 1; i <= count; ++i) {
    std::string image(t.length + 1u, ' ');
    uint8_t del = 0;
    EXPECT_EQ(db_read(h, i, image.data(), &del), DB_OK) << relative << " record " << i;
    t.records.push_back(image);
    t.voided.push_back(del != 0);
  }
  EXPECT_EQ(db_close(h), DB_OK);
  return t;
}

// Removes blanks only, at both ends: "  R5" becomes "R5". For a text of nothing but blanks the
// first erase empties it; in the second, npos + 1 wraps to 0, which erases nothing more from the
// empty string.
std::string trim(std::string s) {
  s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

const char* kCarriers[] = {"UPS", "RPS", "CAN"};

// Shared base of the tests that read a finished installation. The two drive variables are removed
// once, before the first of these tests, so that the paths handed to db_open are not taken as DOS
// drive paths. SetUp then runs before each test and skips it when there is no installation to
// read.
class Demo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // File names here are paths of this machine.
    ::unsetenv("VOK_DRIVE");
    ::unsetenv("VOK_DRIVE_C");
  }
  void SetUp() override {
    // VOKSYS.DBF stands for the whole installation here. A skip in SetUp also keeps the test body
    // from running, so the tests may take the folder as present.
    if (!fs::exists(demo() / "VOKSYS.DBF")) GTEST_SKIP() << "no demo installation at " << demo() << " (make demo)";
  }
};

TEST_F(Demo, EveryTableOpensAndEveryRecordReads) {
  int tables = 0;
  for (const fs::path& dir : {demo(), demo() / "DATA"}) {
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().extension() != ".DBF") continue;
      SCOPED_TRACE(e.path().string());
      // load() puts demo() in front of its argument, so the path found by the iterator is first
      // made relative again.
      Table t = load(fs::relative(e.path(), demo()).string());
      EXPECT_FALSE(t.fields.empty());
      ++tables;
    }
  }
  // Settings, two templates, carriers, ZIP-carrier, three tables and a
  // services table for two of the carriers, customers, history and today.
  EXPECT_GE(tables, 4 + 1 + 3 * 3 + 2 + 3);
}

// Every index of the installation, with the key it is built on.
TEST_F(Demo, EveryIndexHoldsExactlyItsTablesKeys) {
  // Maps an index file to its table and the key expression it must be built on. Names are relative
  // to the installation and use forward slashes, because they are compared with the relative paths
  // found on disk and passed to vokdb running in that folder.
  std::map<std::string, std::pair<std::string, std::string>> expected = {
      {"VOKCAR.NDX", {"VOKCAR.DBF", "SHIPPED"}},
      {"VOKZC.NDX", {"VOKZC.DBF", "ZIP_PREFIX"}},
      {"DATA/VOKC.NDX", {"DATA/VOKC.DBF", "CUSTID"}},
      {"DATA/VOK.NDX", {"DATA/VOK.DBF", "INVOICE"}},
      {"DATA/VOKHID.NDX", {"DATA/VOKH.DBF", "CUSTID"}},
      {"DATA/VOKHNME.NDX", {"DATA/VOKH.DBF", "NAME"}},
      {"DATA/VOKHZIP.NDX", {"DATA/VOKH.DBF", "ZIP"}},
      {"DATA/VOKHINV.NDX", {"DATA/VOKH.DBF", "INVOICE"}},
      {"DATA/VOKHDTE.NDX", {"DATA/VOKH.DBF", "MANIF_DATE"}},
  };
  for (std::string c : kCarriers) {
    expected[c + "ZZ.NDX"] = {c + "ZZ.DBF", "ZIP_PREFIX"};
    expected[c + "ZONE.NDX"] = {c + "ZONE.DBF", "ZONE"};
    // This key joins two fields, the zone in 4 places and the weight in 3, so a search key for
    // this index is 7 characters long. The look-up test below builds it in that form.
    expected[c + "ZP.NDX"] = {c + "ZP.DBF", "ZONE+WEIGHT"};
  }
  // No index of the installation goes unchecked.
  for (const fs::path& dir : {demo(), demo() / "DATA"})
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".NDX") {
        // Catches an index that was added to the installation but not to the map. The loop after
        // it covers the other direction, a listed index that is missing on disk.
        EXPECT_TRUE(expected.count(fs::relative(e.path(), demo()).string())) << e.path();
      }
  for (const auto& [index, source] : expected) {
    SCOPED_TRACE(index);
    ASSERT_TRUE(fs::exists(demo() / index));
    ToolResult r = run_tool("vokdb", {"keys", index, "--check", source.first, source.second}, demo());
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  }
}

TEST_F(Demo, SettingsColourFileAndTemplates) {
  std::string muf = slurp(demo() / "VOK.MUF");
  ASSERT_EQ(muf.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(muf[1]), 0x1F);

  Table sys = load("VOKSYS.DBF");
  ASSERT_GE(sys.records.size(), 1u);
  EXPECT_EQ(sys.get(0, "D_CARRIER", 3), "UPS");
  EXPECT_EQ(sys.get(0, "WEIGHT", 3), "0");
  EXPECT_EQ(sys.get(0, "OVERSIZE", 1), "N");
  std::string data_dir = trim(sys.get(0, "DATA_DIR", 40));
  ASSERT_FALSE(data_dir.empty());
  // The setting is stored with DOS separators; they are turned round so that the path library of
  // this machine sees the folder levels.
  std::replace(data_dir.begin(), data_dir.end(), '\\', '/');
  EXPECT_TRUE(fs::is_directory(demo() / data_dir)) << "DATA_DIR is a folder inside the installation";

  // The templates hold the fields of the program's record layouts.
  auto check = [](const Table& t, std::span<const RecordField> layout) {
    for (const RecordField& w : layout) {
      const FieldDescriptor* f = t.field(w.name);
      // Inside a lambda this assertion leaves only the lambda, not the test, and it needs the
      // lambda to return void. It must come before the lines that read through f. Fields that the
      // template has beyond the layout are not looked at.
      ASSERT_NE(f, nullptr) << w.name;
      EXPECT_EQ(f->type, w.type) << w.name;
      // Five amounts of at most 999.99 add up to 4999.95, which takes 7 characters, one more than
      // a single amount.
      if (std::string_view(w.name) == "T_CHARGES" || std::string_view(w.name) == "T_COST") {
        // Totals hold any sum of five amounts of 6 characters.
        EXPECT_GE(f->width, 7) << w.name;
      } else {
        EXPECT_EQ(f->width, w.width) << w.name;
      }
      EXPECT_EQ(f->decimals, w.decimals) << w.name;
    }
  };
  Table vokstr = load("VOKSTR.DBF"), vokcstr = load("VOKCSTR.DBF");
  check(vokstr, ParcelRecord::fields);
  check(vokcstr, CustomerRecord::fields);
  EXPECT_TRUE(vokstr.records.empty() && vokcstr.records.empty()) << "templates are empty tables";
  EXPECT_LE(vokstr.length, 500) << "a parcel fits the 500-byte record image";

  // The data tables have exactly the structure of their templates, as the
  // program's own copies of the templates would.
  auto same = [](const Table& a, const Table& b) {
    // An assertion rather than an expectation, because the loop indexes both lists by the size of
    // the first. Position matters as well: the same fields in another order fail.
    ASSERT_EQ(a.fields.size(), b.fields.size());
    for (size_t i = 0; i < a.fields.size(); ++i) {
      EXPECT_STREQ(a.fields[i].name, b.fields[i].name);
      EXPECT_EQ(a.fields[i].width, b.fields[i].width);
      EXPECT_EQ(a.fields[i].type, b.fields[i].type);
    }
  };
  same(load("DATA/VOKH.DBF"), vokstr);
  same(load("DATA/VOK.DBF"), vokstr);
  same(load("DATA/VOKC.DBF"), vokcstr);
}

// A rating table of one carrier, keyed for look-ups.
struct Rating {
  // The maps below hold record numbers into zone and zp, not pointers, so they stay right when the
  // whole struct is returned or moved into another map.
  Table zz, zone, zp, car;
  // The two maps spell a zone differently. This one is keyed by the raw 4 bytes, such as "  R5",
  // while prices is keyed by the text get() returns, which callers match with trim(zone), such as
  // "R5" with weight 12.
  std::map<std::string, size_t> zones;                   // right-justified zone -> record
  std::map<std::pair<std::string, int>, size_t> prices;  // (zone, weight) -> record
};

Rating rating(const std::string& code) {
  Rating r;
  r.zz = load(code + "ZZ.DBF");
  r.zone = load(code + "ZONE.DBF");
  r.zp = load(code + "ZP.DBF");
  // The zone is the first field of the record, so its 4 bytes are cut straight from the image with
  // their leading blanks kept. Should a zone occur twice, the later record takes the place of the
  // earlier one.
  for (size_t i = 0; i < r.zone.records.size(); ++i) r.zones[r.zone.records[i].substr(0, 4)] = i;
  for (size_t i = 0; i < r.zp.records.size(); ++i)
    r.prices[{r.zp.get(i, "ZONE", 4), std::atoi(r.zp.get(i, "WEIGHT", 3).c_str())}] = i;
  return r;
}

// An empty or non-numeric field counts as 0. Strict comparisons between two amounts therefore also
// fail when both fields are blank.
double amount(const Table& t, size_t i, const char* f) { return std::atof(t.get(i, f, 8).c_str()); }

TEST_F(Demo, CarrierRecordsAndTheirRatingTablesFitTheBuffers) {
  Table car = load("VOKCAR.DBF");
  EXPECT_LE(car.length, 300);
  ASSERT_EQ(car.records.size(), 3u);
  std::set<std::string> codes;
  for (size_t i = 0; i < car.records.size(); ++i) {
    codes.insert(car.get(i, "SHIPPED", 3));
    EXPECT_EQ(car.get(i, "SSTATE", 2).size(), 2u);
    EXPECT_FALSE(car.get(i, "SNUMBER", 10).empty());
    EXPECT_LT(amount(car, i, "COD_COST"), amount(car, i, "COD_CHARGE"));
    EXPECT_LT(amount(car, i, "DV_COST"), amount(car, i, "DV_CHARGE"));
  }
  // With exactly three records asserted above, equality of the sets also means that no carrier
  // appears twice.
  EXPECT_EQ(codes, (std::set<std::string>{"UPS", "RPS", "CAN"}));
  for (std::string code : kCarriers) {
    SCOPED_TRACE(code);
    Rating r = rating(code);
    EXPECT_LE(r.zone.length, 36);
    EXPECT_LE(r.zp.length, 36);
    // Zones 2 to 8 in their plain, residential and GroundTrac forms.
    for (const char* form : {"", "R", "T", "RT"})
      for (int z = 2; z <= 8; ++z) {
        // The longest form gives three characters, such as "RT5", so the padding count on the next
        // line stays positive: "RT5" becomes " RT5" and "5" becomes "   5". Four forms of seven
        // zones make 28 zones for each carrier.
        std::string zone = form + std::to_string(z);
        EXPECT_TRUE(r.zones.count(std::string(4 - zone.size(), ' ') + zone)) << zone;
      }
  }
}

TEST_F(Demo, ZipZonesExistAndEveryZoneIsPricedUpToItsLimit) {
  Table car = load("VOKCAR.DBF");
  // These gather over the zones of the three carriers, so one zone without the service anywhere is
  // enough. They ensure that the demo has a case in which COD or declared value is refused.
  bool some_zone_without_cod = false, some_zone_without_dv = false;
  for (size_t c = 0; c < car.records.size(); ++c) {
    std::string code = car.get(c, "SHIPPED", 3);
    SCOPED_TRACE(code);
    Rating r = rating(code);
    std::set<std::string> prefixes;
    for (size_t i = 0; i < r.zz.records.size(); ++i) {
      prefixes.insert(r.zz.get(i, "ZIP_PREFIX", 3));
      // Here the prefix takes bytes 0 to 2 and the zone bytes 3 to 6. Reading the raw bytes keeps
      // the padding that the keys of r.zones have.
      std::string zone = r.zz.records[i].substr(3, 4);
      EXPECT_TRUE(r.zones.count(zone)) << "prefix " << r.zz.get(i, "ZIP_PREFIX", 3) << " zone " << zone;
    }
    for (int p = 0; p < 1000; ++p) {
      char key[4];
      std::snprintf(key, sizeof key, "%03d", p);
      EXPECT_TRUE(prefixes.count(key)) << key;
    }
    if (code == "CAN") {
      EXPECT_TRUE(prefixes.count("K1A") && prefixes.count("V6B") && prefixes.count("H3B"));
    }
    // Parcels to the shipper's own ZIP area get intrastate prices and limits.
    std::string home = car.get(c, "SZIP", 3);
    // Stays false when no record has the shipper's prefix, so a missing home ZIP fails below just
    // as wrong intrastate data does.
    bool home_intrastate = false;
    for (size_t i = 0; i < r.zz.records.size(); ++i) {
      if (r.zz.get(i, "ZIP_PREFIX", 3) != home) continue;
      std::string zone = r.zz.records[i].substr(3, 4);
      auto z = r.zones.find(zone);
      auto first = r.prices.find({trim(zone), 1});
      ASSERT_TRUE(z != r.zones.end() && first != r.prices.end()) << zone;
      // Three things must hold together: the zone allows intrastate service, its two weight limits
      // differ, and at one pound the intrastate price is lower. Without a difference in limit and
      // price, the demo could not show which of the two rules was applied.
      home_intrastate = r.zone.get(z->second, "INTRASTATE", 1) == "Y" &&
                        r.zone.get(z->second, "MAXINTRA", 3) != r.zone.get(z->second, "MAXINTER", 3) &&
                        amount(r.zp, first->second, "IPRICE") < amount(r.zp, first->second, "PRICE");
    }
    EXPECT_TRUE(home_intrastate) << "the zone of the shipper's ZIP " << home;
    for (size_t i = 0; i < r.zone.records.size(); ++i) {
      std::string zone = r.zone.records[i].substr(0, 4);
      std::string digit = zone.substr(3);
      bool intra = r.zone.get(i, "INTRASTATE", 1) == "Y";
      int inter = std::atoi(r.zone.get(i, "MAXINTER", 3).c_str());
      // Prices must reach the higher of the two limits, but the intrastate one counts only where
      // the zone has that service. With 70 between states and 100 within, the limit is 100 for "Y"
      // and 70 otherwise.
      int limit = std::max(inter, intra ? std::atoi(r.zone.get(i, "MAXINTRA", 3).c_str()) : 0);
      int oversize = std::atoi(r.zone.get(i, "OVERSIZEWT", 3).c_str());
      EXPECT_GT(limit, 0);
      EXPECT_LE(oversize, limit) << "an oversize parcel must find its price";
      some_zone_without_cod |= r.zone.get(i, "COD_OK", 1) == "N";
      some_zone_without_dv |= r.zone.get(i, "DV_OK", 1) == "N";
      // Starting from 0 makes the first comparison demand a price above zero at one pound; after
      // that each weight must cost more than the one before.
      double last = 0;
      for (int w = 1; w <= limit; ++w) {
        auto it = r.prices.find({trim(zone), w});
        ASSERT_NE(it, r.prices.end()) << "zone " << zone << " weight " << w;
        size_t p = it->second;
        double price = amount(r.zp, p, "PRICE"), cost = amount(r.zp, p, "COST");
        EXPECT_GT(price, last) << "prices rise with the weight: zone " << zone << " weight " << w;
        EXPECT_LT(cost, price);
        EXPECT_LT(amount(r.zp, p, "ICOST"), amount(r.zp, p, "IPRICE"));
        EXPECT_LE(amount(r.zp, p, "IPRICE"), price);
        last = price;
        // The next zone of the same form costs more at the same weight.
        if (digit != "8") {
          std::string next = trim(zone);
          // Raises the last digit and keeps the form, so "R5" is compared with "R6" and "5" with
          // "6". Zone 8 is left out above because it is the highest.
          next.back() = static_cast<char>(next.back() + 1);
          auto up = r.prices.find({next, w});
          // The next zone may have a lower weight limit and so no price at this weight; then there
          // is nothing to compare.
          if (up != r.prices.end()) {
            EXPECT_GT(amount(r.zp, up->second, "PRICE"), price) << next << " " << w;
          }
        }
      }
    }
  }
  EXPECT_TRUE(some_zone_without_cod);
  EXPECT_TRUE(some_zone_without_dv);
}

// One table with one of its indexes, searched the way the program's
// look-ups search: a key built from the typed or stored text.
struct Keyed {
  TableHandle t;
  IndexHandle x;
  std::vector<FieldDescriptor> fields;
  uint16_t length = 0;
  // Becomes true only when both handles are open. The destructor and find() go by it, so a failed
  // constructor leaves an object that can still be searched and destroyed.
  bool open = false;

  Keyed(const std::string& table, const std::string& index) {
    std::string tp = (demo() / table).string(), xp = (demo() / index).string();
    if (db_open(tp.c_str(), &t) != DB_OK) {
      ADD_FAILURE() << table;
      return;
    }
    if (ndx_open(xp.c_str(), &x) != DB_OK) {
      ADD_FAILURE() << index;
      // The destructor does nothing while open is false, so the table that did open has to be
      // closed here.
      db_close(t);
      return;
    }
    uint8_t m, d, y, n = 0;
    fields.resize(kMaxFields);
    db_info(t, &length, &m, &d, &y, &n, fields.data());
    fields.resize(n);
    open = true;
  }
  ~Keyed() {
    if (open) {
      ndx_close(x);
      db_close(t);
    }
  }
  // The record under `key`, or an empty string when the index lacks it.
  std::string find(const std::string& key) {
    if (!open) return "";
    std::string image(length + 1u, ' ');
    uint8_t deleted = 0;
    // The key goes over without a length, so callers must pad it to the full width of the index
    // key with right() or left(). The deletion mark is read but not looked at: a deleted record
    // still counts as found.
    if (db_read_by_key(t, x, key.data(), image.data(), &deleted) != DB_OK) return "";
    return image;
  }
  std::string get(const std::string& image, const char* name, int max) const {
    char out[256];
    get_field(name, max, out, static_cast<int>(fields.size()), fields.data(), image.data());
    return out;
  }
};

// Pads on the left and never cuts: right("R5", 4) is "  R5", and a text already 4 or longer comes
// back whole.
std::string right(const std::string& s, size_t n) { return s.size() >= n ? s : std::string(n - s.size(), ' ') + s; }
// Unlike right(), this one also cuts: left("10001", 3) is "100", while left("K1", 3) is "K1" and
// one blank.
std::string left(const std::string& s, size_t n) { return s.size() >= n ? s.substr(0, n) : s + std::string(n - s.size(), ' '); }

// The rating look-ups of parcel entry build their keys from text: the ZIP's
// first three characters, the zone right-justified in 4, the zone and the
// billable weight right-justified in 3.  Every key they build for the demo
// data must find its record through the index.
TEST_F(Demo, RatingLookUpsFindTheirRecordsThroughTheIndexes) {
  Table sys = load("VOKSYS.DBF");
  ASSERT_FALSE(sys.records.empty());
  {
    Keyed car("VOKCAR.DBF", "VOKCAR.NDX");
    // The default carrier from the settings is searched as well, so a setting that names a carrier
    // without a record is caught.
    for (std::string code : {std::string("UPS"), std::string("RPS"), std::string("CAN"), sys.get(0, "D_CARRIER", 3)}) {
      std::string rec = car.find(left(code, 3));
      ASSERT_FALSE(rec.empty()) << "carrier " << code;
      EXPECT_EQ(car.get(rec, "SHIPPED", 3), code);
    }
  }
  for (std::string code : kCarriers) {
    SCOPED_TRACE(code);
    Keyed zz(code + "ZZ.DBF", code + "ZZ.NDX"), zone(code + "ZONE.DBF", code + "ZONE.NDX"),
        zp(code + "ZP.DBF", code + "ZP.NDX");
    for (const std::string prefix : {"000", "100", "999", "K1A"}) {
      if (code != "CAN" && prefix == "K1A") continue;
      std::string rec = zz.find(prefix);
      ASSERT_FALSE(rec.empty()) << "ZIP prefix " << prefix;
      EXPECT_EQ(zz.get(rec, "ZIP_PREFIX", 3), prefix);
      std::string proposed = zz.get(rec, "ZONE", 4);
      EXPECT_FALSE(zone.find(right(proposed, 4)).empty()) << "proposed zone " << proposed;
    }
    Table zones = load(code + "ZONE.DBF");
    for (size_t i = 0; i < zones.records.size(); ++i) {
      std::string z = zones.get(i, "ZONE", 4);
      std::string rec = zone.find(right(z, 4));
      ASSERT_FALSE(rec.empty()) << "zone " << z;
      EXPECT_EQ(zone.get(rec, "ZONE", 4), z);
      // Takes the larger limit whether or not the zone has intrastate service, so the price table
      // must reach that weight in either case.
      int limit = std::max(std::atoi(zones.get(i, "MAXINTER", 3).c_str()),
                           std::atoi(zones.get(i, "MAXINTRA", 3).c_str()));
      for (int w = 1; w <= limit; ++w) {
        // For zone "R5" and 12 pounds the key is "  R5 12". The blanks matter, since the index
        // compares whole keys, and the two reads below confirm that the record found is the one
        // asked for.
        std::string price = zp.find(right(z, 4) + right(std::to_string(w), 3));
        ASSERT_FALSE(price.empty()) << "price of zone " << z << " weight " << w;
        EXPECT_EQ(zp.get(price, "ZONE", 4), z);
        EXPECT_EQ(zp.get(price, "WEIGHT", 3), std::to_string(w));
      }
    }
  }
  // The parcels on file: each one's ZIP finds a carrier and a zone, and its
  // stored zone is found in its carrier's zone table.
  Keyed zc("VOKZC.DBF", "VOKZC.NDX");
  for (const char* table : {"DATA/VOKH.DBF", "DATA/VOK.DBF"}) {
    Table parcels = load(table);
    for (size_t i = 0; i < parcels.records.size(); ++i) {
      SCOPED_TRACE(std::string(table) + " record " + std::to_string(i + 1));
      std::string zip = parcels.get(i, "ZIP", 10), code = parcels.get(i, "SHIPPED", 3);
      std::string prefix = left(zip, 3);
      // Canadian codes contain letters and the tables hold them in upper case, so "k1a" must be
      // raised to "K1A" before the search.
      for (char& c : prefix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_FALSE(zc.find(prefix).empty()) << "VOKZC lacks " << prefix;
      Keyed zz(code + "ZZ.DBF", code + "ZZ.NDX"), zone(code + "ZONE.DBF", code + "ZONE.NDX");
      std::string rec = zz.find(prefix);
      ASSERT_FALSE(rec.empty()) << code << " has no zone for " << prefix;
      std::string stored = parcels.get(i, "ZONE", 4);
      // Only the last character is compared, because the stored zone may carry a form in front: a
      // stored "R5" agrees with a proposed "5".
      EXPECT_EQ(stored.back(), zz.get(rec, "ZONE", 4).back()) << "the zone proposed for " << zip;
      EXPECT_FALSE(zone.find(right(stored, 4)).empty()) << code << " zone " << stored;
    }
  }
}

// The record fields a saved parcel gets from the entry form and saving.
TEST_F(Demo, ParcelsHoldWhatEntryAndSavingWrite) {
  TrkRules rules;
  ASSERT_EQ(trk_load(rules), kTrkOk);
  const TrkScheme* ups = trk_find_scheme(rules, "UPS");
  ASSERT_NE(ups, nullptr);
  for (const char* table : {"DATA/VOKH.DBF", "DATA/VOK.DBF"}) {
    Table parcels = load(table);
    bool today = std::string(table) == "DATA/VOK.DBF";
    for (size_t i = 0; i < parcels.records.size(); ++i) {
      SCOPED_TRACE(std::string(table) + " record " + std::to_string(i + 1));
      // WEIGHT is the typed weight rounded up to whole pounds.
      std::string actual = trim(parcels.get(i, "ACTUAL_WT", 6));
      char* end = nullptr;
      double typed = std::strtod(actual.c_str(), &end);
      // strtod stops at the first character it cannot use, so an end pointer at the NUL shows that
      // the whole text is a number.
      EXPECT_TRUE(!actual.empty() && *end == '\0') << "ACTUAL_WT \"" << actual << "\"";
      // Adding 0.9999 before cutting the fraction off rounds up: 2.50 becomes 3.4999 and gives 3,
      // while a whole 3 becomes 3.9999 and stays 3.
      EXPECT_EQ(std::atoi(parcels.get(i, "WEIGHT", 3).c_str()), static_cast<int>(typed + 0.9999)) << actual;
      // A carrier whose services screen offers nothing leaves its fields alone.
      std::string code = parcels.get(i, "SHIPPED", 3);
      // Of the demo's carriers only UPS has services switched on: the RPS table marks each one "N"
      // and CAN has no such table. The services test below checks both, so a service added there
      // also changes what is expected here.
      if (code != "UPS") {
        for (const char* f : {"MCM_SERV1", "MCM_SERV2", "MCM_SERV3", "MCM_SERV4", "MCM_CHARGE", "MCM_FIELD1",
                              "MCM_FIELD2"})
          EXPECT_EQ(parcels.get(i, f), "") << code << " " << f;
      } else {
        EXPECT_TRUE(parcels.get(i, "MCM_SERV1", 1) == "Y" || parcels.get(i, "MCM_SERV1", 1) == "N");
        EXPECT_FALSE(parcels.get(i, "MCM_CHARGE", 6).empty());
        // UPS trackers are numbers of the desk's account that carriers accept.
        TrkMatch m;
        const std::string tracker = parcels.get(i, "TRACKER", 20);
        EXPECT_EQ(trk_check(*ups, tracker, m), kTrkOk) << tracker;
        // m is filled in by the check on the line before, so the part can be read only after that
        // call.
        EXPECT_EQ(m.part("ShipperId"), "4R7112") << tracker;
      }
      if (parcels.get(i, "CALLTAG", 1) == "Y") {
        EXPECT_EQ(parcels.get(i, "COD_PRT", 1), "N");
      }
      if (today) {
        // Parcels of today have not been through a day end: they share one fixed date and have no
        // manifest number. History parcels must instead have a nine-digit number that agrees with
        // their date.
        EXPECT_EQ(parcels.get(i, "MANIF_DATE", 8), "19000101");
        EXPECT_EQ(parcels.get(i, "MANIF_NUM", 9), "");
        for (const char* f : {"CT_RECEIVE", "AOD_RECEIV", "COD_PAID"}) EXPECT_EQ(parcels.get(i, f, 1), "N") << f;
      }
    }
  }
}

// The UPS account hands out serials below every package number the demo's
// parcels carry, so a generated number never repeats a stored one.
TEST_F(Demo, TrackingAccountOfUpsStartsBelowTheStoredPackages) {
  Table accounts = load("DATA/VOKTRK.DBF");
  ASSERT_EQ(accounts.records.size(), 1u);
  EXPECT_EQ(trim(accounts.get(0, "SHIPPED", 3)), "UPS");
  EXPECT_EQ(trim(accounts.get(0, "SCHEME", 30)), "UPS");
  const long next = std::atol(accounts.get(0, "NEXT_SER", 10).c_str());
  for (const char* table : {"DATA/VOKH.DBF", "DATA/VOK.DBF"}) {
    Table parcels = load(table);
    for (size_t i = 0; i < parcels.records.size(); ++i) {
      if (parcels.get(i, "SHIPPED", 3) == "UPS") {
        // The serial is taken as the 7 characters from index 10 of the tracker; substr throws if
        // the text is shorter than 10. The margin leaves at least 100,000 serials to hand out
        // before a stored number is reached.
        EXPECT_GT(std::atol(parcels.get(i, "TRACKER", 20).substr(10, 7).c_str()), next + 100000);
      }
    }
  }
}

TEST_F(Demo, ZipCarrierTableSendsPrefixesToKnownCarriers) {
  Table zc = load("VOKZC.DBF");
  if (zc.records.empty()) GTEST_SKIP() << "VOKZC.DBF was not built (no vokzc)";
  std::map<std::string, std::string> to;
  for (size_t i = 0; i < zc.records.size(); ++i) to[zc.get(i, "ZIP_PREFIX", 3)] = zc.get(i, "SHIPPED", 3);
  // Reading with [] adds an empty entry when the prefix is missing. The loop at the end would then
  // also fail, since no carrier has an empty code.
  EXPECT_EQ(to["050"], "UPS");
  EXPECT_EQ(to["250"], "RPS");
  EXPECT_EQ(to["K1A"], "CAN");
  std::map<std::string, std::set<std::string>> served;
  for (std::string c : kCarriers) {
    Table zz = load(c + "ZZ.DBF");
    for (size_t i = 0; i < zz.records.size(); ++i) served[c].insert(zz.get(i, "ZIP_PREFIX", 3));
  }
  for (const auto& [prefix, carrier] : to) {
    ASSERT_TRUE(served.count(carrier)) << prefix << " goes to " << carrier;
    // The zone proposal finds every prefix that is sent to a carrier.
    EXPECT_TRUE(served[carrier].count(prefix)) << prefix << " " << carrier;
  }
}

TEST_F(Demo, ServicesTablesOfTheCarriers) {
  Table ups = load("UPSMCM.DBF");
  ASSERT_EQ(ups.records.size(), 1u);
  int services = 0;
  // Each comparison adds 1 or 0, so the sum is the number of services in use, whichever of the
  // four they are.
  for (const char* f : {"SRV1_USED", "SRV2_USED", "SRV3_USED", "SRV4_USED"}) services += ups.get(0, f, 1) == "Y";
  EXPECT_EQ(services, 2);
  EXPECT_NE(ups.get(0, "CHRG_USED", 1), "N");
  EXPECT_EQ(ups.get(0, "FD1_USED", 1), "Y");
  EXPECT_EQ(ups.get(0, "FD2_USED", 1), "Y");
  EXPECT_LE(std::atoi(ups.get(0, "FD1_SIZE", 2).c_str()), 20);
  Table rps = load("RPSMCM.DBF");
  ASSERT_EQ(rps.records.size(), 1u);
  for (const char* f : {"SRV1_USED", "SRV2_USED", "SRV3_USED", "SRV4_USED", "CHRG_USED", "FD1_USED", "FD2_USED"})
    EXPECT_EQ(rps.get(0, f, 1), "N") << f;
  // RPS and CAN cover the two ways of offering no services: a table with everything switched off,
  // and no table.
  EXPECT_FALSE(fs::exists(demo() / "CANMCM.DBF"));
}

TEST_F(Demo, CustomersAndHistoryCanBeTried) {
  Table cust = load("DATA/VOKC.DBF");
  EXPECT_GE(cust.records.size(), 12u);
  bool preferred = false;
  // rfind with position 0 asks whether the zone starts with "R", so "RT5" counts as well as "R5".
  // Both conditions must hold for the same customer.
  for (size_t i = 0; i < cust.records.size(); ++i)
    preferred |= !cust.get(i, "SHIPPED", 3).empty() && cust.get(i, "ZONE", 4).rfind("R", 0) == 0;
  EXPECT_TRUE(preferred) << "one customer with a preferred carrier and zone R";

  Table hist = load("DATA/VOKH.DBF");
  ASSERT_GE(hist.records.size(), 200u);
  std::map<std::string, Rating> ratings;
  // Loaded once before the loop, because building a Rating reads three tables and the history has
  // at least 200 records.
  for (std::string c : kCarriers) ratings[c] = rating(c);
  std::set<std::string> months, invoices;
  int cod = 0, aod = 0, calltag = 0, received = 0, voided = 0;
  for (size_t i = 0; i < hist.records.size(); ++i) {
    SCOPED_TRACE("history record " + std::to_string(i + 1));
    std::string date = hist.get(i, "MANIF_DATE", 8);
    ASSERT_EQ(date.size(), 8u);
    char key[8] = {'D'};
    // Only the return value matters here: 0 means that the text was accepted as a date. The key
    // itself is not used further.
    EXPECT_EQ(make_key(date.c_str(), key), 0) << date;
    months.insert(date.substr(0, 6));
    // The day end's manifest numbers: the date as YYMMDD, then a sequence.
    const std::string number = hist.get(i, "MANIF_NUM", 9);
    ASSERT_EQ(number.size(), 9u) << number;
    // Drops the century from the date: 19940315 must give a number that starts with 940315,
    // followed by three digits of sequence.
    EXPECT_EQ(number.substr(0, 6), date.substr(2, 6)) << number;
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
    invoices.insert(hist.get(i, "INVOICE", 13));
    std::string carrier = hist.get(i, "SHIPPED", 3);
    ASSERT_TRUE(ratings.count(carrier)) << carrier;
    char z[5];
    get_field("ZONE", 4, z, static_cast<int>(hist.fields.size()), hist.fields.data(), hist.records[i].data());
    std::string padded = std::string(4 - std::strlen(z), ' ') + z;
    EXPECT_TRUE(ratings[carrier].zones.count(padded)) << carrier << " zone " << padded;
    double charges = amount(hist, i, "CHARGES") + amount(hist, i, "DV_CHARGE") + amount(hist, i, "CT_CHARGE") +
                     amount(hist, i, "AOD_CHARGE") + amount(hist, i, "COD_CHARGE");
    // The amounts are whole cents held as binary fractions, so their sum may be off by a tiny
    // part. Half a cent allows for that and still catches a difference of one cent.
    EXPECT_NEAR(amount(hist, i, "T_CHARGES"), charges, 0.005);
    EXPECT_LT(amount(hist, i, "T_COST"), amount(hist, i, "T_CHARGES"));
    cod += amount(hist, i, "COD_AMOUNT") > 0;
    aod += hist.get(i, "AOD", 1) == "Y";
    calltag += hist.get(i, "CALLTAG", 1) == "Y";
    // A parcel counts once even when more than one of its three marks is set.
    received += hist.get(i, "COD_PAID", 1) == "Y" || hist.get(i, "AOD_RECEIV", 1) == "Y" ||
                hist.get(i, "CT_RECEIVE", 1) == "Y";
    voided += hist.voided[i];
  }
  EXPECT_GE(months.size(), 3u) << "several months of manifests";
  // The set drops duplicates, so its size equals the number of records only if no invoice occurs
  // twice.
  EXPECT_EQ(invoices.size(), hist.records.size()) << "invoices are unique";
  EXPECT_GT(cod, 0);
  EXPECT_GT(aod, 0);
  EXPECT_GT(calltag, 0);
  EXPECT_GT(received, 0);
  EXPECT_GT(voided, 0);
  // Whole-number division: with 200 records the bound is 20, so at most 19 may be voided.
  EXPECT_LT(voided, static_cast<int>(hist.records.size()) / 10);
}

TEST_F(Demo, HelpFilesHaveSeveralPagesOfShortLines) {
  for (const char* name : {"TODAY.HLP", "HISTORY.HLP", "CUSTOMER.HLP", "ZONE.HLP"}) {
    SCOPED_TRACE(name);
    std::string text = slurp(demo() / name);
    ASSERT_FALSE(text.empty());
    int lines = 0;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      // A last line without a line feed is still measured. start then moves one past the end of
      // the text, which ends the loop.
      if (end == std::string::npos) end = text.size();
      // A line of 74 places would spill an empty display line after it.
      EXPECT_LE(end - start, 73u) << "line " << lines + 1;
      EXPECT_EQ(text.substr(start, end - start).find_first_of("\t\r"), std::string::npos) << "line " << lines + 1;
      ++lines;
      start = end + 1;
    }
    // More than 54 lines means at least four pages, because a line within the width above takes
    // exactly one display line.
    EXPECT_GT(lines, 3 * 18) << "several pages of 18 lines";
  }
  // Each screen's help names every choice its menus offer.
  const std::map<std::string, std::vector<std::string>> words = {
      {"TODAY.HLP", {"Add", "Change", "Find", "Help", "Delete (Void)", "Un-Delete", "Quit", "Print", "Weight Entry",
                     "Zip Entry", "Regular Entry", "Save Customer", "Next Parcel", "Previous", "Invoice", "Standard",
                     "Custom", "Other", "Tag (COD)", "Amount Shown", "Shipping+Amt", "Handling+Amt", "Chrg+Hand+Amt",
                     // and how a day end is closed, or finished after a stop
                     "vokday manifest", "Day-End Not Finished"}},
      {"HISTORY.HLP", {"Next Parcel", "First", "Last", "Previous", "Invoice", "Quit", "Shipping Date", "Zip Code",
                       "Consignee", "Delete (Void)", "Un-Delete", "Mark", "AOD Received", "COD Received",
                       "Tag Received"}},
      {"CUSTOMER.HLP", {"Add", "Change", "Find", "Help", "Delete (Void)", "Un-Delete", "Quit", "Next Parcel",
                        "Customer ID"}},
      {"ZONE.HLP", {"R5", "T5", "RT5", "F9", "Zone Not Found", "Price Not Found", "Too Much Weight"}},
  };
  for (const auto& [name, list] : words) {
    std::string text = slurp(demo() / name);
    // The search minds upper and lower case and needs the phrase in one piece, so a choice broken
    // across two lines of the help file is not found.
    for (const auto& w : list) EXPECT_NE(text.find(w), std::string::npos) << name << " lacks " << w;
  }
}

}  // namespace

namespace {

// The build itself: a second run replaces everything of the first, stale
// files included, and gives the same tables again.
TEST(DemoBuild, StartsFromScratchAndIsRepeatable) {
  if (std::string(VOK_PYTHON).empty()) GTEST_SKIP() << "no python3";
  TempDir dir;
  fs::path out = dir.path / "demo";
  fs::create_directories(out / "DATA");
  // Two leftovers are planted, one at the top and one in DATA, so that a build which merely writes
  // over the old folder is caught at either level.
  spit(out / "STALE.TXT", "left from an earlier build");
  spit(out / "DATA" / "VOKPACK.DBF", "left from an earlier run");
  std::string script = std::string(VOK_INSTALL_SOURCE) + "/build_demo.py";
  auto build = [&] {
    return run_tool_at(VOK_PYTHON, {script, "--source", VOK_INSTALL_SOURCE, "--out", out.string(), "--work",
                                    (dir.path / "work").string(), "--vokdb", bin_path("vokdb")},
                       dir.path);
  };
  ToolResult first = build();
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  EXPECT_FALSE(fs::exists(out / "STALE.TXT"));
  EXPECT_FALSE(fs::exists(out / "DATA" / "VOKPACK.DBF"));
  // No folder of this name may be left beside the finished demo after a successful build.
  EXPECT_FALSE(fs::exists(dir.path / "demo.new"));
  ASSERT_TRUE(fs::exists(out / "DATA" / "VOKH.DBF"));
  // Both files must be read before the second build, which writes to the same folder and replaces
  // them.
  std::string history = slurp(out / "DATA" / "VOKH.DBF"), prices = slurp(out / "UPSZP.DBF");
  ToolResult second = build();
  ASSERT_EQ(second.exit_code, 0) << second.err;
  // Bytes 1-3 hold the day of the build; the rest must not change.
  auto body = [](std::string s) { return s.size() > 4 ? s.substr(0, 1) + s.substr(4) : s; };
  EXPECT_EQ(body(slurp(out / "DATA" / "VOKH.DBF")), body(history));
  EXPECT_EQ(body(slurp(out / "UPSZP.DBF")), body(prices));
}

}  // namespace
