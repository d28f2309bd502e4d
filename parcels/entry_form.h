// The parcel entry form: adds a parcel to the today table or changes one.
// Every accepted field goes into the record image at once; carrier, zone,
// price and the service charges are looked up on the way.  The caller
// stores the record image and rates it when the form ends.
#pragma once

#include <functional>

#include "dbase/dbase.h"
#include "parcels/records.h"
#include "platform/window_lib.h"
#include "screen/form.h"

constexpr int kFormAdd = 0;
constexpr int kFormChange = 1;

// 0 when the form was completed (past the last field, or a save-and-exit
// key), 1 when it was left with Escape or stopped by a failure.  `state` is
// the run's: settings, record position, continuous entry, label flags, the
// last parcel and invoice.
int enter_parcel(RunState& state, int add_change, int field_count, const FieldDescriptor* fields, char* image);
// The form as it runs in enter_parcel, for tests that drive it key by key
// with form_key: `drive` gets the form's table and state started at its
// first field, with the frame open (the hooks draw and raise boxes as the
// form does, so a display must be started).  Nothing is driven when the
// frame does not fit or the form ends before asking a field.
void with_entry_form(RunState& state, int add_change, int field_count, const FieldDescriptor* fields, char* image,
                     const std::function<void(FormState&)>& drive);
// The invoice of a new parcel asked again, every other field as the form
// left it (another desk stored the invoice first): 0 when a new invoice
// was accepted, 1 when the operator left with Escape.
int ask_invoice_again(RunState& state, int field_count, const FieldDescriptor* fields, char* image);

// Writes the invoice, carrier, consignee, COD amount, customer ID and notes
// at their places on the today screen.
void show_entry_fields(Window* w, const char* invoice, int field_count,
                       const FieldDescriptor* fields, const char* image);
