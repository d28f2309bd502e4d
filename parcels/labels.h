// The labels of a stored parcel: which were printed, whether a change
// alters what they show, and the run of their report scripts, for the
// today table and for reprints from the history.
#pragma once

#include <cstdint>
#include <string>

#include "dbase/dbase.h"
#include "parcels/records.h"

// The labels the record says were asked for or printed: a flag 'Y' where
// its print field (STD_PRT, CUSTOM_PRT, OTHER_PRT, COD_PRT) holds "Y" or
// "P"; the COD tag only for a parcel with a COD amount.
LabelFlags printed_labels(int field_count, const FieldDescriptor* fields, const char* image);

// True when the two images of one parcel differ in a field its labels show:
// the consignee, weight, carrier, zone, COD amount or tracker.
bool label_fields_differ(int field_count, const FieldDescriptor* fields, const char* before,
                         const char* after);

// Runs the label scripts ("STANDARD.", "CUSTOM.", "OTHER.", "CODTAG." plus
// the carrier code) that the flags ask for, or the one `choice` of the
// Print menu names (0 to 3, -1 none), against record `record`.  A
// `data_table` that is not empty is the table the scripts read in place of
// the one they name (the history, for a reprint).  True when the output of
// one of them could not be handed to the printer.
bool run_label_scripts(const LabelFlags& flags, int choice, const std::string& carrier, bool cod,
                       int32_t record, const std::string& data_table = "");
