// Terminal input bytes to PC key codes and mouse events.
#include "platform/terminal_keys.h"

#include <time.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"

namespace {

constexpr uint8_t ESC = 0x1B;

// Modifier bits of the xterm "1;m" parameter (m - 1).
constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

// Extended keys that have modified variants on the PC keyboard.
enum Nav { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, NavCount };

struct NavCodes {
  uint8_t plain, ctrl, alt;
};
constexpr NavCodes kNav[NavCount] = {
    {0x48, 0x8D, 0x98}, {0x50, 0x91, 0xA0}, {0x4B, 0x73, 0x9B}, {0x4D, 0x74, 0x9D},
    {0x47, 0x77, 0x97}, {0x4F, 0x75, 0x9F}, {0x49, 0x84, 0x99}, {0x51, 0x76, 0xA1},
    {0x52, 0x92, 0xA2}, {0x53, 0x93, 0xA3},
};

uint8_t nav_scan(Nav k, int mods) {
  if (mods & kCtrl) return kNav[k].ctrl;
  if (mods & kAlt) return kNav[k].alt;
  return kNav[k].plain;
}

// Function key n (1-12) with modifiers.
uint8_t fkey_scan(int n, int mods) {
  if (n <= 10) {
    if (mods & kCtrl) return static_cast<uint8_t>(0x5E + n - 1);
    if (mods & kAlt) return static_cast<uint8_t>(0x68 + n - 1);
    if (mods & kShift) return static_cast<uint8_t>(0x54 + n - 1);
    return static_cast<uint8_t>(0x3B + n - 1);
  }
  int k = n - 11;  // F11, F12
  if (mods & kCtrl) return static_cast<uint8_t>(0x89 + k);
  if (mods & kAlt) return static_cast<uint8_t>(0x8B + k);
  if (mods & kShift) return static_cast<uint8_t>(0x87 + k);
  return static_cast<uint8_t>(0x85 + k);
}

// Modifier bits from an xterm modifier parameter (1 = none).
int mods_of(int param) { return param > 1 ? param - 1 : 0; }

// A code point typed on the terminal as a CP437 character, 0 when there is none.
uint8_t cp437_from_unicode(uint32_t cp) {
  if (cp < 0x80) return static_cast<uint8_t>(cp);
  for (int i = 0x80; i < 0xFF; ++i)
    if (cp437_unicode(static_cast<uint8_t>(i)) == cp) return static_cast<uint8_t>(i);
  return 0;
}

enum class Parse { Done, Incomplete };

struct Decoder {
  TermKeyState& st;
  std::vector<InputEvent>& out;

  void key(uint8_t c) { out.push_back(term_key(c)); }
  void ext(uint8_t scan) { out.push_back(term_ext_key(scan)); }

  // A plain character key from a code point with modifiers (xterm's
  // modifyOtherKeys and CSI u reports).
  void char_key(int cp, int mods) {
    if (cp <= 0 || cp > 0x10FFFF) return;
    if ((mods & kCtrl) && cp >= '@' && cp <= 0x7F) {
      const uint8_t c = static_cast<uint8_t>(cp & 0x1F);
      // Ctrl-@ is the PC's NUL key: a lone 0 would start an extended key
      // and swallow the next one.
      if (c == 0)
        ext(0x03);
      else
        key(c);
      return;
    }
    if (cp == 0x7F || cp == 0x08) {
      key(0x08);
      return;
    }
    uint8_t c = cp437_from_unicode(static_cast<uint32_t>(cp));
    if (c) key(c);
  }

  void mouse(int cb, int col, bool release) {
    int dx = 0, dy = 0;
    int before = st.buttons;
    if (st.last_col >= 0 && col != st.last_col) dx = (col - st.last_col) * kColumnMickeys;
    st.last_col = col;
    int btn = cb & 3;
    if (cb & 64) {
      if (release) return;  // wheels have no release
      switch (btn) {
        case 0: dy -= kWheelMickeys; break;
        case 1: dy += kWheelMickeys; break;
        case 2: dx -= kColumnMickeys; break;
        default: dx += kColumnMickeys; break;
      }
    } else if (!(cb & 32)) {
      int bit = btn == 0 ? 1 : btn == 2 ? 2 : 0;
      if (btn == 3) st.buttons = 0;  // X10 release of whatever was down
      else if (release) st.buttons &= ~bit;
      else st.buttons |= bit;
    } else if (btn == 3) {
      // Motion with no button down: a release that never came (it went to
      // another window) ends here, so no wait for it lasts for ever.
      st.buttons = 0;
    }
    if (dx == 0 && dy == 0 && st.buttons == before) return;
    InputEvent ev;
    ev.kind = InputEvent::Mouse;
    ev.buttons = st.buttons;
    ev.dx = dx;
    ev.dy = dy;
    out.push_back(ev);
  }

  // CSI final byte with its parameters.
  void csi(char marker, const int* p, int np, uint8_t fin) {
    int p0 = np > 0 ? p[0] : 0;
    int mods = np > 1 ? mods_of(p[1]) : 0;
    if (marker == '<') {
      if ((fin == 'M' || fin == 'm') && np >= 3) mouse(p[0], p[1], fin == 'm');
      return;
    }
    if (marker) return;  // private replies (?, >, =) are not keys
    switch (fin) {
      case 'A': ext(nav_scan(Up, mods)); return;
      case 'B': ext(nav_scan(Down, mods)); return;
      case 'C': ext(nav_scan(Right, mods)); return;
      case 'D': ext(nav_scan(Left, mods)); return;
      case 'H': ext(nav_scan(Home, mods)); return;
      case 'F': ext(nav_scan(End, mods)); return;
      case 'Z': ext(0x0F); return;
      case 'P': case 'Q': case 'R': case 'S': ext(fkey_scan(fin - 'P' + 1, mods)); return;
      case 'u': char_key(p0, mods); return;
      case '~': case '^': case '@': break;
      default: return;  // keypad 5, focus reports and the like
    }
    if (fin == '^' || fin == '@') mods |= kCtrl;  // rxvt's control variants
    if (p0 == 27 && np >= 3) {
      char_key(p[2], mods_of(p[1]));
      return;
    }
    switch (p0) {
      case 1: case 7: ext(nav_scan(Home, mods)); return;
      case 2: ext(nav_scan(Ins, mods)); return;
      case 3: ext(nav_scan(Del, mods)); return;
      case 4: case 8: ext(nav_scan(End, mods)); return;
      case 5: ext(nav_scan(PgUp, mods)); return;
      case 6: ext(nav_scan(PgDn, mods)); return;
      case 11: case 12: case 13: case 14: case 15: ext(fkey_scan(p0 - 10, mods)); return;
      case 17: case 18: case 19: case 20: case 21: ext(fkey_scan(p0 - 11, mods)); return;
      case 23: case 24: ext(fkey_scan(p0 - 12, mods)); return;
      default: return;  // bracketed paste marks and unknown codes
    }
  }

  // ESC [ ... at d[0]; n bytes available.
  Parse parse_csi(const uint8_t* d, size_t n, bool final, size_t* used) {
    // A partial sequence cut off by the escape delay is dropped.
    auto partial = [&](size_t need) {
      if (n >= need) return false;
      *used = n;
      return true;
    };
    if (partial(3)) return final ? Parse::Done : Parse::Incomplete;
    if (d[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
      if (partial(4)) return final ? Parse::Done : Parse::Incomplete;
      if (d[3] >= 'A' && d[3] <= 'E') ext(fkey_scan(d[3] - 'A' + 1, 0));
      *used = 4;
      return Parse::Done;
    }
    if (d[2] == 'M') {  // X10 mouse: ESC [ M b x y, each plus 32
      if (partial(6)) return final ? Parse::Done : Parse::Incomplete;
      int cb = d[3] - 32;
      if (cb >= 0 && d[4] > 32) mouse(cb, d[4] - 32, false);
      *used = 6;
      return Parse::Done;
    }
    char marker = 0;
    size_t i = 2;
    if (d[i] >= 0x3C && d[i] <= 0x3F) marker = static_cast<char>(d[i++]);
    int params[8] = {0};
    int np = 0;
    bool any = false;
    for (; i < n; ++i) {
      uint8_t c = d[i];
      if (c >= '0' && c <= '9') {
        if (np < 8 && params[np] < 100000) params[np] = params[np] * 10 + (c - '0');
        any = true;
      } else if (c == ';' || c == ':') {
        if (np < 8) ++np;
        any = true;
      } else if (c >= 0x3C && c <= 0x3F) {
        // stray private marker: part of a sequence we do not know
      } else if (c >= 0x20 && c <= 0x2F) {
        // intermediate byte: only unknown sequences have them
        marker = marker ? marker : '!';
      } else if (c >= 0x40 && c <= 0x7E) {
        if (any && np < 8) ++np;
        csi(marker, params, np, c);
        *used = i + 1;
        return Parse::Done;
      } else {
        // A control byte cuts the sequence: drop what came before it.
        *used = i;
        return Parse::Done;
      }
      if (i >= 40) {
        // Too long to be a key: skip the rest of it as it arrives.
        st_skip_ = true;
        *used = i + 1;
        return Parse::Done;
      }
    }
    if (final) {
      *used = n;
      return Parse::Done;
    }
    return Parse::Incomplete;
  }

  // ESC O ... at d[0].
  Parse parse_ss3(const uint8_t* d, size_t n, bool final, size_t* used) {
    size_t i = 2;
    int mod = 0;
    while (i < n && ((d[i] >= '0' && d[i] <= '9') || d[i] == ';')) {
      if (d[i] != ';' && mod < 100) mod = mod * 10 + (d[i] - '0');
      ++i;
      if (i > 8) break;
    }
    if (i >= n) {
      if (final) {
        *used = n;
        return Parse::Done;
      }
      return Parse::Incomplete;
    }
    uint8_t c = d[i];
    if (c < 0x40 || c > 0x7E) {
      *used = i;
      return Parse::Done;
    }
    *used = i + 1;
    int mods = mods_of(mod);
    switch (c) {
      case 'A': ext(nav_scan(Up, mods)); break;
      case 'B': ext(nav_scan(Down, mods)); break;
      case 'C': ext(nav_scan(Right, mods)); break;
      case 'D': ext(nav_scan(Left, mods)); break;
      case 'H': ext(nav_scan(Home, mods)); break;
      case 'F': ext(nav_scan(End, mods)); break;
      case 'P': case 'Q': case 'R': case 'S': ext(fkey_scan(c - 'P' + 1, mods)); break;
      case 'M': key(0x0D); break;
      case 'X': key('='); break;
      default:
        // Application keypad: ESC O j..y are * + , - . / 0-9.
        if (c >= 'j' && c <= 'y') key(static_cast<uint8_t>("*+,-./0123456789"[c - 'j']));
        break;
    }
    return Parse::Done;
  }

  // A terminfo string of the extra table at d[0].
  Parse match_extra(const uint8_t* d, size_t n, size_t* used) {
    bool prefix = false;
    for (const TermKeyString& k : st.extra) {
      size_t kl = k.bytes.size();
      if (kl < 2) continue;
      if (kl <= n && std::memcmp(d, k.bytes.data(), kl) == 0) {
        if (k.scan) ext(k.scan);
        else key(k.ascii);
        *used = kl;
        return Parse::Done;
      }
      if (kl > n && std::memcmp(d, k.bytes.data(), n) == 0) prefix = true;
    }
    *used = 0;
    return prefix ? Parse::Incomplete : Parse::Done;
  }

  Parse escape(const uint8_t* d, size_t n, bool final, size_t* used) {
    size_t u = 0;
    Parse r = match_extra(d, n, &u);
    if (u) {
      *used = u;
      return Parse::Done;
    }
    bool extra_prefix = r == Parse::Incomplete;
    if (n < 2) {
      if (!final) return Parse::Incomplete;
      key(ESC);
      *used = 1;
      return Parse::Done;
    }
    size_t before = out.size();
    if (d[1] == '[') r = parse_csi(d, n, final, used);
    else if (d[1] == 'O') r = parse_ss3(d, n, final, used);
    else {
      key(ESC);  // Escape, then the next byte on its own
      *used = 1;
      return Parse::Done;
    }
    if (r == Parse::Incomplete) return r;
    // A longer terminfo string may still be arriving.
    if (extra_prefix && !final && *used == n) {
      out.resize(before);
      return Parse::Incomplete;
    }
    return Parse::Done;
  }

  // UTF-8 (or Latin-1) character starting at d[0] >= 80h.
  Parse high(const uint8_t* d, size_t n, bool final, size_t* used) {
    if (!st.utf8) {
      uint8_t c = cp437_from_unicode(d[0]);
      if (c) key(c);
      *used = 1;
      return Parse::Done;
    }
    uint8_t b = d[0];
    size_t len = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (len == 0 || b >= 0xF8) {
      *used = 1;  // stray continuation or invalid lead byte
      return Parse::Done;
    }
    uint32_t cp = b & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) {
      if (i >= n) {
        if (final) {
          *used = n;
          return Parse::Done;
        }
        return Parse::Incomplete;
      }
      if ((d[i] & 0xC0) != 0x80) {
        *used = i;
        return Parse::Done;
      }
      cp = (cp << 6) | (d[i] & 0x3F);
    }
    *used = len;
    uint8_t c = cp437_from_unicode(cp);
    if (c >= 0x80) key(c);
    return Parse::Done;
  }

  bool st_skip_ = false;
};

}  // namespace

int term_escape_delay_ms() {
  if (const char* d = std::getenv("ESCDELAY")) {
    char* end = nullptr;
    long v = std::strtol(d, &end, 10);
    if (end != d && v >= 0 && v <= 1000) return static_cast<int>(v);
  }
  return 25;
}

long long term_now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int term_wait_ms(long long start_ms, int timeout_ms, bool partial, long long last_byte_ms,
                 int escdelay_ms) {
  const long long now = term_now_ms();
  long long wait = -1;
  if (timeout_ms >= 0) {
    wait = start_ms + timeout_ms - now;
    if (wait < 0) wait = 0;  // still one look at the input
  }
  if (partial) {
    long long esc_left = last_byte_ms + escdelay_ms - now;
    if (esc_left < 0) esc_left = 0;
    if (wait < 0 || esc_left < wait) wait = esc_left;
  }
  return wait > 1000000 ? 1000000 : static_cast<int>(wait);
}

InputEvent term_key(uint8_t ascii) {
  InputEvent ev;
  ev.kind = InputEvent::Key;
  ev.bytes[0] = ascii;
  ev.count = 1;
  return ev;
}

InputEvent term_ext_key(uint8_t scan) {
  InputEvent ev;
  ev.kind = InputEvent::Key;
  ev.bytes[0] = 0;
  ev.bytes[1] = scan;
  ev.count = 2;
  return ev;
}

size_t term_decode(TermKeyState& st, const uint8_t* data, size_t len, bool final,
                   std::vector<InputEvent>& out) {
  Decoder dec{st, out};
  dec.st_skip_ = st.skipping;
  size_t i = 0;
  while (i < len) {
    if (dec.st_skip_) {
      // Rest of an overlong sequence: parameters up to its final byte.
      uint8_t c = data[i];
      if (c >= 0x20 && c <= 0x3F) {
        ++i;
        continue;
      }
      dec.st_skip_ = false;
      if (c >= 0x40 && c <= 0x7E) ++i;
      continue;
    }
    uint8_t b = data[i];
    size_t used = 1;
    if (b == ESC) {
      if (dec.escape(data + i, len - i, final, &used) == Parse::Incomplete) break;
    } else if (b >= 0x80) {
      if (dec.high(data + i, len - i, final, &used) == Parse::Incomplete) break;
    } else if (b == 0x7F || b == 0x08) {
      dec.key(0x08);
    } else if (b == 0) {
      dec.ext(0x03);  // Ctrl-@ is the PC's NUL key
    } else {
      dec.key(b);
    }
    i += used;
  }
  st.skipping = dec.st_skip_;
  return i;
}
