// Consignee fill-in during parcel entry.
#include "parcels/consignee.h"

#include <cstring>
#include <string>
#include <vector>

#include "dbase/table_face.h"
#include "parcels/browse.h"
#include "parcels/display.h"
#include "parcels/records.h"
#include "screen/screen.h"

namespace {

// The consignee lines every source supplies.
constexpr const char* kAddressFields[] = {"NAME", "LINE_2", "ADDRESS", "ADDRESS_2",
                                          "CITY", "STATE",  "ZIP"};

// Widths come from the parcel layout, also when the field is read from a customer or history
// record.
int width_of(const char* name) { return layout_width(ParcelRecord::fields, name); }

// Writes one value to both the parcel image and the form, so the two stay in step.
void store_shown(Window* w, const char* name, const std::string& value, int field_count,
                 const FieldDescriptor* fields, char* image) {
  put_field(name, 'l', value.c_str(), field_count, fields, image);
  show_entry_text(w, name, value.c_str());
}

// A source record read with its own field list.
struct SourceRecord {
  // The source table has its own field list, so its image must be read with this list and not with
  // the parcel's.
  FieldList fields;
  std::vector<char> image;
  std::string text(const char* name) const {
    // Must hold the widest field asked for plus the terminating null. Trailing blanks are trimmed
    // below, so a blank field comes back as an empty string.
    char out[64] = "";
    get_field(name, width_of(name), out, fields, image.data());
    std::string s = out;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

// Copies the address lines from either source. The preferred carrier and zone, the department, the
// note and the COD type come from a customer record only; for a history record preferred keeps
// what it held.
void copy_consignee(ConsigneeSource source, const SourceRecord& from, Window* w, int field_count,
                    const FieldDescriptor* fields, char* image, PreferredRating* preferred) {
  for (const char* name : kAddressFields) store_shown(w, name, from.text(name), field_count, fields, image);
  if (source == ConsigneeSource::customer) {
    preferred->zone = from.text("ZONE");
    preferred->carrier = from.text("SHIPPED");
    char department[16] = "";
    get_field("DEPARTMENT", 8, department, field_count, fields, image);
    // The department is read from the parcel's own image first, so one already entered there is
    // kept and the customer's only fills an empty one.
    if (department[0] == '\0') store_shown(w, "DEPARTMENT", from.text("DEPARTMENT"), field_count, fields, image);
    store_shown(w, "SP_NOTE", from.text("SP_NOTE"), field_count, fields, image);
    store_shown(w, "COD_TYPE", from.text("COD_TYPE"), field_count, fields, image);
  }
  if (w != nullptr) {
    win_move(w, kConsigneeMarkAt.row, kConsigneeMarkAt.col);
    // Both marks are ten characters long; the blank after <HISTORY> overwrites the last character
    // of an earlier <CUSTOMER>.
    win_addstr(w, source == ConsigneeSource::customer ? "<CUSTOMER>" : "<HISTORY> ");
  }
}

// The record indexed under the customer ID in one table; false when it is
// not there or the table or its index cannot be opened.
bool find_by_customer_id(const RunState& state, DeskRole role, const std::string& key, SourceRecord* out) {
  // The table and index live only for this call; the field list and record image are copied into
  // out, which the caller can use after they are gone.
  const DataPaths paths = run_data_paths(state);
  DeskOpen open;
  const int opened = role == DeskRole::history ? open_history(paths, HistoryOrder::customer, &open, kRecordImageSize)
                                               : open_customers(paths, &open, kRecordImageSize);
  if (opened != DESK_OK) return false;
  const DbTable& t = open.table;
  const DbIndex& x = open.index;
  int32_t record = 0;
  if (x.find(key.c_str(), &record) != DB_OK) return false;
  // From here on out is changed even if the read then fails, so its contents count only when the
  // result is true.
  out->fields = t.fields();
  out->image = t.blank_image();
  uint8_t deleted = 0;
  return t.read(static_cast<uint32_t>(record), out->image.data(), &deleted) == DB_OK;
}

}  // namespace

void copy_last_parcel(const LastParcel& last, int with_department, Window* w, int field_count,
                      const FieldDescriptor* fields, char* image) {
  // The values are matched to the field names by index alone, so both arrays must keep the same
  // order.
  for (size_t i = 0; i < std::size(LastParcel::fields); ++i) {
    const char* name = LastParcel::fields[i].name;
    const bool department = std::strcmp(name, "DEPARTMENT") == 0;
    if (department && !with_department) continue;
    const bool zone = std::strcmp(name, "ZONE") == 0;
    // ZONE is the one field stored with 'r'; the others use 'l'. The form is given the value as it
    // stands in both cases.
    put_field(name, zone ? 'r' : 'l', last.values[i].c_str(), field_count, fields, image);
    show_entry_text(w, name, last.values[i].c_str());
  }
}

ConsigneeSource look_up_customer(const RunState& state, const char* custid, Window* w, int field_count,
                                 const FieldDescriptor* fields, char* image,
                                 PreferredRating* preferred) {
  // strnlen stops at the key length, so custid needs no terminating null within those characters,
  // and anything typed beyond them is ignored.
  const std::string key = character_key(std::string_view(custid, strnlen(custid, kCustomerKeyLength)),
                                        kCustomerKeyLength);
  SourceRecord found;
  ConsigneeSource source = ConsigneeSource::none;
  // Customers take precedence: the history is searched only when the customer lookup fails.
  // Sharing found is fine because a successful second lookup replaces both its field list and its
  // image.
  if (find_by_customer_id(state, DeskRole::customers, key, &found))
    source = ConsigneeSource::customer;
  else if (find_by_customer_id(state, DeskRole::history, key, &found))
    source = ConsigneeSource::history;
  if (source != ConsigneeSource::none)
    copy_consignee(source, found, w, field_count, fields, image, preferred);
  return source;
}

bool pick_consignee(RunState& state, ConsigneeSource source, Window* w, int field_count,
                    const FieldDescriptor* fields, char* image, PreferredRating* preferred) {
  const bool history = source == ConsigneeSource::history;
  DbTable t;
  const std::string table =
      desk_table_path(run_data_paths(state), history ? DeskRole::history : DeskRole::customers);
  // Opened just to learn the field list and the record count, and closed again before the browse,
  // which is given the mode, the list and the image instead of this table.
  if (t.open_fit(table.c_str(), kRecordImageSize) != DB_OK) {
    message_box("Unable To Open Data");
    return false;
  }
  SourceRecord picked;
  picked.fields = t.fields();
  picked.image.assign(kRecordImageSize, ' ');
  const uint32_t count = t.count();
  t.close();

  int chosen = 0;
  // With an empty table the browse is skipped, chosen stays 0 and the caller gets false with the
  // parcel unchanged.
  if (count > 0) {
    // The browse walks a position of its own; the parcel's stays as it is.
    RecordPosition position{0, static_cast<int32_t>(count), false};
    side_box(20, " Press F2 to save. ");
    chosen = browse_records(state, position, history ? 'H' : 'C', picked.fields.size(), picked.fields.fields.data(),
                            picked.image.data());
    // The standard screen under the form clears the browse's menu and box;
    // the form draws its window over it again.
    refresh_window(win_stdscr);
  }
  if (chosen != 1) return false;
  const std::string custid = picked.text("CUSTID");
  // The customer ID is stored here because copy_consignee doesn't copy it; in a lookup by typed ID
  // the operator has already supplied it.
  store_shown(w, "CUSTID", custid, field_count, fields, image);
  copy_consignee(source, picked, w, field_count, fields, image, preferred);
  return true;
}
