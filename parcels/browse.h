// Find and browse: the record screen behind "Find" in the three modes.
// The operator walks the working table in key order, searches by a key
// and, in the history, by shipping date, ZIP code or consignee name, voids
// and restores history records and marks their receipts.
#pragma once

#include <string>
#include <string_view>

#include "dbase/dbase.h"
#include "parcels/records.h"

// Browses the table of `mode` (T, H or C, either case) on the caller's
// record image and field list.  The record last shown is left in the image
// and in `position`; the run's continuous entry may have moved on.  1 when
// the operator left with F2 (the record shown is chosen), else 0.
int browse_records(RunState& state, RecordPosition& position, char mode, int field_count,
                   const FieldDescriptor* fields, char* image);

// The shipping date a typed text stands for, as YYYYMMDD: "." and "/" count
// as "-", a one-digit month and day get a leading zero and a two-digit year
// is taken as 19YY; the characters are then taken from their fixed places
// of MM-DD-YYYY whatever was typed.
std::string shipping_date_text(std::string_view typed);
