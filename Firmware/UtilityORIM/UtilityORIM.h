#pragma once
// Small text and number helpers of the maker's firmware.

#include <cstdint>

class CL_UtilityORIM {
 public:
  // Copies the text without its XML tags (everything from "<" to ">"):
  // reads at most lSrcSize characters, writes at most lDstSize and a
  // terminator behind them, so the destination holds lDstSize + 1 bytes.
  // Returns the characters written.
  static int DeleteXmlTags(const char* pcSrc, int lSrcSize, char* pcDst, int lDstSize);
  // The greatest power of two not above the value; 0 for 0.
  static uint32_t Value2ModuloPow2(uint32_t ulValue);
  // The number, counted from 1, of the lowest set bit; 0 for 0.
  static int32_t GetBitNumFirstRightBit(uint32_t ulValue);
};
