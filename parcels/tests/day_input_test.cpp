// Import of the day-input record VOKDAY.IN.
#include "parcels/day_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "entry_fixture.h"

namespace {

// A day-input record with each field's bytes at its offset.
std::string record(const std::string& cod) {
  std::string r(kDayInputRecordSize, ' ');
  // Each piece overwrites as many blanks as it is long, so the record keeps its size and the later
  // offsets do not shift.
  auto put = [&](size_t offset, const std::string& s) { r.replace(offset, s.size(), s); };
  put(0, "UPS");
  put(3, "JANE DOE");
  put(33, "|");  // the 31st byte of a name field is never used
  put(34, "ACME INC");
  put(65, "12 MAIN ST");
  put(96, "SUITE 4");
  put(127, "SPRINGFIELD");
  put(148, "IL");
  put(151, "62704");
  // The amount has nine bytes, 162 to 170. A shorter text leaves the rest blank; the tail of a
  // longer one would be overwritten by the invoice at 171.
  put(162, cod);
  put(171, "ORD-1001");
  put(185, "CUST42");
  put(198, "*FRAGILE");
  return r;
}

class DayInputTest : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    enter_dir();
  }
  void write_in(const std::string& bytes) {
    // The stream is a temporary that closes at the end of the statement, so the bytes are written
    // out before an import reads them.
    std::ofstream(dir_ / "VOKDAY.IN", std::ios::binary) << bytes;
  }
};

TEST_F(DayInputTest, FieldsAtTheirOffsets) {
  write_in(record("25.00    "));
  import_day_input(count(), fields_.data(), image_);
  const std::pair<const char*, const char*> expected[] = {
      {"SHIPPED", "UPS"},       {"NAME", "JANE DOE"},   {"LINE_2", "ACME INC"},
      {"ADDRESS", "12 MAIN ST"}, {"ADDRESS_2", "SUITE 4"}, {"CITY", "SPRINGFIELD"},
      {"STATE", "IL"},          {"ZIP", "62704"},       {"COD_AMOUNT", "25.00"},
      {"INVOICE", "ORD-1001"},  {"CUSTID", "CUST42"},   {"SP_NOTE", "*FRAGILE"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(field(name), value) << name;
  // The file stays for the next form of the exchange.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "VOKDAY.IN"));
}

TEST_F(DayInputTest, AmountEndsAtItsFirstBlankAndABlankAmountIsEmpty) {
  // Nine characters fill the field: reading stops after 12.5, which is stored with two decimals,
  // and 9999 is dropped.
  write_in(record("12.5 9999"));
  import_day_input(count(), fields_.data(), image_);
  EXPECT_EQ(field("COD_AMOUNT"), "12.50");
  // Blanks out the 12.50 so that the second check does not depend on the first import.
  std::memset(image_, ' ', sizeof image_);
  write_in(record("         "));
  import_day_input(count(), fields_.data(), image_);
  EXPECT_EQ(field("COD_AMOUNT"), "");
}

TEST_F(DayInputTest, ShortFileAndNulBytesGiveEmptyFields) {
  std::string r = record("1.00");
  r[3 + 4] = '\0';  // NAME ends after "JANE"
  // The 153 bytes keep offsets 151 and 152, the "62" of the ZIP; the invoice at 171 and the note
  // at 198 lie past the end.
  write_in(r.substr(0, 153));  // ends inside the ZIP field
  import_day_input(count(), fields_.data(), image_);
  EXPECT_EQ(field("NAME"), "JANE");
  EXPECT_EQ(field("STATE"), "IL");
  EXPECT_EQ(field("ZIP"), "62");
  EXPECT_EQ(field("INVOICE"), "");
  EXPECT_EQ(field("SP_NOTE"), "");
}

TEST_F(DayInputTest, MissingOrReadOnlyFileChangesNothing) {
  import_day_input(count(), fields_.data(), image_);
  EXPECT_EQ(field("NAME"), "");
  write_in(record("1.00"));
  ::chmod((dir_ / "VOKDAY.IN").c_str(), 0444);
  // Mode 0444 still allows reading, so NAME stays blank for want of write permission.
  import_day_input(count(), fields_.data(), image_);
  EXPECT_EQ(field("NAME"), "");
}

}  // namespace
