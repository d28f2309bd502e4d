// The customer form: adds a customer to VOKC.DBF or changes one, field by
// field, writing every accepted value into the caller's record image.
#pragma once

#include <functional>
#include <string>

#include "dbase/dbase.h"
#include "parcels/records.h"
#include "screen/form.h"

// Runs the form in add (mode 0) or change (mode 1) mode.  0 after the last
// field was accepted; 1 when the operator left with Escape or a file step
// failed.  The values accepted so far are in the image either way.  A
// customer ID must be unique; a changed ID voids the record stored under
// the old one, so the caller stores the record anew under the new ID.
// The title shows `position`; the run gives the data directory and the
// screen colour.
int edit_customer(const RunState& state, const RecordPosition& position, int mode, int field_count,
                  const FieldDescriptor* fields, char* image);

// The form as a table of fields with its hooks, without a display, for
// edit_customer and for tests that drive it with form_key.
enum class CustomerIdCheck { Accepted, AskAgain, Failed };
struct CustomerForm {
  int mode = 0;  // 0 add, 1 change
  int field_count = 0;
  const FieldDescriptor* fields = nullptr;
  char* image = nullptr;
  std::string start_id;  // change mode: the ID the record is stored under
  std::string data_dir;  // where VOKC.NDX lies, for the check of an ID
  // Decides about an ID before it is stored; customer_form puts in the
  // check of VOKC.NDX with its messages when none is given.
  std::function<CustomerIdCheck(const std::string& id)> check_id;
  // Shows a stored field (nothing when empty).
  std::function<void(const FormField& field, const std::string& stored)> show;
  FormState form;
};
// Sets up the form's table and hooks; `f` must stay where it is while the
// form runs.
void customer_form(CustomerForm& f);
