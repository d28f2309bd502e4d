/*
 * Moves a form between its fields and turns editor results into form results. A key passes through
 * form_key to the field editor; an accepted text or a handed-back code goes on to form_answer,
 * which asks the hooks for a target and calls form_start to settle there. form_start must have run
 * before the first key, since it fills the editor that form_key works on.
 */
#include "screen/form.h"

#include <cstring>

namespace {

constexpr int kEscape = 0x9B, kF1 = 0xBB, kBack = 0xC5;

// Where a key code takes the form when its hook leaves it to the driver.
int default_key(const FormState& form, int key) {
  if (key == kEscape) return kFormLeave;
  if (key == kBack) return form.current > 0 ? form.current - 1 : 0;
  return kFormAgain;  // F1 is told apart by the caller of this
}

}  // namespace

FormResult form_start(FormState& form, int field) {
  // Hooks that keep sending the form on are stopped after a round of every
  // field: the field reached then is asked.
  for (int hops = 0;; ++hops) {
    form.current = field < 0 ? 0 : field;
    if (form.current >= form.count) {
      form.current = form.count;
      return FormResult::Done;
    }
    // With 4 fields the hook is asked at hops 0 to 4; at hop 5 the field reached is taken as it
    // is.
    const int to = form.enter && hops <= form.count ? form.enter(form.current) : kFormDefault;
    if (to == kFormDefault) break;
    if (to == kFormLeave) return FormResult::Leave;
    // kFormAgain is -1, so a hook that returns field - 1 at field 0 enters field 0 anew.
    field = to == kFormDone ? form.count : to == kFormAgain ? form.current : to;
  }
  const FormField& f = form.fields[form.current];
  const std::string value = form.value ? form.value(form.current) : std::string();
  field_start(&form.editor, f.width, true, value.c_str(), FieldKeys::Form);
  return FormResult::Continue;
}

FormResult form_key(FormState& form, int key) {
  const int r = field_key(&form.editor, key);
  if (r == kFieldContinue) return FormResult::Continue;
  if (r != kFieldAccept) return form_answer(form, r, std::string());
  char text[kFieldMaxWidth + 1];
  field_text(&form.editor, text);
  return form_answer(form, 0, text);
}

FormResult form_answer(FormState& form, int code, const std::string& text) {
  if (form.current < 0 || form.current >= form.count) return FormResult::Done;
  const int field = form.current;
  // Stored before any hook runs, so an enter hook can tell from it which way the form is moving.
  form.last_key = code;
  int next = 0;
  FormResult moved = FormResult::Moved;
  if (code == 0) {
    next = form.accept ? form.accept(field, text) : field + 1;
    form.accepted_field = field;
    moved = FormResult::Accepted;
  } else {
    next = form.key ? form.key(field, code) : kFormDefault;
    if (next == kFormDefault) {
      // Returns without form_start, so the field stays current and no enter hook runs.
      if (code == kF1) return FormResult::Help;
      next = default_key(form, code);
      if (code == kBack) moved = FormResult::Back;
    }
  }
  // Leaving keeps the current field, while completion sets current to count, after which
  // form_answer returns Done.
  if (next == kFormLeave) return FormResult::Leave;
  if (next == kFormDone || next >= form.count) {
    form.current = form.count;
    return FormResult::Done;
  }
  if (next == kFormAgain) {
    const FormResult r = form_start(form, field);
    return r == FormResult::Continue ? FormResult::Again : r;
  }
  // Enter hooks may carry the form beyond the target, or end it; `moved` is reported only when a
  // field is left waiting for keys.
  const FormResult r = form_start(form, next < 0 ? field : next);
  return r == FormResult::Continue ? moved : r;
}

const FormField* form_field(const FormField* fields, int count, const char* name) {
  for (int i = 0; i < count; ++i)
    if (std::strcmp(fields[i].name, name) == 0) return &fields[i];
  return nullptr;
}

// The index comes from the pointer's distance to the table start; of duplicate names the first is
// found.
int form_find(const FormState& form, const char* name) {
  const FormField* f = form_field(form.fields, form.count, name);
  return f ? static_cast<int>(f - form.fields) : -1;
}
