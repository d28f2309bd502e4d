// The record view's readers and writer on a table of field values, and the
// block reader against the table layer's own reads.
#include <cstring>

#include "dbase/record_view.h"
#include "dbase/tests/support.h"

namespace {

using RecordViewTest = ScratchDir;

// A record of five fields in 30 bytes, without the delete flag that precedes a record in the file.
// The widths 10, 8, 3, 8 and 1 put the fields at offsets 0, 10, 18, 21 and 29.
struct Layout {
  FieldList list;
  std::vector<char> image;
  Layout() {
    FieldDescriptor f[] = {field("NAME", 'C', 10), field("CHARGES", 'N', 8, 2), field("WEIGHT", 'N', 3),
                           field("SHIPDATE", 'D', 8), field("FLAG", 'L', 1)};
    list.assign(f, 5, 30);
    image.assign(30, ' ');
  }
  // Copies the bytes without a terminator, so a text shorter than the field leaves the rest as it
  // was. The name must be in the list: a negative result from find would index far outside the
  // offsets.
  void set(const char* name, const char* bytes) {
    const int i = list.find(name);
    std::memcpy(image.data() + list.offsets[static_cast<size_t>(i)], bytes, std::strlen(bytes));
  }
};

// Text loses its blanks at both ends but keeps inner ones. The numeric readers take the number at
// the start and give 0 when there is none: "12 apples " reads as 12, and -7.25 has the integer -7,
// cut toward zero. An unknown field reads as empty text and 0.
TEST(RecordView, ReadersOnATableOfFieldValues) {
  struct Case {
    const char* field;
    const char* stored;  // the field's bytes, blank-padded to its width
    const char* text;
    double number;
    long integer;
  } cases[] = {
      {"NAME", "  SMITH   ", "SMITH", 0, 0},
      {"NAME", "A B       ", "A B", 0, 0},
      {"NAME", "          ", "", 0, 0},
      {"NAME", "12 apples ", "12 apples", 12, 12},
      {"CHARGES", "   12.50", "12.50", 12.5, 12},
      {"CHARGES", "   -7.25", "-7.25", -7.25, -7},
      {"CHARGES", "        ", "", 0, 0},
      {"CHARGES", "****.**", "****.**", 0, 0},
      {"WEIGHT", " 70", "70", 70, 70},
      {"SHIPDATE", "19860101", "19860101", 19860101, 19860101},
      {"FLAG", "Y", "Y", 0, 0},
      {"NOSUCH", "", "", 0, 0},
  };
  for (const Case& c : cases) {
    Layout l;
    // NOSUCH has no offset to store at, so its image stays blank.
    if (l.list.find(c.field) >= 0) l.set(c.field, c.stored);
    const RecordView v(l.list, static_cast<const char*>(l.image.data()));
    EXPECT_EQ(v.text(c.field), c.text) << c.field << " [" << c.stored << "]";
    EXPECT_DOUBLE_EQ(v.number(c.field), c.number) << c.field << " [" << c.stored << "]";
    EXPECT_EQ(v.integer(c.field), c.integer) << c.field << " [" << c.stored << "]";
    // A view over the bare descriptors finds the same bytes.
    const RecordView bare(l.list.size(), l.list.fields.data(), static_cast<const char*>(l.image.data()));
    EXPECT_EQ(bare.text(c.field), c.text) << c.field;
    EXPECT_DOUBLE_EQ(bare.number(c.field), c.number) << c.field;
  }
}

// A length cut counts from the first character that is not blank, and the
// blanks the cut leaves at the end go too.
TEST(RecordView, TextCutToALength) {
  const struct {
    const char* stored;
    size_t length;
    const char* text;
  } cases[] = {{"  SMITH   ", 3, "SMI"}, {"  AB  CD  ", 4, "AB"}, {"  AB  CD  ", 5, "AB  C"}, {"          ", 4, ""}};
  for (const auto& c : cases) {
    Layout l;
    l.set("NAME", c.stored);
    EXPECT_EQ(RecordView(l.list, static_cast<const char*>(l.image.data())).text("NAME", c.length), c.text)
        << c.stored << " " << c.length;
  }
}

TEST(RecordView, PutFollowsTheFieldRulesAndTouchesNothingElse) {
  Layout l;
  // The image pointer is not const here, which makes this view writable; the const one further
  // down gives a view that refuses put.
  const RecordView v(l.list, l.image.data());
  EXPECT_EQ(v.put("NAME", "ABCDEFGHIJKL"), 0);
  EXPECT_EQ(v.bytes("NAME"), "ABCDEFGHIJ");
  EXPECT_EQ(v.put("NAME", "XY", 'r'), 0);
  EXPECT_EQ(v.bytes("NAME"), "        XY");
  EXPECT_EQ(v.put("CHARGES", ".5"), 0);
  EXPECT_EQ(v.bytes("CHARGES"), "    0.50");
  EXPECT_EQ(v.put("WEIGHT", "1234"), 0);  // only the first 3 characters count
  EXPECT_EQ(v.bytes("WEIGHT"), "123");
  EXPECT_EQ(v.put("WEIGHT", "1x"), 1);  // not a number: unchanged
  EXPECT_EQ(v.bytes("WEIGHT"), "123");
  EXPECT_EQ(v.put("NOSUCH", "1"), 1);
  // NAME, CHARGES and WEIGHT fill the first 10 + 8 + 3 = 21 bytes; the last 9 are SHIPDATE and
  // FLAG.
  EXPECT_EQ(std::string(l.image.data() + 21, 9), "         ");  // SHIPDATE and FLAG untouched
  const RecordView read_only(l.list, static_cast<const char*>(l.image.data()));
  EXPECT_EQ(read_only.put("NAME", "Z"), 1);
  EXPECT_EQ(v.text("NAME"), "XY");
}

TEST_F(RecordViewTest, BlocksGiveWhatTheTableLayerReads) {
  FieldDescriptor f[] = {field("INVOICE", 'C', 13), field("CHARGES", 'N', 8, 2)};
  ASSERT_EQ(db_create("P.DBF", 2, f), DB_OK);
  {
    DbTable t;
    ASSERT_EQ(t.open("P.DBF"), DB_OK);
    std::vector<char> image = t.blank_image();
    for (int i = 1; i <= 300; ++i) {
      t.put("INVOICE", 'l', ("INV" + std::to_string(i)).c_str(), image.data());
      ASSERT_EQ(t.append(image.data()), DB_OK);
    }
    // Removal only marks the record: it keeps its number, so record 300 is still the last one.
    ASSERT_EQ(t.remove(7), DB_OK);
    ASSERT_EQ(t.close(), DB_OK);
  }
  DbTable t;
  ASSERT_EQ(t.open("P.DBF"), DB_OK);
  RecordBlocks blocks("P.DBF", t);
  ASSERT_TRUE(blocks.ok());
  std::vector<char> image = t.blank_image();
  // Covers the first, the deleted and the last record, then goes back to 2 after 300, so the block
  // reader can't rely on rising numbers.
  for (uint32_t n : {1u, 7u, 300u, 2u}) {
    uint8_t deleted = 0;
    ASSERT_EQ(t.read(n, image.data(), &deleted), DB_OK);
    const char* r = blocks.record(n);
    ASSERT_NE(r, nullptr) << n;
    // The block reader's pointer starts at the flag byte, while the table's read gives the flag
    // apart from the image; hence the fields are compared from r + 1.
    EXPECT_EQ(r[0], deleted ? '*' : ' ') << n;
    EXPECT_EQ(std::string(r + 1, image.size()), std::string(image.data(), image.size())) << n;
  }
  // Record numbers run from 1 to the count, so both neighbours of that range give null.
  EXPECT_EQ(blocks.record(0), nullptr);
  EXPECT_EQ(blocks.record(301), nullptr);
}

}  // namespace
