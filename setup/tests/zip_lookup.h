// The look-up the main program makes in the ZIP-carrier table: the carrier
// of a ZIP prefix by a keyed read of VOKZC.DBF through VOKZC.NDX.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "dbase/dbase.h"

// The carrier the table in `folder` ("" for the current directory) gives
// the prefix; empty when the prefix is not there, a bracketed note when a
// file cannot be opened.
inline std::string zip_table_carrier(const std::string& folder, const std::string& prefix) {
  const std::string base = folder.empty() ? std::string() : folder + "/";
  TableHandle t;
  IndexHandle x;
  if (db_open((base + "VOKZC.DBF").c_str(), &t) != 0) return "<no VOKZC.DBF>";
  if (ndx_open((base + "VOKZC.NDX").c_str(), &x) != 0) {
    db_close(t);
    return "<no VOKZC.NDX>";
  }
  char image[8] = {};
  uint8_t deleted = 0;
  std::string out;
  if (db_read_by_key(t, x, prefix.c_str(), image, &deleted) == 0) out.assign(image + 3, 3);
  ndx_close(x);
  db_close(t);
  return out;
}

// The files a build writes beside the pair, left in the current directory.
inline std::vector<std::string> zip_build_files() {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    std::string name = e.path().filename().string();
    if (name.rfind(".VOKZC.", 0) == 0) out.push_back(name);
  }
  return out;
}
