// Import of the day-input record into a parcel.
#include "parcels/day_input.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos.h"

namespace {

struct DayInputField {
  const char* name;
  int offset;
  int used;  // characters taken from the start of the field's bytes
};

constexpr DayInputField kFields[] = {
    {"SHIPPED", 0, 3},    {"NAME", 3, 30},      {"LINE_2", 34, 30}, {"ADDRESS", 65, 30},
    {"ADDRESS_2", 96, 30}, {"CITY", 127, 20},   {"STATE", 148, 2},  {"ZIP", 151, 10},
    {"COD_AMOUNT", 162, 8}, {"INVOICE", 171, 13}, {"CUSTID", 185, 12}, {"SP_NOTE", 198, 29},
};

}  // namespace

void import_day_input(int field_count, const FieldDescriptor* fields, char* image) {
  if (!dos_exists("VOKDAY.IN") || dos_readonly("VOKDAY.IN")) return;
  std::FILE* f = std::fopen(dos_path("VOKDAY.IN").c_str(), "rb");
  if (f == nullptr) return;
  // Bytes past the end of a short file read as NUL, which ends a field.
  char record[kDayInputRecordSize] = {};
  const size_t got = std::fread(record, 1, sizeof record, f);
  (void)got;
  std::fclose(f);

  for (const DayInputField& d : kFields) {
    std::string text(record + d.offset, strnlen(record + d.offset, static_cast<size_t>(d.used)));
    if (std::strcmp(d.name, "COD_AMOUNT") == 0) text = text.substr(0, text.find(' '));
    put_field(d.name, 'l', text.c_str(), field_count, fields, image);
  }
}
