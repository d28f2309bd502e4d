// The desk's tracking accounts: VOKTRK.DBF in the data directory, one
// record per carrier with the scheme its numbers follow (a scheme name of
// the courier definitions, tracking/), the shipper account and service code
// they carry, and the package serial the next number takes.  A parcel
// saved without a tracker for a carrier with an account gets the next
// number.  Desks sharing the data directory take serials one at a time
// under the table's header lock, so no number is handed out twice.
#pragma once

#include <string>

constexpr const char* kTrackingAccountsName = "VOKTRK.DBF";

// Makes an empty accounts table at `path` (a DOS name) unless one is there.
// 0 there or made, 1 it could not be made.
int create_tracking_accounts(const std::string& path);

// Results of next_tracker.
constexpr int kTrackerGiven = 0;
constexpr int kTrackerNoAccount = 1;  // no table, or no account for the carrier
constexpr int kTrackerLocked = 2;     // another desk holds the table's header lock
constexpr int kTrackerFailed = 3;     // the table or its account cannot be used

// The next tracking number of `carrier`'s account in the table at `path`,
// its serial advanced on file before the lock is released.
int next_tracker(const std::string& path, const std::string& carrier, std::string& tracker);
