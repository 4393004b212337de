#pragma once
// The controller's boot task body, found by name by the start hook. Until
// the firmware's full boot sequence exists it brings up only the runtime:
// the task hooks, the clock, the device identity, the runtime on its
// settings file and the block drivers.

extern "C" {
void QuorvaneStart(void);
}

// The hardware type from the FPGA search: 0 when the first FPGA was
// found, else 1 when the second was, else 0.
int QuorvaneHwType(void);
// Waits for the end of the runtime's start, then loads and initialises
// the block drivers that the image holds.
void QuorvaneLoadBlockDrivers(void);
