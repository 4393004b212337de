// The Sercos II slave list in the run-up: the phase change of every
// slave, the per-slave tasks of a phase run in parallel, and the show
// functions over the list.
#include <cstdio>
#include <vector>

#include "ErrorController.h"
#include "GlobalParallelTasks.h"
#include "GlobalSeams.h"
#include "Sercos.h"
#include "SercosAddSlaveList.h"
#include "SercosSlave.h"
#include "SercosSlaveDebug.h"
#include "errnoLib.h"

namespace {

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

GLOBAL_SEAM_DEFINE_DEFAULT(CL_SercosAddSlaveList, m_pfnSpawn, &CL_GlobalParallelTasks::Spawn, "parallel tasks", 7);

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
  // One task for each slave with an address class.
  std::vector<CL_GlobalParallelTasks::S_Task> aTasks;
  for (CL_SercosSlave* p = Examine(kTypeMaskAll); p != nullptr; p = ExNext(kTypeMaskAll, p)) {
    CL_GlobalParallelTasks::S_Task t{};
    std::snprintf(t.acName, sizeof t.acName, "TskSerc%d%02d", lPhase, static_cast<int>(p->m_ulAddress));
    t.pItem = p;
    aTasks.push_back(t);
  }
  const CL_GlobalParallelTasks::S_Settings settings{kTaskPriority, VX_FP_TASK, kTaskStack, Ticks(600), m_pfnSpawn};
  const int lFailed = CL_GlobalParallelTasks::Run(
      aTasks, settings,
      [lPreviousPhase, lPhase](void* pItem, uint32_t& rulCounter, SEM_ID pLock, SEM_ID pAllExited) {
        SlaveTasks(static_cast<CL_SercosSlave*>(pItem), lPreviousPhase, lPhase, rulCounter, pLock, pAllExited);
      },
      [lPhase](void* pItem) {
        auto* p = static_cast<CL_SercosSlave*>(pItem);
        char acText[24];
        std::snprintf(acText, sizeof acText, "TaskSp %d", static_cast<int>(p->m_ulAddress));
        ReportOnSlave(p, kErrSpawn, acText);
        SERCOS_SLAVE_DEBUG(2, "Can not spawn task in phase %d for slave #%d (Error 0x%x)\n", lPhase,
                           static_cast<int>(p->m_ulAddress), static_cast<unsigned>(errnoGet()));
      },
      [this](CL_GlobalParallelTasks::E_Wait eWait) {
        ReportPair(m_pErrorController, 0, kErrTasksTimeout,
                   eWait == CL_GlobalParallelTasks::WAIT_ALL_EXITED ? "AllTasksExitSemaphore->take(TIMEOUT)"
                                                                    : "LockSemaphore->take(TIMEOUT)");
      });
  if (lFailed != 0) return kErrSpawn;
  // The slaves' results decide, also when the wait ran out.
  for (CL_SercosSlave* p = Examine(kTypeMaskAll); p != nullptr; p = ExNext(kTypeMaskAll, p)) {
    if (p->GetTaskResult() == 0) continue;
    SERCOS_SLAVE_DEBUG(2, "Execute phase %d tasks for slave #%d fail (Error %d)\n", lPhase,
                       static_cast<int>(p->m_ulAddress), static_cast<int>(p->GetTaskResult()));
    return p->GetTaskResult();
  }
  SERCOS_SLAVE_DEBUG(5, "All slave tasks phase %d executed\n", lPhase);
  return 0;
}

void SlaveTasks(CL_SercosSlave* pSlave, int lPreviousPhase, int lPhase, uint32_t& rulCounter, SEM_ID pLock,
                SEM_ID pAllExited) {
  pSlave->ExecuteAdditionalTasks(lPreviousPhase, lPhase);
  switch (CL_GlobalParallelTasks::CountDown(rulCounter, pLock, pAllExited, Ticks(60))) {
    case CL_GlobalParallelTasks::LOCK_TIMEOUT:
      ReportOnSlave(pSlave, CL_SercosAddSlaveList::kErrLockTimeout, "SlTsk timeout");
      break;
    case CL_GlobalParallelTasks::COUNTER_ZERO:
      ReportOnSlave(pSlave, CL_SercosAddSlaveList::kErrCounter, "counter <= 0");
      break;
    case CL_GlobalParallelTasks::COUNTED_DOWN:
      break;
  }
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
int SlavesRunUpStep(CL_Sercos* pMaster, int lStep, int lArg, CL_SercosSlave* pOnly) {
  CL_SercosAddSlaveList* pList = pMaster->m_pAddSlaveList;
  if (lStep == SERCOS_RUNUP_CHANGE_PHASE) return pOnly != nullptr ? pOnly->ChangePhase(lArg) : pList->ChangePhase(lArg);
  // Only the slaves on the ring have telegram words; the timing calls
  // leave every slave but a drive alone themselves.
  const uint32_t ulMask = lStep == SERCOS_RUNUP_PREPARE_TELEGRAMS ? CL_SercosAddSlaveList::kTypeMaskOnRing : 0;
  for (CL_SercosSlave* p = pOnly != nullptr ? pOnly : pList->Examine(ulMask); p != nullptr;
       p = pOnly != nullptr ? nullptr : pList->ExNext(ulMask, p)) {
    int32_t lResult = 0;
    uint16_t uwIndex = 0;
    switch (lStep) {
      case SERCOS_RUNUP_INIT_SLAVE:
        lResult = p->InitSlave(pMaster->m_pHAL, pMaster->m_pErrorController, pMaster);
        break;
      case SERCOS_RUNUP_PREPARE_TELEGRAMS:
        lResult = p->PrepareTelegramProcessing(nullptr, &uwIndex);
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

GLOBAL_SEAM_LINK(CL_SercosListNeighbours, m_pfnRunUpStep, &SlavesRunUpStep);

}  // namespace
