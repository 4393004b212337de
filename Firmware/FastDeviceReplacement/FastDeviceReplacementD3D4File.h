#pragma once
// A coupler or safety controller firmware file: an XML head up to the
// first NUL byte, then the image.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FastDeviceReplacementBaseFile.h"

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

// Shell: their files' debug lines (module 107, submodule 7).
int FastDeviceReplacementD3D4FileDebugOn(void);
int FastDeviceReplacementD3D4FileDebugOff(void);
