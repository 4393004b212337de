#include "IODigInIrqContr.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "Diag.h"
#include "Global.h"
#include "errnoLib.h"
#include "intLib.h"
#include "regAccess.h"
#include "semLib.h"
#include "taskLib.h"

namespace {

constexpr int kTaskPriority = 0;
constexpr size_t kTaskStack = 5000;

bool Trace() { return (g_ulKel7TestSwitch & CL_IODigInIrqContr::kTestSwitchTrace) != 0; }

// Acknowledges every interrupt right after it; ends once its semaphore is
// deleted, so a destroyed controller leaves no task behind.
int TskInIrq(SEM_ID pSem, volatile uint16_t* puwFlags) {
  while (semTake(pSem, WAIT_FOREVER) == OK)
    if (puwFlags != nullptr) regWrite16(puwFlags, 0);
  return 0;
}

}  // namespace

uintptr_t CL_IODigInIrqContr::Window() { return g_lHwAdrBaseKel7; }

CL_IODigInIrqContr::CL_IODigInIrqContr(int32_t lIrq) : m_lIrq(lIrq) {
  for (SEM_ID& p : m_apSemInput) p = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  m_pSemAnyInput = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  m_pSemTask = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  bool bAll = m_pSemAnyInput != nullptr && m_pSemTask != nullptr;
  for (SEM_ID p : m_apSemInput) bAll = bAll && p != nullptr;
  if (!bAll) {
    const int lErrno = errnoGet();
    DeleteSems();
    throw std::system_error(lErrno, std::generic_category(), "semBCreate");
  }
  const uintptr_t ulWin = Window();
  auto* puwFlags = ulWin != 0 ? reinterpret_cast<volatile uint16_t*>(ulWin + kRegFlags) : nullptr;
  m_tidInIrq = taskSpawn("TskInIrq", kTaskPriority, VX_FP_TASK, kTaskStack, reinterpret_cast<FUNCPTR>(TskInIrq),
                         reinterpret_cast<_Vx_usr_arg_t>(m_pSemTask), reinterpret_cast<_Vx_usr_arg_t>(puwFlags), 0,
                         0, 0, 0, 0, 0, 0, 0);
  if (m_tidInIrq == TASK_ID_ERROR) {
    const int lErrno = errnoGet();
    DeleteSems();
    throw std::system_error(lErrno, std::generic_category(), "taskSpawn TskInIrq");
  }
}

CL_IODigInIrqContr::~CL_IODigInIrqContr() {
  DisableIRQ();
  // The task's take fails once its semaphore is gone, and the task ends.
  DeleteSems();
}

void CL_IODigInIrqContr::DeleteSems() {
  for (SEM_ID& p : m_apSemInput) {
    if (p != nullptr) semDelete(p);
    p = nullptr;
  }
  if (m_pSemAnyInput != nullptr) semDelete(m_pSemAnyInput);
  if (m_pSemTask != nullptr) semDelete(m_pSemTask);
  m_pSemAnyInput = m_pSemTask = nullptr;
}

void CL_IODigInIrqContr::IRQHandler(CL_IODigInIrqContr* pThis) {
  const uintptr_t ulWin = Window();
  const uint16_t uwFlags = ulWin != 0 ? RegWindow(ulWin).read16(kRegFlags) : 0;
  for (int32_t n = 0; n < kInputs; n++)
    if ((uwFlags & (1u << n)) != 0) semFlush(pThis->m_apSemInput[n]);
  semFlush(pThis->m_pSemAnyInput);
  semGive(pThis->m_pSemTask);
}

void CL_IODigInIrqContr::SetEdgeOfInputIRQ(int32_t lNo, bool bPosEdge) {
  if (Trace())
    printf("CL_IODigInIrqContr::SetEdgeOfInputIRQ(lNo=%d ,bPosEdge=%s)\n", static_cast<int>(lNo),
           bPosEdge ? "true" : "false");
  if (lNo < 0 || lNo >= kInputs) return;
  const uintptr_t ulWin = Window();
  taskLock();
  if (bPosEdge)
    m_uwEdgeMask = static_cast<uint16_t>(m_uwEdgeMask & ~(1u << lNo));
  else
    m_uwEdgeMask = static_cast<uint16_t>(m_uwEdgeMask | (1u << lNo));
  if (ulWin != 0) RegWindow(ulWin).write16(kRegEdge, m_uwEdgeMask);
  taskUnlock();
}

int32_t CL_IODigInIrqContr::EnableIrqOfInput(int32_t lNo, bool bEnable, int32_t lLogAdr) {
  if (Trace())
    printf("CL_IODigInIrqContr::EnableIrqOfInput(lNo=%d ,bEnable=%s, lLogAdr=0x%x )\n", static_cast<int>(lNo),
           bEnable ? "true" : "false", static_cast<unsigned>(lLogAdr));
  if (lNo < 0 || lNo >= kInputs) return -103;
  const uintptr_t ulWin = Window();
  const RegWindow win(ulWin);
  if (!bEnable) {
    const int iKey = intLock();
    m_uwEnableMask = static_cast<uint16_t>(m_uwEnableMask & ~(1u << lNo));
    if (win) win.write16(kRegEnable, m_uwEnableMask);
    intUnlock(iKey);
    return 0;
  }
  const bool bFunction = win && (win.read16(kRegConfig) & kConfigInIrq) != 0;
  if (Trace()) printf(bFunction ? "- HW_SCR_EXT_FCT_IN_IRQ == OK\n" : "- HW_SCR_EXT_FCT_IN_IRQ == BAD\n");
  if (!bFunction) return g_pDiag != nullptr ? g_pDiag->InsertMsg(kCodeNoFunction, lLogAdr, "Enable") : -1;
  const int iKey = intLock();
  m_uwEnableMask = static_cast<uint16_t>(m_uwEnableMask | (1u << lNo));
  win.write16(kRegEnable, m_uwEnableMask);
  win.write16(kRegFlags, 0);
  intUnlock(iKey);
  return 0;
}

void CL_IODigInIrqContr::EnableIRQ() {
  if (Trace()) printf("ICL_IODigInIrqContr::EnableIRQ() m_lIrq=0x%x\n", static_cast<unsigned>(m_lIrq));
  sysIntEnablePIC(m_lIrq);
}

void CL_IODigInIrqContr::DisableIRQ() {
  if (Trace()) printf("ICL_IODigInIrqContr::DisableIRQ() m_lIrq=0x%x\n", static_cast<unsigned>(m_lIrq));
  sysIntDisablePIC(m_lIrq);
}
