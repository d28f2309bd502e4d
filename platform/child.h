// Running child programs and waiting for them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Runs a program by its bare name: the current directory first, then the
// directory holding the running program; upper or lower case, with or
// without a .EXE or .COM suffix.  The terminal is handed over and taken back
// afterwards (input flushed, screen repainted from display memory).  Only
// the system's own programs (vok, voksetup, vokhlp, and the SCALE and
// VOKCALC stand-ins) share the display memory and the headless keys; any
// other program runs as an outermost one.
// Returns the child's exit code, or -1 when the program was not found or
// could not be started.
int dos_run(std::string_view program, const std::vector<std::string>& args);

// Runs a command line through the command interpreter: the program named by
// COMSPEC when set, else /bin/sh -c.  Same hand-over and result as dos_run.
int dos_run_shell(std::string_view command);
