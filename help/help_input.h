// Keyboard and mouse input of the viewer's own prompts (the field editor and
// the "Bad command or file name" box); the menus use the toolkit's bar_menu.
#pragma once

#include "help/help_field.h"

struct HelpInput {
  int key = 0;     // byte 1-255, or kFieldExtended plus the scan code
  bool mouse = false;  // the key stands for a mouse action
};

// Waits for a key.  With a mouse, the right button gives Escape and the left
// one Enter (each once the button is released); with `motion` set,
// horizontal mouse motion gives Left or Right.
HelpInput help_wait_input(bool motion);
