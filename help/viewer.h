// The help viewer: shows a help file page by page on the full screen.
#pragma once

// Runs the viewer on the help file named `dos_name` (nullptr when no
// argument was given).  Returns the exit code: 0 after "Quit", 1 when the
// file cannot be opened.  Leaving with Escape ends the program itself, with
// the page left on the terminal.
int run_viewer(const char* dos_name);

// The help file's name as shown in the top border: no drive, directory or
// extension, upper case, at most `max` characters.
void help_title(const char* dos_name, char* out, int max);
