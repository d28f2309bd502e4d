// Invoice and tracking numbers of parcel entry: the generated invoice
// number, the uniqueness check of a new invoice with its "?" numbering of
// the packages of one shipment, the void of the old record when an invoice
// is changed, and the short form of RPS tracking numbers.
#pragma once

#include <cstdint>
#include <string>

#include "dbase/dbase.h"
#include "platform/dos.h"
#include "parcels/records.h"
#include "platform/window_lib.h"

constexpr int kInvoiceWidth = 13;

// YYMMDDNNNNNSS: the date, the record count zero-padded to five digits (more
// digits written in full) and the second of the time.
std::string generated_invoice(const DosDate& date, const DosTime& time, uint32_t record_count);

// Results of check_invoice.
constexpr int kInvoiceNew = 0;
constexpr int kInvoiceFailed = 1;
constexpr int kInvoiceAskAgain = 2;
constexpr int kInvoiceNextPackage = 3;

// Checks a new invoice against the today index VOK.NDX and numbers a "?"
// suffix.  `invoice` holds at least 14 bytes and receives the final text.
// When a further package of a shipment was numbered, its INVOICE and the
// consignee of the first package are stored into the record image and shown
// in `w`.  Messages go to message boxes.
int check_invoice(const RunState& state, char* invoice, Window* w, int field_count,
                  const FieldDescriptor* fields, char* image);

// A changed invoice in change mode of the today record `current`: 0 when no
// other parcel has it, or when its record is one that `current` replaced
// in this run and is void (that record in `former`, else 0 there); 2 when
// another has it ("Previous Invoice" shown, ask again), 1 on a failure
// (message shown, the form ends).
int check_changed_invoice(const RunState& state, const char* invoice, int32_t current, int32_t* former = nullptr);
// The same test without messages: the void record under `invoice` that
// `current` replaced in this run, or 0.
int32_t own_former_record(const RunState& state, const char* invoice, int32_t current);

// For the carrier RPS: a 12-character tracking number keeps its last six
// digits and gains a check digit.  Other lengths stay as they are.
void shorten_rps_tracker(char* tracker);

// A typed tracker read against the schemes of the parcel's carrier (by the
// courier definitions of tracking/): kTypedTrackerValid when it is a valid
// number of one of them (`plain` then receives it without blanks, in upper
// case), kTypedTrackerBadCheckDigit when it has the form of one but is valid
// under none, kTypedTrackerOther when it is of no scheme of the carrier or the
// definitions do not know the carrier.
constexpr int kTypedTrackerOther = 0;
constexpr int kTypedTrackerValid = 1;
constexpr int kTypedTrackerBadCheckDigit = 2;
int check_carrier_tracker(const std::string& carrier, const std::string& tracker, std::string* plain);
