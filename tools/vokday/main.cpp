/*
 * Passes the command line to vokday_main, whose result becomes the exit status.
 */
#include "tools/vokday/vokday.h"

int main(int argc, char** argv) { return vokday_main(argc, argv); }
