// One run of a report script: the readers, the dispatch loop and every
// command of the language.
#include "report/report.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/child.h"
#include "platform/console.h"
#include "platform/dos.h"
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

int16_t to_int16(int32_t v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

int16_t plus_one(int16_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v) + 1u); }

// Decimal number of a value as get_field gives it: [sign] digits [. digits]
// [exponent]; anything else ends it, no digits give 0.
double decimal_value(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  const char* p = s;
  std::string t;
  if (*p == '+' || *p == '-') t += *p++;
  bool digits = false;
  while (std::isdigit(static_cast<unsigned char>(*p))) t += *p++, digits = true;
  if (*p == '.') {
    t += *p++;
    while (std::isdigit(static_cast<unsigned char>(*p))) t += *p++, digits = true;
  }
  if (!digits) return 0.0;
  if ((*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    std::string e = "e";
    if (*q == '+' || *q == '-') e += *q++;
    if (std::isdigit(static_cast<unsigned char>(*q))) {
      while (std::isdigit(static_cast<unsigned char>(*q)) && e.size() < 8) e += *q++;
      t += e;
    }
  }
  return std::strtod(t.c_str(), nullptr);
}

int clamp_length(int32_t w) { return w < 1 ? 1 : (w > 253 ? 253 : static_cast<int>(w)); }
int clamp_width(int32_t w) { return w < 0 ? 0 : (w > 253 ? 253 : static_cast<int>(w)); }
int32_t clamp_count(int32_t n) { return n > 32767 ? 32767 : n; }

std::string trim_both_text(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

std::string trim_right_text(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// Blank-stripped value padded with blanks on the right to exactly `width`
// characters, a longer value cut at the width.
std::string left_justified(const std::string& v, int width) {
  std::string s = trim_both_text(v);
  if (static_cast<int>(s.size()) > width) s.resize(static_cast<size_t>(width));
  s.append(static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

// Blank-stripped value padded on the left; a longer value keeps its last
// `width` characters.
std::string right_justified(const std::string& v, int width) {
  std::string s = trim_both_text(v);
  if (static_cast<int>(s.size()) > width) s = s.substr(s.size() - static_cast<size_t>(width));
  return std::string(static_cast<size_t>(width) - s.size(), ' ') + s;
}

const FieldDescriptor* find_field(const char* name, int count, const FieldDescriptor* fields) {
  for (int i = 0; i < count; ++i) {
    if (std::strncmp(fields[i].name, name, 10) == 0 && std::strlen(name) <= 10) return &fields[i];
  }
  return nullptr;
}

char two_digit_buf[8];
const char* two_digits(int v) {
  std::snprintf(two_digit_buf, sizeof two_digit_buf, "%02d", ((v % 100) + 100) % 100);
  return two_digit_buf;
}

class Interpreter {
 public:
  Interpreter(ReportRun& run, const ReportIo& io) : r_(run), io_(io) {}

  void loop();
  void finish();

 private:
  ReportRun& r_;
  const ReportIo& io_;
  bool halt_shown_ = false;

  // --- screen, output and work -------------------------------------------
  void show(std::string_view s) {
    if (io_.show) io_.show(s);
  }
  void print(std::string_view s) {
    charge(static_cast<int64_t>(s.size()));
    if (r_.halted) return;
    report_output_write(r_.out, io_, s);
  }
  void charge(int64_t units) {
    r_.work += units;
    if (r_.work > io_.work_limit) r_.halted = true;
  }
  int key() {
    charge(1);
    if (r_.halted || !io_.key) return -1;
    return io_.key();
  }
  void end_mark() { std::strcpy(r_.word, "}"); }
  void fail(const char* msg) {
    show(msg);
    end_mark();
    r_.error = true;
  }

  // --- readers on the run's position ------------------------------------
  bool advance(int32_t next) {
    int32_t from = r_.pos < 0 ? r_.length : r_.pos;
    int32_t to = next < 0 ? r_.length : next;
    charge(1 + (to > from ? to - from : 0));
    r_.pos = next;
    return next != kEndOfText;
  }
  bool word(char* dest) {
    if (r_.halted) r_.pos = kEndOfText;
    return advance(read_word(r_.text, r_.pos, dest));
  }
  bool quoted(char* dest) {
    if (r_.halted) r_.pos = kEndOfText;
    return advance(read_quoted(r_.text, r_.pos, dest));
  }
  bool rest(char* dest) {
    if (r_.halted) r_.pos = kEndOfText;
    return advance(read_line_rest(r_.text, r_.pos, dest));
  }
  bool current_is(const char* keyword) {
    upper_in_place(r_.word);
    return std::strcmp(r_.word, keyword) == 0;
  }

  // --- fields and variables ---------------------------------------------
  const FieldDescriptor* variable(const char* name) {
    return find_field(name, r_.vars.count, r_.vars.fields);
  }
  const FieldDescriptor* data_field(const char* name) {
    return find_field(name, r_.data.field_count, r_.data.fields);
  }
  int get_var(const char* name, int32_t len, std::string& out) {
    char buf[256];
    int rc = get_field(name, clamp_length(len), buf, r_.vars.count, r_.vars.fields, r_.vars.record);
    out = buf;
    return rc;
  }
  int get_data(const char* name, int32_t len, std::string& out) {
    char buf[256];
    int rc = get_field(name, clamp_length(len), buf, r_.data.field_count, r_.data.fields, r_.data.record);
    out = buf;
    return rc;
  }
  int put_var(const char* name, const char* value) {
    return put_field(name, 'l', value, r_.vars.count, r_.vars.fields, r_.vars.record);
  }
  int put_data(const char* name, const char* value) {
    return put_field(name, 'l', value, r_.data.field_count, r_.data.fields, r_.data.record);
  }
  // Writes the current record back at the run's record number; db_update
  // also clears a deletion mark.
  int write_back() {
    if (!r_.data.table_open || r_.record < 1) return 1;
    return db_update(r_.data.table, static_cast<uint32_t>(r_.record), r_.data.record) == DB_OK ? 0 : 1;
  }
  void close_data() {
    if (r_.data.index_open) ndx_close(r_.data.index);
    r_.data.index_open = false;
    if (r_.data.table_open) db_close(r_.data.table);
    r_.data.table_open = false;
  }

  // --- page flow ----------------------------------------------------------
  void fill_to(int32_t n) {
    for (int32_t l = r_.page.line; l <= n && !r_.halted; ++l) print("\n");
    if (r_.page.line <= n) r_.page.line = to_int16(n + 1);
  }
  int32_t body_end() const { return int32_t{r_.page.length} - r_.page.footer_size; }
  void next_page() {
    r_.page.page = plus_one(r_.page.page);
    r_.page.line = 1;
  }
  void jump_to_header() {
    // A header that has not reached its "ENDHEADER" when the next page wants
    // it again would print itself for ever.
    if (r_.header_running || r_.page.header_start == kEndOfText) {
      fail("\nHEADER Without ENDHEADER!\n");
      return;
    }
    r_.header_running = true;
    r_.pos = r_.page.header_start;
  }
  void jump_to_footer() {
    if (r_.page.footer_start == kEndOfText) {
      fail("\nFOOTER Without ENDFOOTER!\n");
      return;
    }
    r_.pos = r_.page.footer_start;
  }

  // --- commands -----------------------------------------------------------
  void cmd_title();
  void cmd_comment(const char* msg);
  void cmd_run();
  void cmd_print();
  void print_value(bool is_variable);
  void print_ref();
  void cmd_ask();
  void cmd_pause();
  void cmd_when();
  void cmd_select();
  void cmd_set();
  void set_data();
  void set_index();
  void set_carrier();
  void set_variable();
  void set_printer();
  void set_number(int16_t* target, const char* msg);
  void cmd_organize();
  void cmd_store();
  void cmd_move();
  void cmd_arith(bool add);
  void cmd_block(bool header);
  void cmd_body();
  void cmd_endheader();
  void cmd_endfooter();
  void cmd_ff();
  void cmd_nl();
  void cmd_np();
};

void Interpreter::loop() {
  for (;;) {
    if (r_.word[0] == '}') return;
    charge(1);
    if (current_is("TITLE")) cmd_title();
    if (current_is("LABEL")) r_.label_mode = true;
    if (current_is("REM")) cmd_comment("\nBad REM Command!\n");
    if (current_is("*")) cmd_comment("\nBad * Command!\n");
    if (current_is("RUN")) cmd_run();
    if (current_is("PRINT") || current_is(";")) cmd_print();
    if (current_is("ASK")) cmd_ask();
    if (current_is("PAUSE")) cmd_pause();
    if (current_is("WHEN")) cmd_when();
    if (current_is("SELECT")) cmd_select();
    if (current_is("SET")) cmd_set();
    if (current_is("ORGANIZE")) cmd_organize();
    if (current_is("STORE")) cmd_store();
    if (current_is("MOVE")) cmd_move();
    if (current_is("ADD")) cmd_arith(true);
    if (current_is("SUBTRACT")) cmd_arith(false);
    if (current_is("HEADER")) cmd_block(true);
    if (current_is("FOOTER")) cmd_block(false);
    if (current_is("BODY")) cmd_body();
    if (current_is("ENDBODY")) {
      // no effect
    }
    if (current_is("ENDFOOTER")) cmd_endfooter();
    if (current_is("ENDHEADER")) cmd_endheader();
    if (current_is("FF")) cmd_ff();
    if (current_is("NL")) cmd_nl();
    if (current_is("NP")) cmd_np();

    // A run that used up its work is one that would not end by itself.
    if (r_.halted && !halt_shown_) {
      halt_shown_ = true;
      fail("\nReport Runs Without End!\n");
    }
    if (r_.pos == kEndOfText || r_.error) {
      end_mark();
      show("\nBad Or Improper PAL Command...\n");
    }
    if (r_.word[0] == '}') continue;
    if (!word(r_.word)) {
      end_mark();
      show("\nUnexpected End Of Report!\n");
    }
  }
}

void Interpreter::finish() {
  show("\nJob Complete...\n");
  if (report_output_close(r_.out, io_) != 0) show("\nPrinter Output Not Sent!\n");
  close_data();
  for (const std::string& name : r_.temp_indexes) dos_delete(name);
  r_.temp_indexes.clear();
}

void Interpreter::cmd_title() {
  char buf[kItemMax + 1];
  if (!rest(buf)) {
    fail("Bad TITLE Command!\n");
    return;
  }
  int32_t hs = r_.page.header_start, fs = r_.page.footer_start;
  r_.page = PageState{};
  r_.page.header_start = hs;
  r_.page.footer_start = fs;
  r_.header_running = false;
  const char* t = buf;
  while (*t == ' ') ++t;
  show(t);
  show("\n");
}

void Interpreter::cmd_comment(const char* msg) {
  char buf[kItemMax + 1];
  if (!rest(buf)) fail(msg);
}

void Interpreter::cmd_run() {
  if (!word(r_.word)) {
    fail("\nBad RUN Command!\n");
    return;
  }
  if (!current_is("DOS")) return;
  char buf[kItemMax + 1];
  if (!quoted(buf)) {
    fail("\nBad RUN DOS string!\n");
    return;
  }
  report_output_flush(r_.out, io_);
  if (io_.shell) io_.shell(buf);
}

void Interpreter::cmd_print() {
  if (!word(r_.word)) {
    fail("\nBad PRINT Command!\n");
    return;
  }
  char buf[kItemMax + 1];
  char num[kItemMax + 1];
  if (current_is("TEXT")) {
    if (!quoted(buf)) {
      fail("\nBad PRINT TEXT String!\n");
      return;
    }
    print(buf);
  } else if (current_is("VARIABLE")) {
    print_value(true);
  } else if (current_is("DATA")) {
    print_value(false);
  } else if (current_is("REF")) {
    print_ref();
  } else if (current_is("CENTER")) {
    if (!quoted(buf)) {
      fail("\nBad PRINT TEXT String!\n");
      return;
    }
    int32_t k = (int32_t{r_.page.width} - static_cast<int32_t>(std::strlen(buf))) / 2;
    if (k >= 0) print(std::string(static_cast<size_t>(k) + 1, ' '));
    print(buf);
  } else if (current_is("PAGE")) {
    print(std::to_string(r_.page.page));
  } else if (current_is("TIME")) {
    DosTime t = dos_time();
    std::string s = two_digits(t.hour);
    s += ':';
    s += two_digits(t.minute);
    s += ':';
    s += two_digits(t.second);
    print(s);
  } else if (current_is("DATE")) {
    DosDate d = dos_date();
    std::string s = two_digits(d.month);
    s += '-';
    s += two_digits(d.day);
    s += '-';
    s += two_digits(d.year);
    print(s);
  } else if (current_is("SPACE")) {
    if (!word(num)) {
      fail("\nBad PRINT SPACE Command!\n");
      return;
    }
    int32_t n = clamp_count(report_number(num));
    if (n > 0) print(std::string(static_cast<size_t>(n), ' '));
  } else if (current_is("REPEAT")) {
    if (!word(num) || !quoted(buf)) {
      fail("\nBad PRINT REPEAT Command!\n");
      return;
    }
    int32_t n = clamp_count(report_number(num));
    for (int32_t i = 0; i < n && !r_.halted; ++i) print(buf);
  } else if (current_is("ESCAPE")) {
    print(std::string_view("\x1b", 1));
  } else if (current_is("TAB")) {
    print(std::string_view("\t", 1));
  } else if (current_is("BACKSPACE")) {
    print(std::string_view("\b", 1));
  } else if (current_is("CHR")) {
    if (!word(num)) {
      fail("\nBad PRINT CHR Command!\n");
      return;
    }
    char c = static_cast<char>(static_cast<uint32_t>(report_number(num)) & 0xFFu);
    print(std::string_view(&c, 1));
  }
  // Any other word prints nothing and meets the remaining command tests.
}

void Interpreter::print_value(bool is_variable) {
  char name[kItemMax + 1], num[kItemMax + 1], layout[kItemMax + 1];
  if (!word(name)) {
    fail(is_variable ? "\nBad PRINT VARIABLE NAME Command!\n" : "\nBad PRINT DATA NAME Command!\n");
    return;
  }
  if (!word(num)) {
    fail(is_variable ? "\nBad PRINT VARIABLE NAME WIDTH Command!\n" : "\nBad PRINT DATA NAME WIDTH Command!\n");
    return;
  }
  int32_t width = report_number(num);
  upper_in_place(name);
  std::string value;
  int rc = is_variable ? get_var(name, width, value) : get_data(name, width, value);
  if (rc != 0) {
    show(is_variable ? "\nVARIABLE not found!\n" : "\nPRINT DATA not found!\n");
    return;
  }
  const char* bad = is_variable ? "\nBad PRINT VARIABLE Command!\n" : "\nBad PRINT DATA Command!\n";
  if (!word(layout)) {
    fail(bad);
    return;
  }
  if (width < 1) value.clear();  // a width below 1 keeps nothing
  int w = clamp_width(width);
  if (same_upper(layout, "LEFT")) {
    print(left_justified(value, w));
  } else if (same_upper(layout, "RIGHT")) {
    print(right_justified(value, w));
  } else if (same_upper(layout, "TRIM")) {
    print(trim_right_text(value));
  } else if (same_upper(layout, "DATE")) {
    if (value.empty()) {
      print("        ");
    } else {
      std::string v = value;
      if (v.size() < 8) v.append(8 - v.size(), ' ');
      std::string s;
      s += v.substr(4, 2);
      s += '-';
      s += v.substr(6, 2);
      s += '-';
      s += v.substr(2, 2);
      print(s);
    }
  } else {
    show(bad);
  }
}

void Interpreter::print_ref() {
  char num[kItemMax + 1], layout[kItemMax + 1];
  if (!word(num)) {
    fail("\nBad PRINT REF WIDTH Command!\n");
    return;
  }
  int32_t width = report_number(num);
  std::string value;
  if (get_data("SP_NOTE", width, value) != 0) {
    show("\nPRINT REF DATA not found!\n");
    return;
  }
  if (width < 1) value.clear();
  if (!value.empty()) value.erase(0, 1);
  if (!word(layout)) {
    fail("\nBad PRINT REF Command!\n");
    return;
  }
  int w = clamp_width(width);
  if (same_upper(layout, "LEFT")) {
    print(left_justified(value, w));
  } else if (same_upper(layout, "RIGHT")) {
    print(right_justified(value, w));
  } else if (same_upper(layout, "TRIM")) {
    print(trim_right_text(value));
  } else {
    show("\nBad PRINT REF Command!\n");
  }
}

void Interpreter::cmd_ask() {
  char prompt[kItemMax + 1];
  if (!quoted(prompt)) {
    fail("\nBad ASK TEXT String!\n");
    return;
  }
  report_output_flush(r_.out, io_);
  show("\n");
  show(prompt);
  std::string answer;
  for (;;) {
    int k = key();
    if (k < 0 || k == 13) break;
    if (k >= 32 && k <= 123) {
      if (static_cast<int>(answer.size()) < kAskMax) {
        answer += static_cast<char>(k);
        char c = static_cast<char>(k);
        show(std::string_view(&c, 1));
      }
    } else if (k == 8) {
      if (!answer.empty()) {
        answer.pop_back();
        show("\b \b");
      }
    } else if (k == 0) {
      key();
    }
  }
  show("\n");
  char name[kItemMax + 1];
  for (int i = 0; i < 6; ++i) {
    if (!word(name)) {
      fail("\nBad ASK Command!\n");
      return;
    }
  }
  upper_in_place(name);
  if (put_var(name, answer.c_str()) != 0) fail("\nVARIABLE not saved!\n");
}

void Interpreter::cmd_pause() {
  char text[kItemMax + 1];
  if (!quoted(text)) {
    fail("\nBad PAUSE TEXT String!\n");
    return;
  }
  report_output_flush(r_.out, io_);
  show("\n");
  show(text);
  int k = key();
  if (k == 27) {
    show("\n");
    end_mark();
    return;
  }
  show("\n");
  if (k == 0) key();
  char tmp[kItemMax + 1];
  if (!word(tmp)) fail("\nBad PAUSE Command!\n");
}

void Interpreter::cmd_when() {
  if (!word(r_.word)) {
    fail("\nBad WHEN Command!\n");
    return;
  }
  enum { None, Data, SubData, Not, Cod, Value, Ref } kind = None;
  if (current_is("DATA")) kind = Data;
  else if (current_is("SUBDATA")) kind = SubData;
  else if (current_is("NOT")) kind = Not;
  else if (current_is("COD")) kind = Cod;
  else if (current_is("VALUE")) kind = Value;
  else if (current_is("REF")) kind = Ref;

  char field[kItemMax + 1] = "", var[kItemMax + 1] = "", start[kItemMax + 1] = "", len[kItemMax + 1] = "";
  char tmp[kItemMax + 1];
  auto need = [&](char* dest) {
    if (word(dest)) return true;
    fail("\nBad WHEN Command!\n");
    return false;
  };
  switch (kind) {
    case Data:
      if (!need(field) || !need(tmp) || !need(tmp) || !need(var)) return;
      break;
    case SubData:
      if (!need(field) || !need(start) || !need(len) || !need(tmp) || !need(tmp) || !need(var)) return;
      break;
    case Not:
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
  if (!r_.data.table_open) {
    show("\nData file not SET!\n");
    show("\nBad WHEN Command!\n");
  } else if (kind != None) {
    // Each value is taken at the width of its own field or variable; a
    // name that is not there counts as empty after two messages.
    auto field_value = [&](const char* name, const char* missing) {
      const FieldDescriptor* f = data_field(name);
      if (!f) show(missing);
      std::string v;
      if (get_data(name, f ? f->width : 1, v) != 0) show(missing);
      return v;
    };
    auto var_value = [&](const char* name) {
      const FieldDescriptor* f = variable(name);
      if (!f) show("\nWHEN VARIABLE not found!\n");
      std::string v;
      if (get_var(name, f ? f->width : 1, v) != 0) show("\nWHEN VARIABLE not found!\n");
      return v;
    };
    switch (kind) {
      case Data: {
        std::string a = field_value(field, "\nWHEN DATA not found!\n");
        std::string b = var_value(var);
        cond = a == b;
        break;
      }
      case SubData: {
        std::string a = field_value(field, "\nWHEN DATA not found!\n");
        std::string b = var_value(var);
        int32_t s = report_number(start);
        int32_t n = report_number(len);
        if (s < 1) s = 1;
        if (n < 0) n = 0;
        std::string part;
        if (static_cast<size_t>(s - 1) < a.size()) part = a.substr(static_cast<size_t>(s - 1), static_cast<size_t>(n));
        cond = b == part;
        break;
      }
      case Not:
        cond = !trim_right_text(field_value(field, "\nWHEN NOT BLANK DATA not found!\n")).empty();
        break;
      case Cod:
        cond = decimal_value(field_value(field, "\nWHEN COD DATA not found!\n").c_str()) > 0;
        break;
      case Value:
        cond = decimal_value(field_value(field, "\nWHEN VALUE DATA not found!\n").c_str()) > 0;
        break;
      case Ref:
        cond = field_value(field, "\nWHEN REF DATA not found!\n").c_str()[0] == '*';
        break;
      case None:
        break;
    }
  }
  if (cond) return;
  // Skip word by word to the first "ENDWHEN" (or the end mark).
  for (;;) {
    if (!word(r_.word)) {
      fail("\nBad WHEN Command!\n");
      return;
    }
    if (current_is("ENDWHEN") || r_.word[0] == '}') return;
  }
}

void Interpreter::cmd_select() {
  if (!word(r_.word)) {
    fail("\nBad SELECT Command!\n");
    return;
  }
  char a[kItemMax + 1], field[kItemMax + 1], op[kItemMax + 1], low[kItemMax + 1], high[kItemMax + 1];
  SelectionBounds& sel = r_.select;
  if (current_is("OFF")) {
    if (sel.on) {
      std::memset(sel.low, ' ', kReportRecordMax);
      std::memset(sel.high, ' ', kReportRecordMax);
    }
    sel.on = false;
  } else if (current_is("FOR")) {
    if (!word(a) || !word(field) || !word(op)) {
      fail("\nBad SELECT FOR Command!\n");
      return;
    }
    if (!quoted(low)) {
      fail("\nBad SELECT FOR TEXT String!\n");
      return;
    }
    upper_in_place(field);
    if (r_.data.table_open) {
      if (put_field(field, 'l', low, sel.field_count, sel.fields, sel.low) != 0) show("\nSELECT DATA not stored!\n");
      sel.on = true;
    }
  } else if (current_is("RANGE")) {
    const char* bad = "\nBad SELECT RANGE Command!\n";
    const char* bad_text = "\nBad SELECT RANGE TEXT String!\n";
    if (!word(a) || !word(field) || !word(op)) {
      fail(bad);
      return;
    }
    if (!quoted(low)) {
      fail(bad_text);
      return;
    }
    if (!word(op)) {
      fail(bad);
      return;
    }
    if (!quoted(high)) {
      fail(bad_text);
      return;
    }
    upper_in_place(field);
    if (r_.data.table_open) {
      if (put_field(field, 'l', low, sel.field_count, sel.fields, sel.low) != 0) show("\nSELECT DATA not stored!\n");
      if (put_field(field, 'l', high, sel.field_count, sel.fields, sel.high) != 0) show("\nSELECT DATA not stored!\n");
      sel.on = true;
    }
  }
}

void Interpreter::cmd_set() {
  if (!word(r_.word)) {
    fail("\nBad SET Command!\n");
    return;
  }
  if (current_is("CARRIER")) set_carrier();
  else if (current_is("DATA")) set_data();
  else if (current_is("INDEX")) set_index();
  else if (current_is("VARIABLE")) set_variable();
  else if (current_is("PRINTER")) set_printer();
  else if (current_is("LENGTH")) set_number(&r_.page.length, "\nBad SET LENGTH Size!\n");
  else if (current_is("WIDTH")) set_number(&r_.page.width, "\nBad SET WIDTH Size!\n");
  else if (current_is("PAGE")) set_number(&r_.page.page, "\nBad SET PAGE Number Command!\n");
  else if (current_is("LINE")) set_number(&r_.page.line, "\nBad SET LINE Number Command!\n");
}

void Interpreter::set_number(int16_t* target, const char* msg) {
  char num[kItemMax + 1];
  if (!word(num)) {
    fail(msg);
    return;
  }
  *target = to_int16(report_number(num));
}

void Interpreter::set_data() {
  char tmp[kItemMax + 1], name[kItemMax + 1];
  if (!word(tmp)) {
    fail("\nBad SET DATA TO Command!\n");
    return;
  }
  if (!word(name)) {
    fail("\nBad SET DATA Command!\n");
    return;
  }
  close_data();
  TableHandle t;
  if (db_open_fit(name, kReportRecordMax, &t) != DB_OK) {
    fail("\nSET DATA not found!\n");
    return;
  }
  uint16_t length = 0;
  uint8_t m = 0, d = 0, y = 0, count = 0;
  static FieldDescriptor fields[256];
  if (db_info(t, &length, &m, &d, &y, &count, fields) != DB_OK || count > kReportMaxFields) {
    db_close(t);
    fail("\nSET DATA not found!\n");
    return;
  }
  DataSlot& ds = r_.data;
  ds.table = t;
  ds.table_open = true;
  ds.field_count = count;
  std::memcpy(ds.fields, fields, sizeof(FieldDescriptor) * count);
  std::memset(ds.record, ' ', kReportRecordMax);
  r_.select.field_count = count;
  std::memcpy(r_.select.fields, fields, sizeof(FieldDescriptor) * count);
  std::memset(r_.select.low, ' ', kReportRecordMax);
  std::memset(r_.select.high, ' ', kReportRecordMax);
  uint32_t n = 0;
  if (db_count(t, &n) != DB_OK) n = 0;
  ds.record_count = n;
  uint8_t deleted = 0;
  if (r_.record < 1 || static_cast<uint32_t>(r_.record) > n ||
      db_read(t, static_cast<uint32_t>(r_.record), ds.record, &deleted) != DB_OK) {
    fail("\nNo Data in File!\n");
  }
}

void Interpreter::set_index() {
  char tmp[kItemMax + 1], name[kItemMax + 1];
  if (!word(tmp)) {
    fail("\nBad SET INDEX TO Command!\n");
    return;
  }
  if (!word(name)) {
    fail("\nBad SET INDEX Command!\n");
    return;
  }
  if (!r_.data.table_open) {
    fail("\nData File Not SET!\n");
    return;
  }
  if (r_.data.index_open) ndx_close(r_.data.index);
  r_.data.index_open = false;
  IndexHandle x;
  if (ndx_open(name, &x) != DB_OK) {
    fail("\nINDEX not found!\n");
    return;
  }
  r_.data.index = x;
  r_.data.index_open = true;
}

void Interpreter::set_carrier() {
  if (r_.data.table_open) {
    fail("\nDATA SET...Cannot SET CARRIER!\n");
    return;
  }
  char code[kItemMax + 1];
  if (!word(code)) {
    fail("\nBad CARRIER Name!\n");
    return;
  }
  TableHandle t;
  if (db_open_fit("VOKCAR.DBF", kReportRecordMax, &t) != DB_OK) {
    fail("\nCARRIER Data not found!\n");
    return;
  }
  IndexHandle x;
  if (ndx_open("VOKCAR.NDX", &x) != DB_OK) {
    db_close(t);
    fail("\nCARRIER Index not found!\n");
    return;
  }
  uint16_t length = 0;
  uint8_t m = 0, d = 0, y = 0, count = 0;
  static FieldDescriptor fields[256];
  bool ok = db_info(t, &length, &m, &d, &y, &count, fields) == DB_OK && count <= kReportMaxFields;
  DataSlot& ds = r_.data;
  if (ok) {
    ds.field_count = count;
    std::memcpy(ds.fields, fields, sizeof(FieldDescriptor) * count);
  }
  upper_in_place(code);
  // The key: the code blank-padded to the index's key length.
  int key_length = 0;
  bool numeric = false;
  char key[kMaxKeyLength + 1] = {};
  if (ok && ndx_info(x, &key_length, &numeric) == DB_OK && key_length >= 1 && key_length <= kMaxKeyLength) {
    if (numeric) {
      ok = make_key(code, key) == 0;
    } else if (static_cast<int>(std::strlen(code)) <= key_length) {
      std::memset(key, ' ', static_cast<size_t>(key_length));
      std::memcpy(key, code, std::strlen(code));
    } else {
      ok = false;
    }
  } else {
    ok = false;
  }
  uint8_t deleted = 0;
  if (!ok || db_read_by_key(t, x, key, ds.record, &deleted) != DB_OK) {
    ndx_close(x);
    db_close(t);
    fail("\nCARRIER not found!\n");
    return;
  }
  struct Copy { const char* name; int width; };
  static const Copy copies[] = {{"SNUMBER", 10}, {"SNAME", 32}, {"SADDRESS", 32},
                                {"SCITY", 22},   {"SSTATE", 2}, {"SZIP", 10}};
  for (const Copy& c : copies) {
    std::string value;
    if (get_data(c.name, c.width, value) != 0) {
      fail(("\n" + std::string(c.name) + " not found!\n").c_str());
      continue;
    }
    if (put_var(c.name, value.c_str()) != 0) fail(("\n" + std::string(c.name) + " variable not stored!\n").c_str());
  }
  ndx_close(x);
  db_close(t);
}

void Interpreter::set_variable() {
  char name[kItemMax + 1], type[kItemMax + 1], num[kItemMax + 1];
  if (!word(name)) {
    fail("\nBad SET VARIABLE NAME Command!\n");
    return;
  }
  if (!word(type)) {
    fail("\nBad SET VARIABLE TYPE Command!\n");
    return;
  }
  bool good = true;
  char t = static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
  if (t != 'C' && t != 'N' && t != 'D' && t != 'L') {
    show("\nVARIABLE TYPE Bad!\n");
    good = false;
  }
  if (!word(num)) {
    fail("\nBad SET VARIABLE WIDTH Command!\n");
    return;
  }
  int32_t width = report_number(num);
  if (width < 1 || width > 253) {
    show("\nVARIABLE WIDTH out of range!\n");
    good = false;
  }
  if (!word(num)) {
    fail("\nBad SET VARIABLE DEC Command!\n");
    return;
  }
  int32_t decimals = report_number(num);
  if (decimals < 0 || decimals > 253) {
    show("\nVARIABLE DECIMAL out of range!\n");
    good = false;
  }
  if (!good) return;
  VariableTable& v = r_.vars;
  if (v.count >= kReportMaxFields || v.used + width > kReportRecordMax) {
    show("\nVARIABLE Table Full!\n");
    return;
  }
  FieldDescriptor& f = v.fields[v.count++];
  f = FieldDescriptor{};
  upper_in_place(name);
  std::strncpy(f.name, name, 10);
  f.name[10] = 0;
  f.type = t;
  f.width = static_cast<uint8_t>(width);
  f.decimals = static_cast<uint8_t>(decimals);
  v.used += width;
}

void Interpreter::set_printer() {
  char name[kItemMax + 1];
  if (!word(name)) {
    fail("\nBad SET PRINTER File Name!\n");
    return;
  }
  if (report_output_close(r_.out, io_) != 0) show("\nPrinter Output Not Sent!\n");
  if (report_output_open(r_.out, name) != 0) {
    fail("Unable to SET PRINTER!\n");
    return;
  }
  show("Sending Data To ");
  show(name);
  show("\n");
}

void Interpreter::cmd_organize() {
  if (!r_.data.table_open) {
    fail("\nNo DATA to INDEX!\n");
    return;
  }
  if (r_.data.index_open) ndx_close(r_.data.index);
  r_.data.index_open = false;
  char a[kItemMax + 1], b[kItemMax + 1], field[kItemMax + 1], c[kItemMax + 1], name[kItemMax + 1];
  if (!word(a)) {
    fail("\nBad INDEX ON Command!\n");
    return;
  }
  if (!word(b) || !word(field)) {
    fail("\nBad INDEX ON DATA Command!\n");
    return;
  }
  const FieldDescriptor* f = data_field(field);
  if (!f) {
    show("\nINDEX DATA not found!\n");
    return;
  }
  FieldDescriptor fd = *f;
  if (!word(c) || !word(name)) {
    fail("\nBad INDEX Command!\n");
    return;
  }
  // The index is temporary and removed at the end of the run, so it must
  // never take the place of a file that is already there.
  if (dos_exists(name) || ndx_create(name, fd.name, fd.width, fd.type) != DB_OK) {
    fail("\nUnable to create index!\n");
    return;
  }
  r_.temp_indexes.push_back(name);
  IndexHandle x;
  if (ndx_open(name, &x) != DB_OK) {
    fail("\nUnable to create index!\n");
    return;
  }
  r_.data.index = x;
  r_.data.index_open = true;
  int key_length = 0;
  bool numeric = false;
  if (ndx_info(x, &key_length, &numeric) != DB_OK || key_length < 1 || key_length > kMaxKeyLength) return;
  if (r_.data.record_count >= 1) {
    show("\nOrganizing Parcel Data...Please Standby\n");
    uint8_t deleted = 0;
    for (uint32_t rec = 1; !r_.halted; ++rec) {
      if (db_read(r_.data.table, rec, r_.data.record, &deleted) != DB_OK) break;
      charge(fd.width);
      std::string v;
      get_data(fd.name, fd.width, v);
      char key[kMaxKeyLength + 16] = {};
      if (numeric) {
        key[0] = fd.type == 'D' ? 'D' : 0;
        if (make_key(v.c_str(), key) != 0) continue;
      } else {
        std::memset(key, ' ', static_cast<size_t>(key_length));
        std::memcpy(key, v.data(), std::min(v.size(), static_cast<size_t>(key_length)));
      }
      ndx_add(x, key, static_cast<int32_t>(rec));
    }
    // Later commands of the run work on the run's own record again, so a
    // store does not write another parcel's fields over it.
    if (r_.record >= 1) db_read(r_.data.table, static_cast<uint32_t>(r_.record), r_.data.record, &deleted);
  }
}

void Interpreter::cmd_store() {
  char text[kItemMax + 1], tmp[kItemMax + 1], kind[kItemMax + 1], name[kItemMax + 1];
  if (!quoted(text)) {
    fail("\nBad STORE TEXT String!\n");
    return;
  }
  if (!word(tmp) || !word(tmp)) {
    fail("\nBad STORE TEXT IN Command!\n");
    return;
  }
  if (!word(kind)) {
    fail("\nBad STORE TEXT IN VARIABLE Command!\n");
    return;
  }
  if (same_upper(kind, "VARIABLE")) {
    if (!word(name)) {
      fail("\nBad STORE TEXT IN VARIABLE NAME Command!\n");
      return;
    }
    upper_in_place(name);
    if (put_var(name, text) != 0) show("\nVARIABLE not stored!\n");
  } else if (same_upper(kind, "DATA")) {
    if (!word(name)) {
      fail("\nBad STORE TEXT IN DATA NAME Command!\n");
      return;
    }
    upper_in_place(name);
    if (put_data(name, text) != 0) {
      show("\nDATA not stored!\n");
      return;
    }
    if (write_back() != 0) show("\nDATA not stored!\n");
  } else {
    show("\nBad Data Type!\n");
  }
}

void Interpreter::cmd_move() {
  char k[kItemMax + 1], name[kItemMax + 1], tmp[kItemMax + 1], kind[kItemMax + 1], field[kItemMax + 1];
  if (!word(k)) {
    fail("\nBad MOVE VARIABLE Command!\n");
    return;
  }
  bool have = false;
  std::string value;
  if (same_upper(k, "VARIABLE")) {
    if (!word(name)) {
      fail("\nBad MOVE VARIABLE NAME Command!\n");
      return;
    }
    upper_in_place(name);
    const FieldDescriptor* f = variable(name);
    if (!f) {
      show("\nVARIABLE not found!\n");
      show("\nVARIABLE not found!\n");
    } else {
      get_var(name, f->width, value);
      have = true;
    }
  }
  if (!word(tmp) || !word(kind)) {
    fail("\nBad MOVE VARIABLE NAME TO Command!\n");
    return;
  }
  if (!same_upper(kind, "DATA")) {
    show("\nBad Data Type!\n");
    return;
  }
  if (!word(field)) {
    fail("\nBad MOVE VARIABLE NAME TO DATA NAME Command!\n");
    return;
  }
  upper_in_place(field);
  if (!have) return;
  if (put_data(field, value.c_str()) != 0) {
    show("\nDATA not stored!\n");
    return;
  }
  if (write_back() != 0) show("\nDATA not stored!\n");
}

void Interpreter::cmd_arith(bool add) {
  const char* bad = add ? "\nBad ADD Command!\n" : "\nBad SUBTRACT Command!\n";
  const char* missing = add ? "\nADD DATA not found!\n" : "\nSUBTRACT DATA not found!\n";
  char kind[kItemMax + 1], name[kItemMax + 1], tmp[kItemMax + 1];
  // Reads one operand; false when the script text ran out (the run ends).
  auto operand = [&](double* value, bool* ok) {
    *ok = false;
    if (!word(kind)) {
      fail(bad);
      return false;
    }
    bool is_var = same_upper(kind, "VARIABLE");
    if (!is_var && !same_upper(kind, "DATA")) {
      show("\nBad Data Type!\n");
      return true;
    }
    if (!word(name)) {
      fail(bad);
      return false;
    }
    upper_in_place(name);
    const FieldDescriptor* f = is_var ? variable(name) : data_field(name);
    if (!f) {
      show(is_var ? "\nVARIABLE not found!\n" : missing);
      return true;
    }
    if (f->type != 'N') {
      show("\nNot a number field!\n");
      return true;
    }
    std::string v;
    if (is_var) get_var(name, f->width, v);
    else get_data(name, f->width, v);
    *value = decimal_value(v.c_str());
    *ok = true;
    return true;
  };
  double a = 0, b = 0;
  bool ok_a = false, ok_b = false;
  if (!operand(&a, &ok_a)) return;
  if (!word(tmp)) {
    fail(bad);
    return;
  }
  if (!operand(&b, &ok_b)) return;
  if (!word(tmp) || !word(tmp)) {
    fail(bad);
    return;
  }
  if (!word(kind)) {
    fail("\nBad STORE Command!\n");
    return;
  }
  bool target_var = same_upper(kind, "VARIABLE");
  if (!target_var && !same_upper(kind, "DATA")) {
    show("\nBad Data Type!\n");
    return;
  }
  if (!word(name)) {
    fail("\nBad STORE Command!\n");
    return;
  }
  upper_in_place(name);
  const FieldDescriptor* target = target_var ? variable(name) : data_field(name);
  if (!target) show(target_var ? "\nVARIABLE not found!\n" : "\nSTORE DATA not found!\n");
  if (!ok_a || !ok_b) return;
  double result = add ? a + b : b - a;
  int digits = target ? target->width : 1;
  char text[512];
  std::snprintf(text, sizeof text, "%.*g", digits, result);
  if (target_var) {
    if (put_var(name, text) != 0) show("\nVARIABLE not stored!\n");
  } else {
    if (put_data(name, text) != 0) {
      show("\nDATA not stored!\n");
      return;
    }
    if (write_back() != 0) show("\nDATA not stored!\n");
  }
}

void Interpreter::cmd_block(bool header) {
  char num[kItemMax + 1];
  if (!word(num)) {
    fail(header ? "\nBad HEADER Size!\n" : "\nBad FOOTER Size!\n");
    return;
  }
  int16_t size = to_int16(report_number(num));
  if (header) {
    r_.page.header_start = r_.pos;
    r_.page.header_size = size;
    r_.page.header_pending = true;
  } else {
    r_.page.footer_start = r_.pos;
    r_.page.footer_size = size;
  }
  const char* end_word = header ? "ENDHEADER" : "ENDFOOTER";
  char tmp[kItemMax + 1];
  while (word(tmp)) {
    if (same_upper(tmp, end_word)) return;
  }
  // The text ended inside the block: the loop ends the run.
}

void Interpreter::cmd_body() {
  if (!r_.page.header_pending) return;
  r_.return_mark = r_.pos;
  jump_to_header();
}

void Interpreter::cmd_endheader() {
  // Only the end of a header being printed returns to the mark; any other
  // would send the run back over text it has already run, without end.
  if (!r_.header_running) {
    fail("\nENDHEADER Without HEADER!\n");
    return;
  }
  r_.header_running = false;
  r_.page.header_pending = false;
  r_.pos = r_.return_mark;
}

void Interpreter::cmd_endfooter() {
  PageState& p = r_.page;
  if (p.footer == FooterState::None) {
    fail("\nENDFOOTER Without FOOTER!\n");
    return;
  }
  bool after_ff = p.footer == FooterState::AfterFf;
  p.footer = FooterState::None;
  next_page();
  if (!after_ff && p.header_size > 0) {
    p.header_pending = true;
    jump_to_header();
  } else {
    r_.pos = r_.return_mark;
  }
}

void Interpreter::cmd_ff() {
  PageState& p = r_.page;
  if (p.footer == FooterState::None && p.footer_size > 0) {
    fill_to(body_end());
    r_.return_mark = r_.pos;
    p.footer = FooterState::AfterFf;
    jump_to_footer();
  } else {
    fill_to(body_end());
    next_page();
  }
}

void Interpreter::cmd_nl() {
  print("\n");
  r_.page.line = plus_one(r_.page.line);
  if (r_.page.footer == FooterState::None && int32_t{r_.page.line} > body_end()) std::strcpy(r_.word, "NP");
}

void Interpreter::cmd_np() {
  PageState& p = r_.page;
  if (p.footer == FooterState::None && p.footer_size > 0) {
    r_.return_mark = r_.pos;
    p.footer = FooterState::AfterNp;
    jump_to_footer();
    return;
  }
  fill_to(p.length);
  next_page();
  if (p.header_size > 0) {
    r_.return_mark = r_.pos;
    p.header_pending = true;
    jump_to_header();
  }
}

}  // namespace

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
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  int64_t v = 0;
  while (std::isdigit(static_cast<unsigned char>(*s))) {
    v = v * 10 + (*s++ - '0');
    if (v > 2147483648LL) v = 2147483648LL;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) v = 2147483647LL;
  return static_cast<int32_t>(v);
}

ReportIo report_default_io() {
  ReportIo io;
  io.show = [](std::string_view s) { con_write(s); };
  io.console = [](std::string_view s) { con_write(s); };
  io.key = []() { return kbd_getch(); };
  io.shell = [](const std::string& command) { dos_run_shell(command); };
  return io;
}

int16_t run_report(const char* script_name, int32_t record) {
  ReportIo io = report_default_io();
  return run_report(script_name, record, io);
}

int16_t run_report(const char* script_name, int32_t record, const ReportIo& io) {
  auto run = std::make_unique<ReportRun>();
  run->record = record;
  run->io = &io;
  auto show = [&](const char* s) {
    if (io.show) io.show(s);
  };
  if (report_output_open(run->out, "CON") != 0) {
    show("Unable to SET SCREEN!\n");
    return 1;
  }
  if (!script_name || !dos_exists(script_name) || dos_readonly(script_name)) {
    report_output_close(run->out, io);
    show("Report file not found!\n");
    return 1;
  }
  std::string path = dos_path(script_name);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    report_output_close(run->out, io);
    show("Unable to Open Report File!\n");
    return 1;
  }
  size_t n = std::fread(run->text, 1, kScriptMax, f);
  bool read_failed = std::ferror(f) != 0;
  std::fclose(f);
  if (read_failed) {
    report_output_close(run->out, io);
    show("Unable to Open Report File!\n");
    return 1;
  }
  run->text[n] = 0;
  run->length = static_cast<int32_t>(std::strlen(run->text));  // a NUL byte ends the text
  run->pos = read_word(run->text, 0, run->word);
  if (run->pos == kEndOfText) {
    report_output_close(run->out, io);
    show("No Report Data Found!\n");
    return 1;
  }
  Interpreter interp(*run, io);
  interp.loop();
  interp.finish();
  return 0;
}
