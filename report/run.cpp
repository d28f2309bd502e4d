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

void show(Ctx& cx, std::string_view s) {
  if (cx.io.show) cx.io.show(s);
}

void print(Ctx& cx, std::string_view s) {
  charge(cx, static_cast<int64_t>(s.size()));
  if (cx.run.halted) return;
  report_output_write(cx.run.out, cx.io, s);
}

void charge(Ctx& cx, int64_t units) {
  cx.run.work += units;
  if (cx.run.work > cx.io.work_limit) cx.run.halted = true;
}

int key(Ctx& cx) {
  charge(cx, 1);
  if (cx.run.halted || !cx.io.key) return -1;
  return cx.io.key();
}

void end_mark(Ctx& cx) { std::strcpy(cx.run.word, "}"); }

void fail(Ctx& cx, const char* msg) {
  show(cx, msg);
  end_mark(cx);
  cx.run.error = true;
}

void run_loop(Ctx& cx) {
  for (;;) {
    if (cx.run.word[0] == '}') return;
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
    }
    if (cx.run.word[0] == '}') continue;
    if (!word(cx, cx.run.word)) {
      end_mark(cx);
      show(cx, "\nUnexpected End Of Report!\n");
    }
  }
}

void finish(Ctx& cx) {
  show(cx, "\nJob Complete...\n");
  if (report_output_close(cx.run.out, cx.io) != 0) show(cx, "\nPrinter Output Not Sent!\n");
  close_data(cx);
  for (const std::string& name : cx.run.temp_indexes) dos_delete(name);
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
  auto run = std::make_unique<ReportRun>();
  run->record = record;
  auto say = [&](const char* s) {
    if (io.show) io.show(s);
  };
  if (report_output_open(run->out, "CON") != 0) {
    say("Unable to SET SCREEN!\n");
    return 1;
  }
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
  size_t n = std::fread(run->text, 1, kScriptMax, f);
  bool read_failed = std::ferror(f) != 0;
  std::fclose(f);
  if (read_failed) {
    report_output_close(run->out, io);
    say("Unable to Open Report File!\n");
    return 1;
  }
  run->text[n] = 0;
  run->length = static_cast<int32_t>(std::strlen(run->text));  // a NUL byte ends the text
  run->pos = read_word(run->text, 0, run->word);
  if (run->pos == kEndOfText) {
    report_output_close(run->out, io);
    say("No Report Data Found!\n");
    return 1;
  }
  Ctx ctx{*run, io};
  run_loop(ctx);
  finish(ctx);
  return 0;
}
