#include "rating/rating_text.h"

#include "dbase/number.h"
#include "dbase/record_view.h"
#include "rating/rating.h"

#include <algorithm>
#include <cctype>
#include <cstring>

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

std::string zone_key(const char* zone) {
  std::string z = trimmed(zone ? zone : "");
  if (z.size() > 4) z = z.substr(z.size() - 4);
  return std::string(4 - z.size(), ' ') + z;
}

double number_value(const std::string& text) { return read_number(text).value; }

std::string upper_text(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

FieldSlots::FieldSlots(const char* const* names, int count)
    : names_(names, names + count), index_(static_cast<size_t>(count), -1),
      offset_(static_cast<size_t>(count), 0) {}

void FieldSlots::resolve(int field_count, const FieldDescriptor* fields) {
  const size_t n = field_count > 0 && fields ? static_cast<size_t>(field_count) : 0;
  if (resolved_ && fields_.size() == n &&
      (n == 0 || std::memcmp(fields_.data(), fields, n * sizeof(FieldDescriptor)) == 0))
    return;
  fields_.assign(fields, fields + n);
  for (size_t id = 0; id < names_.size(); ++id) {
    index_[id] = -1;
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
      if (std::strncmp(fields[i].name, names_[id], sizeof fields[i].name) == 0) {
        index_[id] = static_cast<int>(i);
        offset_[id] = at;
        break;
      }
      at += fields[i].width;
    }
  }
  resolved_ = true;
}

const FieldDescriptor* FieldSlots::field(int id) const {
  const int i = index_[static_cast<size_t>(id)];
  return i < 0 ? nullptr : &fields_[static_cast<size_t>(i)];
}

std::string FieldSlots::text(int id, int width, const char* image) const {
  const FieldDescriptor* f = field(id);
  if (f == nullptr) return std::string();
  return field_text_of(std::string_view(image + offset_[static_cast<size_t>(id)], f->width),
                       static_cast<size_t>(std::max(width, 1)));
}

double FieldSlots::number(int id, const char* image) const {
  const FieldDescriptor* f = field(id);
  return f ? read_number(std::string_view(image + offset_[static_cast<size_t>(id)], f->width)).value : 0.0;
}

int FieldSlots::put(int id, const std::string& value, char* image) const {
  if (const FieldDescriptor* f = field(id))
    return put_field(f->name, 'l', value.c_str(), 1, f, image + offset_[static_cast<size_t>(id)]);
  return 0;
}
