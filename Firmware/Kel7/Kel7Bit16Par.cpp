#include "Kel7Bit16Par.h"

#include <cstdio>

#include "GlobalDebug.h"

namespace {

constexpr int kDebugModule = 4;

}  // namespace

int32_t CL_Kel7Bit16Par::LesePar(void* pBuffer) {
  uint8_t* pucPuffer = static_cast<uint8_t*>(pBuffer);
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kKel7ParDebugComponent, kDebugModule, 5, 0x80000000, __LINE__,
                            "* vor zuweisung pPuffer %x\n", *pucPuffer);
  *pucPuffer = LeseBit();
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kKel7ParDebugComponent, kDebugModule, 5, 0x80000000, __LINE__,
                            "*(static_cast<IEC_BOOL *>(pPuffer)) %x\n", *pucPuffer);
  return 0;
}

int32_t CL_Kel7Bit16Par::SchreibPar(void* pBuffer) {
  uint8_t ucPuffer = *static_cast<const uint8_t*>(pBuffer);
  if (CL_GlobalDebug::m_bGlobalDebug) {
    CL_GlobalDebug::InsertM(kKel7ParDebugComponent, kDebugModule, 5, 0x80000000, __LINE__, "ENTRY %s\n",
                            __PRETTY_FUNCTION__);
    CL_GlobalDebug::InsertM(kKel7ParDebugComponent, kDebugModule, 5, 0x80000000, __LINE__, "* pPuffer %x\n",
                            ucPuffer);
  }
  SchreibBit(ucPuffer == 1);
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kKel7ParDebugComponent, kDebugModule, 5, 0x80000000, __LINE__, "*m_puwPar %x\n",
                            LeseWort());
  return 0;
}

void CL_Kel7Bit16Par::ShowProperties() {
  ShowKopf("CL_Kel7Bit16Par");
  printf("Par content %u\n", LeseWort());
}
