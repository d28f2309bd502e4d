// The labels of a stored parcel.
#include "parcels/labels.h"

#include <cstring>

#include "dbase/record_view.h"
#include "report/report.h"

namespace {

char printed(const RecordView& record, const char* name) {
  const std::string flag = record.text(name);
  return flag == "Y" || flag == "P" ? 'Y' : 'N';
}

}  // namespace

LabelFlags printed_labels(int field_count, const FieldDescriptor* fields, const char* image) {
  const RecordView record(field_count, fields, image);
  LabelFlags f;
  f.standard = printed(record, "STD_PRT");
  f.custom = printed(record, "CUSTOM_PRT");
  f.other = printed(record, "OTHER_PRT");
  f.cod_tag = record.number("COD_AMOUNT") > 0 ? printed(record, "COD_PRT") : 'N';
  return f;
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
    run_report((sc.script + carrier).c_str(), record, io, &outcome);
    not_printed = not_printed || outcome.printer_failed;
  }
  return not_printed;
}
