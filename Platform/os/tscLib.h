#pragma once
// The processor's time-stamp counter: 64 bits counting at
// sysTimestampFreq() since the start, not restarting at the tick (the
// ticks' counts plus the count within the tick), so under the virtual
// clock it follows the ticks and the layer calls within them exactly. It
// never runs backwards; a switch hook may read it.

#include "vxWorks.h"

// Stands in for pentiumTscGet64: the whole counter.
void pentiumTscGet64(long long* pTsc);
// Stands in for pentiumTscGet32: its low 32 bits.
UINT32 pentiumTscGet32();
