/*
 * Frames console messages so that the output of several tasks does not mix. OutBegin takes the
 * console semaphore and prints time, running count, task slot and indentation; OutEnd flushes and
 * gives the semaphore back, so the two belong together as a pair. Init creates the semaphore and
 * must run first, and Done deletes it.
 */
#include "Debug.h"

#include <cstdio>

#include "GlobalSeams.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

uint64_t TickMs() {
  const int iRate = sysClkRateGet();
  // Multiplied in 64 bits before dividing: 90 ticks at 60 a second give 1500 ms.
  return iRate > 0 ? static_cast<uint64_t>(tickGet()) * 1000u / static_cast<unsigned>(iRate) : 0;
}

}  // namespace

CL_Debug* g_pDebug = nullptr;
GLOBAL_SEAM_DEFINE(CL_Debug, m_pfnTimeMs, "message time", 7, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_LINK(CL_Debug, m_pfnTimeMs, TickMs);

void CL_Debug::Init() {
  m_semConsole = semBCreate(SEM_Q_FIFO, SEM_FULL);
  m_lCount = 0;
  m_lReserved = 0;
  for (S_Slot& s : m_astSlot) s = S_Slot{0, 0};
}

int CL_Debug::ID() {
  const TASK_ID tid = taskIdSelf();
  // The slots change only here; a lock keeps two new tasks off one slot.
  taskLock();
  int iFree = -1;
  for (int i = 0; i < kSlots; ++i) {
    if (m_astSlot[i].tid == tid) {
      taskUnlock();
      return i;
    }
    if (iFree < 0 && m_astSlot[i].tid == 0) iFree = i;
  }
  if (iFree >= 0) m_astSlot[iFree] = S_Slot{tid, 0};
  taskUnlock();
  // With every slot taken this is -1, which Shift turns into no indentation.
  return iFree;
}

int CL_Debug::Shift() {
  const int i = ID();
  return i < 0 ? 0 : m_astSlot[i].lShift;
}

void CL_Debug::OutBegin() {
  semTake(m_semConsole, WAIT_FOREVER);
  ++m_lCount;
  const uint64_t udlMs = m_pfnTimeMs != nullptr ? m_pfnTimeMs() : 0;
  const int iSlot = ID();
  printf("%u:%d-%d:", static_cast<unsigned>(udlMs & 0xFFFFFFFFu), m_lCount, iSlot);
  for (int i = Shift(); i > 0; --i) printf("   ");
}

void CL_Debug::OutEnd() {
  fflush(stdout);
  semGive(m_semConsole);
}

void CL_Debug::Done() {
  printf("+++ CL_Debug destruction +++\n");
  fflush(stdout);
  semDelete(m_semConsole);
  m_semConsole = nullptr;
}
