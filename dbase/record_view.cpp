/*
 * Finds the fields of a record image by name, converts their bytes to text or numbers, and reads a
 * table's records from disk in blocks. Access by name goes through find; bytes cuts the field out
 * of the image, and text, number and integer build on that, so a missing field ends as empty text
 * or 0. A view keeps pointers to the field list and image, which must both outlive it.
 * RecordBlocks holds one block at a time and reads another when a record outside it is asked for.
 */
#include "dbase/record_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dbase/file_io.h"
#include "dbase/number.h"

const FieldDescriptor* RecordView::find(std::string_view name, size_t* offset) const {
  size_t at = 0;
  for (int i = 0; i < count_; ++i) {
    const FieldDescriptor& f = list_[i];
    // The name may fill its array without a NUL, hence strnlen. Equal lengths are required first,
    // so a mere prefix does not match; case counts.
    if (strnlen(f.name, sizeof f.name) == name.size() && std::memcmp(f.name, name.data(), name.size()) == 0) {
      *offset = offsets_ ? offsets_[i] : at;
      return &f;
    }
    at += f.width;
  }
  return nullptr;
}

std::string_view RecordView::bytes(std::string_view name) const {
  size_t at = 0;
  const FieldDescriptor* f = find(name, &at);
  return f == nullptr ? std::string_view() : std::string_view(image_ + at, f->width);
}

std::string_view field_text_view(std::string_view v, size_t max_length) {
  const size_t begin = v.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  // The cut comes before the trailing trim: "  AB CD" with max_length 3 gives "AB ", then "AB".
  v = v.substr(begin, max_length);
  return v.substr(0, v.find_last_not_of(' ') + 1);
}

std::string field_text_of(std::string_view v, size_t max_length) { return std::string(field_text_view(v, max_length)); }

std::string RecordView::text(std::string_view name, size_t max_length) const {
  return field_text_of(bytes(name), max_length);
}

double RecordView::number(std::string_view name) const {
  // The default rules read no exponent and ignore what follows the number, so "12E3" gives 12.
  const FieldNumber n = read_number(bytes(name));
  return n.digits ? n.value : 0.0;
}

double RecordView::number_at(int i) const {
  if (i < 0 || i >= count_) return 0.0;
  size_t at = 0;
  if (offsets_ != nullptr)
    at = offsets_[i];
  else
    for (int k = 0; k < i; ++k) at += list_[k].width;
  const FieldNumber n = read_number(std::string_view(image_ + at, list_[i].width));
  return n.digits ? n.value : 0.0;
}

long RecordView::integer(std::string_view name) const {
  const double v = number(name);
  // Casting a double that long cannot hold is undefined; the negated test catches NaN too.
  if (!(std::fabs(v) < 9e18)) return 0;
  return static_cast<long>(v);
}

int RecordView::put(std::string_view name, std::string_view value, char justify) const {
  if (writable_ == nullptr) return 1;
  size_t at = 0;
  const FieldDescriptor* f = find(name, &at);
  if (f == nullptr) return 1;
  // Copied to gain the terminating NUL that c_str() passes on.
  const std::string field(f->name, strnlen(f->name, sizeof f->name)), text(value);
  // The one field on its own, at its place in the record.
  return put_field(field.c_str(), justify, text.c_str(), 1, f, writable_ + at);
}

RecordBlocks::RecordBlocks(const char* file, const DbTable& table)
    : count_(table.count()), length_(table.data_length() + 1), header_(table.header_length()) {
  if (!table.is_open()) return;
  fd_ = dbase_io::open_read(file);
  if (fd_ < 0) return;
  // At 100 bytes a record this gives 10485 per block; a record above a megabyte still gets a block
  // of one.
  per_block_ = std::max<size_t>(1, (size_t{1} << 20) / length_);
  block_.resize(per_block_ * length_);
  ok_ = true;
}

RecordBlocks::~RecordBlocks() {
  if (fd_ >= 0) dbase_io::close_fd(fd_);
}

// The pointer is good until a call loads another block, since the buffer is reused.
const char* RecordBlocks::record(uint32_t n) {
  if (!ok_ || n < 1 || n > count_) return nullptr;
  // held_ starts at 0, so the first call always reads. A block starts at the record asked for, so
  // walking backwards reads one for each record.
  if (n < first_ || n >= first_ + held_) {
    const size_t want = std::min<size_t>(per_block_, count_ - (n - 1));
    const uint64_t at = header_ + static_cast<uint64_t>(n - 1) * length_;
    if (dbase_io::read_at(fd_, at, block_.data(), want * length_) != static_cast<long>(want * length_))
      return nullptr;
    first_ = n;
    held_ = static_cast<uint32_t>(want);
  }
  return block_.data() + static_cast<size_t>(n - first_) * length_;
}
