/*
 * Keeps the list of reset entries and walks it for the three application events. An event arrives
 * as a number through the linked seam function, which picks the method, and CallAllIOAreaReset
 * runs the matching operation on one entry after another. The mutex guards the list and the chain
 * of walks but is released around each operation. UnRegister therefore corrects the position of
 * running walks and waits for an operation in another task to end.
 */
#include "IOAreaResetController.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "IOAreaResetRefObject.h"
#include "IoDrvOrim.h"
#include "semLib.h"
#include "taskLib.h"

CL_IOAreaResetController* g_pIOAreaResetController = nullptr;

namespace {

constexpr int kSubmodule = 2;
constexpr int kLevel = 8;

void noRegistry() {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kIOAreaResetDebugComponent, kSubmodule, kLevel, 0x80000000, __LINE__,
                            "No g_pIOAreaResetController!\n");
}

}  // namespace

#define IOAREARESETCONTR_ENTRY()                                                                                 \
  do {                                                                                                           \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                          \
      CL_GlobalDebug::InsertM(kIOAreaResetDebugComponent, kSubmodule, kLevel, 0x80000000, __LINE__, "ENTRY %s\n", \
                              __PRETTY_FUNCTION__);                                                              \
  } while (0)

// Does nothing without a registry or for an unknown number, so the caller needs no check of its
// own.
void IOAreaResetControllerOperation(int lOperation) {
  CL_IOAreaResetController* p = g_pIOAreaResetController;
  if (p == nullptr) return;
  switch (lOperation) {
    case CL_IoDrvOrim::kIOAreaStopIECPrgEnd: p->StopIECPrgEnd(); break;
    case CL_IoDrvOrim::kIOAreaResetIO: p->ResetIO(); break;
    case CL_IoDrvOrim::kIOAreaDownloadIECPrg: p->DownloadIECPrg(); break;
    default: break;
  }
}

// The mutex lends its holder the priority of a waiting task and keeps the holder from being
// deleted while it has the lock. The global pointer is set before the seam is linked, because the
// linked function reads it.
CL_IOAreaResetController::CL_IOAreaResetController()
    : m_semList(semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE | SEM_DELETE_SAFE)) {
  g_pIOAreaResetController = this;
  GLOBAL_SEAM_LINK(CL_IoDrvOrim, m_pfnIOAreaResetController, &IOAreaResetControllerOperation);
}

CL_IOAreaResetController::~CL_IOAreaResetController() {
  // A registry built later has taken over pointer and seam, and those must then stay.
  if (g_pIOAreaResetController == this) {
    g_pIOAreaResetController = nullptr;
    GLOBAL_SEAM_LINK(CL_IoDrvOrim, m_pfnIOAreaResetController, nullptr);
  }
  if (m_semList != nullptr) semDelete(m_semList);
}

// Outside any task (the host's own thread before or between the tasks'
// runs) the mutex cannot be taken, and no task runs to race with.
bool CL_IOAreaResetController::Lock() { return m_semList != nullptr && semTake(m_semList, WAIT_FOREVER) == OK; }

// Takes the result of Lock, so a lock that was not obtained is not given back.
void CL_IOAreaResetController::Unlock(bool bLocked) {
  if (bLocked) semGive(m_semList);
}

// The calling task's own walks do not count: an object destroyed inside its own reset would
// otherwise wait for itself without end. Call with the lock held, as the chain changes under it.
bool CL_IOAreaResetController::InsideElsewhere(const CL_IOAreaResetRefObject* pEntry) const {
  const TASK_ID tidSelf = taskIdSelf();
  for (const S_Walk* w = m_pWalks; w != nullptr; w = w->pNext)
    if (w->pCurrent == pEntry && w->tid != tidSelf) return true;
  return false;
}

bool CL_IOAreaResetController::Register(const CL_IOAreaResetRefObject* pEntry) {
  if (pEntry == nullptr) return false;
  const bool bLocked = Lock();
  bool bDone = true;
  try {
    // The entry gives itself as const, but the walks call operations that are not.
    m_vEntries.push_back(const_cast<CL_IOAreaResetRefObject*>(pEntry));
  } catch (const std::bad_alloc&) {
    bDone = false;
  }
  Unlock(bLocked);
  return bDone;
}

void CL_IOAreaResetController::UnRegister(const CL_IOAreaResetRefObject* pEntry) {
  if (pEntry == nullptr) return;
  bool bLocked = Lock();
  auto it = std::find(m_vEntries.begin(), m_vEntries.end(), pEntry);
  if (it != m_vEntries.end()) {
    const size_t ulIndex = static_cast<size_t>(it - m_vEntries.begin());
    m_vEntries.erase(it);
    // ulNext is the index of the next entry. With A, B, C and a walk inside B it is 2: removing A
    // moves C to index 1 and ulNext to 1, so C is not skipped. Removing C leaves it at 2.
    for (S_Walk* w = m_pWalks; w != nullptr; w = w->pNext)
      if (w->ulNext > ulIndex) w->ulNext--;
  }
  // The entry is about to be freed with its object: never while another
  // walk still runs its operation.
  while (bLocked && InsideElsewhere(pEntry)) {
    // The lock must be free during the wait, since the walk needs it to clear pCurrent.
    Unlock(bLocked);
    taskDelay(1);
    bLocked = Lock();
  }
  Unlock(bLocked);
}

void CL_IOAreaResetController::CallAllIOAreaReset(void (CL_IOAreaResetRefObject::*pfnOperation)()) {
  if (pfnOperation == nullptr) return;
  // The record lives on this stack and is chained for other tasks to see, so it has to be unlinked
  // before the return.
  S_Walk walk{0, nullptr, taskIdSelf(), nullptr};
  bool bLocked = Lock();
  walk.pNext = m_pWalks;
  m_pWalks = &walk;
  // The size is read afresh under the lock on every turn, so an entry appended during the walk is
  // still visited.
  while (walk.ulNext < m_vEntries.size()) {
    CL_IOAreaResetRefObject* p = m_vEntries[walk.ulNext++];
    // Set before the lock is released: from here on UnRegister in another task waits for this
    // entry.
    walk.pCurrent = p;
    Unlock(bLocked);
    (p->*pfnOperation)();
    bLocked = Lock();
    walk.pCurrent = nullptr;
  }
  // Searched from the head, because a walk begun later in another task may stand in front of this
  // one.
  for (S_Walk** pp = &m_pWalks; *pp != nullptr; pp = &(*pp)->pNext)
    if (*pp == &walk) {
      *pp = walk.pNext;
      break;
    }
  Unlock(bLocked);
}

void CL_IOAreaResetController::ResetIO() {
  IOAREARESETCONTR_ENTRY();
  CallAllIOAreaReset(&CL_IOAreaResetRefObject::ResetIO);
}

void CL_IOAreaResetController::DownloadIECPrg() {
  IOAREARESETCONTR_ENTRY();
  CallAllIOAreaReset(&CL_IOAreaResetRefObject::DownloadIECPrg);
}

void CL_IOAreaResetController::StopIECPrgEnd() {
  IOAREARESETCONTR_ENTRY();
  CallAllIOAreaReset(&CL_IOAreaResetRefObject::StopIECPrgEnd);
}

size_t CL_IOAreaResetController::Entries() {
  const bool bLocked = Lock();
  const size_t n = m_vEntries.size();
  Unlock(bLocked);
  return n;
}

// Under the lock: no object leaves while its properties are read.
void CL_IOAreaResetController::ShowAllIOAreaReset() {
  const bool bLocked = Lock();
  printf("CL_IOAreaResetController::ShowAllIOAreaReset\n%s\n", std::string(44, '=').c_str());
  printf("Num of all IOAreaResets: %d\n\n", static_cast<int>(m_vEntries.size()));
  for (size_t i = 0; i < m_vEntries.size(); i++) {
    printf("IOAreaResets No.: %d\n", static_cast<int>(i));
    m_vEntries[i]->ShowIOAreaResetRefObjectProperties();
    printf("%s\n", std::string(50, '*').c_str());
  }
  fflush(stdout);
  Unlock(bLocked);
}

int AllResetIO(void) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetComponentLevel(kIOAreaResetDebugComponent, kLevel);
  if (g_pIOAreaResetController != nullptr)
    g_pIOAreaResetController->ResetIO();
  else
    noRegistry();
  // The switch ends off whatever it was before the call, unlike in SetIOAreaResetGlobalDebug,
  // which leaves it on.
  CL_GlobalDebug::SetGlobalDebug(false);
  return 0;
}

int ShowIOAreaResetController(void) {
  if (g_pIOAreaResetController != nullptr)
    g_pIOAreaResetController->ShowAllIOAreaReset();
  else
    noRegistry();
  return 0;
}

int SetIOAreaResetGlobalDebug(void) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetComponentLevel(kIOAreaResetDebugComponent, kLevel);
  return 0;
}
