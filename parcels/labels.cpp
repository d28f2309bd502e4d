// The labels of a stored parcel.
#include "parcels/labels.h"

#include <cstring>

#include "dbase/number.h"
#include "report/report.h"

namespace {

std::string field_text(const char* name, int width, int field_count, const FieldDescriptor* fields,
                       const char* image) {
  char out[64] = "";
  get_field(name, width, out, field_count, fields, image);
  return out;
}

char printed(const char* name, int field_count, const FieldDescriptor* fields, const char* image) {
  const std::string flag = field_text(name, 1, field_count, fields, image);
  return flag == "Y" || flag == "P" ? 'Y' : 'N';
}

}  // namespace

LabelFlags printed_labels(int field_count, const FieldDescriptor* fields, const char* image) {
  LabelFlags f;
  f.standard = printed("STD_PRT", field_count, fields, image);
  f.custom = printed("CUSTOM_PRT", field_count, fields, image);
  f.other = printed("OTHER_PRT", field_count, fields, image);
  const bool cod = read_number(field_text("COD_AMOUNT", 8, field_count, fields, image)).value > 0;
  f.cod_tag = cod ? printed("COD_PRT", field_count, fields, image) : 'N';
  return f;
}

bool label_fields_differ(int field_count, const FieldDescriptor* fields, const char* before,
                         const char* after) {
  static const char* const kShown[] = {"NAME", "LINE_2", "ADDRESS", "ADDRESS_2", "CITY",
                                       "STATE", "ZIP", "WEIGHT", "SHIPPED", "ZONE",
                                       "COD_AMOUNT", "TRACKER"};
  for (const char* name : kShown)
    if (field_text(name, 40, field_count, fields, before) != field_text(name, 40, field_count, fields, after))
      return true;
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
