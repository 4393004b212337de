#pragma once
// Small text and number helpers of the maker's firmware.

#include <cstdint>
#include <string>
#include <vector>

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

  // Debug switchboard pair of the helpers.
  static constexpr int kDebugComponent = 131;
  static constexpr int kDebugModule = 2;

  // Two upper-case hex digits per byte, first byte first, and a
  // terminator (pcDst holds 2 * n + 1 bytes); "" for n below 1. 0.
  static int Value2HexString(char* pcDst, const uint8_t* pbBytes, int n);
  // The same with the bytes taken last to first (a little-endian number).
  static int Value2HexStringIntelOrder(char* pcDst, const uint8_t* pbBytes, int n);
  // The value's hex digits, padded on the left with '0' to lWidth; the
  // characters written, or -1 (nothing written) when the digit count or
  // the width is not below lMax (pcDst holds lMax bytes).
  static int Value2HexString2(int32_t lValue, char* pcDst, int lMax, int lWidth);
  // The lowest lDigits nibbles in hex, zeros in front up to lWidth; 0
  // gives lWidth zeros. The characters written; pcDst holds
  // max(lDigits, lWidth) + 1 bytes. At most 8 digits are taken.
  static int Value2HexString3(uint32_t ulValue, char* pcDst, int lDigits, int lWidth);
  // The decimal digits of the value; the digit count, or -1 (nothing
  // written) when it is not below lMax.
  static int Value2IntString(int32_t lValue, char* pcDst, int lMax);
  // The number of set bits.
  static int32_t CountHighBits(uint32_t ulValue);
  // 1 for a finite value, 0 for infinities and NaN.
  static int IsValidDFloat(double dValue);

  // Case-blind comparisons: 0 equal, else the difference of the first
  // differing lowered characters; 1 when only the second string ended,
  // -1 when only the first did or an argument is missing.
  static int StrICmp(const char* pcA, const char* pcB);
  // The same over at most n characters (0 for n below 1).
  static int StrNICmp(const char* pcA, const char* pcB, int n);

  // pcDir + pcFile into pcDst (kPathChars bytes), with a "/" between
  // unless pcDir ends with a separator; 0, or -1 for a missing argument
  // or an empty directory.
  static int CreateAbsoluteFilePath(const char* pcDir, const char* pcFile, char* pcDst);
  // The path up to its last '/' or '\' into pcDst (kPathChars bytes);
  // 0, or -318 for a missing argument or a path without separator.
  static int GetContainingDirectory(const char* pcPath, char* pcDst);
  // Replaces the occurrences of sSearch in one pass, searching on after
  // each inserted text (an inserted text is not searched again); an empty
  // search text changes nothing. The number of replacements.
  static int FindAndReplace(std::string& sText, const std::string& sSearch, const std::string& sReplacement);
  // Appends the names of the installed USB mass-storage devices
  // ("usb2msd0:" ...), in the order of the device list.
  static void GetUsbDevices(std::vector<std::string>& vecDevices);
  // Creates the destination directory (an existing one is fine) and
  // moves every regular file of the source directory into it; 0, also
  // when the source cannot be opened; -6400 for a missing argument.
  static int xMoveFiles(const char* pcSource, const char* pcDest);

  static constexpr int kPathChars = 1024;
  static constexpr int kErrMissingArgument = -6400;
};

// The board's output-group register, which the board devices own; null
// until they are built. Another pointer may stand in, in tests.
class CL_UtilityORIMNeighbours {
 public:
  static void (*m_pfnSetOutputGroup)(uint32_t ulValue);
};

// Shell: named by their own names.
int BitNum(uint32_t ulValue);
uint32_t pow2Value(uint32_t ulValue);
void UtilityClearFpuStatusRegFlags(void);
void UtilityOrimDebugOn(void);
void UtilityOrimDebugOff(void);
// Sets the board's output group to 1, the reset the test rig watches for.
void ContinuousIntegrationReset(void);
void TestUtilityFindAndReplace(void);
