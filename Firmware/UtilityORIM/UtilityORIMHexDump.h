#pragma once
// Memory areas as a hex dump on the console.

#include <cstdint>

class CL_UtilityORIMHexDump {
 public:
  // Sixteen bytes a line: the offset, the bytes in hex, "; " and the
  // bytes as characters ('.' below 0x20 and above 0x7F); nothing for a
  // length below 1.
  static void ToScreen(const void* pData, int32_t lLength);
  // Creates the card file (emptied when it exists) and writes the bytes
  // unchanged; 0, or -1 when it cannot be created or written.
  static int ToFile(const void* pData, int32_t lLength, const char* pcPath);
};
