#include "PhyGebKel7Memory.h"

#include <cstdio>

#include "Global.h"
#include "regAccess.h"

CL_PhyGebKel7Memory::CL_PhyGebKel7Memory(CL_PhyGeb* pPhyGeb) : CL_PhyGebMemory(pPhyGeb) {
  // Without the legacy window there is nothing to read.
  if (g_lHwAdrBaseKel7 == 0) {
    m_lStatus = kStatusNoEncoder;
    return;
  }
  const uintptr_t ul = g_lHwAdrBaseKel7;
  m_vpcSinCos_Sin = reinterpret_cast<volatile uint8_t*>(ul + kSin);
  m_vpcSinCos_Cos = reinterpret_cast<volatile uint8_t*>(ul + kCos);
  m_vpucSinCos_Int = reinterpret_cast<volatile uint8_t*>(ul + kInt);
  m_vpuwSinCos_Inc = reinterpret_cast<volatile uint16_t*>(ul + kInc);
}

CL_PhyGebKel7Memory::~CL_PhyGebKel7Memory() = default;

bool CL_PhyGebKel7Memory::Check() {
  if (m_lStatus == kStatusNoEncoder || m_vpcSinCos_Sin == nullptr) return true;
  return CheckFixedWindow(regRead8(m_vpcSinCos_Sin), regRead8(m_vpcSinCos_Cos));
}

int32_t CL_PhyGebKel7Memory::Position(bool& rbValid) {
  rbValid = m_vpuwSinCos_Inc != nullptr;
  if (!rbValid) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(regRead16(m_vpuwSinCos_Inc)) * 256u +
                              regRead8(m_vpucSinCos_Int));
}

void CL_PhyGebKel7Memory::Show() {
  CL_PhyGebMemory::Show();
  printf("m_vpucSinCos_Int %p %u\n", static_cast<const volatile void*>(m_vpucSinCos_Int),
         m_vpucSinCos_Int != nullptr ? static_cast<unsigned>(regRead8(m_vpucSinCos_Int)) : 0u);
}
