// The ZIP-carrier table builder: expands the text source <prefix>ZC.TBL into
// the table <prefix>ZC.DBF (ZIP_PREFIX C 3, SHIPPED C 3) with its index
// <prefix>ZC.NDX on ZIP_PREFIX, all in the current directory.
#pragma once

#include <string>

// Shows one failure to the operator (voksetup passes a message box, the
// command-line tool prints to standard error).
using ZipMessageFn = void (*)(const char* text);

// Builds the table anew.  Without a source, writes the default source that
// sends every prefix to default_carrier (up to 3 characters) and builds from
// that.  Returns 0 when the table was built, 1 after a failure or a refused
// source, which has been shown through `show` (nullptr shows nothing).
// After a refusal the records appended before it stay in the files.  The
// new table and index are built beside the old ones and renamed into place
// (table first) once complete; a build that cannot write them keeps the
// old pair.
int build_zip_carrier_table(const char* prefix, const char* default_carrier, ZipMessageFn show);

// Clears up after builds that were killed: a new pair whose table was
// already in place gets its index put in place too, any other is removed.
// Every build does this first.
void recover_zip_carrier_table(const char* prefix);

// Writes the default source "000-999=<carrier>" and "###########" into the
// host file `path`.  0 when written, 1 otherwise (no file is left then).
int write_default_zip_source(const char* path, const char* default_carrier);
