// One run of a report script: the readers, the dispatch loop and every
// command of the language.
#include "report/report.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/child.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "screen/text.h"
#include "platform/keyboard.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void upper_in_place(char* s) {
  for (; *s; ++s) *s = static_cast<char>(std::toupper(static_cast<unsigned char>(*s)));
}

bool same_upper(const char* s, const char* keyword) {
  for (; *s && *keyword; ++s, ++keyword) {
    if (std::toupper(static_cast<unsigned char>(*s)) != *keyword) return false;
  }
  return *s == 0 && *keyword == 0;
}

// Saturates instead of wrapping: 40000 becomes 32767 and -40000 becomes -32768.
int16_t to_int16(int32_t v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

// The step is done unsigned and wraps, so 32767 is followed by -32768.
int16_t plus_one(int16_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v) + 1u); }

// Decimal number of a value as get_field gives it: [sign] digits [. digits]
// [exponent]; anything else ends it, no digits give 0.
double decimal_value(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  // Only characters that fit the number's form are copied into t, so strtod later sees nothing
  // else.
  const char* p = s;
  std::string t;
  if (*p == '+' || *p == '-') t += *p++;
  bool digits = false;
  while (std::isdigit(static_cast<unsigned char>(*p))) t += *p++, digits = true;
  if (*p == '.') {
    t += *p++;
    while (std::isdigit(static_cast<unsigned char>(*p))) t += *p++, digits = true;
  }
  // A lone sign or point has no digits and counts as 0.
  if (!digits) return 0.0;
  // The exponent is collected apart and joined only when a digit follows: "1.5E3" gives 1500,
  // while "12e" stays 12.
  if ((*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    std::string e = "e";
    if (*q == '+' || *q == '-') e += *q++;
    if (std::isdigit(static_cast<unsigned char>(*q))) {
      while (std::isdigit(static_cast<unsigned char>(*q)) && e.size() < 8) e += *q++;
      t += e;
    }
  }
  // Because t holds checked characters only, forms that strtod would also take, such as "inf" or
  // hexadecimal, do not get through: "0x10" gives 0.
  return std::strtod(t.c_str(), nullptr);
}

// At least 1 and at most 253, so a value and its ending NUL fit the 256-byte buffers of get_var
// and get_data.
int clamp_length(int32_t w) { return w < 1 ? 1 : (w > 253 ? 253 : static_cast<int>(w)); }
// Unlike clamp_length this allows 0, as a layout of no columns is possible.
int clamp_width(int32_t w) { return w < 0 ? 0 : (w > 253 ? 253 : static_cast<int>(w)); }
// Negative counts pass unchanged; the users of the result print nothing for them.
int32_t clamp_count(int32_t n) { return n > 32767 ? 32767 : n; }

// std::string faces of the shared text routines, which work in place.
std::string with_text_routine(const std::string& v, size_t room, void (*routine)(char*, int), int width) {
  // The routine gets no buffer size, so the buffer must hold the value and the padded result,
  // whichever is longer, plus a NUL: 3 characters justified to 10 need 11 bytes.
  std::vector<char> buf(std::max(v.size(), room) + 1, '\0');
  std::memcpy(buf.data(), v.data(), v.size());
  routine(buf.data(), width);
  // The result is read back as a C string, so it ends at the first NUL that the routine leaves.
  return buf.data();
}

std::string trim_right_text(const std::string& v) {
  // No extra room is asked for, since trimming does not lengthen the value.
  return with_text_routine(v, 0, [](char* s, int) { trim_right(s); }, 0);
}

// Blank-stripped value padded with blanks on the right to exactly `width`
// characters, a longer value cut at the width.
std::string left_justified(const std::string& v, int width) {
  return with_text_routine(v, static_cast<size_t>(width), left_justify, width);
}

// Blank-stripped value padded on the left; a longer value keeps its last
// `width` characters.
std::string right_justified(const std::string& v, int width) {
  return with_text_routine(v, static_cast<size_t>(width), right_justify, width);
}

// Compares case as it stands and returns the first match, so of two entries with one name the
// earlier is used. The pointer leads into the caller's array.
const FieldDescriptor* find_field(const char* name, int count, const FieldDescriptor* fields) {
  for (int i = 0; i < count; ++i) {
    // strncmp looks at 10 characters only; the length test keeps a 12-character name from matching
    // a field that equals its first 10.
    if (std::strncmp(fields[i].name, name, 10) == 0 && std::strlen(name) <= 10) return &fields[i];
  }
  return nullptr;
}

std::string two_digits(int v) {
  char buf[8];
  // The double remainder keeps the result in 00 to 99, also for a negative number: 1988 prints as
  // 88.
  std::snprintf(buf, sizeof buf, "%02d", ((v % 100) + 100) % 100);
  return buf;
}

// A table whose records or field list exceed what a run holds is refused.
const char* const kTooLarge = "\nDATA File Too Large!\n";

// Opens a table and takes its field list: 0, 1 when it cannot be opened,
// 2 when its records or fields do not fit the run's record and field list.
int open_table(const char* name, TableHandle* t, uint8_t* count, FieldDescriptor* fields) {
  if (db_open(name, t) != DB_OK) return 1;
  uint16_t length = 0;
  uint8_t m = 0, d = 0, y = 0;
  if (db_info(*t, &length, &m, &d, &y, count, fields) != DB_OK) {
    // On each failing path the table is closed here, so the caller owns *t only when the result is
    // 0.
    db_close(*t);
    return 1;
  }
  // The callers copy the field list and read records into fixed buffers of the run without
  // checking again, so this test must come before any such copy.
  if (length > kReportRecordMax || *count > kReportMaxFields) {
    db_close(*t);
    return 2;
  }
  return 0;
}

// The state one run's commands work on.
struct Ctx {
  ReportRun& run;
  const ReportIo& io;
  // Set once the message for a halted run was shown, so that run_loop reports it a single time.
  bool halt_shown = false;
};

void show(Ctx& cx, std::string_view s);
void print(Ctx& cx, std::string_view s);
void charge(Ctx& cx, int64_t units);
int key(Ctx& cx);
void end_mark(Ctx& cx);
void fail(Ctx& cx, const char* msg);
bool advance(Ctx& cx, int32_t next);
bool word(Ctx& cx, char* dest);
bool word_or_fail(Ctx& cx, char* dest, const char* msg);
bool quoted(Ctx& cx, char* dest);
bool rest(Ctx& cx, char* dest);
bool current_is(Ctx& cx, const char* keyword);
const FieldDescriptor* variable(Ctx& cx, const char* name);
const FieldDescriptor* data_field(Ctx& cx, const char* name);
int get_var(Ctx& cx, const char* name, int32_t len, std::string& out);
int get_data(Ctx& cx, const char* name, int32_t len, std::string& out);
int put_var(Ctx& cx, const char* name, const char* value);
int put_data(Ctx& cx, const char* name, const char* value);
int write_back(Ctx& cx);
void close_data(Ctx& cx);
void fill_to(Ctx& cx, int32_t n);
int32_t body_end(Ctx& cx);
void next_page(Ctx& cx);
void jump_to_header(Ctx& cx);
void jump_to_footer(Ctx& cx);
void run_loop(Ctx& cx);
void finish(Ctx& cx);
void cmd_title(Ctx& cx);
void cmd_comment(Ctx& cx, const char* msg);
void cmd_run(Ctx& cx);
void cmd_print(Ctx& cx);
void print_value(Ctx& cx, bool is_variable);
void print_ref(Ctx& cx);
void cmd_ask(Ctx& cx);
void cmd_pause(Ctx& cx);
void cmd_when(Ctx& cx);
void cmd_select(Ctx& cx);
void cmd_set(Ctx& cx);
void set_number(Ctx& cx, int16_t* target, const char* msg);
void set_data(Ctx& cx);
void set_index(Ctx& cx);
void set_carrier(Ctx& cx);
void set_variable(Ctx& cx);
void set_printer(Ctx& cx);
void cmd_organize(Ctx& cx);
void cmd_store(Ctx& cx);
void cmd_move(Ctx& cx);
void cmd_arith(Ctx& cx, bool add);
void cmd_block(Ctx& cx, bool header);
void cmd_body(Ctx& cx);
void cmd_endheader(Ctx& cx);
void cmd_endfooter(Ctx& cx);
void cmd_ff(Ctx& cx);
void cmd_nl(Ctx& cx);
void cmd_np(Ctx& cx);

// --- screen, output and work -------------------------------------------
void show(Ctx& cx, std::string_view s) {
  if (cx.io.show) cx.io.show(s);
}
void print(Ctx& cx, std::string_view s) {
  // The text is charged before it is written, so the piece that crosses the work limit is not
  // printed.
  charge(cx, static_cast<int64_t>(s.size()));
  if (cx.run.halted) return;
  report_output_write(cx.run.out, cx.io, s);
}
// The limit itself may be used up; only going above it halts the run. The flag is not cleared
// again here, and print, key and the readers all look at it.
void charge(Ctx& cx, int64_t units) {
  cx.run.work += units;
  if (cx.run.work > cx.io.work_limit) cx.run.halted = true;
}
int key(Ctx& cx) {
  charge(cx, 1);
  // -1 means that no key will come, either because the run is halted or because no key source was
  // given. A loop that waits for keys must end on it.
  if (cx.run.halted || !cx.io.key) return -1;
  return cx.io.key();
}
// The end mark is the word "}" in cx.run.word. run_loop returns when it sees it, whether a command
// put it there or the script did.
void end_mark(Ctx& cx) { std::strcpy(cx.run.word, "}"); }
// Does not leave the command: the caller must return by itself. The end mark and the error flag
// then stop run_loop, which adds its own general message.
void fail(Ctx& cx, const char* msg) {
  show(cx, msg);
  end_mark(cx);
  cx.run.error = true;
}

// --- readers on the run's position ------------------------------------
bool advance(Ctx& cx, int32_t next) {
  int32_t from = cx.run.pos < 0 ? cx.run.length : cx.run.pos;
  int32_t to = next < 0 ? cx.run.length : next;
  // The cost is one unit plus the characters passed: from 100 to 130 costs 31. A jump back adds
  // nothing, so a header run again is charged as it is read again.
  charge(cx, 1 + (to > from ? to - from : 0));
  cx.run.pos = next;
  return next != kEndOfText;
}
bool word(Ctx& cx, char* dest) {
  // For a halted run the position is already at the end here, so read_word fails and loops such as
  // the one in cmd_block stop.
  if (cx.run.halted) cx.run.pos = kEndOfText;
  return advance(cx, read_word(cx.run.text, cx.run.pos, dest));
}
// The next word, which the command needs: without one, the command's
// message ends the run.
bool word_or_fail(Ctx& cx, char* dest, const char* msg) {
  if (word(cx, dest)) return true;
  fail(cx, msg);
  return false;
}
bool quoted(Ctx& cx, char* dest) {
  // Success leaves the position on the closing quote. Commands with more words after a string must
  // first read that quote as a word.
  if (cx.run.halted) cx.run.pos = kEndOfText;
  return advance(cx, read_quoted(cx.run.text, cx.run.pos, dest));
}
bool rest(Ctx& cx, char* dest) {
  if (cx.run.halted) cx.run.pos = kEndOfText;
  return advance(cx, read_line_rest(cx.run.text, cx.run.pos, dest));
}
bool current_is(Ctx& cx, const char* keyword) {
  // The word is changed in place, so after one test cx.run.word is in upper case for all later
  // ones.
  upper_in_place(cx.run.word);
  return std::strcmp(cx.run.word, keyword) == 0;
}

// --- fields and variables ---------------------------------------------
const FieldDescriptor* variable(Ctx& cx, const char* name) {
  return find_field(name, cx.run.vars.count, cx.run.vars.fields);
}
const FieldDescriptor* data_field(Ctx& cx, const char* name) {
  return find_field(name, cx.run.data.field_count, cx.run.data.fields);
}
int get_var(Ctx& cx, const char* name, int32_t len, std::string& out) {
  char buf[256];
  // The length is clamped to fit buf. Callers treat a result of 0 as found and handle a width
  // below 1 themselves.
  int rc = get_field(name, clamp_length(len), buf, cx.run.vars.count, cx.run.vars.fields, cx.run.vars.record);
  out = buf;
  return rc;
}
int get_data(Ctx& cx, const char* name, int32_t len, std::string& out) {
  char buf[256];
  // Works on the field list and record buffer alone and does not ask whether a table is open;
  // set_carrier relies on this.
  int rc = get_field(name, clamp_length(len), buf, cx.run.data.field_count, cx.run.data.fields, cx.run.data.record);
  out = buf;
  return rc;
}
int put_var(Ctx& cx, const char* name, const char* value) {
  return put_field(name, 'l', value, cx.run.vars.count, cx.run.vars.fields, cx.run.vars.record);
}
int put_data(Ctx& cx, const char* name, const char* value) {
  // Changes the record in memory only; write_back must follow for the table to receive it.
  return put_field(name, 'l', value, cx.run.data.field_count, cx.run.data.fields, cx.run.data.record);
}
// Writes the current record back at the run's record number; db_update
// also clears a deletion mark.
int write_back(Ctx& cx) {
  // Record numbers start at 1, so a smaller one is refused before the cast to unsigned could turn
  // it into a huge number.
  if (!cx.run.data.table_open || cx.run.record < 1) return 1;
  return db_update(cx.run.data.table, static_cast<uint32_t>(cx.run.record), cx.run.data.record) == DB_OK ? 0 : 1;
}
// The flags tell which handles are live. Clearing each after its close makes a second call
// harmless, for instance finish after a failed SET DATA.
void close_data(Ctx& cx) {
  if (cx.run.data.index_open) ndx_close(cx.run.data.index);
  cx.run.data.index_open = false;
  if (cx.run.data.table_open) db_close(cx.run.data.table);
  cx.run.data.table_open = false;
}

// --- page flow ----------------------------------------------------------
void fill_to(Ctx& cx, int32_t n) {
  for (int32_t l = cx.run.page.line; l <= n && !cx.run.halted; ++l) print(cx, "\n");
  if (cx.run.page.line <= n) cx.run.page.line = to_int16(n + 1);
}
// The last line the body may use: a length of 66 with a footer of 6 gives 60.
int32_t body_end(Ctx& cx) { return int32_t{cx.run.page.length} - cx.run.page.footer_size; }
void next_page(Ctx& cx) {
  cx.run.page.page = plus_one(cx.run.page.page);
  cx.run.page.line = 1;
}
// Moves the script position into the stored header block; run_loop then runs its words like any
// others. The caller sets return_mark first, as ENDHEADER goes back to it.
void jump_to_header(Ctx& cx) {
  // A header that has not reached its "ENDHEADER" when the next page wants
  // it again would print itself for ever.
  if (cx.run.header_running || cx.run.page.header_start == kEndOfText) {
    fail(cx, "\nHEADER Without ENDHEADER!\n");
    return;
  }
  // Stays set until ENDHEADER or TITLE, which is how a second jump during the header is noticed.
  cx.run.header_running = true;
  cx.run.pos = cx.run.page.header_start;
}
// The caller sets both return_mark and the footer state before the jump; ENDFOOTER needs them to
// find its way back.
void jump_to_footer(Ctx& cx) {
  if (cx.run.page.footer_start == kEndOfText) {
    fail(cx, "\nFOOTER Without ENDFOOTER!\n");
    return;
  }
  cx.run.pos = cx.run.page.footer_start;
}

// --- the command loop ----------------------------------------------------
void run_loop(Ctx& cx) {
  for (;;) {
    if (cx.run.word[0] == '}') return;
    charge(cx, 1);
    if (current_is(cx, "TITLE")) cmd_title(cx);
    if (current_is(cx, "LABEL")) cx.run.label_mode = true;
    if (current_is(cx, "REM")) cmd_comment(cx, "\nBad REM Command!\n");
    if (current_is(cx, "*")) cmd_comment(cx, "\nBad * Command!\n");
    if (current_is(cx, "RUN")) cmd_run(cx);
    if (current_is(cx, "PRINT") || current_is(cx, ";")) cmd_print(cx);
    if (current_is(cx, "ASK")) cmd_ask(cx);
    if (current_is(cx, "PAUSE")) cmd_pause(cx);
    if (current_is(cx, "WHEN")) cmd_when(cx);
    if (current_is(cx, "SELECT")) cmd_select(cx);
    if (current_is(cx, "SET")) cmd_set(cx);
    if (current_is(cx, "ORGANIZE")) cmd_organize(cx);
    if (current_is(cx, "STORE")) cmd_store(cx);
    if (current_is(cx, "MOVE")) cmd_move(cx);
    if (current_is(cx, "ADD")) cmd_arith(cx, true);
    if (current_is(cx, "SUBTRACT")) cmd_arith(cx, false);
    if (current_is(cx, "HEADER")) cmd_block(cx, true);
    if (current_is(cx, "FOOTER")) cmd_block(cx, false);
    if (current_is(cx, "BODY")) cmd_body(cx);
    if (current_is(cx, "ENDBODY")) {
      // no effect
    }
    // ENDFOOTER may move the position into the header; the header's words are then read by the
    // following passes.
    if (current_is(cx, "ENDFOOTER")) cmd_endfooter(cx);
    if (current_is(cx, "ENDHEADER")) cmd_endheader(cx);
    if (current_is(cx, "FF")) cmd_ff(cx);
    // Must stay above the NP test, because cmd_nl turns the word into "NP" when the page is full.
    if (current_is(cx, "NL")) cmd_nl(cx);
    if (current_is(cx, "NP")) cmd_np(cx);

    // A run that used up its work is one that would not end by itself.
    if (cx.run.halted && !cx.halt_shown) {
      cx.halt_shown = true;
      fail(cx, "\nReport Runs Without End!\n");
    }
    // Reached when a command failed or ran out of text. A position that merely stands behind the
    // last word is not kEndOfText; that case shows up at the next read below.
    if (cx.run.pos == kEndOfText || cx.run.error) {
      end_mark(cx);
      show(cx, "\nBad Or Improper PAL Command...\n");
    }
    // Goes back to the top, where the end mark ends the loop, without reading another word over
    // it.
    if (cx.run.word[0] == '}') continue;
    // A script is expected to end with the word "}"; one that simply stops gets this message.
    if (!word(cx, cx.run.word)) {
      end_mark(cx);
      show(cx, "\nUnexpected End Of Report!\n");
    }
  }
}

void finish(Ctx& cx) {
  show(cx, "\nJob Complete...\n");
  // Closing the stream also sends what is left of a printer job, so a failure can only be reported
  // here.
  if (report_output_close(cx.run.out, cx.io) != 0) show(cx, "\nPrinter Output Not Sent!\n");
  // The index must be closed before its temporary file is deleted below.
  close_data(cx);
  for (const std::string& name : cx.run.temp_indexes) dos_delete(name);
  cx.run.temp_indexes.clear();
}

void cmd_title(Ctx& cx) {
  char buf[kItemMax + 1];
  if (!rest(cx, buf)) {
    fail(cx, "Bad TITLE Command!\n");
    return;
  }
  // TITLE puts the page values back to their defaults but keeps where the header and footer blocks
  // lie in the text. Their sizes are reset too, so a block takes part in page breaks again once
  // its definition gives a size.
  int32_t hs = cx.run.page.header_start, fs = cx.run.page.footer_start;
  cx.run.page = PageState{};
  cx.run.page.header_start = hs;
  cx.run.page.footer_start = fs;
  // Without this, a title met inside a header would leave the next header jump refused.
  cx.run.header_running = false;
  const char* t = buf;
  while (*t == ' ') ++t;
  show(cx, t);
  show(cx, "\n");
}

void cmd_comment(Ctx& cx, const char* msg) {
  char buf[kItemMax + 1];
  // Reading the rest of the line moves the position past it, so words inside a remark are not run
  // as commands.
  if (!rest(cx, buf)) fail(cx, msg);
}

void cmd_run(Ctx& cx) {
  if (!word_or_fail(cx, cx.run.word, "\nBad RUN Command!\n")) return;
  // Another word is left in cx.run.word and meets the tests below RUN in run_loop.
  if (!current_is(cx, "DOS")) return;
  char buf[kItemMax + 1];
  if (!quoted(cx, buf)) {
    fail(cx, "\nBad RUN DOS string!\n");
    return;
  }
  // Output printed so far goes to the file or printer before the command runs, so the two keep
  // their order.
  report_output_flush(cx.run.out, cx.io);
  if (cx.io.shell) cx.io.shell(buf);
}

void cmd_print(Ctx& cx) {
  // The second word is read into cx.run.word itself, so "PRINT" is gone when the later tests of
  // run_loop look at it.
  if (!word_or_fail(cx, cx.run.word, "\nBad PRINT Command!\n")) return;
  char buf[kItemMax + 1];
  char num[kItemMax + 1];
  if (current_is(cx, "TEXT")) {
    if (!quoted(cx, buf)) {
      fail(cx, "\nBad PRINT TEXT String!\n");
      return;
    }
    print(cx, buf);
  } else if (current_is(cx, "VARIABLE")) {
    print_value(cx, true);
  } else if (current_is(cx, "DATA")) {
    print_value(cx, false);
  } else if (current_is(cx, "REF")) {
    print_ref(cx);
  } else if (current_is(cx, "CENTER")) {
    if (!quoted(cx, buf)) {
      fail(cx, "\nBad PRINT TEXT String!\n");
      return;
    }
    // Half of the free columns, plus one blank below: width 80 and a text of 20 give k = 30 and 31
    // blanks. Division rounds toward zero, so a text one character too wide still gets one blank,
    // and a wider one gets none.
    int32_t k = (int32_t{cx.run.page.width} - static_cast<int32_t>(std::strlen(buf))) / 2;
    if (k >= 0) print(cx, std::string(static_cast<size_t>(k) + 1, ' '));
    print(cx, buf);
  } else if (current_is(cx, "PAGE")) {
    print(cx, std::to_string(cx.run.page.page));
  } else if (current_is(cx, "TIME")) {
    DosTime t = dos_time();
    std::string s = two_digits(t.hour);
    s += ':';
    s += two_digits(t.minute);
    s += ':';
    s += two_digits(t.second);
    print(cx, s);
  } else if (current_is(cx, "DATE")) {
    DosDate d = dos_date();
    std::string s = two_digits(d.month);
    s += '-';
    s += two_digits(d.day);
    s += '-';
    s += two_digits(d.year);
    print(cx, s);
  } else if (current_is(cx, "SPACE")) {
    if (!word_or_fail(cx, num, "\nBad PRINT SPACE Command!\n")) return;
    int32_t n = clamp_count(report_number(num));
    if (n > 0) print(cx, std::string(static_cast<size_t>(n), ' '));
  } else if (current_is(cx, "REPEAT")) {
    // The count comes before the string, and || keeps that order and skips the second read when
    // the first fails.
    if (!word(cx, num) || !quoted(cx, buf)) {
      fail(cx, "\nBad PRINT REPEAT Command!\n");
      return;
    }
    int32_t n = clamp_count(report_number(num));
    // The halted test ends a long repeat early once print has used up the work.
    for (int32_t i = 0; i < n && !cx.run.halted; ++i) print(cx, buf);
  } else if (current_is(cx, "ESCAPE")) {
    print(cx, std::string_view("\x1b", 1));
  } else if (current_is(cx, "TAB")) {
    print(cx, std::string_view("\t", 1));
  } else if (current_is(cx, "BACKSPACE")) {
    print(cx, std::string_view("\b", 1));
  } else if (current_is(cx, "CHR")) {
    if (!word_or_fail(cx, num, "\nBad PRINT CHR Command!\n")) return;
    // The number is cut to its low byte, so 321 sends 65 and -1 sends 255.
    char c = static_cast<char>(static_cast<uint32_t>(report_number(num)) & 0xFFu);
    // The length is given explicitly because a zero byte would otherwise read as an empty string.
    print(cx, std::string_view(&c, 1));
  }
  // Any other word prints nothing and meets the remaining command tests.
}

void print_value(Ctx& cx, bool is_variable) {
  char name[kItemMax + 1], num[kItemMax + 1], layout[kItemMax + 1];
  if (!word_or_fail(cx, name, is_variable ? "\nBad PRINT VARIABLE NAME Command!\n" : "\nBad PRINT DATA NAME Command!\n")) return;
  if (!word_or_fail(cx, num, is_variable ? "\nBad PRINT VARIABLE NAME WIDTH Command!\n" : "\nBad PRINT DATA NAME WIDTH Command!\n")) return;
  int32_t width = report_number(num);
  // SET VARIABLE stores names in upper case and find_field compares exactly, so names from the
  // script are raised to match.
  upper_in_place(name);
  std::string value;
  int rc = is_variable ? get_var(cx, name, width, value) : get_data(cx, name, width, value);
  // An unknown name only shows a message. The layout word has not been read yet and becomes the
  // next word of the loop, where it matches no command.
  if (rc != 0) {
    show(cx, is_variable ? "\nVARIABLE not found!\n" : "\nPRINT DATA not found!\n");
    return;
  }
  const char* bad = is_variable ? "\nBad PRINT VARIABLE Command!\n" : "\nBad PRINT DATA Command!\n";
  if (!word_or_fail(cx, layout, bad)) return;
  if (width < 1) value.clear();  // a width below 1 keeps nothing
  int w = clamp_width(width);
  if (same_upper(layout, "LEFT")) {
    print(cx, left_justified(value, w));
  } else if (same_upper(layout, "RIGHT")) {
    print(cx, right_justified(value, w));
  } else if (same_upper(layout, "TRIM")) {
    // TRIM ignores the layout width; the width has already limited how much was fetched.
    print(cx, trim_right_text(value));
  } else if (same_upper(layout, "DATE")) {
    if (value.empty()) {
      // As wide as a printed date, so what follows on the line keeps its column.
      print(cx, "        ");
    } else {
      std::string v = value;
      // Padding to eight characters keeps the substr calls within the string, as a start past the
      // end would throw.
      if (v.size() < 8) v.append(8 - v.size(), ' ');
      std::string s;
      // Month, day and the last two digits of the year are picked from a value in year-month-day
      // order: 19880704 prints as 07-04-88.
      s += v.substr(4, 2);
      s += '-';
      s += v.substr(6, 2);
      s += '-';
      s += v.substr(2, 2);
      print(cx, s);
    }
  } else {
    show(cx, bad);
  }
}

void print_ref(Ctx& cx) {
  char num[kItemMax + 1], layout[kItemMax + 1];
  if (!word_or_fail(cx, num, "\nBad PRINT REF WIDTH Command!\n")) return;
  int32_t width = report_number(num);
  std::string value;
  if (get_data(cx, "SP_NOTE", width, value) != 0) {
    show(cx, "\nPRINT REF DATA not found!\n");
    return;
  }
  if (width < 1) value.clear();
  // Drops the first character, the one that WHEN REF compares with '*'. It was counted in the
  // fetch, so a width of 10 leaves up to 9 characters to lay out.
  if (!value.empty()) value.erase(0, 1);
  if (!word_or_fail(cx, layout, "\nBad PRINT REF Command!\n")) return;
  int w = clamp_width(width);
  if (same_upper(layout, "LEFT")) {
    print(cx, left_justified(value, w));
  } else if (same_upper(layout, "RIGHT")) {
    print(cx, right_justified(value, w));
  } else if (same_upper(layout, "TRIM")) {
    print(cx, trim_right_text(value));
  } else {
    show(cx, "\nBad PRINT REF Command!\n");
  }
}

void cmd_ask(Ctx& cx) {
  char prompt[kItemMax + 1];
  if (!quoted(cx, prompt)) {
    fail(cx, "\nBad ASK TEXT String!\n");
    return;
  }
  // Earlier output must be out before the question appears and the run waits.
  report_output_flush(cx.run.out, cx.io);
  show(cx, "\n");
  show(cx, prompt);
  std::string answer;
  for (;;) {
    int k = key(cx);
    // Ends on Enter, and on the -1 that key gives for a halted run; without the second case the
    // loop would not end.
    if (k < 0 || k == 13) break;
    // The range ends at '{', so '|', '}' and '~' are ignored and an answer cannot contain the end
    // mark character.
    if (k >= 32 && k <= 123) {
      // Once kAskMax characters are in, further ones are dropped and not echoed, so the screen
      // shows what will be stored.
      if (static_cast<int>(answer.size()) < kAskMax) {
        answer += static_cast<char>(k);
        char c = static_cast<char>(k);
        show(cx, std::string_view(&c, 1));
      }
    } else if (k == 8) {
      if (!answer.empty()) {
        answer.pop_back();
        // Steps back, overwrites the character with a blank and steps back again.
        show(cx, "\b \b");
      }
    } else if (k == 0) {
      // The second code of a two-part key is thrown away; left unread, it could be taken for a
      // typed letter.
      key(cx);
    }
  }
  show(cx, "\n");
  char name[kItemMax + 1];
  // Reads six words and keeps the last as the variable's name. The first of them is the closing
  // quote of the prompt, on which the quoted reader stopped.
  for (int i = 0; i < 6; ++i) {
    if (!word_or_fail(cx, name, "\nBad ASK Command!\n")) return;
  }
  upper_in_place(name);
  // Here a value that cannot be stored ends the run, while STORE only shows a message.
  if (put_var(cx, name, answer.c_str()) != 0) fail(cx, "\nVARIABLE not saved!\n");
}

void cmd_pause(Ctx& cx) {
  char text[kItemMax + 1];
  if (!quoted(cx, text)) {
    fail(cx, "\nBad PAUSE TEXT String!\n");
    return;
  }
  report_output_flush(cx.run.out, cx.io);
  show(cx, "\n");
  show(cx, text);
  int k = key(cx);
  // Escape is a normal way to stop: the end mark is set but not the error flag, so the general
  // error message does not appear.
  if (k == 27) {
    show(cx, "\n");
    end_mark(cx);
    return;
  }
  show(cx, "\n");
  // Takes the second half of a two-part key so that it does not answer the next prompt.
  if (k == 0) key(cx);
  char tmp[kItemMax + 1];
  // This word is the closing quote of the prompt text.
  if (!word(cx, tmp)) fail(cx, "\nBad PAUSE Command!\n");
}

void cmd_when(Ctx& cx) {
  if (!word_or_fail(cx, cx.run.word, "\nBad WHEN Command!\n")) return;
  // An unknown kind stays None: no operands are read and the condition is false, so the block is
  // skipped.
  enum { None, Data, SubData, Not, Cod, Value, Ref } kind = None;
  if (current_is(cx, "DATA")) kind = Data;
  else if (current_is(cx, "SUBDATA")) kind = SubData;
  else if (current_is(cx, "NOT")) kind = Not;
  else if (current_is(cx, "COD")) kind = Cod;
  else if (current_is(cx, "VALUE")) kind = Value;
  else if (current_is(cx, "REF")) kind = Ref;

  char field[kItemMax + 1] = "", var[kItemMax + 1] = "", start[kItemMax + 1] = "", len[kItemMax + 1] = "";
  char tmp[kItemMax + 1];
  auto need = [&](char* dest) {
    if (word(cx, dest)) return true;
    fail(cx, "\nBad WHEN Command!\n");
    return false;
  };
  switch (kind) {
    case Data:
      // Between field and variable stand two linking words, which are read into tmp and not
      // checked.
      if (!need(field) || !need(tmp) || !need(tmp) || !need(var)) return;
      break;
    case SubData:
      if (!need(field) || !need(start) || !need(len) || !need(tmp) || !need(tmp) || !need(var)) return;
      break;
    case Not:
      // Here the linking words come first, so the third word names the field.
      if (!need(tmp) || !need(tmp) || !need(field)) return;
      break;
    case Cod:
      std::strcpy(field, "COD_AMOUNT");
      break;
    case Value:
      std::strcpy(field, "VALUE");
      break;
    case Ref:
      std::strcpy(field, "SP_NOTE");
      break;
    case None:
      break;
  }

  bool cond = false;
  // The operands were read before this test, so the position is behind them even without a table.
  // The condition stays false and the block is skipped.
  if (!cx.run.data.table_open) {
    show(cx, "\nData file not SET!\n");
    show(cx, "\nBad WHEN Command!\n");
  } else if (kind != None) {
    // Each value is taken at the width of its own field or variable; a
    // name that is not there counts as empty after two messages.
    auto field_value = [&](const char* name, const char* missing) {
      // The descriptor is looked up first for its width; without one, a width of 1 is passed on.
      const FieldDescriptor* f = data_field(cx, name);
      if (!f) show(cx, missing);
      std::string v;
      if (get_data(cx, name, f ? f->width : 1, v) != 0) show(cx, missing);
      return v;
    };
    auto var_value = [&](const char* name) {
      const FieldDescriptor* f = variable(cx, name);
      if (!f) show(cx, "\nWHEN VARIABLE not found!\n");
      std::string v;
      if (get_var(cx, name, f ? f->width : 1, v) != 0) show(cx, "\nWHEN VARIABLE not found!\n");
      return v;
    };
    switch (kind) {
      case Data: {
        std::string a = field_value(field, "\nWHEN DATA not found!\n");
        std::string b = var_value(var);
        // An exact comparison of both strings, with no trimming or case folding at this place.
        cond = a == b;
        break;
      }
      case SubData: {
        std::string a = field_value(field, "\nWHEN DATA not found!\n");
        std::string b = var_value(var);
        int32_t s = report_number(start);
        int32_t n = report_number(len);
        // Script positions count from 1, so a smaller start is taken as the first character.
        if (s < 1) s = 1;
        if (n < 0) n = 0;
        std::string part;
        // Start 3 and length 2 take "CD" from "ABCDE". A start past the end leaves `part` empty
        // instead of making substr throw, and a length past the end is cut by substr.
        if (static_cast<size_t>(s - 1) < a.size()) part = a.substr(static_cast<size_t>(s - 1), static_cast<size_t>(n));
        cond = b == part;
        break;
      }
      case Not:
        // Trailing blanks are trimmed first, so a field holding nothing but blanks counts as
        // blank.
        cond = !trim_right_text(field_value(field, "\nWHEN NOT BLANK DATA not found!\n")).empty();
        break;
      case Cod:
        // Text without a number gives 0, so an empty or non-numeric field makes the condition
        // false.
        cond = decimal_value(field_value(field, "\nWHEN COD DATA not found!\n").c_str()) > 0;
        break;
      case Value:
        cond = decimal_value(field_value(field, "\nWHEN VALUE DATA not found!\n").c_str()) > 0;
        break;
      case Ref:
        // c_str() gives a NUL for an empty value, so the first character can be read without a
        // length test.
        cond = field_value(field, "\nWHEN REF DATA not found!\n").c_str()[0] == '*';
        break;
      case None:
        break;
    }
  }
  // Nothing needs closing when the block runs: its ENDWHEN is later met as a word that no command
  // tests for.
  if (cond) return;
  // Skip word by word to the first "ENDWHEN" (or the end mark).
  for (;;) {
    if (!word_or_fail(cx, cx.run.word, "\nBad WHEN Command!\n")) return;
    // Blocks are not counted while skipping, so with one WHEN inside another the inner ENDWHEN
    // already ends the skip. A word starting with '}' is left in place and ends the run.
    if (current_is(cx, "ENDWHEN") || cx.run.word[0] == '}') return;
  }
}

void cmd_select(Ctx& cx) {
  if (!word_or_fail(cx, cx.run.word, "\nBad SELECT Command!\n")) return;
  char a[kItemMax + 1], field[kItemMax + 1], op[kItemMax + 1], low[kItemMax + 1], high[kItemMax + 1];
  SelectionBounds& sel = cx.run.select;
  if (current_is(cx, "OFF")) {
    if (sel.on) {
      // The bounds are blanked when a selection was active, so nothing of the old one is left in
      // them.
      std::memset(sel.low, ' ', kReportRecordMax);
      std::memset(sel.high, ' ', kReportRecordMax);
    }
    sel.on = false;
  } else if (current_is(cx, "FOR")) {
    if (!word(cx, a) || !word(cx, field) || !word(cx, op)) {
      fail(cx, "\nBad SELECT FOR Command!\n");
      return;
    }
    if (!quoted(cx, low)) {
      fail(cx, "\nBad SELECT FOR TEXT String!\n");
      return;
    }
    upper_in_place(field);
    // The words are read either way, which keeps the position right; the bound is stored only when
    // a table has supplied the field list.
    if (cx.run.data.table_open) {
      // FOR writes only the low bound record; RANGE fills both.
      if (put_field(field, 'l', low, sel.field_count, sel.fields, sel.low) != 0) show(cx, "\nSELECT DATA not stored!\n");
      sel.on = true;
    }
  } else if (current_is(cx, "RANGE")) {
    const char* bad = "\nBad SELECT RANGE Command!\n";
    const char* bad_text = "\nBad SELECT RANGE TEXT String!\n";
    if (!word(cx, a) || !word(cx, field) || !word(cx, op)) {
      fail(cx, bad);
      return;
    }
    if (!quoted(cx, low)) {
      fail(cx, bad_text);
      return;
    }
    // Takes the closing quote of the low text. Otherwise the next quoted read would start at it,
    // and for "A" TO "M" would deliver the text between the two strings.
    if (!word_or_fail(cx, op, bad)) return;
    if (!quoted(cx, high)) {
      fail(cx, bad_text);
      return;
    }
    upper_in_place(field);
    if (cx.run.data.table_open) {
      if (put_field(field, 'l', low, sel.field_count, sel.fields, sel.low) != 0) show(cx, "\nSELECT DATA not stored!\n");
      if (put_field(field, 'l', high, sel.field_count, sel.fields, sel.high) != 0) show(cx, "\nSELECT DATA not stored!\n");
      sel.on = true;
    }
  }
}

void cmd_set(Ctx& cx) {
  if (!word_or_fail(cx, cx.run.word, "\nBad SET Command!\n")) return;
  // One chain, so a single setter runs. An unknown word is not an error here and stays for the
  // remaining tests of run_loop.
  if (current_is(cx, "CARRIER")) set_carrier(cx);
  else if (current_is(cx, "DATA")) set_data(cx);
  else if (current_is(cx, "INDEX")) set_index(cx);
  else if (current_is(cx, "VARIABLE")) set_variable(cx);
  else if (current_is(cx, "PRINTER")) set_printer(cx);
  else if (current_is(cx, "LENGTH")) set_number(cx, &cx.run.page.length, "\nBad SET LENGTH Size!\n");
  else if (current_is(cx, "WIDTH")) set_number(cx, &cx.run.page.width, "\nBad SET WIDTH Size!\n");
  else if (current_is(cx, "PAGE")) set_number(cx, &cx.run.page.page, "\nBad SET PAGE Number Command!\n");
  else if (current_is(cx, "LINE")) set_number(cx, &cx.run.page.line, "\nBad SET LINE Number Command!\n");
}

void set_number(Ctx& cx, int16_t* target, const char* msg) {
  char num[kItemMax + 1];
  // When the number is missing, the target keeps its old value.
  if (!word_or_fail(cx, num, msg)) return;
  *target = to_int16(report_number(num));
}

void set_data(Ctx& cx) {
  char tmp[kItemMax + 1], name[kItemMax + 1];
  // The linking word is read but not compared with anything.
  if (!word_or_fail(cx, tmp, "\nBad SET DATA TO Command!\n")) return;
  if (!word_or_fail(cx, name, "\nBad SET DATA Command!\n")) return;
  // The old table and index are closed before the new one is tried, so after a failure the run has
  // no table at all.
  close_data(cx);
  TableHandle t;
  uint8_t count = 0;
  // Static to keep the large array off the stack. It is shared between calls, but each call uses
  // only the `count` entries just filled.
  static FieldDescriptor fields[256];
  int rc = open_table(name, &t, &count, fields);
  if (rc != 0) {
    fail(cx, rc == 2 ? kTooLarge : "\nSET DATA not found!\n");
    return;
  }
  DataSlot& ds = cx.run.data;
  ds.table = t;
  ds.table_open = true;
  ds.field_count = count;
  // Fits, because open_table has refused a table with more than kReportMaxFields fields.
  std::memcpy(ds.fields, fields, sizeof(FieldDescriptor) * count);
  std::memset(ds.record, ' ', kReportRecordMax);
  // The selection gets its own copy of the field list, so its bound records have the layout of the
  // table's records.
  cx.run.select.field_count = count;
  std::memcpy(cx.run.select.fields, fields, sizeof(FieldDescriptor) * count);
  std::memset(cx.run.select.low, ' ', kReportRecordMax);
  std::memset(cx.run.select.high, ' ', kReportRecordMax);
  uint32_t n = 0;
  // A count that cannot be read is taken as 0 and so leads to the message below.
  if (db_count(t, &n) != DB_OK) n = 0;
  ds.record_count = n;
  uint8_t deleted = 0;
  // The range is checked before the read, so the cast to unsigned only sees numbers from 1 to n.
  // On failure the table stays open until finish closes it.
  if (cx.run.record < 1 || static_cast<uint32_t>(cx.run.record) > n ||
      db_read(t, static_cast<uint32_t>(cx.run.record), ds.record, &deleted) != DB_OK) {
    fail(cx, "\nNo Data in File!\n");
  }
}

void set_index(Ctx& cx) {
  char tmp[kItemMax + 1], name[kItemMax + 1];
  if (!word_or_fail(cx, tmp, "\nBad SET INDEX TO Command!\n")) return;
  if (!word_or_fail(cx, name, "\nBad SET INDEX Command!\n")) return;
  if (!cx.run.data.table_open) {
    fail(cx, "\nData File Not SET!\n");
    return;
  }
  // Closed before the new name is tried: a failed open leaves the run with no index, and the flag
  // says so.
  if (cx.run.data.index_open) ndx_close(cx.run.data.index);
  cx.run.data.index_open = false;
  IndexHandle x;
  if (ndx_open(name, &x) != DB_OK) {
    fail(cx, "\nINDEX not found!\n");
    return;
  }
  cx.run.data.index = x;
  cx.run.data.index_open = true;
}

void set_carrier(Ctx& cx) {
  // The command borrows the field list and record buffer of the data slot, so it would destroy the
  // current record of an open table.
  if (cx.run.data.table_open) {
    fail(cx, "\nDATA SET...Cannot SET CARRIER!\n");
    return;
  }
  char code[kItemMax + 1];
  if (!word_or_fail(cx, code, "\nBad CARRIER Name!\n")) return;
  TableHandle t;
  uint8_t count = 0;
  static FieldDescriptor fields[256];
  // This table and its index stay in local handles and the slot is not marked open, so each way
  // out below has to close what was opened.
  int rc = open_table("VOKCAR.DBF", &t, &count, fields);
  if (rc != 0) {
    fail(cx, rc == 2 ? kTooLarge : "\nCARRIER Data not found!\n");
    return;
  }
  IndexHandle x;
  if (ndx_open("VOKCAR.NDX", &x) != DB_OK) {
    db_close(t);
    fail(cx, "\nCARRIER Index not found!\n");
    return;
  }
  bool ok = true;
  DataSlot& ds = cx.run.data;
  // The borrowed slot lets get_data read the carrier's fields. They stay in it until SET DATA
  // replaces them.
  ds.field_count = count;
  std::memcpy(ds.fields, fields, sizeof(FieldDescriptor) * count);
  upper_in_place(code);
  // The key: the code blank-padded to the index's key length.
  int key_length = 0;
  bool numeric = false;
  char key[kMaxKeyLength + 1] = {};
  // Without a usable key length, a key could not be padded or might not fit the buffer.
  if (ok && ndx_info(x, &key_length, &numeric) == DB_OK && key_length >= 1 && key_length <= kMaxKeyLength) {
    if (numeric) {
      ok = make_key(code, key) == 0;
    } else if (static_cast<int>(std::strlen(code)) <= key_length) {
      // With a key length of 6, "ABC" becomes "ABC" and three blanks. The buffer began as zeros
      // and has one byte more than the longest key, so a NUL remains behind it.
      std::memset(key, ' ', static_cast<size_t>(key_length));
      std::memcpy(key, code, std::strlen(code));
    } else {
      // A code longer than the key is refused rather than cut, since the cut code could match
      // another entry.
      ok = false;
    }
  } else {
    ok = false;
  }
  uint8_t deleted = 0;
  // `ok` is tested first, so no search is made with a key that was not built.
  if (!ok || db_read_by_key(t, x, key, ds.record, &deleted) != DB_OK) {
    ndx_close(x);
    db_close(t);
    fail(cx, "\nCARRIER not found!\n");
    return;
  }
  struct Copy { const char* name; int width; };
  static const Copy copies[] = {{"SNUMBER", 10}, {"SNAME", 32}, {"SADDRESS", 32},
                                {"SCITY", 22},   {"SSTATE", 2}, {"SZIP", 10}};
  // Each field goes into the variable of the same name, which the script must have created with
  // SET VARIABLE before this command.
  for (const Copy& c : copies) {
    std::string value;
    if (get_data(cx, c.name, c.width, value) != 0) {
      // fail only marks the run for its end, so the remaining fields are still copied. The built
      // message lives until the call has finished.
      fail(cx, ("\n" + std::string(c.name) + " not found!\n").c_str());
      continue;
    }
    if (put_var(cx, c.name, value.c_str()) != 0) fail(cx, ("\n" + std::string(c.name) + " variable not stored!\n").c_str());
  }
  ndx_close(x);
  db_close(t);
}

void set_variable(Ctx& cx) {
  char name[kItemMax + 1], type[kItemMax + 1], num[kItemMax + 1];
  if (!word_or_fail(cx, name, "\nBad SET VARIABLE NAME Command!\n")) return;
  if (!word_or_fail(cx, type, "\nBad SET VARIABLE TYPE Command!\n")) return;
  // A bad value only clears this flag and reading goes on, so the whole command is passed and each
  // bad part gets its message.
  bool good = true;
  // Only the first letter of the type word counts.
  char t = static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
  if (t != 'C' && t != 'N' && t != 'D' && t != 'L') {
    show(cx, "\nVARIABLE TYPE Bad!\n");
    good = false;
  }
  if (!word_or_fail(cx, num, "\nBad SET VARIABLE WIDTH Command!\n")) return;
  int32_t width = report_number(num);
  if (width < 1 || width > 253) {
    show(cx, "\nVARIABLE WIDTH out of range!\n");
    good = false;
  }
  if (!word_or_fail(cx, num, "\nBad SET VARIABLE DEC Command!\n")) return;
  int32_t decimals = report_number(num);
  if (decimals < 0 || decimals > 253) {
    show(cx, "\nVARIABLE DECIMAL out of range!\n");
    good = false;
  }
  if (!good) return;
  VariableTable& v = cx.run.vars;
  // Both limits are checked before the count moves: the number of variables, and the sum of their
  // widths against the size of the record.
  if (v.count >= kReportMaxFields || v.used + width > kReportRecordMax) {
    show(cx, "\nVARIABLE Table Full!\n");
    return;
  }
  // A name used twice gets a second entry, but variable() returns the earlier one.
  FieldDescriptor& f = v.fields[v.count++];
  // Clearing the descriptor first leaves NULs behind a short name, which the name comparison
  // needs.
  f = FieldDescriptor{};
  upper_in_place(name);
  // Field names are at most 10 characters; the descriptor keeps its NUL.
  std::memcpy(f.name, name, strnlen(name, 10));
  f.type = t;
  // The checks above keep the width in 1 to 253, so it fits a byte.
  f.width = static_cast<uint8_t>(width);
  f.decimals = static_cast<uint8_t>(decimals);
  v.used += width;
}

void set_printer(Ctx& cx) {
  char name[kItemMax + 1];
  if (!word_or_fail(cx, name, "\nBad SET PRINTER File Name!\n")) return;
  // Must come before the open, which starts with an empty stream state and would lose the open
  // file or the unsent job. A failure here is only reported, and the new target is still tried.
  if (report_output_close(cx.run.out, cx.io) != 0) show(cx, "\nPrinter Output Not Sent!\n");
  if (report_output_open(cx.run.out, name) != 0) {
    fail(cx, "Unable to SET PRINTER!\n");
    return;
  }
  show(cx, "Sending Data To ");
  show(cx, name);
  show(cx, "\n");
}

void cmd_organize(Ctx& cx) {
  if (!cx.run.data.table_open) {
    fail(cx, "\nNo DATA to INDEX!\n");
    return;
  }
  // The old index goes first, so any return before the new one is opened leaves the run without an
  // index.
  if (cx.run.data.index_open) ndx_close(cx.run.data.index);
  cx.run.data.index_open = false;
  char a[kItemMax + 1], b[kItemMax + 1], field[kItemMax + 1], c[kItemMax + 1], name[kItemMax + 1];
  if (!word_or_fail(cx, a, "\nBad INDEX ON Command!\n")) return;
  if (!word(cx, b) || !word(cx, field)) {
    fail(cx, "\nBad INDEX ON DATA Command!\n");
    return;
  }
  const FieldDescriptor* f = data_field(cx, field);
  if (!f) {
    show(cx, "\nINDEX DATA not found!\n");
    return;
  }
  // A copy of the descriptor serves for creating the index and for reading the key values.
  FieldDescriptor fd = *f;
  if (!word(cx, c) || !word(cx, name)) {
    fail(cx, "\nBad INDEX Command!\n");
    return;
  }
  // The index is temporary and removed at the end of the run, so it must
  // never take the place of a file that is already there, unless that file
  // is an index this run built itself.
  const std::string path = dos_path(name);
  bool own = false;
  // Names are compared after dos_path, so two spellings that lead to the same path are seen as one
  // file.
  for (const std::string& t : cx.run.temp_indexes) own = own || dos_path(t) == path;
  if ((!own && dos_exists(name)) || ndx_create(name, fd.name, fd.width, fd.type) != DB_OK) {
    fail(cx, "\nUnable to create index!\n");
    return;
  }
  // Recorded before the index is opened, so finish removes the file even when opening fails. An
  // index of the run's own is already listed and must not be listed twice.
  if (!own) cx.run.temp_indexes.push_back(name);
  IndexHandle x;
  if (ndx_open(name, &x) != DB_OK) {
    fail(cx, "\nUnable to create index!\n");
    return;
  }
  cx.run.data.index = x;
  cx.run.data.index_open = true;
  int key_length = 0;
  bool numeric = false;
  if (ndx_info(x, &key_length, &numeric) != DB_OK || key_length < 1 || key_length > kMaxKeyLength) return;
  if (cx.run.data.record_count >= 1) {
    show(cx, "\nOrganizing Parcel Data...Please Standby\n");
    uint8_t deleted = 0;
    // Ends at the first record that cannot be read, normally the one after the last, or when the
    // work is used up.
    for (uint32_t rec = 1; !cx.run.halted; ++rec) {
      // Uses the run's own record buffer so that get_data can fetch the field; the current record
      // is overwritten and has to be read back afterwards.
      if (db_read(cx.run.data.table, rec, cx.run.data.record, &deleted) != DB_OK) break;
      charge(cx, fd.width);
      std::string v;
      get_data(cx, fd.name, fd.width, v);
      char key[kMaxKeyLength + 16] = {};
      if (numeric) {
        // make_key receives the buffer with its first byte already set: 'D' for a date field,
        // otherwise 0.
        key[0] = fd.type == 'D' ? 'D' : 0;
        // A value that gives no key is passed over, so that record does not appear in the index.
        if (make_key(v.c_str(), key) != 0) continue;
      } else {
        std::memset(key, ' ', static_cast<size_t>(key_length));
        // With the blanks set above, a short value is padded and a long one cut, so each key has
        // exactly the index's length.
        std::memcpy(key, v.data(), std::min(v.size(), static_cast<size_t>(key_length)));
      }
      ndx_add(x, key, static_cast<int32_t>(rec));
    }
    // Later commands of the run work on the run's own record again, so a
    // store does not write another parcel's fields over it.
    if (cx.run.record >= 1) db_read(cx.run.data.table, static_cast<uint32_t>(cx.run.record), cx.run.data.record, &deleted);
  }
}

void cmd_store(Ctx& cx) {
  char text[kItemMax + 1], tmp[kItemMax + 1], kind[kItemMax + 1], name[kItemMax + 1];
  if (!quoted(cx, text)) {
    fail(cx, "\nBad STORE TEXT String!\n");
    return;
  }
  // The first word is the closing quote of the text, the second the linking word; neither is
  // checked.
  if (!word(cx, tmp) || !word(cx, tmp)) {
    fail(cx, "\nBad STORE TEXT IN Command!\n");
    return;
  }
  if (!word_or_fail(cx, kind, "\nBad STORE TEXT IN VARIABLE Command!\n")) return;
  if (same_upper(kind, "VARIABLE")) {
    if (!word_or_fail(cx, name, "\nBad STORE TEXT IN VARIABLE NAME Command!\n")) return;
    upper_in_place(name);
    if (put_var(cx, name, text) != 0) show(cx, "\nVARIABLE not stored!\n");
  } else if (same_upper(kind, "DATA")) {
    if (!word_or_fail(cx, name, "\nBad STORE TEXT IN DATA NAME Command!\n")) return;
    upper_in_place(name);
    // The field is changed in the record buffer first. Returning on failure keeps an unchanged
    // record from being written.
    if (put_data(cx, name, text) != 0) {
      show(cx, "\nDATA not stored!\n");
      return;
    }
    // The whole buffer is written at the run's record number, including changes made by earlier
    // commands.
    if (write_back(cx) != 0) show(cx, "\nDATA not stored!\n");
  } else {
    show(cx, "\nBad Data Type!\n");
  }
}

void cmd_move(Ctx& cx) {
  char k[kItemMax + 1], name[kItemMax + 1], tmp[kItemMax + 1], kind[kItemMax + 1], field[kItemMax + 1];
  if (!word_or_fail(cx, k, "\nBad MOVE VARIABLE Command!\n")) return;
  // Remembers whether a source value was found, so the remaining words can be read before the
  // command gives up.
  bool have = false;
  std::string value;
  if (same_upper(k, "VARIABLE")) {
    if (!word_or_fail(cx, name, "\nBad MOVE VARIABLE NAME Command!\n")) return;
    upper_in_place(name);
    const FieldDescriptor* f = variable(cx, name);
    if (!f) {
      show(cx, "\nVARIABLE not found!\n");
      show(cx, "\nVARIABLE not found!\n");
    } else {
      get_var(cx, name, f->width, value);
      have = true;
    }
  }
  if (!word(cx, tmp) || !word(cx, kind)) {
    fail(cx, "\nBad MOVE VARIABLE NAME TO Command!\n");
    return;
  }
  // DATA is the only target; another word ends the command here, before the field name is read.
  if (!same_upper(kind, "DATA")) {
    show(cx, "\nBad Data Type!\n");
    return;
  }
  if (!word_or_fail(cx, field, "\nBad MOVE VARIABLE NAME TO DATA NAME Command!\n")) return;
  upper_in_place(field);
  // Tested only after the last word was read, so the position is behind the command even when
  // there is nothing to store.
  if (!have) return;
  if (put_data(cx, field, value.c_str()) != 0) {
    show(cx, "\nDATA not stored!\n");
    return;
  }
  if (write_back(cx) != 0) show(cx, "\nDATA not stored!\n");
}

void cmd_arith(Ctx& cx, bool add) {
  const char* bad = add ? "\nBad ADD Command!\n" : "\nBad SUBTRACT Command!\n";
  const char* missing = add ? "\nADD DATA not found!\n" : "\nSUBTRACT DATA not found!\n";
  char kind[kItemMax + 1], name[kItemMax + 1], tmp[kItemMax + 1];
  // Reads one operand; false when the script text ran out (the run ends).
  auto operand = [&](double* value, bool* ok) {
    *ok = false;
    // The return value and *ok say different things: false means that the script ended, while true
    // with *ok false means an unusable operand after which the run goes on.
    if (!word(cx, kind)) {
      fail(cx, bad);
      return false;
    }
    bool is_var = same_upper(kind, "VARIABLE");
    if (!is_var && !same_upper(kind, "DATA")) {
      show(cx, "\nBad Data Type!\n");
      return true;
    }
    if (!word(cx, name)) {
      fail(cx, bad);
      return false;
    }
    upper_in_place(name);
    const FieldDescriptor* f = is_var ? variable(cx, name) : data_field(cx, name);
    if (!f) {
      show(cx, is_var ? "\nVARIABLE not found!\n" : missing);
      return true;
    }
    // Only variables and fields of type N take part, so a number kept in a text field is refused.
    if (f->type != 'N') {
      show(cx, "\nNot a number field!\n");
      return true;
    }
    std::string v;
    if (is_var) get_var(cx, name, f->width, v);
    else get_data(cx, name, f->width, v);
    *value = decimal_value(v.c_str());
    *ok = true;
    return true;
  };
  double a = 0, b = 0;
  bool ok_a = false, ok_b = false;
  if (!operand(&a, &ok_a)) return;
  if (!word_or_fail(cx, tmp, bad)) return;
  if (!operand(&b, &ok_b)) return;
  // Two linking words stand between the second operand and the target; they are read and not
  // checked.
  if (!word(cx, tmp) || !word(cx, tmp)) {
    fail(cx, bad);
    return;
  }
  if (!word_or_fail(cx, kind, "\nBad STORE Command!\n")) return;
  bool target_var = same_upper(kind, "VARIABLE");
  if (!target_var && !same_upper(kind, "DATA")) {
    show(cx, "\nBad Data Type!\n");
    return;
  }
  if (!word_or_fail(cx, name, "\nBad STORE Command!\n")) return;
  upper_in_place(name);
  const FieldDescriptor* target = target_var ? variable(cx, name) : data_field(cx, name);
  if (!target) show(cx, target_var ? "\nVARIABLE not found!\n" : "\nSTORE DATA not found!\n");
  // Waits until the target was read, so an unusable operand does not leave target words to be run
  // as commands.
  if (!ok_a || !ok_b) return;
  // The first operand is taken from the second: with 3 and 10, SUBTRACT gives 7.
  double result = add ? a + b : b - a;
  int digits = target ? target->width : 1;
  char text[512];
  // The target's width is used as the number of significant digits: a width of 4 turns 1234.56
  // into 1235. A larger result may take exponent form, which decimal_value can read back.
  std::snprintf(text, sizeof text, "%.*g", digits, result);
  if (target_var) {
    if (put_var(cx, name, text) != 0) show(cx, "\nVARIABLE not stored!\n");
  } else {
    if (put_data(cx, name, text) != 0) {
      show(cx, "\nDATA not stored!\n");
      // Returns before write_back, so the table is not touched when the field could not be set.
      return;
    }
    if (write_back(cx) != 0) show(cx, "\nDATA not stored!\n");
  }
}

void cmd_block(Ctx& cx, bool header) {
  char num[kItemMax + 1];
  if (!word_or_fail(cx, num, header ? "\nBad HEADER Size!\n" : "\nBad FOOTER Size!\n")) return;
  int16_t size = to_int16(report_number(num));
  if (header) {
    // The position is just behind the size word, so a later jump begins with the first word of the
    // block.
    cx.run.page.header_start = cx.run.pos;
    cx.run.page.header_size = size;
    // Marks the header as not yet printed for this page; BODY looks at this.
    cx.run.page.header_pending = true;
  } else {
    cx.run.page.footer_start = cx.run.pos;
    cx.run.page.footer_size = size;
  }
  const char* end_word = header ? "ENDHEADER" : "ENDFOOTER";
  char tmp[kItemMax + 1];
  // The block's words are only read here, not run. They run when a jump leads the position back to
  // them.
  while (word(cx, tmp)) {
    if (same_upper(tmp, end_word)) return;
  }
  // The text ended inside the block: the loop ends the run.
}

void cmd_body(Ctx& cx) {
  // ENDHEADER clears the flag, so a BODY met again on the same page does not print the header
  // twice.
  if (!cx.run.page.header_pending) return;
  // The position behind BODY, where ENDHEADER continues. It must be saved before the jump changes
  // it.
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
  // Saved before the state is cleared, since the choice below depends on which command started the
  // footer.
  bool after_ff = p.footer == FooterState::AfterFf;
  // Cleared before the header runs; otherwise NL would take the header's lines for footer lines
  // and not check for the page end.
  p.footer = FooterState::None;
  next_page(cx);
  if (!after_ff && p.header_size > 0) {
    p.header_pending = true;
    // return_mark still holds the place that cmd_np saved, so ENDHEADER goes back behind the NP.
    // One mark serves both the footer and the header.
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
    // Taken without a footer, or when FF stands inside one. With a footer size of 0 this fills to
    // the page length.
    fill_to(cx, body_end(cx));
    next_page(cx);
  }
}

void cmd_nl(Ctx& cx) {
  print(cx, "\n");
  cx.run.page.line = plus_one(cx.run.page.line);
  // Changing the word makes the NP test, which follows in run_loop, break the page in the same
  // pass. With length 66 and footer 6 this happens when the line goes from 60 to 61; inside a
  // footer it is left out, as the footer lies past that line by design.
  if (cx.run.page.footer == FooterState::None && int32_t{cx.run.page.line} > body_end(cx)) std::strcpy(cx.run.word, "NP");
}

void cmd_np(Ctx& cx) {
  PageState& p = cx.run.page;
  // Inside a footer the state is no longer None, so an NP there does not start the footer again.
  if (p.footer == FooterState::None && p.footer_size > 0) {
    cx.run.return_mark = cx.run.pos;
    p.footer = FooterState::AfterNp;
    jump_to_footer(cx);
    return;
  }
  // After an NL on the last line, the line is already past the length and nothing is added; an NP
  // in mid-page prints the missing lines.
  fill_to(cx, p.length);
  next_page(cx);
  if (p.header_size > 0) {
    // Without a footer this is the only place that saves the mark, and ENDHEADER needs it to
    // return behind the NP.
    cx.run.return_mark = cx.run.pos;
    p.header_pending = true;
    jump_to_header(cx);
  }
}

}  // namespace

// Returns the position just behind the word, or kEndOfText with an empty `dest`. The buffer needs
// kItemMax + 1 bytes; the rest of a longer word is delivered by the next call.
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

// Anything before the opening quote is skipped unseen. The result points at the closing quote, or
// into the string when it was longer than kItemMax.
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

// Leading blanks are skipped and tabs dropped. The position stays on the line break, and a
// remainder with no text gives kEndOfText just like the end of the script.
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

int32_t report_number(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  bool negative = false;
  // The sign is stepped over in both cases; only '-' sets the flag.
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  int64_t v = 0;
  while (std::isdigit(static_cast<unsigned char>(*s))) {
    v = v * 10 + (*s++ - '0');
    // Holding the value at 2147483648 keeps long digit strings from overflowing, while one more
    // than the largest positive number is needed for -2147483648.
    if (v > 2147483648LL) v = 2147483648LL;
  }
  if (negative) v = -v;
  // Only a positive value can still be too large here, and it ends at 2147483647. Text without
  // digits gives 0, and "12abc" gives 12.
  if (v > 2147483647LL) v = 2147483647LL;
  return static_cast<int32_t>(v);
}

ReportIo report_default_io() {
  ReportIo io;
  // Messages and a report sent to the console take the same way to the screen, but through two
  // functions, so a caller can separate them.
  io.show = [](std::string_view s) { con_write(s); };
  io.console = [](std::string_view s) { con_write(s); };
  io.key = []() { return kbd_getch(); };
  // An empty command line runs nothing, as the command interpreter's one-
  // command mode does; it never opens an interactive shell.
  io.shell = [](const std::string& command) {
    if (command.find_first_not_of(' ') != std::string::npos) dos_run_shell(command);
  };
  return io;
}

int16_t run_report(const char* script_name, int32_t record) {
  // Must outlive the run, as both the run and its context refer to it; it does, since the call
  // below returns only when the run is over.
  ReportIo io = report_default_io();
  return run_report(script_name, record, io);
}

// Returns 1 when the script could not be loaded and 0 once it was run, even when a command of it
// failed.
int16_t run_report(const char* script_name, int32_t record, const ReportIo& io) {
  // Allocated on the heap because the run carries the script text and the record buffers inside
  // itself.
  auto run = std::make_unique<ReportRun>();
  run->record = record;
  run->io = &io;
  auto say = [&](const char* s) {
    if (io.show) io.show(s);
  };
  if (report_output_open(run->out, "CON") != 0) {
    say("Unable to SET SCREEN!\n");
    return 1;
  }
  // A read-only script is refused with the same message as a missing one.
  if (!script_name || !dos_exists(script_name) || dos_readonly(script_name)) {
    report_output_close(run->out, io);
    say("Report file not found!\n");
    return 1;
  }
  std::string path = dos_path(script_name);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    report_output_close(run->out, io);
    say("Unable to Open Report File!\n");
    return 1;
  }
  // Takes at most kScriptMax bytes, so a longer script is cut there; the buffer needs one byte
  // more for the NUL set below.
  size_t n = std::fread(run->text, 1, kScriptMax, f);
  // Asked before the file is closed, because a short read alone does not tell an error from the
  // end of the file.
  bool read_failed = std::ferror(f) != 0;
  std::fclose(f);
  if (read_failed) {
    report_output_close(run->out, io);
    say("Unable to Open Report File!\n");
    return 1;
  }
  run->text[n] = 0;
  run->length = static_cast<int32_t>(std::strlen(run->text));  // a NUL byte ends the text
  // run_loop acts on cx.run.word before it reads anything, so the first word has to be in place.
  run->pos = read_word(run->text, 0, run->word);
  if (run->pos == kEndOfText) {
    report_output_close(run->out, io);
    say("No Report Data Found!\n");
    return 1;
  }
  Ctx ctx{*run, io};
  run_loop(ctx);
  // Follows however the loop ended, so an unsent job goes out, the table is closed and temporary
  // indexes are deleted after a failed run too.
  finish(ctx);
  return 0;
}
