#pragma once
// "CycleLoad": the last real-time cycle's busy time in percent of the
// cycle, computed at each read.

#include "Kel7NumPar.h"

class CL_Rtp;

class CL_RtpParCycleLoad : public CL_Kel7Int32Par {
 public:
  explicit CL_RtpParCycleLoad(CL_Rtp* pRtp);
  // Registers the parameter with its owner (the controller object).
  void Register(int lLogAdr, CL_Kel7ObjMitPar* pOwner);
  int32_t LeseCycleLoad(void* pBuffer);
  int32_t LesePar(void* pBuffer) override { return LeseCycleLoad(pBuffer); }

 private:
  CL_Rtp* m_pRtp;
};
