#pragma once
// Small arithmetic helpers.

#include <cstdint>

class CL_GlobalMath {
 public:
  // Reads the decimal digits of the value as hexadecimal digits (1234
  // gives 0x1234); exact up to eight digits, 32-bit arithmetic.
  static uint32_t ConvertDecToHex(uint32_t ulValue);
};
