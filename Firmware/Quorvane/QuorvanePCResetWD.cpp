#include "QuorvanePCResetWD.h"

#include <cstdio>

#include "GlobalDebug.h"
#include "GlobalException.h"
#include "ObjVerwBootStatus.h"
#include "PciSMBus82801.h"
#include "QuorvanePCFpga.h"
#include "regAccess.h"
#include "sysLib.h"
#include "taskLib.h"

CL_QuorvanePCResetWD* g_pQuorvanePCResetWD = nullptr;

CL_QuorvanePCResetWD::CL_QuorvanePCResetWD() : m_ulTriggerMask(0), m_bEnableWD(false) {
  g_pQuorvanePCResetWD = this;
}

CL_QuorvanePCResetWD::~CL_QuorvanePCResetWD() {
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
  if (m_bEnableWD) WriteWatchdog(m_ulTriggerMask);
}

void CL_QuorvanePCResetWD::EnableQuorvanePCHw() { WriteWatchdog(kWatchdogEnableHw); }

void CL_QuorvanePCResetWD::DisableQuorvaneP() {
  if (CL_ObjVerwBootStatus::m_pfnLcdSetPredefinedDisplayMessages != nullptr)
    CL_ObjVerwBootStatus::m_pfnLcdSetPredefinedDisplayMessages(kScreenSoftwareReset, 0, "");
  m_ulTriggerMask = kWatchdogDisableHw;
  m_bEnableWD = false;
  WriteWatchdog(kWatchdogDisableHw);
}

void CL_QuorvanePCResetWD::InitQuorvaneM410610() {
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
    m_pSMBus = nullptr;
  }
  EnableQuorvanePCHw();
  taskDelay(kEnableWaitSeconds * sysClkRateGet());
  m_ulTriggerMask = kWatchdogTrigger;
}

void CL_QuorvanePCResetWD::Show() {
  printf("CL_QuorvanePCResetWD::Show\n");
  printf("  m_ulTriggerMask = 0x%X\n", m_ulTriggerMask);
  printf("  m_bEnableWD     = %d\n", m_bEnableWD ? 1 : 0);
  printf("  m_pSMBus        = %p\n", static_cast<void*>(m_pSMBus));
}

void EnableWD() {
  if (g_pQuorvanePCResetWD != nullptr) g_pQuorvanePCResetWD->m_bEnableWD = true;
}

void DisAbleQrvPc() {
  if (g_pQuorvanePCResetWD != nullptr) g_pQuorvanePCResetWD->DisableQuorvaneP();
}

void unlockQrvHw() {
  if (g_pQuorvanePCResetWD != nullptr) g_pQuorvanePCResetWD->EnableQuorvanePCHw();
}
