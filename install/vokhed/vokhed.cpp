// VOKHED: the ZIP-carrier table editor of the installation.
//
//   VOKHED -c
//
// Opens VOKZC.TBL of the current directory in the operator's text editor
// (VISUAL, then EDITOR, then sensible-editor), on the terminal voksetup
// hands over.  A missing VOKZC.TBL is first created with the default source
// that sends every ZIP prefix to the carrier default of VOKSYS.DBF.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "setup/settings.h"
#include "setup/zip_carrier.h"

namespace {

// The editor command: VISUAL, then EDITOR (either may carry options), then
// Debian's sensible-editor.
std::string editor_command() {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return v;
  }
  return "sensible-editor";
}

// The editor needs the terminal even when standard input or output were
// redirected.
void attach_terminal() {
  if (isatty(0) && isatty(1)) return;
  int fd = open("/dev/tty", O_RDWR);
  if (fd < 0) return;
  if (!isatty(0)) dup2(fd, 0);
  if (!isatty(1)) dup2(fd, 1);
  if (fd > 2) close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "-c") != 0) {
    std::fprintf(stderr, "usage: VOKHED -c\n");
    return 1;
  }
  const std::string source = dos_path("VOKZC.TBL");
  SystemSettings settings;
  if (read_settings("VOKSYS.DBF", &settings) != 0) settings.d_carrier.clear();
  if (!dos_exists("VOKZC.TBL") && write_default_zip_source(source.c_str(), settings.d_carrier.c_str()) != 0) {
    std::fprintf(stderr, "VOKHED: cannot create %s\n", source.c_str());
    return 1;
  }
  attach_terminal();
  const std::string editor = editor_command();
  // The shell splits the editor variable into command and options; the
  // file name goes through as one argument.
  execl("/bin/sh", "sh", "-c", (editor + " \"$1\"").c_str(), "sh", source.c_str(), static_cast<char*>(nullptr));
  std::perror("VOKHED: /bin/sh");
  return 1;
}
