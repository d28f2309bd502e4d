// Conditions: WHEN blocks.
#include <cstring>
#include <string>

#include "report/internal.h"

namespace report_detail {

// Evaluates one condition and steers the script by its reading position. When the condition holds,
// the method returns with the position just after the condition, so the block's commands come
// next; otherwise it reads past them.
void cmd_when(Ctx& cx) {
  if (!word_or_fail(cx, cx.run.word, "\nBad WHEN Command!\n")) return;
  // A word that matches none of the kinds leaves None, for which the condition stays false and the
  // block is skipped.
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
  // The operands are read before the table is looked at, so a skip starts after them even when no
  // table is open. Words read into tmp are connecting words and are not compared.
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
    // The last three kinds take no operands; each tests one fixed field.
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
  // Without an open table there is no record to test. The condition stays false and the block is
  // skipped after the messages.
  if (!cx.run.data.table.is_open()) {
    show(cx, "\nData file not SET!\n");
    show(cx, "\nBad WHEN Command!\n");
  } else if (kind != None) {
    // Each value is taken at the width of its own field or variable; a
    // name that is not there counts as empty after two messages.
    auto field_value = [&](const char* name, const char* missing) {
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
        cond = a == b;
        break;
      }
      case SubData: {
        std::string a = field_value(field, "\nWHEN DATA not found!\n");
        std::string b = var_value(var);
        int32_t s = report_number(start);
        int32_t n = report_number(len);
        // The start counts from 1: start 3 and length 2 take CD from ABCDE. A start below 1
        // becomes 1, and a negative length becomes 0, which would otherwise turn into a huge
        // size_t.
        if (s < 1) s = 1;
        if (n < 0) n = 0;
        std::string part;
        // substr throws when the start lies beyond the end, so such a start leaves part empty. A
        // length running past the end is simply cut.
        if (static_cast<size_t>(s - 1) < a.size()) part = a.substr(static_cast<size_t>(s - 1), static_cast<size_t>(n));
        cond = b == part;
        break;
      }
      case Not:
        // Trimming first makes a field filled with blanks count as empty.
        cond = !trim_right_text(field_value(field, "\nWHEN NOT BLANK DATA not found!\n")).empty();
        break;
      case Cod:
        // A blank amount reads as 0 and a negative one is below it, so neither meets the
        // condition.
        cond = decimal_value(field_value(field, "\nWHEN COD DATA not found!\n")) > 0;
        break;
      case Value:
        cond = decimal_value(field_value(field, "\nWHEN VALUE DATA not found!\n")) > 0;
        break;
      case Ref:
        // An empty value has the terminating NUL in this place, so the test needs no length check.
        cond = field_value(field, "\nWHEN REF DATA not found!\n").c_str()[0] == '*';
        break;
      case None:
        break;
    }
  }
  if (cond) return;
  // Skip word by word to the first "ENDWHEN" (or the end mark).
  for (;;) {
    // If the script text runs out before the block's end, the command fails here.
    if (!word_or_fail(cx, cx.run.word, "\nBad WHEN Command!\n")) return;
    if (current_is(cx, "ENDWHEN") || cx.run.word[0] == '}') return;
  }
}

}  // namespace report_detail
