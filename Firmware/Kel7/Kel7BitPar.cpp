#include "Kel7BitPar.h"

#include <cstdio>

int32_t CL_Kel7BitPar::LesePar(void* pBuffer) {
  *static_cast<uint8_t*>(pBuffer) = LeseBit();
  return 0;
}

int32_t CL_Kel7BitPar::SchreibPar(void* pBuffer) {
  SchreibBit((*static_cast<const uint8_t*>(pBuffer) & 1) != 0);
  return 0;
}

void CL_Kel7BitPar::ShowProperties() {
  ShowKopf("CL_Kel7BitPar");
  printf("Par content %c\n", LeseWort());
}
