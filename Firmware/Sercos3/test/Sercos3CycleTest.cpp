// The master's cycle operations and timing values on a simulated type-0
// board, virtual clock at 4000 Hz (one tick is 250 µs). Where the bus's
// timing or phase counts, the master runs up on simulated drives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Diag.h"
#include "TimeDiff.h"
#include "IoDrvOrim.h"
#include "ErrorController.h"
#include "ObjVerwObjektContr.h"
#include "QSMDFixture.h"
#include "QSMD_HAL.h"
#include "Quorvane.h"
#include "QuorvanePCFpga.h"
#include "QuorvanePCIntContrEnable.h"
#include "Sercos3.h"
#include "Sercos3App.h"
#include "Sercos3BringUp.h"
#include "Sercos3IntRoutines.h"
#include "Sercos3Interrupt.h"
#include "msgQLib.h"
#include "sysLib.h"
#include "sysOrim.h"
#include "taskLib.h"
#include "tickLib.h"
#include "DriverRunUp.h"
#include "SimSercos3Bus.h"
// Last: the runtime's result macros.
#include "MasterRunUp.h"

namespace {

using Controller = Sercos3TestController;

// Stands for the object registry where only its existence counts.
alignas(8) char s_acRegistry[64];

// The board with the system clock at 4000 Hz, as in the controller, and
// what the cycle's tests share.
class CycleClock : public QsmdBoard {
 protected:
  void SetUp() override {
    m_lRate = sysClkRateGet();
    ASSERT_EQ(sysClkRateSet(4000), 0);
    QsmdBoard::SetUp();
  }
  void TearDown() override {
    g_pObjVerwObjektContr = nullptr;
    CL_ObjVerwObjektContr::s_lSercosCycleTimeNs = 1000000;
    CL_ObjVerwObjektContr::s_lSercosCycleTime = 1;
    QsmdBoard::TearDown();
    sysClkRateSet(m_lRate);
  }
  void Registry(int32_t lNs) {
    g_pObjVerwObjektContr = reinterpret_cast<CL_ObjVerwObjektContr*>(s_acRegistry);
    CL_ObjVerwObjektContr::s_lSercosCycleTimeNs = lNs;
    CL_ObjVerwObjektContr::s_lSercosCycleTime = lNs / 1000000;
  }
  std::vector<S_DiagMessage> Messages() {
    std::vector<S_DiagMessage> v;
    S_DiagMessage m{};
    while (g_pDiag != nullptr &&
           msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&m), sizeof m, NO_WAIT) == sizeof m)
      v.push_back(m);
    return v;
  }
  std::vector<std::string> Texts(int32_t lCode) {
    std::vector<std::string> v;
    for (const S_DiagMessage& m : Messages())
      if (lCode < 0 || m.lCode == lCode) v.emplace_back(m.acText);
    return v;
  }
  // Runs f in a task of the given priority while the clock moves a tick
  // at a time (at most lMaxTicks); the ticks it took.
  template <typename F>
  uint64_t TimedInTask(F f, int lMaxTicks = 200) {
    static F* s_pf;
    static volatile bool s_bDone;
    static ULONG s_ulStart, s_ulEnd;
    s_pf = &f;
    s_bDone = false;
    host::runInTaskFn([&] {
      s_ulStart = tickGet();
      taskSpawn("tCyc", 40, 0, 65536, reinterpret_cast<FUNCPTR>(+[](long) {
                  (*s_pf)();
                  s_ulEnd = tickGet();
                  s_bDone = true;
                  return 0;
                }),
                0);
      for (int i = 0; i < lMaxTicks && !s_bDone; i++) host::vclockAdvance(1);
    });
    EXPECT_TRUE(s_bDone);
    return s_ulEnd - s_ulStart;
  }
  uint32_t DivClkRegister() {
    uint32_t ul = 0;
    InTask([&] { ul = core().read32(QSMD_REG_TNDIVCLK); });
    return ul;
  }

  int m_lRate = 0;
};

// The master alone on the core, brought up by the test where a case needs
// the core started.
class Sercos3Cycle : public CycleClock {
 protected:
  void SetUp() override {
    CycleClock::SetUp();
    if (HasFatalFailure()) return;
    m_lSavedBase = g_iOrimDevBaseAddr1;
    m_lSavedFind = g_iOrimPciFindDeviceMx03;
    g_iOrimDevBaseAddr1 = static_cast<int32_t>(m_bar1);
    g_iOrimPciFindDeviceMx03 = 0;
    InTask([&] {
      CL_Diag::Create();
      m_pMaster = std::make_unique<CL_Sercos3>(S_LogicalAddress{0x8086, 0, 0});
      m_pMaster->InitAfterNewObject();
    });
  }
  void TearDown() override {
    InTask([&] {
      m_pMaster.reset();
      m_pController.reset();
      delete g_pDiag;
    });
    // The board FPGA's object as the image links it.
    CL_QuorvaneNeighbours::m_pfnFpgaRegBase = &CL_QuorvanePCFpga::GetBaseAddr;
    g_iOrimDevBaseAddr1 = m_lSavedBase;
    g_iOrimPciFindDeviceMx03 = m_lSavedFind;
    CycleClock::TearDown();
  }
  void BringUp() {
    InTask([&] { m_pController = std::make_unique<Controller>(); });
    ASSERT_EQ(Sercos3BringUpOnVirtualClock(m_pMaster.get()), 0);
  }

  std::unique_ptr<CL_Sercos3> m_pMaster;
  std::unique_ptr<Controller> m_pController;
  int32_t m_lSavedBase = 0;
  int32_t m_lSavedFind = 0;
};

// The master run up by its own phase changes on a line of two simulated
// drives, the test cycle stepping the driver while a change runs. Between
// changes the test's own calls have the driver to themselves, and the
// core's cycle interrupt reaches no task: a wait for the end of a cycle
// ends by its time-out unless a case signals the end itself.
class Sercos3CycleOnBus : public CycleClock, public MasterRunUp {
 protected:
  using Sim = SimSercos3Slave;

  void SetUp() override {
    CycleClock::SetUp();
    if (HasFatalFailure()) return;
    m_bus = m_board->chip<SimSercos3Bus>("Sercos III bus");
    ASSERT_NE(m_bus, nullptr);
    ASSERT_TRUE(Open(m_bar1, ::testing::TempDir() + "cycle-card-" + std::to_string(getpid())));
    m_bus->configure(DriverRunUp::Drives(2));
    // Without the DMA engine (the controller's test switch): the received
    // telegrams are read from the core's memory, not from a host copy the
    // core's interrupt would bring.
    g_ulKel7TestSwitch1 |= 1u << 18;
    ASSERT_EQ(InitCore(), 0);
    for (uint16_t i = 0; i < 2; i++)
      ASSERT_NE(AddDrive(i, CL_SercosDevice::WORKINGMODE_REAL, CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS,
                         static_cast<uint16_t>(i + 1)),
                nullptr);
    Messages();
  }
  void TearDown() override {
    InTask([&] {
      StopPump();
      core().write32(SimSercos3Core::kTimerControl, 0);
    });
    if (g_pSercos3Interrupt != nullptr) g_pSercos3Interrupt->m_bUseSystemTickCycleSemaphore = false;
    // The registry a case stood in for is not there for the objects' ends.
    g_pObjVerwObjektContr = nullptr;
    Close();
    CycleClock::TearDown();
  }

  // The changes up to phase iLast, on from the phase reached last (from
  // phase 0 when that is iLast or above), with the test cycle running; the
  // bus is the test's again afterwards.
  void Reach(int iLast) {
    const int iFrom = m_iReached < iLast ? m_iReached + 1 : 0;
    ASSERT_TRUE(StartPump());
    for (int i = iFrom; i <= iLast; i++) {
      m_iReached = -1;
      ASSERT_EQ(Change(i), 0) << "phase " << i;
      m_iReached = i;
    }
    InTask([&] {
      StopPump();
      core().write32(SimSercos3Core::kIntEnable0, 0);
    });
    ASSERT_EQ(m_pMaster->m_lPhase, iLast);
    ASSERT_EQ(m_pMaster->m_QSMD_Instance.sQSMD_Phase, iLast);
    Messages();
  }
  // Phase 4 with the end of the ATs at ulNs into the cycle. The ATs start
  // at the largest minimum the drives give for their start (S-0-1006) and
  // end a fixed time later (their length and the ring's delay), which a
  // first run-up finds.
  void ReachWithATEndAt(uint32_t ulNs) {
    const QSMD_COM_TIMING& t = m_pMaster->m_QSMD_Instance.rConfiguration.rComTiming;
    if (m_ulATsNs == 0) {
      Reach(4);
      m_ulATsNs = t.ulEndofAT - t.ulATTxStartTimeT1_S01006;
      ASSERT_GT(m_ulATsNs, 0u);
      ASSERT_LT(m_ulATsNs, ulNs);
    }
    for (size_t i = 0; i < m_bus->slaveCount(); i++) m_bus->slave(i)->setIdnMinimum(Sim::S(1006), ulNs - m_ulATsNs);
    Reach(4);
    ASSERT_EQ(m_pMaster->GetATEndTimeNs(), ulNs);
  }

  // The cycle task's passes on the core's cycle interrupt (m_pInt), the
  // count of cycles settled by one cycle and one pass.
  void PassesOnTheCycleInterrupt() {
    m_pInt = g_pSercos3Interrupt;
    ASSERT_NE(m_pInt, nullptr);
    m_pInt->m_bUseSystemTickCycleSemaphore = false;
    Signal(1);
    Pass();
  }
  void Pass() { TimedInTask([&] { m_pMaster->CycleSync(false, nullptr, nullptr); }); }
  // n ends of cycle at once, as a late task finds them.
  void Signal(int n) {
    InTask([&] {
      for (int i = 0; i < n; i++) m_pInt->SignalEndOfCycle();
    });
  }

  SimSercos3Bus* m_bus = nullptr;
  CL_Sercos3Interrupt* m_pInt = nullptr;
  int m_iReached = -1;
  uint32_t m_ulATsNs = 0;
};

}  // namespace

TEST(Sercos3CycleTime, CorrectionKeepsOneTwoAndFourMilliseconds) {
  const struct {
    int32_t lIn, lOut;
  } aCases[] = {{3000000, 2000000}, {5000000, 1000000}, {500000, 1000000}, {1000000, 1000000},
                {2000000, 2000000}, {4000000, 4000000}, {4999999, 4000000}, {3999999, 2000000}};
  for (const auto& c : aCases) {
    int32_t l = c.lIn;
    EXPECT_EQ(CL_Sercos3::CorrectCycleTime(l), 0);
    EXPECT_EQ(l, c.lOut) << c.lIn;
  }
}

TEST_F(Sercos3Cycle, CycleTimeByPhaseAndDeadTime) {
  m_pMaster->m_rHwInit.ulQSMD_CycleTimeP0_P2 = 2000000;
  Messages();
  EXPECT_EQ(m_pMaster->GetCycleTime(0), 2000);
  EXPECT_EQ(m_pMaster->GetCycleTime(2), 2000);
  EXPECT_EQ(m_pMaster->GetCycleTime(3), 1000);  // no registry
  Registry(4000000);
  EXPECT_EQ(m_pMaster->GetCycleTime(4), 4000);
  EXPECT_TRUE(Texts(-1).empty());
  InTask([&] { EXPECT_EQ(m_pMaster->GetCycleTime(5), 0); });
  const std::vector<std::string> v = Texts(-1);
  EXPECT_NE(std::find(v.begin(), v.end(), "Err -461"), v.end());
  EXPECT_NE(std::find(v.begin(), v.end(), "GetCycTime P5"), v.end());
  EXPECT_EQ(m_pMaster->GetErrorController()->m_ulErrorState & 3u, 3u);
}

// The dead time is what the cycle leaves behind the ATs, in whole
// microseconds.
TEST_F(Sercos3CycleOnBus, DeadTimeIsTheCycleBehindTheATsInWholeMicroseconds) {
  const struct {
    uint32_t ulATEndNs;
    double dDeadUs;
  } aCases[] = {{300000, 700.0}, {300999, 699.0}};
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.ulATEndNs);
    ReachWithATEndAt(c.ulATEndNs);
    EXPECT_EQ(m_pMaster->GetDeadTimeUs(), c.dDeadUs);
  }
}

TEST_F(Sercos3Cycle, WrittenCycleTimeIsCorrected) {
  int32_t l = 3000000;
  EXPECT_EQ(m_pMaster->WriteCycleTime(&l), 0);
  EXPECT_EQ(m_pMaster->m_lCycleTimeNs, 2000000);
  l = 1000000;
  EXPECT_EQ(m_pMaster->WriteCycleTime(&l), 0);
  EXPECT_EQ(m_pMaster->m_lCycleTimeNs, 1000000);
}

// The parameter CycleTime is written through the correction; a value the
// registry does not run with marks a controller reset as needed.
TEST_F(Sercos3Cycle, CycleTimeParameterMarksAResetWhenItDiffersFromTheRunningOne) {
  const int lPar = static_cast<int>((static_cast<uint32_t>(m_pMaster->GibLogAdr()) & 0xFF000000u) | 0x01);
  const struct {
    int32_t lRegistryNs, lWrittenNs, lStoredNs;
    bool bReset;
  } aCases[] = {{1000000, 2000000, 2000000, true},  {1000000, 3000000, 2000000, true},
                {1000000, 1000000, 1000000, false}, {2000000, 3000000, 2000000, false},
                {2000000, 4000000, 4000000, true},  {4000000, 1999999, 1000000, true}};
  InTask([&] {
    CL_IoDrvOrim drv;
    for (const auto& c : aCases) {
      SCOPED_TRACE(c.lWrittenNs);
      Registry(c.lRegistryNs);
      drv.m_bResetRelevant = false;
      int32_t l = c.lWrittenNs;
      m_pMaster->SchreibPar(lPar, &l);
      EXPECT_EQ(m_pMaster->m_lCycleTimeNs, c.lStoredNs);
      EXPECT_EQ(drv.m_bResetRelevant, c.bReset);
    }
    // Outside the parameter's range: refused, nothing stored.
    for (int32_t l : {500000, 999999, 4000001}) {
      EXPECT_EQ(m_pMaster->SchreibPar(lPar, &l), -103) << l;
      EXPECT_EQ(m_pMaster->m_lCycleTimeNs, 1000000);
    }
    EXPECT_EQ(m_pMaster->WriteCycleTime(nullptr), 0);
  });
}

TEST_F(Sercos3Cycle, CycleCounterAndReloadEventGoThroughTheInterruptObject) {
  BringUp();
  g_S3Int0Count = 41;
  EXPECT_EQ(CL_Sercos3::GetCycleCounter(), 41u);
  // The reload event (the last type-62 entry) keeps its type and takes
  // the time 100 ns early.
  CL_Sercos3Interrupt* pInt = g_pSercos3Interrupt;
  ASSERT_NE(pInt, nullptr);
  uint32_t ulBefore = 0, ulAfter = 0;
  InTask([&] {
    core().write32(SimSercos3Core::kEvents + 30 * 4, 63u << 26);
    core().write32(SimSercos3Core::kEvents + 31 * 4, (62u << 26) | (1000000u - 100u));
    pInt->m_pReloadEventAddr = Sercos3FindReloadEvent(m_bar1 + kCore);
    ulBefore = core().read32(SimSercos3Core::kEvents + 31 * 4);
    m_pMaster->SetEventReloadTCNT(2000000);
    ulAfter = core().read32(SimSercos3Core::kEvents + 31 * 4);
  });
  EXPECT_EQ(ulAfter >> 26, ulBefore >> 26);
  EXPECT_EQ(ulAfter & 0x03FFFFFFu, 2000000u - 100u);
  // Without the interrupt object: no count, nothing written.
  g_pSercos3Interrupt = nullptr;
  EXPECT_EQ(CL_Sercos3::GetCycleCounter(), 0u);
  InTask([&] { m_pMaster->SetEventReloadTCNT(3000000); });
  g_pSercos3Interrupt = pInt;
  InTask([&] { ulBefore = core().read32(SimSercos3Core::kEvents + 31 * 4); });
  EXPECT_EQ(ulBefore, ulAfter);
}

// The core's timer steps by ticks of 250 µs (and a little within one); a
// tick's pass takes in the ATs that return before the next tick, so the
// timer reads no earlier than their end: with the ATs ending at 600 µs,
// the tick at 250 µs is before it, the one at 750 µs behind it.
TEST_F(Sercos3CycleOnBus, WriteCheckGivesTheReserveAndReportsALateWriteOnce) {
  InTask([&] { EXPECT_EQ(m_pMaster->CycleWriteCheck(0), 0); });  // not armed before phase 4
  // Phase 4 arms it; the bus's 1 ms cycle runs on without cycle
  // interrupts, so their count stays.
  ReachWithATEndAt(600000);
  ASSERT_TRUE(m_pMaster->m_bCycleWriteCheckArmed);
  // Finds the tick at which the timer reads the wanted value.
  auto at = [&](uint32_t ulNs) {
    for (int i = 0; i < 8; i++) {
      uint32_t ul = 0;
      InTask([&] { QSMD_Get_TCNT(&m_pMaster->m_QSMD_Instance, &ul); });
      if (ul / 1000 == ulNs / 1000) return;
      host::runInTaskFn([] { host::vclockAdvance(1); });
    }
    FAIL() << "timer never read " << ulNs;
  };
  const uint32_t ulCount = static_cast<uint32_t>(CL_Sercos3Interrupt::GetInt0Count());
  int32_t l = 0;
  at(750000);
  InTask([&] { l = m_pMaster->CycleWriteCheck(ulCount); });
  EXPECT_NEAR(l, 250, 1);  // the timer moves within the tick
  EXPECT_TRUE(Texts(212).empty());
  at(250000);
  InTask([&] { l = m_pMaster->CycleWriteCheck(ulCount); });
  EXPECT_EQ(l, -250);
  EXPECT_EQ(Texts(212), std::vector<std::string>{"W:-250 P4"});
  // One cycle interrupt since the start of the cycle.
  at(750000);
  InTask([&] { l = m_pMaster->CycleWriteCheck(ulCount - 1); });
  EXPECT_EQ(l, -1750);
  EXPECT_TRUE(Texts(212).empty());
  InTask([&] { m_pMaster->ResetDiag(); });
  at(250000);
  InTask([&] { l = m_pMaster->CycleWriteCheck(ulCount); });
  EXPECT_EQ(l, -250);
  EXPECT_EQ(Texts(212).size(), 1u);
}

// The pulses start the master's delay behind the ATs' end, within the
// 10 µs period: on a board without the second synchronisation method, the
// core makes them.
TEST_F(Sercos3CycleOnBus, DivClkPulsesAndStartDelay) {
  m_fpga->setFirmwareWord(0x00010000);
  ReachWithATEndAt(316200);  // (316200 + 2900) mod 10000 = 9100: too late in the period
  InTask([&] { m_pMaster->ActivateDivClk(); });
  EXPECT_EQ(DivClkRegister(), 100u << 24);
  ReachWithATEndAt(305000);
  InTask([&] { m_pMaster->ActivateDivClk(); });
  EXPECT_EQ(DivClkRegister(), (100u << 24) | 7900u);
  // 4 ms are 400 pulses: more than the core's field holds; refused, not
  // cut to 144.
  Registry(4000000);
  InTask([&] { m_pMaster->ActivateDivClk(); });
  EXPECT_EQ(DivClkRegister(), (100u << 24) | 7900u);
  Registry(2000000);
  InTask([&] { m_pMaster->ActivateDivClk(); });
  EXPECT_EQ(DivClkRegister(), (200u << 24) | 7900u);
}

// The board as its table builds it has the second method: the image's
// own link finds the FPGA where the boot's PCI scan put it.
TEST_F(Sercos3Cycle, SecondSynchronisationMethodGoesToTheBoard) {
  ASSERT_EQ(CL_QuorvaneNeighbours::m_pfnFpgaRegBase, &CL_QuorvanePCFpga::GetBaseAddr);
  ASSERT_EQ(CL_QuorvanePCFpga::GetBaseAddr(), m_bar1);
  m_fpga->syncWrites();
  InTask([&] { m_pMaster->ActivateDivClk(); });
  const std::vector<std::pair<uint32_t, uint32_t>> v = m_fpga->syncWrites();
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {0xEE0, 998000}, {0xEE4, 1002000}, {0xEE8, 10000}, {0xEEC, 99}};
  EXPECT_EQ(v, expected);
}

// Before the core runs, a pass ends on each millisecond of the tick grid,
// however long the work between two passes took within the millisecond.
TEST_F(Sercos3Cycle, SyncWithoutCoreSleepsToTheNextMillisecondOfTicks) {
  uint32_t ulA = 7, ulB = 7;
  std::vector<uint64_t> ends;
  TimedInTask([&] {
    for (int lWork : {0, 0, 1, 3, 0}) {
      m_pMaster->CycleSync(true, &ulA, &ulB);
      ends.push_back(tick64Get());
      if (lWork > 0) taskDelay(lWork);
    }
  });
  ASSERT_EQ(ends.size(), 5u);
  EXPECT_EQ(ends[0] % 4, 0u);
  for (size_t i = 1; i < ends.size(); ++i) EXPECT_EQ(ends[i] - ends[i - 1], 4u) << i;
  EXPECT_EQ(ulA, 0u);
  EXPECT_EQ(ulB, 0u);
}

TEST_F(Sercos3Cycle, SyncWaitsTwoCyclesForAMissingEnd) {
  BringUp();
  InTask([&] { core().write32(SimSercos3Core::kIntEnable0, 0); });
  uint32_t ulA = 7, ulB = 7;
  const uint64_t ull = TimedInTask([&] { m_pMaster->CycleSync(false, &ulA, &ulB); });
  EXPECT_EQ(ull, 8u);
  EXPECT_FALSE(m_pMaster->m_bCycleReceived);
  EXPECT_EQ(ulA, 0u);
  EXPECT_EQ(ulB, 0u);
  EXPECT_EQ(CL_Sercos3::m_ulActiveCycleTimeNs, 1000000u);
}

// The cycle waited for is the configured one only once the core's cycle
// interrupt paces the bus above phase 2; on the system clock's hook, and
// up to phase 2, it is the run-up's. Two of them make the time-out.
TEST_F(Sercos3CycleOnBus, SyncWaitsForTheActiveCycleOfModeAndPhase) {
  ASSERT_NE(g_pSercos3Interrupt, nullptr);
  // In the phases' order: each case's phase is reached by the master's
  // own changes.
  const struct {
    bool bClockHook;
    int16_t sPhase;
    uint32_t ulActiveNs;
    uint64_t ullTicks;  // 0: not timed (the clock's hook may end the wait)
  } aCases[] = {{false, 0, 1000000, 8}, {false, 2, 1000000, 8}, {true, 2, 1000000, 0},
                {false, 3, 4000000, 32}, {true, 3, 1000000, 0},  {false, 4, 4000000, 32}};
  for (const auto& c : aCases) {
    SCOPED_TRACE(std::to_string(c.bClockHook) + "/" + std::to_string(c.sPhase));
    if (m_iReached != c.sPhase) {
      // The registry stands in for its cycle time only between changes.
      g_pObjVerwObjektContr = nullptr;
      Reach(c.sPhase);
    }
    ASSERT_EQ(m_pMaster->m_rHwInit.ulQSMD_CycleTimeP0_P2, 1000000u);
    Registry(4000000);
    g_pSercos3Interrupt->m_bUseSystemTickCycleSemaphore = c.bClockHook;
    const uint64_t ull = TimedInTask([&] { m_pMaster->CycleSync(false, nullptr, nullptr); });
    EXPECT_EQ(CL_Sercos3::m_ulActiveCycleTimeNs, c.ulActiveNs);
    if (c.ullTicks != 0) { EXPECT_EQ(ull, c.ullTicks); }
    else EXPECT_LE(ull, 8u);
  }
}

// Lost telegrams in phase 4: one error shutdown is requested; in phase 2
// the loss is only counted. The simulated bus loses the telegrams; the
// driver reports the losses beyond those it allows.
TEST_F(Sercos3CycleOnBus, TelegramLossesRequestOneErrorShutdownAbovePhaseTwo) {
  ASSERT_NE(g_pSercos3Interrupt, nullptr);
  // Only a bus paced by the core's interrupt, with its service channels
  // in use and real slaves, is shut down. Phase 2 last: it is reached by
  // a new run-up.
  const struct {
    int16_t sPhase;
    bool bClockHook, bChannels, bVirtual;
    bool bRequest;
  } aCases[] = {{4, true, true, false, false},
                {4, false, false, false, false},
                {4, false, true, true, false},
                {4, false, true, false, true},
                {2, false, true, false, false}};
  auto pass = [&] { TimedInTask([&] { m_pMaster->CycleSync(false, nullptr, nullptr); }); };
  auto channels = [&](bool bOn) {
    InTask([&] { Clocked([&] { bOn ? m_pMaster->ServiceChannelEnable() : m_pMaster->ServiceChannelDisable(); }); });
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(std::to_string(c.sPhase) + (c.bClockHook ? " clock hook" : "") + (c.bChannels ? "" : " no channels") +
                 (c.bVirtual ? " virtual" : ""));
    if (m_iReached != c.sPhase) {
      m_bus->dropTelegrams(1, 0);
      m_bus->dropTelegrams(2, 0);
      Reach(c.sPhase);
    }
    ASSERT_TRUE(m_pMaster->m_bReadAT);
    // Lost until the driver counts them beyond its allowance; meanwhile
    // on the clock's hook, so that nothing is shut down before the case.
    m_bus->dropTelegrams(1, 1000000);
    m_bus->dropTelegrams(2, 1000000);
    g_pSercos3Interrupt->m_bUseSystemTickCycleSemaphore = true;
    g_ulDoubleATFaultCount = 0;
    for (int i = 0; i < 40 && g_ulDoubleATFaultCount == 0; i++) pass();
    ASSERT_NE(g_ulDoubleATFaultCount, 0u);
    g_pSercos3Interrupt->m_bUseSystemTickCycleSemaphore = c.bClockHook;
    channels(c.bChannels);
    m_pMaster->m_bVirtualRunUp = c.bVirtual;
    g_pSercos3App->m_bErrShutDownRequest = false;
    g_ulDoubleATFaultCount = 0;
    g_ulDoubleATFaultContCount = 0;
    Messages();
    for (int i = 0; i < 2; i++) pass();
    EXPECT_EQ(g_ulDoubleATFaultCount, 2u);
    EXPECT_EQ(g_ulDoubleATFaultContCount, 2u);
    EXPECT_EQ(g_pSercos3App->m_bErrShutDownRequest, c.bRequest);
    const std::vector<std::string> v = Texts(-1);
    EXPECT_EQ(std::count(v.begin(), v.end(), "Err:0x00020021"), c.bRequest ? 1 : 0);
    channels(true);
    m_pMaster->m_bVirtualRunUp = false;
  }
  g_pSercos3App->m_bErrShutDownRequest = false;
}

// A late task runs the cycles it missed one after the other within one bus
// cycle: the received telegrams are read once per cycle the core ended,
// or a catch-up pass would count them as lost; a wait that timed out reads.
TEST_F(Sercos3CycleOnBus, ATaskCatchingUpReadsTheTelegramsOncePerCoreCycle) {
  Reach(4);
  ASSERT_TRUE(m_pMaster->m_bReadAT);
  const QSMD_INSTANCE& r = m_pMaster->m_QSMD_Instance;
  // The bus loses every telegram: the driver's count of telegram errors
  // counts the reads.
  m_bus->dropTelegrams(1, 1000000);
  m_bus->dropTelegrams(2, 1000000);
  ASSERT_NO_FATAL_FAILURE(PassesOnTheCycleInterrupt());
  struct Case {
    int lSignals, lPasses;
    uint32_t ulReads;
  };
  // Signals at once, passes, reads: a late task's three passes read once;
  // a cycle left from two signals is run without a read; each pass whose
  // wait timed out reads.
  for (const Case& c : {Case{1, 1, 1}, Case{3, 3, 1}, Case{2, 1, 1}, Case{0, 1, 0}, Case{0, 2, 2}}) {
    SCOPED_TRACE(std::to_string(c.lSignals) + " signals, " + std::to_string(c.lPasses) + " passes");
    Signal(c.lSignals);
    const uint16_t usBefore = r.usTelErrorCount;
    for (int i = 0; i < c.lPasses; i++) Pass();
    EXPECT_EQ(static_cast<uint16_t>(r.usTelErrorCount - usBefore), c.ulReads);
  }
  g_pSercos3App->m_bErrShutDownRequest = false;
}

// The emulated service channel steps once per core cycle: a late task's
// passes within one cycle do not count towards the handshake time-out of
// a slave that has not answered yet.
TEST_F(Sercos3CycleOnBus, ALateTasksPassesCountOneHandshakeCyclePerCoreCycle) {
  Reach(3);
  QSMD_INSTANCE* prInst = &m_pMaster->m_QSMD_Instance;
  ASSERT_NO_FATAL_FAILURE(PassesOnTheCycleInterrupt());
  SimSercos3Slave::Faults f;
  f.noHandshake = true;
  m_bus->slave(0)->setFaults(f);
  uint16_t auw[2] = {};
  QSMD_SVCH_MACRO_STRUCT m{};
  m.usSlaveIndex = 0;
  m.ulIdn = SimSercos3Slave::S(1002);
  m.usElement = 7;
  m.pusData = auw;
  m.usDataLength = 4;
  const QSMD_SVC_EMU& e = prInst->rPriv.arSvcEmu[0];
  InTask([&] {
    for (int i = 0; i < 5 && !e.boActive; i++) QSMD_ReadSVCH(prInst, &m, nullptr);
  });
  ASSERT_TRUE(e.boActive);
  const uint16_t usBefore = e.usHandshakeCycles;
  // Six cycles of three passes each: six cycles without the answer, within
  // the limit of ten; counted per pass, eighteen would have ended it.
  for (int i = 0; i < 6; i++) {
    Signal(3);
    for (int k = 0; k < 3; k++) Pass();
  }
  EXPECT_TRUE(e.boActive);
  EXPECT_EQ(e.usHandshakeCycles - usBefore, 6);
  m_bus->slave(0)->setFaults(SimSercos3Slave::Faults{});
}

// On the real clock the core's timer moves within a tick: the busy wait
// behind the CON_CLK point is seen as the timer shows it.
class Sercos3WaitAfterConClk : public Sercos3Cycle {
 protected:
  void SetUp() override {
    Sercos3Cycle::SetUp();
    if (host::kernelClockMode() != host::ClockMode::Real) { GTEST_SKIP() << "runs on the real clock"; }
    iaTimestampFreqUpdate();
    InTask([&] {
      // The master's own start of its core, then a 1 ms cycle of the
      // core's timer without a phase.
      ASSERT_EQ(m_pMaster->InitSercon100M(), 0);
      ASSERT_TRUE(m_pMaster->m_bSerconInitialised);
      core().write32(SimSercos3Core::kIntEnable0, 0);
      core().write32(SimSercos3Core::kEvents + 30 * 4, 63u << 26);
      core().write32(SimSercos3Core::kEvents + 31 * 4, (62u << 26) | (1000000u - 100u));
      core().write32(SimSercos3Core::kTimerControl,
                     core().read32(SimSercos3Core::kTimerControl) | SimSercos3Core::kTcRun);
    });
    m_pMaster->m_lPhase = 4;
    m_pMaster->m_ulConClkTimeSetNs = 300000;
    Messages();
  }
  void TearDown() override {
    InTask([&] { core().write32(SimSercos3Core::kTimerControl, 0); });
    Sercos3Cycle::TearDown();
  }
  uint32_t TimerUs() {
    uint32_t ul = 0;
    QSMD_Get_TCNT(&m_pMaster->m_QSMD_Instance, &ul);
    return ul / 1000;
  }
  struct Outcome {
    bool bResult;
    uint32_t ulStartUs, ulEndUs;
    unsigned long long ullTookUs;
  };
  // Calls the wait once the timer is in [from, from + 40) µs; the timer
  // before and after and the time the wait took.
  Outcome WaitFrom(uint32_t ulFromUs, int32_t lDelayUs, int32_t lTimeOutUs) {
    Outcome o{};
    InTask([&] {
      for (int i = 0; i < 200000; i++) {
        const uint32_t ul = TimerUs();
        if (ul >= ulFromUs && ul < ulFromUs + 40) break;
      }
      unsigned long long ull0 = 0, ull1 = 0;
      o.ulStartUs = TimerUs();
      TimeDiffSysTimeGetUs(&ull0);
      o.bResult = m_pMaster->WaitAfterConClk(lDelayUs, lTimeOutUs, true, S_LogicalAddress{0x8066, 3, 0});
      o.ulEndUs = TimerUs();
      TimeDiffSysTimeGetUs(&ull1);
      o.ullTookUs = ull1 - ull0;
    });
    return o;
  }
  // A few tries, for a run the machine's load did not interrupt. With
  // bQuiet a try counts only when it raised no time-out diagnosis: a try
  // the host held past its time-out reports one, rightly.
  template <typename Check>
  void Tries(uint32_t ulFromUs, int32_t lDelayUs, int32_t lTimeOutUs, Check ok, bool bQuiet = false) {
    Outcome o{};
    std::vector<std::string> vDiag;
    for (int i = 0; i < 5; i++) {
      if (bQuiet) Messages();
      o = WaitFrom(ulFromUs, lDelayUs, lTimeOutUs);
      if (bQuiet) vDiag = Texts(307);
      if (ok(o) && vDiag.empty()) return;
    }
    ADD_FAILURE() << "from " << o.ulStartUs << " to " << o.ulEndUs << " in " << o.ullTookUs << " us: " << o.bResult
                  << (vDiag.empty() ? "" : ", diagnosis " + vDiag.back());
  }
};

TEST_F(Sercos3WaitAfterConClk, WaitsBehindTheConClkPointInThisOrTheNextCycle) {
  // Phase 3 with only-in-phase-4: at once.
  m_pMaster->m_lPhase = 3;
  EXPECT_FALSE(WaitFrom(100, 30, 5000).bResult);
  EXPECT_TRUE(WaitFrom(100, 30, 5000).ullTookUs < 200);
  EXPECT_TRUE(Texts(307).empty());
  m_pMaster->m_lPhase = 4;
  // 30 µs behind CON_CLK (300 µs), called at 100: true at 330.
  Tries(
      100, 30, 5000,
      [](const Outcome& o) { return o.bResult && o.ulStartUs < 300 && o.ulEndUs >= 330 && o.ulEndUs < 400; }, true);
  // 800 µs behind it, called at 900: beyond the cycle's end, so true at
  // 100 of the next cycle.
  Tries(
      900, 800, 5000,
      [](const Outcome& o) {
        return o.bResult && o.ulStartUs >= 900 && o.ulEndUs >= 100 && o.ulEndUs < 200 && o.ullTookUs >= 150;
      },
      true);
}

TEST_F(Sercos3WaitAfterConClk, ATimeOutIsReportedForTheCaller) {
  // Waiting for the next cycle longer than allowed.
  Tries(600, 800, 100, [](const Outcome& o) { return !o.bResult && o.ulEndUs >= 600; });
  std::vector<S_DiagMessage> v = Messages();
  ASSERT_FALSE(v.empty());
  EXPECT_STREQ(v.back().acText, "CL_Sercos::WaitAfterConClk timout1");
  // Within the cycle, short of the target.
  Tries(100, 30, 50, [](const Outcome& o) { return !o.bResult && o.ulEndUs < 330; });
  v = Messages();
  ASSERT_FALSE(v.empty());
  EXPECT_STREQ(v.back().acText, "CL_Sercos::WaitAfterConClk timout2");
  // The timer standing and the processor's frequency not known yet: the
  // time-out still ends the wait, counted in the clock's ticks.
  InTask([&] {
    core().write32(SimSercos3Core::kTimerControl,
                   core().read32(SimSercos3Core::kTimerControl) & ~SimSercos3Core::kTcRun);
    taskDelay(2);
  });
  const int32_t lFreq = g_iCpuFreqFromiaTimestampFreqUpdate;
  g_iCpuFreqFromiaTimestampFreqUpdate = 0;
  const Outcome o = WaitFrom(0, 30, 2000);
  g_iCpuFreqFromiaTimestampFreqUpdate = lFreq;
  EXPECT_FALSE(o.bResult);
  EXPECT_EQ(o.ulEndUs, 0u);
  v = Messages();
  ASSERT_FALSE(v.empty());
  EXPECT_STREQ(v.back().acText, "CL_Sercos::WaitAfterConClk timout2");
}

