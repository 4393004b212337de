#pragma once
// A terminal's bus address: 1 to the terminal's highest real address is
// a real terminal on the bus, 100 and above a virtual one. A value above
// the highest real address but at most 99 names no terminal there and is
// refused (-103, nothing stored), as is anything outside the parameter's
// own limits.

#include <cstdint>

#include "Kel7NumPar.h"

class CL_TolbusParBusAddr : public CL_Kel7Int32Par {
 public:
  static constexpr int32_t kMaxRealAddress = 99;

  // The default goes into the variable; plMaxRealAddr stays the owner's.
  // A null write method becomes WriteBusAddrPar, a null read method the
  // parameter's own read.
  CL_TolbusParBusAddr(int32_t lMin, int32_t lMax, int32_t lDefault, int lLogAdr, const char* pcAccess,
                      const char* pcName, CL_Kel7ObjMitPar* pOwner, int32_t* plVar, int32_t* plMaxRealAddr,
                      Kel7ParMethode pfnLese = nullptr, Kel7ParMethode pfnSchreib = nullptr);

  int32_t WriteBusAddrPar(void* pBuffer);

  int32_t* m_plMaxRealAddr;
};
