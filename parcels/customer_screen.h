// The customer form: adds a customer to VOKC.DBF or changes one, field by
// field, writing every accepted value into the caller's record image.
#pragma once

#include "dbase/dbase.h"

// Runs the form in add (mode 0) or change (mode 1) mode.  0 after the last
// field was accepted; 1 when the operator left with Escape or a file step
// failed.  The values accepted so far are in the image either way.  A
// customer ID must be unique; a changed ID voids the record stored under
// the old one, so the caller stores the record anew under the new ID.
int edit_customer(int mode, int field_count, const FieldDescriptor* fields, char* image);
