/*
 * Serves the watchdog register in the board FPGA and has the board's microcontroller reset,
 * restart or switch off the controller over the SMBus. The class works as a base of
 * CL_QuorvanePCFpga and reaches the registers by casting itself to it, so it must not be created
 * alone. InitQuorvaneM410610 has to run first: it creates the SMBus object and sets the trigger
 * value, and without that object commands are dropped. A reset that works ends the program, so
 * code after the attempts runs only when they failed.
 */
#include "QuorvanePCResetWD.h"

#include <cstdio>

#include "Diag.h"
#include "GlobalDebug.h"
#include "GlobalException.h"
#include "Kel7ParameterNeighbours.h"
#include "ObjVerwBootStatus.h"
#include "PciSMBus82801.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCFpga.h"
#include "regAccess.h"
#include "seams.h"
#include "sysLib.h"
#include "taskLib.h"

using N = CL_QuorvanePCResetWDNeighbours;

// Null without the microcontroller's code; each use below tests for that and goes on without the
// step.
GLOBAL_SEAM_DEFINE(CL_QuorvanePCResetWDNeighbours, m_pfnPicSemTakeCommunication, "board microcontroller", 19,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCResetWDNeighbours, m_pfnPicSemGiveCommunication, "board microcontroller", 19,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCResetWDNeighbours, m_pfnPicIsBootloaderActive, "board microcontroller", 19,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCResetWDNeighbours, m_pfnPicColdResetInBootloaderMode, "board microcontroller", 19,
                   E_SeamNeed::WhenProviderBuilt);

CL_QuorvanePCResetWD* g_pQuorvanePCResetWD = nullptr;

namespace {

constexpr int32_t kLogAdr = 0x3A010000;

// One second in ticks: the controller's clock rate, the system's without
// the controller.
int Second() {
  const auto pfn = CL_Kel7ParameterNeighbours::m_pfnGetSysClkRate;
  const int l = pfn != nullptr ? pfn() : 0;
  // A rate of 0 or less counts as not set, so the waits built on this do not shrink to nothing.
  return l > 0 ? l : sysClkRateGet();
}

bool BootloaderActive() { return N::m_pfnPicIsBootloaderActive != nullptr && N::m_pfnPicIsBootloaderActive(); }

void BootloaderColdReset() {
  if (N::m_pfnPicColdResetInBootloaderMode != nullptr) N::m_pfnPicColdResetInBootloaderMode();
}

}  // namespace

CL_QuorvanePCResetWD::CL_QuorvanePCResetWD() : m_ulTriggerMask(0), m_bEnableWD(false) {
  g_pQuorvanePCResetWD = this;
}

CL_QuorvanePCResetWD::~CL_QuorvanePCResetWD() {
  // The SMBus object belongs to this class alone and is null when its start failed.
  delete m_pSMBus;
  if (g_pQuorvanePCResetWD == this) g_pQuorvanePCResetWD = nullptr;
}

// The watchdog register lies in the board FPGA object's power, LED and
// watchdog block; a board without that block has none.
void CL_QuorvanePCResetWD::WriteWatchdog(uint32_t ulValue) {
  auto* pFpga = static_cast<CL_QuorvanePCFpga*>(this);
  if (pFpga->m_pPowerLedWatchdogSercSyncReg == nullptr) return;
  regWrite32(&pFpga->m_pPowerLedWatchdogSercSyncReg->lWatchdog, ulValue);
}

void CL_QuorvanePCResetWD::TriggerWD() {
  // The flag is off until EnableWD sets it. The value written is the current mask: 0 after
  // construction, the trigger value after InitQuorvaneM410610, the disable value after
  // DisableQuorvaneP.
  if (m_bEnableWD) WriteWatchdog(m_ulTriggerMask);
}

void CL_QuorvanePCResetWD::EnableQuorvanePCHw() { WriteWatchdog(kWatchdogEnableHw); }

void CL_QuorvanePCResetWD::DisableQuorvaneP() {
  if (CL_ObjVerwBootStatus::m_pfnLcdSetPredefinedDisplayMessages != nullptr)
    CL_ObjVerwBootStatus::m_pfnLcdSetPredefinedDisplayMessages(kScreenSoftwareReset, 0, "");
  // Mask and flag change before the register, so a TriggerWD starting after them cannot put the
  // old trigger value over the disable value. Should EnableWD set the flag again, the mask still
  // makes each trigger write the disable value.
  m_ulTriggerMask = kWatchdogDisableHw;
  m_bEnableWD = false;
  WriteWatchdog(kWatchdogDisableHw);
}

void CL_QuorvanePCResetWD::InitQuorvaneM410610() {
  // Frees the object of an earlier call, so the start may be repeated.
  delete m_pSMBus;
  m_pSMBus = new CL_PciSMBus82801();
  // A chipset without the controller must not end the boot: the board's
  // microcontroller commands are then not sent, everything else goes on.
  try {
    m_pSMBus->Init();
  } catch (CL_GlobalException& e) {
    CL_GlobalDebug::Insert(CL_QuorvanePCFpga::kDebugComponent, CL_QuorvanePCFpga::kDebugModule, 1, __LINE__,
                           "InitQuorvaneM410610: %s (%d), no SMBus\n",
                           e.GetDescription() != nullptr ? e.GetDescription() : "", e.GetErrorNumber());
    delete m_pSMBus;
    // Send takes the null pointer as the sign that there is no bus.
    m_pSMBus = nullptr;
  }
  EnableQuorvanePCHw();
  // Blocks the caller for kEnableWaitSeconds seconds. The trigger value is put in place only after
  // this wait.
  taskDelay(kEnableWaitSeconds * sysClkRateGet());
  m_ulTriggerMask = kWatchdogTrigger;
}

int CL_QuorvanePCResetWD::PinOut() const {
  const auto* pFpga = static_cast<const CL_QuorvanePCFpga*>(this);
  if (pFpga->m_pFirmwareReg == nullptr) return 0;
  // Takes bits 24 to 27: a register value of 0x05000012 gives 5. A board without the register
  // reports 0, the lowest possible value.
  return static_cast<int>((regRead32(&pFpga->m_pFirmwareReg->lValue) >> 24) & 0xF);
}

bool CL_QuorvanePCResetWD::Begin(int lScreen) {
  if (CL_ObjVerwBootStatus::m_pfnLcdSetPredefinedDisplayMessages != nullptr)
    CL_ObjVerwBootStatus::m_pfnLcdSetPredefinedDisplayMessages(lScreen, 0, "");
  // True only if the semaphore was really taken. The caller passes this on to Failed and makes its
  // attempts in either case.
  return N::m_pfnPicSemTakeCommunication != nullptr && N::m_pfnPicSemTakeCommunication(0) == 0;
}

// The controller survived every attempt: the microcontroller is free for
// the next operation, and the user learns of it.
void CL_QuorvanePCResetWD::Failed(bool bTaken, const char* pcText) {
  // Gives back only what Begin took; otherwise it would release a semaphore held by someone else.
  if (bTaken && N::m_pfnPicSemGiveCommunication != nullptr) N::m_pfnPicSemGiveCommunication(0);
  if (g_pDiag != nullptr) g_pDiag->InsertMsgText(kMsgResetFailed, kLogAdr, GLOBAL_MSG_TYPE_DEFAULT, pcText);
}

void CL_QuorvanePCResetWD::Send(uint8_t ucCommand) {
  if (m_pSMBus == nullptr) return;
  // Keeps other tasks from preempting this one in the middle of the transfer.
  taskCpuLock();
  m_pSMBus->WriteByte(CL_PciSMBus82801::kMicroAddress, ucCommand, CL_PciSMBus82801::kMicroConfirmation);
  taskCpuUnlock();
}

void CL_QuorvanePCResetWD::ResetAttempts(E_Reset eKind, const char* pcFailed) {
  // The board's kind is settled once before the loop, while the bootloader is asked again at each
  // attempt, as its state may change in between.
  const bool bEarly = PinOut() < kPinOutStandard && !TestHwType(GLOBAL_HW_TYPE_0);
  const bool bTaken = Begin(kScreenSoftwareReset);
  for (int i = 0; i < kAttempts; i++) {
    if (bEarly) {
      // Early boards know only the cold reset.
      Send(kCmdColdReset);
    } else if (BootloaderActive()) {
      // An active bootloader gets its own reset call in place of the SMBus commands, whichever
      // kind of reset was asked for.
      BootloaderColdReset();
    } else if (eKind == E_Reset::ColdReset) {
      Send(kCmdColdReset);
    } else {
      // Reset and WarmStart send the same command; Reset just waits a fifth of a second first, 200
      // ticks at a rate of 1000.
      if (eKind == E_Reset::Reset) taskDelay(Second() / 5);
      Send(kCmdWarmStart);
    }
    // Gives the microcontroller three seconds to act. Still running after that means this attempt
    // had no effect, and the next one follows.
    taskDelay(3 * Second());
  }
  Failed(bTaken, pcFailed);
}

void CL_QuorvanePCResetWD::ResetQuorvaneM410610() { ResetAttempts(E_Reset::Reset, "Reset failed"); }

void CL_QuorvanePCResetWD::WarmStartQuorvaneM410610() { ResetAttempts(E_Reset::WarmStart, "WarmStart failed"); }

void CL_QuorvanePCResetWD::ColdResetQuorvaneM410610() { ResetAttempts(E_Reset::ColdReset, "ColdReset failed"); }

void CL_QuorvanePCResetWD::ShutdownM410610() {
  const bool bTaken = Begin(kScreenShutdown);
  for (int i = 0; i < kAttempts; i++) {
    // Sent without asking for the board's kind or the bootloader, and repeated each second.
    Send(kCmdSwitchOff);
    taskDelay(Second());
  }
  Failed(bTaken, "Shutdown failed");
}

void CL_QuorvanePCResetWD::ResetQuorvaneM210() {
  if (CL_ObjVerwBootStatus::m_pfnLcdSetPredefinedDisplayMessages != nullptr)
    CL_ObjVerwBootStatus::m_pfnLcdSetPredefinedDisplayMessages(kScreenSoftwareReset, 0, "");
  auto* pFpga = static_cast<CL_QuorvanePCFpga*>(this);
  // This board goes without the SMBus: a single write to the CPLD, with no second attempt and no
  // message if nothing happens.
  if (pFpga->m_pCpldReg != nullptr) pFpga->m_pCpldReg->Lcd.ucCmdWrite = 0x80;
}

void CL_QuorvanePCResetWD::Show() {
  printf("CL_QuorvanePCResetWD::Show\n");
  printf("  m_ulTriggerMask = 0x%X\n", m_ulTriggerMask);
  printf("  m_bEnableWD     = %d\n", m_bEnableWD ? 1 : 0);
  printf("  m_pSMBus        = %p\n", static_cast<void*>(m_pSMBus));
}

void EnableWD() {
  // Sets the flag alone; the register is first written by the next TriggerWD.
  if (g_pQuorvanePCResetWD != nullptr) g_pQuorvanePCResetWD->m_bEnableWD = true;
}

void DisAbleQrvPc() {
  if (g_pQuorvanePCResetWD != nullptr) g_pQuorvanePCResetWD->DisableQuorvaneP();
}

void unlockQrvHw() {
  // Writes the register only. The flag and mask that DisAbleQrvPc changed stay as they are.
  if (g_pQuorvanePCResetWD != nullptr) g_pQuorvanePCResetWD->EnableQuorvanePCHw();
}

void Shutdown() {
  // Holds the calling task for about one second per attempt and returns if the controller is still
  // on.
  if (g_pQuorvanePCResetWD != nullptr) g_pQuorvanePCResetWD->ShutdownM410610();
}

void ColdReset() {
  if (g_pQuorvanePCResetWD != nullptr) g_pQuorvanePCResetWD->ColdResetQuorvaneM410610();
}

void WarmStart() {
  // Like ColdReset, holds the calling task for at least three seconds per attempt when the reset
  // does not take effect.
  if (g_pQuorvanePCResetWD != nullptr) g_pQuorvanePCResetWD->WarmStartQuorvaneM410610();
}
