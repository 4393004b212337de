#include "Sercos3IntRoutines.h"

#include <cstdio>

#include "GlobalDebug.h"
#include "QSMD.h"
#include "Quorvane.h"
#include "QuorvanePCFpga.h"
#include "QuorvanePCIntContr.h"
#include "Sercos.h"
#include "SercosInterrupt.h"
#include "Sercos3Interrupt.h"
#include "regAccess.h"

volatile uint32_t g_S3IntNotSupportedCount = 0;
volatile uint32_t g_NoS3IntCount = 0;
void (*g_pfnSercos3NrtEndInt)(uint32_t ulPending) = nullptr;

namespace {
constexpr uint32_t kInt0Cycle = 0x1;
constexpr uint32_t kInt0Ip = 0x300;
constexpr uint32_t kDmaDone = 0x1;
constexpr uint32_t kEventTypeShift = 26;
constexpr uint32_t kEventTimeMask = 0x3FFFFFF;
constexpr uint32_t kReloadType = 62;
constexpr uint32_t kReloadLeadNs = 100;
constexpr uint32_t kFpgaIntFlags = 0xE14;
constexpr uint32_t kFpgaFlagSercosInt0 = 0x1;
constexpr unsigned char kDebugComponent = 90;
constexpr unsigned char kDebugModule = 2;
}  // namespace

void Sercos3IntCycle(CL_Sercos3Interrupt* pInt, QSMD_INSTANCE* prInst) {
  uint32_t ulPending = 0;
  QSMD_CheckInt(prInst, &ulPending);
  if (ulPending == 0) {
    g_S3IntNotSupportedCount = g_S3IntNotSupportedCount + 1;
    return;
  }
  QSMD_ClearInt(prInst, ulPending);
  if ((ulPending & kInt0Ip) && g_pfnSercos3NrtEndInt != nullptr) g_pfnSercos3NrtEndInt(ulPending & kInt0Ip);
  if (!(ulPending & kInt0Cycle)) {
    g_S3IntNotSupportedCount = g_S3IntNotSupportedCount + 1;
    return;
  }
  g_S3Int0Count = g_S3Int0Count + 1;
  if (pInt->m_bUseDMA && prInst->sQSMD_Phase > 2) {
    // The real-time task wakes only once the received telegrams are in memory.
    pInt->m_bWaitForRxDMA = true;
    QSMD_DMA_Read_Rx_Ram(prInst);
    return;
  }
  semGive(pInt->m_pEndOfCycleSemaphore);
}

void Sercos3IntDMA(CL_Sercos3Interrupt* pInt, QSMD_INSTANCE* prInst) {
  uint32_t ulPending = QSMD_HAL_CheckDMAInt(&prInst->rQSMD_HAL);
  if (ulPending != 0) QSMD_HAL_ClearDMAInt(&prInst->rQSMD_HAL, ulPending);
  g_S3IntDMACount = g_S3IntDMACount + 1;
  if ((ulPending & kDmaDone) && pInt->m_bWaitForRxDMA) {
    pInt->m_bWaitForRxDMA = false;
    semGive(pInt->m_pEndOfCycleSemaphore);
  }
}

uint32_t* Sercos3FindReloadEvent(uintptr_t ulRegBase) {
  if (ulRegBase == 0) return nullptr;
  const RegWindow r(ulRegBase);
  uint32_t* p = nullptr;
  for (uint32_t i = 0; i < QSMD_NUM_EVENT_REGS; ++i) {
    const uint32_t v = r.read32(QSMD_REG_EVENTS + 4 * i);
    if (v != 0 && (v >> kEventTypeShift) == kReloadType)
      p = reinterpret_cast<uint32_t*>(ulRegBase + QSMD_REG_EVENTS + 4 * i);
  }
  return p;
}

void CL_Sercos3Interrupt::SaveReloadEventAddr() {
  m_pReloadEventAddr =
      Sercos3FindReloadEvent(g_pQuorvane != nullptr ? g_pQuorvane->GetSerconRegBaseAddress() : 0);
}

void CL_Sercos3Interrupt::SetReloadEventCounter(uint32_t ulNs) {
  if (m_pReloadEventAddr == nullptr) return;
  const RegWindow r(reinterpret_cast<uintptr_t>(m_pReloadEventAddr));
  const uint32_t ulType = r.read32(0) & ~kEventTimeMask;
  r.write32(0, ulType | ((ulNs - kReloadLeadNs) & kEventTimeMask));
}

int WSMD_BeforeSercosInterruptHandlerIec() {
  const uintptr_t ulFpga = CL_QuorvanePCFpga::GetBaseAddr();
  if (ulFpga == 0 || !(RegWindow(ulFpga).read32(kFpgaIntFlags) & kFpgaFlagSercosInt0)) {
    g_NoS3IntCount = g_NoS3IntCount + 1;
    return 0;
  }
  g_S3Int0Count = g_S3Int0Count + 1;
  if (g_pSercos3Interrupt == nullptr || !g_pSercos3Interrupt->m_bEnabled) return 0;
  if (g_pSercosInterrupt != nullptr) {
    semGive(g_pSercosInterrupt->m_semEndOfMDT);
    semGive(g_pSercosInterrupt->m_semEndOfAT);
    semGive(g_pSercosInterrupt->m_semEndOfCycle);
  } else if (g_pSercos != nullptr) {
    semFlush(g_pSercos->m_pCycleSemaphore);
  }
  return 0;
}

int WSMD_AfterSercosInterruptHandlerIec() {
  if (g_pQuorvanePCIntContr != nullptr) CL_QuorvanePCIntContr::IntHandler(g_pQuorvanePCIntContr);
  return 0;
}

int s3IntEnable() {
  printf("Sercos3Interrupt ENABLED\n");
  if (g_pSercos3Interrupt != nullptr) g_pSercos3Interrupt->m_bEnabled = true;
  return 0;
}

int s3IntDisable() {
  printf("Sercos3Interrupt DISABLED\n");
  if (g_pSercos3Interrupt != nullptr) g_pSercos3Interrupt->m_bEnabled = false;
  return 0;
}

int s3IntDebugOn(int lLevel) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(kDebugComponent, kDebugModule, static_cast<unsigned char>(lLevel));
  return 0;
}

int s3IntDebugOff() {
  CL_GlobalDebug::SetGlobalDebug(false);
  CL_GlobalDebug::SetModuleLevel(kDebugComponent, kDebugModule, 0);
  return 0;
}
