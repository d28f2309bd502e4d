// Small text helpers of the rating code: keys and numbers of field text.
#pragma once

#include <string>
#include <vector>

#include "dbase/dbase.h"

// `text` cut or blank-padded to exactly n characters (a null text is blank).
std::string fixed_text(const char* text, size_t n);
// The first three characters of a ZIP code, the key of the ZIP tables.
std::string zip_prefix(const char* zip);
// A zone without its blanks, right-justified in 4: the key of a zone record.
std::string zone_key(const char* zone);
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
  // The field `id` (its place in the names), nullptr when the list lacks it.
  const FieldDescriptor* field(int id) const;
  // The record view's text and number, and put_field, on the one field at
  // its place.
  std::string text(int id, int width, const char* image) const;
  double number(int id, const char* image) const;
  // put_field's result; 0 when the list lacks the field.
  int put(int id, const std::string& value, char* image) const;

 private:
  std::vector<const char*> names_;
  std::vector<FieldDescriptor> fields_;  // the list resolved last
  std::vector<int> index_;
  std::vector<size_t> offset_;
  bool resolved_ = false;
};
