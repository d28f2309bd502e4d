// Scale and calculator hand-off.
#include "parcels/hand_off.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dbase/number.h"

#include "platform/child.h"
#include "platform/dos.h"
#include "shell/help_handoff.h"

// Drives two outside DOS programs and brings back what they leave behind. The scale answers
// through WEIGHT.DAT: read_scale starts it, takes ten bytes, has scale_reading check and trim
// them, then deletes the file. The calculator hands back no value, so its run ends by taking over
// the display.
bool scale_available() { return dos_exists("SCALE.EXE") && !dos_readonly("SCALE.EXE"); }

namespace {

bool padding(char c) { return c == ' ' || c == '\r' || c == '\n'; }

}  // namespace

void scale_reading(const char* block, char* result) {
  size_t begin = 0, end = 10;
  while (begin < end && padding(block[begin])) ++begin;
  while (end > begin && padding(block[end - 1])) --end;
  std::string text(block + begin, end - begin);
  if (text.empty()) {
    result[0] = '\0';
    return;
  }
  if (!read_number(text).whole(text)) {
    result[0] = static_cast<char>(kScaleFailed);
    result[1] = '\0';
    return;
  }
  // Zeros at the end of the decimals say nothing, and the weight field
  // holds 6 characters: "  12.5000 " is 12.5.
  size_t length = text.size();
  // Without a point the zeros belong to the number, so 100 stays 100. In 10.00 the loop stops at
  // the point, which then goes too.
  if (text.find('.') != std::string::npos) {
    while (text[length - 1] == '0') --length;
    if (text[length - 1] == '.') --length;
  }
  // Trimming leaves nothing of ".000" and just the sign of "-.0"; both mean 0.
  if (length == 0 || (length == 1 && (text[0] == '-' || text[0] == '+')))
    std::snprintf(result, 11, "0");
  else
    std::snprintf(result, 11, "%.*s", static_cast<int>(length), text.c_str());
}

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
      scale_reading(block, result);
    }
    std::fclose(f);
  }
  // Reached after a short or unopened file too; a file left here could pass for the next run's
  // answer.
  dos_delete("WEIGHT.DAT");
}

void run_calculator() {
  dos_run("VOKCALC", {kCalculatorRow, kCalculatorColumn, "S"});
  // The calculator's last picture stays on the screen.
  take_over_display();
}
