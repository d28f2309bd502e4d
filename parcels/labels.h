// The labels of a stored parcel: which were printed, whether a change
// alters what they show, and the run of their report scripts, for the
// today table and for reprints from the history.
#pragma once

#include <cstdint>
#include <string>

#include "dbase/dbase.h"
#include "parcels/records.h"

// The four labels of a parcel: its print field, the carrier's automatic
// print flag for it and its place among the label flags; the COD tag
// first.
struct LabelKind {
  const char* print_field;  // COD_PRT, STD_PRT, CUSTOM_PRT, OTHER_PRT
  const char* automatic;    // AUTO_COD, AUTO_STD, AUTO_CUST, AUTO_OTHER
  char LabelFlags::*label;
};
inline constexpr LabelKind kLabelKinds[] = {
    {"COD_PRT", "AUTO_COD", &LabelFlags::cod_tag},
    {"STD_PRT", "AUTO_STD", &LabelFlags::standard},
    {"CUSTOM_PRT", "AUTO_CUST", &LabelFlags::custom},
    {"OTHER_PRT", "AUTO_OTHER", &LabelFlags::other},
};

// A label prints by itself right after its parcel is saved when its print
// flag is 'Y' and its carrier prints that label automatically ('Y').
bool prints_when_saved(char print_flag, char automatic);

// The carrier's automatic print flags as label flags; all 'N' for a
// carrier that cannot be read.  The carrier table is read from the
// current directory, as every carrier look-up.
LabelFlags automatic_labels(const std::string& carrier);

// The labels of a parcel that were printed.  A print flag of "P" says the
// label was printed; a "Y" was printed only when its carrier prints that
// label by itself at the save (`automatic`), since nothing marks a label
// printed from the Print menu.  The COD tag counts only for a parcel with
// a COD amount, as only then is it printed.  `print_flags` holds the first
// character of each print field ('\0' for a blank one).
LabelFlags printed_labels(const LabelFlags& print_flags, const LabelFlags& automatic, bool cod);
// The same read from a parcel's record, with its carrier's automatic
// flags looked up.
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
