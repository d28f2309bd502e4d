// One run of a report script: starting it, the command loop and its end.
#include <cstring>
#include <memory>
#include <string>

#include "platform/child.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "report/internal.h"

namespace report_detail {

// Takes a script from its file to the closing message. run_report loads the text and reads the
// first word, run_loop dispatches words until the current one starts with "}", and finish closes
// output and data. Commands stop a run by putting that end mark in the current word, so the loop
// must look at it before reading on. Work is counted along the way, and the halted flag it sets
// silences print and key until the loop reports it.
void show(Ctx& cx, std::string_view s) {
  if (cx.io.show) cx.io.show(s);
}

void print(Ctx& cx, std::string_view s) {
  // Charged before writing, so the piece that crosses the limit is not written at all.
  charge(cx, static_cast<int64_t>(s.size()));
  if (cx.run.halted) return;
  report_output_write(cx.run.out, cx.io, s);
}

void charge(Ctx& cx, int64_t units) {
  cx.run.work += units;
  // Reaching the limit exactly is still allowed. This only sets the flag; run_loop turns it into
  // an error message.
  if (cx.run.work > cx.io.work_limit) cx.run.halted = true;
}

int key(Ctx& cx) {
  charge(cx, 1);
  // A halted run looks to its caller like input that has ended.
  if (cx.run.halted || !cx.io.key) return -1;
  return cx.io.key();
}

void end_mark(Ctx& cx) { std::strcpy(cx.run.word, "}"); }

namespace {

// A message without the line breaks around it.
std::string message_text(std::string_view msg) {
  size_t b = msg.find_first_not_of('\n');
  if (b == std::string_view::npos) return "";
  size_t e = msg.find_last_not_of('\n');
  return std::string(msg.substr(b, e - b + 1));
}

// The run ends on an error message; the first one is the one reported.
void ended_on(Ctx& cx, const char* msg) {
  ReportOutcome& o = cx.run.outcome;
  o.script_error = true;
  if (o.message.empty()) o.message = message_text(msg);
}

}  // namespace

void fail(Ctx& cx, const char* msg) {
  show(cx, msg);
  end_mark(cx);
  // The flag makes run_loop show its general message after this one; the outcome keeps the first.
  cx.run.error = true;
  ended_on(cx, msg);
}

void fail_because(Ctx& cx, const char* msg, const std::string& detail) {
  // Must come before fail, which sets script_error: the detail belongs to the first error, and a
  // later one must not replace it.
  if (cx.run.outcome.detail.empty() && !cx.run.outcome.script_error) cx.run.outcome.detail = detail;
  fail(cx, msg);
}

void printer_not_sent(Ctx& cx, const std::string& why) {
  show(cx, "\nPrinter Output Not Sent!\n");
  ReportOutcome& o = cx.run.outcome;
  // Tests the flag before setting it, so the first reason is kept. The end mark is left alone, so
  // a printer failure does not stop the script.
  if (!o.printer_failed) o.printer_error = why;
  o.printer_failed = true;
}

void run_loop(Ctx& cx) {
  for (;;) {
    if (cx.run.word[0] == '}') return;
    // One unit for each command, so a script looping over commands that print nothing still
    // reaches the limit.
    charge(cx, 1);
    run_commands(cx);

    // A run that used up its work is one that would not end by itself.
    if (cx.run.halted && !cx.halt_shown) {
      cx.halt_shown = true;
      fail(cx, "\nReport Runs Without End!\n");
    }
    if (cx.run.pos == kEndOfText || cx.run.error) {
      end_mark(cx);
      show(cx, "\nBad Or Improper PAL Command...\n");
      ended_on(cx, "Bad Or Improper PAL Command...");
    }
    // Reading another word here would overwrite the end mark.
    if (cx.run.word[0] == '}') continue;
    if (!word(cx, cx.run.word)) {
      end_mark(cx);
      show(cx, "\nUnexpected End Of Report!\n");
      ended_on(cx, "Unexpected End Of Report!");
    }
  }
}

void finish(Ctx& cx) {
  show(cx, "\nJob Complete...\n");
  std::string why;
  if (report_output_close(cx.run.out, cx.io, &why) != 0) printer_not_sent(cx, why);
  // The data is closed before the temporary index files are deleted.
  close_data(cx);
  for (const ReportRun::TempIndex& t : cx.run.temp_indexes) dos_delete(t.file);
  cx.run.temp_indexes.clear();
}

}  // namespace report_detail

using namespace report_detail;

ReportIo report_default_io() {
  ReportIo io;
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
  ReportIo io = report_default_io();
  return run_report(script_name, record, io);
}

int16_t run_report(const char* script_name, int32_t record, const ReportIo& io) {
  return run_report(script_name, record, io, nullptr);
}

int16_t run_report(const char* script_name, int32_t record, const ReportIo& io, ReportOutcome* outcome) {
  auto run = std::make_unique<ReportRun>();
  run->record = record;
  // A run that cannot start says why, with the file concerned.
  auto cannot_start = [&](const char* msg, std::string detail) {
    report_output_close(run->out, io);
    if (io.show) io.show(msg);
    if (outcome) {
      *outcome = ReportOutcome{};
      outcome->script_error = true;
      outcome->message = message_text(msg);
      outcome->detail = std::move(detail);
    }
    return int16_t{1};
  };
  if (report_output_open(run->out, "CON") != 0) return cannot_start("Unable to SET SCREEN!\n", "CON");
  const std::string name = script_name ? script_name : "";
  if (!script_name || !dos_exists(script_name) || dos_readonly(script_name))
    return cannot_start("Report file not found!\n", dos_path(name));
  std::string path = dos_path(script_name);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return cannot_start("Unable to Open Report File!\n", path);
  size_t n = std::fread(run->text, 1, kScriptMax, f);
  bool read_failed = std::ferror(f) != 0;
  std::fclose(f);
  if (read_failed) return cannot_start("Unable to Open Report File!\n", path);
  // n can equal kScriptMax, so the buffer needs one byte beyond it. Longer files are cut at that
  // size.
  run->text[n] = 0;
  run->length = static_cast<int32_t>(std::strlen(run->text));  // a NUL byte ends the text
  // The loop dispatches before it reads, so the first word must be in place; a file holding only
  // blanks stops here.
  run->pos = read_word(run->text, 0, run->word);
  if (run->pos == kEndOfText) return cannot_start("No Report Data Found!\n", path);
  Ctx ctx{*run, io};
  run_loop(ctx);
  finish(ctx);
  // Moved out after finish, which can still record a printer failure. The status is 0 even when
  // the script ended on an error, so callers learn of that from the outcome.
  if (outcome) *outcome = std::move(run->outcome);
  return 0;
}
