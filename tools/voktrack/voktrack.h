// voktrack NUMBER...: courier, scheme, check digit and parts of tracking
// numbers.  Exit 0 when every number is valid, 1 when one is not, 2 for a
// usage error.
#pragma once

int voktrack_main(int argc, char** argv);
