// A rollback journal for changes to existing files that must be all or
// nothing.  Before bytes of a file change, their old bytes go to the
// journal, which is flushed; then the files change.  Removing the journal
// ends the change.  A journal found later (the writer was killed) is played
// back: the old bytes are written back and each file is cut to the length
// it had, which gives the files as they were before the change began.  A
// commit mark in the journal turns it round: the change is kept, and the
// journal's owner finishes what comes after the mark.
//
// Names are host paths.  The journal's own name is its writer's to choose;
// its header (the files and their lengths, the writer's process) is put in
// place whole by a rename, so a journal with a damaged header was not
// written by this layer and is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dbase/dbase.h"

struct DbJournal;

// Results (0 and the file layer's 1 and 4, and these).
constexpr int JNL_DAMAGED = 2;   // not a journal this layer wrote, or its header is cut short
constexpr int JNL_FOREIGN = 3;   // it names a file it was not allowed to change

// Starts a journal over `files` (host paths) with the lengths in `sizes`
// (empty: their lengths now).  Fails (1) when the journal already exists.
int jnl_begin(const std::string& journal, const std::vector<std::string>& files,
              const std::vector<uint64_t>& sizes, DbJournal** out);
// Notes the old bytes of `length` bytes at `offset` of file `file` (its
// place in the list), in whole 512-byte blocks, each block once and only
// below the file's length at the start.  They reach the journal at
// jnl_sync, which must come before the bytes change.
int jnl_save(DbJournal* j, int file, uint64_t offset, uint64_t length);
// Writes the old bytes noted since the last call and flushes the journal.
int jnl_sync(DbJournal* j);
// Flushes every file, then writes and flushes the commit mark.
int jnl_commit(DbJournal* j);
// Removes the journal (the change is complete) and frees `j`.
int jnl_end(DbJournal* j);
// Plays the journal back now (a failed step puts every file back), removes
// it and frees `j`.
int jnl_rollback(DbJournal* j);
// Called before each write to the journal with the count of writes so far
// (1 for the header), so that a test can stop the writer at each.
void jnl_on_write(DbJournal* j, void (*hook)(void* context, int write), void* context);
// Gives up the journal without touching files or journal (the process is
// about to end); frees `j`.
void jnl_abandon(DbJournal* j);

// What jnl_recover found.
enum class JournalState {
  none,         // no journal
  rolled_back,  // the files are back as before the change; the journal is gone
  committed,    // the change was complete: the journal stays for its owner to finish
  busy,         // its writer still runs (only with `only_when_writer_ended`)
};
// Plays back the journal, if there is one.  Every file it names must be in
// `allowed` (else JNL_FOREIGN, nothing touched).  With
// `only_when_writer_ended` a journal whose writing process still runs is
// left alone.  0, 1 (a file cannot be read or written), 2 or 3.
int jnl_recover(const std::string& journal, const std::vector<std::string>& allowed, bool only_when_writer_ended,
                JournalState* state);
// Removes a committed journal once its owner has finished; 0 or 1.
int jnl_remove(const std::string& journal);

// Makes the writes of an open index save the old bytes they overwrite in
// `journal` (its file `file`) first; nullptr ends that.  The index then
// keeps no journal of its own.
int ndx_journal(IndexHandle x, DbJournal* journal, int file);
