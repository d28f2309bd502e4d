// The labels of a stored parcel.
#include "parcels/labels.h"

#include <cstring>

#include "dbase/record_view.h"
#include "rating/rating.h"
#include "report/report.h"

// Decides which labels a parcel had or needs and runs the report scripts that print them. The
// decisions walk kLabelKinds, which ties each label's print field to the carrier's automatic flag
// and to a member of LabelFlags. From a record image, printed_labels reads the print flags, gets
// the carrier's flags through automatic_labels and combines the two by the rule of
// prints_when_saved. run_label_scripts takes flags or a menu choice and prints accordingly.
bool prints_when_saved(char print_flag, char automatic) { return print_flag == 'Y' && automatic == 'Y'; }

LabelFlags automatic_labels(const std::string& carrier) {
  LabelFlags automatic;
  CarrierRecord record;
  if (find_carrier(carrier.c_str(), &record) != Lookup::found) return automatic;
  for (const LabelKind& k : kLabelKinds)
    automatic.*k.label = record_text(record, k.automatic, 1) == "Y" ? 'Y' : 'N';
  return automatic;
}

LabelFlags printed_labels(const LabelFlags& print_flags, const LabelFlags& automatic, bool cod) {
  LabelFlags printed;
  for (const LabelKind& k : kLabelKinds) {
    const char flag = print_flags.*k.label;
    printed.*k.label = flag == 'P' || prints_when_saved(flag, automatic.*k.label) ? 'Y' : 'N';
  }
  // Overrides even a "P" in the COD print field when the parcel has no COD amount.
  if (!cod) printed.cod_tag = 'N';
  return printed;
}

LabelFlags printed_labels(int field_count, const FieldDescriptor* fields, const char* image) {
  const RecordView record(field_count, fields, image);
  LabelFlags print_flags;
  for (const LabelKind& k : kLabelKinds) print_flags.*k.label = record.text(k.print_field, 1).c_str()[0];
  return printed_labels(print_flags, automatic_labels(record.text("SHIPPED", 3)),
                        record.number("COD_AMOUNT") > 0);
}

bool label_fields_differ(int field_count, const FieldDescriptor* fields, const char* before,
                         const char* after) {
  static const char* const kShown[] = {"NAME", "LINE_2", "ADDRESS", "ADDRESS_2", "CITY",
                                       "STATE", "ZIP", "WEIGHT", "SHIPPED", "ZONE",
                                       "COD_AMOUNT", "TRACKER"};
  const RecordView was(field_count, fields, before), is(field_count, fields, after);
  for (const char* name : kShown)
    if (was.text(name) != is.text(name)) return true;
  return false;
}

bool run_label_scripts(const LabelFlags& flags, int choice, const std::string& carrier, bool cod,
                       int32_t record, const std::string& data_table) {
  const struct {
    const char* script;
    bool wanted;
  } scripts[] = {
      {"STANDARD.", choice == 0 || flags.standard == 'Y'},
      {"CUSTOM.", choice == 1 || flags.custom == 'Y'},
      {"OTHER.", choice == 2 || flags.other == 'Y'},
      {"CODTAG.", (choice == 3 || flags.cod_tag == 'Y') && cod},
  };
  ReportIo io = report_default_io();
  io.data_table = data_table;
  bool not_printed = false;
  for (const auto& sc : scripts) {
    if (!sc.wanted) continue;
    ReportOutcome outcome;
    // The carrier code becomes the extension of the script name: carrier ABC has its standard
    // label in STANDARD.ABC.
    run_report((sc.script + carrier).c_str(), record, io, &outcome);
    // A printer failure is noted and the loop goes on, so the remaining labels still get their
    // turn.
    not_printed = not_printed || outcome.printer_failed;
  }
  return not_printed;
}
