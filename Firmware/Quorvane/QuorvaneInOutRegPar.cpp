#include "QuorvaneInOutRegPar.h"

#include <cstdio>

#include "intLib.h"
#include "regAccess.h"

CL_QuorvaneRegBit16Par::CL_QuorvaneRegBit16Par(int lBit, int iDefault, int lLogAdr, const char* pcAccess,
                                               const char* pcName, CL_Kel7ObjMitPar* pOwner, uint16_t* puwRegister)
    : CL_Kel7Bit16Par(lBit, lLogAdr, pcAccess, pcName, pOwner, puwRegister, nullptr, nullptr, nullptr, nullptr) {
  if (iDefault != kNoDefault) WriteBit(iDefault == 1);
}

int32_t CL_QuorvaneRegBit16Par::LesePar(void* pBuffer) {
  *static_cast<uint8_t*>(pBuffer) = (regRead16(m_pPar) & Maske()) != 0 ? 1 : 0;
  return 0;
}

int32_t CL_QuorvaneRegBit16Par::SchreibPar(void* pBuffer) {
  WriteBit(*static_cast<const uint8_t*>(pBuffer) == 1);
  return 0;
}

void CL_QuorvaneRegBit16Par::WriteBit(bool bSet) {
  const uint16_t uwMask = Maske();
  if (uwMask == 0) return;
  const int lKey = intLock();
  const uint16_t uw = regRead16(m_pPar);
  regWrite16(m_pPar, static_cast<uint16_t>(bSet ? (uw | uwMask) : (uw & ~uwMask)));
  intUnlock(lKey);
}

void CL_QuorvaneRegBit16Par::ShowProperties() {
  ShowKopf("CL_QuorvaneRegBit16Par");
  printf("Par content %u\n", static_cast<unsigned>(regRead16(m_pPar)));
}
