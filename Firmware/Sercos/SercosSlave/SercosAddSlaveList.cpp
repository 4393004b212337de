#include "SercosAddSlaveList.h"

#include "GlobalSeams.h"
#include "Sercos.h"
#include "SercosSlave.h"
#include "msgQLib.h"

namespace {

CL_SercosSlave* Next(const CL_SercosSlave* p) { return static_cast<CL_SercosSlave*>(p->next); }

}  // namespace

CL_SercosAddSlaveList::CL_SercosAddSlaveList(CL_ErrorController* pErrorController)
    : m_pErrorController(pErrorController) {}

CL_SercosAddSlaveList::~CL_SercosAddSlaveList() {
  CL_SercosSlave* p = m_pFirst;
  m_pFirst = m_pLast = nullptr;
  while (p != nullptr) {
    CL_SercosSlave* pNext = Next(p);
    p->next = p->previous = nullptr;
    delete p;
    p = pNext;
  }
}

int32_t CL_SercosAddSlaveList::Init(CL_SercosHAL* pHAL) {
  m_pHAL = pHAL;
  return 0;
}

bool CL_SercosAddSlaveList::Add(CL_SercosSlave* pSlave) {
  if (pSlave == nullptr || pSlave->next != nullptr || pSlave->previous != nullptr || pSlave == m_pFirst) return false;
  pSlave->previous = m_pLast;
  if (m_pLast != nullptr)
    m_pLast->next = pSlave;
  else
    m_pFirst = pSlave;
  m_pLast = pSlave;
  return true;
}

bool CL_SercosAddSlaveList::Remove(CL_SercosSlave* pSlave) {
  if (pSlave == nullptr) return false;
  bool bMember = false;
  for (const CL_SercosSlave* p = m_pFirst; p != nullptr && !bMember; p = Next(p)) bMember = p == pSlave;
  if (!bMember) return false;
  if (pSlave->previous != nullptr)
    pSlave->previous->next = pSlave->next;
  else
    m_pFirst = Next(pSlave);
  if (pSlave->next != nullptr)
    pSlave->next->previous = pSlave->previous;
  else
    m_pLast = static_cast<CL_SercosSlave*>(pSlave->previous);
  pSlave->next = pSlave->previous = nullptr;
  return true;
}

void CL_SercosAddSlaveList::RemoveAll() {
  CL_SercosSlave* p = m_pFirst;
  m_pFirst = m_pLast = nullptr;
  while (p != nullptr) {
    CL_SercosSlave* pNext = Next(p);
    p->next = p->previous = nullptr;
    p = pNext;
  }
}

int CL_SercosAddSlaveList::Count() const {
  int n = 0;
  for (const CL_SercosSlave* p = m_pFirst; p != nullptr; p = Next(p)) ++n;
  return n;
}

bool CL_SercosAddSlaveList::Matches(const CL_SercosSlave* pSlave, uint32_t ulTypeMask) {
  return ulTypeMask == 0 || (static_cast<uint32_t>(pSlave->m_lType) & ulTypeMask) != 0;
}

CL_SercosSlave* CL_SercosAddSlaveList::Find(uint32_t ulAddress) const {
  for (CL_SercosSlave* p = m_pFirst; p != nullptr; p = Next(p))
    if (p->m_ulAddress == ulAddress) return p;
  return nullptr;
}

CL_SercosSlave* CL_SercosAddSlaveList::Examine(uint32_t ulTypeMask) const {
  for (CL_SercosSlave* p = m_pFirst; p != nullptr; p = Next(p))
    if (Matches(p, ulTypeMask)) return p;
  return nullptr;
}

CL_SercosSlave* CL_SercosAddSlaveList::ExNext(uint32_t ulTypeMask, const CL_SercosSlave* pSlave) const {
  if (pSlave == nullptr) return nullptr;
  for (CL_SercosSlave* p = Next(pSlave); p != nullptr; p = Next(p))
    if (Matches(p, ulTypeMask)) return p;
  return nullptr;
}

void CL_SercosAddSlaveList::ProcessServiceTransfers() {
  for (CL_SercosSlave* p = Examine(kTypeMaskDrives); p != nullptr; p = ExNext(kTypeMaskDrives, p))
    p->ProcessServiceTransfer();
}

namespace {

// The Sercos II master reaches its list through these: the drives' gates
// for opening and closing their service channels, the engine's step and
// the log writer.
GLOBAL_SEAM_LINK(CL_SercosListNeighbours, m_pfnProcessServiceTransfers,
                 [](CL_SercosAddSlaveList* pList) { pList->ProcessServiceTransfers(); });
// Up to lMax drives of the list with their gates and queued transfers.
int DriveChannels(CL_SercosAddSlaveList* pList, S_SercosDriveChannel* pOut, int lMax) {
  int n = 0;
  for (CL_SercosSlave* p = pList->Examine(CL_SercosAddSlaveList::kTypeMaskDrives); p != nullptr && n < lMax;
       p = pList->ExNext(CL_SercosAddSlaveList::kTypeMaskDrives, p)) {
    const int lQueued = p->m_pServiceTransferMsgQueue != nullptr ? msgQNumMsgs(p->m_pServiceTransferMsgQueue) : 0;
    pOut[n++] = {p->m_pServiceChannelSem, static_cast<uint32_t>(lQueued > 0 ? lQueued : 0), p->m_ulAddress};
  }
  return n;
}

GLOBAL_SEAM_LINK(CL_SercosListNeighbours, m_pfnDriveChannels, &DriveChannels);
// The drives' data of the master's timing calculation, and the times it
// gives them.
int DriveTimings(CL_SercosAddSlaveList* pList, S_SercosDriveTiming* pOut, int lMax) {
  int n = 0;
  for (CL_SercosSlave* p = pList->Examine(CL_SercosAddSlaveList::kTypeMaskDrives); p != nullptr && n < lMax;
       p = pList->ExNext(CL_SercosAddSlaveList::kTypeMaskDrives, p))
    pOut[n++] = {p, p->GetRealTimeDataSize(), p->GetMDTRealTimeDataSize(), p->t_1min, p->t_atmt, p->t_atat,
                 p->t_mtsy, p->t_mtsg, p->t_5};
  return n;
}

GLOBAL_SEAM_LINK(CL_SercosListNeighbours, m_pfnDriveTimings, &DriveTimings);
// The master's list: made with its chip access; at its end the slaves,
// which belong to their devices, are taken out before the list goes.
GLOBAL_SEAM_LINK(CL_SercosListNeighbours, m_pfnNewList,
                 [](CL_ErrorController* pErrorController, CL_SercosHAL* pHAL, int32_t* plResult) {
                   auto* p = new CL_SercosAddSlaveList(pErrorController);
                   *plResult = p->Init(pHAL);
                   return p;
                 });
GLOBAL_SEAM_LINK(CL_SercosListNeighbours, m_pfnDeleteList, [](CL_SercosAddSlaveList* pList) {
  for (CL_SercosSlave* p = pList->Examine(0); p != nullptr; p = pList->ExNext(0, p)) p->ReleaseBinding();
  pList->RemoveAll();
  delete pList;
});
GLOBAL_SEAM_LINK(CL_SercosListNeighbours, m_pfnSetDriveTiming,
                 [](CL_SercosSlave* p, uint16_t uwT1, uint16_t uwT2, uint16_t uwT3, uint16_t uwT4) {
                   p->SetT_1(uwT1);
                   p->SetT_2(uwT2);
                   p->SetT_3(uwT3);
                   p->SetT_4(uwT4);
                 });
// The master's log writer: each drive's records queued so far become
// lines of its log file (at most what was queued when the pass began).
GLOBAL_SEAM_LINK(CL_SercosListNeighbours, m_pfnWriteDriveLogs, [](CL_SercosAddSlaveList* pList) {
  for (CL_SercosSlave* p = pList->Examine(CL_SercosAddSlaveList::kTypeMaskDrives); p != nullptr;
       p = pList->ExNext(CL_SercosAddSlaveList::kTypeMaskDrives, p)) {
    for (int n = p->m_pLogMsgQueue != nullptr ? msgQNumMsgs(p->m_pLogMsgQueue) : 0; n > 0; --n)
      if (!p->SercosLogWriteNext()) break;
  }
});
// The writer is gone: what each drive queued is written, then its file
// is closed as a close record would.
GLOBAL_SEAM_LINK(CL_SercosListNeighbours, m_pfnCloseDriveLogs, [](CL_SercosAddSlaveList* pList) {
  for (CL_SercosSlave* p = pList->Examine(CL_SercosAddSlaveList::kTypeMaskDrives); p != nullptr;
       p = pList->ExNext(CL_SercosAddSlaveList::kTypeMaskDrives, p)) {
    while (p->SercosLogWriteNext()) {
    }
    if (p->m_pcLogFileName == nullptr || p->m_pLogMsgQueue == nullptr) continue;
    const S_SercosSlaveLogRecord r{};
    if (msgQSend(p->m_pLogMsgQueue, reinterpret_cast<const char*>(&r), sizeof r, NO_WAIT, MSG_PRI_NORMAL) == OK)
      p->SercosLogWriteNext();
  }
});

}  // namespace
