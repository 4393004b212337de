#include "TolbusParBusAddr.h"

#include <cstring>

CL_TolbusParBusAddr::CL_TolbusParBusAddr(int32_t lMin, int32_t lMax, int32_t lDefault, int lLogAdr,
                                         const char* pcAccess, const char* pcName, CL_Kel7ObjMitPar* pOwner,
                                         int32_t* plVar, int32_t* plMaxRealAddr, Kel7ParMethode pfnLese,
                                         Kel7ParMethode pfnSchreib)
    : CL_Kel7Int32Par(lMin, lMax, lDefault, lLogAdr, pcAccess, pcName, pOwner, plVar, pfnLese,
                      pfnSchreib != nullptr ? pfnSchreib : Kel7Methode(&CL_TolbusParBusAddr::WriteBusAddrPar),
                      nullptr, nullptr),
      m_plMaxRealAddr(plMaxRealAddr) {}

int32_t CL_TolbusParBusAddr::WriteBusAddrPar(void* pBuffer) {
  int32_t lAddr;
  std::memcpy(&lAddr, pBuffer, sizeof lAddr);
  // Without the owner's highest address every real address is one.
  const int32_t lMaxReal = m_plMaxRealAddr != nullptr ? *m_plMaxRealAddr : kMaxRealAddress;
  if (lAddr > lMaxReal && lAddr <= kMaxRealAddress) return -103;
  return SchreibPar(pBuffer);
}
