#pragma once
// A drive firmware file: its header size in 16-bit words (little-endian),
// then the header text of "Key: value" lines, then the image.

#include <cstdint>
#include <map>
#include <string>

#include "FastDeviceReplacementBaseFile.h"

class CL_FastDeviceReplacementD1D2File : public CL_FastDeviceReplacementBaseFile {
 public:
  enum E_FirmwareFileHeaderKeys { eNone = 0, eDescription = 1, eVersion = 2, eDevType = 3 };

  CL_FastDeviceReplacementD1D2File();
  ~CL_FastDeviceReplacementD1D2File() override;

  // The key lines of the text, line by line.
  void parseFileHeader(std::string strHeader) override;
  // The header text, its zero bytes included; never more than the file
  // holds, empty for a file without a header size.
  std::string readFileHeader(std::string strPath) override;
  void parseKeyValue(std::string strKey, std::string strValue);
  // Leading blanks, an optional 0x or 0X, then hexadecimal digits up to
  // the first other character; 0 for none or a number above 32 bits.
  static uint32_t stringHexToUINT32(std::string& strText);

  static std::map<std::string, E_FirmwareFileHeaderKeys> s_mapFirmwareFileHeaderKeys;
};

// Shell: the drive files' debug lines (module 107, submodule 5).
int FastDeviceReplacementD1D2FileDebugOn(void);
int FastDeviceReplacementD1D2FileDebugOff(void);
