// The state of one report run and the helpers its commands share.  Only the
// files of the report engine include this header; callers use report.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/dbase.h"
#include "dbase/table_face.h"
#include "report/report.h"

namespace report_detail {

constexpr int kReportMaxFields = 128;   // fields of a data table or variables
constexpr int kReportRecordMax = 4000;  // bytes of a data record or of all variables
constexpr int kAskMax = 255;            // characters of an "ASK" answer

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
  DbTable table;  // the open data table, or none
  DbIndex index;
  // The fields of the last table read by "SET DATA" or "SET CARRIER"; they
  // outlast the carrier table, which is closed at once.
  FieldList fields;
  char record[kReportRecordMax + 1];
  uint32_t record_count = 0;
};

// The low and high selection records, laid out by the data table's field
// list ("SELECT" needs a table open to store into them).
struct SelectionBounds {
  char low[kReportRecordMax + 1];
  char high[kReportRecordMax + 1];
};

// The output stream of a run.  Every line feed is written as CR LF, also
// one that follows a carriage return, as a text stream stores it.
struct ReportOutput {
  enum class Kind : uint8_t { None, Console, Discard, File, Printer };
  Kind kind = Kind::None;
  FILE* file = nullptr;
  std::string job;         // printer output waiting to be sent
  bool send_failed = false;
  std::string send_error;  // why the last job could not be handed over
};

// How the values of fields and variables are written: as they are, or, for
// a label printer that reads ZPL, with every byte that could end a field or
// start a command written as a "_XX" hex escape (the script frames such a
// field with "^FH_").  Set by "SET FIELDS".
enum class FieldForm : uint8_t { Plain, Zpl };

struct ReportRun {
  char text[kScriptMax + 1];
  int32_t length = 0;
  int32_t pos = 0;
  char word[kItemMax + 1];
  bool error = false;
  ReportOutput out;
  FieldForm field_form = FieldForm::Plain;
  int32_t record = 0;
  PageState page;
  VariableTable vars;
  DataSlot data;
  SelectionBounds select;
  // Indexes built by "ORGANIZE": the name the script gave and the file the
  // run built under a name of its own; deleted at the end.
  struct TempIndex {
    std::string name, file;
  };
  std::vector<TempIndex> temp_indexes;
  int32_t return_mark = 0;
  bool header_running = false;  // between a jump to the header start and its "ENDHEADER"
  int64_t work = 0;
  bool halted = false;  // work limit reached: readers read nothing more
  ReportOutcome outcome;   // how the run ended, for a caller that reports it
};

// What every command works on: the run and where its screen text and keys
// come from.
struct Ctx {
  ReportRun& run;
  const ReportIo& io;
  bool halt_shown = false;
};

// --- screen, output and work (run.cpp) ------------------------------------
void show(Ctx& cx, std::string_view s);
void print(Ctx& cx, std::string_view s);
// Counts work; past the run's limit the readers read nothing more.
void charge(Ctx& cx, int64_t units);
int key(Ctx& cx);
// Sets the current word to the end mark "}".
void end_mark(Ctx& cx);
// Shows the message, sets the end mark and the error flag: the run ends.
void fail(Ctx& cx, const char* msg);
// fail, with what was missing (a file, a record, a carrier) for the caller.
void fail_because(Ctx& cx, const char* msg, const std::string& detail);
// Shows "Printer Output Not Sent!" and keeps why for the caller.
void printer_not_sent(Ctx& cx, const std::string& why);
void run_loop(Ctx& cx);
void finish(Ctx& cx);

// --- readers on the run's position (reader.cpp) ---------------------------
bool word(Ctx& cx, char* dest);
// The next word, which the command needs: without one, the command's
// message ends the run.
bool word_or_fail(Ctx& cx, char* dest, const char* msg);
bool quoted(Ctx& cx, char* dest);
bool rest(Ctx& cx, char* dest);
// Upper-cases the current word in place and compares it with `keyword`.
bool current_is(Ctx& cx, const char* keyword);
void upper_in_place(char* s);
bool same_upper(const char* s, const char* keyword);

// --- fields, variables and values (values.cpp) ----------------------------
const FieldDescriptor* variable(Ctx& cx, const char* name);
const FieldDescriptor* data_field(Ctx& cx, const char* name);
int get_var(Ctx& cx, const char* name, int32_t len, std::string& out);
int get_data(Ctx& cx, const char* name, int32_t len, std::string& out);
int put_var(Ctx& cx, const char* name, const char* value);
int put_data(Ctx& cx, const char* name, const char* value);
// Stores `value` in a field of the current record and writes the record
// back at the run's record number, under the record's lock.  0 when written.
int store_field(Ctx& cx, const char* name, const char* value);
void close_data(Ctx& cx);
double decimal_value(std::string_view s);
int16_t to_int16(int32_t v);
std::string trim_right_text(const std::string& v);
std::string left_justified(const std::string& v, int width);
std::string right_justified(const std::string& v, int width);

// --- commands, one family a file ------------------------------------------
void run_commands(Ctx& cx);  // commands.cpp: every keyword test of one pass
void cmd_print(Ctx& cx);     // output_commands.cpp
void cmd_pause(Ctx& cx);
void set_printer(Ctx& cx);
void set_fields(Ctx& cx);
// Reads the quoted text of "ASK" or "PAUSE", flushes the output and shows
// the text on a new line; without one, `bad` ends the run.
bool show_prompt(Ctx& cx, const char* bad);
void cmd_select(Ctx& cx);    // data_commands.cpp
void cmd_organize(Ctx& cx);
void set_data(Ctx& cx);
void set_index(Ctx& cx);
void set_carrier(Ctx& cx);
void cmd_ask(Ctx& cx);       // variable_commands.cpp
void cmd_store(Ctx& cx);
void cmd_move(Ctx& cx);
void cmd_add(Ctx& cx);
void cmd_subtract(Ctx& cx);
void set_variable(Ctx& cx);
void cmd_when(Ctx& cx);      // when.cpp
void cmd_header(Ctx& cx);    // page.cpp
void cmd_footer(Ctx& cx);
void cmd_body(Ctx& cx);
void cmd_endheader(Ctx& cx);
void cmd_endfooter(Ctx& cx);
void cmd_ff(Ctx& cx);
void cmd_nl(Ctx& cx);
void cmd_np(Ctx& cx);
void set_length(Ctx& cx);
void set_width(Ctx& cx);
void set_page(Ctx& cx);
void set_line(Ctx& cx);

// --- the output stream (output.cpp) ---------------------------------------
// Opens the output stream for a file or device name as "SET PRINTER" sees
// it: "CON", "NUL", "PRN" and "LPT1" to "LPT3" (upper or lower case, an
// optional colon), or a file named as DOS names it.  0 when open.
int report_output_open(ReportOutput& out, const char* name);
void report_output_write(ReportOutput& out, const ReportIo& io, std::string_view bytes);
void report_output_flush(ReportOutput& out, const ReportIo& io);
// Closes the stream; printer output is sent now.  0, or 1 when the printer
// output could not be handed over (`why` then says what failed).
int report_output_close(ReportOutput& out, const ReportIo& io, std::string* why = nullptr);
}  // namespace report_detail
