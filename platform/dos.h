// DOS file services as the programs expect them on Linux.
//
// Names are written as DOS writes them: backslashes (or slashes) separate
// directories, "X:" names a drive whose root is the directory given by the
// environment variable VOK_DRIVE_X (default "/"), and a leading separator
// starts at the root of the current drive (VOK_DRIVE, default C).  A name
// that does not exist in its exact case is looked up case-insensitively,
// one component at a time, because installations copied from DOS media are
// upper case.  New files are created with the name as given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The host path for a DOS name.  Existing components are matched without
// regard to case; the missing tail is kept as written.
std::string dos_path(std::string_view dos_name);

bool dos_exists(std::string_view dos_name);
// Read-only attribute: the file mode has no write permission bit at all.
bool dos_readonly(std::string_view dos_name);
// 0 when the file was removed, 1 otherwise.
int dos_delete(std::string_view dos_name);
// 0 on success, 1 otherwise.  Replaces `to` atomically when it exists.
int dos_rename(std::string_view from, std::string_view to);
// Forces a file's (or a directory's) bytes to the disk, as before a rename
// that must not put a file in place half written.  False when it cannot be
// opened, flushed or closed.
bool dos_flush(std::string_view dos_name);

// A point in the program where a file is about to be written, flushed,
// cut or renamed.  Tests set VOK_KILL_AT_WRITE=N in the environment to
// have the process kill itself (SIGKILL) at the Nth such point, so that
// what a kill at every step leaves behind can be tried one step at a time.
// Without the variable it does nothing.
void dos_write_point();

// Current drive letter (upper case) and directory.
char dos_current_drive();
std::string dos_getcwd();
int dos_chdir(std::string_view dos_name);  // 0 ok, 1 failed

struct DosDate {
  int year;      // four digits
  int month;     // 1-12
  int day;       // 1-31
  int weekday;   // 0 Sunday .. 6 Saturday
};
struct DosTime {
  int hour, minute, second, hundredths;
};
DosDate dos_date();
DosTime dos_time();
