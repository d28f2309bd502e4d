// The field editor's key handling as a state machine: one call per key, no
// display or keyboard inside, so a form can be driven key by key in tests.
// edit_field (screen.h) is the loop that shows the field and feeds it keys.
#pragma once

constexpr int kFieldMaxWidth = 89;

// A key as it arrives: a byte 1-255, or kFieldExtended plus the scan code
// for a key delivered as 0 followed by its scan code.
constexpr int kFieldExtended = 0x100;

// Results of field_key besides the key codes 9Bh and BBh-C5h.
constexpr int kFieldContinue = -1;
constexpr int kFieldAccept = 0;

// The keys a field knows.
enum class FieldKeys {
  // The entry forms: Enter, Tab, line feed, Ctrl-Y and Down accept; Escape,
  // F1-F10, Ctrl-D (F5), Ctrl-F (F6), Up, Shift-Tab and Ctrl-X (back) hand
  // back their codes.  A byte equal to a key code is not typed as the
  // field's first character, where it would read as that key.
  Form,
  // The help viewer's page number: Enter, Tab and line feed accept; Escape
  // and F1-F10 hand back their codes; Up, Down and Shift-Tab are ignored and
  // every other byte, control characters included, is typed.
  Viewer,
};

struct FieldState {
  int length = 1;  // the field's width, 1..kFieldMaxWidth
  int width = 1;   // columns shown and edited, 1..length; the cells past it
                   // keep the stored value unchanged
  unsigned char cells[kFieldMaxWidth];
  int cursor = 0;  // 0..width-1
  bool insert = false;
  FieldKeys keys = FieldKeys::Form;
};

// Blanks the field, then writes `value` from column 0 (cut at the width)
// when `show` is set.  Widths outside 1..kFieldMaxWidth are clamped.
void field_start(FieldState* f, int width, bool show, const char* value,
                 FieldKeys keys = FieldKeys::Form);

// Limits editing to the first `columns` cells (a field cut at the screen
// edge); the rest of the value is returned as it was.
void field_clip(FieldState* f, int columns);

// Acts on one key: kFieldContinue, kFieldAccept, or the key code to hand
// back (9Bh Escape, BBh-C4h F1-F10, C5h back).
int field_key(FieldState* f, int key);

// True for the keys after which type-ahead is discarded, so that a held-down
// key stops where it is released.
bool field_key_flushes(int key);

// The accepted text: the cells from column 0 without trailing blanks and
// FFh cells, NUL-terminated.  `out` has room for length + 1 bytes.
void field_text(const FieldState* f, char* out);
