// The report language: one run of a report script against one record.
//
// A script is read into memory (at most kScriptMax bytes), cut into words,
// quoted strings and line remainders by the three readers below, and each
// word is dispatched to its command.  Messages, prompts and echoed keys are
// shown on the screen; printed text goes to the run's output stream (the
// console "CON" until "SET PRINTER" names a file or device).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

constexpr int kScriptMax = 16384;   // bytes of script text
constexpr int kItemMax = 80;        // characters of one word, string or line rest
constexpr int32_t kEndOfText = -1;  // reader result: nothing more to read

// Readers.  Each copies at most kItemMax characters into `dest` (which has
// room for kItemMax + 1), always terminates it, and returns the position
// where the next read starts, or kEndOfText.  `text` is NUL-terminated and
// `pos` lies inside it (or is kEndOfText, which reads nothing).
//
// read_word: skips blanks (space, tab, CR, LF), copies up to the next blank.
int32_t read_word(const char* text, int32_t pos, char* dest);
// read_quoted: skips to the first double quote, copies up to the closing one
// (line breaks included) and returns the position of the closing quote.
int32_t read_quoted(const char* text, int32_t pos, char* dest);
// read_line_rest: skips spaces and tabs, copies up to the line end dropping
// tabs; an empty remainder gives kEndOfText.  Returns the line end.
int32_t read_line_rest(const char* text, int32_t pos, char* dest);

// Numbers in script words: leading blanks and a sign, decimal digits, the
// first other character ends the number; no digits give 0.  Saturates at
// the 32-bit range.
int32_t report_number(const char* text);

// Where a run's screen text goes and where its keys come from.  The default
// (report_default_io) is the platform's console device and console input,
// and the command interpreter for "RUN DOS"; tests and the fuzzer replace it.
struct ReportIo {
  std::function<void(std::string_view)> show;     // messages, prompts, echoed keys
  std::function<void(std::string_view)> console;  // bytes of the "CON" output stream
  std::function<int()> key;                       // next key byte; -1 when input has ended
  std::function<void(const std::string&)> shell;  // "RUN DOS" command line
  // Work allowed for one run (characters scanned, bytes written, keys read)
  // before it is stopped as one that would not end.
  int64_t work_limit = 64'000'000;
  // When not empty, "SET DATA" opens this table instead of the one the
  // script names (a reprint from the history table).
  std::string data_table;
};
ReportIo report_default_io();

// Runs the script file `script_name` (a DOS name, relative to the current
// directory) against `record`.  1 when the run cannot start, else 0.
int16_t run_report(const char* script_name, int32_t record);
int16_t run_report(const char* script_name, int32_t record, const ReportIo& io);

// How a run ended, beyond its status, for a caller that reports failures
// itself.  The messages on the screen are the same either way.
struct ReportOutcome {
  bool script_error = false;  // the run ended on one of the language's error messages
  std::string message;        // the first such message, without its line breaks
  std::string detail;         // what was missing, when known: a file, a record, a carrier
  bool printer_failed = false;  // printer output could not be handed over
  std::string printer_error;    // the printer command or file and the error
  std::string table;            // the data table the script opened last, if any
};
int16_t run_report(const char* script_name, int32_t record, const ReportIo& io, ReportOutcome* outcome);

// Hands one printer job to the spooler: the command or file named by
// VOK_PRINTER, else the `lp` command.  0 when handed over; otherwise `why`
// names the command or file and the error.
int report_send_to_printer(const std::string& job, std::string* why);
