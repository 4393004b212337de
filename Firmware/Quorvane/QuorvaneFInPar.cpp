#include "QuorvaneFInPar.h"

#include <cstdio>

#include "intLib.h"
#include "regAccess.h"

CL_QuorvaneFInPar::CL_QuorvaneFInPar(int32_t lBitNumber, uint16_t* puwRegister, bool bDefault, int32_t lLogAdr,
                                     const char* pcAccess, const char* pcName, CL_Kel7ObjMitPar* pOwner)
    : CL_Kel7BoolPar(bDefault, lLogAdr, pcAccess, pcName, pOwner, nullptr, nullptr, nullptr, nullptr),
      m_lBitNumber(lBitNumber),
      m_puwFPGARegister(puwRegister) {}

int32_t CL_QuorvaneFInPar::SchreibPar(void* pBuffer) {
  const bool bSet = *static_cast<const uint8_t*>(pBuffer) == 1;
  if (m_puwFPGARegister != nullptr && m_lBitNumber >= 0 && m_lBitNumber < 16) {
    const auto uwMask = static_cast<uint16_t>(1u << m_lBitNumber);
    // The interrupt-enable word is shared with every other interrupt
    // source, changed at task and interrupt level: without the lock an
    // enable bit set meanwhile would be written back cleared.
    const int lKey = intLock();
    const uint16_t uw = regRead16(m_puwFPGARegister);
    regWrite16(m_puwFPGARegister, static_cast<uint16_t>(bSet ? (uw | uwMask) : (uw & ~uwMask)));
    intUnlock(lKey);
  }
  return CL_Kel7BoolPar::SchreibPar(pBuffer);
}

void CL_QuorvaneFInPar::ShowProperties() {
  printf("CL_QuorvaneFInPar\n");
  CL_Kel7BoolPar::ShowProperties();
  printf("m_lBitNumber %d\n", static_cast<int>(m_lBitNumber));
  printf("m_puwFPGARegister 0x%lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(m_puwFPGARegister)));
}
