#pragma once
// The coupler and safety controller families of the firmware database:
// the I/O system's Sercos coupler (D3) and the two safety logic
// controllers (D4, D5). A file starts with a short XML text up to its
// first NUL byte, whose element "Firmware" names the version in its
// attribute "Ver" (decimal) and the device type in "Mat"; the image
// follows. Every description is accepted, and a device is reached under
// the MAC address text of its configuration-information entry.

#include <cstdint>
#include <string>

#include "FastDeviceReplacementBase.h"
#include "FastDeviceReplacementD3D4File.h"

class CL_FastDeviceReplacementD3D4 : public CL_FastDeviceReplacementBase {
 public:
  using CL_FastDeviceReplacementBase::CL_FastDeviceReplacementBase;
  ~CL_FastDeviceReplacementD3D4() override;

  CL_FastDeviceReplacementBaseFile* getFileObject() override;
  bool compareDescription(std::string strDescription) override;
  std::string getMACAddress(tSercos3ConfigInfoEntry& rEntry) override;
};

// Shell: the coupler and safety families' debug lines (module 107,
// submodule 6).
int FastDeviceReplacementD3D4DebugOn(void);
int FastDeviceReplacementD3D4DebugOff(void);
