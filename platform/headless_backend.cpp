// Headless backend for tests: keys from a script, snapshots of display
// memory instead of a terminal.
//
// The script is read whole at the start and turned into a list of events.
// The index of the next event lives in the shared display state, so that a
// child program started from the script goes on where its parent stopped,
// and the parent where the child stopped.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/internal.h"
#include "platform/testing.h"

using namespace platform_detail;

namespace {

// The kind decides which fields count: a Key uses bytes and count, a Mouse uses buttons, dx and
// dy, and a Snap uses none of them.
struct ScriptEvent {
  enum Kind : uint8_t { Key, Mouse, Snap } kind;
  uint8_t bytes[2];
  uint8_t count;
  int buttons, dx, dy;
};

// Replaced as a whole by headless_load. The reading position is not kept here but in
// shared()->key_index, so parent and child must load the same script for the index to mean the
// same event.
std::vector<ScriptEvent> g_events;
std::string g_snapshot_path;
bool g_attrs = false;
bool g_beeps = false;
bool g_record = false;
// Screens kept in memory while g_record is set, one vector of rows per snapshot.
std::vector<std::vector<std::string>> g_recorded;

ScriptEvent key1(uint8_t b) { return {ScriptEvent::Key, {b, 0}, 1, 0, 0, 0}; }
ScriptEvent key2(uint8_t scan) { return {ScriptEvent::Key, {0, scan}, 2, 0, 0, 0}; }
ScriptEvent mouse(int buttons, int dx, int dy) {
  return {ScriptEvent::Mouse, {0, 0}, 0, buttons, dx, dy};
}

struct NamedKey {
  const char* name;
  uint8_t byte;  // the ASCII code, or 0 for an extended key
  uint8_t scan;
};

constexpr NamedKey kNamed[] = {
    {"ENTER", 0x0D, 0},  {"ESC", 0x1B, 0},    {"TAB", 0x09, 0},    {"S-TAB", 0, 0x0F},
    {"BS", 0x08, 0},     {"DEL", 0, 0x53},    {"INS", 0, 0x52},    {"HOME", 0, 0x47},
    {"END", 0, 0x4F},    {"UP", 0, 0x48},     {"DOWN", 0, 0x50},   {"LEFT", 0, 0x4B},
    {"RIGHT", 0, 0x4D},  {"PGUP", 0, 0x49},   {"PGDN", 0, 0x51},   {"SPACE", 0x20, 0},
    {"LF", 0x0A, 0},
};

// One name inside angle brackets; false when it is not a key name.
bool parse_name(const std::string& name, std::vector<ScriptEvent>* out) {
  for (const NamedKey& k : kNamed) {
    if (name == k.name) {
      // A nonzero scan code selects the two-byte form: UP gives 0 then 48h, while ENTER, with scan
      // 0, gives the single byte 0Dh.
      out->push_back(k.scan ? key2(k.scan) : key1(k.byte));
      return true;
    }
  }
  // F1 to F10 map to consecutive scan codes: F1 is 3Ah + 1 = 3Bh and F10 is 3Ah + 10 = 44h. F0,
  // F11 and a leading zero as in F01 are refused.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = 0;
    for (size_t i = 1; i < name.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
      n = n * 10 + (name[i] - '0');
    }
    if (n < 1 || n > 10 || name[1] == '0') return false;
    out->push_back(key2(static_cast<uint8_t>(0x3A + n)));
    return true;
  }
  // Control letters become codes 1 to 26, so C-A is 01h and C-Z is 1Ah. The caller has already
  // upper-cased the name, so <c-a> works too.
  if (name.size() == 3 && name[0] == 'C' && name[1] == '-' && name[2] >= 'A' && name[2] <= 'Z') {
    out->push_back(key1(static_cast<uint8_t>(name[2] - 'A' + 1)));
    return true;
  }
  // <xHH>: any byte by its hex code.
  if (name.size() == 3 && name[0] == 'X' && std::isxdigit(static_cast<unsigned char>(name[1])) &&
      std::isxdigit(static_cast<unsigned char>(name[2]))) {
    // stoi cannot throw here because both digits were checked above. X1B gives 1Bh, the same byte
    // as ESC.
    out->push_back(key1(static_cast<uint8_t>(std::stoi(name.substr(1), nullptr, 16))));
    return true;
  }
  if (name == "SNAP") {
    out->push_back({ScriptEvent::Snap, {0, 0}, 0, 0, 0, 0});
  } else if (name == "LCLICK" || name == "RCLICK") {
    const int b = name[0] == 'L' ? 1 : 2;
    // A click is two events, press then release, because mouse_buttons takes at most one event per
    // call and the program has to see the button down before it sees it up.
    out->push_back(mouse(b, 0, 0));
    out->push_back(mouse(0, 0, 0));
  } else if (name == "WHEELUP" || name == "WHEELDOWN") {
    out->push_back(mouse(0, 0, name == "WHEELUP" ? -24 : 24));
  } else if (name == "MOUSELEFT" || name == "MOUSERIGHT") {
    out->push_back(mouse(0, name == "MOUSELEFT" ? -8 : 8, 0));
  } else {
    return false;
  }
  return true;
}

// A UTF-8 character of the script as its code page 437 byte; -1 when the
// bytes are not UTF-8 or the character has no place in the code page.
int utf8_to_cp437(const std::string& text, size_t* i) {
  // On success *i moves past the character; on failure it stays put, so the caller can report
  // where the bad character starts.
  const auto lead = static_cast<unsigned char>(text[*i]);
  int len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  // A stray continuation byte has length 0, and a sequence cut off by the end of the text is
  // refused before its missing bytes are read.
  if (len == 0 || *i + len > text.size()) return -1;
  // The shift leaves just the payload bits of the lead byte: 1Fh for two bytes, 0Fh for three, 07h
  // for four. C3h A9h gives 3, then (3 << 6) | 29h = E9h.
  uint32_t cp = lead & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(text[*i + k]);
    if ((c & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Searches the upper half alone, since headless_load types bytes below 80h without coming here.
  for (int b = 0x80; b <= 0xFF; ++b) {
    if (cp437_unicode(static_cast<uint8_t>(b)) == cp) {
      *i += len;
      return b;
    }
  }
  return -1;
}

// Both numbers start at 1, and columns count bytes, so a two-byte character moves the column by
// two.
std::string position(const std::string& text, size_t at) {
  int line = 1, col = 1;
  for (size_t k = 0; k < at && k < text.size(); ++k) {
    if (text[k] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return "line " + std::to_string(line) + " column " + std::to_string(col);
}

int hl_open(const BackendStart&) { return 0; }
// Nothing to draw: snapshots read display memory directly.
void hl_present(const uint8_t*, int, int, int, int) {}
void hl_suspend(bool) {}
void hl_resume(bool) {}
void hl_close(bool) {}

// The index comes from shared memory that another process may have written, so a value beyond this
// script is read as its end. Callers can then index g_events after one comparison with its size.
size_t next_index() {
  const uint64_t i = shared()->key_index;
  return i > g_events.size() ? g_events.size() : static_cast<size_t>(i);
}

// A look (timeout 0) never passes a pause or the end of the keys; a wait
// (any other timeout) takes the pause's snapshot or ends the run.
bool hl_poll(int timeout_ms, InputEvent* ev) {
  for (;;) {
    const size_t i = next_index();
    if (i >= g_events.size()) {
      if (timeout_ms == 0) return false;
      // Does not return, so g_events[i] below is never read past the end.
      headless_keys_exhausted();
    }
    const ScriptEvent& e = g_events[i];
    if (e.kind == ScriptEvent::Snap) {
      if (timeout_ms == 0) return false;
      headless_take_snap();
      // Goes round again for the event behind the pause; several pauses in a row therefore give
      // several snapshots within one wait.
      continue;
    }
    // Moved on before the event is handed over, so a child started in answer to this key begins
    // with the following one.
    shared()->key_index = i + 1;
    *ev = InputEvent{};
    if (e.kind == ScriptEvent::Key) {
      ev->kind = InputEvent::Key;
      ev->bytes[0] = e.bytes[0];
      ev->bytes[1] = e.bytes[1];
      ev->count = e.count;
    } else {
      ev->kind = InputEvent::Mouse;
      ev->buttons = e.buttons;
      ev->dx = e.dx;
      ev->dy = e.dy;
    }
    return true;
  }
}

const DisplayBackend kHeadless = {
    .name = "headless",
    .open = hl_open,
    .present = hl_present,
    .poll = hl_poll,
    .suspend = hl_suspend,
    .resume = hl_resume,
    .close = hl_close,
    .has_mouse = [] { return true; },
    .type_ahead = false,
};

// Cells are two bytes, character then attribute. With 80 columns, row 1 column 0 is at byte (1 *
// 80 + 0) * 2 = 160. Trailing blanks stay in the rows.
std::vector<std::string> screen_rows() {
  const SharedState* s = shared();
  const int cols = display_columns();
  std::vector<std::string> rows;
  for (int r = 0; r < kDisplayRows; ++r) {
    std::string row;
    for (int c = 0; c < cols; ++c) row += cp437_utf8(s->display[(r * cols + c) * 2]);
    rows.push_back(std::move(row));
  }
  return rows;
}

// A short write continues from where it stopped; an error ends the output quietly.
void write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

const DisplayBackend* headless_backend() { return &kHeadless; }

namespace platform_detail {

// Events are collected in a local list, so a malformed script leaves the loaded one untouched.
// key_index is not reset here: a child has to keep the position inherited from its parent, and a
// fresh run gets 0 from init_state.
bool headless_load(const std::string& text, std::string* error) {
  std::vector<ScriptEvent> events;
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Layout only, not typed: blanks, tabs and line ends have to be written as <SPACE>, <TAB> and
    // <ENTER> or <LF>.
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
    } else if (c == '<') {
      if (i + 1 < text.size() && text[i + 1] == '<') {
        events.push_back(key1('<'));
        i += 2;
        continue;
      }
      const size_t close = text.find('>', i + 1);
      // Names are limited to 15 characters, so a forgotten ">" is reported at its "<" even when
      // another ">" follows much later.
      if (close == std::string::npos || close - i > 16) {
        *error = "unclosed \"<\" at " + position(text, i) + " (\"<<\" types a \"<\")";
        return false;
      }
      std::string name = text.substr(i + 1, close - i - 1);
      for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      if (!parse_name(name, &events)) {
        *error = "unknown key <" + text.substr(i + 1, close - i - 1) + "> at " + position(text, i);
        return false;
      }
      i = close + 1;
    } else if (c >= 0x80) {
      const int b = utf8_to_cp437(text, &i);
      if (b < 0) {
        *error = "a character outside code page 437 at " + position(text, i);
        return false;
      }
      events.push_back(key1(static_cast<uint8_t>(b)));
    } else {
      events.push_back(key1(c));
      ++i;
    }
  }
  g_events = std::move(events);
  g_recorded.clear();
  return true;
}

bool headless_exhausted() { return next_index() >= g_events.size(); }

bool headless_at_snap() {
  const size_t i = next_index();
  return i < g_events.size() && g_events[i].kind == ScriptEvent::Snap;
}

// Does nothing unless a pause is next, so a call at the wrong moment cannot swallow a key.
void headless_take_snap() {
  if (!headless_at_snap()) return;
  shared()->key_index = next_index() + 1;
  headless_snapshot();
}

void headless_set_output(const std::string& path, bool attrs, bool beeps) {
  g_snapshot_path = path;
  g_attrs = attrs;
  g_beeps = beeps;
}

// Clears the record in both directions; switching recording off also discards what was kept.
void headless_test_record(bool on) {
  g_record = on;
  g_recorded.clear();
}

void headless_snapshot() {
  SharedState* s = shared();
  // Counted even when nothing is written. The counter is shared, so numbering runs on across
  // parent and child, starting at 1.
  ++s->snapshot_count;
  std::vector<std::string> rows = screen_rows();
  // Recording takes the place of the file, and keeps characters without attributes.
  if (g_record) {
    g_recorded.push_back(rows);
    return;
  }
  if (g_snapshot_path.empty()) return;
  std::string out = "=== snapshot " + std::to_string(s->snapshot_count) + " mode " +
                    std::to_string(s->mode) + " cursor " + std::to_string(s->cur_row) + " " +
                    std::to_string(s->cur_col) + "\n";
  for (const std::string& r : rows) out += r + "\n";
  if (g_attrs) {
    static const char kHex[] = "0123456789ABCDEF";
    const int cols = display_columns();
    out += "=== attributes\n";
    for (int r = 0; r < kDisplayRows; ++r) {
      for (int c = 0; c < cols; ++c) {
        const uint8_t a = s->display[(r * cols + c) * 2 + 1];
        // High half first, so attribute 1Eh prints as "1E".
        out += kHex[a >> 4];
        out += kHex[a & 15];
      }
      out += '\n';
    }
  }
  if (g_beeps) out += "=== beeps " + std::to_string(s->beeps) + "\n";
  // Appending lets parent and child add to one file in turn; an existing file is not emptied
  // first.
  const int fd = ::open(g_snapshot_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  write_all(fd, out);
  ::close(fd);
}

void headless_keys_exhausted() {
  // Taken before the throw or exit, so the screen on which the program was still waiting is kept.
  headless_snapshot();
  if (test_mode()) throw KeysExhausted{};
  platform_exit(3);
}

}  // namespace platform_detail

std::vector<std::string> platform_test_screen() { return screen_rows(); }

// A position off the screen gives 0 instead of reading outside the display.
uint8_t platform_test_attr(int row, int col) {
  const int cols = display_columns();
  if (row < 0 || row >= kDisplayRows || col < 0 || col >= cols) return 0;
  return shared()->display[(row * cols + col) * 2 + 1];
}

int platform_test_beeps() { return static_cast<int>(shared()->beeps); }

std::vector<std::vector<std::string>> platform_test_snapshots() { return g_recorded; }
