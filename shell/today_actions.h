// The menu actions of the today mode: "Add", "Change", "Print" and "Save
// Customer" run parcel entry, rating, the keyed store and the label
// scripts; F9 in the menu shows today's parcels as a list, F10 closes the
// day.
#pragma once

// Runs the action of a main-menu option (or of F9, F10) in the today mode.  True when the
// main loop ends after this pass (the end of a day-input exchange).
struct ShellRun;
bool run_today_action(ShellRun& r, int option);
