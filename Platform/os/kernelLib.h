#pragma once
// Kernel-wide settings.

#include "vxWorks.h"

// Stands in for kernelTimeSlice: round-robin among tasks of equal priority
// every ticks ticks; 0 switches round-robin off (the default).
STATUS kernelTimeSlice(int ticks);
// Stands in for kernelVersion.
const char* kernelVersion();
