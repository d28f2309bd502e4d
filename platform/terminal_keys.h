// Decoding of the bytes a terminal sends into keyboard and mouse events.
//
// Keys come out as the PC keyboard delivers them: ASCII codes, and a 0
// followed by the scan code for extended keys.  Escape sequences cover the
// common variants of xterm, tmux/screen, rxvt and the Linux console; a
// terminal's own terminfo strings can be added as an extra table.  Unknown
// sequences are consumed to their end and dropped, never typed as text.
// Internal to the platform layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"

// One extra key string (from terminfo) and the PC key it stands for.
struct TermKeyString {
  std::string bytes;
  uint8_t scan = 0;  // extended key scan code; 0 with `ascii` for a plain key
  uint8_t ascii = 0;
};

// What the decoder keeps between calls: mouse buttons and pointer column.
struct TermKeyState {
  bool utf8 = true;     // input bytes are UTF-8 (else Latin-1)
  int buttons = 0;      // bit 0 left, bit 1 right, as last reported
  int last_col = -1;    // pointer column of the last mouse report, -1 unknown
  bool skipping = false;  // inside an overlong sequence, dropping its bytes
  std::vector<TermKeyString> extra;  // tried before the built-in tables
};

// Mickeys of vertical motion per wheel notch and of horizontal motion per
// pointer column.
constexpr int kWheelMickeys = 24;
constexpr int kColumnMickeys = 8;

// Decodes as much of `data` as forms complete events and appends them to
// `out`.  Returns the number of bytes consumed.  An incomplete sequence at
// the end is left unconsumed unless `final` is set (no more bytes arrived
// within the escape delay): then a lone ESC is the Escape key and any other
// partial sequence is dropped.
size_t term_decode(TermKeyState& st, const uint8_t* data, size_t len, bool final,
                   std::vector<InputEvent>& out);

// How long the rest of an escape sequence may take to arrive before a lone
// ESC counts as the Escape key: ESCDELAY in milliseconds (0 to 1000), else 25.
int term_escape_delay_ms();

// Milliseconds of the monotonic clock.
long long term_now_ms();

// How long a wait for input that began at `start_ms` may block now: what is
// left of `timeout_ms` (-1 for ever, never less than 0 otherwise), cut to
// what is left of the escape delay while undecoded bytes wait
// (`partial`, the last of them arrived at `last_byte_ms`).  At most 1000000.
int term_wait_ms(long long start_ms, int timeout_ms, bool partial, long long last_byte_ms,
                 int escdelay_ms);

// Key events for tests and callers: an ASCII key and an extended key.
InputEvent term_key(uint8_t ascii);
InputEvent term_ext_key(uint8_t scan);
