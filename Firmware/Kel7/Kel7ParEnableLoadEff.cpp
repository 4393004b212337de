/*
 * Measures how much processor time is left over, as a percentage. A task at the lowest priority
 * takes up the idle time, and the task switch hook keeps the figures in that task's S_TcbOrim
 * record. A second task periodically turns the finished figures into m_ulAvailableLoad and asks
 * for a new cycle through m_bMessZyklusStart. Writing the parameter switches the hook and both
 * tasks on or off. The hook writes through pointers into this object, so they are changed with
 * preemption locked.
 */
#include "Kel7ParEnableLoadEff.h"

#include <cstdio>
#include <cstring>

#include "GlobalTask.h"
#include "Kel7ParameterNeighbours.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

constexpr int kIdlePrio = 255;
// One step above the idle task, so the evaluation can interrupt it but gives way to all other
// work.
constexpr int kTrigPrio = 254;
constexpr size_t kStack = 10000;
constexpr int kDefaultPeriodMs = 100;

// The switch hook's installation marks this object's first cycle as
// incomplete; one object at a time.
CL_Kel7ParEnableLoadEff* s_pInstance = nullptr;
// Points to m_bFirstStart of the current object, or is null when there is none.
unsigned char* s_pbFirstStart = nullptr;
bool s_bClientAdded = false;

void FirstStart() {
  // The lock keeps the destructor from clearing the pointer between the test and the write.
  taskCpuLock();
  if (s_pbFirstStart != nullptr) *s_pbFirstStart = 1;
  taskCpuUnlock();
}

int ClockRate() {
  const auto pfn = CL_Kel7ParameterNeighbours::m_pfnGetSysClkRate;
  return pfn != nullptr ? pfn() : sysClkRateGet();
}

int PeriodMs() {
  const auto pfn = CL_Kel7ParameterNeighbours::m_pfnGetAvailableLoadPeriod;
  return pfn != nullptr ? pfn() : kDefaultPeriodMs;
}

}  // namespace

CL_Kel7ParEnableLoadEff::CL_Kel7ParEnableLoadEff(bool bDefault, int lLogAdr, const char* pcAccess, const char* pcName,
                                                 CL_Kel7ObjMitPar* pOwner)
    : CL_Kel7BoolPar(bDefault, lLogAdr, pcAccess, pcName, pOwner, nullptr,
                     Kel7Methode(&CL_Kel7ParEnableLoadEff::SchreibEnableLoadEff), nullptr, nullptr) {
  // Registered once for all objects and tried again by the next one if it failed. The client stays
  // registered after an object is gone, hence the null test in FirstStart.
  if (!s_bClientAdded) s_bClientAdded = GlobalTaskFirstStartClientAdd(FirstStart) == 0;
  taskCpuLock();
  s_pInstance = this;
  s_pbFirstStart = &m_bFirstStart;
  taskCpuUnlock();
  m_lIdleTaskId = taskSpawn("TskIdle", kIdlePrio, VX_FP_TASK, kStack, reinterpret_cast<FUNCPTR>(IdleHandler),
                            reinterpret_cast<_Vx_usr_arg_t>(this));
  m_lTrigIdleMesTaskId = taskSpawn("TskTrigIdleMes", kTrigPrio, VX_FP_TASK, kStack,
                                   reinterpret_cast<FUNCPTR>(IdleMesTrigger), reinterpret_cast<_Vx_usr_arg_t>(this));
  // From here on 0 alone means that there is no task, and all later checks rely on it.
  if (m_lIdleTaskId == TASK_ID_ERROR) m_lIdleTaskId = 0;
  if (m_lTrigIdleMesTaskId == TASK_ID_ERROR) m_lTrigIdleMesTaskId = 0;
  // The switch hook reads the record's pointers: they change only with
  // preemption locked.
  taskCpuLock();
  WIND_TCB* pTcb = m_lIdleTaskId != 0 ? taskTcb(m_lIdleTaskId) : nullptr;
  S_TcbOrim* pRec = pTcb != nullptr ? TcbOrimOf(pTcb) : nullptr;
  // If the idle task has no record yet, the create hook is called by hand to make one.
  if (pRec == nullptr && pTcb != nullptr) {
    TaskCreateHook(pTcb);
    pRec = TcbOrimOf(pTcb);
  }
  m_pIdleTcbOrim = pRec;
  if (pRec != nullptr) {
    pRec->pbRestart = &m_bMessZyklusStart;
    pRec->pbFirstStart = &m_bFirstStart;
    // Set after both pointers, so an active record has its flags in place.
    pRec->bAktiv = true;
  }
  taskCpuUnlock();
}

CL_Kel7ParEnableLoadEff::~CL_Kel7ParEnableLoadEff() {
  taskCpuLock();
  // A later object may have taken over; its entries must stay.
  if (s_pInstance == this) {
    s_pInstance = nullptr;
    s_pbFirstStart = nullptr;
  }
  taskCpuUnlock();
  // The trigger task goes first because it reads the idle task's record through m_pIdleTcbOrim.
  if (m_lTrigIdleMesTaskId != 0) taskDelete(m_lTrigIdleMesTaskId);
  if (m_lIdleTaskId != 0) taskDelete(m_lIdleTaskId);
  m_pIdleTcbOrim = nullptr;
}

int32_t CL_Kel7ParEnableLoadEff::SchreibEnableLoadEff(void* pBuffer) {
  unsigned char ucValue;
  memcpy(&ucValue, pBuffer, 1);
  if (ucValue == 1) {
    // The hook comes first: if it cannot be installed, neither the tasks nor the stored value
    // change.
    if (!TcbSwitchHookAktivate()) return -120;
    if (m_lIdleTaskId != 0) taskResume(m_lIdleTaskId);
    if (m_lTrigIdleMesTaskId != 0) taskResume(m_lTrigIdleMesTaskId);
  } else if (m_lIdleTaskId != 0) {
    TcbSwitchHookDeaktivate();
    taskSuspend(m_lIdleTaskId);
    if (m_lTrigIdleMesTaskId != 0) taskSuspend(m_lTrigIdleMesTaskId);
  }
  return SchreibPar(pBuffer);
}

int CL_Kel7ParEnableLoadEff::IdleHandler(CL_Kel7ParEnableLoadEff*) {
  for (;;) {
    // Given at every task switch: this lowest task runs exactly while no
    // other is ready. Without the semaphore it must not spin.
    if (g_semidGlobalTaskIdle == nullptr || semTake(g_semidGlobalTaskIdle, WAIT_FOREVER) != OK)
      taskDelay(sysClkRateGet());
  }
}

int CL_Kel7ParEnableLoadEff::IdleMesTrigger(CL_Kel7ParEnableLoadEff* pThis) {
  for (;;) {
    // Worked out anew each turn, so a changed period takes effect in the next one. 1000 ticks per
    // second and 100 ms give 100 ticks. The minimum of 1 matters: with 0 the task would not block
    // and would keep the idle task from running.
    int lTicks = ClockRate() * PeriodMs() / 1000;
    taskDelay(lTicks > 0 ? lTicks : 1);
    pThis->TriggerIdleMes();
  }
}

void CL_Kel7ParEnableLoadEff::TriggerIdleMes() {
  uint64_t udlIdle = 0, udlPeriod = 0;
  // Both 64-bit values have to come from the same cycle, so no task switch may fall between the
  // reads.
  taskCpuLock();
  if (m_pIdleTcbOrim != nullptr) {
    udlIdle = m_pIdleTcbOrim->udlResult;
    udlPeriod = m_pIdleTcbOrim->udlTimeLastCycle;
  }
  taskCpuUnlock();
  // Avoids dividing by zero before the first cycle is complete; 0 of 1 then gives 0 percent.
  if (udlPeriod == 0) udlPeriod = 1;
  // An idle time of 250 in a period of 1000 gives 25. Fractions are cut off, so 99.9 becomes 99.
  m_ulAvailableLoad = static_cast<uint32_t>(static_cast<double>(udlIdle) / static_cast<double>(udlPeriod) * 100.0);
  // Requested only after the results have been read, as the hook sees this flag through pbRestart.
  m_bMessZyklusStart = 1;
}

void CL_Kel7ParEnableLoadEff::ShowProperties() {
  CL_Kel7BoolPar::ShowProperties();
  printf("ShowProperties CL_Kel7ParEnableLoadEff \n");
  printf("m_lIdleTaskId 0x%lx\n", static_cast<unsigned long>(m_lIdleTaskId));
  printf("m_lTrigIdleMesTaskId 0x%lx\n", static_cast<unsigned long>(m_lTrigIdleMesTaskId));
  printf("m_pIdleTcbOrim 0x%lx\n", reinterpret_cast<unsigned long>(m_pIdleTcbOrim));
  printf("m_ulAvailableLoad %u\n", m_ulAvailableLoad);
  printf("m_bFirstStart %s\n", m_bFirstStart ? "true" : "false");
  printf("m_bMessZyklusStart %s\n", m_bMessZyklusStart ? "true" : "false");
}
