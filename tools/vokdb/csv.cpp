#include "tools/vokdb/csv.h"

std::string csv_parse(std::string_view text, std::vector<CsvRow>& rows) {
  rows.clear();
  size_t i = 0;
  const size_t n = text.size();
  size_t row_number = 0;
  while (i < n) {
    // Skip empty lines between records.
    if (text[i] == '\n') { ++i; continue; }
    if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') { i += 2; continue; }
    ++row_number;
    CsvRow row;
    std::string field;
    bool record_done = false;
    while (!record_done) {
      field.clear();
      if (i < n && text[i] == '"') {
        ++i;
        bool closed = false;
        while (i < n) {
          char c = text[i++];
          if (c == '"') {
            if (i < n && text[i] == '"') { field += '"'; ++i; }
            else { closed = true; break; }
          } else {
            field += c;
          }
        }
        if (!closed) return "row " + std::to_string(row_number) + ": a quoted field is not closed";
        if (i < n && text[i] != ',' && text[i] != '\n' && !(text[i] == '\r' && i + 1 < n && text[i + 1] == '\n'))
          return "row " + std::to_string(row_number) + ": text after the closing quote of field " +
                 std::to_string(row.size() + 1);
      } else {
        while (i < n && text[i] != ',' && text[i] != '\n' && !(text[i] == '\r' && i + 1 < n && text[i + 1] == '\n')) {
          if (text[i] == '"')
            return "row " + std::to_string(row_number) + ": a quote inside unquoted field " +
                   std::to_string(row.size() + 1);
          field += text[i++];
        }
      }
      row.push_back(field);
      if (i >= n) {
        record_done = true;
      } else if (text[i] == ',') {
        ++i;
        if (i >= n) {  // "a,b," ends with an empty field
          row.emplace_back();
          record_done = true;
        }
      } else {
        i += text[i] == '\r' ? 2 : 1;
        record_done = true;
      }
    }
    rows.push_back(std::move(row));
  }
  return "";
}

std::string csv_field(std::string_view value) {
  bool quote = !value.empty() && (value.front() == ' ' || value.back() == ' ');
  for (char c : value)
    if (c == ',' || c == '"' || c == '\n' || c == '\r') quote = true;
  if (!quote) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}
