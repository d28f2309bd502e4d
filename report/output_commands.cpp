// Output commands: PRINT (short form ";"), PAUSE and SET PRINTER.
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "report/internal.h"

namespace report_detail {

namespace {

// Carries out the commands that write to the run's output stream, wait for a key or choose where
// output goes. Each one reads its own arguments from the script and ends the run with a message
// when one is missing. Stored values are laid out first and then written through print_field,
// which applies the field form kept in the run, while literal script text goes to print unchanged.
int clamp_width(int32_t w) { return w < 0 ? 0 : (w > 253 ? 253 : static_cast<int>(w)); }
// Bounds the top only: a negative count passes through, so callers must test for it before making
// a size of it.
int32_t clamp_count(int32_t n) { return n > 32767 ? 32767 : n; }

// Three numbers of two digits each (the last two of a year), with their
// separators: 09:05:30, 07-04-88.
std::string two_digits(int a, char sep1, int b, char sep2, int c) {
  // The remainder keeps the sign in C++, so 100 is added and the remainder taken again: 1988 gives
  // 88, and -3 gives 97.
  auto last_two = [](int v) { return ((v % 100) + 100) % 100; };
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", last_two(a), sep1, last_two(b), sep2, last_two(c));
  return buf;
}

// The bytes of a field or variable value as the run's field form writes them.
std::string field_bytes(FieldForm form, std::string_view value) {
  if (form == FieldForm::Plain) return std::string(value);
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (char ch : value) {
    // Unsigned, so that bytes from 0x80 up compare as large values and the shift below gives an
    // index from 0 to 15; "^" (0x5E) becomes "_5E".
    auto b = static_cast<unsigned char>(ch);
    // "^" and "~" start commands, "_" is the escape itself and a backslash
    // marks a line break inside a text block; control and 8-bit bytes are
    // kept out of the command stream too.
    if (b < 0x20 || b > 0x7E || b == '^' || b == '~' || b == '_' || b == '\\') {
      out += '_';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

// Prints a field or variable value (or part of its layout) in the run's
// field form.
void print_field(Ctx& cx, std::string_view value) { print(cx, field_bytes(cx.run.field_form, value)); }

// Prints `value` in the layout "LEFT", "RIGHT" or "TRIM" of `width`
// columns; false (nothing printed) for another layout word.
bool print_laid_out(Ctx& cx, const std::string& value, int width, const char* layout) {
  if (same_upper(layout, "LEFT")) {
    // Justified before escaping, so the width counts characters of the value and not the three
    // bytes that an escaped one takes in the stream.
    print_field(cx, left_justified(value, width));
  } else if (same_upper(layout, "RIGHT")) {
    print_field(cx, right_justified(value, width));
  } else if (same_upper(layout, "TRIM")) {
    print_field(cx, trim_right_text(value));
  } else {
    return false;
  }
  return true;
}

void print_value(Ctx& cx, bool is_variable) {
  char name[kItemMax + 1], num[kItemMax + 1], layout[kItemMax + 1];
  if (!word_or_fail(cx, name, is_variable ? "\nBad PRINT VARIABLE NAME Command!\n" : "\nBad PRINT DATA NAME Command!\n")) return;
  if (!word_or_fail(cx, num, is_variable ? "\nBad PRINT VARIABLE NAME WIDTH Command!\n" : "\nBad PRINT DATA NAME WIDTH Command!\n")) return;
  int32_t width = report_number(num);
  upper_in_place(name);
  std::string value;
  int rc = is_variable ? get_var(cx, name, width, value) : get_data(cx, name, width, value);
  if (rc != 0) {
    // Shown without fail, so a missing value does not end the run here.
    show(cx, is_variable ? "\nVARIABLE not found!\n" : "\nPRINT DATA not found!\n");
    return;
  }
  const char* bad = is_variable ? "\nBad PRINT VARIABLE Command!\n" : "\nBad PRINT DATA Command!\n";
  if (!word_or_fail(cx, layout, bad)) return;
  if (width < 1) value.clear();  // a width below 1 keeps nothing
  if (print_laid_out(cx, value, clamp_width(width), layout)) return;
  if (same_upper(layout, "DATE")) {
    if (value.empty()) {
      print(cx, "        ");
    } else {
      std::string v = value;
      // substr throws when its start lies past the end, so a short value is padded to the eight
      // characters the slices below reach into.
      if (v.size() < 8) v.append(8 - v.size(), ' ');
      std::string s;
      // Takes month, day and the last two digits of the year by position: "19880704" prints as
      // 07-04-88.
      s += v.substr(4, 2);
      s += '-';
      s += v.substr(6, 2);
      s += '-';
      s += v.substr(2, 2);
      print_field(cx, s);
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
  // The first character of the field is never printed: "*FRAGILE" comes out as "FRAGILE".
  if (!value.empty()) value.erase(0, 1);
  if (!word_or_fail(cx, layout, "\nBad PRINT REF Command!\n")) return;
  if (!print_laid_out(cx, value, clamp_width(width), layout)) show(cx, "\nBad PRINT REF Command!\n");
}

}  // namespace

// The form stays in the run and affects values printed from here on; an unknown word leaves it as
// it was.
void set_fields(Ctx& cx) {
  char form[kItemMax + 1];
  if (!word_or_fail(cx, form, "\nBad SET FIELDS Command!\n")) return;
  if (same_upper(form, "ZPL")) cx.run.field_form = FieldForm::Zpl;
  else if (same_upper(form, "PLAIN")) cx.run.field_form = FieldForm::Plain;
  else show(cx, "\nBad SET FIELDS Command!\n");
}

void cmd_print(Ctx& cx) {
  // The kind of PRINT replaces the command word itself, which is what current_is tests below.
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
    // Width 80 and 10 characters give k = 35 and so 36 spaces. Division truncates toward zero, so
    // text one character too wide still gets one space, and text wider than that gets none.
    int32_t k = (int32_t{cx.run.page.width} - static_cast<int32_t>(std::strlen(buf))) / 2;
    if (k >= 0) print(cx, std::string(static_cast<size_t>(k) + 1, ' '));
    print(cx, buf);
  } else if (current_is(cx, "PAGE")) {
    print(cx, std::to_string(cx.run.page.page));
  } else if (current_is(cx, "TIME")) {
    DosTime t = dos_time();
    print(cx, two_digits(t.hour, ':', t.minute, ':', t.second));
  } else if (current_is(cx, "DATE")) {
    DosDate d = dos_date();
    print(cx, two_digits(d.month, '-', d.day, '-', d.year));
  } else if (current_is(cx, "SPACE")) {
    if (!word_or_fail(cx, num, "\nBad PRINT SPACE Command!\n")) return;
    int32_t n = clamp_count(report_number(num));
    if (n > 0) print(cx, std::string(static_cast<size_t>(n), ' '));
  } else if (current_is(cx, "REPEAT")) {
    if (!word(cx, num) || !quoted(cx, buf)) {
      fail(cx, "\nBad PRINT REPEAT Command!\n");
      return;
    }
    int32_t n = clamp_count(report_number(num));
    // print writes nothing once the work limit is passed, so the loop stops there too; an empty
    // string adds no work in print, which leaves clamp_count as the bound.
    for (int32_t i = 0; i < n && !cx.run.halted; ++i) print(cx, buf);
  } else if (current_is(cx, "ESCAPE")) {
    print(cx, std::string_view("\x1b", 1));
  } else if (current_is(cx, "TAB")) {
    print(cx, std::string_view("\t", 1));
  } else if (current_is(cx, "BACKSPACE")) {
    print(cx, std::string_view("\b", 1));
  } else if (current_is(cx, "CHR")) {
    if (!word_or_fail(cx, num, "\nBad PRINT CHR Command!\n")) return;
    // Keeps the low eight bits: 321 gives 65 and -1 gives 255. The view below has an explicit
    // length, so a zero byte is written as well.
    char c = static_cast<char>(static_cast<uint32_t>(report_number(num)) & 0xFFu);
    print(cx, std::string_view(&c, 1));
  }
  // Any other word prints nothing and meets the remaining command tests.
}

bool show_prompt(Ctx& cx, const char* bad) {
  char text[kItemMax + 1];
  if (!quoted(cx, text)) {
    fail(cx, bad);
    return false;
  }
  // Flushed first, so that console output printed earlier is not held back while the prompt waits.
  report_output_flush(cx.run.out, cx.io);
  show(cx, "\n");
  show(cx, text);
  return true;
}

void cmd_pause(Ctx& cx) {
  if (!show_prompt(cx, "\nBad PAUSE TEXT String!\n")) return;
  int k = key(cx);
  if (k == 27) {
    show(cx, "\n");
    // Escape sets the end mark but no error, so the run closes as a normal end.
    end_mark(cx);
    return;
  }
  show(cx, "\n");
  // A zero byte announces an extended key; its second byte is read here so that it does not answer
  // the next prompt.
  if (k == 0) key(cx);
  char tmp[kItemMax + 1];
  if (!word(cx, tmp)) fail(cx, "\nBad PAUSE Command!\n");
}

void set_printer(Ctx& cx) {
  char name[kItemMax + 1];
  if (!word_or_fail(cx, name, "\nBad SET PRINTER File Name!\n")) return;
  std::string why;
  // The old output is closed before the new one opens. A failed hand-over is recorded, but the
  // switch still goes ahead.
  if (report_output_close(cx.run.out, cx.io, &why) != 0) printer_not_sent(cx, why);
  if (report_output_open(cx.run.out, name) != 0) {
    // The error text is built before fail_because writes to the screen, which could change errno.
    fail_because(cx, "Unable to SET PRINTER!\n", std::string(name) + ": " + std::strerror(errno));
    return;
  }
  show(cx, "Sending Data To ");
  show(cx, name);
  show(cx, "\n");
}

}  // namespace report_detail
