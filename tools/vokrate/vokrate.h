// vokrate: rate shopping ("quote") and rate audit ("audit") from the rating
// tables of the installation in the current directory.
#pragma once

// Runs one command line (argv[0] is the program); the result is the exit code.
int vokrate_main(int argc, char** argv);
