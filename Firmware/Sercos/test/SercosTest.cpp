// What the device model uses of the Sercos II master: the extern service
// channel of phase 2 (one holder at a time, refused while it is not open),
// the slave registry and the interrupt object's semaphores.
#include "Sercos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "DiagTestDoubles.h"
#include "ErrorController.h"
#include "SercosErrorTexts.h"
#include "SercosApp.h"
#include "SercosInterrupt.h"
#include "SercosTestMaster.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

struct Waiter {
  CL_Sercos* pMaster;
  int32_t lMs = 4000;
  int lResult = 1;
  bool bDone = false;
};

int WaitFor(Waiter* w) {
  w->lResult = w->pMaster->ServiceChannelExternCP2Reserve(w->lMs);
  w->bDone = true;
  return 0;
}

TEST(Sercos, ExternChannelOfPhase2HasOneHolder) {
  EXPECT_EQ(g_pSercos, nullptr);
  host::runInTaskFn([] {
    CL_Sercos m;
    EXPECT_EQ(m.ServiceChannelExternCP2Reserve(4000), CL_Sercos::kErrChannel);  // not open
    m.ServiceChannelExternCP2Enable(true);
    ASSERT_EQ(m.ServiceChannelExternCP2Reserve(4000), 0);
    // A second requester waits 4 s of ticks for the holder, then gets -1.
    Waiter w{&m};
    ASSERT_NE(taskSpawn("tExtCP2", 90, 0, 20000, reinterpret_cast<FUNCPTR>(reinterpret_cast<void (*)()>(&WaitFor)),
                        static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(&w))),
              ERROR);
    const int lTicks = sysClkRateGet() * 4;
    host::vclockAdvance(static_cast<uint64_t>(lTicks - 1));
    EXPECT_FALSE(w.bDone);
    host::vclockAdvance(2);
    EXPECT_TRUE(w.bDone);
    EXPECT_EQ(w.lResult, -1);
    m.ServiceChannelExternCP2Release();
    EXPECT_EQ(m.ServiceChannelExternCP2Reserve(0), 0);
    // Closed while held: the release keeps it taken, a new request is refused.
    m.ServiceChannelExternCP2Enable(false);
    m.ServiceChannelExternCP2Release();
    EXPECT_EQ(m.ServiceChannelExternCP2Reserve(0), CL_Sercos::kErrChannel);
  });
}

// A wait whose ticks pass the range of a tick count waits as long as it
// can, rather than wrapping to a short or no wait.
TEST(Sercos, LongestExternWaitStillWaits) {
  const int lRate = sysClkRateGet();
  ASSERT_EQ(sysClkRateSet(4000), 0);
  host::runInTaskFn([] {
    CL_Sercos m;
    m.ServiceChannelExternCP2Enable(true);
    ASSERT_EQ(m.ServiceChannelExternCP2Reserve(0), 0);
    Waiter w{&m, 1 << 30};  // 2^32 ticks at 4000 Hz
    ASSERT_NE(taskSpawn("tExtCP2", 90, 0, 20000, reinterpret_cast<FUNCPTR>(reinterpret_cast<void (*)()>(&WaitFor)),
                        static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(&w))),
              ERROR);
    host::vclockAdvance(100);
    EXPECT_FALSE(w.bDone);
    m.ServiceChannelExternCP2Release();
    host::vclockAdvance(1);
    EXPECT_TRUE(w.bDone);
    EXPECT_EQ(w.lResult, 0);
  });
  sysClkRateSet(lRate);
}

}  // namespace

namespace {

TEST(SercosApp, SlavesAreRegisteredOnceInOrder) {
  EXPECT_EQ(g_pSercosApp, nullptr);
  CL_SercosApp app;
  auto* a = reinterpret_cast<CL_SercosSlave*>(0x1000);
  auto* b = reinterpret_cast<CL_SercosSlave*>(0x2000);
  EXPECT_EQ(app.RegisterSlave(a), 0);
  EXPECT_EQ(app.RegisterSlave(b), 0);
  EXPECT_EQ(app.RegisterSlave(a), 0);
  EXPECT_EQ(app.RegisterSlave(nullptr), -1);
  EXPECT_EQ(app.m_RegisteredSlaves.lCount, 2);
  EXPECT_EQ(app.m_RegisteredSlaves[0], a);
  EXPECT_EQ(app.m_RegisteredSlaves[1], b);
  EXPECT_EQ(app.m_RegisteredSlaves[2], nullptr);
  for (int i = 2; i < CL_SercosApp::kMaxSlaves; ++i) app.RegisterSlave(reinterpret_cast<CL_SercosSlave*>(0x3000 + 8 * i));
  EXPECT_EQ(app.RegisterSlave(reinterpret_cast<CL_SercosSlave*>(0x9000)), -1);
  EXPECT_EQ(app.WritePhaseSetPar(4), 0);
  int32_t l = -1;
  EXPECT_EQ(app.ReadApplicationStatePar(&l), 0);
  EXPECT_EQ(l, 0);
}

TEST(SercosInterrupt, ThreeEmptySemaphores) {
  EXPECT_EQ(g_pSercosInterrupt, nullptr);
  host::runInTaskFn([] {
    CL_SercosInterrupt i;
    for (SEM_ID s : {i.m_pEndOfMdtTransmitSemaphore, i.m_pEndOfAtTransmitSemaphore, i.m_pEndOfCycleSemaphore}) {
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(semTake(s, NO_WAIT), ERROR);
    }
  });
}

}  // namespace

// The master's side of the slaves' service channels, its phase-2 telegram
// processing and the log writer, over a stand-in list of drives and the
// test master.

namespace {

// The drives of a slave list as the list would report them.
struct Drives {
  std::vector<S_SercosDriveChannel> v;
  int lProcessed = 0;
  int lLogPasses = 0;
  int lLogCloses = 0;
};
CL_SercosAddSlaveList* AsList(Drives* p) { return reinterpret_cast<CL_SercosAddSlaveList*>(p); }
Drives* Of(CL_SercosAddSlaveList* p) { return reinterpret_cast<Drives*>(p); }

class SercosMaster : public diagtest::DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    CL_SercosListNeighbours::m_pfnDriveChannels = [](CL_SercosAddSlaveList* p, S_SercosDriveChannel* pOut, int lMax) {
      const int n = std::min(lMax, static_cast<int>(Of(p)->v.size()));
      std::copy_n(Of(p)->v.begin(), n, pOut);
      return n;
    };
    CL_SercosListNeighbours::m_pfnProcessServiceTransfers = [](CL_SercosAddSlaveList* p) { Of(p)->lProcessed++; };
    CL_SercosListNeighbours::m_pfnSlaveAddress = [](const CL_SercosSlave*) { return 7u; };
    CL_SercosListNeighbours::m_pfnWriteDriveLogs = [](CL_SercosAddSlaveList* p) { Of(p)->lLogPasses++; };
    CL_SercosListNeighbours::m_pfnCloseDriveLogs = [](CL_SercosAddSlaveList* p) { Of(p)->lLogCloses++; };
  }
  void TearDown() override {
    CL_SercosListNeighbours::m_pfnDriveChannels = nullptr;
    CL_SercosListNeighbours::m_pfnProcessServiceTransfers = nullptr;
    CL_SercosListNeighbours::m_pfnSlaveAddress = nullptr;
    CL_SercosListNeighbours::m_pfnWriteDriveLogs = nullptr;
    CL_SercosListNeighbours::m_pfnCloseDriveLogs = nullptr;
    DiagFixture::TearDown();
  }
  // Runs f in a task of its own (priority 90, so at once) while this task
  // moves the clock, at most lTicks; the ticks it took, -1 when it did not end.
  template <class F>
  static int64_t TimedInTask(F&& f, int lTicks) {
    struct Run {
      F* pf;
      volatile bool bDone;
    } run{&f, false};
    taskSpawn("tTimed", 90, 0, 65536, reinterpret_cast<FUNCPTR>(reinterpret_cast<void (*)()>(+[](Run* r) {
                (*r->pf)();
                r->bDone = true;
                return 0;
              })),
              static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(&run)));
    int64_t t = 0;
    while (!run.bDone && t <= lTicks) {
      host::vclockAdvance(1);
      ++t;
    }
    return run.bDone ? t : -1;
  }
};

TEST_F(SercosMaster, DrivesServiceChannelsOpenAndCloseByTheirGates) {
  InTask([&] {
    Drives d;
    SEM_ID a = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY), b = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    d.v = {{a, 0, 1}, {b, 2, 2}};
    CL_Sercos m;
    m.m_pAddSlaveList = AsList(&d);
    EXPECT_EQ(m.ServiceChannelDisable(), 0);  // not open: nothing taken, nothing waited for
    EXPECT_EQ(m.ServiceChannelEnable(), 0);
    EXPECT_TRUE(m.IsServiceChannelEnabled());
    EXPECT_EQ(TimedInTask([&] { EXPECT_EQ(m.ServiceChannelDisable(), 0); }, 1), 0);
    EXPECT_FALSE(m.IsServiceChannelEnabled());
    EXPECT_EQ(semTake(a, NO_WAIT), ERROR);  // both gates taken by the disable
    EXPECT_EQ(semTake(b, NO_WAIT), ERROR);
    // A requester keeps drive 1's gate: 10 s for it, then drive 2's is taken.
    EXPECT_EQ(m.ServiceChannelEnable(), 0);
    ASSERT_EQ(semTake(a, NO_WAIT), OK);
    const int lTicks = 10 * sysClkRateGet();
    EXPECT_EQ(TimedInTask([&] { EXPECT_EQ(m.ServiceChannelDisable(), CL_Sercos::kErrTimeOut); }, lTicks + 2),
              lTicks);
    EXPECT_EQ(semTake(b, NO_WAIT), ERROR);
    semDelete(a);
    semDelete(b);
  });
}

TEST_F(SercosMaster, Phase2TelegramProcessingOfOneSlave) {
  InTask([&] {
    CL_ErrorController err(sercostest::kErrorTable, 0);
    CL_SercosTestMaster m(&err);
    EXPECT_EQ(g_pSercos, &m);
    EXPECT_EQ(g_pSercosInterrupt, &m.Interrupt());
    EXPECT_EQ(g_pSercosApp, &m.App());
    auto* pSlave = reinterpret_cast<CL_SercosSlave*>(0x1000);
    using E = CL_SercosTestMaster::Event;
    auto what = [&] {
      std::vector<std::string> v;
      for (const E& e : m.Events()) v.push_back(e.sWhat + ":" + std::to_string(e.lResult));
      m.ClearEvents();
      return v;
    };
    EXPECT_EQ(m.SercosPhase2StartTelegramProcessing(nullptr), -1);
    EXPECT_EQ(what(), (std::vector<std::string>{"Phase2Start:-1"}));
    EXPECT_EQ(m.SercosPhase2StartTelegramProcessing(pSlave), 0);
    const std::vector<E> ev = m.Events();
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[1].pSlave, pSlave);  // only this slave is prepared
    EXPECT_EQ(what(), (std::vector<std::string>{"Phase2Stop:0", "Prepare:0", "Start:0", "Phase2Start:0"}));
    EXPECT_TRUE(m.Interrupt().m_bDPMProcessingMDT && m.Interrupt().m_bDPMProcessingAT);
    // A failed preparation: reported with the slave's address, not started.
    m.FailPreparation(-470);
    EXPECT_EQ(m.SercosPhase2StartTelegramProcessing(pSlave), -470);
    EXPECT_EQ(what(), (std::vector<std::string>{"Phase2Stop:0", "Prepare:-470", "Phase2Start:-470"}));
    EXPECT_FALSE(m.Interrupt().m_bDPMProcessingMDT || m.Interrupt().m_bDPMProcessingAT);
    EXPECT_EQ(sercostest::Texts(), (std::vector<std::string>{"61:Err -470", "62:St 7"}));
  });
  EXPECT_EQ(g_pSercos, nullptr);
  EXPECT_EQ(g_pSercosInterrupt, nullptr);
  EXPECT_EQ(g_pSercosApp, nullptr);
}

// The stop clears the flags, resets the diagnosis and waits a tenth of a
// second at most for the interrupt's pass over the dual-port memory.
TEST_F(SercosMaster, StopWaitsATenthOfASecondForTheInterruptsPass) {
  InTask([&] {
    CL_SercosTestMaster m;
    CL_SercosInterrupt& i = m.Interrupt();
    m.StartTelegramProcessing();
    i.m_ulErrorFlags = 5;
    i.m_bInDPMProcessing = true;
    const int lTenth = sysClkRateGet() / 10;
    EXPECT_EQ(TimedInTask([&] { m.SercosPhase2StopTelegramProcessing(); }, lTenth + 2), lTenth);
    EXPECT_FALSE(i.m_bDPMProcessingMDT || i.m_bDPMProcessingAT);
    EXPECT_EQ(i.m_ulErrorFlags, 0u);
    // The pass ends after 3 ticks: so does the wait.
    m.StartTelegramProcessing();
    int64_t t = TimedInTask(
        [&] {
          taskSpawn("tPass", 80, 0, 16384, reinterpret_cast<FUNCPTR>(reinterpret_cast<void (*)()>(+[](CL_SercosInterrupt* p) {
                      taskDelay(3);
                      p->m_bInDPMProcessing = false;
                      return 0;
                    })),
                    static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(&i)));
          m.SercosPhase2StopTelegramProcessing();
        },
        lTenth);
    EXPECT_GE(t, 3);
    EXPECT_LE(t, 5);
    // Without the dual-port memory set up nothing is touched.
    m.StartTelegramProcessing();
    m.m_bDPMInitialised = false;
    m.SercosPhase2StopTelegramProcessing();
    EXPECT_TRUE(i.m_bDPMProcessingMDT && i.m_bDPMProcessingAT);
  });
}

TEST_F(SercosMaster, CycleStepsTheDrivesOnlyWhileTelegramsAreProcessed) {
  InTask([&] {
    Drives d;
    CL_SercosTestMaster m;
    m.m_pAddSlaveList = AsList(&d);
    m.WatchSignals();
    m.RunCycle();  // processing not started
    EXPECT_EQ(d.lProcessed, 0);
    m.Interrupt().m_bDPMProcessingAT = true;
    m.RunCycle();
    EXPECT_EQ(d.lProcessed, 1);
    m.m_bDPMInitialised = false;
    m.RunCycle();
    EXPECT_EQ(d.lProcessed, 1);
    // Each cycle flushed the cycle semaphore; a give of the interrupt
    // object's semaphores is recorded as well.
    semGive(m.Interrupt().m_pEndOfAtTransmitSemaphore);
    std::vector<std::string> v;
    for (const auto& s : m.Signals()) v.push_back(s.sWhich);
    EXPECT_EQ(v, (std::vector<std::string>{"Cycle", "Cycle", "Cycle", "EndOfAT"}));
  });
}

TEST_F(SercosMaster, LogWriterRunsEveryTenthOfASecond) {
  InTask([&] {
    Drives d;
    CL_SercosTestMaster m;
    m.m_pAddSlaveList = AsList(&d);
    // Filling the master's dual-port RAM used up this tick.
    host::vclockAdvance(1);
    ASSERT_EQ(m.StartDebugServiceTransfer(), 0);
    const TASK_ID tid = taskNameToId(const_cast<char*>("TskSerDbg"));
    ASSERT_NE(tid, TASK_ID_ERROR);
    int lPriority = 0;
    taskPriorityGet(tid, &lPriority);
    EXPECT_EQ(lPriority, CL_Sercos::kDebugTaskPriority);
    testing::internal::CaptureStdout();
    EXPECT_EQ(m.StartDebugServiceTransfer(), -1);  // runs already: no second writer
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Sercos Debug task is already running!"), std::string::npos);
    host::vclockAdvance(static_cast<uint64_t>(3 * (sysClkRateGet() / 10)));
    EXPECT_EQ(d.lLogPasses, 3);
  });
  EXPECT_EQ(taskNameToId(const_cast<char*>("TskSerDbg")), TASK_ID_ERROR);  // ended with its master
}

TEST_F(SercosMaster, StoppedLogWriterMakesNoFurtherPasses) {
  InTask([&] {
    Drives d;
    CL_SercosTestMaster m;
    m.m_pAddSlaveList = AsList(&d);
    // Filling the master's dual-port RAM used up this tick.
    host::vclockAdvance(1);
    EXPECT_EQ(m.StopDebugServiceTransfer(), -1);  // none runs
    ASSERT_EQ(m.StartDebugServiceTransfer(), 0);
    host::vclockAdvance(static_cast<uint64_t>(sysClkRateGet() / 10));
    EXPECT_EQ(d.lLogPasses, 1);
    EXPECT_EQ(d.lLogCloses, 0);
    EXPECT_EQ(m.StopDebugServiceTransfer(), 0);
    EXPECT_EQ(d.lLogCloses, 1);
    EXPECT_EQ(taskNameToId(const_cast<char*>("TskSerDbg")), TASK_ID_ERROR);
    host::vclockAdvance(static_cast<uint64_t>(3 * (sysClkRateGet() / 10)));
    EXPECT_EQ(d.lLogPasses, 1);
    EXPECT_EQ(m.StopDebugServiceTransfer(), -1);
    EXPECT_EQ(d.lLogCloses, 1);
    // A new writer can be started after a stop.
    EXPECT_EQ(m.StartDebugServiceTransfer(), 0);
  });
}

}  // namespace
