// voksetup: edits the four system settings in record 1 of VOKSYS.DBF and
// rebuilds the ZIP-carrier table VOKZC from its source VOKZC.TBL.  No
// arguments; works in the current directory.  Exit code 0 after saving and
// building the table, 1 after a fatal error.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dbase/number.h"
#include "desk/desk.h"
#include "parcels/display.h"
#include "parcels/tracking_accounts.h"
#include "platform/child.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "setup/settings.h"
#include "setup/weight.h"
#include "setup/zip_carrier.h"

namespace {

constexpr int kFormLines = 11;
constexpr int kWidth = 68;   // both windows
constexpr int kInner = 66;   // between the side bars

constexpr uint8_t kUpperLeft = 0xC9, kUpperRight = 0xBB, kLowerLeft = 0xC8, kLowerRight = 0xBC;
constexpr uint8_t kHorizontal = 0xCD, kVertical = 0xBA, kTitleLeft = 0xDD, kTitleRight = 0xDE;

const char* const kCarrierLine = "  Carrier Default     [   ]";
const char* const kQuestionLine = "  Carrier Default     [   ]  Create/Edit ZIP-Carrier Table?  [ ]  ";
const char* const kDirectoryLine = "  Data Directory      [                                        ]";
const char* const kWeightLine = "  Default Weight      [   ]";
const char* const kOversizeLine = "  Oversize Default    [ ]";

struct HelpBox {
  const char* title;  // nullptr: a plain top line
  const char* text[2];
};

const HelpBox kCarrierHelp = {" CARRIER DEFAULT ",
                              {"  This is the carrier used if a carrier is not found in the ZIP-",
                               "  Carrier Table."}};
const HelpBox kZipHelp = {" ZIP-CARRIER TABLE ",
                          {"  The ZIP-Carrier Table is used for multiple carrier modules.  If",
                           "  you use only one carrier module enter N."}};
const HelpBox kDirectoryHelp = {" DATA DIRECTORY ",
                                {"  This is the directory where the parcel data is to be stored.",
                                 "  C:\\VOK\\ is the recommended directory."}};
const HelpBox kWeightHelp = {" DEFAULT WEIGHT ",
                             {"  This is the weight used when no weight has been entered.  A",
                              "  weight of zero (0) is recommended."}};
const HelpBox kOversizeHelp = {" OVERSIZE WEIGHT ",
                               {"  This is the default for Oversize Weight.  In most cases this",
                                "  field is set to N."}};
const HelpBox kProcessingBox = {nullptr,
                                {"        Processing System Setup...DO NOT STOP THIS PROCESS!",
                                 "                      This may take a moment."}};

// Field places in the form window.
constexpr int kCarrierRow = 2, kDirectoryRow = 4, kWeightRow = 6, kOversizeRow = 8;
constexpr int kFieldCol = 24, kAnswerCol = 63;

struct Setup {
  int saved_row = 0, saved_col = 0;
  std::vector<char> image;  // record 1 of VOKSYS.DBF as read at start
  SystemSettings settings;  // the working values of the form
  Window* form = nullptr;
  Window* help = nullptr;
};

Setup g_setup;

[[noreturn]] void end_program(int code) {
  Setup& s = g_setup;
  if (s.help) win_delete(s.help);
  if (s.form) win_delete(s.form);
  s.help = s.form = nullptr;
  if (win_stdscr) {
    // The standard screen still holds the picture found at start.
    win_move(win_stdscr, s.saved_row, s.saved_col);
    win_refresh(win_stdscr);
  }
  video_set_cursor(s.saved_row, s.saved_col);
  win_end();
  platform_exit(code);
}

[[noreturn]] void fatal_end(const char* message) {
  message_box(message);
  end_program(1);
}

void show_message(const char* text) { message_box(text); }

void put_bytes(Window* w, int y, const std::string& bytes) {
  win_move(w, y, 0);
  for (char c : bytes) win_addch(w, static_cast<uint8_t>(c));
}

std::string framed_line(const char* text) {
  std::string inner(text);
  inner.resize(kInner, ' ');
  return static_cast<char>(kVertical) + inner + static_cast<char>(kVertical);
}

std::string top_line(const char* title) {
  std::string line(1, static_cast<char>(kUpperLeft));
  if (title) {
    line += static_cast<char>(kHorizontal);
    line += static_cast<char>(kTitleLeft);
    line += title;
    line += static_cast<char>(kTitleRight);
  }
  line.resize(kWidth - 1, static_cast<char>(kHorizontal));
  return line + static_cast<char>(kUpperRight);
}

std::string bottom_line() {
  return static_cast<char>(kLowerLeft) + std::string(kInner, static_cast<char>(kHorizontal)) +
         static_cast<char>(kLowerRight);
}

// Writes a value at a field place after blanking `width` places.  Every
// byte is shown as a character, so a tab or line feed stored in the
// settings cannot move the writing over the frame.
void show_value(int row, int col, int width, const std::string& value) {
  Window* f = g_setup.form;
  win_move(f, row, col);
  for (int i = 0; i < width; ++i) win_addch(f, ' ');
  win_move(f, row, col);
  for (char c : value) win_addcell(f, static_cast<uint8_t>(c), f->attr);
}

std::string weight_shown(const std::string& weight) {
  char text[16];
  std::snprintf(text, sizeof text, "%3d", read_number(weight).integer);
  return text;
}

void draw_form() {
  Window* f = g_setup.form;
  put_bytes(f, 0, top_line(" VOK SYSTEM SETUP "));
  for (int y : {1, 3, 5, 7, 9}) put_bytes(f, y, framed_line(""));
  put_bytes(f, kCarrierRow, framed_line(kCarrierLine));
  put_bytes(f, kDirectoryRow, framed_line(kDirectoryLine));
  put_bytes(f, kWeightRow, framed_line(kWeightLine));
  put_bytes(f, kOversizeRow, framed_line(kOversizeLine));
  put_bytes(f, 10, bottom_line());
  show_value(kCarrierRow, kFieldCol, 0, g_setup.settings.d_carrier);
  show_value(kDirectoryRow, kFieldCol, 0, g_setup.settings.data_dir);
  show_value(kWeightRow, kFieldCol, 0, weight_shown(g_setup.settings.weight));
  show_value(kOversizeRow, kFieldCol, 0, g_setup.settings.oversize);
}

void draw_help(const HelpBox& box) {
  Window* h = g_setup.help;
  put_bytes(h, 0, top_line(box.title));
  put_bytes(h, 1, framed_line(""));
  put_bytes(h, 2, framed_line(box.text[0]));
  put_bytes(h, 3, framed_line(box.text[1]));
  put_bytes(h, 4, framed_line(""));
  put_bytes(h, 5, bottom_line());
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

enum class Answer { Entry, Save, Back, Again };

// One field step: its help box, the cursor at its place, the field editor.
Answer edit_step(const HelpBox& help, int row, int col, int width, const std::string& value,
                 std::string* entry) {
  draw_help(help);
  refresh_window(g_setup.help);
  win_move(g_setup.form, row, col);
  refresh_window(g_setup.form);
  char out[64] = {};
  edit_field(width, 1, out, value.c_str());
  const uint8_t first = static_cast<uint8_t>(out[0]);
  if (first == kKeyEscape) return Answer::Save;
  if (first == kKeyBack) return Answer::Back;
  if (first >= 0x80 || first == ' ' || first == '\0') return Answer::Again;
  *entry = out;
  return Answer::Entry;
}

void load_settings() {
  switch (read_settings("VOKSYS.DBF", &g_setup.settings, &g_setup.image)) {
    case 0: return;
    case 1: fatal_end("Cannot Open VOKSYS");
    case 2: fatal_end("Cannot Read VOKSYS");
    default: fatal_end("Cannot Close VOKSYS");
  }
}

// Writes the four values into record 1, keeping every other byte of it.
void save_settings() {
  switch (write_settings("VOKSYS.DBF", g_setup.settings, g_setup.image)) {
    case 0: return;
    case 1: fatal_end("Cannot Open VOKSYS");
    case 2: fatal_end("Cannot Write VOKSYS");
    default: fatal_end("Cannot Close VOKSYS");
  }
}

// 0 when the settings were saved and the ZIP-carrier table built.
int save() {
  draw_help(kProcessingBox);
  win_move(g_setup.help, 3, 46);
  refresh_window(g_setup.help);
  save_settings();
  // The tracking accounts live with the data; a data directory that is not
  // there yet gets them when it is made.
  const std::string dir = data_directory(g_setup.settings.data_dir);
  if (dos_exists(dir.substr(0, dir.size() - 1)) &&
      create_tracking_accounts(dir + kTrackingAccountsName) != 0)
    message_box("Cannot Create VOKTRK");
  return build_zip_carrier_table("VOK", g_setup.settings.d_carrier.c_str(), show_message);
}

// The field loop: steps 1 to 5 in a ring until a save succeeds.
void field_loop() {
  Setup& s = g_setup;
  int step = 1;
  for (;;) {
    std::string entry;
    Answer a = Answer::Again;
    int next = step;
    switch (step) {
      case 1:
        a = edit_step(kCarrierHelp, kCarrierRow, kFieldCol, 3, s.settings.d_carrier, &entry);
        if (a == Answer::Entry) {
          s.settings.d_carrier = upper(entry);
          show_value(kCarrierRow, kFieldCol, 3, s.settings.d_carrier);
          next = 2;
        }
        break;
      case 2:
        put_bytes(s.form, kCarrierRow, framed_line(kQuestionLine));
        show_value(kCarrierRow, kFieldCol, 0, s.settings.d_carrier);
        show_value(kCarrierRow, kAnswerCol, 0, "N");
        a = edit_step(kZipHelp, kCarrierRow, kAnswerCol, 1, "N", &entry);
        if (a == Answer::Entry) {
          entry = upper(entry);
          if (entry != "Y" && entry != "N") break;
          // The outside editor of VOKZC.TBL; whether it ran or not, the
          // form goes on.
          if (entry == "Y") dos_run("VOKHED", {"-c"});
          put_bytes(s.form, kCarrierRow, framed_line(kCarrierLine));
          show_value(kCarrierRow, kFieldCol, 0, s.settings.d_carrier);
          next = 3;
        }
        break;
      case 3:
        a = edit_step(kDirectoryHelp, kDirectoryRow, kFieldCol, 40, s.settings.data_dir, &entry);
        if (a == Answer::Entry) {
          s.settings.data_dir = entry;
          show_value(kDirectoryRow, kFieldCol, 40, s.settings.data_dir);
          next = 4;
        }
        break;
      case 4:
        a = edit_step(kWeightHelp, kWeightRow, kFieldCol, 3, s.settings.weight, &entry);
        if (a == Answer::Entry) {
          s.settings.weight = std::to_string(whole_weight(entry.c_str()));
          show_value(kWeightRow, kFieldCol, 3, weight_shown(s.settings.weight));
          next = 5;
        }
        break;
      case 5:
        a = edit_step(kOversizeHelp, kOversizeRow, kFieldCol, 1, s.settings.oversize, &entry);
        if (a == Answer::Entry) {
          entry = upper(entry);
          if (entry != "Y" && entry != "N") break;
          s.settings.oversize = entry;
          show_value(kOversizeRow, kFieldCol, 1, s.settings.oversize);
          next = 1;
        }
        break;
    }
    if (a == Answer::Save) {
      if (save() == 0) return;
      next = 1;
    } else if (a == Answer::Back) {
      static constexpr int kPrevious[] = {0, 1, 1, 1, 3, 4};
      next = kPrevious[step];
    }
    step = next;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // --help alone answers without opening the form, so nothing is saved.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf(
        "usage: voksetup\n"
        "Edits the system settings in VOKSYS.DBF of the current directory; Esc saves\n"
        "them and rebuilds VOKZC.DBF and VOKZC.NDX from VOKZC.TBL.\n"
        "Exit codes: 0 saved and built; 1 the settings could not be read or written.\n");
    return 0;
  }
  if (platform_start("voksetup") != 0) return 1;
  // A build that was killed is finished or cleared before VOKZC is read.
  recover_zip_carrier_table("VOK");
  Setup& s = g_setup;
  video_get_cursor(&s.saved_row, &s.saved_col);
  start_display(1);

  load_settings();
  // The help line's attribute becomes the default of the two windows.
  show_help_line("Make changes or press the ESC key to exit.");
  s.form = open_window(kFormLines, kWidth, 3, 6);
  s.help = open_window(6, kWidth, 16, 6);
  // Both windows need an 80-column screen.
  if (!s.form || !s.help) fatal_end("Cannot Open Window");
  draw_form();

  field_loop();
  end_program(0);
}
