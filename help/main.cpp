#include <cstdio>

#include "help/viewer.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  if (platform_start("vokhlp") != 0) return 1;
  platform_exit(run_viewer(argc > 1 ? argv[1] : nullptr));
}
