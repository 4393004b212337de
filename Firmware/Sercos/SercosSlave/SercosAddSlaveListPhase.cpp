// The Sercos II slave list in the run-up: the phase change of every
// slave, the per-slave tasks of a phase run in parallel, and the show
// functions over the list.
#include <atomic>
#include <cstdio>
#include <new>

#include "ErrorController.h"
#include "Sercos.h"
#include "SercosAddSlaveList.h"
#include "SercosSlave.h"
#include "SercosSlaveDebug.h"
#include "errnoLib.h"

namespace {

TASK_ID SpawnTask(const char* pcName, int iPriority, int iOptions, size_t uStackSize, FUNCPTR pEntry,
                  _Vx_usr_arg_t arg1, _Vx_usr_arg_t arg2, _Vx_usr_arg_t arg3, _Vx_usr_arg_t arg4) {
  return taskSpawn(pcName, iPriority, iOptions, uStackSize, pEntry, arg1, arg2, arg3, arg4);
}

// What the caller of the parallel tasks shares with every task it
// started. The last one to let go frees it, so a task that ends after its
// caller stopped waiting still finds its semaphores and counter.
struct S_SlaveTasksShared {
  SEM_ID pLock = nullptr;
  SEM_ID pAllExited = nullptr;
  uint32_t ulCounter = 0;
  std::atomic<int> iReferences{1};
  int lPreviousPhase = 0;
  int lPhase = 0;

  void Release() {
    if (--iReferences == 0) {
      if (pLock != nullptr) semDelete(pLock);
      if (pAllExited != nullptr) semDelete(pAllExited);
      delete this;
    }
  }
};

int SlaveTaskEntry(_Vx_usr_arg_t argShared, _Vx_usr_arg_t argSlave) {
  auto* pShared = reinterpret_cast<S_SlaveTasksShared*>(argShared);
  SlaveTasks(reinterpret_cast<CL_SercosSlave*>(argSlave), pShared->lPreviousPhase, pShared->lPhase,
             pShared->ulCounter, pShared->pLock, pShared->pAllExited);
  pShared->Release();
  return 0;
}

void ReportPair(CL_ErrorController* pController, int32_t lLogAdr, int32_t lCode, const char* pcText) {
  if (pController == nullptr) return;
  pController->InsertMsgNonBlock(CL_SercosSlave::ERRBIT_CODE, lLogAdr, "Err %d", lCode);
  pController->InsertMsgText(CL_SercosSlave::ERRBIT_DETAIL, lLogAdr, false, true, "%s", pcText);
}

void ReportOnSlave(CL_SercosSlave* pSlave, int32_t lCode, const char* pcText) {
  ReportPair(pSlave->GetErrorController(), pSlave->m_lLogAdr, lCode, pcText);
}

int32_t Ticks(int lSeconds) { return lSeconds * SercosSlaveClockRate(); }

}  // namespace

CL_SercosAddSlaveList::SpawnFunction CL_SercosAddSlaveList::m_pfnSpawn = &SpawnTask;

int32_t CL_SercosAddSlaveList::ChangePhase(int lPhase) {
  for (CL_SercosSlave* p = Examine(0); p != nullptr; p = ExNext(0, p)) {
    const int32_t lResult = p->ChangePhase(lPhase);
    if (lResult != 0) {
      SERCOS_SLAVE_DEBUG(2, "%s Cannot change phase for slave %d\n", __PRETTY_FUNCTION__,
                         static_cast<int>(p->m_ulAddress));
      return lResult;
    }
  }
  return 0;
}

void CL_SercosAddSlaveList::ResetDiag() {
  for (CL_SercosSlave* p = Examine(0); p != nullptr; p = ExNext(0, p)) p->ResetDiag();
}

uint32_t CL_SercosAddSlaveList::GetTotalMDTRealTimeDataSize() const {
  uint32_t ulWords = 0;
  for (CL_SercosSlave* p = Examine(kTypeMaskOnRing); p != nullptr; p = ExNext(kTypeMaskOnRing, p))
    ulWords += p->GetMDTRealTimeDataSize();
  return ulWords;
}

int32_t CL_SercosAddSlaveList::ExecuteAdditionalTasksInParallel(int lPreviousPhase, int lPhase) {
  const int32_t lTimeout = Ticks(600);
  auto* pShared = new (std::nothrow) S_SlaveTasksShared();
  if (pShared == nullptr) return kErrSpawn;
  pShared->pLock = semBCreate(SEM_Q_FIFO, SEM_FULL);
  pShared->pAllExited = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  pShared->lPreviousPhase = lPreviousPhase;
  pShared->lPhase = lPhase;
  if (pShared->pLock == nullptr || pShared->pAllExited == nullptr) {
    pShared->Release();
    return kErrSpawn;
  }
  for (CL_SercosSlave* p = Examine(kTypeMaskAll); p != nullptr; p = ExNext(kTypeMaskAll, p)) ++pShared->ulCounter;
  const bool bAnyTask = pShared->ulCounter != 0;
  int32_t lResult = 0;
  for (CL_SercosSlave* p = Examine(kTypeMaskAll); p != nullptr; p = ExNext(kTypeMaskAll, p)) {
    char acName[32];
    std::snprintf(acName, sizeof acName, "TskSerc%d%02d", lPhase, static_cast<int>(p->m_ulAddress));
    ++pShared->iReferences;
    const TASK_ID tid =
        m_pfnSpawn(acName, kTaskPriority, VX_FP_TASK, kTaskStack, reinterpret_cast<FUNCPTR>(&SlaveTaskEntry),
                   reinterpret_cast<_Vx_usr_arg_t>(pShared), reinterpret_cast<_Vx_usr_arg_t>(p), 0, 0);
    if (tid != TASK_ID_ERROR && tid != TASK_ID_NULL) continue;
    --pShared->iReferences;
    char acText[24];
    std::snprintf(acText, sizeof acText, "TaskSp %d", static_cast<int>(p->m_ulAddress));
    ReportOnSlave(p, kErrSpawn, acText);
    SERCOS_SLAVE_DEBUG(2, "Can not spawn task in phase %d for slave #%d (Error 0x%x)\n", lPhase,
                       static_cast<int>(p->m_ulAddress), static_cast<unsigned>(errnoGet()));
    lResult = kErrSpawn;
    // A task that never started counts itself down, so the all-exited
    // signal still comes when the started ones are through.
    if (semTake(pShared->pLock, lTimeout) == OK) {
      if (pShared->ulCounter > 0 && --pShared->ulCounter == 0) semGive(pShared->pAllExited);
      semGive(pShared->pLock);
    }
  }
  // Without a task to wait for (no slave with an address class) nothing
  // would ever give the all-exited semaphore.
  if (bAnyTask) {
    if (semTake(pShared->pAllExited, lTimeout) != OK)
      ReportPair(m_pErrorController, 0, kErrTasksTimeout, "AllTasksExitSemaphore->take(TIMEOUT)");
    if (semTake(pShared->pLock, lTimeout) != OK)
      ReportPair(m_pErrorController, 0, kErrTasksTimeout, "LockSemaphore->take(TIMEOUT)");
    else
      semGive(pShared->pLock);  // a task still running may yet pass it
  }
  if (lResult == 0) {
    for (CL_SercosSlave* p = Examine(kTypeMaskAll); p != nullptr; p = ExNext(kTypeMaskAll, p)) {
      if (p->GetTaskResult() == 0) continue;
      lResult = p->GetTaskResult();
      SERCOS_SLAVE_DEBUG(2, "Execute phase %d tasks for slave #%d fail (Error %d)\n", lPhase,
                         static_cast<int>(p->m_ulAddress), static_cast<int>(lResult));
      break;
    }
    if (lResult == 0) SERCOS_SLAVE_DEBUG(5, "All slave tasks phase %d executed\n", lPhase);
  }
  pShared->Release();
  return lResult;
}

void SlaveTasks(CL_SercosSlave* pSlave, int lPreviousPhase, int lPhase, uint32_t& rulCounter, SEM_ID pLock,
                SEM_ID pAllExited) {
  pSlave->ExecuteAdditionalTasks(lPreviousPhase, lPhase);
  if (semTake(pLock, Ticks(60)) != OK) {
    ReportOnSlave(pSlave, CL_SercosAddSlaveList::kErrLockTimeout, "SlTsk timeout");
    return;
  }
  if (rulCounter == 0) {
    ReportOnSlave(pSlave, CL_SercosAddSlaveList::kErrCounter, "counter <= 0");
  } else if (--rulCounter == 0) {
    semGive(pAllExited);
  }
  semGive(pLock);
}

int32_t CL_SercosAddSlaveList::Show() {
  for (CL_SercosSlave* p = Examine(0); p != nullptr; p = ExNext(0, p)) p->Show();
  return 0;
}

int32_t CL_SercosAddSlaveList::ATShow() {
  for (CL_SercosSlave* p = Examine(0); p != nullptr; p = ExNext(0, p)) p->ATShow();
  return 0;
}

int32_t CL_SercosAddSlaveList::DataContainerListShow() {
  for (CL_SercosSlave* p = Examine(0); p != nullptr; p = ExNext(0, p)) p->DataContainerListShow();
  return 0;
}

int32_t CL_SercosAddSlaveList::BugfixShow() {
  for (CL_SercosSlave* p = Examine(0); p != nullptr; p = ExNext(0, p)) p->SlaveBugfixShow();
  return 0;
}

namespace {

// The slaves' share of one step of the ring master's run-up.
int SlavesRunUpStep(CL_SercosAddSlaveList* pList, int lStep, int lArg, CL_SercosSlave* pOnly) {
  if (lStep == SERCOS_RUNUP_CHANGE_PHASE) return pOnly != nullptr ? pOnly->ChangePhase(lArg) : pList->ChangePhase(lArg);
  // Only the slaves on the ring have telegram words; the timing calls
  // leave every slave but a drive alone themselves.
  const uint32_t ulMask = lStep == SERCOS_RUNUP_PREPARE_TELEGRAMS ? CL_SercosAddSlaveList::kTypeMaskOnRing : 0;
  for (CL_SercosSlave* p = pOnly != nullptr ? pOnly : pList->Examine(ulMask); p != nullptr;
       p = pOnly != nullptr ? nullptr : pList->ExNext(ulMask, p)) {
    int32_t lResult = 0;
    uint16_t uwSize = 0;
    switch (lStep) {
      case SERCOS_RUNUP_PREPARE_TELEGRAMS:
        lResult = p->PrepareTelegramProcessing(nullptr, &uwSize);
        break;
      case SERCOS_RUNUP_SET_TELEGRAM:
        lResult = p->SetTelegramParameters();
        break;
      case SERCOS_RUNUP_SET_TIMING:
        lResult = p->SetTimingParameters();
        break;
      case SERCOS_RUNUP_SET_CYCLE_TIME:
        lResult = p->SetCycleTimeParameters();
        break;
      case SERCOS_RUNUP_GET_TIMING:
        lResult = p->GetTimingParameters();
        break;
      default:
        return CL_Sercos::kErrNoRing;
    }
    if (lResult != 0) return lResult;
  }
  return 0;
}

const bool s_bRunUpLinked = [] {
  CL_SercosListNeighbours::m_pfnRunUpStep = &SlavesRunUpStep;
  return true;
}();

}  // namespace
