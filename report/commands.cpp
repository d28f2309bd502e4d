// The command table and the small commands of the language: TITLE, LABEL,
// REM, "*" and RUN.
#include <cstring>

#include "report/internal.h"

namespace report_detail {

namespace {

void cmd_title(Ctx& cx) {
  char buf[kItemMax + 1];
  if (!rest(cx, buf)) {
    fail(cx, "Bad TITLE Command!\n");
    return;
  }
  // A TITLE inside a header or footer being printed leaves it running, so
  // the block's own end word still takes the run back.
  PageState& p = cx.run.page;
  const PageState kept = p;
  p = PageState{};
  p.header_start = kept.header_start;
  p.footer_start = kept.footer_start;
  p.footer = kept.footer;
  const char* t = buf;
  while (*t == ' ') ++t;
  show(cx, t);
  show(cx, "\n");
}

void comment(Ctx& cx, const char* msg) {
  char buf[kItemMax + 1];
  if (!rest(cx, buf)) fail(cx, msg);
}
void cmd_rem(Ctx& cx) { comment(cx, "\nBad REM Command!\n"); }
void cmd_star(Ctx& cx) { comment(cx, "\nBad * Command!\n"); }

void cmd_run(Ctx& cx) {
  if (!word_or_fail(cx, cx.run.word, "\nBad RUN Command!\n")) return;
  if (!current_is(cx, "DOS")) return;
  char buf[kItemMax + 1];
  if (!quoted(cx, buf)) {
    fail(cx, "\nBad RUN DOS string!\n");
    return;
  }
  report_output_flush(cx.run.out, cx.io);
  if (cx.io.shell) cx.io.shell(buf);
}

struct SetCommand {
  const char* keyword;
  void (*handler)(Ctx&);
};

// "SET" reads its subcommand into the current word; the first that matches runs.
constexpr SetCommand kSetCommands[] = {
    {"CARRIER", set_carrier}, {"DATA", set_data},   {"INDEX", set_index},
    {"VARIABLE", set_variable}, {"PRINTER", set_printer}, {"LENGTH", set_length},
    {"WIDTH", set_width},     {"PAGE", set_page},   {"LINE", set_line},
    {"FIELDS", set_fields},
};

void cmd_set(Ctx& cx) {
  if (!word_or_fail(cx, cx.run.word, "\nBad SET Command!\n")) return;
  for (const SetCommand& c : kSetCommands) {
    if (current_is(cx, c.keyword)) {
      c.handler(cx);
      return;
    }
  }
}

struct Command {
  const char* keyword;
  const char* short_form;  // another spelling of the same command, or nullptr
  void (*handler)(Ctx&);   // nullptr: the word is a command without effect
};

// Every entry is tested in this order in each pass, also after an earlier
// one matched.  A command that reads a word into the current word hands it
// on to the later tests: "NL" at the end of the page body becomes "NP", and
// a "PRINT" kind that is no kind, or the word after "RUN", runs as a command
// of its own.  So the order is part of the language.
constexpr Command kCommands[] = {
    {"TITLE", nullptr, cmd_title},
    {"LABEL", nullptr, nullptr},  // marks a label script; nothing depends on it
    {"REM", nullptr, cmd_rem},
    {"*", nullptr, cmd_star},
    {"RUN", nullptr, cmd_run},
    {"PRINT", ";", cmd_print},
    {"ASK", nullptr, cmd_ask},
    {"PAUSE", nullptr, cmd_pause},
    {"WHEN", nullptr, cmd_when},
    {"SELECT", nullptr, cmd_select},
    {"SET", nullptr, cmd_set},
    {"ORGANIZE", nullptr, cmd_organize},
    {"STORE", nullptr, cmd_store},
    {"MOVE", nullptr, cmd_move},
    {"ADD", nullptr, cmd_add},
    {"SUBTRACT", nullptr, cmd_subtract},
    {"HEADER", nullptr, cmd_header},
    {"FOOTER", nullptr, cmd_footer},
    {"BODY", nullptr, cmd_body},
    {"ENDBODY", nullptr, nullptr},
    {"ENDFOOTER", nullptr, cmd_endfooter},
    {"ENDHEADER", nullptr, cmd_endheader},
    {"FF", nullptr, cmd_ff},
    {"NL", nullptr, cmd_nl},
    {"NP", nullptr, cmd_np},
};

}  // namespace

void run_commands(Ctx& cx) {
  for (const Command& c : kCommands) {
    bool match = current_is(cx, c.keyword) || (c.short_form && current_is(cx, c.short_form));
    if (match && c.handler) c.handler(cx);
  }
}

}  // namespace report_detail
