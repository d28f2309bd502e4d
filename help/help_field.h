// The viewer's one-line field editor (it reads only the page number).
//
// It knows fewer keys than the toolkit's editor: Enter, Tab and line feed
// accept; Escape and F1-F10 hand back their codes; Backspace, Del, Ins,
// Home, End, Left and Right edit; every other extended key is ignored; and
// all other characters, control characters included, are typed into the
// field.
#pragma once

constexpr int kFieldMaxWidth = 89;

// A key as it arrives: a byte 1-255, or kFieldExtended plus the scan code
// for a key delivered as 0 followed by its scan code.
constexpr int kFieldExtended = 0x100;

// Results of field_key besides the key codes 9Bh and BBh-C4h.
constexpr int kFieldContinue = -1;
constexpr int kFieldAccept = 0;

struct FieldState {
  int width = 1;                    // 1..kFieldMaxWidth
  unsigned char cells[kFieldMaxWidth];
  int cursor = 0;                   // 0..width-1
  bool insert = false;
};

// Blanks the field, then writes `value` from column 0 (cut at the width)
// when `show` is set.  Widths outside 1..kFieldMaxWidth are clamped.
void field_start(FieldState* f, int width, bool show, const char* value);

// Acts on one key: kFieldContinue, kFieldAccept, or the key code to hand
// back (9Bh for Escape, BBh-C4h for F1-F10).
int field_key(FieldState* f, int key);

// True for the keys after which type-ahead is discarded, so that a held-down
// key stops where it is released.
bool field_key_flushes(int key);

// The accepted text: the cells from column 0 without trailing blanks and
// FFh cells, NUL-terminated.  `out` has room for width + 1 bytes.
void field_text(const FieldState* f, char* out);
