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
#include "FastDeviceReplacementD1D2File.h"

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

// Shell: the drive family's debug lines (module 107, submodule 4).
int FastDeviceReplacementD1D2DebugOn(void);
int FastDeviceReplacementD1D2DebugOff(void);
