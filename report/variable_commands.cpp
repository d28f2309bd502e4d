// Variables and arithmetic: SET VARIABLE, ASK, STORE, MOVE, ADD and SUBTRACT.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "report/internal.h"

namespace report_detail {

namespace {

// Stores `value` in a field of the record and writes the record back.
void store_data(Ctx& cx, const char* name, const char* value) {
  // A nonzero result covers a refused lock, a failed read or write, and a rejected value. It also
  // covers having no open table or a record number below 1, where store_field changes only the
  // record in memory. The message is shown and the run goes on.
  if (store_field(cx, name, value) != 0) show(cx, "\nDATA not stored!\n");
}

// Works through the script words in order: operand, one joining word, operand, two joining words,
// target. The joining words are read but not checked. Names are upper-cased before lookup because
// find_field compares case-sensitively.
void cmd_arith(Ctx& cx, bool add) {
  const char* bad = add ? "\nBad ADD Command!\n" : "\nBad SUBTRACT Command!\n";
  const char* missing = add ? "\nADD DATA not found!\n" : "\nSUBTRACT DATA not found!\n";
  char kind[kItemMax + 1], name[kItemMax + 1], tmp[kItemMax + 1];
  // Reads one operand; false when the script text ran out (the run ends).
  auto operand = [&](double* value, bool* ok) {
    *ok = false;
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
    // Returning true with *ok still false means the message has been shown but the caller keeps
    // reading, so the rest of the command is still consumed.
    if (!f) {
      show(cx, is_var ? "\nVARIABLE not found!\n" : missing);
      return true;
    }
    if (f->type != 'N') {
      show(cx, "\nNot a number field!\n");
      return true;
    }
    std::string v;
    if (is_var) get_var(cx, name, f->width, v);
    else get_data(cx, name, f->width, v);
    *value = decimal_value(v);
    *ok = true;
    return true;
  };
  double a = 0, b = 0;
  bool ok_a = false, ok_b = false;
  if (!operand(&a, &ok_a)) return;
  if (!word_or_fail(cx, tmp, bad)) return;
  if (!operand(&b, &ok_b)) return;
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
  // Tested only after the target has been read, so that its words are not left in the script to be
  // taken for the next command.
  if (!ok_a || !ok_b) return;
  // The first operand is taken away from the second: operands 3 and 10 give 7.
  double result = add ? a + b : b - a;
  int digits = target ? target->width : 1;
  char text[512];
  // With %g the precision counts significant digits, not decimal places: a target of width 6 turns
  // 1234.5678 into 1234.57, and trailing zeros are dropped.
  std::snprintf(text, sizeof text, "%.*g", digits, result);
  if (target_var) {
    if (put_var(cx, name, text) != 0) show(cx, "\nVARIABLE not stored!\n");
  } else {
    store_data(cx, name, text);
  }
}

}  // namespace

void cmd_add(Ctx& cx) { cmd_arith(cx, true); }
void cmd_subtract(Ctx& cx) { cmd_arith(cx, false); }

// Bad values only clear `good`, so all four words are consumed and each problem gets its own
// message before the declaration is dropped.
void set_variable(Ctx& cx) {
  char name[kItemMax + 1], type[kItemMax + 1], num[kItemMax + 1];
  if (!word_or_fail(cx, name, "\nBad SET VARIABLE NAME Command!\n")) return;
  if (!word_or_fail(cx, type, "\nBad SET VARIABLE TYPE Command!\n")) return;
  bool good = true;
  // Only the first letter of the type word counts, in either case.
  char t = static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
  if (t != 'C' && t != 'N' && t != 'D' && t != 'L') {
    show(cx, "\nVARIABLE TYPE Bad!\n");
    good = false;
  }
  if (!word_or_fail(cx, num, "\nBad SET VARIABLE WIDTH Command!\n")) return;
  int32_t width = report_number(num);
  // 253 is also where clamp_length caps a read, so a variable can be read back at its full width,
  // and it fits the uint8_t cast below.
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
  if (v.count >= kReportMaxFields || v.used + width > kReportRecordMax) {
    show(cx, "\nVARIABLE Table Full!\n");
    return;
  }
  // The slot is taken only after both limits have passed. A name declared twice gets a second
  // entry, while variable() returns the first.
  FieldDescriptor& f = v.fields[v.count++];
  // Clearing the entry matters because the name copy below brings no terminator of its own.
  f = FieldDescriptor{};
  upper_in_place(name);
  // Field names are at most 10 characters; the descriptor keeps its NUL.
  std::memcpy(f.name, name, strnlen(name, 10));
  f.type = t;
  f.width = static_cast<uint8_t>(width);
  f.decimals = static_cast<uint8_t>(decimals);
  v.used += width;
}

// The question is asked and answered before the words naming the variable are read, so a mistake
// in those words shows up only after the user has typed.
void cmd_ask(Ctx& cx) {
  if (!show_prompt(cx, "\nBad ASK TEXT String!\n")) return;
  std::string answer;
  for (;;) {
    int k = key(cx);
    // A negative code ends the answer just as Enter (13) does; what was typed so far, even
    // nothing, is then stored.
    if (k < 0 || k == 13) break;
    // Accepts space through '{'; higher codes are ignored. Once the answer holds kAskMax
    // characters, further keys are neither stored nor echoed.
    if (k >= 32 && k <= 123) {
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
      // A zero announces an extended key such as an arrow; its second code is read and dropped, or
      // it could land in the answer as a letter.
      key(cx);
    }
  }
  show(cx, "\n");
  char name[kItemMax + 1];
  for (int i = 0; i < 6; ++i) {
    if (!word_or_fail(cx, name, "\nBad ASK Command!\n")) return;
  }
  upper_in_place(name);
  // Goes through fail(), where STORE and the arithmetic commands only show a message.
  if (put_var(cx, name, answer.c_str()) != 0) fail(cx, "\nVARIABLE not saved!\n");
}

void cmd_store(Ctx& cx) {
  char text[kItemMax + 1], tmp[kItemMax + 1], kind[kItemMax + 1], name[kItemMax + 1];
  if (!quoted(cx, text)) {
    fail(cx, "\nBad STORE TEXT String!\n");
    return;
  }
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
    // Only the name is upper-cased; the quoted text is stored as written.
    upper_in_place(name);
    store_data(cx, name, text);
  } else {
    show(cx, "\nBad Data Type!\n");
  }
}

void cmd_move(Ctx& cx) {
  char k[kItemMax + 1], name[kItemMax + 1], tmp[kItemMax + 1], kind[kItemMax + 1], field[kItemMax + 1];
  if (!word_or_fail(cx, k, "\nBad MOVE VARIABLE Command!\n")) return;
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
  if (!same_upper(kind, "DATA")) {
    show(cx, "\nBad Data Type!\n");
    return;
  }
  if (!word_or_fail(cx, field, "\nBad MOVE VARIABLE NAME TO DATA NAME Command!\n")) return;
  upper_in_place(field);
  // With an unknown source variable the target words have still been read, but nothing is stored.
  if (have) store_data(cx, field, value.c_str());
}

}  // namespace report_detail
