// The rating steps of parcel entry: carrier default and check, the zone
// proposal and check, the zone's rules with the price, the services screen
// and the automatic defaults, and the recomputation of one service charge.
//
// Each step reads and writes the parcel's record image by field name, shows
// what it stored in the entry form's window at the places of the today
// screen, and shows its failures in a message box.  The form keeps one
// RatingForm for its whole life.
#pragma once

#include <string>

#include "parcels/records.h"
#include "rating/rate.h"
#include "rating/rating.h"

struct RatingForm {
  int add_change = 0;  // 0 add, 1 change
  int field_count = 0;
  const FieldDescriptor* fields = nullptr;
  char* image = nullptr;  // the parcel's 500-byte record image
  Window* window = nullptr;  // the entry form's window; nullptr shows nothing

  LabelFlags* label_flags = nullptr;  // of the run: set from the carrier's automatic printing
  std::string default_carrier;    // D_CARRIER of the settings
  std::string preferred_carrier;  // of a customer record (consignee fill-in)
  std::string preferred_zone;

  CarrierRecord carrier;
  ZoneRecord zone;
  ZoneRules rules;
  RateResult rated;  // the parcel rated at its zone
  bool intrastate = false;
  bool no_weight = false;     // the billable weight is 0 or less
  double running_total = 0;   // the charges shown on the screen
};

// Fills a blank SHIPPED: the customer's preferred carrier, else the carrier
// VOKZC gives the ZIP's first three characters, else the settings' default.
// After a failure to open VOKZC, SHIPPED stays blank.  Shows SHIPPED.
void carrier_default(RatingForm& form);

// Looks SHIPPED up in VOKCAR, or the carrier the operator typed (SHIPPED is
// cleared until it is found).  0: found, stored and shown; 1: the carrier is
// missing and the carrier field must be asked.
int carrier_check(RatingForm& form, const char* typed = nullptr);

// The zone proposal for the zone field: the marker taken out of ZONE, the
// zone of the carrier's ZIP-to-zone table for a blank ZONE, the marker
// applied.  Writes the proposal at the zone's place.
std::string zone_proposal(RatingForm& form);

// Looks a zone (as zone_shortcut gave it) up in the carrier's zone table.
// 0: found, its rules read, ZONE stored and shown; 1: ask the zone again.
int zone_check(RatingForm& form, const std::string& zone);

// What parcel entry does after zone_charges.
enum ZoneStep { kZoneDone = 0, kBackToZone = 1, kBackToWeight = 2 };

// The zone's rules and limits ("Too Much Weight"), the price, the carrier's
// services screen and the automatic defaults and charges, after zone_check
// accepted a zone.
int zone_charges(RatingForm& form);

// The four service fields whose charges parcel entry recomputes.
enum class Service { value, calltag, aod, cod };

// Before a service field is asked: its charge comes off the running total
// and is set to 0.00.
void clear_service_charge(RatingForm& form, Service service);
// After a service field was accepted: its charge worked out again and added
// to the running total; for a COD amount also the COD print flag and label
// flag, and the "Amount" choice.  kChargeRefused (after a message, with the
// charge left at 0.00) when a declared value's charge is too large for its
// field: the value is asked again.
constexpr int kChargeRefused = 1;
int service_charge(RatingForm& form, Service service);

// After a print flag field (COD_PRT, STD_PRT, CUSTOM_PRT or OTHER_PRT) was
// accepted: its label flag is "N", or the carrier's automatic-print flag
// when the print flag is "Y".
void print_flag_accepted(RatingForm& form, const char* print_field);

// Shows the running total at its place.
void show_running_total(const RatingForm& form);
