// The customer form.
#include "parcels/customer_screen.h"

#include <cstring>
#include <string>

#include "dbase/table_face.h"
#include "parcels/display.h"
#include "parcels/records.h"
#include "screen/screen.h"
#include "shell/help_handoff.h"

namespace {

struct FormField {
  const char* name;
  int line, col, width;
  const char* help;
  bool upper;     // turned to upper case
  bool optional;  // a leading blank counts as empty; otherwise it is refused
};

constexpr FormField kFormFields[] = {
    {"CUSTID", 2, 15, 12, "Required Customer ID number.  This must be UNIQUE.", false, false},
    {"DEPARTMENT", 3, 14, 8, "Optional department number for this customer.", false, false},
    {"NAME", 4, 18, 30, "Name to be shipped to.", false, false},
    {"LINE_2", 5, 18, 30, "Optional second name line.", false, false},
    {"ADDRESS", 6, 18, 30, "Address to be shipped to.", false, false},
    {"ADDRESS_2", 7, 18, 30, "Optional second address line.", false, false},
    {"CITY", 8, 18, 20, "City to be shipped to.", false, false},
    {"STATE", 9, 18, 2, "State to be shipped to.", true, false},
    {"ZIP", 9, 37, 10, "ZIP Code of parcel.", true, false},
    {"SP_NOTE", 10, 18, 30,
     "For Special Notes.  Also printed remarks when preceeded by an *.", false, false},
    {"COD_TYPE", 11, 12, 1,
     "COD Payment Types: A=Any Type, B=Company Check, C=Money Order, D=Only Cash", true, true},
    {"SHIPPED", 11, 25, 3, "Optional Carrier (ie: UPS) or Leave BLANK", true, true},
    {"ZONE", 11, 37, 4, "Optional ZONE, R=Residentual T/RT=GroundTrac or Leave BLANK", true, true},
};
constexpr int kFieldSteps = static_cast<int>(std::size(kFormFields));

struct Form {
  int mode;
  int field_count;
  const FieldDescriptor* fields;
  char* image;
  Window* window;
  std::string start_id;  // change mode: the ID the record is stored under
};

std::string padded_key(const std::string& id) { return character_key(id, kCustomerKeyLength); }

enum class IdCheck { Accepted, AskAgain, Failed };

// The checks of a customer ID before it is stored: present and unique.  In
// change mode the record stays under its old ID until the changed record
// is stored under the new one (the caller's store voids the old one then).
IdCheck check_id(const Form& f, const std::string& id) {
  if (id.empty()) {
    message_box("ID Required");
    return IdCheck::AskAgain;
  }
  const std::string key = padded_key(id);
  const bool changed = key != padded_key(f.start_id);
  if (f.mode == 0 || changed) {
    DbIndex index;
    if (index.open(data_file_path("VOKC.NDX").c_str()) != 0) {
      message_box("Cannot Open Index");
      return IdCheck::Failed;
    }
    int32_t record = 0;
    const bool taken = index.find(key.c_str(), &record) == 0;
    if (index.close() != 0 && !taken) {
      message_box("Cannot Close Index");
      return IdCheck::Failed;
    }
    if (taken) {
      message_box("Previous ID");
      return IdCheck::AskAgain;
    }
  }
  return IdCheck::Accepted;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Stores an accepted value and shows it over the field's whole width.
void store(const Form& f, const FormField& field, const std::string& value) {
  put_field(field.name, 'l', value.c_str(), f.field_count, f.fields, f.image);
  char stored[48];
  get_field(field.name, field.width, stored, f.field_count, f.fields, f.image);
  put_text(f.window, field.line, field.col, std::string(field.width, ' ').c_str(), field.width);
  put_text(f.window, field.line, field.col, stored, field.width);
}

enum class Step { Next, Back, Again, Leave };

Step field_step(const Form& f, const FormField& field) {
  char value[48];
  get_field(field.name, field.width, value, f.field_count, f.fields, f.image);
  const std::string before = value;
  show_help_line(field.help);
  win_move(f.window, field.line, field.col);
  refresh_window(f.window);
  char out[48] = {};
  edit_field(field.width, 1, out, value);

  const uint8_t first = static_cast<uint8_t>(out[0]);
  if (first == kKeyEscape) return Step::Leave;
  if (first == kKeyBack) return Step::Back;
  if (first == kKeyF1) {
    run_help("CUSTOMER.HLP");
    return Step::Again;
  }
  if (first >= 0x80) return Step::Again;

  std::string text = out;
  if (!text.empty() && text[0] == ' ') {
    if (!field.optional) return Step::Again;
    text.clear();
  }
  if (field.upper) text = upper(text);
  if (std::strcmp(field.name, "COD_TYPE") == 0 && !text.empty() &&
      (text.size() != 1 || text[0] < 'A' || text[0] > 'D'))
    return Step::Again;
  if (std::strcmp(field.name, "CUSTID") == 0) {
    switch (check_id(f, text)) {
      case IdCheck::AskAgain: return Step::Again;
      case IdCheck::Failed: return Step::Leave;
      case IdCheck::Accepted: break;
    }
  }
  store(f, field, text);
  return Step::Next;
}

}  // namespace

int edit_customer(int mode, int field_count, const FieldDescriptor* fields, char* image) {
  WindowPtr w = open_record_frame('C', mode == 1 ? 1 : 0, field_count, fields, image);
  if (!w) return 1;
  std::string start_id(kCustomerKeyLength + 1, '\0');
  get_field("CUSTID", kCustomerKeyLength, start_id.data(), field_count, fields, image);
  start_id.resize(std::strlen(start_id.c_str()));
  const Form f{mode, field_count, fields, image, w.get(), mode == 1 ? start_id : std::string()};
  for (int step = 0; step < kFieldSteps;) {
    switch (field_step(f, kFormFields[step])) {
      case Step::Next: ++step; break;
      case Step::Back: if (step > 0) --step; break;
      case Step::Again: break;
      case Step::Leave: return 1;
    }
  }
  refresh_window(w.get());
  return 0;
}
