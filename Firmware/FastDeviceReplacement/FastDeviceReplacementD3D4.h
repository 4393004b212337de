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
#include "FastDeviceReplacementBaseFile.h"

class CL_FastDeviceReplacementD3D4 : public CL_FastDeviceReplacementBase {
 public:
  using CL_FastDeviceReplacementBase::CL_FastDeviceReplacementBase;
  ~CL_FastDeviceReplacementD3D4() override;

  CL_FastDeviceReplacementBaseFile* getFileObject() override;
  bool compareDescription(std::string strDescription) override;
  std::string getMACAddress(tSercos3ConfigInfoEntry& rEntry) override;
};

class CL_FastDeviceReplacementD3D4File : public CL_FastDeviceReplacementBaseFile {
 public:
  // The longest header taken from a file; a longer one is cut there.
  static constexpr size_t kMaxHeaderBytes = 64 * 1024;

  CL_FastDeviceReplacementD3D4File();
  ~CL_FastDeviceReplacementD3D4File() override;

  // Version and device type from the "Firmware" element; a text without
  // one leaves version 0 and no device type.
  void parseFileHeader(std::string strHeader) override;
  // The bytes up to the first NUL or the file's end.
  std::string readFileHeader(std::string strPath) override;
  // Leading blanks, then decimal digits up to the first other character;
  // 0 for none or a number above 32 bits.
  static uint32_t stringDecToUINT32(const char* pcText);
};

// Shell: the coupler and safety families' and their files' debug lines
// (module 107, submodules 6 and 7).
int FastDeviceReplacementD3D4DebugOn(void);
int FastDeviceReplacementD3D4DebugOff(void);
int FastDeviceReplacementD3D4FileDebugOn(void);
int FastDeviceReplacementD3D4FileDebugOff(void);
