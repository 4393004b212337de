#include "Sercos3Shell.h"
#include "Sercos3NrtDiag.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "QSMD.h"
#include "QSMD_HAL.h"
#include "Sercos3.h"
#include "Sercos3Nrt.h"
#include "Sercos3NrtLog.h"
#include "regAccess.h"

namespace {

constexpr const char* kLine = "================================================================================\n";
constexpr int kLineLen = 256;
// Test addresses are locally administered unicast ones: a test frame never
// carries another device's address.
constexpr uint8_t kTestDest[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
constexpr uint8_t kTestSrc[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x02};
constexpr int kHeader = 14;
constexpr int kMaxPayload = SERCOS3NRT_MTU_MAX;

// One formatted line to the console (iLog 0) or into the debug log.
[[gnu::format(printf, 3, 4)]] void Out(int iLog, uint32_t ulCategory, const char* pcFormat, ...) {
  char ac[kLineLen];
  va_list a;
  va_start(a, pcFormat);
  std::vsnprintf(ac, sizeof ac, pcFormat, a);
  va_end(a);
  if (iLog == 0) {
    std::fputs(ac, stdout);
    std::fflush(stdout);
  } else if (CL_GlobalDebug::m_bGlobalDebug) {
    CL_GlobalDebug::InsertM(SERCOS3NRT_DEBUG_COMPONENT, SERCOS3NRT_DEBUG_MODULE, 8, static_cast<int>(ulCategory),
                            __LINE__, "%s", ac);
  }
}

// A growing line that never runs past its buffer.
struct LineBuf {
  char ac[kLineLen] = {};
  size_t n = 0;
  [[gnu::format(printf, 2, 3)]] void Add(const char* pcFormat, ...) {
    if (n >= sizeof ac - 1) return;
    va_list a;
    va_start(a, pcFormat);
    const int r = std::vsnprintf(ac + n, sizeof ac - n, pcFormat, a);
    va_end(a);
    if (r > 0) n = std::min(sizeof ac - 1, n + static_cast<size_t>(r));
  }
};

const char* Pre(const char* pc) { return pc != nullptr ? pc : ""; }

struct Record {
  const char* pcName;
  const int32_t* plCode;
  const char* pcDesc;
};
#define R(fn) {#fn, &g_lSercos3NrtErrno_##fn, g_szSercos3NrtErrnoDesc_##fn}
constexpr Record kShown[] = {
    R(Sercos3NrtShowTest),          R(Sercos3NrtRegister),      R(Sercos3NrtInstInit),
    R(Sercos3NrtInstInit2),         R(Sercos3NrtInstConnect),   R(Sercos3NrtMuxConnect),
    R(Sercos3NrtEndLoad),           R(Sercos3NrtEndStart),      R(Sercos3NrtEndStop),
    R(Sercos3NrtEndUnload),         R(Sercos3NrtEndIntHandle),  R(Sercos3NrtEndRxHandle),
    R(Sercos3NrtEndTxHandle),       R(Sercos3NrtEndInt),        R(Sercos3NrtEndLinkHandle),
    R(Sercos3NrtEndSend),           R(Sercos3NrtEndPollSend),   R(Sercos3NrtEndPollReceive),
    R(Sercos3NrtSERCONInitialize),  R(Sercos3NrtSERCONReadPackets), R(Sercos3NrtSERCONPutPacketSimple),
};
constexpr Record kEvents[] = {R(Sercos3NrtTalveraS3Event), R(Sercos3NrtTalveraS3EventFromISR)};
#undef R

// The record is written without a lock by whoever ran the entry point:
// its text is read within its 50 characters, terminated or not.
void ShowRecord(const Record& r) {
  const int32_t lCode = *r.plCode;
  const int n = static_cast<int>(strnlen(r.pcDesc, 50));
  if (n == 0)
    std::printf("Function %s() ERRNO = %s (%d);\n", r.pcName, "NOT_SET", lCode);
  else
    std::printf("Function %s() ERRNO = %.*s (%d);\n", r.pcName, n, r.pcDesc, lCode);
}

const char* TopologyName(uint16_t us) {
  switch (us) {
    case QSMD_NO_LINK: return "QSMD_NO_LINK";
    case QSMD_TOPOLOGY_LINE_P1: return "QSMD_TOPOLOGY_LINE_P1";
    case QSMD_TOPOLOGY_LINE_P2: return "QSMD_TOPOLOGY_LINE_P2";
    case QSMD_TOPOLOGY_DOUBLE_LINE: return "QSMD_TOPOLOGY_DOUBLE_LINE";
    case QSMD_TOPOLOGY_RING: return "QSMD_TOPOLOGY_RING";
    case QSMD_TOPOLOGY_DEFECT_RING: return "QSMD_TOPOLOGY_DEFECT_RING";
    default: return nullptr;
  }
}

constexpr const char* kEventNames[] = {
    "QSMD_SIII_NO_EVENT",          "QSMD_LINK_DOWN_PORT1",        "QSMD_LINK_DOWN_PORT2",
    "QSMD_SIII_RING_BREAK",        "QSMD_SIII_RING_CLOSED",       "QSMD_SIII_CHANGE_TO_PHASE_0",
    "QSMD_SIII_CHANGE_TO_PHASE_1", "QSMD_SIII_CHANGE_TO_PHASE_2", "QSMD_SIII_CHANGE_TO_PHASE_3",
    "QSMD_SIII_CHANGE_TO_PHASE_4", "QSMD_SIII_CHANGE_TO_NRT_MODE", "QSMD_SIII_PHASE_0_REACHED",
    "QSMD_SIII_PHASE_1_REACHED",   "QSMD_SIII_PHASE_2_REACHED",   "QSMD_SIII_PHASE_3_REACHED",
    "QSMD_SIII_PHASE_4_REACHED",   "QSMD_SIII_NRT_MODE_REACHED",
};
static_assert(sizeof kEventNames / sizeof kEventNames[0] == QSMD_SIII_NRT_MODE_REACHED + 1);

struct Bit {
  uint32_t ul;
  const char* pcName;
};
constexpr Bit kControlBits[] = {
    {0x0800, "IpTxBuffEmptyIntEn"}, {0x0400, "IpTxBuffRdyIntEn"}, {0x0200, "IpRxBuffFullIntEn"},
    {0x0100, "IpRxRdyIntEn"},       {0x0040, "Promiscous"},       {0x0020, "ColBufDisable"},
    {0x0010, "MulticastDisable"},   {0x0008, "szBroadcastDisable"}, {0x0002, "IPRxEn"},
    {0x0001, "IPTxEn"},
};
constexpr Bit kStatusBits[] = {
    {QSMD_IP_RX_BUFFER_READY, "QSMD_IP_RX_BUFFER_READY"}, {QSMD_IP_RX_BUFFER_FULL, "QSMD_IP_RX_BUFFER_FULL"},
    {QSMD_IP_TX_BUFFER_READY, "QSMD_IP_TX_BUFFER_READY"}, {QSMD_IP_TX_BUFFER_EMPTY, "QSMD_IP_TX_BUFFER_EMPTY"},
    {QSMD_IP_LINK_INFO, "QSMD_IP_LINK_INFO"},
};

void LogBits(const char* pcHead, uint16_t usPort, uint32_t ulValue, const Bit* pBits, size_t nBits, int iLog,
             uint32_t ulCategory) {
  LineBuf b;
  b.Add("%sPORT%u=", pcHead, usPort);
  for (size_t i = 0; i < nBits; ++i)
    if (ulValue & pBits[i].ul) b.Add("%s ", pBits[i].pcName);
  b.Add(";\n");
  Out(iLog, ulCategory, "%s", b.ac);
}

bool DumpWanted(uint32_t ulBit) {
  return CL_GlobalDebug::m_bGlobalDebug &&
         CL_GlobalDebug::GetModuleLevel(SERCOS3NRT_DEBUG_COMPONENT, SERCOS3NRT_DEBUG_MODULE) >= 8 &&
         (CL_GlobalDebug::GetModuleMask(SERCOS3NRT_DEBUG_COMPONENT, SERCOS3NRT_DEBUG_MODULE) & ulBit) == 0;
}

void Dump(const char* pcWhat, uint32_t ulBit, const uint8_t* puc, int iLength) {
  if (puc == nullptr || iLength <= 0) return;
  Out(1, ulBit, "%s: length=%d;\n", pcWhat, iLength);
  for (int i = 0; i < iLength; i += 16) {
    LineBuf b;
    b.Add("\t%04x:", i);
    for (int j = i; j < iLength && j < i + 16; ++j) b.Add(" %02x", puc[j]);
    b.Add(";\n");
    Out(1, ulBit, "%s", b.ac);
  }
}

RegWindow Regs() { return RegWindow(reinterpret_cast<uintptr_t>(g_pSercos3NrtHAL->prSERC_Reg)); }

void LogLimits(bool bRx) {
  const QSMD_HAL_STRUCT* h = g_pSercos3NrtHAL;
  if (bRx)
    Out(1, 0x1, "\tusIPRxRamP1Start=0x%x, usIPRxRamP1End=0x%x, usIPRxRamP2Start=0x%x, usIPRxRamP2End=0x%x;\n",
        h->usIPRxRamP1Start, h->usIPRxRamP1End, h->usIPRxRamP2Start, h->usIPRxRamP2End);
  else
    Out(1, 0x1, "\tusIPTxRamP1Start=0x%x, usIPTxRamP1End=0x%x, usIPTxRamP2Start=0x%x, usIPTxRamP2End=0x%x;\n",
        h->usIPTxRamP1Start, h->usIPTxRamP1End, h->usIPTxRamP2Start, h->usIPTxRamP2End);
}

// A test frame: header, then the payload bytes 0, 1, 2, ...
int32_t TestFrame(const uint8_t* pucDest, const uint8_t* pucSrc, int iPayload, int iPort) {
  if (iPayload < 0 || iPayload > kMaxPayload) return SERCOS3NRT_ERR_PARAMETER;
  uint8_t aucPayload[kMaxPayload];
  for (int i = 0; i < iPayload; ++i) aucPayload[i] = static_cast<uint8_t>(i);
  const auto usLen = static_cast<uint16_t>(iPayload);
  return iPort == 0 ? Sercos3NrtSERCONPutPacket(pucDest, pucSrc, 0x0800, usLen, aucPayload)
                    : Sercos3NrtSERCONPutPacket(pucDest, pucSrc, 0x0800, usLen, aucPayload,
                                                static_cast<uint16_t>(iPort));
}

}  // namespace

void Sercos3NrtDumpTxFrame(const uint8_t* pucFrame, int iLength) {
  if (!DumpWanted(0x4)) return;
  Dump("Sercos3NrtSERCONPutPacketSimple(): transmitted frame", 0x4, pucFrame, iLength);
  Sercos3NrtLogTalveraCounters(0x4);
}

void Sercos3NrtDumpRxFrame(const uint8_t* pucFrame, int iLength) {
  if (!DumpWanted(0x10)) return;
  Dump("Sercos3NrtSERCONReadPackets(): received frame", 0x10, pucFrame, iLength);
}

extern "C" {

int Sercos3NrtShow(void) {
  NRT_ENTRY();
  std::fputs(kLine, stdout);
  for (const Record& r : kShown) ShowRecord(r);
  std::fputs(kLine, stdout);
  for (const Record& r : kEvents) ShowRecord(r);
  Sercos3NrtLogControlRegisters(0, 0x1);
  // The channel MTU the master keeps for the bus (nothing without master).
  s3ShowNRTChannelMTU(0, 0, "");
  Sercos3NrtShowPortTblNodesCount(0);
  std::fputs(kLine, stdout);
  std::fflush(stdout);
  NRT_EXIT();
  return 0;
}

int Sercos3NrtShowTest(void) {
  NRT_ENTRY();
  std::printf("__XSTRING(SERCOS3NRT_DEBUGLEVEL_COMMON)=\"%s\";\n", "SERCOS3NRT_DEBUGLEVEL_COMMON");
  std::printf("__STRING(SERCOS3NRT_DEBUGLEVEL_COMMON)=\"%s\";\n", "SERCOS3NRT_DEBUGLEVEL_COMMON");
  // A failing line of its own for the show to print.
  NRT_SET(Sercos3NrtShowTest, SERCOS3NRT_ERR_PARAMETER);
  Sercos3NrtShow();
  NRT_EXIT();
  return 0;
}

int Sercos3NrtShowPortTblNodes(int iLog, const char* pcPrefix) {
  // Copied under the table's lock, printed after it.
  std::unique_ptr<SERCOS3NRT_PORTTBL_ENTRY[]> p(new (std::nothrow) SERCOS3NRT_PORTTBL_ENTRY[SERCOS3NRT_PORTTBL_MAX]);
  if (p == nullptr) return SERCOS3NRT_ERR_FAILED;
  const int32_t n = Sercos3NrtPortTblSnapshot(p.get(), SERCOS3NRT_PORTTBL_MAX);
  if (n < 0) return n;
  g_lSercos3NrtPortTblNodesCount = n;
  const char* pc = Pre(pcPrefix);
  Out(iLog, 0x20000000, "======= %sg_pSercos3NrtPortTbl Show START ========;\n", pc);
  for (int32_t i = 0; i < n; ++i) Out(iLog, 0x20000000, "MAC=%s\tPort=%u;\n", p[i].acKey, p[i].ulPort);
  Out(iLog, 0x20000000, "======= %sg_pSercos3NrtPortTbl Show END (count=%d) ========;\n", pc, n);
  return 0;
}

int Sercos3NrtShowPortTblNodesCount(int iLog) {
  const int32_t n = Sercos3NrtPortTblCount();
  if (n < 0) return n;
  g_lSercos3NrtPortTblNodesCount = n;
  Out(iLog, 0x20000000, "Sercos3NrtShowPortTblNodesCount(): g_pSercos3NrtPortTbl NodesCount=%d;\n", n);
  return 0;
}

int Sercos3NrtPortTblTest(void) {
  int iStep = 0;
  auto step = [&] { std::printf("Sercos3NrtPortTblTest() %d: ", ++iStep); };
  auto show = [&] {
    step();
    if (Sercos3NrtShowPortTblNodes(0, "") == SERCOS3NRT_PORTTBL_ERR_NO_TABLE)
      std::printf("%sg_pSercos3NrtPortTbl DOES NOT EXIST\n", "");
  };
  show();
  step();
  std::printf("Sercos3NrtPortTblCreate() lRet=%d;\n", Sercos3NrtPortTblCreate());
  static const char* const kKeys[] = {"00:xx:xx:xx:xx:xx", "01:xx:xx:xx:xx:xx", "02:xx:xx:xx:xx:xx"};
  static const uint16_t kPorts[] = {1, 2, 1};
  for (int i = 0; i < 3; ++i) {
    step();
    std::printf("Sercos3NrtPortTblInsert(%s, %u) lRet=%d;\n", kKeys[i], kPorts[i],
                Sercos3NrtPortTblInsert(g_pSercos3NrtPortTbl, kKeys[i], kPorts[i]));
    show();
  }
  step();
  std::printf("Sercos3NrtPortTblCleanup(0) lRet=%d;\n", Sercos3NrtPortTblCleanup(0));
  show();
  uint16_t usPort = 0;
  step();
  std::printf("Sercos3NrtPortTblFind(%s) lRet=%d, Port=%u;\n", kKeys[0],
              Sercos3NrtPortTblFind(g_pSercos3NrtPortTbl, kKeys[0], &usPort), usPort);
  step();
  std::printf("Sercos3NrtPortTblCleanup(1) lRet=%d;\n", Sercos3NrtPortTblCleanup(1));
  show();
  std::fflush(stdout);
  return 0;
}

int Sercos3NrtLogControlRegisters(int iLog, uint32_t ulCategory) {
  uint16_t us1 = 0, us2 = 0;
  const int32_t r = Sercos3NrtGetControlRegisters(&us1, &us2);
  if (r != 0) return r;
  Sercos3NrtLogControlRegister(QSMD_HAL_PORT1, us1, iLog, ulCategory);
  Sercos3NrtLogControlRegister(QSMD_HAL_PORT2, us2, iLog, ulCategory);
  return 0;
}

int Sercos3NrtLogControlRegister(uint16_t usPort, uint32_t ulValue, int iLog, uint32_t ulCategory) {
  LogBits("Sercos3NrtLogControlRegister(): ", usPort, ulValue, kControlBits, std::size(kControlBits), iLog,
          ulCategory);
  return 0;
}

int Sercos3NrtLogStatusRegisters(void) {
  if (g_pSercos3NrtHAL == nullptr) return SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED;
  uint32_t ul1 = 0, ul2 = 0;
  const uint32_t r1 = QSMD_HAL_GetIPStatusRegister(g_pSercos3NrtHAL, &ul1, QSMD_HAL_PORT1);
  const uint32_t r2 = QSMD_HAL_GetIPStatusRegister(g_pSercos3NrtHAL, &ul2, QSMD_HAL_PORT2);
  if (r1 != QSMD_NO_ERROR || r2 != QSMD_NO_ERROR) {
    Out(1, 0x1, "Sercos3NrtSERCONInitialize(): QSMD_HAL_GetIPStatusRegister failed. ulRet1=0x%lx, ulRet2=0x%lx;\n",
        static_cast<unsigned long>(r1), static_cast<unsigned long>(r2));
    return SERCOS3NRT_ERR_FAILED;
  }
  return Sercos3NrtLogStatusRegister(ul1, ul2);
}

int Sercos3NrtLogStatusRegister(uint32_t ulPort1, uint32_t ulPort2) {
  LogBits("Sercos3NrtLogStatusRegister(): ", 1, ulPort1, kStatusBits, std::size(kStatusBits), 1, 0x1);
  LogBits("Sercos3NrtLogStatusRegister(): ", 2, ulPort2, kStatusBits, std::size(kStatusBits), 1, 0x1);
  return 0;
}

int Sercos3NrtLogTalveraCounters(uint32_t ulCategory) {
  if (g_pSercos3NrtHAL == nullptr) return SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED;
  const uint32_t c = ulCategory != 0 ? ulCategory : 0x1;
  QSMD_HAL_STRUCT* h = g_pSercos3NrtHAL;
  const auto ul = [](uint32_t v) { return static_cast<unsigned long>(v); };
  Out(1, c, "======= Sercos3NrtLogTalveraCounters() START ========;\n");
  Out(1, c, "\tulFramesRxOK=0x%lx;\n", ul(QSMD_HAL_GetCounter_FramesRxOK(h)));
  Out(1, c, "\tulFramesTxOK=0x%lx;\n", ul(QSMD_HAL_GetCounter_FramesTxOK(h)));
  Out(1, c, "\tulFCSErrors=0x%lx;\n", ul(QSMD_HAL_GetCounter_FCSErrors(h)));
  Out(1, c, "\tulAlignmentErrors=0x%lx;\n", ul(QSMD_HAL_GetCounter_AlignmentErrors(h)));
  Out(1, c, "\tulDiscardResRxBuf=0x%lx;\n", ul(QSMD_HAL_GetCounter_DiscardResRxBuf(h)));
  Out(1, c, "\tulDiscardColRxBuf=0x%lx;\n", ul(QSMD_HAL_GetCounter_DiscardColRxBuf(h)));
  Out(1, c, "\tulIPChViolation=0x%lx;\n", ul(QSMD_HAL_GetCounter_IPChViolation(h)));
  Out(1, c, "\tulSercosError=0x%lx;\n", ul(QSMD_HAL_GetCounter_SercosError(h)));
  Out(1, c, "======= Sercos3NrtLogTalveraCounters() END ========;\n");
  return 0;
}

int Sercos3NrtLogHAL(void) {
  QSMD_HAL_STRUCT* h = g_pSercos3NrtHAL;
  if (h == nullptr) return 0;
  const RegWindow r = Regs();
  Out(1, 0x1, "======= Sercos3NrtLogHAL() START ========;\n");
  Out(1, 0x1, "\tprSERC_Reg=%p;\n", static_cast<const volatile void*>(h->prSERC_Reg));
  Out(1, 0x1, "\t\tIP_RXDESC_P1=0x%x, IP_RXDESC_P2=0x%x;\n", r.read32(QSMD_REG_IP_RXDESC_P1),
      r.read32(QSMD_REG_IP_RXDESC_P2));
  Out(1, 0x1, "\t\tIP_RXSTACK_P1=0x%x, IP_RXSTACK_P2=0x%x;\n", r.read32(QSMD_REG_IP_RXSTACK_P1),
      r.read32(QSMD_REG_IP_RXSTACK_P2));
  Out(1, 0x1, "\t\tIP_TXSTACK_P1=0x%x, IP_TXSTACK_P2=0x%x;\n", r.read32(QSMD_REG_IP_TXSTACK_P1),
      r.read32(QSMD_REG_IP_TXSTACK_P2));
  Out(1, 0x1, "\tprSERC_DMA_Reg=%p;\n", static_cast<const volatile void*>(h->prSERC_DMA_Reg));
  Out(1, 0x1, "\tprSERC_SVC_Ram=%p, prSERC_TX_Ram=%p, prSERC_RX_Ram=%p;\n", static_cast<void*>(h->prSERC_SVC_Ram),
      static_cast<void*>(h->prSERC_TX_Ram), static_cast<void*>(h->prSERC_RX_Ram));
  Out(1, 0x1, "\tIP TX Ram=%p, IP RX Ram=%p;\n",
      h->prSERC_TX_Ram != nullptr ? static_cast<void*>(h->prSERC_TX_Ram + h->usIPTxRamP1Start) : nullptr,
      h->prSERC_RX_Ram != nullptr ? static_cast<void*>(h->prSERC_RX_Ram + h->usIPRxRamP1Start) : nullptr);
  Out(1, 0x1, "\tulTxRamSize=0x%x, ulRxRamSize=0x%x, ulTxRamInUse=0x%x, ulRxRamInUse=0x%x;\n", h->ulTxRamSize,
      h->ulRxRamSize, h->ulTxRamInUse, h->ulRxRamInUse);
  LogLimits(false);
  LogLimits(true);
  Out(1, 0x1, "======= Sercos3NrtLogHAL() END ========;\n");
  return 0;
}

int Sercos3NrtLogRamInfo(void) {
  const QSMD_HAL_STRUCT* h = g_pSercos3NrtHAL;
  if (h == nullptr) return 0;
  Out(1, 0x1, "\tSercos3NrtLogRamInfo(): RxRam=0x%x, TxRam=0x%x;\n", g_ulSercos3NrtSERCON_RxRam,
      g_ulSercos3NrtSERCON_TxRam);
  Out(1, 0x1, "\tSercos3NrtLogRamInfo(): ulRxRamInUse=0x%x, ulTxRamInUse=0x%x;\n", h->ulRxRamInUse, h->ulTxRamInUse);
  Out(1, 0x1, "\tSercos3NrtLogRamInfo(): ulRxRamSize=0x%x, ulTxRamSize=0x%x;\n", h->ulRxRamSize, h->ulTxRamSize);
  Out(1, 0x1, "\tSercos3NrtLogRamInfo(): QSMD_HAL_IP_RAM_SEG_SIZE=0x%x;\n", QSMD_HAL_IP_RAM_SEG_SIZE);
  Sercos3NrtLogIPRxDescriptorConfig();
  Sercos3NrtLogIPTxDescriptorConfig();
  return 0;
}

int Sercos3NrtLogIPRxDescriptorConfig(void) {
  if (g_pSercos3NrtHAL != nullptr) LogLimits(true);
  return 0;
}

int Sercos3NrtLogIPTxDescriptorConfig(void) {
  if (g_pSercos3NrtHAL != nullptr) LogLimits(false);
  return 0;
}

int Sercos3NrtLogIPTXS(uint8_t ucRepeat) {
  if (g_pSercos3NrtHAL == nullptr) return SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED;
  const RegWindow r = Regs();
  for (int i = 0; i <= ucRepeat; ++i)
    Out(1, 0x2, "Sercos3NrtLogIPTXS(): %d: IP_TXSTACK_P1=0x%x, IP_TXSTACK_P2=0x%x;\n", i,
        r.read32(QSMD_REG_IP_TXSTACK_P1), r.read32(QSMD_REG_IP_TXSTACK_P2));
  return 0;
}

int Sercos3NrtLogEndObj(VXB_DEVICE_ID pDev) {
  if (pDev == nullptr || pDev->pDrvCtrl == nullptr) return SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED;
  const auto* p = static_cast<const sercos3nrt_drv_ctrl*>(pDev->pDrvCtrl);
  const END_OBJ& e = p->Sercos3NrtEndObj;
  const DEV_OBJ& d = e.devObject;
  Out(1, 0x1, "======= Sercos3NrtLogEndObj(%s) START ========;\n", pDev->pName != nullptr ? pDev->pName : "NONAME");
  Out(1, 0x1, "\tpDev=%p, pDrvCtrl=%p;\n", static_cast<void*>(pDev), pDev->pDrvCtrl);
  Out(1, 0x1, "\tdevObject.name=%.*s, unit=%d, pDevice=%p;\n", static_cast<int>(strnlen(d.name, END_NAME_MAX)),
      d.name, d.unit, d.pDevice);
  Out(1, 0x1, "\treceiveRtn=%p, txSem=%p, flags=0x%x, mtu=%d;\n", reinterpret_cast<void*>(e.receiveRtn),
      static_cast<void*>(e.txSem), static_cast<unsigned>(e.flags), e.mtu);
  Out(1, 0x1, "\tpFuncTable=%p, nMulti=%d, pNetPool=%p, pMib2Tbl=%p;\n", static_cast<const void*>(e.pFuncTable),
      e.nMulti, static_cast<void*>(e.pNetPool), static_cast<void*>(e.pMib2Tbl));
  Out(1, 0x1, "======= Sercos3NrtLogEndObj() END ========;\n");
  return 0;
}

int Sercos3NrtTopologyShow(uint16_t usTopology, const char* pcPrefix, int iLog, uint32_t ulCategory) {
  const char* pc = TopologyName(usTopology);
  if (pc != nullptr)
    Out(iLog, ulCategory, "%sTopology=%s;\n", Pre(pcPrefix), pc);
  else
    Out(iLog, ulCategory, "%sTopology=unknown(value=%d);\n", Pre(pcPrefix), usTopology);
  return 0;
}

int Sercos3NrtS3EventShow(void* pvUserArg, QSMD_SIII_EVENT* prEvent, const char* pcPrefix, int iLog,
                          uint32_t ulCategory) {
  if (prEvent == nullptr) {
    Out(iLog, ulCategory, "%sS3Event: Eventpointer=%p;\n", Pre(pcPrefix), static_cast<void*>(prEvent));
    return 0;
  }
  const uint32_t ul = prEvent->eEventId;
  if (ul < std::size(kEventNames))
    Out(iLog, ulCategory, "%sS3Event: pvCB_Info=%p, Event=%s;\n", Pre(pcPrefix), pvUserArg, kEventNames[ul]);
  else
    Out(iLog, ulCategory, "%sS3Event: pvCB_Info=%p, Event=(value=%u);\n", Pre(pcPrefix), pvUserArg, ul);
  return 0;
}

int Sercos3NrtTestSERCONPutPacket(void) { return Sercos3NrtTestSERCONPutPacketExt(10, QSMD_HAL_PORT1); }

int Sercos3NrtTestSERCONPutPacketExt(uint8_t ucPayloadLength, uint16_t usPort) {
  if (usPort != QSMD_HAL_PORT1 && usPort != QSMD_HAL_PORT2) return SERCOS3NRT_ERR_PARAMETER;
  const int32_t r = TestFrame(kTestDest, g_ucSercos3NrtMACAddress, ucPayloadLength, usPort);
  Out(1, 0x2, "Sercos3NrtSERCONTestPutPacket(): SERCONPutPacket lRet=0x%x;\n", static_cast<unsigned>(r));
  Sercos3NrtLogStatusRegisters();
  return r;
}

int Sercos3NrtTestSERCONPutPacketSimple(uint16_t usFrameLength) {
  if (usFrameLength < kHeader) return SERCOS3NRT_ERR_PARAMETER;
  return TestFrame(kTestDest, kTestSrc, usFrameLength - kHeader, 0);
}

int Sercos3NrtTestSERCONPutPacketPort(uint8_t ucFirstDestByte, uint16_t usPayloadLength, uint16_t usPort) {
  if (usPort > QSMD_HAL_PORT2) return SERCOS3NRT_ERR_PARAMETER;
  const uint8_t aucDest[6] = {ucFirstDestByte, 0, 0, 0, 0, 0};
  return TestFrame(aucDest, kTestSrc, usPayloadLength, usPort);
}

int Sercos3NrtTestTalveraS3EventFromISR(int iEvent) {
  QSMD_SIII_EVENT r{static_cast<QSMD_SIII_EVENT_NBR>(iEvent)};
  return Sercos3NrtTalveraS3EventFromISR(nullptr, &r);
}

int Sercos3NrtTestEventRingClosed(void) { return Sercos3NrtTestTalveraS3EventFromISR(QSMD_SIII_RING_CLOSED); }

int Sercos3NrtTestEventRingBreak(void) { return Sercos3NrtTestTalveraS3EventFromISR(QSMD_SIII_RING_BREAK); }

}  // extern "C"
