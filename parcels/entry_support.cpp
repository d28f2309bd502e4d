// Data paths, field widths and field places used by parcel entry.
#include "parcels/entry_support.h"

#include <cstring>
#include <string>

namespace {

// Puts a named text field on the today screen. Each row of the table ties a field name to its
// width and its place, and the writer looks the name up there, clips the text to the width and
// redraws the whole field.
struct FieldPlace {
  const char* name;
  int width;
  int row, col;
};

// Text fields of the today screen with their places inside the frame.
constexpr FieldPlace kPlaces[] = {
    {"INVOICE", 13, 2, 11},   {"DEPARTMENT", 8, 2, 40}, {"CUSTID", 12, 3, 15},
    {"NAME", 30, 4, 18},      {"LINE_2", 30, 5, 18},    {"ADDRESS", 30, 6, 18},
    {"ADDRESS_2", 30, 7, 18}, {"CITY", 20, 8, 18},      {"STATE", 2, 9, 18},
    {"ZIP", 10, 9, 37},       {"SP_NOTE", 30, 10, 18},  {"OVERSIZE", 1, 14, 31},
    {"SHIPPED", 3, 15, 11},   {"ZONE", 4, 15, 31},      {"CALLTAG", 1, 17, 12},
    {"AOD", 1, 18, 16},       {"COD_TYPE", 1, 19, 31},  {"TRACKER", 20, 21, 12},
    {"COD_PRT", 1, 22, 19},   {"STD_PRT", 1, 22, 32},   {"CUSTOM_PRT", 1, 22, 43},
    {"OTHER_PRT", 1, 22, 53},
};

// Compares exact names, case included; null tells the writer to draw nothing.
const FieldPlace* find_place(const char* name) {
  for (const FieldPlace& p : kPlaces)
    if (std::strcmp(p.name, name) == 0) return &p;
  return nullptr;
}

}  // namespace

void show_entry_text(Window* w, const char* name, const char* text) {
  const FieldPlace* p = find_place(name);
  if (w == nullptr || p == nullptr) return;
  std::string shown(text, strnlen(text, static_cast<size_t>(p->width)));
  // The text was clipped to the width above, so the subtraction cannot go below zero: "5" gets 4 -
  // 1 = 3 blanks in front.
  if (std::strcmp(name, "ZONE") == 0) shown.insert(0, static_cast<size_t>(p->width) - shown.size(), ' ');
  win_move(w, p->row, p->col);
  // Blanking the full width first keeps the tail of a longer old value from showing behind a
  // shorter new one.
  win_addstr(w, std::string(static_cast<size_t>(p->width), ' ').c_str());
  win_move(w, p->row, p->col);
  win_addstr(w, shown.c_str());
}
