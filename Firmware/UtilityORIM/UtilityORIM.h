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
  // Case-insensitive comparison of at most n characters: 0 when n
  // characters agree, when both texts end together or when n is below 1;
  // -1 when the first text ends first, 1 when the second does; otherwise
  // the difference of the first differing lowered characters (as signed
  // chars). -1 for a missing text.
  static int StrNICmp(const char* pcStr1, const char* pcStr2, int n);
};
