// vokrpt SCRIPT [RECORD]: runs one report script in the current directory
// against record RECORD (default 1) of the tables it opens, with standard
// output as the console and standard input as the keyboard.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/keyboard.h"
#include "platform/platform.h"
#include "report/report.h"

namespace {

void usage(FILE* to) {
  std::fprintf(to,
               "usage: vokrpt SCRIPT [RECORD]\n"
               "\n"
               "Runs the report script SCRIPT (for example STANDARD.UPS) from the current\n"
               "directory against record RECORD (default 1), as a label print does for a\n"
               "parcel, so that a label script can be tried on a stored parcel without\n"
               "entering one.  Console output (\"CON\") and messages go to standard output,\n"
               "keys for ASK and PAUSE are read from standard input (one line answers one\n"
               "ASK).  A script that says SET PRINTER PRN sends its output to the printer\n"
               "(VOK_PRINTER may name a command or a file instead of lp).\n"
               "\n"
               "Exit code: 0 when the script ran to its end, 1 when it could not start.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    usage(stdout);
    return 0;
  }
  if (argc < 2 || argc > 3) {
    usage(stderr);
    return 2;
  }
  long record = 1;
  if (argc == 3) {
    char* end = nullptr;
    record = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != 0 || record < 0 || record > 2147483647L) {
      std::fprintf(stderr, "vokrpt: RECORD must be a record number, not '%s'\n", argv[2]);
      return 2;
    }
  }
  if (platform_start("vokrpt", ConsoleKind::Stdio) != 0) return 1;
  // Keys come from standard input, a terminal one key at a time; at its
  // end an ASK or PAUSE goes on instead of waiting.
  ReportIo io = report_default_io();
  io.key = kbd_read;
  int status = run_report(argv[1], static_cast<int32_t>(record), io);
  std::fflush(stdout);
  platform_end();
  return status;
}
