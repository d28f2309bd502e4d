// The default weight of the settings: how a typed weight becomes whole
// pounds, and how a stored weight is shown.
#pragma once

// Whole pounds of a typed weight: the decimal number at the start of the
// text, plus a constant just below 0.9999, cut towards zero, so that nearly
// every fraction rounds up (2.3 gives 3, 2 gives 2, 2.0001 gives 3, 0.0001
// gives 0).  A result of 0 or below gives 0.
int whole_weight(const char* text);

