#include "help/viewer.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "help/help_pages.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "platform/window_lib.h"
#include "screen/screen.h"

namespace {

// Code page 437 frame characters.
constexpr uint8_t kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC;
constexpr uint8_t kHorizontal = 0xCD, kVertical = 0xBA, kTeeLeft = 0xCC, kTeeRight = 0xB9;
constexpr uint8_t kSlotLeft1 = 0xB2, kSlotLeft2 = 0xDD, kSlotRight1 = 0xDE, kSlotRight2 = 0xB2;
// The drawn Enter key.
constexpr const char kEnterKey[] = "\x11\xC4\xD9";

constexpr uint8_t kBoxNormal = 0x70, kBoxHighlight = 0x07;
constexpr uint8_t kReverse = 0x70;

constexpr int kMainRows = 25, kMainCols = 79;
constexpr int kTextTop = 1, kTextColumn = 2;
constexpr int kMenuRow = 20, kMenuColumn = 9;
constexpr int kExplainColumn = 20;

const char* const kMainMenu[] = {
    "Next     \xCD\x10",
    "Previous \xCD\x10",
    "Jump     \xCD\x10",
    "Quit     \xCD\x10",
};
const char* const kMainExplain[] = {
    "  Turns to the next page of information.",
    "  Turns back to the previous page of information.",
    "  Turns to a particular page of information.",
    "  To return. (Or press ESC to leave on screen.)",
};
const char* const kJumpMenu[] = {"Beginning    ", "End          ", "Page         "};

// Colours of the run, chosen by display mode.
uint8_t g_frame = 0x07;
uint8_t g_text = 0x07;
bool g_colour = false;
int g_cursor_row = 0, g_cursor_col = 0;

void put_cell(Window* w, int y, int x, uint8_t ch, uint8_t attr) {
  if (win_move(w, y, x) == 0) win_addcell(w, ch, attr);
}

void put_coloured_text(Window* w, int y, int x, const char* s, uint8_t attr) {
  for (; *s != '\0'; ++s, ++x) put_cell(w, y, x, static_cast<uint8_t>(*s), attr);
}

void frame_row(Window* w, int y, uint8_t left, uint8_t fill, uint8_t right, uint8_t attr) {
  put_cell(w, y, 0, left, attr);
  for (int x = 1; x < w->cols - 1; ++x) put_cell(w, y, x, fill, attr);
  put_cell(w, y, w->cols - 1, right, attr);
}

// A frame with a title slot in its top line, as the toolkit's boxes have.
void draw_box(Window* w, const char* title, uint8_t attr) {
  frame_row(w, 0, kTopLeft, ' ', kTopRight, attr);
  put_cell(w, 0, 1, kSlotLeft1, attr);
  put_cell(w, 0, 2, kSlotLeft2, attr);
  put_cell(w, 0, w->cols - 3, kSlotRight1, attr);
  put_cell(w, 0, w->cols - 2, kSlotRight2, attr);
  put_coloured_text(w, 0, 3, title, attr);
  for (int y = 1; y < w->lines - 1; ++y) frame_row(w, y, kVertical, ' ', kVertical, attr);
  frame_row(w, w->lines - 1, kBottomLeft, kHorizontal, kBottomRight, attr);
}

void use_colours(Window* w, uint8_t normal, uint8_t highlight) {
  set_colour_pair(normal, highlight);
  win_setattr(w, normal);
  win_setblank(w, normal);
}

// Sets up the display.  The viewer's layout needs 80 columns: started in a
// 40-column mode it runs in the 80-column mode of the same kind and gives
// the 40-column mode back when the screen handling ends.
void setup_screen() {
  int found = video_get_mode();
  int restore = -1;
  if (found == 0 || found == 1) {
    restore = found;
    display_state.start_mode = found + 2;
  }
  start_display(1);
  if (restore >= 0) {
    win_set_start_mode(restore);
    display_state.start_mode = restore;
  }
  set_refresh_always(true);
  int mode = restore >= 0 ? restore : display_state.current_mode;
  g_colour = mode == 0 || mode == 1 || mode == 3;
  g_frame = g_colour ? 0x17 : 0x07;
  g_text = g_colour ? 0x0E : 0x07;
}

void clear_screen() {
  Window* s = win_new(0, 0, 0, 0);
  if (s != nullptr) {
    win_clear(s);
    refresh_window(s);
    win_delete(s);
  }
}

// Ends the screen handling and puts the cursor back where it was at start;
// in this order because giving back a 40-column mode homes the cursor.
void end_screen() {
  win_end();
  video_set_cursor(g_cursor_row, g_cursor_col);
  display_update();
}

// The viewer's field editor, at the hardware cursor.  Returns 0 with the
// text in `out`, or the key code (also left in `out` as a single byte).
int help_edit_field(int width, int show, char* out, const char* value) {
  FieldState f;
  field_start(&f, width, show != 0, value, FieldKeys::Viewer);
  return run_field(&f, g_colour ? 0x70 : 0x07, g_colour ? 0x07 : 0x70, out);
}

// The page-number prompt.  Returns the page to show.
int ask_page(int page, int count) {
  Window* w = win_new(4, 62, 20, 8);
  if (w == nullptr) return page;
  use_colours(w, g_frame, kReverse);
  win_clear(w);
  put_coloured_text(w, 0, 0, " To Jump to a page, type the page number to be turned", g_frame);
  std::string line = std::string(" to, then press the ENTER") + kEnterKey + " key.";
  put_coloured_text(w, 1, 0, line.c_str(), g_frame);
  put_coloured_text(w, 3, 0, " Turn to page: [   ]", g_frame);
  win_move(w, 3, 16);
  refresh_window(w);
  char answer[4];
  help_edit_field(3, 1, answer, "");
  if (answer[0] >= '1' && answer[0] <= '9') {
    int n = std::atoi(answer);
    page = n < 1 ? 1 : n > count ? count : n;
  }
  set_colour_pair(0x07, 0x70);
  win_delete(w);
  return page;
}

// The "Jump to?" menu.  Returns the page to show.
int jump(int page, int count) {
  Window* w = win_new(6, 17, 8, 31);
  if (w == nullptr) return page;
  use_colours(w, kBoxNormal, kBoxHighlight);
  draw_box(w, "Jump to?", kBoxNormal);
  switch (bar_menu(w, kJumpMenu, 2, 2, 2)) {
    case 0: page = 1; break;
    case 1: page = count; break;
    case 2: page = ask_page(page, count); break;
    default: break;  // Escape and the function keys keep the page
  }
  set_colour_pair(0x07, 0x70);
  win_delete(w);
  return page;
}

void draw_main(Window* w, const char* title) {
  frame_row(w, 0, kTopLeft, kHorizontal, kTopRight, g_frame);
  put_coloured_text(w, 0, 4, title, g_frame);
  for (int y = 1; y <= kHelpPageLines; ++y) frame_row(w, y, kVertical, ' ', kVertical, g_frame);
  frame_row(w, 19, kTeeLeft, kHorizontal, kTeeRight, g_frame);
  for (int i = 0; i < 4; ++i) {
    frame_row(w, kMenuRow + i, kVertical, ' ', kVertical, g_frame);
    put_coloured_text(w, kMenuRow + i, kMenuColumn, kMainMenu[i], g_frame);
    put_coloured_text(w, kMenuRow + i, kExplainColumn, kMainExplain[i], g_frame);
  }
  frame_row(w, 24, kBottomLeft, kHorizontal, kBottomRight, g_frame);
}

void draw_page(Window* w, std::string_view text, const HelpPages& pages, int page) {
  for (int y = kTextTop; y < kTextTop + kHelpPageLines; ++y)
    for (int x = 1; x < kMainCols - 1; ++x) put_cell(w, y, x, ' ', g_text);
  HelpLine lines[kHelpPageLines];
  int n = help_page_lines(text, pages, page, lines);
  for (int i = 0; i < n; ++i) {
    for (int x = 0; x < lines[i].length; ++x) {
      uint8_t c = static_cast<uint8_t>(lines[i].text[x]);
      if (c != '\r') put_cell(w, kTextTop + i, kTextColumn + x, c, g_text);
    }
  }
}

// Escape: the menu box is closed and the page stays on the terminal after
// the program has ended.
[[noreturn]] void leave_on_screen(Window* w) {
  for (int y = kMenuRow; y < kMenuRow + 3; ++y) frame_row(w, y, kVertical, ' ', kVertical, g_frame);
  frame_row(w, 23, kBottomLeft, kHorizontal, kBottomRight, g_frame);
  for (int x = 0; x < kMainCols; ++x) put_cell(w, 24, x, ' ', kReverse);
  win_move(w, 24, 0);
  refresh_window(w);
  win_end();
  platform_end_keep_screen();
  std::exit(0);
}

// Waits for a key or a mouse button.
void wait_any_key() { wait_input(MouseMoves::Ignored); }

int cannot_open() {
  setup_screen();
  Window* w = win_new(5, 55, 10, 12);
  if (w != nullptr) {
    use_colours(w, kBoxNormal, kBoxHighlight);
    draw_box(w, "VOKHLP", kBoxNormal);
    put_coloured_text(w, 2, 16, "Bad command or file name", kBoxNormal);
    std::string strike = std::string("Strike the ENTER (") + kEnterKey + ") key to continue.";
    int col = (55 - static_cast<int>(strike.size())) / 2;
    put_coloured_text(w, 3, col, strike.c_str(), kBoxNormal);
    refresh_window(w);
    wait_any_key();
    set_colour_pair(0x07, 0x70);
    win_delete(w);
  }
  clear_screen();
  end_screen();
  return 1;
}

// Reads the start of the file that the pages can show.  False when the file
// cannot be opened (a directory counts as one that cannot).
bool read_help_file(const char* dos_name, std::string* text) {
  std::string path = dos_path(dos_name);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return false;
  }
  // A read error ends the text where it happened.
  text->resize(kHelpMaxBytes);
  size_t got = 0;
  while (got < kHelpMaxBytes) {
    size_t n = std::fread(&(*text)[got], 1, kHelpMaxBytes - got, f);
    if (n == 0) break;
    got += n;
  }
  text->resize(got);
  std::fclose(f);
  return true;
}

}  // namespace

void help_title(const char* dos_name, char* out, int max) {
  const char* base = dos_name;
  for (const char* p = dos_name; *p != '\0'; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
  const char* dot = std::strrchr(base, '.');
  int len = dot != nullptr ? static_cast<int>(dot - base) : static_cast<int>(std::strlen(base));
  if (len > max) len = max;
  for (int i = 0; i < len; ++i) out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(base[i])));
  out[len] = '\0';
}

int run_viewer(const char* dos_name) {
  video_get_cursor(&g_cursor_row, &g_cursor_col);
  std::string text;
  if (dos_name == nullptr || !read_help_file(dos_name, &text)) return cannot_open();
  HelpPages pages = help_scan_pages(text);

  setup_screen();
  // The window leaves the screen's last column out: nothing of the
  // program that called the viewer may stay there.
  clear_screen();
  Window* w = win_new(kMainRows, kMainCols, 0, 0);
  if (w == nullptr) {
    end_screen();
    return 1;
  }
  use_colours(w, g_frame, kReverse);
  char title[kMainCols];
  help_title(dos_name, title, kMainCols - 6);
  draw_main(w, title);

  int page = 1;
  for (;;) {
    draw_page(w, text, pages, page);
    refresh_window(w);
    set_colour_pair(g_frame, kReverse);
    int choice = bar_menu(w, kMainMenu, 3, kMenuRow, kMenuColumn);
    switch (choice) {
      case 0:
        if (page < pages.count) ++page;
        break;
      case 1:
        if (page > 1) --page;
        break;
      case 2:
        page = jump(page, pages.count);
        break;
      case 3:
        set_colour_pair(0x07, 0x70);
        win_delete(w);
        clear_screen();
        end_screen();
        return 0;
      case 0x9B:
        leave_on_screen(w);
      default:
        break;  // function keys: the menu again on the same page
    }
  }
}
