#pragma once
// Small text helpers of the maker's firmware.

class CL_UtilityORIM {
 public:
  // Copies the text without its XML tags (everything from "<" to ">"):
  // reads at most lSrcSize characters, writes at most lDstSize and a
  // terminator behind them, so the destination holds lDstSize + 1 bytes.
  // Returns the characters written.
  static int DeleteXmlTags(const char* pcSrc, int lSrcSize, char* pcDst, int lDstSize);
};
