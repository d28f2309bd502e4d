// The menu actions that hand the current record to a form or the browse
// and store the result: "Add", "Change", "Find", "Print", "Save Customer".
#pragma once

// Runs the action of a main-menu option for the working mode.  True when
// the main loop ends after this pass (the end of a history browse or of a
// day-input exchange).
bool run_action(int option);
