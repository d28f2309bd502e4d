// What the scale stand-in makes of a reading: the weight taken from one line
// of a serial scale, and the 10-byte WEIGHT.DAT record.
#pragma once

#include <string>
#include <string_view>

// The first decimal number of the line ("ST,GS,  2.50 lb" gives "2.50");
// empty when the line holds none, or when it is negative or too long for
// the weight field of parcel entry (6 characters).
std::string scale_weight(std::string_view line);

// The weight right-aligned in 10 bytes, as a scale writes WEIGHT.DAT.
std::string weight_record(std::string_view weight);
