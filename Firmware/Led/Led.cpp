#include "Led.h"

#include <cstdio>

#include "DiagNeighbours.h"
#include "GlobalMemory.h"
#include "GlobalSeams.h"
#include "ObjVerwObjektContr.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCFpga.h"
#include "regAccess.h"
#include "sysLib.h"
#include "taskLib.h"

CL_Led* g_pLed = nullptr;

GLOBAL_SEAM_DEFINE(CL_LedNeighbours, m_pfnNetManageFlashEnded, "network management server", 25,
                   E_SeamNeed::WhenProviderBuilt);

namespace {

int LedFunc(CL_Led* pLed) {
  pLed->Run();
  return 0;
}

}  // namespace

CL_Led::CL_Led()
    : m_iTaskLed(0),
      m_iSysClkRate(0),
      m_uCrtInd(0),
      m_uLedState(0),
      m_uCrtOp(0),
      m_pulLedRegister(&m_ulSpareRegister),
      m_ulSpareRegister(0),
      m_lNetManageFlashEnd(0),
      m_ulNetManageFlashStart(0),
      m_ulNetManageFlashDurationMs(0),
      m_semWake(semBCreate(SEM_Q_FIFO, SEM_EMPTY)) {
  g_pLed = this;
}

CL_Led::~CL_Led() {
  if (m_iTaskLed != 0) taskDelete(m_iTaskLed);
  if (m_semWake != nullptr) semDelete(m_semWake);
  if (g_pLed == this) g_pLed = nullptr;
}

int CL_Led::Init() {
  m_uCrtOp = 0;
  m_iTaskLed = 0;
  m_uLedState = 0;
  m_lNetManageFlashEnd = 0;
  m_ulNetManageFlashStart = 0;
  m_ulNetManageFlashDurationMs = 0;
  SetSysClk();
  CL_QuorvanePCFpga* pFpga = g_pQuorvanePCFpga;
  if (TestHwType(GLOBAL_HW_TYPE_0) && pFpga != nullptr && pFpga->m_pPowerLedWatchdogSercSyncReg != nullptr) {
    m_pulLedRegister = &pFpga->m_pPowerLedWatchdogSercSyncReg->lLed;
    regWrite32(m_pulLedRegister, 0);
  } else {
    m_pulLedRegister = &m_ulSpareRegister;
  }
  const TASK_ID t = taskSpawn("TskLed", kTaskPriority, VX_FP_TASK, kTaskStack, reinterpret_cast<FUNCPTR>(LedFunc),
                              reinterpret_cast<_Vx_usr_arg_t>(this));
  m_iTaskLed = t == TASK_ID_ERROR ? 0 : t;
  return t;
}

void CL_Led::SetSysClk() { m_iSysClkRate = sysClkRateGet(); }

// The setters run in their callers' tasks, the task reads the bits once a
// pass: each change is one atomic read-modify-write of the 16 bits.
void CL_Led::SetState(uint16_t uBits) {
  __atomic_fetch_or(const_cast<uint16_t*>(&m_uLedState), uBits, __ATOMIC_SEQ_CST);
}

void CL_Led::ClearState(uint16_t uBits) {
  __atomic_fetch_and(const_cast<uint16_t*>(&m_uLedState), static_cast<uint16_t>(~uBits), __ATOMIC_SEQ_CST);
}

void CL_Led::MemoryOut() { SetState(kMemoryOut); }

void CL_Led::ErrorOn() {
  SetState(kError);
  m_uCrtOp = 0;
}

void CL_Led::ErrorOff() { ClearState(kError); }

void CL_Led::BootStart() {
  SetState(kBootRunning);
  m_uCrtOp = 0;
}

void CL_Led::BootEnd() { ClearState(kBootRunning); }

void CL_Led::SercosDlStart() {
  SetState(kSercosDownload);
  m_uCrtOp = 0;
  m_uCrtInd = 0;
}

void CL_Led::SercosDlEnd() { ClearState(kSercosDownload); }

void CL_Led::SetBootFailure() {
  SetState(kBootFailure);
  m_uCrtOp = 0;
}

void CL_Led::ResetBootFailure() { ClearState(kBootFailure); }

void CL_Led::NetManageFlashStart(int32_t lDurationMs) {
  const uint32_t ulNow = static_cast<uint32_t>(QuorvaneGetTimer1Iec());
  // A negative duration is no time at all: the blinking ends at its first
  // check instead of lasting until the timer comes round.
  m_ulNetManageFlashDurationMs = lDurationMs > 0 ? static_cast<uint32_t>(lDurationMs) : 0;
  m_ulNetManageFlashStart = ulNow;
  m_lNetManageFlashEnd = static_cast<int32_t>(ulNow + m_ulNetManageFlashDurationMs);
  m_uCrtOp = 1;
  SetState(kNetManageFlash);
  if (m_semWake != nullptr) semGive(m_semWake);
}

void CL_Led::NetManageFlashEnd() { ClearState(kNetManageFlash); }

bool CL_Led::NetManageFlashOver() {
  const uint32_t ulNow = static_cast<uint32_t>(QuorvaneGetTimer1Iec());
  return ulNow - m_ulNetManageFlashStart >= m_ulNetManageFlashDurationMs;
}

// Both writers of the register lock task switching around their
// read-modify-write, so neither puts back a stale copy of the other's bits.
void CL_Led::SetErrLed(int lOn) {
  taskLock();
  const uint32_t ul = regRead32(m_pulLedRegister);
  regWrite32(m_pulLedRegister, lOn == 1 ? ul | kStatusLed : ul & ~kStatusLed);
  taskUnlock();
}

void CL_Led::SetS3Led(uint32_t ulValue) {
  taskLock();
  const uint32_t ul = regRead32(m_pulLedRegister);
  regWrite32(m_pulLedRegister, (ul & ~kS3LedMask) | (ulValue & kS3LedMask));
  taskUnlock();
}

void CL_Led::Shutdown() {
  // Suspended first: a pass under way would light the LED again.
  if (m_iTaskLed != 0) taskSuspend(m_iTaskLed);
  SetErrLed(0);
}

void CL_Led::WaitMs(int lMs) {
  const int lRate = m_iSysClkRate > 0 ? m_iSysClkRate : sysClkRateGet();
  const _Vx_ticks_t ticks = static_cast<_Vx_ticks_t>(static_cast<int64_t>(lMs) * lRate / 1000);
  if (m_semWake == nullptr || ticks == 0) {
    taskDelay(ticks);
    return;
  }
  // The wait ends at its time or when a blinking starts.
  semTake(m_semWake, ticks);
}

void CL_Led::Run() {
  for (;;) Pass();
}

void CL_Led::Pass() {
  // A start this pass sees needs no wake-up; only one during its wait does.
  if (m_semWake != nullptr) semTake(m_semWake, NO_WAIT);
  const uint16_t u = m_uLedState;
  if ((u & kNetManageFlash) != 0) {
    SetErrLed(m_uCrtOp);
    if (m_uCrtOp != 0) {
      WaitMs(30);
      m_uCrtOp = 0;
    } else {
      WaitMs(300);
      m_uCrtOp = 1;
    }
    if (NetManageFlashOver()) {
      ClearState(kNetManageFlash);
      if (CL_LedNeighbours::m_pfnNetManageFlashEnded != nullptr) CL_LedNeighbours::m_pfnNetManageFlashEnded();
    }
  } else if ((u & kMemoryOut) != 0) {
    SetErrLed(1);
    WaitMs(3000);
  } else if ((u & kBootFailure) != 0) {
    SetErrLed(m_uCrtOp);
    WaitMs(50);
    m_uCrtOp ^= 1;
  } else if ((u & kBootRunning) != 0 && (u & kSercosDownload) == 0) {
    SetErrLed(1);
    WaitMs(3000);
  } else if ((u & kSercosDownload) != 0) {
    SetErrLed(m_uCrtOp);
    WaitMs(m_uCrtInd == 4 ? 1500 : 300);
    m_uCrtInd = static_cast<uint16_t>((m_uCrtInd + 1) % 6);
    m_uCrtOp ^= 1;
  } else if ((u & kError) != 0) {
    SetErrLed(m_uCrtOp);
    WaitMs(300);
    m_uCrtOp ^= 1;
  } else {
    SetErrLed(0);
    WaitMs(3000);
  }
}

void CL_Led::Show() {
  printf("CL_Led::Show\n");
  printf("m_iTaskLed       = 0x%X\n", static_cast<unsigned>(m_iTaskLed));
  printf("m_iSysClkRate    = %d\n", m_iSysClkRate);
  printf("m_uCrtInd        = %u\n", m_uCrtInd);
  printf("m_uCrtOp         = %u\n", m_uCrtOp);
  printf("m_uLedState      = 0x%X\n", m_uLedState);
  printf("m_pulLedRegister = %p (0x%08X)\n", const_cast<uint32_t*>(m_pulLedRegister), regRead32(m_pulLedRegister));
  fflush(stdout);
}

extern "C" void SetS3Led(uint32_t ulValue) {
  if (g_pLed != nullptr) g_pLed->SetS3Led(ulValue);
}

extern "C" int LedShow(void) {
  if (g_pLed == nullptr) {
    printf("no LED object\n");
    return -1;
  }
  g_pLed->Show();
  return 0;
}

namespace {

// The diagnosis handler's errors of class 3 and above, the out-of-memory
// report, and the controller's shut-down and clock rate.
GLOBAL_SEAM_LINK(CL_DiagNeighbours, m_pfnLedErrorOn, [] {
  if (g_pLed != nullptr) g_pLed->ErrorOn();
});
GLOBAL_SEAM_LINK(CL_DiagNeighbours, m_pfnLedErrorOff, [] {
  if (g_pLed != nullptr) g_pLed->ErrorOff();
});
GLOBAL_SEAM_LINK(CL_GlobalMemory, m_pfnLedMemoryOut, [] {
  if (g_pLed != nullptr) g_pLed->MemoryOut();
});
GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnLedShutdown, [] {
  if (g_pLed != nullptr) g_pLed->Shutdown();
});
GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnLedSetSysClk, [] {
  if (g_pLed != nullptr) g_pLed->SetSysClk();
});
// The boot sets the system clock's rate after the LED's step, before the
// object registry.
GLOBAL_SEAM_LINK(CL_ObjVerwObjektContr, m_pfnLedSetSysClk, [] {
  if (g_pLed != nullptr) g_pLed->SetSysClk();
});

}  // namespace
