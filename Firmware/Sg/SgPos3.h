#pragma once
// The jerk-limited positioning generator (job types 3 and 4). Until its
// motion is built a start is refused and the generator stays idle.

#include "AxisJobRecords.h"
#include "Sg.h"

class CL_SgPos3 : public CL_Sg {
 public:
  using CL_Sg::CL_Sg;

  int32_t Cycle() override;
  int32_t StartPosStart(const S_MJobPosStart3* pJob, E_MJobType eType);
  // Brakes to a standstill with dec (units per cycle²) and jerk (per cycle³).
  void StartPosStop(float fDec, double dJerk);
  void PosTerminate();
};
