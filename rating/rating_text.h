// Small text helpers of the rating code: keys and numbers of field text.
#pragma once

#include <string>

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
