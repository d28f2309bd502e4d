// The report language: one run of a report script against one record.
//
// A script is read into memory (at most kScriptMax bytes), cut into words,
// quoted strings and line remainders by the three readers below, and each
// word is dispatched to its command.  Messages, prompts and echoed keys are
// shown on the screen; printed text goes to the run's output stream (the
// console "CON" until "SET PRINTER" names a file or device).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/dbase.h"

constexpr int kScriptMax = 16384;       // bytes of script text
constexpr int kItemMax = 80;            // characters of one word, string or line rest
constexpr int32_t kEndOfText = -1;      // reader result: nothing more to read
constexpr int kReportMaxFields = 128;   // fields of a data table or variables
constexpr int kReportRecordMax = 4000;  // bytes of a data record or of all variables
constexpr int kAskMax = 255;            // characters of an "ASK" answer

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
};
ReportIo report_default_io();

enum class FooterState : uint8_t { None, AfterNp, AfterFf };

struct PageState {
  int16_t length = 66;
  int16_t width = 80;
  int16_t page = 1;
  int16_t line = 1;
  int16_t header_size = 0;
  int16_t footer_size = 0;
  bool header_pending = false;
  FooterState footer = FooterState::None;
  int32_t header_start = kEndOfText;  // not set
  int32_t footer_start = kEndOfText;
};

struct VariableTable {
  int count = 0;
  FieldDescriptor fields[kReportMaxFields];
  int used = 0;  // bytes of `record` taken by the declared variables
  char record[kReportRecordMax + 1];
};

struct DataSlot {
  TableHandle table;
  IndexHandle index;
  bool table_open = false;
  bool index_open = false;
  int field_count = 0;
  FieldDescriptor fields[kReportMaxFields];
  char record[kReportRecordMax + 1];
  uint32_t record_count = 0;
};

struct SelectionBounds {
  bool on = false;
  int field_count = 0;
  FieldDescriptor fields[kReportMaxFields];
  char low[kReportRecordMax + 1];
  char high[kReportRecordMax + 1];
};

// The output stream of a run.  Every line feed is written as CR LF, also
// one that follows a carriage return, as a text stream stores it.
struct ReportOutput {
  enum class Kind : uint8_t { None, Console, Discard, File, Printer };
  Kind kind = Kind::None;
  FILE* file = nullptr;
  std::string job;       // printer output waiting to be sent
  bool send_failed = false;
};

struct ReportRun {
  char text[kScriptMax + 1];
  int32_t length = 0;
  int32_t pos = 0;
  char word[kItemMax + 1];
  bool error = false;
  ReportOutput out;
  int32_t record = 0;
  PageState page;
  VariableTable vars;
  DataSlot data;
  SelectionBounds select;
  bool label_mode = false;
  std::vector<std::string> temp_indexes;  // built by "ORGANIZE", deleted at the end
  int32_t return_mark = 0;
  bool header_running = false;  // between a jump to the header start and its "ENDHEADER"
  int64_t work = 0;
  bool halted = false;  // work limit reached: readers read nothing more
  const ReportIo* io = nullptr;
};

// Runs the script file `script_name` (a DOS name, relative to the current
// directory) against `record`.  1 when the run cannot start, else 0.
int16_t run_report(const char* script_name, int32_t record);
int16_t run_report(const char* script_name, int32_t record, const ReportIo& io);

// Opens the output stream for a file or device name as "SET PRINTER" sees
// it: "CON", "NUL", "PRN" and "LPT1" to "LPT3" (upper or lower case, an
// optional colon), or a file named as DOS names it.  0 when open.
int report_output_open(ReportOutput& out, const char* name);
void report_output_write(ReportOutput& out, const ReportIo& io, std::string_view bytes);
void report_output_flush(ReportOutput& out, const ReportIo& io);
// Closes the stream; printer output is sent now.  0, or 1 when the printer
// output could not be handed over.
int report_output_close(ReportOutput& out, const ReportIo& io);
// Hands one printer job to the spooler: the command or file named by
// VOK_PRINTER, else the `lp` command.  0 when handed over.
int report_send_to_printer(const std::string& job);
