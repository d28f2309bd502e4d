#include "rating/rating_text.h"

#include "dbase/number.h"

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
