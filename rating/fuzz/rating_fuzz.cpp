// Fuzzes the rating core with damaged rating tables: the carrier, ZIP-to-
// zone, zone, price and carrier-module records a look-up returns hold bytes
// of the input in place of their fields, and the parcel rated holds damaged
// fields too.  Rating must not crash, and what rate_parcel stores must not
// depend on what the seven fields it writes held before.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rating/rate.h"
#include "rating/rating.h"

namespace {

// A field list from "NAME:T:W[:D]" entries.
std::vector<FieldDescriptor> fields_of(std::initializer_list<const char*> specs) {
  std::vector<FieldDescriptor> out;
  for (const char* spec : specs) {
    FieldDescriptor f;
    const std::string s = spec;
    const size_t a = s.find(':'), b = s.find(':', a + 1), c = s.find(':', b + 1);
    std::strncpy(f.name, s.substr(0, a).c_str(), 10);
    f.type = s[a + 1];
    f.width = static_cast<uint8_t>(std::stoi(s.substr(b + 1, c - b - 1)));
    f.decimals = c == std::string::npos ? 0 : static_cast<uint8_t>(std::stoi(s.substr(c + 1)));
    out.push_back(f);
  }
  return out;
}

const std::vector<FieldDescriptor>& carrier_fields() {
  static const auto f = fields_of(
      {"SHIPPED:C:3", "SNUMBER:C:10", "SNAME:C:32", "SADDRESS:C:32", "SCITY:C:22", "SSTATE:C:2", "SZIP:C:10",
       "VALUE:N:5", "DV_CHARGE:N:6:2", "DV_COST:N:6:2", "CALLTAG:C:1", "CT_CHARGE:N:6:2", "CT_COST:N:6:2", "AOD:C:1",
       "AOD_CHARGE:N:6:2", "AOD_COST:N:6:2", "COD_AMOUNT:N:8:2", "COD_CHARGE:N:6:2", "COD_COST:N:6:2",
       "CHRG_SPEC:N:6:2", "COD_PRT:C:1", "STD_PRT:C:1", "CUSTOM_PRT:C:1", "OTHER_PRT:C:1", "AUTO_COD:C:1",
       "AUTO_STD:C:1", "AUTO_CUST:C:1", "AUTO_OTHER:C:1"});
  return f;
}
const std::vector<FieldDescriptor>& zone_fields() {
  static const auto f = fields_of({"ZONE:C:4", "INTRASTATE:C:1", "MAXINTRA:N:3", "MAXINTER:N:3", "MAXVALUE:N:9",
                                   "OVERSIZEWT:N:3", "DV_OK:C:1", "CT_OK:C:1", "AOD_OK:C:1", "COD_OK:C:1"});
  return f;
}
const std::vector<FieldDescriptor>& zip_zone_fields() {
  static const auto f = fields_of({"ZIP_PREFIX:C:3", "ZONE:C:4"});
  return f;
}
const std::vector<FieldDescriptor>& price_fields() {
  static const auto f =
      fields_of({"ZONE:C:4", "WEIGHT:N:3", "PRICE:N:6:2", "IPRICE:N:6:2", "COST:N:6:2", "ICOST:N:6:2"});
  return f;
}
const std::vector<FieldDescriptor>& module_fields() {
  static const auto f = fields_of(
      {"SRV1_USED:C:1", "SRV1_NAME:C:10", "SRV1_CHRG:N:6:2", "SRV1_COST:N:6:2", "SRV1_DEF:C:1", "SRV2_USED:C:1",
       "SRV2_NAME:C:10", "SRV2_CHRG:N:6:2", "SRV2_COST:N:6:2", "SRV2_DEF:C:1", "SRV3_USED:C:1", "SRV3_NAME:C:10",
       "SRV3_CHRG:N:6:2", "SRV3_COST:N:6:2", "SRV3_DEF:C:1", "SRV4_USED:C:1", "SRV4_NAME:C:10", "SRV4_CHRG:N:6:2",
       "SRV4_COST:N:6:2", "SRV4_DEF:C:1", "CHRG_USED:C:1", "CHRG_NAME:C:10", "CHRG_DEF:N:6:2", "FD1_USED:C:1",
       "FD1_NAME:C:10", "FD1_SIZE:N:2", "FD1_DEF:C:20", "FD2_USED:C:1", "FD2_NAME:C:10", "FD2_SIZE:N:2",
       "FD2_DEF:C:20"});
  return f;
}
// The fields of a parcel (the today and history tables).
const std::vector<FieldDescriptor>& parcel_fields() {
  static const auto f = fields_of(
      {"INVOICE:C:13", "DEPARTMENT:C:8", "CUSTID:C:12", "NAME:C:30", "LINE_2:C:30", "ADDRESS:C:30",
       "ADDRESS_2:C:30", "CITY:C:20", "STATE:C:2", "ZIP:C:10", "SP_NOTE:C:30", "WEIGHT:N:3", "ACTUAL_WT:C:6",
       "OVERSIZE:C:1", "SHIPPED:C:3", "ZONE:C:4", "CHARGES:N:6:2", "VALUE:N:5", "DV_CHARGE:N:6:2", "CALLTAG:C:1",
       "CT_CHARGE:N:6:2", "AOD:C:1", "AOD_CHARGE:N:6:2", "COD_AMOUNT:N:8:2", "COD_TYPE:C:1", "COD_CHARGE:N:6:2",
       "TRACKER:C:20", "COD_PRT:C:1", "STD_PRT:C:1", "CUSTOM_PRT:C:1", "OTHER_PRT:C:1", "MANIF_DATE:D:8",
       "MANIF_NUM:C:9", "CT_RECEIVE:C:1", "AOD_RECEIV:C:1", "COD_PAID:C:1", "T_CHARGES:N:8:2", "COST:N:6:2",
       "DV_COST:N:6:2", "CT_COST:N:6:2", "AOD_COST:N:6:2", "COD_COST:N:6:2", "T_COST:N:8:2", "MCM_SERV1:C:1",
       "MCM_SERV2:C:1", "MCM_SERV3:C:1", "MCM_SERV4:C:1", "MCM_CHARGE:N:6:2", "MCM_FIELD1:C:20",
       "MCM_FIELD2:C:20"});
  return f;
}
constexpr size_t kImageSize = 500;

size_t length_of(const std::vector<FieldDescriptor>& fields) {
  size_t n = 0;
  for (const FieldDescriptor& f : fields) n += f.width;
  return n;
}

// The input, read from the front; blanks once it runs out.
struct Input {
  const uint8_t* data;
  size_t size, at = 0;
  unsigned byte() { return at < size ? data[at++] : ' '; }
  // Bytes for a record: most of the time plausible digits, blanks and
  // letters, now and then any byte.
  void fill(char* out, size_t n) {
    static const char kPlausible[] = " 0123456789.-YNRT";
    const unsigned mode = byte();
    for (size_t i = 0; i < n; ++i) {
      const unsigned b = byte();
      out[i] = mode & 1 ? static_cast<char>(b) : kPlausible[b % (sizeof kPlausible - 1)];
    }
  }
};

// What a look-up answers: found with the record filled from the input,
// not found (blank), or a table that cannot be read.
template <size_t N>
Lookup answer(Input& in, const std::vector<FieldDescriptor>& fields, RatingRecord<N>* out) {
  out->blank();
  out->take_fields(fields);
  const unsigned how = in.byte() % 8;
  if (how == 0) return Lookup::not_found;
  if (how == 1) return Lookup::no_table;
  in.fill(out->image, std::min(N, length_of(fields)));
  return Lookup::found;
}

const char* const kRated[] = {"T_CHARGES", "COST", "DV_COST", "CT_COST", "AOD_COST", "COD_COST", "T_COST"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The look-ups answer from their own copy of the input, so that each of
  // the two rates below sees the same tables.
  const auto lookups_from = [&](Input& in) {
    RatingLookups l;
    l.zip_carrier = [&in](const char*, ZipCarrierRecord* r) { return answer(in, zip_zone_fields(), r); };
    l.zip_zone = [&in](const char*, const char*, ZoneRecord* r) { return answer(in, zip_zone_fields(), r); };
    l.carrier = [&in](const char*, CarrierRecord* r) { return answer(in, carrier_fields(), r); };
    l.zone = [&in](const char*, const char*, ZoneRecord* r) { return answer(in, zone_fields(), r); };
    l.price = [&in](const char*, const char*, int, PriceRecord* r) { return answer(in, price_fields(), r); };
    l.services = [&in](const char*, ServicesRecord* r) { return answer(in, module_fields(), r); };
    return l;
  };
  const std::vector<FieldDescriptor>& pf = parcel_fields();
  const int count = static_cast<int>(pf.size());

  // The parcel: its fields from the front of the input.
  Input front{data, size};
  std::string parcel(kImageSize, ' ');
  front.fill(parcel.data(), length_of(pf));
  const size_t tables = front.at;

  // The rating core on its own.
  {
    Input in{data + tables, size - tables};
    RatingLookups l = lookups_from(in);
    ParcelInput p;
    p.carrier = std::string(1, static_cast<char>(in.byte())) + "PS";
    p.zone = std::string(1, static_cast<char>(in.byte()));
    p.propose_zone = in.byte() & 1;
    p.zip = "10001";
    p.state = "PA";
    p.weight = static_cast<int>(in.byte()) - 16;
    p.oversize = in.byte() & 1;
    RatingWork work;
    const RateResult& r = rate(l, p, work);
    rate_message(r, true);
  }

  // rate_parcel twice on the same parcel and tables, once with its rated
  // fields blank and once holding other amounts: the result is the same.
  std::string first = parcel, second = parcel;
  for (const char* name : kRated) {
    put_field(name, 'l', "0.00", count, pf.data(), first.data());
    put_field(name, 'l', "1.11", count, pf.data(), second.data());
  }
  for (std::string* image : {&first, &second}) {
    Input in{data + tables, size - tables};
    RatingLookups l = lookups_from(in);
    RatingWork work;
    rate_parcel_with(l, work, count, pf.data(), image->data());
    double billed = 0;
    Input again{data + tables, size - tables};
    RatingLookups l2 = lookups_from(again);
    entry_charges_with(l2, work, count, pf.data(), image->data(), &billed);
  }
  for (const char* name : kRated) {
    char a[32] = "", b[32] = "";
    get_field(name, 20, a, count, pf.data(), first.data());
    get_field(name, 20, b, count, pf.data(), second.data());
    if (std::strcmp(a, b) != 0) std::abort();
  }
  return 0;
}
