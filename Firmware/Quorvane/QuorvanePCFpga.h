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

  // Stand-ins for the board FPGA object's register blocks, until that
  // object exists: a block is there when the FPGA was found and the
  // hardware type has it (0 otherwise). The master-encoder and analog
  // blocks exist on hardware type 0 only; the error and event blocks on
  // every type with an FPGA.
  static uintptr_t GetMasterEncReg();
  static uintptr_t GetErrorReg();
  static uintptr_t GetEventReg();
  static uintptr_t GetAnalogReg();

  // Master-encoder block (from GetMasterEncReg).
  static constexpr uint32_t kMasterEncConfig = 0x00;
  static constexpr uint32_t kMasterEncStatus = 0x04;
  static constexpr uint32_t kMasterEncSinCos = 0x08;
  static constexpr uint32_t kMasterEncInc = 0x0C;
  static constexpr uint32_t kMasterEncUart = 0x10;
  static constexpr uint32_t kMasterEncLineStatus = 0x14;
  // Error block (from GetErrorReg): enable mask and latched bits.
  static constexpr uint32_t kErrorEnable = 0x00;
  static constexpr uint32_t kErrorValue = 0x04;
  static constexpr uint32_t kErrorMasterEncTrack = 0x400;
  // Event word (from GetEventReg): bit 2 the master encoder's zero track.
  static constexpr uint32_t kEventMasterEncZeroTrack = 0x4;

  // Window offsets of the blocks.
  static constexpr uint32_t kMasterEncBlock = 0x200;
  static constexpr uint32_t kAnalogBlock = 0x300;
  static constexpr uint32_t kErrorBlock = 0xE00;
  static constexpr uint32_t kEventBlock = 0xE08;
};
