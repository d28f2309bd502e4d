// Cells of a screen row as the headless display writes it: one UTF-8
// character a cell.
#pragma once

#include <string>

// The UTF-8 text of `len` cells of a row from column `col` (clipped).
std::string utf8_cells(const std::string& row, int col, int len);
