// Tasks, locks, interrupts and waiting.
#include "SysBau.h"

#include <cmath>
#include <cstring>

#include "CmpOrimIecNeighbours.h"
#include "Diag.h"
#include "GlobalSeams.h"
#include "Quorvane.h"
#include "SysBauCaller.h"
#include "TimeDiff.h"
#include "intLib.h"
#include "sockLib.h"
#include "sysLib.h"
#include "taskLib.h"

GLOBAL_SEAM_DEFINE_DEFAULT(CL_SysBauNeighbours, m_pfnTaskDelay, taskDelay, "operating system", 2);
GLOBAL_SEAM_DEFINE_DEFAULT(CL_SysBauNeighbours, m_pfnConnectWithTimeout, connectWithTimeout, "operating system", 2);

namespace {
// The longest single delay; longer waits are split into equal parts.
constexpr double kMaxDelayTicks = 16777215.0;
}  // namespace

extern "C" int SysTaskSpawn(const char* pcName, int lPriority, int lOptions, int lStackSize, void* pEntry, int a0,
                            int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9) {
  // A negative size would wrap to a huge one in the task's stack sizing.
  if (lStackSize < 0) return -1;
  return taskSpawn(pcName, lPriority, lOptions, static_cast<size_t>(lStackSize), reinterpret_cast<FUNCPTR>(pEntry), a0,
                   a1, a2, a3, a4, a5, a6, a7, a8, a9);
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSysTaskSpawn, &SysTaskSpawn);

extern "C" int SysTaskSuspendIec(int lTaskId) { return taskSuspend(lTaskId); }

extern "C" int SysTaskResumeIec(int lTaskId) { return taskResume(lTaskId); }

extern "C" int SysTaskDelete(int lTaskId) { return taskDelete(lTaskId); }
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSysTaskDelete, &SysTaskDelete);

extern "C" int SysTaskNameToId(const char* pcName) {
  if (pcName == nullptr || pcName[0] == '\0') return taskIdSelf();
  return taskNameToId(pcName);
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSysTaskNameToId, &SysTaskNameToId);

extern "C" int SysTaskPrioritySet(const char* pcName, uint8_t byPriority) {
  const int lTaskId = SysTaskNameToId(pcName);
  if (lTaskId == TASK_ID_ERROR || taskPrioritySet(lTaskId, byPriority) != OK) return -99;
  return 0;
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSysTaskPrioritySet, &SysTaskPrioritySet);

extern "C" int SysTaskLock(void) { return taskLock(); }
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSysTaskLock, &SysTaskLock);

extern "C" int SysTaskUnlock(void) { return taskUnlock(); }
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSysTaskUnlock, &SysTaskUnlock);

extern "C" int IntLock(void) { return intLock(); }
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnIntLock, &IntLock);

extern "C" int IntUnlock(int lKey) {
  intUnlock(lKey);
  return 0;
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnIntUnlock, &IntUnlock);

// Pre-emption only, not interrupts: an interrupt routine must not write
// the same byte.
extern "C" int TestAndSetIec(uint8_t* pbyFlag) {
  if (pbyFlag == nullptr) return 0;
  taskLock();
  const bool bWasSet = *pbyFlag == 1;
  if (!bWasSet) *pbyFlag = 1;
  taskUnlock();
  return bWasSet ? 0 : 1;
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnTestAndSet, &TestAndSetIec);

// The rate the controller set the clock to; without controller the
// system's.
static int WaitTickRate() {
  const int lRate = g_pQuorvane != nullptr ? g_pQuorvane->GetSysClkRate() : 0;
  return lRate > 0 ? lRate : sysClkRateGet();
}

extern "C" int WaitTimeIec(float fMilliseconds) {
  // NaN and negative times wait nothing; no double out of an int's range
  // is ever converted.
  double dMs = std::isnan(fMilliseconds) || fMilliseconds < 0.0f ? 0.0 : static_cast<double>(fMilliseconds);
  const double dTicks = dMs * WaitTickRate() / 1000.0;
  double dParts = 1.0;
  if (dTicks > kMaxDelayTicks) dParts = std::ceil(dTicks / kMaxDelayTicks);
  // Beyond 2^63 parts (or an infinite time) the wait has no end anyway.
  const bool bEndless = !(dParts < 9.2e18);
  const uint64_t ullParts = bEndless ? UINT64_MAX : static_cast<uint64_t>(dParts);
  const int lPart = bEndless ? static_cast<int>(kMaxDelayTicks) : static_cast<int>(std::floor(dTicks / dParts));
  // An application's wait is waited in slices, so that its stop ends it.
  const bool bProgram = SysBauOwner() != 0;
  for (uint64_t i = 0; i < ullParts; ++i) {
    if (!bProgram || lPart == 0) {
      CL_SysBauNeighbours::m_pfnTaskDelay(lPart);
      continue;
    }
    SysBauWaitSliced(static_cast<uint64_t>(lPart), [](int n) {
      CL_SysBauNeighbours::m_pfnTaskDelay(n);
      return false;
    });
    if (!SysBauCallerRuns()) break;
  }
  return 0;
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnWaitTime, &WaitTimeIec);

extern "C" int SysBauDiagMsgRead(int lTimeout, int32_t* plCode, int32_t* plClass, S_LogicalAddress* pstSource) {
  if (lTimeout == -1 || SysBauOwner() == 0) return DiagMsgReadIec(lTimeout, plCode, plClass, pstSource);
  // What is there already, then the wait in slices.
  int lResult = DiagMsgReadIec(-1, plCode, plClass, pstSource);
  const uint64_t ullTicks = lTimeout > 0 ? static_cast<uint64_t>(lTimeout) : UINT64_MAX;
  if (lResult == -3) {
    SysBauWaitSliced(ullTicks, [&](int n) {
      lResult = DiagMsgReadIec(n, plCode, plClass, pstSource);
      return lResult != -3;
    });
  }
  return lResult;
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnDiagMsgRead, &SysBauDiagMsgRead);

extern "C" int ByteCopyIec(void* pDest, int lDestSize, const void* pSrc, int lCount) {
  // Signed sizes: a negative count must not pass the size check and
  // become a huge copy.
  if (lCount < 0 || lDestSize < 0 || lCount > lDestSize) return -1;
  if (lCount == 0) return 0;
  if (pDest == nullptr || pSrc == nullptr) return -1;
  // The size the program claims is its word only: both ranges must lie in
  // its own memory.
  if (!SysBauCallerOwns(pDest, static_cast<size_t>(lCount)) || !SysBauCallerOwns(pSrc, static_cast<size_t>(lCount)))
    return -1;
  std::memmove(pDest, pSrc, static_cast<size_t>(lCount));
  return 0;
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnByteCopy, &ByteCopyIec);

extern "C" int GetTSCIec(void) { return static_cast<int>(CL_TimeDiff::GetTsc()); }
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnGetTSC, &GetTSCIec);

extern "C" int SemTake(int, int) { return 0; }
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSemTake, &SemTake);

extern "C" int SemGive(int) { return 0; }
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSemGive, &SemGive);

extern "C" int SemFlush(int) { return 0; }
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSemFlush, &SemFlush);

extern "C" int FastTaskTimeoutIec(void) { return -80; }
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnFastTaskTimeout, &FastTaskTimeoutIec);
