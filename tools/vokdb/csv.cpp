#include "tools/vokdb/csv.h"

#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kBlock = size_t{1} << 18;

// The bytes that end a run of plain bytes in an unquoted field.
constexpr auto kStops = [] {
  std::array<bool, 256> stops{};
  for (unsigned char c : {',', '"', '\n', '\r'}) stops[c] = true;
  return stops;
}();

}  // namespace

bool CsvReader::fill() {
  // A reader over text in memory starts with done_ set, so its view is never replaced.
  if (done_ || fd_ < 0) return false;
  // Keep what is unread, then add a block behind it.
  std::string rest(data_);
  // The unread bytes were copied first because data_ points into buffer_; the view is set again
  // below, as resizing may move the storage.
  buffer_.swap(rest);
  size_t have = buffer_.size();
  buffer_.resize(have + kBlock);
  ssize_t n;
  do {
    n = ::read(fd_, buffer_.data() + have, kBlock);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    error_ = "cannot be read";
    n = 0;
    done_ = true;
  }
  if (n == 0) done_ = true;
  buffer_.resize(have + static_cast<size_t>(n));
  data_ = buffer_;
  return n > 0;
}

int CsvReader::peek(size_t ahead) {
  while (data_.size() <= ahead)
    if (!fill()) return -1;
  // The cast keeps byte 0xFF at 255, distinct from the -1 of the end.
  return static_cast<unsigned char>(data_[ahead]);
}

int CsvReader::next(CsvRow& row) {
  auto at_line_end = [this] {
    int c = peek();
    return c == '\n' || (c == '\r' && peek(1) == '\n');
  };
  auto skip = [this](size_t n) { data_.remove_prefix(n); };
  // Skip empty lines between records.
  for (;;) {
    int c = peek();
    if (c == '\n') skip(1);
    else if (c == '\r' && peek(1) == '\n') skip(2);
    else break;
  }
  if (!error_.empty()) return -1;
  if (peek() < 0) return error_.empty() ? 0 : -1;
  ++row_number_;
  // A whole line (of at most a block) without quotes and without a CR
  // inside it: its fields lie between the commas, found a block at a time.
  // Anything else goes byte by byte below.
  {
    size_t end = data_.find('\n');
    while (end == std::string_view::npos && data_.size() < kBlock && fill()) end = data_.find('\n');
    if (end != std::string_view::npos) {
      std::string_view line = data_.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // Quoted fields too, as long as they hold no doubled quote: the
      // closing quote is then the next one.  Anything else (a doubled quote,
      // a quote inside an unquoted field, text after a closing quote) is
      // read byte by byte below, which also names what is wrong.
      if (line.find('\r') == std::string_view::npos) {
        const char* p = line.data();
        const size_t length = line.size();
        size_t fields = 0, at = 0;
        bool plain = true;
        for (;;) {
          size_t from = at, stop;
          if (at < length && p[at] == '"') {
            const void* q = std::memchr(p + at + 1, '"', length - at - 1);
            stop = q ? static_cast<size_t>(static_cast<const char*>(q) - p) : length;
            if (q == nullptr || (stop + 1 < length && p[stop + 1] != ',')) {
              plain = false;
              break;
            }
            from = at + 1;
            at = stop + 1;
          } else {
            while (at < length && p[at] != ',' && p[at] != '"') ++at;
            if (at < length && p[at] == '"') {
              plain = false;
              break;
            }
            stop = at;
          }
          if (row.size() <= fields) row.emplace_back();
          row[fields++].assign(p + from, stop - from);
          if (at >= length) break;
          ++at;  // the comma
        }
        if (plain) {
          row.resize(fields);
          data_.remove_prefix(end + 1);
          return 1;
        }
      }
    }
    if (!error_.empty()) return -1;
  }
  const auto where = [this] { return "row " + std::to_string(row_number_); };
  size_t fields = 0;
  for (;;) {
    if (row.size() <= fields) row.emplace_back();
    std::string& field = row[fields++];
    field.clear();
    if (peek() == '"') {
      skip(1);
      bool closed = false;
      for (int c; (c = peek()) >= 0;) {
        if (c == '"') {
          skip(1);
          if (peek() == '"') {
            field += '"';
            skip(1);
          } else {
            closed = true;
            break;
          }
        } else {
          // Plain bytes up to the next quote in one step.
          size_t n = data_.find('"');
          if (n == std::string_view::npos) n = data_.size();
          field.append(data_.data(), n);
          skip(n);
        }
      }
      if (!error_.empty()) return -1;
      if (!closed) {
        error_ = where() + ": a quoted field is not closed";
        return -1;
      }
      if (peek() >= 0 && peek() != ',' && !at_line_end()) {
        error_ = where() + ": text after the closing quote of field " + std::to_string(fields);
        return -1;
      }
    } else {
      for (int c; (c = peek()) >= 0 && c != ',' && !at_line_end();) {
        if (c == '"') {
          error_ = where() + ": a quote inside unquoted field " + std::to_string(fields);
          return -1;
        }
        // Plain bytes up to the next separator, quote or line break in one step.
        size_t n = 0;
        while (n < data_.size() && !kStops[static_cast<unsigned char>(data_[n])]) ++n;
        if (n == 0) n = 1;  // a CR that does not end the line
        field.append(data_.data(), n);
        skip(n);
      }
    }
    if (!error_.empty()) return -1;
    int c = peek();
    if (c < 0) break;
    if (c == ',') {
      skip(1);
      if (peek() < 0) {  // "a,b," ends with an empty field
        if (!error_.empty()) return -1;
        if (row.size() <= fields) row.emplace_back();
        row[fields++].clear();
        break;
      }
    } else {
      skip(c == '\r' ? 2 : 1);
      break;
    }
  }
  row.resize(fields);
  return 1;
}

namespace {

// The quotes among `n` bytes.
size_t quotes_in(const char* p, size_t n) {
  size_t count = 0, i = 0;
#if defined(__SSE2__)
  // Sixteen byte counters (a match is -1, subtracted), summed every 255
  // rounds before they can wrap.
  const __m128i quote = _mm_set1_epi8('"'), zero = _mm_setzero_si128();
  while (i + 16 <= n) {
    __m128i counters = zero;
    for (int round = 0; round < 255 && i + 16 <= n; ++round, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(v, quote));
    }
    const __m128i sums = _mm_sad_epu8(counters, zero);
    count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; i < n; ++i) count += p[i] == '"';
  return count;
}

}  // namespace

// A quote opens or closes a quoted field, or is one of a doubled pair
// inside one: a line break after an even number of quotes is outside
// quotes.  (In text with a stray quote the count goes wrong after it; the
// row with that quote is refused all the same.)
size_t csv_whole_records(std::string_view text) {
  const char* p = text.data();
  const void* at = ::memrchr(p, '\n', text.size());
  if (at == nullptr) return 0;
  size_t end = static_cast<size_t>(static_cast<const char*>(at) - p);
  size_t quotes = quotes_in(p, end);
  while (quotes % 2 != 0) {
    at = ::memrchr(p, '\n', end);
    if (at == nullptr) return 0;
    const size_t before = static_cast<size_t>(static_cast<const char*>(at) - p);
    quotes -= quotes_in(p + before, end - before);
    end = before;
  }
  return end + 1;
}

std::string csv_parse(std::string_view text, std::vector<CsvRow>& rows) {
  rows.clear();
  CsvReader reader(text);
  CsvRow row;
  for (int r; (r = reader.next(row)) != 0;) {
    if (r < 0) return reader.error();
    rows.push_back(row);
  }
  return "";
}

void csv_field_append(std::string& out, std::string_view value) {
  // Outer blanks are quoted as well, so that they stay visible as part of the value.
  bool quote = !value.empty() && (value.front() == ' ' || value.back() == ' ');
  for (size_t i = 0; !quote && i < value.size(); ++i) {
    const char c = value[i];
    quote = c == ',' || c == '"' || c == '\n' || c == '\r';
  }
  if (!quote) {
    out.append(value);
    return;
  }
  out += '"';
  for (char c : value) {
    // Inner quotes are doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string csv_field(std::string_view value) {
  std::string out;
  csv_field_append(out, value);
  return out;
}
