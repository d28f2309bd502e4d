// Feeds arbitrary bytes to the CSV reader and the value writer of
// `vokdb load`: nothing may crash, and what the reader gives back must
// survive being written as CSV and read again.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/vokdb/csv.h"
#include "tools/vokdb/vokdb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<FieldDescriptor> fields = [] {
    std::vector<FieldDescriptor> f;
    parse_field_list("CODE:C:6,QTY:N:5,PRICE:N:7:2,SHIPPED:D,PAID:L,NOTE:M", f);
    return f;
  }();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<CsvRow> rows;
  if (!csv_parse(text, rows).empty()) return 0;
  for (const CsvRow& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) {
      const FieldDescriptor& f = fields[c % fields.size()];
      std::string dest(f.width + 1u, '#');
      store_value(f, row[c], dest.data());
      if (dest.back() != '#') std::abort();  // wrote past the field
    }
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) line += (c ? "," : "") + csv_field(row[c]);
    std::vector<CsvRow> again;
    if (!csv_parse(line, again).empty()) std::abort();
    // A row of one empty field is an empty line, which the reader skips.
    if (!(row.size() == 1 && row[0].empty()) && (again.size() != 1 || again[0] != row)) std::abort();
  }
  // Field lists from the same bytes: refused or sound.
  std::vector<FieldDescriptor> parsed;
  if (parse_field_list(text.substr(0, 2048), parsed).empty()) {
    int sum = 0;
    for (const auto& f : parsed) sum += f.width;
    if (parsed.empty() || parsed.size() > 128 || sum > 4000) std::abort();
  }
  return 0;
}
