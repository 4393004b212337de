#pragma once
// What the container's operations share across its sources: the debug
// trace of module 3, sub-module 2, the record of the axis's last IEC call
// and the walk over the table. Only the container's own sources include it.

#include <cstdint>
#include <type_traits>

#include "Axis.h"
#include "AxisContr.h"
#include "GlobalDebug.h"

namespace axiscontr {

constexpr int kComp = CL_AxisContr::kDebugComponent;
constexpr int kMod = CL_AxisContr::kDebugModule;
constexpr int kMask = static_cast<int>(0x80000000u);
// The level of the motion and drive operations' trace; the stops by
// source trace at 8.
constexpr int kTraceLevel = 5;

// True when the address names one axis (not 0, instance byte set).
bool Single(int lLogAdr);
// The entry line with the operation's signature, then the address.
void Entry(const char* pcSignature);
void Entry(const char* pcSignature, int lAxisId);
// The axis's record of its last IEC call, while recording is on.
void Record(CL_Axis* pAxis, const char* pcName, const void* pValue, int32_t lSize);
void Record(CL_Axis* pAxis, const char* pcName, int32_t lValue);
void Record(CL_Axis* pAxis, const char* pcName, bool bValue);

}  // namespace axiscontr

#define AXISCONTR_DEBUG(level, ...)                                                                               \
  do {                                                                                                            \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                           \
      CL_GlobalDebug::InsertM(axiscontr::kComp, axiscontr::kMod, level, axiscontr::kMask, __LINE__, __VA_ARGS__); \
  } while (0)

template <class F>
void CL_AxisContr::EachAxis(F fn) {
  for (int32_t i = 0; i <= GibLetzteObjIndex(); ++i) {
    auto* pAxis = dynamic_cast<CL_Axis*>(GetSercosDeviceAtIndex(i));
    if (pAxis == nullptr) continue;
    bool bGoOn;
    if constexpr (std::is_invocable_v<F, CL_Axis*, int32_t>)
      bGoOn = fn(pAxis, i);
    else
      bGoOn = fn(pAxis);
    if (!bGoOn) break;
  }
}
