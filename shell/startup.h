// Start-up of vok: the command line, a waiting day-input exchange, the
// display, the colour file, the settings and the default carrier; and the
// one way the program ends.
#pragma once

struct ShellRun;

// Runs the start-up steps in order; a failing step ends the program through
// fatal_exit.
void start_up(ShellRun& r, int argc, char** argv);

// Shows the message, puts back the screen and cursor found at start and ends
// the program with exit code 1.
[[noreturn]] void fatal_exit(const ShellRun& r, const char* message);

// The same way out without a message: screen and cursor put back, the
// display mode restored, the program ended with `code`.
[[noreturn]] void end_program(const ShellRun& r, int code);
