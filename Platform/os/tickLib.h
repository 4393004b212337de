#pragma once
// The system tick count.

#include "vxWorks.h"

// Stands in for tickGet: system clock ticks since start (or tickSet).
ULONG tickGet();
// Stands in for tick64Get.
UINT64 tick64Get();
// Stands in for tickSet: time-outs and delays in progress are not moved.
void tickSet(ULONG ticks);
// Stands in for tickAnnounce: counts one tick; the clock routine calls it.
void tickAnnounce();
