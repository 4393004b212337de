#pragma once
// Tests: the master's core bring-up on the virtual clock. The bring-up
// waits in ticks, so it runs in a task of its own while the calling test
// moves the clock (at most 2000 ticks); its result, 1 while unfinished.

#include "Quorvane.h"
#include "QuorvanePCIntContrEnable.h"
#include "Sercos3.h"
#include "kernelHost.h"
#include "taskLib.h"

inline int32_t Sercos3BringUpOnVirtualClock(CL_Sercos3* pMaster) {
  static int32_t s_lResult;
  s_lResult = 1;
  host::runInTaskFn([&] {
    taskSpawn("tInit", 150, 0, 65536,
              reinterpret_cast<FUNCPTR>(+[](long p) {
                s_lResult = reinterpret_cast<CL_Sercos3*>(p)->InitSercon100M();
                return 0;
              }),
              reinterpret_cast<long>(pMaster));
    for (int i = 0; i < 2000 && s_lResult == 1; i++) host::vclockAdvance(1);
  });
  return s_lResult;
}

// The controller object as the boot makes it on this board: the board's
// Sercos interrupt is the core's INT0 and its DMA engine's, both in the
// FPGA's enable word.
class Sercos3TestController final : public CL_Quorvane {
 public:
  Sercos3TestController() : CL_Quorvane(kLogAdr, "QUORVANE") {}
  const char* GetTypeName() override { return "TEST"; }
  uintptr_t GetSerconRegBaseAddress() override { return 0; }
  uintptr_t GetSerconDPMBaseAddress() override { return 0; }
  int GetSerconIRQ() override { return -1; }
  void ResetHardware() override {}
  void EnableQuorvanePCSercosInt() override {
    CL_QuorvanePCIntContrEnable e;
    e.EnableSercosIIIInt0(true);
    e.EnableSercosIIIDMA(true);
  }
};
