// Small pieces shared by the parcel entry form and its helpers: the places
// of the parcel's text fields on the today screen.
#pragma once

#include <string>

#include "parcels/records.h"
#include "platform/window_lib.h"

// Writes a text field at its place on the today screen: its width in
// blanks first, then the text (ZONE right-justified in 4).  Fields without a
// place are ignored.
void show_entry_text(Window* w, const char* name, const char* text);
