#pragma once
// The board FPGA of hardware type 0 as the Sercos III master sees it: the
// base of its register window (BAR1); its interrupt block and DMA engine
// lie in that window.

#include <cstdint>

class CL_QuorvanePCFpga {
 public:
  // Stands in for the board FPGA object's base address: BAR1 of the
  // type-0 FPGA from the board start's PCI search, 0 when it was not found.
  static uintptr_t GetBaseAddr();

  // The interrupt block: enable mask and flag word.
  static constexpr uint32_t kIntEnable = 0xE10;
  static constexpr uint32_t kIntFlag = 0xE14;
};
