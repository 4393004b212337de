#pragma once
// One bit of an 8-bit word; an odd byte sets it, an even one clears it.

#include "Kel7BitParBase.h"

class CL_Kel7BitPar : public TC_Kel7BitParBase<uint8_t> {
 public:
  using TC_Kel7BitParBase<uint8_t>::TC_Kel7BitParBase;

  int32_t LesePar(void* pBuffer) override;
  int32_t SchreibPar(void* pBuffer) override;
  void ShowProperties() override;
};
