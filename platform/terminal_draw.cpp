// Terminal backend, drawing: display memory shown through ncursesw, cell by
// cell in the styles of the display mode, and the picture left on the shell
// screen at the end.
#include <sys/ioctl.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal.h"
#include "platform/tty_signals.h"

#include <term.h>
// term.h names every capability as a macro; these clash with plain words.
#undef buttons
#undef lines
#undef columns
#undef bell

namespace {

// Turns the saved picture in g.cells, a character byte and an attribute byte per cell, into
// terminal output by two routes. While ncurses runs, term_draw puts the cells into stdscr and
// doupdate sends the differences; after endwin, term_print_picture writes the same cells straight
// to the terminal with terminfo strings. Both depend on g.colours, so term_init_colours must run
// after ncurses has started and before the first draw. A resize or a return from a stop ends in a
// full repaint from the saved cells, so the caller need not present them again.
Term& g = g_term;

attr_t curses_attrs(const TermStyle& st) {
  attr_t a = 0;
  if (st.bold) a |= A_BOLD;
  if (st.blink) a |= g.has_blink ? A_BLINK : A_BOLD;
  if (st.reverse) a |= A_REVERSE;
  if (st.underline) a |= A_UNDERLINE;
  return a;
}

// The line-drawing character of the terminal for a CP437 code, 0 if none.
chtype acs_of(uint8_t ch) {
  // Single, double and mixed line codes fold into one ncurses character: 0xDA and 0xC9 both give
  // the upper left corner. The ACS names are looked up in a table that ncurses fills at start-up,
  // so they cannot be used before newterm.
  switch (ch) {
    case 0xB3: case 0xBA: return ACS_VLINE;
    case 0xC4: case 0xCD: return ACS_HLINE;
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return ACS_ULCORNER;
    case 0xBF: case 0xBB: case 0xB8: case 0xB7: return ACS_URCORNER;
    case 0xC0: case 0xC8: case 0xD4: case 0xD3: return ACS_LLCORNER;
    case 0xD9: case 0xBC: case 0xBE: case 0xBD: return ACS_LRCORNER;
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return ACS_LTEE;
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return ACS_RTEE;
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return ACS_TTEE;
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return ACS_BTEE;
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return ACS_PLUS;
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFE: return ACS_BLOCK;
    case 0xB0: case 0xB1: case 0xB2: return ACS_CKBOARD;
    case 0x10: case 0x1A: return ACS_RARROW;
    case 0x11: case 0x1B: return ACS_LARROW;
    case 0x18: case 0x1E: return ACS_UARROW;
    case 0x19: case 0x1F: return ACS_DARROW;
    case 0x04: return ACS_DIAMOND;
    case 0x07: case 0xF9: case 0xFA: return ACS_BULLET;
    case 0xF8: return ACS_DEGREE;
    case 0xF1: return ACS_PLMINUS;
    case 0xE3: return ACS_PI;
    case 0xF3: return ACS_LEQUAL;
    case 0xF2: return ACS_GEQUAL;
    case 0x9C: return ACS_STERLING;
    default: return 0;
  }
}

void put_cell(int row, int col, uint8_t ch, uint8_t attr) {
  // The 256 styles are worked out again only when the display mode changes. The cache starts at
  // mode -1, so the first cell drawn fills it; a change of g.colours alone would not refresh it.
  if (g.styles_mode != g.mode) {
    for (int i = 0; i < 256; ++i) {
      TermStyle st = term_style(g.colours, g.mode, static_cast<uint8_t>(i));
      g.styles[i] = {curses_attrs(st), st.pair, st.invisible};
    }
    g.styles_mode = g.mode;
  }
  const Term::Cached& st = g.styles[attr];
  // Hidden text becomes a blank but keeps its colours, so the background still shows.
  if (st.invisible) ch = ' ';
  attr_t a = st.attrs;
  if (g.utf8) {
    wchar_t w[2] = {static_cast<wchar_t>(ch == 0 || ch == 0xFF ? ' ' : cp437_unicode(ch)), 0};
    cchar_t cc;
    setcchar(&cc, w, a, static_cast<short>(st.pair), nullptr);
    mvwadd_wch(stdscr, row, col, &cc);
  } else {
    chtype c = acs_of(ch);
    // The cast keeps a negative char from spreading its sign into the attribute bits of the
    // chtype.
    if (c == 0) c = static_cast<unsigned char>(cp437_ascii(ch));
    mvwaddch(stdscr, row, col, c | a | COLOR_PAIR(st.pair));
  }
}

void show_cursor(bool on) {
  if (on != g.cursor_shown) {
    curs_set(on ? 1 : 0);
    g.cursor_shown = on;
  }
}

// The message shown instead of the picture while the window is too small,
// its sentences broken at blanks to the width of the window.
void draw_too_small() {
  werase(stdscr);
  char need[64], now[64];
  std::snprintf(need, sizeof need, "Please make the window at least %d x %d.", g.cols, kDisplayRows);
  std::snprintf(now, sizeof now, "It is %d x %d now.", COLS, LINES);
  std::vector<std::string> lines;
  const int width = COLS > 0 ? COLS : 1;
  // Keys are dropped while the picture is hidden; the message says so, so
  // that nobody takes the program for hung.
  for (const char* sentence : {"The window is too small.", static_cast<const char*>(need),
                               static_cast<const char*>(now),
                               "Keys are ignored until the window is large enough."}) {
    std::string text = sentence;
    while (!text.empty()) {
      size_t cut = text.size();
      if (static_cast<int>(cut) > width) {
        // A blank exactly at the width counts, as the line before it just fits. At width 20, "The
        // window is too small." breaks at blank 17 into "The window is too" and "small."; a word
        // with no blank to break at is cut at the width. Since the width is at least 1, each pass
        // shortens the text and the loop ends.
        cut = text.rfind(' ', static_cast<size_t>(width));
        if (cut == std::string::npos || cut == 0) cut = static_cast<size_t>(width);
      }
      lines.push_back(text.substr(0, cut));
      text.erase(0, cut);
      while (!text.empty() && text[0] == ' ') text.erase(0, 1);
    }
  }
  const int count = static_cast<int>(lines.size());
  // Centres the block: 4 lines in a 10-line window start at row 3. With more lines than rows it
  // starts at 0 and the last ones are dropped.
  int top = LINES > count ? (LINES - count) / 2 : 0;
  for (int i = 0; i < count && top + i < LINES; ++i) {
    int len = static_cast<int>(lines[i].size());
    int left = COLS > len ? (COLS - len) / 2 : 0;
    mvwaddnstr(stdscr, top + i, left, lines[i].c_str(), COLS - left);
  }
  show_cursor(false);
  wnoutrefresh(stdscr);
  doupdate();
}

}  // namespace

void term_init_colours() {
  // Set first, so that each early return below leaves the terminal in monochrome.
  g.colours = TermColours::None;
  if (!has_colors() || start_color() == ERR) return;
  // 16 foregrounds by 8 backgrounds make 128 pairs, and pair 0 on top of them makes 129.
  if (COLORS >= 16 && COLOR_PAIRS >= 129) {
    g.colours = TermColours::Sixteen;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    g.colours = TermColours::Eight;
    // Pair 0 is light grey on black, so all 64 combinations fit.
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  } else {
    return;
  }
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < (g.colours == TermColours::Sixteen ? 16 : 8); ++fg) {
      TermPair p = term_pair(g.colours, fg, bg);
      // Pair 0 belongs to the default colours and cannot be set with init_pair.
      if (p.pair > 0) init_pair(static_cast<short>(p.pair), static_cast<short>(p.fg), static_cast<short>(p.bg));
    }
}

void term_draw(bool full) {
  if (!g.open || g.suspended) return;
  // Returning here leaves g.redraw set, so a requested repaint still happens once the window is
  // large enough.
  if (LINES < kDisplayRows || COLS < g.cols) {
    g.small = true;
    draw_too_small();
    return;
  }
  if (g.small) {
    g.small = false;
    werase(stdscr);
    full = true;
  }
  if (g.have_picture) {
    for (int r = 0; r < kDisplayRows; ++r)
      for (int c = 0; c < g.cols; ++c) {
        // Cells lie row by row, two bytes each: row 1, column 2 of an 80-column picture is at byte
        // (80 + 2) * 2 = 164, its attribute at 165.
        const uint8_t* cell = g.cells + (r * g.cols + c) * 2;
        put_cell(r, c, cell[0], cell[1]);
      }
  }
  // A position outside the picture hides the cursor. The move has to follow the cell loop, because
  // adding cells moves the window's cursor too.
  bool on = g.cur_row >= 0 && g.cur_row < kDisplayRows && g.cur_col >= 0 && g.cur_col < g.cols;
  if (on) wmove(stdscr, g.cur_row, g.cur_col);
  show_cursor(on);
  // Without this, ncurses sends only what differs from what it believes is on the screen, which is
  // not enough after something else has written there.
  if (full || g.redraw) redrawwin(stdscr);
  g.redraw = false;
  wnoutrefresh(stdscr);
  doupdate();
}

void term_handle_resize() {
  // Cleared before the size is read, so a change arriving later sets it again and is not lost.
  g_winch = 0;
  if (g_continued) {
    g_continued = 0;
    if (!g.child) {
      // Sent by hand because term_resume(true) holds smcup back; a child leaves the alternate
      // screen to its parent.
      if (const char* smcup = term_cap("smcup")) term_raw_write(smcup);
    }
    // As after a child program: ncurses ends and restarts its modes.
    term_suspend(true);
    term_resume(true);
    return;
  }
  signals_drain_wake();
  struct winsize ws {};
  if (ioctl(g.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    if (ws.ws_row != LINES || ws.ws_col != COLS) {
      resizeterm(ws.ws_row, ws.ws_col);
      werase(stdscr);
    }
  }
  term_draw(true);
}

void term_print_picture() {
  std::string out = "\r";
  const char* sgr0 = term_cap("sgr0");
  const char* setaf = term_cap("setaf");
  const char* setab = term_cap("setab");
  auto add_param = [&](const char* c, int v) {
    if (c) out += tiparm(c, v);
  };
  for (int r = 0; r < kDisplayRows; ++r) {
    // Trailing blanks in the normal attribute need not be written.
    int end = g.cols;
    // A blank on a coloured background is kept: attribute 0x17 has 0x10 in the background bits,
    // while 0x07 has none and is trimmed.
    while (end > 0) {
      const uint8_t* cell = g.cells + (r * g.cols + end - 1) * 2;
      bool blank = cell[0] == ' ' || cell[0] == 0 || cell[0] == 0xFF;
      if (!blank || (cell[1] & 0x70) != 0) break;
      --end;
    }
    // No attribute byte equals -1, so the first cell written in a row sends its style again after
    // the reset that ended the row before.
    int last_attr = -1;
    for (int c = 0; c < end; ++c) {
      const uint8_t* cell = g.cells + (r * g.cols + c) * 2;
      uint8_t ch = cell[0];
      if (cell[1] != last_attr) {
        last_attr = cell[1];
        TermStyle st = term_style(g.colours, g.mode, cell[1]);
        // The strings below only switch attributes on, so the previous style must be cleared
        // first.
        if (sgr0) out += sgr0;
        if (g.colours != TermColours::None) {
          TermPair p = term_pair(g.colours, st.fg, st.bg);
          add_param(setaf, p.fg);
          add_param(setab, p.bg);
        }
        if (st.bold) term_append_cap(out, "bold");
        if (st.blink) term_append_cap(out, g.has_blink ? "blink" : "bold");
        if (st.reverse) term_append_cap(out, "rev");
        if (st.underline) term_append_cap(out, "smul");
      }
      TermStyle st = term_style(g.colours, g.mode, cell[1]);
      if (st.invisible || ch == 0 || ch == 0xFF) ch = ' ';
      if (g.utf8) out += cp437_utf8(ch);
      else out += cp437_ascii(ch);
    }
    // Resetting before the line end keeps a coloured background from running on into the next line
    // or the shell's prompt.
    if (sgr0) out += sgr0;
    out += "\r\n";
  }
  tty_write_all(g.fd, out.data(), out.size());
}
