// Scale and calculator hand-off.
#include "parcels/hand_off.h"

#include <cstdio>
#include <cstring>

#include "platform/child.h"
#include "platform/dos.h"
#include "shell/help_handoff.h"

// Runs the outside programs and brings back what they leave: a reading passed through WEIGHT.DAT,
// or a picture on the display.
bool scale_available() { return dos_exists("SCALE.EXE") && !dos_readonly("SCALE.EXE"); }

void read_scale(char* result) {
  result[0] = '\0';
  dos_run("SCALE", {"#1"});
  if (!dos_exists("WEIGHT.DAT") || dos_readonly("WEIGHT.DAT")) return;
  if (std::FILE* f = std::fopen(dos_path("WEIGHT.DAT").c_str(), "rb")) {
    // The eleventh byte stays zero, so the ten bytes read form a terminated string and the blank
    // skipping below stops even when all ten are blanks.
    char block[11] = {};
    if (std::fread(block, 1, 10, f) < 10) {
      result[0] = static_cast<char>(kScaleFailed);
      result[1] = '\0';
    } else {
      const char* p = block;
      while (*p == ' ') ++p;
      std::snprintf(result, 11, "%s", p);
    }
    std::fclose(f);
  }
  // Removed once used, so that a later run cannot take this reading for its own.
  dos_delete("WEIGHT.DAT");
}

void run_calculator() {
  dos_run("VOKCALC", {kCalculatorRow, kCalculatorColumn, "S"});
  // The calculator's last picture stays on the screen.
  take_over_display();
}
