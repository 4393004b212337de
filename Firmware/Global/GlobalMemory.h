#pragma once
// Supervision of the system memory partition: TskResMemoryContr reads its
// statistics ten times a second and raises diagnosis 275 once when the
// free bytes fall below the warning limit, again only after an
// acknowledgement. With it the allocation-failure hook, which stops the
// controller in a defined state when the partition has nothing left.
// Compiles with the boot status (Firmware/ObjVerw): the two call each
// other.

#include <cstdint>

#include "GlobalSeams.h"
#include "vxWorks.h"

// The partition statistics captured when the limit was crossed.
struct S_GlobalMemPartStats {
  uint32_t numBytesFree;
  uint32_t numBlocksFree;
  uint32_t maxBlockSizeFree;
  uint32_t numBytesAlloc;
  uint32_t numBlocksAlloc;
  uint32_t maxBytesAlloc;
};
static_assert(sizeof(S_GlobalMemPartStats) == 24, "six words");

class CL_GlobalMemory {
 public:
  static constexpr int kTaskPriority = 252;
  static constexpr int kTaskStack = 5000;
  static constexpr uint32_t kWarningLimit = 1024000;
  static constexpr int kDiagCode = 275;
  static constexpr uint32_t kDiagModuleType = 0x82000000;
  // Bit of g_ulKel7TestSwitch: failed statistics are reported too.
  static constexpr uint32_t kTestSwitchOutOfMemory = 0x00200000;

  // Spawns the supervision task, sets g_pGlobalMemory, installs the
  // allocation-failure hook and offers ResetDiag to the diagnosis.
  CL_GlobalMemory();
  ~CL_GlobalMemory();
  CL_GlobalMemory(const CL_GlobalMemory&) = delete;
  CL_GlobalMemory& operator=(const CL_GlobalMemory&) = delete;

  void SetWarningLimit(uint32_t ulLimit) { m_ulWarningLimit = ulLimit; }
  // The diagnosis may be raised again.
  void ResetDiag();
  // One supervision step.
  void TestMemoryRes();
  void SetOutOfMemMsg(bool bWithStats);
  int GlobalMemoryShow();
  void RegisterAllocSaveFunktion();

  bool GetOutOfMemoryIsSet() const { return m_bOutOfMemoryIsSet; }
  uint32_t GetWarningLimit() const { return m_ulWarningLimit; }
  const S_GlobalMemPartStats& GetPartStatsByError() const { return m_partStatsByError; }
  TASK_ID GetTaskId() const { return m_tid; }

  // The status LEDs' out-of-memory indication, called while set.
  static void (*m_pfnLedMemoryOut)();
  // Halts the processor (sysCpuHalt); tests put a double here.
  static void (*m_pfnHalt)();

 private:
  TASK_ID m_tid = TASK_ID_NULL;
  bool m_bOutOfMemoryIsSet = false;
  uint32_t m_ulWarningLimit = kWarningLimit;
  S_GlobalMemPartStats m_partStatsByError{};
};

extern CL_GlobalMemory* g_pGlobalMemory;

// The task body: a step every tenth of a second, for ever.
int GlobalMemoryContr(CL_GlobalMemory* pMemory);

extern "C" {
// The allocation-failure hook: LEDs, interrupts locked, boot state out
// of memory, processor halted. Never returns on the board.
void GlobalMemorySetOutCode(int32_t l1, int32_t l2, int32_t l3, int32_t l4, int32_t l5);
// Shell: the warning limit of the instance (nothing without one).
void gMemSetWaLim(unsigned int ulLimit);
// Shell: GlobalMemoryShow of the instance; 0.
int GlobalMemoryShow(void);
}
