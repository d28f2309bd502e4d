// Drives a form of the form driver with a key script, as the forms' tests
// do: characters are typed; <ENTER>, <UP>, <ESC>, <F1> and <F5> are those
// keys.  After F1 the field starts again, as after its help was shown.
#pragma once

#include <string>

#include "screen/form.h"

inline FormResult feed(FormState& form, const std::string& script) {
  constexpr int kEnter = 0x0D, kEscape = 0x1B;
  constexpr int kUp = kFieldExtended + 0x48, kF1 = kFieldExtended + 0x3B, kF5 = kFieldExtended + 0x3F;
  FormResult last = FormResult::Continue;
  for (size_t i = 0; i < script.size(); ++i) {
    int key = static_cast<unsigned char>(script[i]);
    if (script[i] == '<') {
      const size_t end = script.find('>', i);
      const std::string name = script.substr(i + 1, end - i - 1);
      key = name == "ENTER" ? kEnter : name == "UP" ? kUp : name == "ESC" ? kEscape : name == "F5" ? kF5 : kF1;
      i = end;
    }
    last = form_key(form, key);
    if (last == FormResult::Leave || last == FormResult::Done) break;
    if (last == FormResult::Help) form_start(form, form.current);
  }
  return last;
}
