#pragma once
// The Sercos III master core's window in the board's address map.

#include <cstdint>

class CL_QuorvanePCOrfbusQk1Serc {
 public:
  // Stands in for the communication block's Sercos III base: the core
  // sits 64 KiB up in the board FPGA's window; 0 without that FPGA.
  static uintptr_t GetBaseAddrSerc3();

  static constexpr uintptr_t kSerc3Offset = 0x10000;
};
