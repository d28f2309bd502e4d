// Filling in the consignee during parcel entry: from the previous parcel,
// from a customer or history record found by customer ID, or from one the
// operator picks in the browse.
#pragma once

#include <string>

#include "dbase/dbase.h"
#include "parcels/records.h"
#include "platform/window_lib.h"

// Copies the previous parcel's consignee, carrier and zone into the parcel
// and shows them; with_department 1 copies its department too.
void copy_last_parcel(const LastParcel& last, int with_department, Window* w, int field_count,
                      const FieldDescriptor* fields, char* image);

// Where a consignee came from.
enum class ConsigneeSource { none, customer, history };

// The carrier and zone a customer record prefers, for the rest of the form.
struct PreferredRating {
  std::string carrier, zone;
};

// Looks a typed customer ID up in the customers, then in the history, and
// copies the consignee of the record found.  Tables that cannot be opened
// count as not found.
ConsigneeSource look_up_customer(const RunState& state, const char* custid, Window* w, int field_count,
                                 const FieldDescriptor* fields, char* image,
                                 PreferredRating* preferred);

// Lets the operator pick a history (source history) or customer record in
// the browse and copies its customer ID and consignee.  True when a record
// was picked; false asks the customer ID again.
bool pick_consignee(RunState& state, ConsigneeSource source, Window* w, int field_count,
                    const FieldDescriptor* fields, char* image, PreferredRating* preferred);
