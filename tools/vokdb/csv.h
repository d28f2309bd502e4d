// CSV text as RFC 4180 writes it: fields separated by commas, records by
// CRLF (or a plain LF), fields holding commas, quotes or line breaks in
// double quotes with inner quotes doubled.
#pragma once

#include <string>
#include <string_view>
#include <vector>

using CsvRow = std::vector<std::string>;

// Splits `text` into records.  Returns the empty string on success, else a
// message naming the row (counted from 1, the header being row 1).  Empty
// lines are skipped; a final line without a line break is a record.
std::string csv_parse(std::string_view text, std::vector<CsvRow>& rows);

// One field as it goes into a CSV line: quoted when it holds a comma, a
// quote, a line break or a leading or trailing blank.
std::string csv_field(std::string_view value);
