// The note a change leaves beside the data while it moves a record to a
// new key.  Such a change adds the record anew under the new key and only
// then voids the old record, so a stop in between leaves the record live
// twice.  Before the new record is stored the change puts a small file in
// the data directory (whole, by a rename) naming the table, the old
// record, its key, the new key and a sum of the record stored; once the old
// record is voided, or the store failed with nothing written, the note is
// removed.  A note found by a desk alone on its data is finished: the old
// record is voided when the new one is on file and the old one still is
// as it was; otherwise nothing changes.  Then the note goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "desk/desk.h"

// Results besides DESK_OK.
constexpr int DESK_CANT_NOTE = 12;    // the note cannot be written: the change must not go on
constexpr int DESK_CANT_FINISH = 13;  // a left change cannot be finished now: its note stays

// Writes the note of a change that is about to store `image` (a record
// image of `image_size` bytes, which must hold the table's records) under a
// new key in place of record `record` of a role's table (today's or the
// customers').  The old key is read from the record on file, which the
// caller holds locked.  DESK_OK or DESK_CANT_NOTE (nothing written then).
int desk_note_change(const DataPaths& p, DeskRole role, uint32_t record, const char* image, size_t image_size);
// Removes the note of the change of record `record`: the change is done,
// or it stored nothing.
void desk_drop_change(const DataPaths& p, DeskRole role, uint32_t record);

// Finishes every change noted in the data directory, for a desk or a tool
// alone on the data (another desk's change may be under way otherwise).
// DESK_OK, or DESK_CANT_FINISH when a record could not be read or voided:
// its note stays for the next try, and `file` names the table.
int desk_finish_changes(const DataPaths& p, std::string* file = nullptr);
