// Start and end of the platform layer for one program.
//
// platform_start picks the display backend: VOK_DISPLAY=headless runs
// without a terminal (keys from VOK_KEYS, snapshots to VOK_SNAPSHOT);
// otherwise the terminal on /dev/tty is used.  A program started by another
// program of the system (VOK_SHARED set in the environment) attaches to its
// parent's display memory instead of creating it.
#pragma once

enum class ConsoleKind {
  Display,  // console output and keys go through the display backend
  Stdio,    // console output is standard output, keys come from standard input
};

// 0 when ready; 1 after printing a one-line reason to standard error.
int platform_start(const char* program_name, ConsoleKind kind = ConsoleKind::Display);

// Restores the terminal (alternate screen left by the outermost program,
// modes reset, pending input drained).  Safe to call more than once.
void platform_end();

// As platform_end, but the last picture stays visible on the terminal after
// the program has ended.
void platform_end_keep_screen();

// Ends the program: platform_end, then exit with the code.
[[noreturn]] void platform_exit(int code);

// True when this program was started by another program of the system.
bool platform_is_child();
