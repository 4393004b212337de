// The time-stamp counter frequency as the board start measures it.
#include "sysOrim.h"

#include "sysLib.h"

int32_t g_iCpuFreqFromiaTimestampFreqUpdate = 0;

// The host counter's frequency is known, not measured.
extern "C" void iaTimestampFreqUpdate(void) {
  g_iCpuFreqFromiaTimestampFreqUpdate = static_cast<int32_t>(sysTimestampFreq());
}
