// The parcel entry form: adds a parcel to the today table or changes one.
// Every accepted field goes into the record image at once; carrier, zone,
// price and the service charges are looked up on the way.  The caller
// stores the record image and rates it when the form ends.
#pragma once

#include "dbase/dbase.h"
#include "parcels/records.h"
#include "platform/window_lib.h"

constexpr int kFormAdd = 0;
constexpr int kFormChange = 1;

// 0 when the form was completed (past the last field, or a save-and-exit
// key), 1 when it was left with Escape or stopped by a failure.  `state` is
// the run's: settings, record position, continuous entry, label flags, the
// last parcel and invoice.
int enter_parcel(RunState& state, int add_change, int field_count, const FieldDescriptor* fields, char* image);
// The invoice of a new parcel asked again, every other field as the form
// left it (another desk stored the invoice first): 0 when a new invoice
// was accepted, 1 when the operator left with Escape.
int ask_invoice_again(RunState& state, int field_count, const FieldDescriptor* fields, char* image);

// Results of enter_name_address.
constexpr int kNameAddressDone = 0;
constexpr int kNameAddressBack = 1;  // Back from the first line
constexpr int kNameAddressLeft = 2;  // Escape

// Edits the five name and address lines, from the first line or (start_last
// 1) from the city.
int enter_name_address(int start_last, Window* w, int field_count, const FieldDescriptor* fields,
                       char* image);

// Writes the invoice, carrier, consignee, COD amount, customer ID and notes
// at their places on the today screen.
void show_entry_fields(Window* w, const char* invoice, int field_count,
                       const FieldDescriptor* fields, const char* image);
