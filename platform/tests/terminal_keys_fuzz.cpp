// Fuzzes the terminal byte decoder: any bytes, cut into reads anywhere,
// give well-formed events, and everything is consumed once the escape delay
// has passed.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/terminal_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  TermKeyState st;
  st.utf8 = (data[0] & 1) != 0;
  if (data[0] & 2) st.extra.push_back({"\x1b[G", 0x4C, 0});
  const size_t chunk = 1 + data[1] % 16;
  data += 2;
  size -= 2;
  std::vector<uint8_t> buf;
  std::vector<InputEvent> evs;
  for (size_t i = 0; i < size; i += chunk) {
    size_t n = size - i < chunk ? size - i : chunk;
    buf.insert(buf.end(), data + i, data + i + n);
    size_t used = term_decode(st, buf.data(), buf.size(), false, evs);
    if (used > buf.size()) std::abort();
    buf.erase(buf.begin(), buf.begin() + static_cast<long>(used));
    // A sequence still waiting for its end is short.
    if (buf.size() > 64) std::abort();
  }
  size_t used = term_decode(st, buf.data(), buf.size(), true, evs);
  if (used != buf.size()) std::abort();
  for (const InputEvent& e : evs) {
    if (e.kind == InputEvent::Key) {
      if (e.count == 2 ? e.bytes[0] != 0 || e.bytes[1] == 0 : e.count != 1) std::abort();
      if (e.count == 1 && e.bytes[0] == 0) std::abort();  // a lone 0 would swallow the next key
    } else if (e.kind == InputEvent::Mouse) {
      if (e.buttons & ~3) std::abort();
    } else {
      std::abort();
    }
  }
  return 0;
}
