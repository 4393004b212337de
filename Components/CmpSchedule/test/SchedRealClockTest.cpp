// IEC tasks of applications made by the application builder, on the real
// clock: the code laid out in low memory as a download lays it out, known
// as IEC code, its task calls reaching the task manager through their
// cells. A 10 ms task's cycle count, the watchdog catching a cycle that
// spins in IEC code between the slots of its inputs and outputs, and a
// null write in a task.
#include <cstdlib>
#include <map>

#include "AppBuilder.h"
#include "CmpAppLifeCycle.h"
#include "SchedTestEnv.h"
#include "SysCpuHandling.h"
#include "SysExcept.h"
#include "SysTime.h"
#include "TestCM.h"
#include "kernelHost.h"
#include "lowmem.h"
#include "sysLib.h"
#include "tickLib.h"

using namespace schedtest;

namespace {

// Chosen before the test main starts the kernel.
const int s_chooseReal = setenv("TALO4_CLOCK", "real", 1);

RTS_UI32 A32(const void* p) { return static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(p)); }

void ExtTimeGetMs(void* p) { *static_cast<RTS_UI32*>(p) = SysTimeGetMs(); }
void ExtNone(void*) {}

// Test task code, run as IEC code: a cycle that keeps the processor busy
// for 9 ms of its 10, and one that counts.
volatile RTS_UI32 g_ulSpins = 0;
volatile RTS_UI32 g_ulCounts = 0;
SCHED_TEST_IEC void CodeSpin(void*) {
  RTS_UI64 t0 = NowUs();
  while (NowUs() - t0 < 9000) {
  }
  g_ulSpins = g_ulSpins + 1;
}
SCHED_TEST_IEC void CodeCount(void*) { g_ulCounts = g_ulCounts + 1; }

// A cycle that, when asked, halts as at a breakpoint: the application's
// state 3, the task in the debugger's loop until the state changes.
struct CodeParams {
  RTS_UI32 pInfo;
  RTS_UI32 pAppl;
  RTS_UI32 hTask;
  RTS_UI32 ulReserved;
};
volatile RTS_UI32 g_bHaltNow = 0;
volatile RTS_UI32 g_ulHalts = 0;
SCHED_TEST_IEC void CodeHalt(void* pv) {
  if (!g_bHaltNow) return;
  g_bHaltNow = 0;
  const CodeParams* p = static_cast<const CodeParams*>(pv);
  auto* pApp = reinterpret_cast<APPLICATION*>(static_cast<uintptr_t>(p->pAppl));
  RTS_HANDLE hTask = FromIecHandle(p->hTask);
  AppSetState(pApp, AS_DEBUG_HALT_ON_BP);
  IecTaskDebugEnter(hTask);
  while (AppGetState(pApp, nullptr) == AS_DEBUG_HALT_ON_BP) IecTaskDebugLoop(hTask);
  IecTaskDebugLeave(hTask);
  g_ulHalts = g_ulHalts + 1;
}

// A built example, loaded: areas in low memory, relocated, global init
// and the task set-up run.
class LoadedApp {
 public:
  explicit LoadedApp(const char* pszExample) {
    appbuild::AppDesc desc;
    std::string err;
    EXPECT_TRUE(appbuild::LoadDesc(appbuild::ExamplePath(pszExample), &desc, &err)) << err;
    EXPECT_TRUE(appbuild::Build(desc, {}, &m_img, &err)) << err;
    m_pTable = static_cast<RTS_UI32*>(lowmem::allocPages(4096));
    for (const appbuild::Area& a : m_img.areas) {
      size_t n = (a.size + 4095) / 4096 * 4096;
      auto* p = static_cast<RTS_UI8*>(lowmem::allocPages(n));
      memcpy(p, a.bytes.data(), a.bytes.size());
      m_base[a.index] = p;
      m_size[a.index] = n;
      m_pTable[a.index] = A32(p);
      m_pTable[10 + a.index] = A32(p) - a.link;
      if (a.type & appbuild::kAreaCode) {
        lowmem::protectExec(p, n, true);
        host::iecCodeAreaRegister(p, n);
      }
    }
    for (const appbuild::LinkedExternal& e : m_img.externals) {
      RTS_VOID_FCTPTR pf = testcm::Export(CMPID_CmpIecTask, e.desc.name.c_str());
      if (e.desc.name == "systimegetms") pf = reinterpret_cast<RTS_VOID_FCTPTR>(ExtTimeGetMs);
      if (pf == nullptr) pf = reinterpret_cast<RTS_VOID_FCTPTR>(ExtNone);
      *reinterpret_cast<RTS_UI32*>(At(e.cell)) = A32(reinterpret_cast<void*>(pf));
    }
    InTask([&] {
      RTS_UI32 block[4] = {A32(m_pTable), 0x03010000, A32(m_pTable + 10), 0};
      SysCpuCallIecFuncWithParams(Fn(A32(At(m_img.relocate))), block, 16);
      RTS_UI32 ulRetain = 0, ulNone = 0;
      SysCpuCallIecFuncWithParams(Fn(*reinterpret_cast<RTS_UI32*>(At(*m_img.globalInit))), &ulRetain, 4);
      SysCpuCallIecFuncWithParams(Fn(*reinterpret_cast<RTS_UI32*>(At(*m_img.last))), &ulNone, 4);
    });
  }
  // The tasks go before their code.
  void Unload(APPLICATION* pApp) {
    InTask([&] { IecFreeTasks(pApp); });
    for (const appbuild::Area& a : m_img.areas) {
      if (a.type & appbuild::kAreaCode) {
        host::iecCodeAreaUnregister(m_base[a.index]);
        lowmem::protectExec(m_base[a.index], m_size[a.index], false);
      }
      lowmem::freePages(m_base[a.index], m_size[a.index]);
    }
    lowmem::freePages(m_pTable, 4096);
  }
  template <class T>
  T* Sym(const std::string& name) {
    return reinterpret_cast<T*>(At(m_img.symbols.at(name)));
  }

 private:
  RTS_UI8* At(const appbuild::Ref& r) { return m_base[r.area] + r.offset; }
  static RTS_VOID_FCTPTR Fn(RTS_UI32 a) { return reinterpret_cast<RTS_VOID_FCTPTR>(static_cast<uintptr_t>(a)); }
  appbuild::Image m_img;
  std::map<int, RTS_UI8*> m_base;
  std::map<int, size_t> m_size;
  RTS_UI32* m_pTable = nullptr;
};

class BuiltApps : public SchedTest {
 protected:
  Task_Info* Info(const char* pszApp, const char* pszTask) {
    RTS_HANDLE h = RTS_INVALID_HANDLE;
    InTask([&] { h = IecTaskGetHandle(pszApp, pszTask, nullptr); });
    return h != RTS_INVALID_HANDLE ? static_cast<Task_Desc*>(h)->pInfo : nullptr;
  }
};

TEST_F(BuiltApps, ATenMillisecondTaskRunsAHundredCyclesInASecond) {
  Start("", "Counter");
  LoadedApp app("counter");
  Task_Info* pInfo = Info("Counter", "MainTask");
  ASSERT_NE(pInfo, nullptr);
  Run(100000);
  RTS_UI32 c0 = pInfo->dwCycleCount;
  RTS_UI64 t0 = NowUs();
  UINT64 ullTick0 = tick64Get();
  Run(1000000);
  RTS_UI32 c1 = pInfo->dwCycleCount;
  RTS_UI64 t1 = NowUs();
  UINT64 ullTick1 = tick64Get();
  // Never more cycles than the time that really passed holds; a loaded
  // host holds the clock off (its ticks are dropped) or makes the task miss
  // a few, which the scheduler then skips rather than catch up: at least
  // nine in ten of the cycles the delivered clock time holds.
  double expected = static_cast<double>(t1 - t0) / 10000.0;
  double delivered = static_cast<double>(ullTick1 - ullTick0) / sysClkRateGet() * 100.0;
  const std::string what = std::to_string(c1 - c0) + " cycles in " + std::to_string((t1 - t0) / 1000) +
                           " ms; clock time delivered for " + std::to_string(delivered) + " cycles";
  EXPECT_LE(static_cast<double>(c1 - c0), expected + 2.0) << what;
  EXPECT_GE(static_cast<double>(c1 - c0), delivered * 0.9) << what;
  EXPECT_GE(*app.Sym<RTS_UI32>("counter"), c1);
  EXPECT_TRUE(App().exceptions.empty());
  app.Unload(m_pApp);
}

TEST_F(BuiltApps, TheWatchdogEndsACycleThatSpinsInIecCodeBetweenItsSlots) {
  Start("", "WatchdogApp");
  LoadedApp app("watchdog");
  DownloadDone();
  Task_Info* pInfo = Info("WatchdogApp", "Guarded");
  ASSERT_NE(pInfo, nullptr);
  Run(50000);
  EXPECT_GT(pInfo->dwCycleCount, 2u);
  *app.Sym<volatile RTS_UI8>("hold") = 1;
  Run(400000);
  ASSERT_EQ(App().exceptions.size(), 1u);
  EXPECT_EQ(App().exceptions[0], static_cast<RTS_UI32>(RTSEXCPT_WATCHDOG));
  EXPECT_TRUE(pInfo->iState & TS_EXCEPTION);
  EXPECT_TRUE(LogHas("*EXCEPTION* <exception>Watchdog</exception> <app>WatchdogApp</app> <task>Guarded</task>"));
  EXPECT_GE(pInfo->tCycleTime, 100000u) << "the overrun counts as the cycle's time";
  *app.Sym<volatile RTS_UI8>("hold") = 0;
  app.Unload(m_pApp);
}

TEST_F(BuiltApps, ANullWriteInATaskStopsItsApplicationAndTheProcessGoesOn) {
  Start("", "FaultApp");
  LoadedApp app("fault");
  Task_Info* pInfo = Info("FaultApp", "Faulty");
  ASSERT_NE(pInfo, nullptr);
  Run(200000);
  ASSERT_EQ(App().exceptions.size(), 1u);
  EXPECT_EQ(App().exceptions[0], static_cast<RTS_UI32>(RTSEXCPT_ACCESS_VIOLATION));
  EXPECT_TRUE(LogHas("*EXCEPTION* <exception>AccessViolation</exception> <app>FaultApp</app> <task>Faulty</task>"));
  EXPECT_EQ(pInfo->dwCycleCount, 2u) << "the third cycle faulted";
  app.Unload(m_pApp);
}

TEST_F(BuiltApps, StoppedForThreeHundredMillisecondsTheCounterCountsAgainAfterTheStart) {
  Start("[CmpIecTask]\nSimple_Cycle=1\n", "Counter");
  LoadedApp app("counter");
  Task_Info* pInfo = Info("Counter", "MainTask");
  ASSERT_NE(pInfo, nullptr);
  Run(100000);
  volatile RTS_UI32* pCounter = app.Sym<volatile RTS_UI32>("counter");
  ASSERT_GT(*pCounter, 0u);
  InTask([&] { EXPECT_EQ(ERR_OK, AppStopApplication(m_pApp, -2, APP_STOP_REASON_REQUEST)); });
  RTS_UI32 ulStopped = *pCounter;
  Run(300000);
  EXPECT_EQ(*pCounter, ulStopped);
  InTask([&] { EXPECT_EQ(ERR_OK, AppStartApplication(m_pApp)); });
  Run(200000);
  EXPECT_GE(*pCounter, ulStopped + 5) << "a 10 ms task, 200 ms in state run";
  app.Unload(m_pApp);
}

class RealClockTasks : public SchedTest {
 protected:
  void SetUp() override {
    g_ulSpins = 0;
    g_ulCounts = 0;
    g_bHaltNow = 0;
    g_ulHalts = 0;
  }
};

TEST_F(RealClockTasks, WhileOneTaskIsHaltedTheApplicationsOtherTasksSkipTheirCode) {
  Start();
  static TestTask a, b;
  InitTask(&a, "Halter", CodeHalt, TaskCyclic, 10000, 1);
  InitTask(&b, "Counter", CodeCount, TaskCyclic, 10000, 2);
  Setup({&a, &b});
  Run(100000);
  ASSERT_GT(g_ulCounts, 3u);
  g_bHaltNow = 1;
  for (int i = 0; i < 100 && m_pApp->ulState != AS_DEBUG_HALT_ON_BP; i++) Run(10000);
  ASSERT_EQ(m_pApp->ulState, static_cast<RTS_UI32>(AS_DEBUG_HALT_ON_BP));
  Run(20000);  // a cycle of the other task that began before the halt ends
  RTS_UI32 ulCounts = g_ulCounts;
  RTS_UI32 ulCycles = b.info.dwCycleCount;
  Run(500000);
  EXPECT_EQ(g_ulCounts, ulCounts) << "the second task ran its code during the halt";
  EXPECT_EQ(b.info.dwCycleCount, ulCycles) << "a skipped cycle is no cycle";
  EXPECT_EQ(g_ulHalts, 0u);
  InTask([&] { AppSetState(m_pApp, AS_RUN); });
  Run(200000);
  EXPECT_EQ(g_ulHalts, 1u) << "the halted task went on";
  EXPECT_GE(g_ulCounts, ulCounts + 5) << "a 10 ms task, 200 ms in state run again";
  EXPECT_TRUE(App().exceptions.empty());
}

TEST_F(RealClockTasks, AProcessorKeptBusyStopsEveryApplicationWithinTwoSeconds) {
  Start("[CmpSchedule]\nProcessorLoad.Maximum=50\nProcessorLoad.Interval=200\n");
  static TestTask t;
  InitTask(&t, "Spin", CodeSpin, TaskCyclic, 10000);
  Setup({&t});
  RTS_UI64 t0 = NowUs();
  while (App().exceptions.empty() && NowUs() - t0 < 2000000) Run(20000);
  ASSERT_EQ(App().exceptions.size(), 1u) << "load measured: " << SchedGetProcessorLoad(nullptr);
  EXPECT_EQ(App().exceptions[0], static_cast<RTS_UI32>(RTSEXCPT_PROCESSORLOAD_WATCHDOG));
  EXPECT_TRUE(LogHas("*EXCEPTION* <exception>ProcessorLoadWatchdog</exception> <app>all applications</app> "
                     "<task>all tasks</task>"));
  EXPECT_TRUE(t.info.iState & TS_EXCEPTION);
  RTS_UI32 ulSpins = g_ulSpins;
  Run(100000);
  EXPECT_LE(g_ulSpins, ulSpins + 1) << "the task stays stopped";
}

}  // namespace
