#pragma once
// The parameters of a physical encoder whose writes or reads reach the
// encoder itself. Enable and Direction are registered on the encoder's
// flag with their own write method: the encoder's setter stores the flag.
// Velocity, Position and InitPosition are not registered themselves; each
// is the read instance of the registered parameter of that meaning and
// computes its value from the encoder on every read.

#include <cstdint>
#include <cstring>

#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "PhyGeb.h"

class CL_PhyGebParEnable : public CL_Kel7BoolPar {
 public:
  CL_PhyGebParEnable(CL_PhyGeb* pPhyGeb, int lLogAdr);
  // SetEnable with (byte != 0); always 0.
  int32_t SchreibPar(void* pBuffer) override;
  CL_PhyGeb* m_pPhyGeb;
};

class CL_PhyGebParDirection : public CL_Kel7BoolPar {
 public:
  CL_PhyGebParDirection(CL_PhyGeb* pPhyGeb, int lLogAdr);
  // SetDirection with (byte != 0); always 0.
  int32_t SchreibPar(void* pBuffer) override;
  CL_PhyGeb* m_pPhyGeb;
};

// The read instance of a computed 64-bit float: the encoder's getter as a
// 64-bit float on every read.
template <double (CL_PhyGeb::*Get)() const>
class TC_PhyGebParRead : public CL_Kel7DFloatPar {
 public:
  explicit TC_PhyGebParRead(CL_PhyGeb* pPhyGeb) : CL_Kel7DFloatPar(0.0, 0.0, 0.0), m_pPhyGeb(pPhyGeb) {}
  int32_t LesePar(void* pBuffer) override {
    const double d = (m_pPhyGeb->*Get)();
    std::memcpy(pBuffer, &d, sizeof d);
    return 0;
  }
  CL_PhyGeb* m_pPhyGeb;
};

class CL_PhyGebParVelocity final : public TC_PhyGebParRead<&CL_PhyGeb::GetVelocity> {
 public:
  using TC_PhyGebParRead::TC_PhyGebParRead;
};

class CL_PhyGebParEncoderPosition final : public TC_PhyGebParRead<&CL_PhyGeb::GetEncoderPosition> {
 public:
  using TC_PhyGebParRead::TC_PhyGebParRead;
};

class CL_PhyGebParInitialPosition final : public TC_PhyGebParRead<&CL_PhyGeb::GetInitialPosition> {
 public:
  using TC_PhyGebParRead::TC_PhyGebParRead;
};
