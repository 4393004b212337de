#pragma once
// The Sercos III master as the real-time cycle calls it: the cycle
// synchronisation at the start of each motion cycle, the end of the bus
// cycle and the write check. One object, g_pSercos3; null while no
// master exists.

#include <cstdint>

class CL_Sercos3 {
 public:
  CL_Sercos3() = default;
  CL_Sercos3(const CL_Sercos3&) = delete;
  CL_Sercos3& operator=(const CL_Sercos3&) = delete;

  // Waits for the end of the current cycle (one millisecond of ticks
  // while the core is not initialised) and reads the received telegrams;
  // stores the µs waited (0 without measurement) and 0.
  void CycleSync(bool bMeasure, uint32_t* pulWaitForEndOfMST, uint32_t* pulWaitForAT);
  // Writes the master's telegrams; the µs it waited.
  uint32_t CycleEnd(bool bMeasure);
  // The µs left in the cycle when the write was in time (negative when
  // late), 0 when the check is not armed.
  int32_t CycleWriteCheck(uint32_t ulInt0CountAtCycleStart);

  // The cycle time in force for the real-time task, set by every
  // CycleSync.
  static uint32_t m_ulActiveCycleTimeNs;

  // The communication phase reached, 0 to 4.
  int32_t m_lPhase = 0;
  // The result of the last wait for the end of a cycle.
  bool m_bCycleReceived = true;
  // The master's packed logical address.
  int32_t m_lLogAdr = 0;
  // The configured cycle time.
  int32_t m_lCycleTimeNs = 1000000;
};

extern CL_Sercos3* g_pSercos3;
