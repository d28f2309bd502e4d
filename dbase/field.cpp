// Field access by name (through a field list with or without offsets) and
// the numeric field writer.
#include <cstring>
#include <string>

#include "dbase/dbase.h"
#include "dbase/table_face.h"

namespace {

// Finds a field by exact name; its offset in the record image goes to `offset`.
const FieldDescriptor* find_field(const char* name, int field_count, const FieldDescriptor* fields,
                                  size_t* offset) {
  if (name == nullptr || fields == nullptr) return nullptr;
  size_t at = 0;
  size_t len = std::strlen(name);
  for (int i = 0; i < field_count; ++i) {
    const FieldDescriptor& f = fields[i];
    // The name may be compared only within its own 11 bytes, hence strnlen. Case matters, and with
    // duplicate names the first field wins.
    if (strnlen(f.name, sizeof f.name) == len && std::memcmp(f.name, name, len) == 0) {
      *offset = at;
      return &f;
    }
    // Offsets are not stored in this form of list, so they are summed on the way: after widths 13
    // and 8, the third field begins at 21.
    at += f.width;
  }
  return nullptr;
}

}  // namespace

// Works on the digits as text, without floating point, and writes exactly width bytes with no NUL.
// Every refusal returns 1 before dest is touched. For example, "12.5" with width 6 and 2 decimals
// becomes " 12.50".
int write_numeric_field(const char* text, int width, int decimals, char* dest) {
  if (text == nullptr || dest == nullptr) return 1;
  // With decimals there must be room for at least one digit and the point, so 2 decimals need a
  // width of 4 or more.
  if (width <= 0 || decimals < 0 || (decimals > 0 && width < decimals + 2)) return 1;
  size_t length = 0;
  while (length < 65 && text[length] != '\0') ++length;
  if (length > 64) return 1;
  size_t i = 0;
  while (i < length && text[i] == ' ') ++i;
  if (i == length) return 1;

  // The sign and integer digits, and the digits after the point, each at
  // most the 64 characters of the text.
  char integer[65], fraction[64];
  size_t integer_length = 0, fraction_length = 0;
  bool plus = false, minus = false, point = false, nonzero = false, digits = false;
  char prev = '\0';
  for (; i < length; prev = text[i], ++i) {
    char c = text[i];
    if (c == '+' || c == '-') {
      // Each sign once, before the digits and the point of the number.
      bool& seen = c == '+' ? plus : minus;
      if (seen || digits || point) return 1;
      seen = true;
      // A plus is accepted but not stored: "+5" is written as 5.
      if (c == '-') integer[integer_length++] = '-';
    } else if (c >= '0' && c <= '9') {
      if (c != '0') nonzero = true;
      if (point) {
        // Leading zeros are skipped until a significant digit comes, so "007" keeps only the 7;
        // after the point every digit is kept.
        fraction[fraction_length++] = c;
      } else if (c != '0' || digits) {
        integer[integer_length++] = c;
        digits = true;
      }
    } else if (c == '.') {
      // "-.5" is refused here; put_at inserts the zero before calling.
      if (point || prev == '-') return 1;
      point = true;
      // The zero in "0.5" was skipped as a leading one, so it is put back once the point shows
      // that it is the whole integer part.
      if (!digits && prev == '0') {
        integer[integer_length++] = '0';
        digits = true;
      }
    } else {
      // Any other character refuses the text, including a blank after the number.
      return 1;
    }
  }
  if (!digits) integer[integer_length++] = '0';  // ".5" and "+.5" read as 0.5

  // Zero is written without a sign: "-0" with width 6 and 2 decimals gives "  0.00".
  if (!nonzero) {
    // 0, or 0 with its decimals, right-aligned.
    std::memset(dest, ' ', static_cast<size_t>(width));
    char* f = dest + width - (decimals > 0 ? decimals + 2 : 1);
    *f++ = '0';
    if (decimals > 0) {
      *f++ = '.';
      std::memset(f, '0', static_cast<size_t>(decimals));
    }
    return 0;
  }
  int room = decimals > 0 ? width - decimals - 1 : width;
  // A number too wide is refused, not cut. The minus sign takes a place too: with width 6 and 2
  // decimals there is room for 3, so "-123" fails.
  if (static_cast<int>(integer_length) > room) return 1;
  int pad = room - static_cast<int>(integer_length);
  std::memset(dest, ' ', static_cast<size_t>(pad));
  std::memcpy(dest + pad, integer, integer_length);
  if (decimals > 0) {
    char* f = dest + room;
    *f++ = '.';
    // Surplus decimals are cut without rounding and lacking ones filled with zeros: at 2 decimals,
    // 1.999 gives 1.99 and 1.5 gives 1.50.
    for (int d = 0; d < decimals; ++d) f[d] = d < static_cast<int>(fraction_length) ? fraction[d] : '0';
  }
  return 0;
}

namespace {

int get_at(const FieldDescriptor* f, size_t offset, int max_length, char* out, const char* image) {
  if (out == nullptr) return 1;
  // The caller gets an empty string even when the field is not found.
  out[0] = '\0';
  if (f == nullptr || image == nullptr) return 1;
  const char* p = image + offset;
  size_t width = f->width;
  size_t skip = 0;
  while (skip < width && p[skip] == ' ') ++skip;
  // Only leading blanks are dropped; trailing ones stay in the result. A blank field gives an
  // empty string and result 0.
  size_t n = width - skip;
  if (max_length < 0) max_length = 0;
  // max_length does not count the NUL, so out needs max_length + 1 bytes.
  if (n > static_cast<size_t>(max_length)) n = static_cast<size_t>(max_length);
  std::memcpy(out, p + skip, n);
  out[n] = '\0';
  return 0;
}

int put_at(const FieldDescriptor* f, size_t offset, char justify, const char* value, char* image) {
  if (f == nullptr || image == nullptr || value == nullptr) return 1;
  char* p = image + offset;
  size_t width = f->width;
  if (f->type != 'N') {
    size_t len = std::strlen(value);
    std::memset(p, ' ', width);
    if (justify == 'r' || justify == 'R') {
      // Right-justified text that is too long keeps its end, left-justified text its start: in
      // width 3, "ABCDE" becomes "CDE" or "ABC".
      size_t n = len < width ? len : width;
      std::memcpy(p + width - n, value + len - n, n);
    } else {
      std::memcpy(p, value, len < width ? len : width);
    }
    return 0;
  }
  // The first width characters without leading blanks; a zero goes in
  // front of a leading point, also after a sign.
  size_t n = strnlen(value, width);
  size_t lead = 0;
  while (lead < n && value[lead] == ' ') ++lead;
  // Needs at most 257 bytes: 255 characters of the widest field, one inserted zero and the NUL.
  char text[260];
  size_t len = 0;
  const char* v = value + lead;
  size_t rest = n - lead;
  if (rest >= 1 && v[0] == '.') {
    text[len++] = '0';
  } else if (rest >= 2 && (v[0] == '-' || v[0] == '+') && v[1] == '.') {
    // Turns "-.5" into "-0.5"; the sign is copied here, so v moves past it to the point.
    text[len++] = v[0];
    text[len++] = '0';
    ++v;
    --rest;
  }
  std::memcpy(text + len, v, rest);
  text[len + rest] = '\0';
  // justify plays no part for numbers, which are always right-aligned. A refused value, a blank
  // one included, leaves the field's old bytes in the image.
  return write_numeric_field(text, f->width, f->decimals, p) == 0 ? 0 : 1;
}

// The descriptor and offset of a field of a list, or nullptr.
const FieldDescriptor* find_in(const char* name, const FieldList& list, size_t* offset) {
  if (name == nullptr) return nullptr;
  int i = list.find(name);
  if (i < 0) return nullptr;
  *offset = list.offsets[static_cast<size_t>(i)];
  return &list.fields[static_cast<size_t>(i)];
}

}  // namespace

int get_field(const char* name, int max_length, char* out, int field_count,
              const FieldDescriptor* fields, const char* image) {
  size_t offset = 0;
  const FieldDescriptor* f = find_field(name, field_count, fields, &offset);
  // When the field was not found, f is null and is refused before the offset is used.
  return get_at(f, offset, max_length, out, image);
}

int put_field_at(const FieldDescriptor& f, char justify, const char* value, char* at) {
  return put_at(&f, 0, justify, value, at);
}

int put_field(const char* name, char justify, const char* value, int field_count,
              const FieldDescriptor* fields, char* image) {
  size_t offset = 0;
  const FieldDescriptor* f = find_field(name, field_count, fields, &offset);
  return put_at(f, offset, justify, value, image);
}

int get_field(const char* name, int max_length, char* out, const FieldList& fields, const char* image) {
  // This overload takes the offset kept in the list instead of adding up widths; reading the value
  // is then the same.
  size_t offset = 0;
  const FieldDescriptor* f = find_in(name, fields, &offset);
  return get_at(f, offset, max_length, out, image);
}

int put_field(const char* name, char justify, const char* value, const FieldList& fields, char* image) {
  size_t offset = 0;
  const FieldDescriptor* f = find_in(name, fields, &offset);
  return put_at(f, offset, justify, value, image);
}
