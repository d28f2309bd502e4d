// Help requests of vok: the help viewer runs as a child program.
#pragma once

// Runs VOKHLP on the help file and waits for it, then takes over what the
// viewer left on the display as the screen image.  Nothing is shown when the
// viewer cannot be started; the caller redraws its own screen afterwards.
void run_help(const char* help_file);

// Copies what the display shows into the screen image, so that later
// refreshes keep the picture a child program left instead of bringing back
// what was under it.
void take_over_display();
