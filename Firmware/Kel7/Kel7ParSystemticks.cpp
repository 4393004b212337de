#include "Kel7ParSystemticks.h"

#include <cstring>

#include "Kel7ParameterNeighbours.h"

CL_Kel7ParSystemticks::CL_Kel7ParSystemticks(int32_t lMin, int32_t lMax, int32_t lInit, int lLogAdr,
                                             const char* pcAccess, const char* pcName, CL_Kel7ObjMitPar* pOwner)
    : CL_Kel7Int32Par(lMin, lMax, lInit, lLogAdr, pcAccess, pcName, pOwner, nullptr,
                      Kel7Methode(&CL_Kel7ParSystemticks::SchreibSystemticks), nullptr, nullptr) {}

int32_t CL_Kel7ParSystemticks::SchreibSystemticks(void* pBuffer) {
  int32_t lRate;
  memcpy(&lRate, pBuffer, sizeof lRate);
  // Limits first: a refused value must neither reach the clock nor use up
  // the one write that sets it.
  if (lRate < GibMin() || lRate > GibMax()) return -103;
  if (m_bFirstWrite) {
    const auto pfnSet = CL_Kel7ParameterNeighbours::m_pfnSetSysClockRate;
    // Without the controller object the clock cannot be set: the first
    // write stays to come.
    if (pfnSet != nullptr) {
      if (pfnSet(lRate) != 0) return -103;
      m_bFirstWrite = false;
    }
  }
  return SchreibPar(pBuffer);
}
