#pragma once
// The controller's boot task body, found by name by the start hook. Until
// the firmware's full boot sequence exists it brings up only the runtime:
// the task hooks, the clock, the device identity, the runtime on its
// settings file and the block drivers.

extern "C" {
void QuorvaneStart(void);
}

// Waits for the end of the runtime's start, then loads and initialises
// the block drivers that the image holds.
void QuorvaneLoadBlockDrivers(void);
