#include "PhyGebMemory.h"

#include <cstdio>
#include <new>

#include "Kel7NumPar.h"
#include "PhyGeb.h"
#include "regAccess.h"

namespace {
const Kel7ParMethode kNone = nullptr;
}

CL_PhyGebMemory::CL_PhyGebMemory(CL_PhyGeb* pPhyGeb) : m_pPhyGeb(pPhyGeb) {
  if (pPhyGeb == nullptr) return;
  pPhyGeb->Neu(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, CL_PhyGeb::par(0x20), "AF",
                                                  "SignalQuality", pPhyGeb,
                                                  Kel7Methode(&CL_PhyGebMemory::GetParSignalQuality), kNone, this,
                                                  nullptr));
  pPhyGeb->Neu(new (std::nothrow) CL_Kel7Uint32Par(0, UINT32_MAX, 0, CL_PhyGeb::par(0x19), "AD", "SinCosSquare",
                                                   pPhyGeb, &m_ulSinCosSquare, kNone, kNone, nullptr, nullptr));
}

CL_PhyGebMemory::~CL_PhyGebMemory() = default;

int32_t CL_PhyGebMemory::Init() { return Check() ? 0 : -1; }

int32_t CL_PhyGebMemory::GetParSignalQuality(void* pBuffer) {
  if (pBuffer == nullptr) return 0;
  int32_t r = 1;
  if (m_pPhyGeb != nullptr) r = (m_pPhyGeb->m_lADWValueMax - m_pPhyGeb->m_lADWValueMin) / 2;
  // Limits that leave no range give no quality rather than a division by 0.
  const uint32_t ulNominal = static_cast<uint32_t>(r * r);
  const int32_t l = ulNominal != 0 ? static_cast<int32_t>(m_ulSinCosSquare * 100u / ulNominal) : 0;
  *static_cast<int32_t*>(pBuffer) = l;
  return 0;
}

bool CL_PhyGebMemory::CheckFixedWindow(uint8_t ucSin, uint8_t ucCos) {
  if (ucSin < 9 || ucSin > 247 || ucCos < 9 || ucCos > 247) return false;
  if (ucSin >= 113 && ucSin <= 143 && ucCos >= 113 && ucCos <= 143) return false;
  return true;
}

void CL_PhyGebMemory::Show() {
  // Through the register layer: the pointers may lie in a register window.
  const unsigned uSin = m_vpcSinCos_Sin != nullptr ? regRead8(m_vpcSinCos_Sin) : 0u;
  const unsigned uCos = m_vpcSinCos_Cos != nullptr ? regRead8(m_vpcSinCos_Cos) : 0u;
  const unsigned uInc = m_vpuwSinCos_Inc != nullptr ? regRead16(m_vpuwSinCos_Inc) : 0u;
  printf("CL_PhyGebMemory::Show\n==================================\n");
  printf("m_vpcSinCos_Sin %p %u m_vpcSinCos_Cos %p %u m_vpuwSinCos_Inc %p %u\n",
         static_cast<const volatile void*>(m_vpcSinCos_Sin), uSin, static_cast<const volatile void*>(m_vpcSinCos_Cos),
         uCos, static_cast<const volatile void*>(m_vpuwSinCos_Inc), uInc);
  printf("m_lStatus %d\n", static_cast<int>(m_lStatus));
  printf("m_vpcSinCos_Sin %p m_vpcSinCos_Cos %p m_vpuwSinCos_Inc %p\n",
         static_cast<const volatile void*>(m_vpcSinCos_Sin), static_cast<const volatile void*>(m_vpcSinCos_Cos),
         static_cast<const volatile void*>(m_vpuwSinCos_Inc));
}
