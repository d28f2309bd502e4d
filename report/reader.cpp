// The script reader: words, quoted strings and line remainders, numbers in
// script words, and the readers a command uses on the run's position.
#include <cctype>
#include <cstring>

#include "dbase/number.h"
#include "report/internal.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// Returns the position just behind the word. A word longer than kItemMax is split, and its
// remainder is the next word read.
int32_t read_word(const char* text, int32_t pos, char* dest) {
  dest[0] = 0;
  if (pos < 0) return kEndOfText;
  while (is_blank(text[pos])) ++pos;
  if (text[pos] == 0) return kEndOfText;
  int n = 0;
  while (text[pos] != 0 && !is_blank(text[pos]) && n < kItemMax) dest[n++] = text[pos++];
  dest[n] = 0;
  return pos;
}

// Skips everything up to the next quote, words included. The returned position is on the closing
// quote, not behind it, so the next read_word starts with that quote; a string cut at kItemMax
// leaves the position inside the string.
int32_t read_quoted(const char* text, int32_t pos, char* dest) {
  dest[0] = 0;
  if (pos < 0) return kEndOfText;
  while (text[pos] != 0 && text[pos] != '"') ++pos;
  if (text[pos] == 0) return kEndOfText;
  ++pos;
  // The string must be closed before the text ends.
  const char* close = std::strchr(text + pos, '"');
  if (!close) return kEndOfText;
  int32_t end = static_cast<int32_t>(close - text);
  int n = 0;
  while (pos < end && n < kItemMax) dest[n++] = text[pos++];
  dest[n] = 0;
  return pos;
}

// Stops before the line break, so the next word comes from the following line. Tabs inside the
// text are dropped, and a line with nothing left on it counts as kEndOfText.
int32_t read_line_rest(const char* text, int32_t pos, char* dest) {
  dest[0] = 0;
  if (pos < 0) return kEndOfText;
  while (text[pos] == ' ' || text[pos] == '\t') ++pos;
  if (text[pos] == 0 || text[pos] == '\r' || text[pos] == '\n') return kEndOfText;
  int n = 0;
  while (text[pos] != 0 && text[pos] != '\r' && text[pos] != '\n' && n < kItemMax) {
    if (text[pos] != '\t') dest[n++] = text[pos];
    ++pos;
  }
  dest[n] = 0;
  return pos;
}

int32_t report_number(const char* s) { return read_number(s, {.skip_tabs = true}).integer; }

namespace report_detail {

namespace {

// Moves the run to `next`, charging the characters passed over.
bool advance(Ctx& cx, int32_t next) {
  int32_t from = cx.run.pos < 0 ? cx.run.length : cx.run.pos;
  int32_t to = next < 0 ? cx.run.length : next;
  // Going from 100 to 130 costs 31. A move backwards, or a read at the end, still costs 1, so no
  // reading loop is free.
  charge(cx, 1 + (to > from ? to - from : 0));
  cx.run.pos = next;
  return next != kEndOfText;
}

}  // namespace

bool word(Ctx& cx, char* dest) {
  // Sending a halted run to the end of the text makes this read fail, which stops the loops that
  // skip word by word.
  if (cx.run.halted) cx.run.pos = kEndOfText;
  return advance(cx, read_word(cx.run.text, cx.run.pos, dest));
}

bool word_or_fail(Ctx& cx, char* dest, const char* msg) {
  if (word(cx, dest)) return true;
  fail(cx, msg);
  return false;
}

bool quoted(Ctx& cx, char* dest) {
  if (cx.run.halted) cx.run.pos = kEndOfText;
  return advance(cx, read_quoted(cx.run.text, cx.run.pos, dest));
}

bool rest(Ctx& cx, char* dest) {
  if (cx.run.halted) cx.run.pos = kEndOfText;
  return advance(cx, read_line_rest(cx.run.text, cx.run.pos, dest));
}

void upper_in_place(char* s) {
  for (; *s; ++s) *s = static_cast<char>(std::toupper(static_cast<unsigned char>(*s)));
}

// `keyword` must be in upper case, as only `s` is folded. Both must end together, so a prefix does
// not match.
bool same_upper(const char* s, const char* keyword) {
  for (; *s && *keyword; ++s, ++keyword) {
    if (std::toupper(static_cast<unsigned char>(*s)) != *keyword) return false;
  }
  return *s == 0 && *keyword == 0;
}

// Upper-cases the run's word in place, so the change stays visible to later tests.
bool current_is(Ctx& cx, const char* keyword) {
  upper_in_place(cx.run.word);
  return std::strcmp(cx.run.word, keyword) == 0;
}

}  // namespace report_detail
