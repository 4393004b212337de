#pragma once
// Shared by the controller object's sources only: its debug-log place and
// the clock rate its delays are computed from.

#include "GlobalDebug.h"
#include "Quorvane.h"
#include "sysLib.h"

namespace quorvane {

constexpr int kDebugComponent = 9;
constexpr int kDebugModule = 22;
constexpr int kDebugMask = static_cast<int>(0x80000000);

inline void entry(int lLine, const char* pcFunction) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 5, kDebugMask, lLine, "ENTRY %s\n", pcFunction);
}

// A value at level 8.
inline void debug8(int lLine, const char* pcFormat, int lValue) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, kDebugMask, lLine, pcFormat, lValue);
}

// The controller's rate; the operating system's without controller.
inline int rateOf(const CL_Quorvane* p) {
  const int iRate = p != nullptr ? p->GetSysClkRate() : 0;
  return iRate > 0 ? iRate : sysClkRateGet();
}

}  // namespace quorvane

#define QUORVANE_ENTRY() quorvane::entry(__LINE__, __PRETTY_FUNCTION__)
