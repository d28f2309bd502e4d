/*
 * Hands the command line to vokdb_main and returns its exit code.
 */
#include "tools/vokdb/vokdb.h"

int main(int argc, char** argv) { return vokdb_main(argc, argv); }
