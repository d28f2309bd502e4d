// The menu actions that hand the current record to a form or the browse
// and store the result: "Add", "Change", "Find", "Print", "Save Customer".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dbase/record_view.h"
#include "dbase/table_face.h"
#include "desk/desk.h"
#include "parcels/records.h"

struct ShellRun;

// Runs the action of a main-menu option for the working mode.  True when
// the main loop ends after this pass (the end of a history browse or of a
// day-input exchange).
bool run_action(ShellRun& r, int option);

// Stores the record image in a role's table (today's or the customers')
// under the value of its key field, the table and its index opened through
// the installation's file table for this store only.  A
// `new_record` is appended with its key added, and never overwrites a
// record another desk stored under the key meanwhile (`key_taken`, nothing
// written or shown); otherwise the record the index holds under the key is
// written over, or a record under a new key appended.  Failures are shown:
// "Unable To Open Data", "Unable To Open Index", "Record In Use" when
// another desk keeps the table locked, `failed` when the store itself
// fails, "NDX Close Failed", "DBF Close Failed".
struct StoreOutcome {
  bool stored = false;     // stored and the table closed
  bool written = false;    // the keyed store wrote the record (though a close may have failed)
  bool key_taken = false;  // a new record's key is another record's
  uint32_t record = 0;     // the record written
  uint32_t count = 0;      // the table's records after the store
};
StoreOutcome store_record(const ShellRun& r, DeskRole role, const char* failed, bool new_record);
// Opens a role's table (today's or the customers', records fitting
// `image_size` bytes) with its index for a store.  False after "Unable To
// Open Data" or "Unable To Open Index" (also for an index that is not the
// table's own); nothing is left open then.
bool open_for_store(const ShellRun& r, DeskRole role, DeskOpen* open, size_t image_size = SIZE_MAX);
// Takes the current record of `table` for a change: its lock, held by
// `lock` until released after the store, and its bytes read again into the
// record image (another desk may have changed them).  False after "Record
// In Use": the action then does nothing.
bool take_current_record(ShellRun& r, const std::string& table, RecordLock& lock);

// The record a store wrote becomes the current one, among the records the
// table holds now (other desks' among them); nothing after a failed store.
void take_stored_record(RunState& s, const StoreOutcome& out);

// The steps "Add" and "Change" take in every mode around their form.
// begin_add: the standard screen, a blank record image as the new last
// record, the entry help line.  drop_added, after an add form was left:
// any continuous add ends, a day-input exchange is answered, the record is
// dropped and the empty screen drawn; true when the main loop ends.
// begin_change: the standard screen and the update help line.
void begin_add(ShellRun& r);
bool drop_added(ShellRun& r);
void begin_change();
// Fills the record image with blanks.
void blank_record_image(ShellRun& r);
// The record image read and written by field name (read only through a
// const run).
RecordView current_record(ShellRun& r);
RecordView current_record(const ShellRun& r);

// Stores the record image of a change form in a role's table (the record
// shown before the form in `before`, `rekeyed` when the form gave it
// a new key).  Under its old key the record is overwritten in place.
// Under a new key it is added as a new last record with its key, and only
// then is the record under the old key voided.  A note beside the data
// (desk/change_intent.h) names the change until then, so that the next
// start of a desk alone on the data voids the old record that a stop in
// between left live beside the new one; a change whose note cannot be
// written is not made ("Unable To Change").  When the new record cannot
// be stored, the old one is read back into the record image and made
// current again.  Failures are shown as for store_record ("Unable To
// Change"), `key_taken` when another desk stored the new key meanwhile,
// and "Deletion Failed".  True when the changed record is stored (and made
// the current one).  With `takes_back`, the new key is one the record had
// before: the voided record under it is overwritten and made live again
// instead of a new one added.
bool store_change(ShellRun& r, DeskRole role, bool rekeyed, const RecordPosition& before, const char* key_taken,
                  bool takes_back = false);
