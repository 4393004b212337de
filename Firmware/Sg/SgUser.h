#pragma once
// The user set-point generator: an IEC program's callback gives the
// reference of every cycle. Until it is built a start is refused.

#include "AxisJobRecords.h"
#include "Sg.h"

class CL_SgUser : public CL_Sg {
 public:
  using CL_Sg::CL_Sg;

  int32_t Cycle() override;
  // 0.
  int32_t Initialize();
  int32_t Start(const S_MJobUserRefGeneratorStart* pJob);
  // 0.
  int32_t Remove();
};
