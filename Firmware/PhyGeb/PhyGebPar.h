#pragma once
// The parameters of a physical encoder whose writes or reads reach the
// encoder itself. Enable and Direction are registered on the encoder's
// flag with their own write method: the encoder's setter stores the flag.
// Velocity, Position and InitPosition are not registered themselves; each
// is the read instance of the registered parameter of that meaning and
// computes its value from the encoder on every read.

#include <cstdint>

#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"

class CL_PhyGeb;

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

class CL_PhyGebParVelocity : public CL_Kel7DFloatPar {
 public:
  explicit CL_PhyGebParVelocity(CL_PhyGeb* pPhyGeb);
  // GetVelocity as a 64-bit float.
  int32_t LesePar(void* pBuffer) override;
  CL_PhyGeb* m_pPhyGeb;
};

class CL_PhyGebParEncoderPosition : public CL_Kel7DFloatPar {
 public:
  explicit CL_PhyGebParEncoderPosition(CL_PhyGeb* pPhyGeb);
  // GetEncoderPosition as a 64-bit float.
  int32_t LesePar(void* pBuffer) override;
  CL_PhyGeb* m_pPhyGeb;
};

class CL_PhyGebParInitialPosition : public CL_Kel7DFloatPar {
 public:
  explicit CL_PhyGebParInitialPosition(CL_PhyGeb* pPhyGeb);
  // GetInitialPosition as a 64-bit float.
  int32_t LesePar(void* pBuffer) override;
  CL_PhyGeb* m_pPhyGeb;
};
