#pragma once
// The drive families of the firmware database: servo drives with their
// power supply (D1) and integrated servo drives (D2). A drive file starts
// with its header size in 16-bit words (little-endian), then the header
// text: "Key: value" lines for "Description", "Version" (hexadecimal) and
// "DevType". Only "Drive Firmware" files are taken. A drive whose
// firmware is older than the one that reports its MAC address is pinged
// and its address resolved by ARP.

#include <cstdint>
#include <map>
#include <string>

#include "FastDeviceReplacementBase.h"
#include "FastDeviceReplacementBaseFile.h"

// The one description a drive file may carry.
inline const std::string strDESCRIPTION_IN_FW_FILE = "Drive Firmware";
// Firmware 01.33.04.00: from this version on a drive reports its MAC
// address in the configuration information.
constexpr uint32_t ulFDR_S3_SLAVE_VERSION_MAC_ADDRESS_VALID = 1330400;

class CL_FastDeviceReplacementD1D2 : public CL_FastDeviceReplacementBase {
 public:
  using CL_FastDeviceReplacementBase::CL_FastDeviceReplacementBase;
  ~CL_FastDeviceReplacementD1D2() override;

  CL_FastDeviceReplacementBaseFile* getFileObject() override;
  bool compareDescription(std::string strDescription) override;
  // The entry's text for a drive that reports it, else the address by
  // ARP once the drive answers one of 10 pings (error 25 when none does).
  std::string getMACAddress(tSercos3ConfigInfoEntry& rEntry) override;

  static constexpr int kMaxPings = 10;
};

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

// Shell: the drive family's and its files' debug lines (module 107,
// submodules 4 and 5).
int FastDeviceReplacementD1D2DebugOn(void);
int FastDeviceReplacementD1D2DebugOff(void);
int FastDeviceReplacementD1D2FileDebugOn(void);
int FastDeviceReplacementD1D2FileDebugOff(void);
