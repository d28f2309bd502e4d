// The main menu of vok: one pass per option until the operator quits.
#pragma once

struct ShellRun;

// Option indexes of the Options menu.
enum MenuOption {
  kOptionAdd = 0,
  kOptionChange = 1,
  kOptionFind = 2,
  kOptionHelp = 3,
  kOptionVoid = 4,
  kOptionRestore = 5,
  kOptionQuit = 6,
  kOptionPrint = 7,
  kOptionWeightEntry = 8,
  kOptionZipEntry = 9,
  kOptionRegularEntry = 10,
  kOptionSaveCustomer = 11,
};

// Runs passes until "Quit", Escape, the end of a history browse or the end
// of a day-input exchange.
void main_loop(ShellRun& r);

// The help file of a working mode.
const char* mode_help_file(char work_mode);
