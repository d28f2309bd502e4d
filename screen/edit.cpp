// The one-line field editor: shows a field at the hardware cursor and feeds
// it keys until it is accepted or a key hands back a code.
#include <algorithm>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "screen/form.h"
#include "screen/internal.h"
#include "screen/screen.h"

using namespace screen_detail;

namespace {

void set_code(char* out, int code) {
  out[0] = static_cast<char>(code);
  out[1] = '\0';
}

}  // namespace

int run_field(FieldState* f, uint8_t normal, uint8_t highlight, char* out) {
  int row = 0, col = 0;
  video_get_cursor(&row, &col);
  const int screen_cols = display_state.columns > 0 ? display_state.columns : 80;
  row = std::clamp(row, 0, kDisplayRows - 1);
  col = std::clamp(col, 0, screen_cols - 1);
  // A field that would stick out past the screen edge is shown and edited
  // up to the edge; the rest of its value comes back unchanged.
  field_clip(f, screen_cols - col);

  set_colour_pair(normal, highlight);
  WindowPtr win(open_window(1, f->width, row, col));
  ColourPairReset reset;
  if (!win) {
    set_code(out, kKeyEscape);
    return kKeyEscape;
  }
  Window* w = win.get();

  for (int result = kFieldContinue;;) {
    win_move(w, 0, 0);
    // Every byte is shown as a character: a tab or line feed in a stored
    // value must not move the writing.
    for (int i = 0; i < f->width; ++i) win_addcell(w, f->cells[i], w->attr);
    win_move(w, 0, f->cursor);
    refresh_window(w);

    const ScreenInput in = wait_input(MouseMoves::Horizontal);
    result = field_key(f, in.key);
    if (result == kFieldAccept) {
      field_text(f, out);
      return 0;
    }
    if (result != kFieldContinue) {
      set_code(out, result);
      return result;
    }
    // The type-ahead goes before the redraw, so that the redraw is not
    // skipped for keys that are thrown away.
    if (!in.mouse && field_key_flushes(in.key)) kbd_flush();
  }
}

int edit_field(int width, int show, char* out, const char* value) {
  if (!out) return kKeyEscape;
  if (width < 1 || width > kFieldMaxWidth) {
    set_code(out, kKeyEscape);
    return kKeyEscape;
  }
  FieldState f;
  field_start(&f, width, show != 0, value, FieldKeys::Form);
  if (display_is_mono()) return run_field(&f, 0x07, 0x70, out);
  return run_field(&f, 0x70, 0x07, out);
}

int run_form(FormState& form, Window* w, const std::function<void(const char*)>& show_help,
             const std::function<void(const char*)>& help) {
  FormResult started = form_start(form, form.current);
  while (started == FormResult::Continue && form.current < form.count) {
    const FormField& f = form.fields[form.current];
    show_help(form.help_line ? form.help_line(form.current) : f.help);
    win_move(w, f.row, f.col);
    refresh_window(w);
    char out[kFieldMaxWidth + 1] = {};
    const int code = display_is_mono() ? run_field(&form.editor, 0x07, 0x70, out)
                                       : run_field(&form.editor, 0x70, 0x07, out);
    switch (form_answer(form, code, code == 0 ? std::string(out) : std::string())) {
      case FormResult::Help:
        help(f.help_file);
        started = form_start(form, form.current);
        break;
      case FormResult::Leave: return 1;
      case FormResult::Done: return 0;
      default: break;
    }
  }
  return started == FormResult::Leave ? 1 : 0;
}
