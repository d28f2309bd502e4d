// The system settings: record 1 of the settings table VOKSYS.DBF, whose
// four fields are set with voksetup and read by every program that needs
// the default carrier, the data directory, the default weight or the
// oversize default.
#pragma once

#include <string>
#include <vector>

struct SystemSettings {
  std::string d_carrier;  // D_CARRIER, at most 3 characters
  std::string data_dir;   // DATA_DIR, at most 40
  std::string weight;     // WEIGHT, at most 3
  std::string oversize;   // OVERSIZE, 1
};

// Reads the four settings from record 1 of the table `file`; a field the
// table lacks reads as the empty text.  With `image`, record 1's image is
// kept there too, for writing it back with write_settings.
// 0 read, 1 the table cannot be opened, 2 record 1 cannot be read,
// 3 the table cannot be closed.
int read_settings(const char* file, SystemSettings* out, std::vector<char>* image = nullptr);

// Writes the four settings into `image` (record 1 as read_settings kept it)
// and the image back as record 1, so every other byte of the record stays.
// 0 written, 1 the table cannot be opened, 2 record 1 cannot be written
// (also when the table's records no longer have the image's length, or a
// field of the table cannot hold its value: then nothing is written),
// 3 the table cannot be closed.
int write_settings(const char* file, const SystemSettings& settings, std::vector<char>& image);

