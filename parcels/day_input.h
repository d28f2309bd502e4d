// The day-input record VOKDAY.IN that another program leaves for vok: one
// shipment's consignee and order data at fixed byte offsets.
#pragma once

#include "dbase/dbase.h"

constexpr int kDayInputRecordSize = 228;

// Stores the fields of the first record of VOKDAY.IN (current directory)
// into the parcel's record image.  A missing, read-only or unreadable file
// changes nothing; fields beyond the end of a short file are stored empty.
void import_day_input(int field_count, const FieldDescriptor* fields, char* image);
