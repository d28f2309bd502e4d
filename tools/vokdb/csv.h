// CSV text as RFC 4180 writes it: fields separated by commas, records by
// CRLF (or a plain LF), fields holding commas, quotes or line breaks in
// double quotes with inner quotes doubled.
#pragma once

#include <string>
#include <string_view>
#include <vector>

using CsvRow = std::vector<std::string>;

// Reads records one at a time from text in memory or from a file, so that
// a file of any size is read in constant memory.  Empty lines are skipped;
// a final line without a line break is a record.
class CsvReader {
 public:
  explicit CsvReader(std::string_view text) : data_(text), done_(true) {}
  // Reads the open file `fd` in blocks from where it stands.
  explicit CsvReader(int fd) : fd_(fd) {}
  // The same after `unread` (bytes read from `fd` before), as a reader that
  // has given `rows` records already.
  CsvReader(int fd, std::string unread, size_t rows)
      : buffer_(std::move(unread)), data_(buffer_), fd_(fd), row_number_(rows) {}

  // 1 with the next record in `row` (its strings reused), 0 at the end,
  // -1 when the text is refused or the file cannot be read (error() says
  // which, naming the row counted from 1, the header being row 1).
  int next(CsvRow& row);
  const std::string& error() const { return error_; }
  // The bytes read from the file and not yet taken as records.
  std::string_view unread() const { return data_; }
  size_t rows() const { return row_number_; }

 private:
  // The byte `ahead` places on, or -1 past the end.
  int peek(size_t ahead = 0);
  bool fill();

  std::string buffer_;    // bytes read from the file
  std::string_view data_;  // the unread bytes
  int fd_ = -1;
  bool done_ = false;     // nothing more to read from the file
  size_t row_number_ = 0;
  std::string error_;
};

// The length of the whole records at the start of `text`, which starts
// outside a quoted field: up to and with its last line break that is
// outside quotes (0 when it has none).  Valid text split there reads as
// the whole does.
size_t csv_whole_records(std::string_view text);

// Splits `text` into records.  Returns the empty string on success, else a
// message naming the row (counted from 1, the header being row 1).
std::string csv_parse(std::string_view text, std::vector<CsvRow>& rows);

// One field as it goes into a CSV line: quoted when it holds a comma, a
// quote, a line break or a leading or trailing blank.
std::string csv_field(std::string_view value);
// The same, appended to `out`.
void csv_field_append(std::string& out, std::string_view value);
