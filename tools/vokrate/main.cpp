/*
 * Hands the command line to vokrate_main and returns its exit code.
 */
#include "tools/vokrate/vokrate.h"

int main(int argc, char** argv) { return vokrate_main(argc, argv); }
