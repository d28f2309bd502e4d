// Bar menus.
#include "screen/screen.h"

namespace {

// Draws one option at its line in the given attribute.
void draw_option(Window* w, const char* text, int y, int x, uint8_t attr) {
  // A null option keeps its row but draws nothing.
  if (!text || win_move(w, y, x) != 0) return;
  for (int i = 0; text[i] != '\0' && x + i < w->cols; ++i)
    win_addcell(w, static_cast<uint8_t>(text[i]), attr);
}

}  // namespace

int bar_menu(Window* w, const char* const* options, int last, int row, int col) {
  if (!w || !options || last < 0) return kKeyEscape;
  const uint8_t normal = w->attr;
  const uint8_t highlight = colour_highlight();

  for (int i = 0; i <= last; ++i)
    draw_option(w, options[i], row + i, col, i == 0 ? highlight : normal);
  int current = 0;
  win_move(w, row, col);
  refresh_window(w);

  // The old option is repainted before the new one, so when both are the same line, as in a menu
  // of one option, it ends up highlighted.
  auto move_to = [&](int next) {
    draw_option(w, options[current], row + current, col, normal);
    draw_option(w, options[next], row + next, col, highlight);
    current = next;
    win_move(w, row + current, col);
    refresh_window(w);
  };

  for (;;) {
    const int input = wait_input(MouseMoves::Vertical).key;
    if (input == 0x0D || input == 0x0A) return current;
    if (input == 0x1B) return kKeyEscape;
    if (input >= kFieldExtended) {
      const int scan = input & 0xFF;
      // F1 gives 80h + 3Bh = BBh and F10 gives 80h + 44h = C4h.
      if (scan >= 0x3B && scan <= 0x44) return 0x80 + scan;
      switch (scan) {
        case 0x48: move_to(current == 0 ? last : current - 1); break;
        case 0x50: move_to(current == last ? 0 : current + 1); break;
        case 0x47: move_to(0); break;
        case 0x4F: move_to(last); break;
        default: beep(); break;
      }
      continue;
    }
    if (input >= 0x21 && input <= 0x7E) {
      // Only the typed letter is folded to upper case; the option's first byte is compared as it
      // stands.
      const int letter = (input >= 'a' && input <= 'z') ? input - 'a' + 'A' : input;
      int match = -1;
      // The loop runs on after a match, so of several options with the same first letter the last
      // one is chosen.
      for (int i = 0; i <= last; ++i)
        if (options[i] && static_cast<unsigned char>(options[i][0]) == letter) match = i;
      if (match >= 0) {
        move_to(match);
        return match;
      }
    }
    beep();
  }
}
