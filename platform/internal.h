// State shared by the sources of the platform layer.  Internal to the
// platform layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/backend.h"
#include "platform/display.h"
#include "platform/platform.h"

// The state the system's programs share while one of them runs another:
// display memory, display mode, cursor and page, and for headless runs the
// position in the key script.  It lives in a small memory-mapped file whose
// path the outermost program hands to its children in VOK_SHARED.
struct SharedState {
  uint32_t magic;
  uint32_t size;  // sizeof(SharedState) of the writer
  uint8_t display[kDisplayBytesMax];
  int32_t mode;
  int32_t cur_row, cur_col;
  int32_t page;
  uint64_t key_index;       // next event of the headless key script
  uint32_t snapshot_count;  // snapshots written so far
  uint32_t beeps;           // bells rung so far
  int32_t owner_pid;
};

constexpr uint32_t kSharedMagic = 0x564F4B31;  // "VOK1"

namespace platform_detail {

// The shared state; never null once platform_start or the test mode ran
// (before that a private, blank state).
SharedState* shared();
// The backend of this run; null before the start.
const DisplayBackend* backend();
ConsoleKind console_kind();
// Path of the shared file ("" when the state is private).
const std::string& shared_path();
// True in the in-process test mode.
bool test_mode();
// Blanks `count` cells of display memory: blanks in attribute 07h.
void blank_cells(uint8_t* cells, size_t count);
// Brings values another process wrote into the shared state into range.
void sanitise(SharedState* s);

// Something reached the display (an update, a cursor move, a mode change):
// a following look at the keyboard is not part of a wait loop.
void note_display_activity();
// Resets the keyboard and mouse queues (start of a run, test start).
void input_reset();
// Counts a bell.
void note_beep();

// Headless backend internals.
// Loads the key script text; false with *error set when it is malformed.
bool headless_load(const std::string& text, std::string* error);
// True when the script has no more events.
bool headless_exhausted();
// True when the next script event is the <SNAP> pause.
bool headless_at_snap();
// Consumes the pause at the front of the script and writes a snapshot.
void headless_take_snap();
// Writes a snapshot of display memory (to VOK_SNAPSHOT or the test record).
void headless_snapshot();
// The keys ran out while the program waits for one: last snapshot, then
// exit code 3 (KeysExhausted thrown in the test mode).
[[noreturn]] void headless_keys_exhausted();
// Where snapshots go ("" = nowhere) and whether attributes are included.
void headless_set_output(const std::string& path, bool attrs, bool beeps);
void headless_test_record(bool on);

}  // namespace platform_detail
