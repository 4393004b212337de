#pragma once
// Test double of the Sercos III master's cycle for the real-time cycle:
// builds the master (instance 0, on the heap; it sets g_pSercos3 and makes
// the cycle interrupt object), raises the cycle interrupt from a layer tick
// hook once per cycle time, and records the master's cycle calls with their
// tick. Test binaries link it in place of the master's cycle operations.

#include <cstdint>
#include <string>
#include <vector>

#include "Sercos3.h"
#include "Sercos3Interrupt.h"

class Sercos3Double {
 public:
  explicit Sercos3Double(int lCycleMs = 1);
  ~Sercos3Double();
  Sercos3Double(const Sercos3Double&) = delete;
  Sercos3Double& operator=(const Sercos3Double&) = delete;

  void SetCycleMs(int lCycleMs);
  // 0 to 4; the phase-3 flag is set on a change to 3, cleared on a change
  // to 0.
  void SetPhase(int lPhase);
  bool Phase3Reached() const { return m_bPhase3; }
  // The next n signals of the mode in force are not given.
  void Drop(int n) { m_lDrop = n; }
  // µs CycleEnd keeps the task busy and returns; the write check's result.
  void SetCycleEndUs(uint32_t ulUs) { m_ulCycleEndUs = ulUs; }
  void SetWriteReserve(int32_t lUs) { m_lWriteReserve = lUs; }

  struct Call {
    std::string name;
    uint64_t tick;
    uint32_t arg;
  };
  std::vector<Call> Calls();
  void ClearCalls();

  static Sercos3Double* s_pCurrent;
  CL_Sercos3* m_pMaster;
  CL_Sercos3& m_master;
  // The master's cycle interrupt object.
  CL_Sercos3Interrupt* m_pInterrupt;
  volatile int m_lDrop = 0;
  uint32_t m_ulCycleEndUs = 0;
  int32_t m_lWriteReserve = 0;
  int m_lCycleMs = 1;
  int m_lTickCount = 0;
  bool m_bPhase3 = false;
  std::vector<Call> m_calls;

  void Record(const char* pcName, uint32_t ulArg);
  int CycleTicks() const;
};
