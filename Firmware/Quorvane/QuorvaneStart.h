#pragma once
// The controller's boot task body, found by name by the start hook. Until
// the firmware's full boot sequence exists it brings up only the runtime:
// the task hooks, the clock, the device identity, the runtime on its
// settings file and the block drivers.

extern "C" {
void QuorvaneStart(void);
}

// Sets the device identity and starts the runtime on the card's settings
// file; returns 0 and starts nothing when that file is missing (and no
// complete copy of a save stands in for it). 1 when the runtime was
// started.
int QuorvaneStartVez2(void);
// Waits for the end of the runtime's start, then loads and initialises
// the block drivers that the image holds.
void QuorvaneLoadBlockDrivers(void);
