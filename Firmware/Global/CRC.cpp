#include "CRC.h"

CL_CRC::CL_CRC(const unsigned char* pucData, unsigned int ulLength) {
  if (pucData == nullptr || ulLength == 0) return;
  uint16_t w = pucData[0];
  for (unsigned int k = 1; k < ulLength; ++k) {
    uint16_t t = static_cast<uint16_t>(w << 1);
    if (w & 0x8000) t ^= 0x8005;
    w = static_cast<uint16_t>(t ^ ((pucData[k - 1] << 8) | pucData[k]));
  }
  m_uwCrc = w;
}
