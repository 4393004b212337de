#include "Sercos3IntRoutines.h"

#include <cstdio>

#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "QSMD.h"
#include "Quorvane.h"
#include "QuorvanePCFpga.h"
#include "QuorvanePCIntContr.h"
#include "QuorvanePCOrfbusQk1Serc.h"
#include "Sercos.h"
#include "Sercos3.h"
#include "Sercos3Interrupt.h"
#include "SercosInterrupt.h"
#include "regAccess.h"

volatile uint32_t g_S3IntNotSupportedCount = 0;
volatile uint32_t g_NoS3IntCount = 0;
GLOBAL_SEAM_DEFINE(CL_Sercos3IntNeighbours, m_pfnNrtEndInt, "Sercos III IP channel", 10, E_SeamNeed::AtBootEnd);
// While it is on, the Sercos II master's simulated cycle leaves its
// semaphore to this interrupt's handler.
GLOBAL_SEAM_LINK(CL_SercosNeighbours, m_pfnSercos3IntEnabled,
                 [] { return g_pSercos3Interrupt != nullptr && g_pSercos3Interrupt->m_bEnabled; });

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
  if ((ulPending & kInt0Ip) && CL_Sercos3IntNeighbours::m_pfnNrtEndInt != nullptr)
    CL_Sercos3IntNeighbours::m_pfnNrtEndInt(ulPending & kInt0Ip);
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
  pInt->SignalEndOfCycle();
}

void Sercos3IntDMA(CL_Sercos3Interrupt* pInt, QSMD_INSTANCE* prInst) {
  uint32_t ulPending = QSMD_HAL_CheckDMAInt(&prInst->rQSMD_HAL);
  if (ulPending != 0) QSMD_HAL_ClearDMAInt(&prInst->rQSMD_HAL, ulPending);
  g_S3IntDMACount = g_S3IntDMACount + 1;
  if ((ulPending & kDmaDone) && pInt->m_bWaitForRxDMA) {
    pInt->m_bWaitForRxDMA = false;
    pInt->SignalEndOfCycle();
  }
}

// The master's interrupt entries: once the master has brought its core
// up, the routines above run on its driver instance; before that there is
// no instance to read, and an interrupt is only counted.
void Sercos3_InterruptHandler(CL_Sercos3Interrupt* pInt) {
  CL_Sercos3* pMaster = g_pSercos3;
  if (pMaster != nullptr && pMaster->IsSerconInitialised()) {
    Sercos3IntCycle(pInt, &pMaster->m_QSMD_Instance);
    return;
  }
  g_S3Int0Count = g_S3Int0Count + 1;
}

void Sercos3_InterruptHandlerDMA(CL_Sercos3Interrupt* pInt) {
  CL_Sercos3* pMaster = g_pSercos3;
  if (pMaster != nullptr && pMaster->IsSerconInitialised()) {
    Sercos3IntDMA(pInt, &pMaster->m_QSMD_Instance);
    return;
  }
  g_S3IntDMACount = g_S3IntDMACount + 1;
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
  // The master core's window, whatever bus chip the controller answers
  // for.
  m_pReloadEventAddr = Sercos3FindReloadEvent(CL_QuorvanePCOrfbusQk1Serc::GetBaseAddrSerc3());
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
    // An interrupt object on the chip's own line has its own cycle; only
    // one without a line takes the Sercos III cycle for it.
    if (g_pSercosInterrupt->m_lIrq != CL_SercosInterrupt::kNoLine) return 0;
    semGive(g_pSercosInterrupt->m_pEndOfMdtTransmitSemaphore);
    semGive(g_pSercosInterrupt->m_pEndOfAtTransmitSemaphore);
    semGive(g_pSercosInterrupt->m_pEndOfCycleSemaphore);
  } else if (g_pSercos != nullptr) {
    semFlush(g_pSercos->m_pSimulationSem);
  }
  return 0;
}

int WSMD_AfterSercosInterruptHandlerIec() {
  if (g_pQuorvanePCIntContr != nullptr) g_pQuorvanePCIntContr->IntHandler();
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

namespace {

const char* const kRegNames[32] = {"IDR",    "GCSFR",     "IER0",     "IER1",  "IMR0",  "IMR1",   "IRR0/ISR0",
                                   "IRR1/ISR1", "DFCR/DSCR", "PHASECR", "TGSR1", "TGSR2", "BUFCSR", "STRBR",
                                   "TCSR",   "TCYCSTART", "TxIFG",    "44h",   "TMR1",  "TMR2",   "SVCCSR",
                                   "DTDIVCLK", "T/NDIVCLK", "5Ch",    "ASCR0", "ASCR1", "68h",    "6Ch",
                                   "DCR",    "MIICSR",    "DBGOCR",   "7Ch"};
const char* const kTxTypes[8] = {"SVDNF", "SVDDF", "RTDNF", "RTDDF", "SVDEOL", "HPDDF", "RTDEOL", "reserved"};
const char* const kRxTypes[8] = {"SVDSP", "SVDEP", "RTDSP", "RTDEP", "not used", "SCDEE", "not used", "RTDEE"};
struct IpReg {
  uint32_t ulOff;
  const char* pcName;
};
const IpReg kIpRegs[] = {{0x90, "IPCSR1"},   {0x94, "IPCSR2"},    {0x98, "IPRRS1"},   {0x9C, "IPRRS2"},
                         {0xA0, "IPRXS1"},   {0xA4, "IPRXS2"},    {0xC0, "IPFRXOK"},  {0xC4, "IPFTXOK"},
                         {0xC8, "IPFCSERR"}, {0xCC, "IPALGNERR"}, {0xD0, "IPDISRXB"}, {0xD4, "IPDISCOLB"},
                         {0xD8, "IPCHVIOL"}, {0xDC, "IPERRCNT"}};

void ShowDescriptors(const RegWindow& r, bool bTx) {
  printf(bTx ? "Tx Descriptors:\n" : "Rx Descriptors:\n");
  const uint32_t ulDesc = bTx ? QSMD_REG_TX_DESC : QSMD_REG_RX_DESC;
  for (uint32_t i = 0; i < QSMD_NUM_DESCRIPTORS; ++i) {
    const uint32_t v = r.read32(ulDesc + 4 * i);
    if (v == 0) continue;
    const uint32_t ulType = v >> 29;
    const uint32_t ulLen = v & 0x7FF;
    printf(" %2u: 0x%.8X %s %s%u %s %u%s\n", static_cast<unsigned>(i), v, bTx ? kTxTypes[ulType] : kRxTypes[ulType],
           (v >> 22) & 1 ? "AT" : "MDT", static_cast<unsigned>((v >> 16) & 3), bTx ? "length" : "position",
           static_cast<unsigned>(bTx ? ulLen + 1 : ulLen), bTx && ((v >> 27) & 1) ? " zero-filled" : "");
  }
  const uint32_t ulPtr = bTx ? QSMD_REG_TX_RAM_PTR : QSMD_REG_RX_RAM_PTR;
  for (uint32_t t = 0; t < QSMD_MAX_TEL; ++t) {
    printf(" Tel%u pointers P1/P2:", static_cast<unsigned>(t));
    for (uint32_t k = 0; k < 4; ++k) {
      // The receive side has no hot-plug pointer: its fourth word is reserved.
      if (!bTx && k == 3) {
        printf(" reserved");
        continue;
      }
      const uint32_t v = r.read32(ulPtr + 16 * t + 4 * k);
      printf(" %04X/%04X", v & 0xFFFF, v >> 16);
    }
    printf("\n");
  }
}

}  // namespace

void Sercos3ShowCore(uintptr_t ulRegBase) {
  printf(" Base-Register: 0x%.8X\n", static_cast<unsigned>(ulRegBase));
  if (ulRegBase == 0) return;
  const RegWindow r(ulRegBase);
  for (uint32_t i = 0; i < 32; ++i) {
    const uint32_t v = r.read32(4 * i);
    printf("%.2Xh %-9s = 0x%.8X", static_cast<unsigned>(4 * i), kRegNames[i], v);
    if (i == 0) printf(" (V%u.%u)", static_cast<unsigned>((v >> 5) & 0xFF), static_cast<unsigned>(v & 0x1F));
    if (i == 21) printf(" (%u ns)", static_cast<unsigned>(v));
    if (i == 22) printf(" (N = %u, T = %u ns)", static_cast<unsigned>(v >> 24), static_cast<unsigned>(v & 0xFFFFFF));
    printf("\n");
  }
  printf("IP-Register:\n");
  const uint32_t ulMacLow = r.read32(QSMD_REG_MAC_LOW), ulMacHigh = r.read32(QSMD_REG_MAC_HIGH);
  printf("80h MAC       = %.2X-%.2X-%.2X-%.2X-%.2X-%.2X\n", ulMacLow & 0xFF, (ulMacLow >> 8) & 0xFF,
         (ulMacLow >> 16) & 0xFF, ulMacLow >> 24, ulMacHigh & 0xFF, (ulMacHigh >> 8) & 0xFF);
  for (const IpReg& g : kIpRegs)
    printf("%.2Xh %-9s = 0x%.8X\n", static_cast<unsigned>(g.ulOff), g.pcName, r.read32(g.ulOff));
  printf("Events:\n");
  for (uint32_t i = 0; i < QSMD_NUM_EVENT_REGS; ++i) {
    const uint32_t v = r.read32(QSMD_REG_EVENTS + 4 * i);
    if (v == 0) continue;
    printf("%Xh Event type = %.2d time = %dns\n", static_cast<unsigned>(QSMD_REG_EVENTS + 4 * i),
           static_cast<int>(v >> kEventTypeShift), static_cast<int>(v & kEventTimeMask));
  }
  ShowDescriptors(r, true);
  ShowDescriptors(r, false);
}

void CL_Sercos3Interrupt::Show() {
  printf("CL_Sercos3Interrupt::Show\n");
  printf("=========================\n");
  printf(" m_bChangeToEndOfCycleSemaphore: %d\n", m_bChangeToEndOfCycleSemaphore ? 1 : 0);
  printf(" m_bChangeToSystemTickCycleSemaphore: %d\n", m_bChangeToSystemTickCycleSemaphore ? 1 : 0);
  printf(" m_bEnabled: %d\n", m_bEnabled ? 1 : 0);
  printf(" m_bUseDMA: %d\n", m_bUseDMA ? 1 : 0);
  printf(" m_bWaitForRxDMA: %d\n", m_bWaitForRxDMA ? 1 : 0);
  printf(" m_lTickCycleCounter: %d\n", static_cast<int>(m_lTickCycleCounter));
  printf(" m_bUseSystemTickCycleSemaphore: %d\n", m_bUseSystemTickCycleSemaphore ? 1 : 0);
  printf(" m_pReloadEventAddr: 0x%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pReloadEventAddr)));
  if (m_pReloadEventAddr != nullptr)
    printf(" *m_pReloadEventAddr: 0x%x\n",
           RegWindow(reinterpret_cast<uintptr_t>(m_pReloadEventAddr)).read32(0));
  semShow(m_pEndOfCycleSemaphore, 0);
  semShow(m_pSystemTickCycleSemaphore, 0);
  if (g_pQuorvane != nullptr) Sercos3ShowCore(CL_QuorvanePCOrfbusQk1Serc::GetBaseAddrSerc3());
}

int s3IntShow() {
  if (g_pSercos3Interrupt != nullptr) g_pSercos3Interrupt->Show();
  return 0;
}
