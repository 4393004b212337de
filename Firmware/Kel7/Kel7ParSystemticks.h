#pragma once
// The controller's "Systemticks": the system clock rate in ticks per
// second. The first accepted write sets the clock; later writes change
// only the stored value.

#include <cstdint>

#include "Kel7NumPar.h"

class CL_Kel7ParSystemticks : public CL_Kel7Int32Par {
 public:
  // Registers SchreibSystemticks as the write method; the initial value
  // is stored without touching the clock.
  CL_Kel7ParSystemticks(int32_t lMin, int32_t lMax, int32_t lInit, int lLogAdr, const char* pcAccess,
                        const char* pcName, CL_Kel7ObjMitPar* pOwner);

  // -103 outside the limits, or on the first write when the clock refuses
  // the rate: nothing is stored and the next write tries the clock again.
  int32_t SchreibSystemticks(void* pBuffer);

  bool GibFirstWrite() const { return m_bFirstWrite; }

 private:
  bool m_bFirstWrite = true;
};
