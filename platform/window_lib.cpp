// The window library: rectangles of (character, attribute) cells.
#include "platform/window_lib.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/display.h"

// Keeps text windows as line-by-line arrays of cells and puts them on the display on request.
// Characters pass through put, which stores a cell and lets advance settle the cursor, so the
// cursor is inside the window again when a call returns. win_refresh copies a window into
// win_curscr by screen position and then writes out that whole image, which is why windows
// refreshed earlier stay visible. Both globals start as null and the code here only clears them;
// the caller assigns the windows they point to.
Window* win_curscr = nullptr;
Window* win_stdscr = nullptr;

namespace {

// Negative means no mode was recorded, and win_end then leaves the mode alone.
int g_start_mode = -1;

uint16_t cell(uint8_t ch, uint8_t attr) { return static_cast<uint16_t>(ch | (attr << 8)); }

void scroll_up(Window* w) {
  if (w->lines <= 0 || w->cols <= 0) return;
  // The ranges overlap, which std::copy allows because the destination starts before the source.
  // In a one-line window nothing is copied and the fill blanks the only line. The cursor is left
  // to the caller.
  std::copy(w->cells.begin() + w->cols, w->cells.end(), w->cells.begin());
  std::fill(w->cells.end() - w->cols, w->cells.end(), cell(' ', w->blank_attr));
}

// Moves the cursor one cell on after a write.  At the end of a line it goes
// to the next line; past the last cell it scrolls, or with scrolling off
// stays on the last cell.
void advance(Window* w) {
  // curx may equal cols only inside this function; each branch below brings it back into range. In
  // a window of 4 columns, a write in column 3 makes it 4, then 0 on the next line or 3 again on a
  // held last cell.
  if (++w->curx < w->cols) return;
  if (w->cury + 1 < w->lines) {
    ++w->cury;
    w->curx = 0;
  } else if (w->scroll) {
    scroll_up(w);
    w->curx = 0;
  } else {
    w->curx = w->cols - 1;
  }
}

bool valid(const Window* w) {
  // The members are public, so the size of cells and the cursor are checked against lines and cols
  // before anything is indexed with them.
  return w != nullptr && w->lines > 0 && w->cols > 0 &&
         w->cells.size() == static_cast<size_t>(w->lines) * static_cast<size_t>(w->cols) &&
         w->cury >= 0 && w->cury < w->lines && w->curx >= 0 && w->curx < w->cols;
}

void put(Window* w, uint8_t ch, uint8_t attr) {
  w->cells[static_cast<size_t>(w->cury) * w->cols + w->curx] = cell(ch, attr);
  advance(w);
}

}  // namespace

Window* win_new(int lines, int cols, int begy, int begx) {
  const int screen_cols = display_columns();
  if (begy < 0 || begx < 0 || lines < 0 || cols < 0) return nullptr;
  if (lines == 0) lines = kDisplayRows - begy;
  if (cols == 0) cols = screen_cols - begx;
  if (lines <= 0 || cols <= 0 || begy + lines > kDisplayRows || begx + cols > screen_cols)
    return nullptr;
  auto* w = new Window;
  w->begy = begy;
  w->begx = begx;
  w->lines = lines;
  w->cols = cols;
  w->cells.assign(static_cast<size_t>(lines) * cols, cell(' ', w->blank_attr));
  return w;
}

void win_delete(Window* w) {
  if (w == nullptr) return;
  // Cleared before the delete, so that win_refresh and win_end do not use a freed window.
  if (w == win_curscr) win_curscr = nullptr;
  if (w == win_stdscr) win_stdscr = nullptr;
  delete w;
}

void win_scrollok(Window* w, bool on) {
  if (w) w->scroll = on;
}

void win_setattr(Window* w, uint8_t attr) {
  if (w) w->attr = attr;
}

void win_setblank(Window* w, uint8_t attr) {
  if (w) w->blank_attr = attr;
}

int win_move(Window* w, int y, int x) {
  if (!valid(w) || y < 0 || y >= w->lines || x < 0 || x >= w->cols) return -1;
  w->cury = y;
  w->curx = x;
  return 0;
}

int win_addch(Window* w, uint8_t ch) {
  if (!valid(w)) return -1;
  switch (ch) {
    case '\n': {
      // Clears the rest of the line and goes to the start of the next one.
      const size_t row = static_cast<size_t>(w->cury) * w->cols;
      // Must run before curx is set to 0, or the text left of the cursor would be erased too.
      std::fill(w->cells.begin() + row + w->curx, w->cells.begin() + row + w->cols,
                cell(' ', w->blank_attr));
      w->curx = 0;
      if (w->cury + 1 < w->lines) {
        ++w->cury;
      } else if (w->scroll) {
        scroll_up(w);
      } else {
        // The line has already been cleared and the cursor is in column 0, even though the call
        // reports failure.
        return -1;
      }
      return 0;
    }
    case '\r':
      w->curx = 0;
      return 0;
    case '\b':
      if (w->curx > 0) --w->curx;
      return 0;
    case '\t': {
      const int stop = std::min((w->curx / 8 + 1) * 8, w->cols);
      const int y = w->cury;
      while (w->curx < stop && w->cury == y) {
        const int before = w->curx;
        put(w, ' ', w->attr);
        if (w->curx == before) break;  // stopped on the last cell
      }
      return 0;
    }
    default:
      put(w, ch, w->attr);
      return 0;
  }
}

int win_addcell(Window* w, uint8_t ch, uint8_t attr) {
  if (!valid(w)) return -1;
  put(w, ch, attr);
  return 0;
}

int win_addstr(Window* w, const char* s) {
  if (!valid(w) || s == nullptr) return -1;
  int rc = 0;
  for (; *s; ++s)
    if (win_addch(w, static_cast<uint8_t>(*s)) != 0) rc = -1;
  return rc;
}

int win_printw(Window* w, const char* fmt, ...) {
  if (!valid(w) || fmt == nullptr) return -1;
  char small[256];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) return -1;
  // n does not count the terminating zero, so 255 characters still fit and 256 need the larger
  // buffer.
  if (static_cast<size_t>(n) < sizeof small) return win_addstr(w, small);
  std::vector<char> big(static_cast<size_t>(n) + 1);
  // The first vsnprintf used up the argument list, so it has to be started again.
  va_start(ap, fmt);
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  va_end(ap);
  return win_addstr(w, big.data());
}

int win_clear(Window* w) {
  if (!valid(w)) return -1;
  std::fill(w->cells.begin(), w->cells.end(), cell(' ', w->blank_attr));
  w->cury = w->curx = 0;
  return 0;
}

uint16_t win_inch(const Window* w) {
  // An unusable window reads as a blank in attribute 07h, which a caller cannot tell from a real
  // one.
  if (!valid(w)) return cell(' ', 0x07);
  return w->cells[static_cast<size_t>(w->cury) * w->cols + w->curx];
}

int win_overwrite(const Window* src, Window* dst) {
  if (!valid(src) || !valid(dst)) return -1;
  const int top = std::max(src->begy, dst->begy);
  const int left = std::max(src->begx, dst->begx);
  const int bottom = std::min(src->begy + src->lines, dst->begy + dst->lines);
  const int right = std::min(src->begx + src->cols, dst->begx + dst->cols);
  for (int y = top; y < bottom; ++y) {
    const auto from = src->cells.begin() + static_cast<size_t>(y - src->begy) * src->cols + (left - src->begx);
    const auto to = dst->cells.begin() + static_cast<size_t>(y - dst->begy) * dst->cols + (left - dst->begx);
    if (right > left) std::copy(from, from + (right - left), to);
  }
  return 0;
}

int win_refresh(Window* w) {
  if (!valid(w)) return -1;
  const Window* image = w;
  if (valid(win_curscr) && w != win_curscr) {
    win_overwrite(w, win_curscr);
    win_curscr->cury = w->begy + w->cury;
    win_curscr->curx = w->begx + w->curx;
    image = win_curscr;
  }
  // Write the image (the screen image, or the window alone without one).
  uint8_t* mem = display_memory();
  const int mem_cols = display_columns();
  for (int y = 0; y < image->lines; ++y) {
    const int row = image->begy + y;
    if (row >= kDisplayRows) break;
    // The width is that of the current mode, which may be narrower than when the window was made.
    // Columns past the edge are dropped instead of running into the next row.
    for (int x = 0; x < image->cols && image->begx + x < mem_cols; ++x) {
      const uint16_t c = image->cells[static_cast<size_t>(y) * image->cols + x];
      // Each cell takes two bytes, character first: row 2, column 10 on 80 columns is at offset
      // 340.
      uint8_t* out = mem + (row * mem_cols + image->begx + x) * 2;
      out[0] = static_cast<uint8_t>(c & 0xFF);
      out[1] = static_cast<uint8_t>(c >> 8);
    }
  }
  // Taken from w and not from the image, so that it also holds when w is written alone.
  video_set_cursor(w->begy + w->cury, w->begx + w->curx);
  display_update();
  return 0;
}

void win_end() {
  // Setting a mode blanks the display, so a mode that has not changed is not set again.
  if (g_start_mode >= 0 && g_start_mode != video_get_mode()) video_set_mode(g_start_mode);
  win_delete(win_curscr);
  win_delete(win_stdscr);
  win_curscr = nullptr;
  win_stdscr = nullptr;
}

void win_set_start_mode(int mode) { g_start_mode = mode; }
