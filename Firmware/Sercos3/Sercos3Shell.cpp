// The Sercos III master's kernel-shell commands.
#include "Sercos3Shell.h"

#include <cstdio>
#include <cstring>

#include "GlobalDebug.h"
#include "Kel7Parameter.h"
#include "QSMD_HAL.h"
#include "Sercos3.h"
#include "Sercos3App.h"
#include "TimeConvert.h"
#include "TimeDiff.h"
#include "regAccess.h"
#include "shell.h"
#include "sysOrim.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

uint32_t g_uiDisableChangeToPhase0 = 0;
bool g_bConSlTest = false;
uint32_t g_ulRecoverRingResultWrongPhase = 0;
uint32_t g_ulRecoverRingResultWrongTopology = 0;
uint32_t g_ulRecoverRingResultError = 0;
uint32_t g_ulRecoverRingResultOK = 0;
uint32_t g_ulRecoverRingResult1024Error = 0;
uint32_t g_ulRecoverRingResultIllegalCase = 0;
uint32_t g_ulRecoverRingResultUnknown = 0;
// Lies at offset 0x19000 of the window, inside its 0x20000 bytes. S3MemTest passes the value
// through Local(), so an address outside the window ends the test before any access.
uint32_t g_ulS3MemTestWordBusAddr = 0xFDC99000;

namespace {

constexpr int kDebugModule = 90;
constexpr int kDebugSubmodule = 1;
// The bus addresses of the FPGA window (BAR1) in the standard mapping.
constexpr uint32_t kBusBar1 = 0xFDC80000;
// The last bus address inside the window is therefore 0xFDC9FFFF.
constexpr uint32_t kBar1Bytes = 0x20000;
constexpr uint32_t kBusFpgaVersion = 0xFDC80FF8;

// The window's local address of a bus address; null outside the window or
// without it.
volatile void* Local(uint32_t ulBus) {
  // The lower bound is tested before the subtraction, because the unsigned difference would wrap
  // for a smaller address. 0xFDC99000 gives the base plus 0x19000, while 0xFDCA0000 is the first
  // address above the window and gives null.
  if (g_iOrimDevBaseAddr1 == 0 || ulBus < kBusBar1 || ulBus - kBusBar1 >= kBar1Bytes) return nullptr;
  // The base passes through uint32_t first, so a value with its top bit set is extended with
  // zeros, not with its sign, where uintptr_t is wider.
  return reinterpret_cast<volatile void*>(static_cast<uintptr_t>(static_cast<uint32_t>(g_iOrimDevBaseAddr1)) +
                                          (ulBus - kBusBar1));
}

// The division rounds down: at 60 ticks per second 100 ms become 6 ticks, but 10 ms become 0. The
// minimum of one tick makes sure that the task really sleeps, since a delay of 0 does not block
// it.
void Pause(int iMs) {
  const int iTicks = sysClkRateGet() * iMs / 1000;
  taskDelay(iTicks > 0 ? iTicks : 1);
}

}  // namespace

// A start value of 0 stands for "no start noted" and gives 0. The unsigned subtraction stays right
// when the timer wraps: start 0xFFFFFFF0 and now 0x10 give 0x20.
uint32_t CL_Sercos3App::GetFirstStartupInProgressTime10MS() const {
  if (m_ulFirstStartupInProgressAnfTime == 0) return 0;
  return static_cast<uint32_t>(CL_Kel7Parameter::Timer10()) - m_ulFirstStartupInProgressAnfTime;
}

int s3Show() {
  if (g_pSercos3 != nullptr) g_pSercos3->Show();
  return 0;
}

// The result is that of WritePhaseSetPar, which takes the phase through a pointer, hence the local
// copy. Without the application object the answer is 0 and nothing is written. The phase is not
// checked here, and a negative one is passed on as a large unsigned number.
int s3SetPhase(int iPhase) {
  if (g_pSercos3App == nullptr) return 0;
  uint32_t ul = static_cast<uint32_t>(iPhase);
  return g_pSercos3App->WritePhaseSetPar(&ul);
}

int s3ShowRingRecovery() {
  std::printf("g_ulRecoverRingResultWrongPhase:    %u\n", g_ulRecoverRingResultWrongPhase);
  std::printf("g_ulRecoverRingResultWrongTopology: %u\n", g_ulRecoverRingResultWrongTopology);
  std::printf("g_ulRecoverRingResultError:         %u\n", g_ulRecoverRingResultError);
  std::printf("g_ulRecoverRingResultOK:            %u\n", g_ulRecoverRingResultOK);
  std::printf("g_ulRecoverRingResult1024Error:     %u\n", g_ulRecoverRingResult1024Error);
  std::printf("g_ulRecoverRingResultIllegalCase:   %u\n", g_ulRecoverRingResultIllegalCase);
  std::printf("g_ulRecoverRingResultUnknown:       %u\n", g_ulRecoverRingResultUnknown);
  return 0;
}

// Clears the same seven counters that s3ShowRingRecovery prints; a counter added to one of the two
// functions belongs in the other as well.
int s3ResetRingRecovery() {
  g_ulRecoverRingResultWrongPhase = 0;
  g_ulRecoverRingResultWrongTopology = 0;
  g_ulRecoverRingResultError = 0;
  g_ulRecoverRingResultOK = 0;
  g_ulRecoverRingResult1024Error = 0;
  g_ulRecoverRingResultIllegalCase = 0;
  g_ulRecoverRingResultUnknown = 0;
  return 0;
}

int s3CommCnt() {
  if (g_pSercos3 == nullptr) return 0;
  for (uint16_t usPort = 1; usPort <= 2; ++usPort) {
    // Zeroed anew for each port, so a port whose counters are not read prints zeros and never the
    // figures of the port before it.
    QSMD_HAL_COMM_COUNTER r{};
    // Before the core is initialised the driver has no registers to read.
    if (g_pSercos3->m_QSMD_Instance.rQSMD_HAL.prSERC_Reg != nullptr)
      QSMD_GetCommCounter(&g_pSercos3->m_QSMD_Instance, usPort, &r);
    std::printf("QSMD_COMM_COUNTER Port %u:\n", usPort);
    std::printf("==========================\n");
    std::printf("rCommCounter.usRealLen = %d\n", r.usHeader[0]);
    std::printf("rCommCounter.usMaxLen = %d\n", r.usHeader[1]);
    std::printf("rCommCounter.usIPFRXOK = %d\n", r.usFramesRxOK);
    std::printf("rCommCounter.usIPFTXOK = %d\n", r.usFramesTxOK);
    std::printf("rCommCounter.usIPFCSERR = %d\n", r.usFCSErrors);
    std::printf("rCommCounter.usIPALGNERR = %d\n", r.usAlignmentErrors);
    std::printf("rCommCounter.usIPDISRXB = %d\n", r.usDiscardResRxBuf);
    std::printf("rCommCounter.usIPDISCLB = %d\n", r.usDiscardColRxBuf);
    std::printf("rCommCounter.usIPCHVIOL = %d\n", r.usIPChViolation);
    std::printf("rCommCounter.usIPSERCERR = %d\n", r.usSercosError);
  }
  return 0;
}

// Prints the layout of the telegram buffer first, then the telegrams in use, the producers and the
// DMA registers, and dumps raw memory last. Each part checks its own pointer, so the command can
// also be used before the bus has run up.
int s3ShowDMAMem() {
  if (g_pSercos3 == nullptr) return 0;
  QSMD_INSTANCE& r = g_pSercos3->m_QSMD_Instance;
  QSMD_PRIV& p = r.rPriv;
  uint8_t* pucTx = r.prTelBuffer;
  // The offset is added only to a real buffer; otherwise RX would print as a small address that
  // looks valid, not as 0.
  uint8_t* pucRx = pucTx != nullptr ? pucTx + QSMD_TEL_BUFFER_RX_OFFSET : nullptr;
  std::printf("prTelBuffer          = 0x%08X\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(pucTx)));
  std::printf("TX RAM               = 0x%08X in use %u\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(pucTx)),
              r.rQSMD_HAL.ulTxRamInUse);
  std::printf("RX RAM               = 0x%08X in use %u\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(pucRx)),
              r.rQSMD_HAL.ulRxRamInUse);
  std::printf("pucSERC3_AT_RTData[0] = 0x%08X\n",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(p.pucSERC3_AT_RTData[0])));
  for (int i = 0; i < QSMD_MAX_TEL; ++i) {
    // A length of 0 marks a telegram that is not in use, and its line is left out. AT and MDT are
    // tested separately, as one index can have only one of them.
    if (p.usSERC3_AT_Length[i] != 0)
      std::printf("AT%d:  data 0x%08X rt 0x%08X length %u rt length %u configured %u\n", i,
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(p.pulSERC3_AT_Data[i])),
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(p.pucSERC3_AT_RTData[i])), p.usSERC3_AT_Length[i],
                  r.rConfiguration.rComTiming.usAT_RTLength[i], r.rConfiguration.rComTiming.usAT_Length_S01012[i]);
    if (p.usSERC3_MDT_Length[i] != 0)
      std::printf("MDT%d: data 0x%08X rt 0x%08X length %u rt length %u configured %u\n", i,
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(p.pulSERC3_MDT_Data[i])),
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(p.pucSERC3_MDT_RTData[i])),
                  p.usSERC3_MDT_Length[i], r.rConfiguration.rComTiming.usMDT_RTLength[i],
                  r.rConfiguration.rComTiming.usMDT_Length_S01010[i]);
  }
  std::printf("connections MDT %u AT %u\n", r.rConnLists.ulNumMDTConn, r.rConnLists.ulNumATConn);
  // The count is limited to the size of arProducer, so the loop stays inside the array whatever
  // number the driver structure holds.
  const uint32_t ulProducers =
      r.rConnLists.ulNumProducers < QSMD_MAX_PRODUCERS ? r.rConnLists.ulNumProducers : QSMD_MAX_PRODUCERS;
  for (uint32_t i = 0; i < ulProducers; ++i) {
    const QSMD_PRODUCER& c = r.rConnLists.arProducer[i];
    std::printf("producer %u: connection %u length %u device %u\n", i, c.usConnNumber, c.usLength, c.usDeviceIndex);
  }
  volatile uint32_t* pDma = r.rQSMD_HAL.prSERC_DMA_Reg;
  if (pDma != nullptr) {
    // The window is built only once the pointer is known to be set, since its reads go straight to
    // the registers at that address.
    const RegWindow w(reinterpret_cast<uintptr_t>(pDma));
    std::printf("DMA VR 0x%08X CSR 0x%08X ICR 0x%08X ISR 0x%08X\n", w.read32(QSMD_DMA_VR), w.read32(QSMD_DMA_CSR),
                w.read32(QSMD_DMA_ICR), w.read32(QSMD_DMA_ISR));
    std::printf("DMA0 PCI 0x%08X local 0x%08X count %u TCSR 0x%08X\n", w.read32(QSMD_DMA_PCI0),
                w.read32(QSMD_DMA_LOCAL0), w.read32(QSMD_DMA_COUNT0), w.read32(QSMD_DMA_TCSR0));
    std::printf("DMA1 PCI 0x%08X local 0x%08X count %u TCSR 0x%08X\n", w.read32(QSMD_DMA_PCI1),
                w.read32(QSMD_DMA_LOCAL1), w.read32(QSMD_DMA_COUNT1), w.read32(QSMD_DMA_TCSR1));
  } else {
    std::printf("DMA register block: none\n");
  }
  // Pushes the buffered lines out before d() writes, so the order on the console does not depend
  // on how the dump is printed.
  fflush(stdout);
  // The dumps read through the kernel: a buffer not laid out yet is
  // shown as unreadable, never faulted on.
  if (pucTx != nullptr) {
    // 64 units of 2 bytes each, so every dump covers 128 bytes.
    d(static_cast<long>(reinterpret_cast<uintptr_t>(pucTx)), 64, 2);
    d(static_cast<long>(reinterpret_cast<uintptr_t>(pucRx)), 64, 2);
  }
  // Only telegram 0 of each kind is dumped. These pointers are tested on their own, because a set
  // buffer does not prove that the telegrams have been laid out.
  if (p.pulSERC3_MDT_Data[0] != nullptr) d(static_cast<long>(reinterpret_cast<uintptr_t>(p.pulSERC3_MDT_Data[0])), 64, 2);
  if (p.pulSERC3_AT_Data[0] != nullptr) d(static_cast<long>(reinterpret_cast<uintptr_t>(p.pulSERC3_AT_Data[0])), 64, 2);
  return 0;
}

int s3ShowCP3Time() {
  // Without a master the time 0 is converted and printed like any other, so both lines still
  // appear.
  const int64_t llMs = g_pSercos3 != nullptr ? g_pSercos3->m_llCP3StartTimeMs : 0;
  CL_TimeConvert t;
  t.SetTime(static_cast<unsigned long long>(llMs));
  char ac[64] = {};
  t.GetTimeString(ac, sizeof(ac));
  unsigned long long ullSercos = 0;
  t.GetTimeSercosTime(&ullSercos);
  std::printf("GetCP3StartTimeMs: %s\n", ac);
  std::printf("GetCP3StartTimeMs: 0x%.16llX\n", ullSercos);
  return 0;
}

// With iToLog 0 the value goes to the console, otherwise to the debug log. The log route writes
// nothing while global debugging is off and still returns 0. iMask matters only for the log.
int s3ShowNRTChannelMTU(int iToLog, int iMask, const char* pcPrefix) {
  if (g_pSercos3 == nullptr) return -1;
  // The shell passes 0 for an argument left out, so a missing prefix arrives as null and has to
  // become an empty text before it meets %s.
  const char* pc = pcPrefix != nullptr ? pcPrefix : "";
  if (iToLog == 0) {
    std::printf("%sNRTChannelMTU=%d;\n", pc, g_pSercos3->m_uwNRTChannelMTU);
  } else if (CL_GlobalDebug::m_bGlobalDebug) {
    CL_GlobalDebug::InsertM(kDebugModule, kDebugSubmodule, 0, iMask, __LINE__, "%sNRTChannelMTU=%d;\n", pc,
                            g_pSercos3->m_uwNRTChannelMTU);
  }
  return 0;
}

int s3DebugOn() { return s3DebugOnL(255); }

// The level is cut to one byte: 255 is the highest, and 256 would arrive as 0. The global switch
// has to be on as well, because the log calls here test it first.
int s3DebugOnL(int iLevel) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(kDebugModule, kDebugSubmodule, static_cast<unsigned char>(iLevel));
  return 0;
}

// Turns off the global switch too, not just this module's level, so s3ShowNRTChannelMTU and
// ShowFirstStartupTime log nothing afterwards.
int s3DebugOff() {
  CL_GlobalDebug::SetGlobalDebug(false);
  CL_GlobalDebug::SetModuleLevel(kDebugModule, kDebugSubmodule, 0);
  return 0;
}

int ShowSercos3App() {
  if (g_pSercos3App != nullptr) g_pSercos3App->Show();
  return 0;
}

// The result goes to the debug log alone; with global debugging off the command shows nothing. The
// time is 0 without the application object.
int ShowFirstStartupTime() {
  const int iDiff = g_pSercos3App != nullptr ? static_cast<int>(g_pSercos3App->GetFirstStartupInProgressTime10MS()) : 0;
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugModule, kDebugSubmodule, 0, 0, __LINE__, "TimeDiff=%i\n", iDiff);
  return 0;
}

// Writes a counting pattern to one word and reads it back until the error limit or the run time is
// reached. Both addresses are resolved before anything else, so a missing window returns -1 with
// the priority untouched and no access made.
int S3MemTest(int iPriority, int iMaxErrors, int iMinutes) {
  volatile void* pVersion = Local(kBusFpgaVersion);
  volatile void* pWord = Local(g_ulS3MemTestWordBusAddr);
  if (pVersion == nullptr || pWord == nullptr) {
    std::printf("S3MemTest: no master core window\n");
    return -1;
  }
  std::printf("#### Test_MemoryWriteRead: Test SERCOS III DPM - Zugriffsfehler\n");
  Pause(100);
  std::printf("sFpgaVersion=0x%X\n", regRead32(pVersion));
  Pause(100);
  int iOldPriority = 0;
  // Task 0 means the calling task. Its priority is kept here, because the test changes that of the
  // shell task itself and has to put it back.
  taskPriorityGet(0, &iOldPriority);
  std::printf("Urspr\xC3\xBCngliche Task Priorit\xC3\xA4t=%d\n", iOldPriority);
  Pause(100);
  if (iPriority > 0) {
    taskPrioritySet(0, iPriority);
    std::printf("         Neue Task Priorit\xC3\xA4t=%d\n", iPriority);
    Pause(100);
  }
  std::printf("Fehlerauflistung mit Zeiten (s)\n");
  std::printf("Absolut                 Relativ zum letzten Ereignis / nError\n");
  std::printf("-------------------------------------------------------------\n");
  Pause(300);
  const int iRate = sysClkRateGet();
  const ULONG ulStart = tickGet();
  ULONG ulLastError = ulStart;
  int nErrR = 0;
  int nErrW = 0;
  int iMarks = 0;
  uint64_t ullLastMarkMin = 0;
  // The 16-bit counter wraps from 65535 to 0, so the pattern repeats and the loop has no end of
  // its own; only the two breaks leave it.
  for (uint16_t n = 0;; ++n) {
    regWrite16(pWord, n);
    int iReads = 0;
    bool bEqual = false;
    // Up to five reads tell the kinds of error apart. A match on the first read is no error, a
    // match on the third counts in nErrR because the word was right after all, and no match in
    // five counts in nErrW.
    while (iReads < 5 && !bEqual) {
      bEqual = regRead16(pWord) == n;
      ++iReads;
    }
    if (!bEqual || iReads > 1) {
      if (!bEqual)
        ++nErrW;
      else
        ++nErrR;
      const ULONG ulNow = tickGet();
      std::printf("%10.3f              %10.3f\tnErrR=%d/nErrW=%d\n", static_cast<double>(ulNow - ulStart) / iRate,
                  static_cast<double>(ulNow - ulLastError) / iRate, nErrR, nErrW);
      ulLastError = ulNow;
      // Read and write errors count together towards the limit. A limit of 0 or less never ends
      // the test.
      if (iMaxErrors > 0 && nErrR + nErrW >= iMaxErrors) break;
    }
    // One mark per whole minute elapsed; the start itself is none.
    const uint64_t ullMs = static_cast<uint64_t>(tickGet() - ulStart) * 1000 / static_cast<unsigned>(iRate);
    // The marks also measure the run time: with iMinutes 3 the third mark ends the test, and with
    // 0 or less the first one does, after one minute.
    if (ullMs / 60000 > ullLastMarkMin) {
      ullLastMarkMin = ullMs / 60000;
      std::printf(".");
      if (++iMarks % 52 == 0) std::printf("\n");
      fflush(stdout);
      if (iMarks >= iMinutes) {
        std::printf("... Ende Memorytest:\n");
        break;
      }
      Pause(100);
    }
    // A tick for the others now and then: the test runs at the caller's
    // priority and would hold the processor for minutes.
    if ((n & 0x3F) == 0x3F) taskDelay(1);
  }
  // Both breaks lead here, so the old priority returns however the test ended. A further exit from
  // the loop must pass this line too.
  taskPrioritySet(0, iOldPriority);
  fflush(stdout);
  return 0;
}
