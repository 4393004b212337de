#pragma once
// The enable bits of the board FPGA's interrupt sources (one word, shared
// by all sources, changed with interrupts locked).

#include <cstdint>

class CL_QuorvanePCIntContrEnable {
 public:
  static constexpr uint32_t kSercosInt0 = 0x0001;
  static constexpr uint32_t kSercosDma = 0x0080;

  // Sets (bEnable) or clears the mask's bits in the enable word; changes
  // nothing without the board FPGA. Result 0.
  int EnableInt(uint32_t ulMask, bool bEnable);
  int EnableSercosIIIInt0(bool bEnable) { return EnableInt(kSercosInt0, bEnable); }
  int EnableSercosIIIDMA(bool bEnable) { return EnableInt(kSercosDma, bEnable); }
};
