/*
 * Brings field text into the fixed-width keys of the rating tables, and reads and writes record
 * fields at offsets worked out once per field list. A FieldSlots must be resolved first: until
 * then each slot counts as not found, and a put stores nothing and returns 0. Texts and amounts
 * end in the same private put, which picks the field writer.
 */
#include "rating/rating_text.h"

#include "dbase/number.h"
#include "dbase/record_view.h"
#include "rating/rating.h"

#include <algorithm>
#include <cctype>
#include <cstring>

// strnlen stops at n bytes, so a text at least n long needs no NUL.
std::string fixed_text(const char* text, size_t n) {
  std::string s = text ? std::string(text, strnlen(text, n)) : std::string();
  s.resize(n, ' ');
  return s;
}

std::string zip_prefix(const char* zip) { return fixed_text(zip, 3); }

std::string trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  const size_t last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

void zone_key_into(const char* zone, char* key) {
  // The last four characters of the zone without its blanks.
  std::string_view z = zone ? zone : "";
  const size_t first = z.find_first_not_of(' ');
  z = first == std::string_view::npos ? std::string_view() : z.substr(first, z.find_last_not_of(' ') + 1 - first);
  if (z.size() > 4) z = z.substr(z.size() - 4);
  // Writes exactly four bytes and no NUL: " 12 " gives "  12", "10234" keeps "0234", and a blank
  // or null zone gives four blanks.
  std::memset(key, ' ', 4 - z.size());
  std::memcpy(key + 4 - z.size(), z.data(), z.size());
}

std::string zone_key(const char* zone) {
  std::string key(4, ' ');
  zone_key_into(zone, key.data());
  return key;
}

double number_value(const std::string& text) { return read_number(text).value; }

std::string upper_text(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

FieldSlots::FieldSlots(const char* const* names, int count)
    : names_(names, names + count), slots_(static_cast<size_t>(count)) {}

void FieldSlots::resolve(int field_count, const FieldDescriptor* fields) {
  // Cleared even when the list proves unchanged; otherwise a later record with the old number
  // would skip resolving and use another list's offsets. The record overload sets it again
  // afterwards.
  list_id_ = 0;
  const size_t n = field_count > 0 && fields ? static_cast<size_t>(field_count) : 0;
  if (resolved_ && fields_.size() == n &&
      (n == 0 || std::memcmp(fields_.data(), fields, n * sizeof(FieldDescriptor)) == 0))
    return;
  fields_.assign(fields, fields + n);
  for (size_t id = 0; id < names_.size(); ++id) {
    Slot& slot = slots_[id];
    slot = Slot{};
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
      if (std::strncmp(fields[i].name, names_[id], sizeof fields[i].name) == 0) {
        slot.found = true;
        slot.field = fields[i];
        slot.offset = at;
        break;
      }
      // Fields lie back to back from byte 0: after widths 3 and 4 the third starts at 7.
      at += fields[i].width;
    }
  }
  resolved_ = true;
}

int FieldSlots::put(int id, const char* value, char* image) const {
  const Slot& s = slots_[static_cast<size_t>(id)];
  if (!s.found) return 0;
  // Counts one past the width, so an overlong text (7 for width 6) fails the length test of the
  // direct numeric path.
  return put(s, value, value ? strnlen(value, s.field.width + 1u) : 0, image);
}

int FieldSlots::put(const Slot& s, const char* value, size_t length, char* image) const {
  // A number text that fits a numeric field and starts with neither a blank
  // nor a point is what put_field gives the numeric writer: it goes there
  // without put_field's copy.
  if (s.field.type == 'N' && value != nullptr && length <= s.field.width && value[0] != ' ' && value[0] != '.' &&
      !((value[0] == '-' || value[0] == '+') && value[1] == '.'))
    return write_numeric_field(value, s.field.width, s.field.decimals, image + s.offset) == 0 ? 0 : 1;
  return put_field_at(s.field, 'l', value, image + s.offset);
}

int FieldSlots::put_amount(int id, double value, char* image) const {
  const Slot& s = slots_[static_cast<size_t>(id)];
  if (!s.found) return 0;
  const AmountText a = amount_chars(value);
  return put(s, a.text, a.length, image);
}
