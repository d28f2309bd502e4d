// The end of a run: the pack of the working table and the answer of a
// day-input exchange.
#pragma once

struct RunState;
struct ShellRun;

// Rewrites the today or customer table without its void records and
// rebuilds its index.  The packed table is written completely beside the
// working table and then renamed into its place, so a run stopped at any
// moment leaves the old table or the new one, whole.  Failures end the
// program through fatal_exit.
void pack_table(const ShellRun& r);

// Answers the program that left VOKDAY.IN: removes it and writes the
// running total to VOKDAY.OUT.  The run stays in \VOK, where its templates
// and a relative data directory are, until the pack is done.
void end_day_input(RunState& s);

// After an answered exchange, goes back to the directory vok was started
// in; called last, after the pack.
void return_to_start_dir(const RunState& s);
