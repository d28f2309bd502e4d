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

constexpr const char* kHelpFile = "CUSTOMER.HLP";

// The fields in the order of the form.
constexpr FormField kFormFields[] = {
    {"CUSTID", 2, 15, 12, "Required Customer ID number.  This must be UNIQUE.", kHelpFile},
    {"DEPARTMENT", 3, 14, 8, "Optional department number for this customer.", kHelpFile},
    {"NAME", 4, 18, 30, "Name to be shipped to.", kHelpFile},
    {"LINE_2", 5, 18, 30, "Optional second name line.", kHelpFile},
    {"ADDRESS", 6, 18, 30, "Address to be shipped to.", kHelpFile},
    {"ADDRESS_2", 7, 18, 30, "Optional second address line.", kHelpFile},
    {"CITY", 8, 18, 20, "City to be shipped to.", kHelpFile},
    {"STATE", 9, 18, 2, "State to be shipped to.", kHelpFile},
    {"ZIP", 9, 37, 10, "ZIP Code of parcel.", kHelpFile},
    {"SP_NOTE", 10, 18, 30, "For Special Notes.  Also printed remarks when preceeded by an *.", kHelpFile},
    {"COD_TYPE", 11, 12, 1, "COD Payment Types: A=Any Type, B=Company Check, C=Money Order, D=Only Cash",
     kHelpFile},
    {"SHIPPED", 11, 25, 3, "Optional Carrier (ie: UPS) or Leave BLANK", kHelpFile},
    {"ZONE", 11, 37, 4, "Optional ZONE, R=Residentual T/RT=GroundTrac or Leave BLANK", kHelpFile},
};

// The fields turned to upper case, and those (the last three) where a
// leading blank counts as empty; elsewhere it is refused.
bool upper_field(const std::string& name) {
  return name == "STATE" || name == "ZIP" || name == "COD_TYPE" || name == "SHIPPED" || name == "ZONE";
}
bool optional_field(const std::string& name) { return name == "COD_TYPE" || name == "SHIPPED" || name == "ZONE"; }

// The typed and the starting ID both pass through here, so they are compared in the same form that
// is used to search the index.
std::string padded_key(const std::string& id) { return character_key(id, kCustomerKeyLength); }

// The checks of a customer ID before it is stored: present and unique.  In
// change mode the record stays under its old ID until the changed record
// is stored under the new one (the caller's store voids the old one then).
CustomerIdCheck check_id(const CustomerForm& f, const std::string& id) {
  // AskAgain keeps the operator in the field, while Failed ends the form, as accept turns it into
  // kFormLeave.
  if (id.empty()) {
    message_box("ID Required");
    return CustomerIdCheck::AskAgain;
  }
  const std::string key = padded_key(id);
  const bool changed = key != padded_key(f.start_id);
  // A new customer is always looked up, but a changed record only when its key differs; otherwise
  // the search would find the record's own entry and refuse its unchanged ID.
  if (f.mode == 0 || changed) {
    DbIndex index;
    if (desk_open_index(data_paths_in(f.data_dir), DeskRole::customers, 0, &index) != DESK_OK) {
      message_box("Cannot Open Index");
      return CustomerIdCheck::Failed;
    }
    int32_t record = 0;
    const bool taken = index.find(key.c_str(), &record) == 0;
    // A failed close matters only when the ID seemed free; an ID that was found is reported as
    // taken either way.
    if (index.close() != 0 && !taken) {
      message_box("Cannot Close Index");
      return CustomerIdCheck::Failed;
    }
    if (taken) {
      message_box("Previous ID");
      return CustomerIdCheck::AskAgain;
    }
  }
  return CustomerIdCheck::Accepted;
}

// Changes a to z only; every other character, accented letters included, stays as it is.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string field_value(const CustomerForm& f, const FormField& field) {
  // Must hold the widest form field, 30 characters, plus the terminating null.
  char value[48];
  get_field(field.name, field.width, value, f.field_count, f.fields, f.image);
  return value;
}

// A text accepted in a field: refused, or stored and shown.
int accept(CustomerForm& f, int index, std::string text) {
  const FormField& field = kFormFields[index];
  // The cast matters where char is signed: such a byte would be negative there and never reach
  // 0x80.
  if (!text.empty() && static_cast<uint8_t>(text[0]) >= 0x80) return kFormAgain;  // a key code typed
  // A blank first character empties an optional field whatever follows it: " B" in COD_TYPE is
  // stored as empty, while " Smith" in NAME is asked again.
  if (!text.empty() && text[0] == ' ') {
    if (!optional_field(field.name)) return kFormAgain;
    text.clear();
  }
  // Done before the COD type is checked, so a typed "b" passes as "B". An empty type passes too;
  // otherwise it must be one letter from A to D.
  if (upper_field(field.name)) text = upper(text);
  if (std::strcmp(field.name, "COD_TYPE") == 0 && !text.empty() &&
      (text.size() != 1 || text[0] < 'A' || text[0] > 'D'))
    return kFormAgain;
  // The ID is checked before put_field, so a refused one never reaches the image.
  if (std::strcmp(field.name, "CUSTID") == 0) {
    switch (f.check_id(text)) {
      case CustomerIdCheck::AskAgain: return kFormAgain;
      case CustomerIdCheck::Failed: return kFormLeave;
      case CustomerIdCheck::Accepted: break;
    }
  }
  put_field(field.name, 'l', text.c_str(), f.field_count, f.fields, f.image);
  // The value shown is read back from the image, so the operator sees what was stored and not what
  // was typed.
  if (f.show) f.show(field, field_value(f, field));
  // The next field's index; after ZONE, index 12, this is 13, the form's field count.
  return index + 1;
}

}  // namespace

// The callbacks hold a reference to f, so f must stay in place while the form is in use: a copy of
// it would still work on the original.
void customer_form(CustomerForm& f) {
  f.form.fields = kFormFields;
  f.form.count = static_cast<int>(std::size(kFormFields));
  f.form.value = [&f](int i) { return field_value(f, kFormFields[i]); };
  f.form.accept = [&f](int i, const std::string& text) { return accept(f, i, text); };
  // A check set by the caller beforehand is kept; the index lookup is only the default.
  if (!f.check_id) f.check_id = [&f](const std::string& id) { return check_id(f, id); };
}

int edit_customer(const RunState& state, const RecordPosition& position, int mode, int field_count,
                  const FieldDescriptor* fields, char* image) {
  WindowPtr w =
      open_record_frame(position, state.screen_colour, 'C', mode == 1 ? 1 : 0, field_count, fields, image);
  if (!w) return 1;
  CustomerForm f;
  f.mode = mode;
  f.data_dir = state.data_dir;
  f.field_count = field_count;
  f.fields = fields;
  f.image = image;
  if (mode == 1) {
    // One character more than the key, for the terminating null that get_field writes; the string
    // is then cut to the real length. The ID is taken before the form runs, since accept
    // overwrites it in the image.
    std::string start_id(kCustomerKeyLength + 1, '\0');
    get_field("CUSTID", kCustomerKeyLength, start_id.data(), field_count, fields, image);
    start_id.resize(std::strlen(start_id.c_str()));
    f.start_id = start_id;
  }
  // The callback borrows the window; w owns it and, being declared before f, outlives it.
  Window* win = w.get();
  // A stored value is shown over the field's whole width.
  f.show = [win](const FormField& field, const std::string& stored) {
    // The blanks go first, so that a short value leaves nothing of a longer text typed there.
    put_text(win, field.row, field.col, std::string(static_cast<size_t>(field.width), ' ').c_str(), field.width);
    put_text(win, field.row, field.col, stored.c_str(), field.width);
  };
  customer_form(f);
  // Fields accepted before the operator left are already in the image, so a result of 1 doesn't
  // mean that the image is unchanged.
  if (run_form(f.form, win, show_help_line, [](const char* file) { run_help(file); }) != 0) return 1;
  refresh_window(win);
  return 0;
}
