#pragma once
// What the concrete axis types share as they bind the axis to their drive
// family: the diagnosis object made with the five diagnosis rows under
// the axis's own type byte, the debug lines of the axis module and the
// display of a concrete axis.

#include <cstdint>
#include <utility>

#include "Axis.h"
#include "GlobalDebug.h"

namespace axisvariant {

// The diagnosis rows in the axis's table, under the axis's own type byte.
constexpr int Row(uint32_t ulType, uint32_t ulId) { return static_cast<int>(ulType << 24 | ulId); }

// The diagnosis object of an axis: the axis's type byte and instance,
// flag 1, mask 0xFFFF0000, the axis and its drive.
template <class D, class Drive>
D* NewDiag(uint32_t ulType, int lLogAdr, CL_Axis* pAxis, Drive* pDrive) {
  const int lDiagAdr = static_cast<int>(ulType << 24 | (static_cast<uint32_t>(lLogAdr) & 0x00FF0000u));
  return new D(lDiagAdr, pAxis, true, INT32_MIN, INT32_MAX, 0, Row(ulType, 0xCD), "AD", "DiagClass", INT32_MIN,
               INT32_MAX, 0, Row(ulType, 0x02), "AD", "DiagCode", 40, Row(ulType, 0x01), "AD", "DiagMsg", "", 15,
               Row(ulType, 0xCF), "AD", "DiagExtMsg", "", Row(ulType, 0xCE), "AD", "DiagSource",
               static_cast<int>(0xFFFF0000u), pAxis, pDrive);
}

// A debug line of the axis module (level 5, entry mask), only while the
// global debug flag is on.
template <class... A>
void Debug(int lSubmodule, int lLine, const char* pcFormat, A&&... args) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(CL_Axis::kDebugComponent, lSubmodule, 5, static_cast<int>(0x80000000u), lLine, pcFormat,
                            std::forward<A>(args)...);
}

// The class line, its underline, the parameter table and the properties.
void Show(CL_Axis* pAxis, const char* pcClassLine);

}  // namespace axisvariant
