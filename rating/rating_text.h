// Small text helpers of the rating code: keys and numbers of field text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/dbase.h"
#include "dbase/number.h"
#include "dbase/record_view.h"

// `text` cut or blank-padded to exactly n characters (a null text is blank).
std::string fixed_text(const char* text, size_t n);
// The first three characters of a ZIP code, the key of the ZIP tables.
std::string zip_prefix(const char* zip);
// A zone without its blanks, right-justified in 4: the key of a zone record.
std::string zone_key(const char* zone);
// The same four characters written to `key`, without a string.
void zone_key_into(const char* zone, char* key);
// A zone without leading and trailing blanks.
std::string trimmed(const std::string& s);
// The number at the start of a field text (the file layer's reader); 0 when
// there is none.
double number_value(const std::string& text);
// Lower-case letters turned into upper case.
std::string upper_text(std::string s);

// Where a fixed set of fields lies in the record image of a field list.
// Resolving is quick when the same field list comes again (as it does for
// every record of one table), so callers resolve before each use.
class FieldSlots {
 public:
  FieldSlots(const char* const* names, int count);
  void resolve(int field_count, const FieldDescriptor* fields);
  // The fields of a rating record: a list numbered by the table cache that
  // was resolved last is not compared again.
  template <typename Record>
  void resolve(const Record& r) {
    if (r.list_id == 0 || r.list_id != list_id_) resolve(r.field_count, r.fields);
    list_id_ = r.list_id;
  }
  // The field `id` (its place in the names), nullptr when the list lacks it.
  const FieldDescriptor* field(int id) const {
    const Slot& s = slots_[static_cast<size_t>(id)];
    return s.found ? &s.field : nullptr;
  }
  // The record view's text and number, and put_field, on the one field at
  // its place.
  std::string text(int id, int width, const char* image) const { return std::string(view(id, width, image)); }
  // The same text where it stands in the image.
  std::string_view view(int id, int width, const char* image) const {
    const Slot& s = slots_[static_cast<size_t>(id)];
    if (!s.found) return {};
    return field_text_view(std::string_view(image + s.offset, s.field.width), static_cast<size_t>(width < 1 ? 1 : width));
  }
  double number(int id, const char* image) const {
    const Slot& s = slots_[static_cast<size_t>(id)];
    return s.found ? read_number(std::string_view(image + s.offset, s.field.width)).value : 0.0;
  }
  // put_field's result; 0 when the list lacks the field.
  int put(int id, const char* value, char* image) const;
  int put(int id, const std::string& value, char* image) const { return put(id, value.c_str(), image); }
  // put of the amount as amount_text writes it.
  int put_amount(int id, double value, char* image) const;

 private:
  // One field of the set in the list resolved last.
  struct Slot {
    bool found = false;
    FieldDescriptor field;
    size_t offset = 0;
  };
  // put of a text of `length` characters (up to its NUL).
  int put(const Slot& s, const char* value, size_t length, char* image) const;

  std::vector<const char*> names_;
  std::vector<FieldDescriptor> fields_;  // the list resolved last
  std::vector<Slot> slots_;
  bool resolved_ = false;
  uint64_t list_id_ = 0;  // the numbered list resolved last, 0 for any other
};
