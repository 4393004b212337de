#include "PhyGebPar.h"

namespace {

const Kel7ParMethode kNone = nullptr;

bool Byte(const void* pBuffer) { return *static_cast<const uint8_t*>(pBuffer) != 0; }

}  // namespace

CL_PhyGebParEnable::CL_PhyGebParEnable(CL_PhyGeb* pPhyGeb, int lLogAdr)
    : CL_Kel7BoolPar(true, lLogAdr, "EF", "Enable", pPhyGeb, &pPhyGeb->m_bEnable, kNone,
                     Kel7Methode(&CL_PhyGebParEnable::SchreibPar), nullptr, this),
      m_pPhyGeb(pPhyGeb) {}

int32_t CL_PhyGebParEnable::SchreibPar(void* pBuffer) {
  m_pPhyGeb->SetEnable(Byte(pBuffer));
  return 0;
}

CL_PhyGebParDirection::CL_PhyGebParDirection(CL_PhyGeb* pPhyGeb, int lLogAdr)
    : CL_Kel7BoolPar(true, lLogAdr, "EF", "Direction", pPhyGeb, &pPhyGeb->m_bDirection, kNone,
                     Kel7Methode(&CL_PhyGebParDirection::SchreibPar), nullptr, this),
      m_pPhyGeb(pPhyGeb) {}

int32_t CL_PhyGebParDirection::SchreibPar(void* pBuffer) {
  m_pPhyGeb->SetDirection(Byte(pBuffer));
  return 0;
}
