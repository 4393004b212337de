#include "PhyGebPar.h"

#include <cstring>

#include "PhyGeb.h"

namespace {

const Kel7ParMethode kNone = nullptr;

bool Byte(const void* pBuffer) { return *static_cast<const uint8_t*>(pBuffer) != 0; }

int32_t Put(void* pBuffer, double d) {
  std::memcpy(pBuffer, &d, sizeof d);
  return 0;
}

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

CL_PhyGebParVelocity::CL_PhyGebParVelocity(CL_PhyGeb* pPhyGeb) : CL_Kel7DFloatPar(0.0, 0.0, 0.0), m_pPhyGeb(pPhyGeb) {}

int32_t CL_PhyGebParVelocity::LesePar(void* pBuffer) { return Put(pBuffer, m_pPhyGeb->GetVelocity()); }

CL_PhyGebParEncoderPosition::CL_PhyGebParEncoderPosition(CL_PhyGeb* pPhyGeb)
    : CL_Kel7DFloatPar(0.0, 0.0, 0.0), m_pPhyGeb(pPhyGeb) {}

int32_t CL_PhyGebParEncoderPosition::LesePar(void* pBuffer) { return Put(pBuffer, m_pPhyGeb->GetEncoderPosition()); }

CL_PhyGebParInitialPosition::CL_PhyGebParInitialPosition(CL_PhyGeb* pPhyGeb)
    : CL_Kel7DFloatPar(0.0, 0.0, 0.0), m_pPhyGeb(pPhyGeb) {}

int32_t CL_PhyGebParInitialPosition::LesePar(void* pBuffer) { return Put(pBuffer, m_pPhyGeb->GetInitialPosition()); }
