// Record layouts and the run state of `vok`.
#include "parcels/records.h"

// Fields are found by exact name in linear scans of the layout tables; remember_last_parcel fills
// the values that LastParcel::value reads back by the same index.
RunState run_state;

// No separator is added: "DATA\" and "VOK.DBF" give "DATA\VOK.DBF".
std::string data_file_path(const char* file) { return run_state.data_dir + file; }

int layout_width(std::span<const RecordField> layout, std::string_view name) {
  for (const RecordField& f : layout)
    if (name == f.name) return f.width;
  return 0;
}

const std::string& LastParcel::value(std::string_view name) const {
  // Static because the function returns a reference, which must outlive the call.
  static const std::string none;
  for (size_t i = 0; i < std::size(fields); ++i)
    if (name == fields[i].name) return values[i];
  return none;
}

bool any_label_requested(const LabelFlags& flags) {
  return flags.cod_tag == 'Y' || flags.standard == 'Y' || flags.custom == 'Y' ||
         flags.other == 'Y';
}

void remember_last_parcel(LastParcel& last, int field_count, const FieldDescriptor* fields,
                          const char* image) {
  // The widest of these fields has 30 characters, leaving room for the terminating null.
  char value[32];
  for (size_t i = 0; i < std::size(LastParcel::fields); ++i) {
    const RecordField& f = LastParcel::fields[i];
    get_field(f.name, f.width, value, field_count, fields, image);
    last.values[i] = value;
  }
}

void end_continuous_entry(RunState& state) {
  // wanted_invoice and last_parcel keep their values.
  state.weight_entry = state.zip_entry = state.regular_entry = false;
  state.entry_mode = kEntryNone;
}
