#pragma once
// One bit of a 16-bit word; only a byte of exactly 1 sets it.

#include "Kel7BitParBase.h"

class CL_Kel7Bit16Par : public TC_Kel7BitParBase<uint16_t> {
 public:
  using TC_Kel7BitParBase<uint16_t>::TC_Kel7BitParBase;

  int32_t LesePar(void* pBuffer) override;
  int32_t SchreibPar(void* pBuffer) override;
  void ShowProperties() override;
};
