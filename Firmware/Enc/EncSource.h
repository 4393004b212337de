#pragma once
// The base of every position source: the delay between the physical
// motion and the position it publishes, own and inherited from an
// upstream source. Sources publish their motion as a 24.8 increment word
// per real-time cycle on a fixed scale of 2^19 increments per revolution.

#include <cstdint>

// Increments of one revolution of any source.
constexpr int32_t kEncIncrementsPerRevolution = 1 << 19;
// One revolution per cycle in the 24.8 increment word.
constexpr int32_t kEncWordPerRevolutionPerCycle = 1 << 27;

// The cycle time T of the encoders in whole milliseconds: the Sercos
// cycle time while the object registry exists, else 1.
double EncCycleTimeMs();

class CL_EncSource {
 public:
  CL_EncSource() = default;
  virtual ~CL_EncSource();

  // Upstream delay (0 without upstream) + own ms + T x own cycles, in ms.
  virtual double GetPosDelayMS();

  void SetPosDelay(double dPosDelayMs, int32_t lPosDelayCycles);
  // Not owned; null ends the chain.
  void SetPreviousEncSource(CL_EncSource* pPrevious);

  double m_dPosDelayMs = 0.0;
  double m_dPosDelayCycles = 0.0;
  CL_EncSource* m_pPreviousEncSource = nullptr;
};
