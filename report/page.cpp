// Page layout: HEADER and FOOTER blocks, BODY, the page breaks FF, NL and
// NP, and the page values of SET LENGTH, WIDTH, PAGE and LINE.
//
// Headers and footers are places in the script text: a block is skipped
// where it is defined and run again, by moving the script position to it,
// each time a page needs it; its end word moves the run back.
#include <cstring>

#include "report/internal.h"

namespace report_detail {

namespace {

int16_t plus_one(int16_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v) + 1u); }

// Writes line breaks up to line n, inclusive.
void fill_to(Ctx& cx, int32_t n) {
  for (int32_t l = cx.run.page.line; l <= n && !cx.run.halted; ++l) print(cx, "\n");
  if (cx.run.page.line <= n) cx.run.page.line = to_int16(n + 1);
}
int32_t body_end(Ctx& cx) { return int32_t{cx.run.page.length} - cx.run.page.footer_size; }
void next_page(Ctx& cx) {
  cx.run.page.page = plus_one(cx.run.page.page);
  cx.run.page.line = 1;
}
void jump_to_header(Ctx& cx) {
  // A header that has not reached its "ENDHEADER" when the next page wants
  // it again would print itself for ever.
  if (cx.run.header_running || cx.run.page.header_start == kEndOfText) {
    fail(cx, "\nHEADER Without ENDHEADER!\n");
    return;
  }
  cx.run.header_running = true;
  cx.run.pos = cx.run.page.header_start;
}
void jump_to_footer(Ctx& cx) {
  if (cx.run.page.footer_start == kEndOfText) {
    fail(cx, "\nFOOTER Without ENDFOOTER!\n");
    return;
  }
  cx.run.pos = cx.run.page.footer_start;
}

void set_number(Ctx& cx, int16_t* target, const char* msg) {
  char num[kItemMax + 1];
  if (!word_or_fail(cx, num, msg)) return;
  *target = to_int16(report_number(num));
}

// "HEADER" or "FOOTER": records where the block starts, then skips it.
void block(Ctx& cx, bool header) {
  char num[kItemMax + 1];
  if (!word_or_fail(cx, num, header ? "\nBad HEADER Size!\n" : "\nBad FOOTER Size!\n")) return;
  int16_t size = to_int16(report_number(num));
  if (header) {
    cx.run.page.header_start = cx.run.pos;
    cx.run.page.header_size = size;
    cx.run.page.header_pending = true;
  } else {
    cx.run.page.footer_start = cx.run.pos;
    cx.run.page.footer_size = size;
  }
  const char* end_word = header ? "ENDHEADER" : "ENDFOOTER";
  char tmp[kItemMax + 1];
  while (word(cx, tmp)) {
    if (same_upper(tmp, end_word)) return;
  }
  // The text ended inside the block: the loop ends the run.
}

}  // namespace

void set_length(Ctx& cx) { set_number(cx, &cx.run.page.length, "\nBad SET LENGTH Size!\n"); }
void set_width(Ctx& cx) { set_number(cx, &cx.run.page.width, "\nBad SET WIDTH Size!\n"); }
void set_page(Ctx& cx) { set_number(cx, &cx.run.page.page, "\nBad SET PAGE Number Command!\n"); }
void set_line(Ctx& cx) { set_number(cx, &cx.run.page.line, "\nBad SET LINE Number Command!\n"); }

void cmd_header(Ctx& cx) { block(cx, true); }
void cmd_footer(Ctx& cx) { block(cx, false); }

void cmd_body(Ctx& cx) {
  if (!cx.run.page.header_pending) return;
  cx.run.return_mark = cx.run.pos;
  jump_to_header(cx);
}

void cmd_endheader(Ctx& cx) {
  // Only the end of a header being printed returns to the mark; any other
  // would send the run back over text it has already run, without end.
  if (!cx.run.header_running) {
    fail(cx, "\nENDHEADER Without HEADER!\n");
    return;
  }
  cx.run.header_running = false;
  cx.run.page.header_pending = false;
  cx.run.pos = cx.run.return_mark;
}

void cmd_endfooter(Ctx& cx) {
  PageState& p = cx.run.page;
  if (p.footer == FooterState::None) {
    fail(cx, "\nENDFOOTER Without FOOTER!\n");
    return;
  }
  bool after_ff = p.footer == FooterState::AfterFf;
  p.footer = FooterState::None;
  next_page(cx);
  if (!after_ff && p.header_size > 0) {
    p.header_pending = true;
    jump_to_header(cx);
  } else {
    cx.run.pos = cx.run.return_mark;
  }
}

void cmd_ff(Ctx& cx) {
  PageState& p = cx.run.page;
  if (p.footer == FooterState::None && p.footer_size > 0) {
    fill_to(cx, body_end(cx));
    cx.run.return_mark = cx.run.pos;
    p.footer = FooterState::AfterFf;
    jump_to_footer(cx);
  } else {
    fill_to(cx, body_end(cx));
    next_page(cx);
  }
}

void cmd_nl(Ctx& cx) {
  print(cx, "\n");
  cx.run.page.line = plus_one(cx.run.page.line);
  if (cx.run.page.footer == FooterState::None && int32_t{cx.run.page.line} > body_end(cx)) std::strcpy(cx.run.word, "NP");
}

void cmd_np(Ctx& cx) {
  PageState& p = cx.run.page;
  if (p.footer == FooterState::None && p.footer_size > 0) {
    cx.run.return_mark = cx.run.pos;
    p.footer = FooterState::AfterNp;
    jump_to_footer(cx);
    return;
  }
  fill_to(cx, p.length);
  next_page(cx);
  if (p.header_size > 0) {
    cx.run.return_mark = cx.run.pos;
    p.header_pending = true;
    jump_to_header(cx);
  }
}

}  // namespace report_detail
