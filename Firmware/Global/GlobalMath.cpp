#include "GlobalMath.h"

uint32_t CL_GlobalMath::ConvertDecToHex(uint32_t ulValue) {
  uint32_t ulRest = ulValue;
  uint32_t ulResult = 0;
  uint64_t udlPow10 = 10000000000ull;
  for (int e = 10; e >= 0 && ulRest != 0; --e, udlPow10 /= 10) {
    // Powers as 32-bit values, as the board computes them: 10^10 and the
    // hexadecimal weights from 16^8 up wrap.
    uint32_t ulDiv = static_cast<uint32_t>(udlPow10);
    uint32_t ulWeight = static_cast<uint32_t>(1ull << (4 * e));
    uint32_t ulDigit = ulRest / ulDiv;
    ulRest %= ulDiv;
    ulResult += ulDigit * ulWeight;
  }
  return ulResult;
}
