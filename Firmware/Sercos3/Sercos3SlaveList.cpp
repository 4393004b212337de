#include "Sercos3SlaveList.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "ErrorController.h"
#include "GlobalParallelTasks.h"
#include "GlobalSeams.h"
#include "Sercos3.h"
#include "Sercos3SlaveInternal.h"
#include "errnoLib.h"
#include "Sercos3Interrupt.h"
#include "Sercos3Slave.h"
#include "semLib.h"
#include "taskLib.h"


namespace {

CL_Sercos3Slave* AsSlave(S_Sercos3SlaveNode* p) { return static_cast<CL_Sercos3Slave*>(p); }

void ReportPair(CL_ErrorController* pController, int32_t lCode, const char* pcText) {
  if (pController == nullptr) return;
  pController->InsertMsgNonBlock(0, 0, "Err %d", lCode);
  pController->InsertMsgNonBlock(1, 0, "%s", pcText);
}

}  // namespace

GLOBAL_SEAM_DEFINE_DEFAULT(CL_Sercos3SlaveList, m_pfnSpawn, &CL_GlobalParallelTasks::Spawn, "parallel tasks", 7);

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
  std::vector<CL_GlobalParallelTasks::S_Task> aTasks;
  for (S_Sercos3SlaveNode* p = m_pHead; p != nullptr; p = p->next) {
    CL_GlobalParallelTasks::S_Task t{};
    std::snprintf(t.acName, sizeof t.acName, "TskSerc%d%02d", lPhase, AsSlave(p)->m_uwTopologicalAddress);
    t.pItem = AsSlave(p);
    aTasks.push_back(t);
  }
  const CL_GlobalParallelTasks::S_Settings settings{kTaskPriority, VX_FP_TASK, kTaskStack,
                                                     600 * Sercos3ClockRate(), m_pfnSpawn};
  const int lFailed = CL_GlobalParallelTasks::Run(
      aTasks, settings,
      [lPreviousPhase, lPhase](void* pItem, uint32_t& rulCounter, SEM_ID pLock, SEM_ID pExit) {
        S3SlaveTasks(static_cast<CL_Sercos3Slave*>(pItem), lPreviousPhase, lPhase, rulCounter, pLock, pExit);
      },
      [lPhase](void* pItem) {
        auto* pSlave = static_cast<CL_Sercos3Slave*>(pItem);
        pSlave->ReportError(kErrSpawn, "TaskSp %d", pSlave->m_uwTopologicalAddress);
        S3SLAVE_LOG(1, "Can not spawn task in phase %d for slave #%d (Error 0x%x)\n", lPhase,
                    pSlave->m_uwTopologicalAddress, static_cast<unsigned>(errnoGet()));
      },
      [this](CL_GlobalParallelTasks::E_Wait eWait) {
        ReportPair(m_pErrorController, kErrTasksTimeout,
                   eWait == CL_GlobalParallelTasks::WAIT_ALL_EXITED ? "AllTasksExitSemaphore->take(TIMEOUT)"
                                                                    : "LockSemaphore->take(TIMEOUT)");
      });
  if (lFailed != 0) return kErrSpawn;
  for (S_Sercos3SlaveNode* p = m_pHead; p != nullptr; p = p->next) {
    CL_Sercos3Slave* pSlave = AsSlave(p);
    const int32_t lTaskResult = pSlave->GetTaskResult();
    if (lTaskResult != 0) {
      S3SLAVE_LOG(1, "Execute phase %d tasks for slave #%d fail (Error %d)\n", lPhase,
                  pSlave->m_uwTopologicalAddress, lTaskResult);
      return lTaskResult;
    }
  }
  S3SLAVE_LOG(5, "All slave tasks phase %d executed\n", lPhase);
  return 0;
}

void S3SlaveTasks(CL_Sercos3Slave* pSlave, int32_t lPreviousPhase, int32_t lPhase, uint32_t& ulCounter,
                  SEM_ID pLockSemaphore, SEM_ID pExitSemaphore) {
  pSlave->ExecuteAdditionalTasks(lPreviousPhase, lPhase);
  switch (CL_GlobalParallelTasks::CountDown(ulCounter, pLockSemaphore, pExitSemaphore, 60 * Sercos3ClockRate())) {
    case CL_GlobalParallelTasks::LOCK_TIMEOUT:
      pSlave->ReportError(CL_Sercos3SlaveList::kErrLockTimeout, "SlTsk timeout");
      break;
    case CL_GlobalParallelTasks::COUNTER_ZERO:
      pSlave->ReportError(CL_Sercos3SlaveList::kErrCounter, "counter <= 0");
      break;
    case CL_GlobalParallelTasks::COUNTED_DOWN:
      break;
  }
}
