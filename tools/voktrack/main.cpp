/*
 * Hands the command line to voktrack_main and exits with its result.
 */
#include "tools/voktrack/voktrack.h"

int main(int argc, char** argv) { return voktrack_main(argc, argv); }
