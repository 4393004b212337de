#pragma once
// Inside the slave module: the slave code's debug log (module 5,
// submodule 2) and the system clock rate its waits count in.

#include "GlobalDebug.h"
#include "QuorvaneHwType.h"
#include "sysLib.h"

#define SERCOS_SLAVE_DEBUG(level, ...)                                                       \
  do {                                                                                       \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                      \
      CL_GlobalDebug::InsertM(5, 2, level, static_cast<int>(0x80000000u), __LINE__, __VA_ARGS__); \
  } while (0)

// The controller's clock rate, else the operating system's.
inline int SercosSlaveClockRate() {
  const int lRate = QuorvaneSysClkRate(0);
  return lRate > 0 ? lRate : sysClkRateGet();
}
