// Tracking numbers generated from the desk's tracking accounts.
#include "parcels/tracking_accounts.h"

#include <cstdio>
#include <vector>

#include "dbase/dbase.h"
#include "dbase/number.h"
#include "dbase/record_view.h"
#include "dbase/table_face.h"
#include "platform/dos.h"
#include "tracking/tracking.h"

namespace {

const FieldDescriptor kAccountFields[] = {
    {"SHIPPED", 'C', 3, 0}, {"SCHEME", 'C', 30, 0}, {"ACCOUNT", 'C', 10, 0},
    {"SERVICE", 'C', 2, 0}, {"NEXT_SER", 'N', 10, 0},
};

std::string value(const DbTable& t, const char* name, const std::vector<char>& image) {
  return RecordView(t.fields(), image.data()).text(name, 40);
}

}  // namespace

int create_tracking_accounts(const std::string& path) {
  if (dos_exists(path)) return 0;
  const int count = static_cast<int>(sizeof kAccountFields / sizeof kAccountFields[0]);
  return db_create(path.c_str(), count, kAccountFields) == DB_OK ? 0 : 1;
}

int next_tracker(const std::string& path, const std::string& carrier, std::string& tracker) {
  tracker.clear();
  const std::string code = field_text_of(carrier);
  if (code.empty() || !dos_exists(path)) return kTrackerNoAccount;
  // The rules are read before the lock is taken, to hold it briefly.
  TrkRules rules;
  if (trk_load(rules) != kTrkOk) return kTrackerFailed;
  DbTable t;
  if (t.open(path.c_str()) != DB_OK) return kTrackerFailed;
  if (int r = db_lock_header(t.handle()); r != DB_OK) return r == DB_LOCKED ? kTrackerLocked : kTrackerFailed;
  // The serial reached the file before the lock is released; a close that
  // fails after that takes nothing back.
  auto done = [&](int result) {
    db_unlock_header(t.handle());
    t.close();
    return result;
  };
  // Read what is on file now, not what an earlier read left in memory.
  uint32_t count = 0;
  if (db_recount(t.handle(), &count) != DB_OK) return done(kTrackerFailed);
  std::vector<char> image = t.blank_image();
  uint32_t record = 0;
  for (uint32_t r = 1; r <= count && record == 0; ++r) {
    uint8_t deleted = 0;
    if (t.read(r, image.data(), &deleted) != DB_OK) return done(kTrackerFailed);
    if (!deleted && value(t, "SHIPPED", image) == code) record = r;
  }
  if (record == 0) return done(kTrackerNoAccount);

  const TrkScheme* scheme = trk_find_scheme(rules, value(t, "SCHEME", image));
  if (!scheme) return done(kTrackerFailed);
  const double next = read_number(value(t, "NEXT_SER", image)).value;
  const unsigned long long serial = next < 1 ? 1 : static_cast<unsigned long long>(next);
  std::string number;
  if (trk_compose(*scheme, value(t, "ACCOUNT", image), value(t, "SERVICE", image), serial, number) != kTrkOk)
    return done(kTrackerFailed);
  char advanced[24];
  std::snprintf(advanced, sizeof advanced, "%llu", serial + 1);
  if (t.put("NEXT_SER", 'r', advanced, image.data()) != 0 || t.update(record, image.data()) != DB_OK ||
      db_flush(t.handle()) != DB_OK)
    return done(kTrackerFailed);
  tracker = number;
  return done(kTrackerGiven);
}
