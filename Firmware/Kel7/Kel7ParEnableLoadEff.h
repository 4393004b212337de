#pragma once
// The controller's "EnableLoadEff": switches the idle-time measurement,
// which yields the processor load still available in percent
// ("AvailableLoad"). The idle task "TskIdle" (priority 255) runs exactly
// while no other task is ready; "TskTrigIdleMes" (254) closes its
// measuring cycle every "AvailableLoadPeriod" ms and publishes idle time
// over cycle length.

#include <cstdint>

#include "Kel7BoolPar.h"
#include "vxWorks.h"

struct S_TcbOrim;

class CL_Kel7ParEnableLoadEff : public CL_Kel7BoolPar {
 public:
  // Registers SchreibEnableLoadEff, spawns both tasks and binds the idle
  // task's run-time record.
  CL_Kel7ParEnableLoadEff(bool bDefault, int lLogAdr, const char* pcAccess, const char* pcName,
                          CL_Kel7ObjMitPar* pOwner);
  ~CL_Kel7ParEnableLoadEff() override;
  CL_Kel7ParEnableLoadEff(const CL_Kel7ParEnableLoadEff&) = delete;
  CL_Kel7ParEnableLoadEff& operator=(const CL_Kel7ParEnableLoadEff&) = delete;

  // 1: installs the task-switch hook (-120 and nothing stored when that
  // fails) and resumes both tasks; else removes the hook and suspends them.
  int32_t SchreibEnableLoadEff(void* pBuffer);
  void ShowProperties() override;

  static int IdleHandler(CL_Kel7ParEnableLoadEff* pThis);
  static int IdleMesTrigger(CL_Kel7ParEnableLoadEff* pThis);
  // One period of the trigger after its sleep: publish and restart.
  void TriggerIdleMes();

  uint32_t GibAvailableLoad() const { return m_ulAvailableLoad; }
  uint32_t* GibAvailableLoadAdr() { return &m_ulAvailableLoad; }
  TASK_ID GibIdleTaskId() const { return m_lIdleTaskId; }
  TASK_ID GibTrigIdleMesTaskId() const { return m_lTrigIdleMesTaskId; }

 private:
  TASK_ID m_lIdleTaskId = 0;
  TASK_ID m_lTrigIdleMesTaskId = 0;
  S_TcbOrim* m_pIdleTcbOrim = nullptr;
  uint32_t m_ulAvailableLoad = 0;
  unsigned char m_bFirstStart = 1;
  unsigned char m_bMessZyklusStart = 0;
};
