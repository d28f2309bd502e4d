// Rating: carrier, zone and price look-up, the zone rules, the charges that
// parcel entry fills in as the operator goes, and the totals and costs
// worked out when a parcel is saved.
//
// Every rating table is opened by plain file name in the current directory
// for one look-up and closed again.  The carrier record is read into a
// buffer of 300 bytes, zone and price records into buffers of 36 bytes; a
// table whose records are longer counts as one that cannot be opened.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dbase/dbase.h"
#include "dbase/record_view.h"

struct Window;

constexpr size_t kCarrierRecordSize = 300;
constexpr size_t kZoneRecordSize = 36;
constexpr size_t kPriceRecordSize = 36;
// The carrier-module record is read into a record image of the usual size.
constexpr size_t kServicesRecordSize = 500;

// One record of a rating table read into a fixed buffer, with the table's
// field list.  A record that was not found is all blanks.
template <size_t N>
struct RatingRecord {
  // Every field takes at least one byte, so a record of N bytes has at most
  // N fields.
  static constexpr size_t kFields = N < kMaxFields ? N : kMaxFields;
  uint8_t field_count = 0;
  // Nonzero: the fields are a copy of the list of that number, which never
  // changes (a table read once, rating/table_cache.h), so that the next
  // record of the same table need not copy them again.  Whatever else sets
  // the fields sets it to 0.
  uint64_t list_id = 0;
  // With a list_id: the number of the record the image was read from, so
  // that what is worked out from a record can be kept by its number (and
  // checked against its bytes); 0 when not known.
  uint32_t record = 0;
  FieldDescriptor fields[kFields];
  char image[N];

  RatingRecord() { blank(); }
  // Takes the field list of the table the record comes from; false (and no
  // fields) when the list holds more fields than the record has room for.
  bool take_fields(const std::vector<FieldDescriptor>& list) {
    clear_fields();
    if (list.size() > kFields) return false;
    std::copy(list.begin(), list.end(), fields);
    field_count = static_cast<uint8_t>(list.size());
    return true;
  }
  // The same for the unchanging list numbered `id`: nothing is copied when
  // the record holds it already.
  bool take_fields(const std::vector<FieldDescriptor>& list, uint64_t id) {
    if (id != 0 && list_id == id) return true;
    if (!take_fields(list)) return false;
    list_id = id;
    return true;
  }
  void clear_fields() {
    field_count = 0;
    list_id = 0;
  }
  void blank() {
    for (char& c : image) c = ' ';
    record = 0;
  }
  // The record read by field name.
  RecordView view() const { return RecordView(field_count, fields, image); }
  // The record and the fields it has, without the unused rest of the list.
  void copy_from(const RatingRecord& other) {
    if (other.list_id == 0 || other.list_id != list_id)
      std::copy(other.fields, other.fields + other.field_count, fields);
    field_count = other.field_count;
    list_id = other.list_id;
    std::copy(std::begin(other.image), std::end(other.image), image);
  }
  // True when the first n bytes of the record are blanks: the record was not
  // found (or holds nothing worth rating with).
  bool blank_start(size_t n) const {
    for (size_t i = 0; i < n && i < N; ++i)
      if (image[i] != ' ') return false;
    return true;
  }
};

using CarrierRecord = RatingRecord<kCarrierRecordSize>;
using ZoneRecord = RatingRecord<kZoneRecordSize>;
using PriceRecord = RatingRecord<kPriceRecordSize>;
using ServicesRecord = RatingRecord<kServicesRecordSize>;

// The outcome of one keyed look-up in a rating table.
enum class Lookup { found, not_found, no_table, no_index };

// The rating tables, for the messages each look-up gives.
enum class RatingTable { zip_carrier, carrier, zip_zone, zone, price };

// The message of a look-up that did not find its record ("Cannot Open Zone
// File", "Zone Not Found" ...); nullptr for a found record and for a ZIP
// prefix missing from VOKZC, which is no error (the default carrier applies).
const char* lookup_message(RatingTable table, Lookup result);

// Keyed look-ups.  `code` is the carrier code (3 characters), `key` the
// ZIP code and zone as the parcel holds them (the ZIP's first three
// characters are the key; the zone is right-justified in 4).  The record is
// blanked first and stays blank unless found.
using ZipCarrierRecord = RatingRecord<kZoneRecordSize>;
Lookup find_zip_carrier(const char* zip, ZipCarrierRecord* out);
Lookup find_carrier(const char* code, CarrierRecord* out);
Lookup find_zip_zone(const char* code, const char* zip, ZoneRecord* out);
Lookup find_zone(const char* code, const char* zone, ZoneRecord* out);
Lookup find_price(const char* code, const char* zone, int weight, PriceRecord* out);
// Record 1 of the carrier's module table code + MCM.DBF: found, not_found
// when the table does not exist, no_table when it cannot be read.
Lookup find_services(const char* code, ServicesRecord* out);

// Text of a field of a rating record (leading and trailing blanks off, at
// most `width` characters) and its number.
template <size_t N>
std::string record_text(const RatingRecord<N>& r, const char* name, int width) {
  return r.view().text(name, static_cast<size_t>(std::max(width, 1)));
}
template <size_t N>
double record_number(const RatingRecord<N>& r, const char* name) {
  return r.view().number(name);
}

// The rules of a zone record.
struct ZoneRules {
  bool intrastate_prices = false;  // INTRASTATE "Y"
  int max_intra = 0;
  int max_inter = 0;
  double max_value = 0;            // read, no check depends on it
  int oversize_weight = 0;
  bool dv_ok = false, ct_ok = false, aod_ok = false, cod_ok = false;
};
ZoneRules zone_rules(const ZoneRecord& zone);

// The weight a parcel is priced at: its billable weight, or the zone's
// oversize weight for an oversize parcel below it.
int priced_weight(int weight, bool oversize, const ZoneRules& rules);

// The 7-character key of a price record: the zone right-justified in 4 and
// the weight right-justified in 3.
std::string price_key(const char* zone, int weight);
// The same key written to `key` (room for 15 characters); its length.
size_t price_key_into(const char* zone, int weight, char* key);

// Amount text: the shortest decimal text of at most `digits` significant
// digits (12.5 for twelve fifty); "0" for amounts too small to show.
std::string amount_text(double value, int digits = 6);
// The same text in a buffer of its own, for writing without a string.
struct AmountText {
  char text[400];  // NUL-terminated; the widest double in fixed notation fits
  size_t length = 0;
};
AmountText amount_chars(double value, int digits = 6);
// Whether an amount, written as amount_text writes it, fits the numeric
// field `name` of a field list (true when the list has no such field).
bool amount_fits(double value, const char* name, int field_count, const FieldDescriptor* fields);

// The declared-value charge: rate times the started hundreds of dollars of
// value above the first hundred, written with two decimals right-aligned in
// 6 characters into `value` (which must hold 7 bytes) in place of the value.
void dv_charge(const char* rate, char* value);

// Where rating reads its records.  The plain form opens the tables for
// each parcel; the audit answers from tables read once (rating/table_cache.h).
// Each look-up blanks the record it is given before filling it.
struct RatingLookups {
  std::function<Lookup(const char* zip, ZipCarrierRecord*)> zip_carrier;
  std::function<Lookup(const char* code, const char* zip, ZoneRecord*)> zip_zone;
  std::function<Lookup(const char* code, CarrierRecord*)> carrier;
  std::function<Lookup(const char* code, const char* zone, ZoneRecord*)> zone;
  std::function<Lookup(const char* code, const char* zone, int weight, PriceRecord*)> price;
  // found, not_found (no module table: no extra services) or no_table.
  std::function<Lookup(const char* code, ServicesRecord*)> services;
};
// The look-ups in the files of the current directory.
const RatingLookups& file_lookups();

// Writes T_CHARGES, COST, DV_COST, CT_COST, AOD_COST, COD_COST and T_COST
// of a parcel from its charges and the carrier's tables (through rate(),
// rating/rate.h).  A carrier, zone or price that cannot be read, and a
// weight over the zone's limit, give 0.00 in all seven.  No messages.
void rate_parcel(int field_count, const FieldDescriptor* fields, char* image);
void rate_parcel_with(const RatingLookups& lookups, int field_count,
                      const FieldDescriptor* fields, char* image);

// Adds the costs of the carrier-module services chosen for the parcel to its
// COST; nothing when the carrier has no module table or it cannot be read.
void add_service_costs(int field_count, const FieldDescriptor* fields, char* image);

// Zone entry.  A zone marker is the residential and GroundTrac prefix "R",
// "T" or "RT" that the form puts in front of a one-digit zone.

// The marker a parcel's ZONE holds ("R", "T" or "RT" in any case, nothing
// else), upper-cased; empty when the zone holds anything else.
std::string zone_marker_of(const char* zone);
// The zone proposal after the marker: a letter marker before a proposal of
// one digit 2 to 8 (R5, T5, RT5), else the proposal unchanged; any other
// non-blank marker (a customer's preferred zone) replaces the proposal.
std::string apply_zone_marker(const std::string& marker, const std::string& proposal);
// The zone the operator's answer in the zone field stands for.  `key` is the
// field editor's result (0 for a typed text, else the key code), `typed` the
// text, `proposal` the zone proposed.  Returns 0 with the zone in `zone`
// (right-justified in 4, upper case), or 1 when the field is asked again.
int zone_shortcut(int key, const char* typed, const char* proposal, std::string* zone);

// The amount choices offered for a COD parcel.
enum AmountChoice { kAmountShown = 0, kShippingAmount = 1, kHandlingAmount = 2, kAllAmount = 3 };
// The new COD amount of a choice: the amount, plus the running total (1, 3),
// plus the carrier's handling amount CHRG_SPEC (2, 3).
double cod_amount_choice(int choice, double amount, double running_total, double handling);
