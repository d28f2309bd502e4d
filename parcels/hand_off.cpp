// Scale and calculator hand-off.
#include "parcels/hand_off.h"

#include <cstdio>
#include <cstring>

#include "platform/child.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "screen/screen.h"

bool scale_available() { return dos_exists("SCALE.EXE") && !dos_readonly("SCALE.EXE"); }

void read_scale(char* result) {
  result[0] = '\0';
  dos_run("SCALE", {"#1"});
  if (!dos_exists("WEIGHT.DAT") || dos_readonly("WEIGHT.DAT")) return;
  if (std::FILE* f = std::fopen(dos_path("WEIGHT.DAT").c_str(), "rb")) {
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
  dos_delete("WEIGHT.DAT");
}

void run_calculator() {
  dos_run("VOKCALC", {kCalculatorRow, kCalculatorColumn, "S"});
  // The calculator's last picture becomes the screen image, so that later
  // refreshes do not bring back what was under it.
  WindowPtr w(open_window(0, 0, 0, 0));
  if (!w) return;
  const uint8_t* memory = display_memory();
  const size_t cells = static_cast<size_t>(display_columns()) * kDisplayRows;
  for (size_t i = 0; i < cells && i < w->cells.size(); ++i)
    w->cells[i] = static_cast<uint16_t>(memory[2 * i] | memory[2 * i + 1] << 8);
  refresh_window(w.get());
}
