#pragma once
// The hardware counter of a touch-probe latch and its alignment to the
// Sercos cycle: the latch counts ticks from the input edge to the next
// cycle start; the aligned counter is the edge's distance, in ticks,
// from the start of the cycle it came in ("CounterHW" shows the raw
// value). Shared by the board's and the Tolbus terminals' probes.

#include <cstdint>

class CL_Kel7ObjMitPar;
class CL_Kel7Uint16Par;

class CL_QuorvanePCTpHwCounter {
 public:
  static constexpr int32_t kParCounterHW = 0x3C00000F;

  // Registers "CounterHW" on the owner, under the generic input type.
  explicit CL_QuorvanePCTpHwCounter(CL_Kel7ObjMitPar* pOwner);
  ~CL_QuorvanePCTpHwCounter();
  CL_QuorvanePCTpHwCounter(const CL_QuorvanePCTpHwCounter&) = delete;
  CL_QuorvanePCTpHwCounter& operator=(const CL_QuorvanePCTpHwCounter&) = delete;

  // Keeps the raw value; the cycle (the registry's Sercos cycle in whole
  // milliseconds, 1 ms without the registry) in counter ticks less the
  // raw value, 0 when that is negative as a 16-bit number.
  int GetAlignedCounter(uint16_t uwRaw);

  uint16_t m_uwCounterHWRegister = 0;
  uint32_t m_uwCounterResolutionUs = 0;
  uint16_t* m_pwCounter = nullptr;

 private:
  CL_Kel7Uint16Par* m_pParCounterHW = nullptr;
};
