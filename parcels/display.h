// The record frames of the today, history and customer screens, and the
// help line on the bottom screen line.  Neither reads the keyboard.
#pragma once

#include <cstdint>

#include "dbase/dbase.h"
#include "parcels/records.h"
#include "screen/screen.h"

// Draws the frame of a record screen in `colour`: screen is t, h or c
// (either case) for today, history or customers.  With show_fields 1 the
// record's fields are filled in and "VOID" is shown for a void record; with
// 0 only the frame and the title are drawn.  The title shows `position`
// (and "VOID" for its void record).
void show_record(const RecordPosition& position, uint8_t colour, char screen, int show_fields, int field_count,
                 const FieldDescriptor* fields, const char* image);

// The window of a record screen with its frame drawn as show_record draws
// it, not yet shown, for a form or a prompt to work in; nullptr when the
// screen letter is unknown or the window does not fit the display.
WindowPtr open_record_frame(const RecordPosition& position, uint8_t colour, char screen, int show_fields,
                            int field_count, const FieldDescriptor* fields, const char* image);

// A field's place on a record screen (t, h or c): the row and column of its
// first cell inside the brackets; row -1 when the screen does not show it.
struct FieldAt {
  int row = -1, col = -1;
};
FieldAt field_at(char screen, const char* name);
// Where the total charges stand on the today and history screens.
FieldAt total_at();
// Marks the entry form writes in the today frame: "<ADD>" or "<CHANGE>",
// and where the consignee came from ("<CUSTOMER>", "<HISTORY>").
constexpr FieldAt kEntryModeAt{1, 2};
constexpr FieldAt kConsigneeMarkAt{3, 37};

// Writes a text field at its place on the today screen: its width in
// blanks first, then the text (ZONE right-justified in 4).  Fields that are
// not text fields of the today screen are ignored.
void show_entry_text(Window* w, const char* name, const char* text);

// The attribute of the help line, which also becomes the normal attribute
// of later windows: black on light grey on a monochrome or colour-disabled
// display, yellow on blue otherwise.
uint8_t help_line_attribute();

// Writes a text centred on the bottom screen line, in the help line's
// attribute, and makes that attribute the default of later windows.
void show_help_line(const char* text);
