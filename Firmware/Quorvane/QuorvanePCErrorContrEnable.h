#pragma once
// The sources of the board FPGA's error register that report at all: one
// enable word shared with the master-encoder input, so every change is a
// read-modify-write with interrupts locked. Without the board FPGA object
// or its error block nothing is changed and nothing counts as enabled.

#include <cstdint>

class CL_QuorvanePCErrorContrEnable {
 public:
  static constexpr uint32_t kDigInSpi = 0x00000001;
  static constexpr uint32_t kDigOutSpi = 0x00000002;
  static constexpr uint32_t kAnalogInSpi = 0x00000004;
  static constexpr uint32_t kDigInRevPowerFail = 0x00000100;
  static constexpr uint32_t kDigOutPowerFail = 0x00000200;
  static constexpr uint32_t kMasterEncTrack = 0x00000400;

  // Sets (bEnable) or clears the mask's bits in the enable word.
  void SetEnable(bool bEnable, uint32_t ulMask);
  void SetEnableDigInSpi(bool bEnable) { SetEnable(bEnable, kDigInSpi); }
  void SetEnableDigOutSpi(bool bEnable) { SetEnable(bEnable, kDigOutSpi); }
  void SetEnableAnalogInSpi(bool bEnable) { SetEnable(bEnable, kAnalogInSpi); }
  void SetEnableDigInRevPowerFail(bool bEnable) { SetEnable(bEnable, kDigInRevPowerFail); }
  void SetEnableDigOutPowerFail(bool bEnable) { SetEnable(bEnable, kDigOutPowerFail); }
  void SetEnableMasterEncTrack(bool bEnable) { SetEnable(bEnable, kMasterEncTrack); }
  // True when every bit of the mask is enabled.
  bool GetEnable(uint32_t ulMask);
  bool GetEnableMasterEncTrack() { return GetEnable(kMasterEncTrack); }

  // The error block of the board FPGA object; 0 without either.
  static uintptr_t ErrorBlock();
};
