// Record layouts and the run state of `vok`.
#include "parcels/records.h"


// Looks up layout fields by name, copies consignee values out of a record image, and works out
// continuous-entry and invoice-replacement states. An unknown field name gives 0 or an empty
// string, not an error. The entry functions change nothing themselves, so a caller must store what
// next_entry returns.
DataPaths run_data_paths(const RunState& state) { return data_paths_in(state.data_dir); }

int layout_width(std::span<const RecordField> layout, std::string_view name) {
  for (const RecordField& f : layout)
    if (name == f.name) return f.width;
  return 0;
}

const std::string& LastParcel::value(std::string_view name) const {
  // Static because a reference to it is returned and must outlive the call.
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
  // The widest field in LastParcel::fields is 30, which leaves room for the terminator; a wider
  // field needs a larger buffer.
  char value[32];
  for (size_t i = 0; i < std::size(LastParcel::fields); ++i) {
    const RecordField& f = LastParcel::fields[i];
    get_field(f.name, f.width, value, field_count, fields, image);
    last.values[i] = value;
  }
}

// An event that does not fit the state leaves it unchanged. A missing invoice runs weight_find,
// weight_add on not_found, then weight_find again on add_done.
Entry next_entry(Entry state, EntryEvent event) {
  switch (event) {
    case EntryEvent::start_weight: return state == Entry::none ? Entry::weight_find : state;
    case EntryEvent::start_zip: return state == Entry::none ? Entry::zip : state;
    case EntryEvent::start_regular: return state == Entry::none ? Entry::regular : state;
    case EntryEvent::found: return state == Entry::weight_find ? Entry::weight_change : state;
    case EntryEvent::not_found: return state == Entry::weight_find ? Entry::weight_add : state;
    case EntryEvent::add_done: return state == Entry::weight_add ? Entry::weight_find : state;
    case EntryEvent::change_done: return state == Entry::weight_change ? Entry::weight_find : state;
    // Dropping a weight_add form ends weight entry too, while add_done returns to the find.
    case EntryEvent::add_dropped: return entry_adds(state) ? Entry::none : state;
    case EntryEvent::find_left: return state == Entry::weight_find ? Entry::none : state;
    case EntryEvent::end: return Entry::none;
  }
  return state;
}

bool entry_adds(Entry state) {
  return state == Entry::regular || state == Entry::zip || state == Entry::weight_add;
}

bool weight_entry(Entry state) {
  return state == Entry::weight_find || state == Entry::weight_change || state == Entry::weight_add;
}

bool replaced_by(const RunState& state, int32_t candidate, int32_t current) {
  // Each step goes back one change; a record changed back and forth makes a
  // loop, so the walk is bounded by the number of changes.
  int32_t at = current;
  for (size_t step = 0; step < state.replaced_records.size(); ++step) {
    int32_t before = 0;
    // Searched newest first, so the latest replacement counts. With {1,2} and {2,3}, current 3
    // steps to 2, then 1, so candidate 1 is true.
    for (auto it = state.replaced_records.rbegin(); it != state.replaced_records.rend(); ++it)
      if (it->second == at) {
        before = it->first;
        break;
      }
    // Record number 0 means none, so it marks the end of the chain.
    if (before == 0) return false;
    if (before == candidate) return true;
    at = before;
  }
  return false;
}
