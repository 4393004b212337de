#include "Sercos3SlaveList.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "ErrorController.h"
#include "Sercos3.h"
#include "Sercos3SlaveInternal.h"
#include "errnoLib.h"
#include "Sercos3Interrupt.h"
#include "Sercos3Slave.h"
#include "semLib.h"
#include "taskLib.h"


namespace {

TASK_ID SpawnTask(const char* pcName, int iPriority, int iOptions, size_t uStackSize, FUNCPTR pEntry,
                  _Vx_usr_arg_t arg1, _Vx_usr_arg_t arg2, _Vx_usr_arg_t arg3, _Vx_usr_arg_t arg4) {
  return taskSpawn(pcName, iPriority, iOptions, uStackSize, pEntry, arg1, arg2, arg3, arg4);
}

// What the caller of the parallel phase tasks shares with every task it
// started. The last one to let go frees it, so a task that ends after its
// caller stopped waiting still finds its semaphores and counter.
struct S_ParallelTasks {
  SEM_ID pLock = nullptr;
  SEM_ID pExit = nullptr;
  uint32_t ulCounter = 0;
  std::atomic<int> iReferences{1};
  int32_t lPreviousPhase = 0;
  int32_t lPhase = 0;

  void Release() {
    if (--iReferences == 0) {
      semDelete(pLock);
      semDelete(pExit);
      delete this;
    }
  }
};

int ParallelTaskEntry(_Vx_usr_arg_t argShared, _Vx_usr_arg_t argSlave) {
  auto* pShared = reinterpret_cast<S_ParallelTasks*>(argShared);
  S3SlaveTasks(reinterpret_cast<CL_Sercos3Slave*>(argSlave), pShared->lPreviousPhase, pShared->lPhase,
               pShared->ulCounter, pShared->pLock, pShared->pExit);
  pShared->Release();
  return 0;
}

CL_Sercos3Slave* AsSlave(S_Sercos3SlaveNode* p) { return static_cast<CL_Sercos3Slave*>(p); }

void ReportPair(CL_ErrorController* pController, int32_t lCode, const char* pcText) {
  if (pController == nullptr) return;
  pController->InsertMsgNonBlock(0, 0, "Err %d", lCode);
  pController->InsertMsgNonBlock(1, 0, "%s", pcText);
}

}  // namespace

CL_Sercos3SlaveList::SpawnFunction CL_Sercos3SlaveList::m_pfnSpawn = &SpawnTask;

CL_Sercos3SlaveList::CL_Sercos3SlaveList(CL_ErrorController* pErrorController)
    : m_pErrorController(pErrorController) {}

CL_Sercos3SlaveList::~CL_Sercos3SlaveList() {
  while (m_pHead != nullptr) {
    CL_Sercos3Slave* pSlave = AsSlave(m_pHead);
    Remove(pSlave);
    delete pSlave;
  }
}

void CL_Sercos3SlaveList::Add(CL_Sercos3Slave* pSlave) {
  if (pSlave == nullptr) return;
  S_Sercos3SlaveNode* p = pSlave;
  p->next = nullptr;
  p->previous = m_pTail;
  if (m_pTail != nullptr)
    m_pTail->next = p;
  else
    m_pHead = p;
  m_pTail = p;
  m_iCount++;
}

bool CL_Sercos3SlaveList::Remove(CL_Sercos3Slave* pSlave) {
  if (pSlave == nullptr) return false;
  S_Sercos3SlaveNode* p = pSlave;
  // Only a member of this list may be unlinked: its neighbours say so.
  bool bMember = false;
  for (S_Sercos3SlaveNode* q = m_pHead; q != nullptr; q = q->next) {
    if (q == p) {
      bMember = true;
      break;
    }
  }
  if (!bMember) return false;
  if (p->previous != nullptr)
    p->previous->next = p->next;
  else
    m_pHead = p->next;
  if (p->next != nullptr)
    p->next->previous = p->previous;
  else
    m_pTail = p->previous;
  p->next = p->previous = nullptr;
  m_iCount--;
  return true;
}

CL_Sercos3Slave* CL_Sercos3SlaveList::Examine(uint32_t) const { return m_pHead != nullptr ? AsSlave(m_pHead) : nullptr; }

CL_Sercos3Slave* CL_Sercos3SlaveList::ExNext(uint32_t, const CL_Sercos3Slave* pSlave) const {
  if (pSlave == nullptr || pSlave->next == nullptr) return nullptr;
  return AsSlave(pSlave->next);
}

template <class Match>
CL_Sercos3Slave* CL_Sercos3SlaveList::FindBy(Match match, int32_t* plCount) const {
  CL_Sercos3Slave* pFound = nullptr;
  int32_t lCount = 0;
  for (S_Sercos3SlaveNode* p = m_pHead; p != nullptr; p = p->next) {
    CL_Sercos3Slave* pSlave = AsSlave(p);
    if (!match(pSlave)) continue;
    if (plCount == nullptr) return pSlave;
    pFound = pSlave;
    lCount++;
  }
  if (plCount != nullptr) *plCount = lCount;
  return pFound;
}

CL_Sercos3Slave* CL_Sercos3SlaveList::FindByTopologicalAddress(uint16_t uwAddress, int32_t* plCount) const {
  return FindBy([uwAddress](const CL_Sercos3Slave* p) { return p->m_uwTopologicalAddress == uwAddress; }, plCount);
}

CL_Sercos3Slave* CL_Sercos3SlaveList::FindBySercosAddress(uint16_t uwAddress, int32_t* plCount) const {
  return FindBy([uwAddress](const CL_Sercos3Slave* p) { return p->m_uwSercosAddress == uwAddress; }, plCount);
}

CL_Sercos3Slave* CL_Sercos3SlaveList::FindBySerialNumberController(const char* pcText, int32_t* plCount) const {
  if (pcText == nullptr) pcText = "";
  return FindBy([pcText](const CL_Sercos3Slave* p) { return std::strncmp(p->m_szSerialNumberController, pcText, 80) == 0; },
                plCount);
}

CL_Sercos3Slave* CL_Sercos3SlaveList::FindByApplicationType(const char* pcText, int32_t* plCount) const {
  if (pcText == nullptr) pcText = "";
  return FindBy([pcText](const CL_Sercos3Slave* p) { return std::strncmp(p->m_szApplicationType, pcText, 40) == 0; },
                plCount);
}

CL_Sercos3Slave* CL_Sercos3SlaveList::FindBySerialNumberMotor(const char*, int32_t* plCount) const {
  if (plCount != nullptr) *plCount = 0;
  return nullptr;
}

CL_Sercos3Slave* CL_Sercos3SlaveList::Find(T_Sercos3SlaveListFind* pFind) const {
  if (pFind == nullptr) return nullptr;
  if (m_pHead == nullptr) {
    pFind->lCount = 0;
    return nullptr;
  }
  CL_Sercos3Slave* pFound = nullptr;
  int32_t lCount = 0;
  for (S_Sercos3SlaveNode* p = m_pHead; p != nullptr; p = p->next) {
    CL_Sercos3Slave* pSlave = AsSlave(p);
    bool bCandidate = false;
    switch (pFind->lKind) {
      case 0:
        bCandidate = pFind->pszSerialNumberController != nullptr &&
                     std::strncmp(pSlave->m_szSerialNumberController, pFind->pszSerialNumberController, 80) == 0;
        break;
      case 2:
        bCandidate = pSlave->m_uwTopologicalAddress == pFind->uwTopologicalAddress;
        break;
      case 3:
        bCandidate = pFind->pszApplicationType != nullptr &&
                     std::strncmp(pSlave->m_szApplicationType, pFind->pszApplicationType, 40) == 0;
        break;
      case 4:
        bCandidate = pSlave->m_uwSercosAddress == pFind->uwSercosAddress;
        break;
      default:
        pFind->lError = -1;
        return nullptr;
    }
    if (!bCandidate) continue;
    if (pFind->bCheckDeviceType) {
      // The comparison stays inside the slave's text field.
      const int32_t lLength = pFind->lDeviceTypeLength;
      if (pFind->pszDeviceType == nullptr || lLength < 0 ||
          std::strncmp(pSlave->m_szVendorDeviceId, pFind->pszDeviceType,
                       static_cast<size_t>(lLength < 41 ? lLength : 41)) != 0)
        continue;
    }
    pFound = pSlave;
    lCount++;
  }
  pFind->lCount = lCount;
  return pFound;
}

int32_t CL_Sercos3SlaveList::ChangePhase(int32_t lPhase) {
  for (S_Sercos3SlaveNode* p = m_pHead; p != nullptr; p = p->next) {
    CL_Sercos3Slave* pSlave = AsSlave(p);
    const int32_t lResult = pSlave->ChangePhase(lPhase);
    if (lResult != 0) {
      S3SLAVE_LOG(2, "%s Cannot change phase for slave %d\n", __PRETTY_FUNCTION__, pSlave->m_uwTopologicalAddress);
      return lResult;
    }
  }
  return 0;
}

void CL_Sercos3SlaveList::ResetDiag() {
  for (S_Sercos3SlaveNode* p = m_pHead; p != nullptr; p = p->next) AsSlave(p)->ResetDiag();
}

void CL_Sercos3SlaveList::Show() const {
  for (S_Sercos3SlaveNode* p = m_pHead; p != nullptr; p = p->next) AsSlave(p)->Show();
}

uint32_t CL_Sercos3SlaveList::GetTotalMDTRealTimeDataSize() const {
  uint32_t ulSize = 0;
  for (S_Sercos3SlaveNode* p = m_pHead; p != nullptr; p = p->next) {
    ulSize += 2;
    const S_Sercos3TelMgmt* pMdt = AsSlave(p)->GetMdtManagementRef();
    if (pMdt != nullptr) ulSize += pMdt->ulLength;
  }
  return ulSize;
}

void CL_Sercos3SlaveList::ProcessServiceTransfers() {
  for (S_Sercos3SlaveNode* p = m_pHead; p != nullptr; p = p->next) AsSlave(p)->ProcessServiceTransfer();
}

int32_t CL_Sercos3SlaveList::ExecuteAdditionalTasksInParallel(int32_t lPreviousPhase, int32_t lPhase) {
  const int32_t lTimeout = 600 * Sercos3ClockRate();
  auto* pShared = new (std::nothrow) S_ParallelTasks();
  if (pShared == nullptr) return kErrSpawn;
  pShared->pLock = semBCreate(SEM_Q_FIFO, SEM_FULL);
  pShared->pExit = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  pShared->lPreviousPhase = lPreviousPhase;
  pShared->lPhase = lPhase;
  if (pShared->pLock == nullptr || pShared->pExit == nullptr) {
    pShared->Release();
    return kErrSpawn;
  }
  pShared->ulCounter = static_cast<uint32_t>(m_iCount);
  const bool bAnySlave = m_iCount != 0;
  int32_t lResult = 0;
  for (S_Sercos3SlaveNode* p = m_pHead; p != nullptr; p = p->next) {
    CL_Sercos3Slave* pSlave = AsSlave(p);
    char acName[32];
    std::snprintf(acName, sizeof(acName), "TskSerc%d%02d", lPhase, pSlave->m_uwTopologicalAddress);
    pShared->iReferences++;
    const TASK_ID tid =
        m_pfnSpawn(acName, kTaskPriority, VX_FP_TASK, kTaskStack, reinterpret_cast<FUNCPTR>(&ParallelTaskEntry),
                   reinterpret_cast<_Vx_usr_arg_t>(pShared), reinterpret_cast<_Vx_usr_arg_t>(pSlave), 0, 0);
    if (tid != TASK_ID_ERROR && tid != TASK_ID_NULL) continue;
    pShared->iReferences--;
    pSlave->ReportError(kErrSpawn, "TaskSp %d", pSlave->m_uwTopologicalAddress);
    S3SLAVE_LOG(1, "Can not spawn task in phase %d for slave #%d (Error 0x%x)\n", lPhase,
               pSlave->m_uwTopologicalAddress, static_cast<unsigned>(errnoGet()));
    lResult = kErrSpawn;
    // A task that never started counts down for itself, so the exit
    // semaphore still comes when the started ones are through.
    if (semTake(pShared->pLock, lTimeout) == OK) {
      if (pShared->ulCounter > 0 && --pShared->ulCounter == 0) semGive(pShared->pExit);
      semGive(pShared->pLock);
    }
  }
  if (bAnySlave) {
    if (semTake(pShared->pExit, lTimeout) != OK) ReportPair(m_pErrorController, kErrTasksTimeout, "AllTasksExitSemaphore->take(TIMEOUT)");
    if (semTake(pShared->pLock, lTimeout) != OK)
      ReportPair(m_pErrorController, kErrTasksTimeout, "LockSemaphore->take(TIMEOUT)");
    else
      semGive(pShared->pLock);  // a task still running may yet pass it
  }
  if (lResult == 0) {
    for (S_Sercos3SlaveNode* p = m_pHead; p != nullptr; p = p->next) {
      CL_Sercos3Slave* pSlave = AsSlave(p);
      const int32_t lTaskResult = pSlave->GetTaskResult();
      if (lTaskResult != 0) {
        S3SLAVE_LOG(1, "Execute phase %d tasks for slave #%d fail (Error %d)\n", lPhase,
                   pSlave->m_uwTopologicalAddress, lTaskResult);
        lResult = lTaskResult;
        break;
      }
    }
    if (lResult == 0) S3SLAVE_LOG(5, "All slave tasks phase %d executed\n", lPhase);
  }
  pShared->Release();
  return lResult;
}

void S3SlaveTasks(CL_Sercos3Slave* pSlave, int32_t lPreviousPhase, int32_t lPhase, uint32_t& ulCounter,
                  SEM_ID pLockSemaphore, SEM_ID pExitSemaphore) {
  pSlave->ExecuteAdditionalTasks(lPreviousPhase, lPhase);
  if (semTake(pLockSemaphore, 60 * Sercos3ClockRate()) != OK) {
    pSlave->ReportError(CL_Sercos3SlaveList::kErrLockTimeout, "SlTsk timeout");
    return;
  }
  if (ulCounter > 0) {
    if (--ulCounter == 0) semGive(pExitSemaphore);
  } else {
    pSlave->ReportError(CL_Sercos3SlaveList::kErrCounter, "counter <= 0");
  }
  // Given back in either case: a task holding it would stall every other
  // one and the caller's wait.
  semGive(pLockSemaphore);
}
