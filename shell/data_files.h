// The data tables and their indexes at the start of vok: tables made from
// their templates, missing indexes built, and the indexes of the today and
// customer tables checked against their tables.
#pragma once

struct ShellRun;

// Takes the data lock, makes the three tables and eight indexes exist,
// rebuilds an index of the today or customer table that disagrees with its
// table, then reads the field list and record count of the working table
// and draws the empty screen.  Every failure ends the program through
// fatal_exit.
void prepare_data_files(ShellRun& r);

// Builds the indexes of a role's table afresh, showing `message` on the
// help line when there are records to index.  A failure ends the program
// through fatal_exit with the message for its result code.
enum class DeskRole;
void build_indexes_or_exit(const ShellRun& r, DeskRole role, const char* message);
