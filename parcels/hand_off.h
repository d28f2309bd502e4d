// The outside programs that serve parcel entry: the scale reader SCALE,
// answering in WEIGHT.DAT, and the calculator VOKCALC.
#pragma once

constexpr int kScaleFailed = 0x80;  // the code a short WEIGHT.DAT gives

// The two fixed arguments of VOKCALC: the top row and the left column of
// its window, six decimal digits each.
constexpr const char* kCalculatorRow = "000004";
constexpr const char* kCalculatorColumn = "000050";

// True when parcel entry may read the scale: SCALE.EXE exists in the
// current directory and is not read-only.
bool scale_available();

// Runs the scale and returns its reading in `result` (11 bytes): the
// reading of scale_reading, empty when no WEIGHT.DAT came, or the single
// byte kScaleFailed when WEIGHT.DAT was shorter than 10 bytes.
void read_scale(char* result);

// The weight in a 10-byte WEIGHT.DAT block, into `result` (11 bytes): the
// decimal number between blanks, CR and LF on either side, without zeros
// ending its decimals; empty for a block of padding only; kScaleFailed
// alone for anything that is no plain decimal number.
void scale_reading(const char* block, char* result);

// Runs the calculator and takes the picture it left on the display into
// the screen image.
void run_calculator();
