// The cycle interrupt's routines on the simulated core: which pending bits
// give the end of the cycle, start the receive DMA, or are only counted;
// and the reload event in the core's event table.
#include "Sercos3IntRoutines.h"

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "GlobalDebug.h"
#include "QSMDPhaseFixture.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCIntContr.h"
#include "Sercos.h"
#include "Sercos3Interrupt.h"
#include "Sercos3.h"
#include "Sercos3BringUp.h"
#include "SercosInterrupt.h"
#include "SercosTestMaster.h"
#include "intLib.h"
#include "sysLib.h"
#include "sysOrim.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

class Sink : public SimSercos3Core::Peer {
 public:
  void onFrame(int, const std::vector<uint8_t>&, std::vector<SimSercos3Core::Arrival>&) override {}
};

uint32_t s_ulNrtPending = 0;
void RecordNrt(uint32_t ulPending) { s_ulNrtPending |= ulPending; }

class Sercos3IntRoutines : public QsmdPhase {
 protected:
  void SetUp() override {
    QsmdPhase::SetUp();
    CL_Sercos3IntNeighbours::m_pfnNrtEndInt = &RecordNrt;
    s_ulNrtPending = 0;
  }
  void TearDown() override {
    CL_Sercos3IntNeighbours::m_pfnNrtEndInt = nullptr;
    m_core->setPeer(1, nullptr);
    QsmdPhase::TearDown();
  }
  bool Given(CL_Sercos3Interrupt& i) { return semTake(i.m_pEndOfCycleSemaphore, NO_WAIT) == OK; }
};

TEST_F(Sercos3IntRoutines, CycleBitGivesAtOnceOrAfterTheReceiveDma) {
  std::vector<uint8_t> mirror(QSMD_TEL_BUFFER_BYTES, 0);
  for (int16_t sPhase : {2, 3}) {
    SCOPED_TRACE(sPhase);
    InTask([&] {
      Bring();
      Cp3Config();
      m_inst->rPriv.boUseDMA = 1;
      m_inst->prTelBuffer = mirror.data();
      Cp3Layout(3, true);
      m_inst->sQSMD_Phase = sPhase;
      CL_Sercos3Interrupt i;
      i.m_bUseDMA = true;
      host::vclockAdvance(2);
      const uint32_t ulInt0 = g_S3Int0Count, ulDma = g_S3IntDMACount;
      Sercos3IntCycle(&i, m_inst.get());
      EXPECT_EQ(g_S3Int0Count, ulInt0 + 1);
      EXPECT_EQ(core().read32(Core::kIntStatus0) & 1, 0u);  // the pending bit was cleared
      if (sPhase == 2) {
        EXPECT_TRUE(Given(i));
        EXPECT_FALSE(i.m_bWaitForRxDMA);
        return;
      }
      EXPECT_FALSE(Given(i));
      EXPECT_TRUE(i.m_bWaitForRxDMA);
      // The receive transfer ended at once, as the chip does not wait for
      // a tick: its routine gives the semaphore.
      EXPECT_FALSE(QSMD_IsBusy_DMA_Transfer(m_inst.get()));
      core().write32(Core::kTimerControl, 0);
      Sercos3IntDMA(&i, m_inst.get());
      EXPECT_TRUE(Given(i));
      EXPECT_FALSE(i.m_bWaitForRxDMA);
      EXPECT_EQ(g_S3IntDMACount, ulDma + 1);
      // Without a pending DMA bit only the count goes up.
      Sercos3IntDMA(&i, m_inst.get());
      EXPECT_FALSE(Given(i));
      EXPECT_EQ(g_S3IntDMACount, ulDma + 2);
    });
  }
}

TEST_F(Sercos3IntRoutines, BitsWithoutTheCycleAreOnlyCounted) {
  Sink sink;
  m_core->setPeer(1, &sink);
  InTask([&] {
    Bring();
    CL_Sercos3Interrupt i;
    const uint32_t ulBefore = g_S3IntNotSupportedCount, ulInt0 = g_S3Int0Count;
    Sercos3IntCycle(&i, m_inst.get());  // nothing pending
    EXPECT_EQ(g_S3IntNotSupportedCount, ulBefore + 1);
    // An IP frame out of port 1 outside a phase: INT0 bit 9.
    for (int b = 0; b < 60; ++b) tx()[0x1000 + b] = static_cast<uint8_t>(b);
    QSMD_IntControl(m_inst.get(), 0x301, 0);
    core().write32(Core::kIpControl1, Core::kIpTxEnable | Core::kIpTxIntEnable);
    core().write32(Core::kIpTxStack1, (60u << 16) | 0x10);
    ASSERT_NE(core().read32(Core::kIntStatus0) & 0x200, 0u);
    Sercos3IntCycle(&i, m_inst.get());
    EXPECT_EQ(s_ulNrtPending, 0x200u);
    EXPECT_EQ(g_S3IntNotSupportedCount, ulBefore + 2);
    EXPECT_EQ(g_S3Int0Count, ulInt0);
    EXPECT_FALSE(Given(i));
    EXPECT_EQ(core().read32(Core::kIntStatus0), 0u);
  });
}

TEST_F(Sercos3IntRoutines, ReloadEventIsTheLastEntryOfType62) {
  InTask([&] {
    core().write32(Core::kEvents + 0x08, (62u << 26) | 5000);
    core().write32(Core::kEvents + 0x30, (8u << 26) | 302660);
    core().write32(Core::kEvents + 0x78, (62u << 26) | 999900);
    uint32_t* p = Sercos3FindReloadEvent(m_bar1 + kCore);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p), m_bar1 + kCore + 0x178);
    CL_Sercos3Interrupt i;
    i.m_pReloadEventAddr = p;
    i.SetReloadEventCounter(2000000);
    EXPECT_EQ(core().read32(Core::kEvents + 0x78), (62u << 26) | 1999900);
    i.SetReloadEventCounter(1000000);
    EXPECT_EQ(core().read32(Core::kEvents + 0x78), (62u << 26) | 999900);
    EXPECT_EQ(Sercos3FindReloadEvent(0), nullptr);
  });
}

// The IEC-side hooks: a pending cycle bit of the board FPGA wakes the
// real-time cycle through the Sercos II objects while the IEC-side master
// drives it; without it only the miss is counted.
TEST_F(Sercos3IntRoutines, IecHookWakesTheCycleThroughTheSercosTwoObjects) {
  const int32_t lBase = g_iOrimDevBaseAddr1, lFind = g_iOrimPciFindDeviceMx03;
  g_iOrimDevBaseAddr1 = static_cast<int32_t>(m_bar1);
  g_iOrimPciFindDeviceMx03 = 0;
  InTask([&] {
    Bring();
    CL_Sercos3Interrupt i;
    CL_SercosInterrupt s2;
    g_pSercosInterrupt = &s2;
    const uint32_t ulInt0 = g_S3Int0Count, ulNo = g_NoS3IntCount;
    EXPECT_EQ(WSMD_BeforeSercosInterruptHandlerIec(), 0);  // no bit
    EXPECT_EQ(g_NoS3IntCount, ulNo + 1);
    ASSERT_EQ(QSMD_Set_Register_P0(m_inst.get()), 0u);
    QSMD_IntControl(m_inst.get(), 0x1, 0);
    core().write32(Core::kTimerControl, Core::kTcRun);
    host::vclockAdvance(2);
    ASSERT_NE(fpga().read32(SimBoardFpga::kIntFlags) & 1, 0u);
    EXPECT_EQ(WSMD_BeforeSercosInterruptHandlerIec(), 0);  // not enabled: counted only
    EXPECT_EQ(g_S3Int0Count, ulInt0 + 1);
    EXPECT_EQ(semTake(s2.m_pEndOfCycleSemaphore, NO_WAIT), ERROR);
    EXPECT_EQ(s3IntEnable(), 0);
    EXPECT_TRUE(i.m_bEnabled);
    EXPECT_EQ(WSMD_BeforeSercosInterruptHandlerIec(), 0);
    EXPECT_EQ(g_S3Int0Count, ulInt0 + 2);
    for (SEM_ID sem : {s2.m_pEndOfMdtTransmitSemaphore, s2.m_pEndOfAtTransmitSemaphore, s2.m_pEndOfCycleSemaphore}) EXPECT_EQ(semTake(sem, NO_WAIT), OK);
    // With the chip's line connected the Sercos II object keeps its own
    // cycle: the Sercos III cycle gives it nothing.
    s2.m_lIrq = 11;
    EXPECT_EQ(WSMD_BeforeSercosInterruptHandlerIec(), 0);
    for (SEM_ID sem : {s2.m_pEndOfMdtTransmitSemaphore, s2.m_pEndOfAtTransmitSemaphore, s2.m_pEndOfCycleSemaphore})
      EXPECT_EQ(semTake(sem, NO_WAIT), ERROR);
    s2.m_lIrq = CL_SercosInterrupt::kNoLine;  // it was never connected
    g_pSercosInterrupt = nullptr;
    {
      // A Sercos II master without interrupt object: its cycle semaphore is flushed.
      CL_SercosTestMaster m2;
      g_pSercosInterrupt = nullptr;
      m2.WatchSignals();
      EXPECT_EQ(WSMD_BeforeSercosInterruptHandlerIec(), 0);
      ASSERT_EQ(m2.Signals().size(), 1u);
      EXPECT_EQ(m2.Signals()[0].sWhich, "Cycle");
    }
    EXPECT_EQ(s3IntDisable(), 0);
    EXPECT_FALSE(i.m_bEnabled);
    EXPECT_EQ(WSMD_AfterSercosInterruptHandlerIec(), 0);  // no board routine: nothing
  });
  g_iOrimDevBaseAddr1 = lBase;
  g_iOrimPciFindDeviceMx03 = lFind;
}

TEST_F(Sercos3IntRoutines, DebugSwitchesSetTheLevelOfTheCycleInterrupt) {
  const bool bWas = CL_GlobalDebug::GetGlobalDebug();
  EXPECT_EQ(s3IntDebugOn(8), 0);
  EXPECT_TRUE(CL_GlobalDebug::GetGlobalDebug());
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(90, 2), 8);
  EXPECT_EQ(s3IntDebugOff(), 0);
  EXPECT_FALSE(CL_GlobalDebug::GetGlobalDebug());
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(90, 2), 0);
  CL_GlobalDebug::SetGlobalDebug(bWas);
}

// Clock-hook mode: the semaphore once per cycle time of ticks; both mode
// requests at once leave interrupt mode and drop a stale end-of-cycle signal.
TEST_F(Sercos3IntRoutines, ClockHookModeGivesOncePerCycleTime) {
  const int lRate = sysClkRateGet();
  ASSERT_EQ(sysClkRateSet(4000), 0);
  auto pMaster = std::make_unique<CL_Sercos3>(S_LogicalAddress{0x8086, 0, 0});
  CL_Sercos3& master = *pMaster;
  g_pSercos3 = &master;
  struct Case {
    int32_t lCycleNs;
    int iEvery;
  };
  for (const Case& c : {Case{1000000, 4}, Case{2000000, 8}, Case{4000000, 16}}) {
    SCOPED_TRACE(c.lCycleNs);
    master.m_lCycleTimeNs = c.lCycleNs;
    InTask([&] {
      CL_Sercos3Interrupt i;
      i.m_bChangeToSystemTickCycleSemaphore = true;
      i.SignalEndOfCycle();
      EXPECT_TRUE(i.WaitEndOfCycle(0));  // still interrupt mode: the signal ends it, then the mode changes
      EXPECT_TRUE(i.m_bUseSystemTickCycleSemaphore);
      std::vector<int> given;
      for (int t = 1; t <= 3 * c.iEvery; ++t) {
        i.ClockHook();
        if (semTake(i.m_pSystemTickCycleSemaphore, NO_WAIT) == OK) given.push_back(t);
      }
      EXPECT_EQ(given, (std::vector<int>{c.iEvery, 2 * c.iEvery, 3 * c.iEvery}));
      // Interrupt mode gives nothing from the hook.
      i.m_bChangeToSystemTickCycleSemaphore = true;
      i.m_bChangeToEndOfCycleSemaphore = true;
      semGive(i.m_pSystemTickCycleSemaphore);
      semGive(i.m_pEndOfCycleSemaphore);
      EXPECT_TRUE(i.WaitEndOfCycle(0));
      EXPECT_FALSE(i.m_bUseSystemTickCycleSemaphore);
      for (int t = 0; t < 20; ++t) i.ClockHook();
      EXPECT_FALSE(i.WaitEndOfCycle(0));  // the stale signal was taken away
    });
  }
  g_pSercos3 = nullptr;
  sysClkRateSet(lRate);
}

// The shell's dump over a phase 0 set-up, as golden text; only the
// semaphores' ids and the register block's address vary from run to run.
TEST_F(Sercos3IntRoutines, ShowDumpsTheCoreOfAPhase0SetUp) {
  std::string out;
  InTask([&] {
    Bring();
    ASSERT_EQ(QSMD_Set_Register_P0(m_inst.get()), 0u);
    ASSERT_EQ(QSMD_Config_TX_Tel_P0(m_inst.get()), 0u);
    ASSERT_EQ(QSMD_Config_RX_Tel_P0(m_inst.get()), 0u);
    CL_Sercos3Interrupt i;
    EXPECT_EQ(s3IntEnable(), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(s3IntShow(), 0);
    // What the object adds with the controller object, which gives it this block.
    Sercos3ShowCore(m_bar1 + kCore);
    fflush(stdout);
    out = testing::internal::GetCapturedStdout();
  });
  out = std::regex_replace(out, std::regex("Semaphore Id        : 0x[0-9a-fA-F]+"), "Semaphore Id        : <id>");
  out = std::regex_replace(out, std::regex(" Base-Register: 0x[0-9A-F]{8}"), " Base-Register: <block>");
  const char* const kSem = R"(
Semaphore Id        : <id>
Semaphore Type      : BINARY
Task Queuing        : PRIORITY
Pended Tasks        : 0
State               : EMPTY
Options             : 0x1
)";
  const std::string sExpected = std::string(R"(CL_Sercos3Interrupt::Show
=========================
 m_bChangeToEndOfCycleSemaphore: 0
 m_bChangeToSystemTickCycleSemaphore: 0
 m_bEnabled: 1
 m_bUseDMA: 0
 m_bWaitForRxDMA: 0
 m_lTickCycleCounter: 0
 m_bUseSystemTickCycleSemaphore: 0
 m_pReloadEventAddr: 0x0
)") + kSem + kSem + R"( Base-Register: <block>
00h IDR       = 0x88CD0063 (V3.3)
04h GCSFR     = 0x00000500
08h IER0      = 0x00000000
0Ch IER1      = 0x00000000
10h IMR0      = 0x00000000
14h IMR1      = 0x00000000
18h IRR0/ISR0 = 0x00000000
1Ch IRR1/ISR1 = 0x00000000
20h DFCR/DSCR = 0x00030004
24h PHASECR   = 0x00000000
28h TGSR1     = 0x00000000
2Ch TGSR2     = 0x00000000
30h BUFCSR    = 0x00000000
34h STRBR     = 0x00000000
38h TCSR      = 0x00000000
3Ch TCYCSTART = 0x00000000
40h TxIFG     = 0x00000018
44h 44h       = 0x00000000
48h TMR1      = 0x00000000
4Ch TMR2      = 0x00000000
50h SVCCSR    = 0x00000000
54h DTDIVCLK  = 0x00000000 (0 ns)
58h T/NDIVCLK = 0x00000000 (N = 0, T = 0 ns)
5Ch 5Ch       = 0x00000000
60h ASCR0     = 0x00000000
64h ASCR1     = 0x00000000
68h 68h       = 0x00000000
6Ch 6Ch       = 0x00000000
70h DCR       = 0x00000000
74h MIICSR    = 0x00000002
78h DBGOCR    = 0x00000000
7Ch 7Ch       = 0x00000000
IP-Register:
80h MAC       = 00-00-00-00-00-00
90h IPCSR1    = 0x000E0000
94h IPCSR2    = 0x000E0000
98h IPRRS1    = 0x00000000
9Ch IPRRS2    = 0x00000000
A0h IPRXS1    = 0x00000000
A4h IPRXS2    = 0x00000000
C0h IPFRXOK   = 0x00000000
C4h IPFTXOK   = 0x00000000
C8h IPFCSERR  = 0x00000000
CCh IPALGNERR = 0x00000000
D0h IPDISRXB  = 0x00000000
D4h IPDISCOLB = 0x00000000
D8h IPCHVIOL  = 0x00000000
DCh IPERRCNT  = 0x00000000
Events:
100h Event type = 07 time = 100ns
104h Event type = 09 time = 2900ns
108h Event type = 11 time = 2900ns
10Ch Event type = 08 time = 302660ns
110h Event type = 10 time = 992900ns
114h Event type = 12 time = 992900ns
118h Event type = 62 time = 999900ns
11Ch Event type = 63 time = 0ns
Tx Descriptors:
  0: 0x40000027 RTDNF MDT0 length 40
  1: 0xC04003FF RTDEOL AT0 length 1024
 Tel0 pointers P1/P2: 0000/0428 0000/0000 0000/0000 0000/0000
 Tel1 pointers P1/P2: 0000/0000 0000/0000 0000/0000 0000/0000
 Tel2 pointers P1/P2: 0000/0000 0000/0000 0000/0000 0000/0000
 Tel3 pointers P1/P2: 0000/0000 0000/0000 0000/0000 0000/0000
Rx Descriptors:
  0: 0x40400000 RTDSP AT0 position 0
  1: 0xE04003FF RTDEE AT0 position 1023
 Tel0 pointers P1/P2: 0000/0400 0000/0000 0000/0000 reserved
 Tel1 pointers P1/P2: 0000/0000 0000/0000 0000/0000 reserved
 Tel2 pointers P1/P2: 0000/0000 0000/0000 0000/0000 reserved
 Tel3 pointers P1/P2: 0000/0000 0000/0000 0000/0000 reserved
)";
  EXPECT_EQ(out, sExpected);
}

// The whole chain on the virtual clock: the core's cycle interrupt raises
// the board FPGA's line, the board's routine runs the master's entry, and
// the entry's routine on the master's driver instance ends the real-time
// cycle's wait, once per 1 ms cycle. Without the cycle bit the wait ends
// by its time-out.
class Sercos3IntChain : public QsmdBoard {
 protected:
  void SetUp() override {
    QsmdBoard::SetUp();
    m_lRate = sysClkRateGet();
    ASSERT_EQ(sysClkRateSet(4000), 0);
    m_lSavedBase = g_iOrimDevBaseAddr1;
    m_lSavedFind = g_iOrimPciFindDeviceMx03;
    m_pSavedIntContr = g_pQuorvanePCIntContr;
    g_iOrimDevBaseAddr1 = static_cast<int32_t>(m_bar1);
    g_iOrimPciFindDeviceMx03 = 0;
    SetHwType(GLOBAL_HW_TYPE_0);
  }
  void TearDown() override {
    InTask([&] {
      CL_QuorvanePCIntContrEnable().EnableSercosIIIInt0(false);
      m_pMaster.reset();
    });
    g_pQuorvanePCIntContr = m_pSavedIntContr;
    g_iOrimDevBaseAddr1 = m_lSavedBase;
    g_iOrimPciFindDeviceMx03 = m_lSavedFind;
    sysClkRateSet(m_lRate);
    QsmdBoard::TearDown();
  }
  int32_t BringUp() { return Sercos3BringUpOnVirtualClock(m_pMaster.get()); }
  struct Wait {
    bool bEnded;
    uint64_t ullTicks;
  };
  // n waits of 8 ticks in the real-time task's place (priority 50), each
  // with its result and the ticks it took; the clock moves meanwhile.
  std::vector<Wait> Waits(int n) {
    struct Run {
      CL_Sercos3Interrupt* pInt;
      int n;
      std::vector<Wait> waits;
      volatile bool bDone;
    } run{g_pSercos3Interrupt, n, {}, false};
    run.waits.reserve(static_cast<size_t>(n));
    InTask([&] {
      taskSpawn("tRtWait", 50, 0, 65536,
                reinterpret_cast<FUNCPTR>(+[](long p) {
                  auto* r = reinterpret_cast<Run*>(p);
                  for (int i = 0; i < r->n; ++i) {
                    const uint64_t ullStart = tick64Get();
                    const bool b = r->pInt->WaitEndOfCycle(8);
                    r->waits.push_back({b, tick64Get() - ullStart});
                  }
                  r->bDone = true;
                  return 0;
                }),
                reinterpret_cast<long>(&run));
      for (int i = 0; i < 20 * n && !run.bDone; i++) host::vclockAdvance(1);
    });
    EXPECT_TRUE(run.bDone);
    return run.waits;
  }

  std::unique_ptr<CL_Sercos3> m_pMaster;
  int m_lRate = 0;
  int32_t m_lSavedBase = 0;
  int32_t m_lSavedFind = 0;
  CL_QuorvanePCIntContr* m_pSavedIntContr = nullptr;
};

TEST_F(Sercos3IntChain, CoreCycleEndsTheWaitOncePerCycle) {
  using Core = SimSercos3Core;
  InTask([&] {
    m_pMaster = std::make_unique<CL_Sercos3>(S_LogicalAddress{0x8086, 0, 0});
    m_pMaster->InitAfterNewObject();
  });
  ASSERT_EQ(BringUp(), 0);
  ASSERT_EQ(g_pSercos3Interrupt, m_pMaster->m_pSercos3Interrupt);
  InTask([&] {
    // The board's routine on its line, as the boot's board-objects step
    // connects it (once for the process, as there).
    static CL_QuorvanePCIntContr* s_pContr = nullptr;
    if (s_pContr == nullptr) {
      s_pContr = new CL_QuorvanePCIntContr(static_cast<uint32_t>(sysVectorIRQ0));
      intConnect(INUM_TO_IVEC(sysVectorIRQ0 + 11), reinterpret_cast<VOIDFUNCPTR>(&CL_QuorvanePCIntContr::IntHandlerCall),
                 0);
      sysIntEnablePIC(11);
    }
    g_pQuorvanePCIntContr = s_pContr;
    CL_QuorvanePCIntContrEnable().EnableSercosIIIInt0(true);
    // A 1 ms cycle: start at 0, reload at 999900 ns.
    core().write32(Core::kEvents + 0, 63u << 26);
    core().write32(Core::kEvents + 8, (62u << 26) | 999900);
    core().write32(Core::kTimerControl, Core::kTcRun);
    host::vclockAdvance(1);
    semTake(g_pSercos3Interrupt->m_pEndOfCycleSemaphore, NO_WAIT);
  });
  ASSERT_NE(g_pQuorvanePCIntContr, nullptr);
  const uint32_t ulInt0 = g_S3Int0Count, ulRoutine = g_pQuorvanePCIntContr->m_ulSercosInt0Counter;
  const std::vector<Wait> waits = Waits(10);
  ASSERT_EQ(waits.size(), 10u);
  for (size_t i = 1; i < waits.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(waits[i].bEnded);
    EXPECT_EQ(waits[i].ullTicks, 4u);
  }
  EXPECT_TRUE(waits[0].bEnded);
  // One pass of the board's routine and one count per cycle: the routine
  // cleared the core's bit each time, so every cycle raised the line anew.
  EXPECT_EQ(g_S3Int0Count - ulInt0, 10u);
  EXPECT_EQ(g_pQuorvanePCIntContr->m_ulSercosInt0Counter - ulRoutine, 10u);

  // The cycle bit disabled in the core: the cycle runs on, nothing ends the wait.
  InTask([&] { core().write32(Core::kIntEnable0, core().read32(Core::kIntEnable0) & ~Core::kInt0Cycle); });
  const std::vector<Wait> missed = Waits(2);
  ASSERT_EQ(missed.size(), 2u);
  for (const Wait& w : missed) {
    EXPECT_FALSE(w.bEnded);
    EXPECT_EQ(w.ullTicks, 8u);
  }
  InTask([&] { core().write32(Core::kTimerControl, 0); });
}

}  // namespace
