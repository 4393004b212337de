#pragma once
// The positioning generator: a move to a target with velocity,
// acceleration and deceleration limits. Until its motion is built a start
// is refused and the generator stays idle.

#include "AxisJobRecords.h"
#include "Sg.h"

class CL_SgPos : public CL_Sg {
 public:
  using CL_Sg::CL_Sg;

  int32_t Cycle() override;
  int32_t StartPosStart(const S_MJobPosStart* pJob);
  // Brakes to a standstill with dec (units per cycle²).
  void StartPosStop(float fDec, double dVerschl);
  // Ends the running move at once.
  void PosTerminate();
};
