// The field editor's key handling.
#include "screen/field.h"

#include <cstring>

namespace {
// Scan codes as field_key hands them over once kFieldExtended is taken off; F1 to F10 are
// consecutive, which the range test in extended_key relies on.
constexpr int kScanShiftTab = 0x0F;
constexpr int kScanF1 = 0x3B;
constexpr int kScanF10 = 0x44;
constexpr int kScanHome = 0x47;
constexpr int kScanUp = 0x48;
constexpr int kScanLeft = 0x4B;
constexpr int kScanRight = 0x4D;
constexpr int kScanEnd = 0x4F;
constexpr int kScanDown = 0x50;
constexpr int kScanIns = 0x52;
constexpr int kScanDel = 0x53;

// F1 to F10 take BBh to C4h without a gap and back follows at C5h, so reads_as_key_code covers
// them with one range.
constexpr int kCodeEscape = 0x9B;
constexpr int kCodeF1 = 0xBB;
constexpr int kCodeF5 = 0xBF;
constexpr int kCodeF6 = 0xC0;
constexpr int kCodeBack = 0xC5;

// The caller tells a key from an accepted text by the first byte, so a
// first byte equal to a key code would read as that key.
bool reads_as_key_code(int c) { return c == kCodeEscape || (c >= kCodeF1 && c <= kCodeBack); }

// The last column takes the character in place and the cursor stays on it: in a width of 3, typing
// abcde leaves abe. Elsewhere the cursor moves on, but never past width - 1.
void type_char(FieldState* f, unsigned char c) {
  const int last = f->width - 1;
  if (f->cursor == last) {
    f->cells[last] = c;
    return;
  }
  // Shifts columns up to the last one only, so the last character drops out and cells past the
  // width stay put. With ABCDE and the cursor at 2, C and D move to 3 and 4 and E is lost.
  if (f->insert) std::memmove(&f->cells[f->cursor + 1], &f->cells[f->cursor], last - f->cursor);
  f->cells[f->cursor++] = c;
}

// The column after the last non-blank character, or the last column when the
// text fills the field.
int end_column(const FieldState* f) {
  int n = f->width;
  while (n > 0 && f->cells[n - 1] == ' ') --n;
  return n < f->width ? n : f->width - 1;
}

int extended_key(FieldState* f, int scan) {
  const int last = f->width - 1;
  // F5 has scan code 3Fh: BBh + (3Fh - 3Bh) = BFh.
  if (scan >= kScanF1 && scan <= kScanF10) return kCodeF1 + (scan - kScanF1);
  if (f->keys == FieldKeys::Form) {
    if (scan == kScanDown) return kFieldAccept;
    if (scan == kScanUp || scan == kScanShiftTab) return kCodeBack;
  }
  switch (scan) {
    case kScanDel:
      // At the last column the count is 0, so only the blanking below takes effect.
      std::memmove(&f->cells[f->cursor], &f->cells[f->cursor + 1], last - f->cursor);
      f->cells[last] = ' ';
      break;
    case kScanIns: f->insert = !f->insert; break;
    case kScanHome: f->cursor = 0; break;
    case kScanEnd: f->cursor = end_column(f); break;
    case kScanLeft: if (f->cursor > 0) --f->cursor; break;
    case kScanRight: if (f->cursor < last) ++f->cursor; break;
    default: break;  // every other extended key is ignored
  }
  return kFieldContinue;
}
}  // namespace

void field_start(FieldState* f, int width, bool show, const char* value, FieldKeys keys) {
  if (width < 1) width = 1;
  if (width > kFieldMaxWidth) width = kFieldMaxWidth;
  f->length = width;
  f->width = width;
  std::memset(f->cells, ' ', sizeof f->cells);
  if (show && value != nullptr) {
    for (int i = 0; i < width && value[i] != '\0'; ++i) f->cells[i] = static_cast<unsigned char>(value[i]);
  }
  f->cursor = 0;
  f->insert = false;
  f->keys = keys;
}

void field_clip(FieldState* f, int columns) {
  // Measured against length rather than the present width, so a later call may widen the field
  // again.
  f->width = columns < 1 ? 1 : columns < f->length ? columns : f->length;
  if (f->cursor >= f->width) f->cursor = f->width - 1;
}

int field_key(FieldState* f, int key) {
  if (key >= kFieldExtended) return extended_key(f, key - kFieldExtended);
  const bool form = f->keys == FieldKeys::Form;
  switch (key) {
    case '\r':
    case '\n':
    case '\t':
      return kFieldAccept;
    case 0x1B:
      return kCodeEscape;
    case 0x08:
      if (f->cursor > 0) {
        std::memmove(&f->cells[f->cursor - 1], &f->cells[f->cursor], f->width - f->cursor);
        f->cells[f->width - 1] = ' ';
        --f->cursor;
      }
      return kFieldContinue;
    default:
      break;
  }
  if (form) {
    switch (key) {
      case 0x19: return kFieldAccept;  // Ctrl-Y
      case 0x18: return kCodeBack;     // Ctrl-X
      case 0x04: return kCodeF5;       // Ctrl-D
      case 0x06: return kCodeF6;       // Ctrl-F
      default: break;
    }
    // Only column 0 supplies the first byte of the answer. The cursor stays there after a refusal,
    // so the next byte is tested too.
    if (f->cursor == 0 && reads_as_key_code(key)) return kFieldContinue;
  }
  type_char(f, static_cast<unsigned char>(key));
  return kFieldContinue;
}

bool field_key_flushes(int key) {
  return key == 0x08 || key == kFieldExtended + kScanDel || key == kFieldExtended + kScanLeft ||
         key == kFieldExtended + kScanRight;
}

void field_text(const FieldState* f, char* out) {
  // Starts from length, not width, so cells hidden by field_clip are returned and blanks in front
  // of them are kept.
  int n = f->length;
  while (n > 0 && (f->cells[n - 1] == ' ' || f->cells[n - 1] == 0xFF)) --n;
  std::memcpy(out, f->cells, n);
  out[n] = '\0';
}
