// The one form driver: a form is a table of fields (name, place, width,
// help line, help file) with hooks that say what an accepted text stores
// and where the form goes next.  form_key takes one key at a time and has
// no display inside, so a form can be driven key by key in tests; run_form
// (screen.h) is the loop that shows the fields and feeds them keys.
#pragma once

#include <functional>
#include <string>

#include "screen/field.h"

struct FormField {
  const char* name;       // the record field it edits
  int row, col, width;    // its place in the form's window and the editor's width
  const char* help;       // the help line while it is asked
  const char* help_file;  // what F1 shows
};

// What a hook returns: the index of the field to go to, or one of these.
constexpr int kFormAgain = -1;    // ask the same field again
constexpr int kFormLeave = -2;    // the form is left (Escape)
constexpr int kFormDone = -3;     // the form is completed
constexpr int kFormDefault = -4;  // (key hook) what the driver does without the hook

enum class FormResult {
  Continue,  // the key went to the field being edited
  Accepted,  // a text was accepted (accepted_field); the form went on to `current`
  Moved,     // a key took the form to another field (`current`)
  Back,      // Back took the form to the field before (`current`)
  Again,     // the same field is asked again
  Help,      // F1: the caller shows the field's help file, then starts the field again (form_start)
  Leave,     // the form was left
  Done,      // the form was completed
};

struct FormState {
  const FormField* fields = nullptr;
  int count = 0;
  int current = 0;         // the field being asked
  int accepted_field = -1; // the field accepted last
  int last_key = 0;        // the editor's last result: 0 a text, else the key code
  FieldState editor;       // the editor of the current field

  // A field is about to be asked: kFormDefault asks it; a field index,
  // kFormDone or kFormLeave takes the form there without asking (a field
  // passed by, or answered without the editor); kFormAgain enters the
  // field anew.
  std::function<int(int field)> enter;
  // The starting text of a field (empty without the hook).
  std::function<std::string(int field)> value;
  // The help line while a field is asked (the table's without the hook).
  std::function<const char*(int field)> help_line;
  // A text accepted in a field: what it stores, and where the form goes
  // (a field index or kFormAgain, kFormLeave, kFormDone).  Without the
  // hook the form goes to the next field; past the last it is done.
  std::function<int(int field, const std::string& text)> accept;
  // A key code the editor handed back.  kFormDefault: Escape leaves, Back
  // goes to the field before (the first stays), F1 is help, every other
  // key asks the field again.
  std::function<int(int field, int key)> key;
};

// Starts the form at `field`, or where its enter hook sends it: Continue
// when the editor holds the starting text of the field now asked, else
// Done or Leave.
FormResult form_start(FormState& form, int field = 0);

// One key as the field editor takes it (see field_key).
FormResult form_key(FormState& form, int key);

// The editor's result for the current field: `code` 0 with the accepted
// text, else the key code it handed back.
FormResult form_answer(FormState& form, int code, const std::string& text);

// The index of the field named `name`; -1 when the form has none.
int form_find(const FormState& form, const char* name);
const FormField* form_field(const FormField* fields, int count, const char* name);
