#include "GlobalTask.h"

#include <cstdio>
#include <cstdlib>

#include "semLib.h"
#include "sysLib.h"
#include "taskHookLib.h"
#include "taskLib.h"
#include "tscLib.h"

bool g_bTaskSwitchHookActiv = false;
SEM_ID g_semidTaskSwitchHookActivFlag = nullptr;
SEM_ID g_semidGlobalTaskIdle = nullptr;

namespace {

constexpr int kIecPrioCount = 32;
constexpr int kIecPrioBase = 220;
constexpr int kIecPrioOutside = 251;
constexpr int kHookWaitSeconds = 10;
constexpr int kMaxFirstStartClients = 8;

bool s_bCDHooksAdded = false;
void (*s_apfnFirstStart[kMaxFirstStartClients])() = {};

uint64_t Tsc() {
  long long t = 0;
  pentiumTscGet64(&t);
  return static_cast<uint64_t>(t);
}

// The hooks' own signatures, as the hook tables take them.
template <class F>
FUNCPTR Hook(F* pfn) {
  return reinterpret_cast<FUNCPTR>(reinterpret_cast<void (*)()>(pfn));
}

SEM_ID CreateFullSem() { return semBCreate(SEM_Q_FIFO, SEM_FULL); }

}  // namespace

S_TcbOrim* TcbOrimOf(windTcb* pTcb) {
  return pTcb != nullptr ? reinterpret_cast<S_TcbOrim*>(pTcb->spare1) : nullptr;
}

int GlobalTaskFirstStartClientAdd(void (*pfnFirstStart)()) {
  for (auto& pfn : s_apfnFirstStart) {
    if (pfn == nullptr) {
      pfn = pfnFirstStart;
      return 0;
    }
  }
  return -1;
}

void TaskCreateHook(windTcb* pTcb) {
  auto* pRec = static_cast<S_TcbOrim*>(calloc(1, sizeof(S_TcbOrim)));
  if (pRec != nullptr) pRec->pudlResult = &pRec->udlResult;
  pTcb->spare1 = reinterpret_cast<_Vx_usr_arg_t>(pRec);
}

void TaskDeleteHook(windTcb* pTcb) {
  S_TcbOrim* pRec = TcbOrimOf(pTcb);
  if (pRec == nullptr) return;
  *pRec->pudlResult = 0;
  pTcb->spare1 = 0;
  free(pRec);
}

bool TcbCDHookAktivate(void) {
  if (g_semidTaskSwitchHookActivFlag == nullptr) g_semidTaskSwitchHookActivFlag = CreateFullSem();
  if (g_semidGlobalTaskIdle == nullptr) g_semidGlobalTaskIdle = CreateFullSem();
  // Twice added, each task would get two records.
  if (s_bCDHooksAdded) return true;
  bool bCreate = taskCreateHookAdd(Hook(TaskCreateHook)) == OK;
  bool bDelete = taskDeleteHookAdd(Hook(TaskDeleteHook)) == OK;
  s_bCDHooksAdded = bCreate && bDelete;
  return s_bCDHooksAdded;
}

bool TcbCDHookDeaktivate(void) {
  bool bCreate = taskCreateHookDelete(Hook(TaskCreateHook)) == OK;
  bool bDelete = taskDeleteHookDelete(Hook(TaskDeleteHook)) == OK;
  s_bCDHooksAdded = false;
  return bCreate && bDelete;
}

void TaskSwitchHook(windTcb* pOldTcb, windTcb* pNewTcb) {
  S_TcbOrim* pOld = TcbOrimOf(pOldTcb);
  S_TcbOrim* pNew = TcbOrimOf(pNewTcb);
  uint64_t udlNow = 0;
  if (pOld != nullptr && pOld->bAktiv) {
    udlNow = Tsc();
    pOld->udlTimeSum += udlNow - pOld->udlTimeSwitchIn;
  } else if (pNew != nullptr && pNew->bAktiv) {
    udlNow = Tsc();
  }
  if (pNew != nullptr && pNew->bAktiv) {
    if (pNew->pbRestart != nullptr && *pNew->pbRestart) {
      *pNew->pbRestart = 0;
      if (pNew->pbFirstStart != nullptr) {
        if (*pNew->pbFirstStart) {
          *pNew->pbFirstStart = 0;
        } else {
          *pNew->pudlResult = pNew->udlTimeSum;
          pNew->udlTimeLastCycle = udlNow - pNew->udlTimeCycleStart;
        }
      }
      pNew->udlTimeSum = 0;
      pNew->udlTimeCycleStart = udlNow;
    }
    pNew->udlTimeSwitchIn = udlNow;
  }
  if (g_semidGlobalTaskIdle != nullptr) semGive(g_semidGlobalTaskIdle);
}

bool TcbSwitchHookAktivate(void) {
  for (auto pfn : s_apfnFirstStart) {
    if (pfn != nullptr) pfn();
  }
  // Not obtained in time: the installation goes ahead all the same.
  semTake(g_semidTaskSwitchHookActivFlag, kHookWaitSeconds * sysClkRateGet());
  bool bResult = true;
  if (!g_bTaskSwitchHookActiv) {
    bResult = taskSwitchHookAdd(Hook(TaskSwitchHook)) == OK;
    g_bTaskSwitchHookActiv = bResult;
  }
  semGive(g_semidTaskSwitchHookActivFlag);
  return bResult;
}

bool TcbSwitchHookDeaktivate(void) {
  semTake(g_semidTaskSwitchHookActivFlag, kHookWaitSeconds * sysClkRateGet());
  if (g_bTaskSwitchHookActiv) taskSwitchHookDelete(Hook(TaskSwitchHook));
  g_bTaskSwitchHookActiv = false;
  semGive(g_semidTaskSwitchHookActivFlag);
  return true;
}

int GlobalTaskIecPrioToVxWorks(int lIecPrio) {
  if (lIecPrio < 0 || lIecPrio >= kIecPrioCount) return kIecPrioOutside;
  return kIecPrioBase + lIecPrio;
}

int TcbTest(int lTaskId) {
  printf(" TcbTest from Task with TaskId 0x%x\n", static_cast<unsigned>(lTaskId));
  WIND_TCB* pTcbTest = taskTcb(lTaskId);
  if (pTcbTest == nullptr) {
    printf("pTcbTest NULL\n");
    fflush(stdout);
    return -1;
  }
  printf("pTcbTest 0x%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(pTcbTest)));
  if (pTcbTest->spare1 != 0) {
    printf("pTcbTest->spare1 0x%x\n", static_cast<unsigned>(pTcbTest->spare1));
  } else {
    printf("pTcbTest->spare1 NULL - OK lets hook our TCB\n");
    taskCpuLock();
    if (pTcbTest->spare1 == 0) TaskCreateHook(pTcbTest);
    taskCpuUnlock();
  }
  S_TcbOrim* pTcbOrim = TcbOrimOf(pTcbTest);
  printf("pTcbOrim 0x%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(pTcbOrim)));
  if (pTcbOrim != nullptr) printf(" pTcbOrim->bAktiv %s\n", pTcbOrim->bAktiv ? "true" : "false");
  fflush(stdout);
  return 0;
}

int TaskIdByName(const char* pcName) {
  TASK_ID lTaskId = taskNameToId(pcName);
  printf("lTaskId 0x%x\n", static_cast<unsigned>(lTaskId));
  fflush(stdout);
  return 0;
}
