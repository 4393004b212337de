// The motion cycle on the virtual clock at 4000 Hz with the Sercos III
// double: the order of each cycle, the time base and time-outs per cycle
// time, the conversions, the load supervision and the missed cycle.
#include "Rtp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "CmpOrimBase.h"
#include "CmpOrimRtp.h"
#include "CmpOrimTestDoubles.h"
#include "CmpOrimTolbus.h"
#include "Diag.h"
#include "DiagTestDoubles.h"
#include "IoMgrTestEnv.h"
#include "Kel7Parameter.h"
#include "Kel7ParameterNeighbours.h"
#include "kernelCore.h"
#include "RtpEventCallback.h"
#include "ObjVerwObjektContr.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "QuorvaneStart.h"
#include "DiagNeighbours.h"
#include "Sercos3Double.h"
#include "TestCM.h"
#include "TimeDiff.h"
#include "TimeMs.h"
#include "LogGeb.h"
#include "LogGebContr.h"
#include "SumEnc.h"
#include "SumEncContr.h"
#include "SumEncIn.h"
#include "SumEncInContr.h"
#include "SumMEnc.h"
#include "SumMEncContr.h"
#include "SumMEncIn.h"
#include "SumMEncInContr.h"
#include "ScriptedEncTerminal.h"
#include "VirtGeb.h"
#include "VirtGebContr.h"
#include "intLib.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "tickLib.h"
#include "tscLib.h"

namespace {

// What the subscribers saw, in order: event ids, and the double's calls
// merged in by tick.
std::vector<RTS_UI32> g_seen;
// The first virtual encoder's word as the physical-encoder step saw it.
std::vector<int32_t> g_wordAtPEnc;
// A word the axis step moves on by 1000 each cycle, as an axis's does.
int32_t g_lAxisWord = 0;
// µs a subscriber of RTDataWriteCycle keeps the task busy: every cycle,
// and once in the next cycle.
volatile uint32_t g_ulBusyUs = 0;
std::atomic<uint32_t> g_ulBusyOnceUs{0};
// ns the host holds talo4 back in each busy pass, as the layer counts it,
// and wakes the clock thread late.
std::atomic<int64_t> g_llHostHoldNs{0};
std::atomic<int64_t> g_llClockWokeLateNs{0};

// At each cycle's measuring-input step: the cycle's start stamp and the
// time-stamp counter then.
struct S_StartStamp {
  uint32_t ulStamp, ulNow;
};
std::vector<S_StartStamp> g_vStartStamps;

void Busy(uint32_t ulUs) {
  const uint32_t ulClocks = static_cast<uint32_t>(static_cast<uint64_t>(ulUs) * sysTimestampFreq() / 1000000);
  const uint32_t ulStart = pentiumTscGet32();
  while (pentiumTscGet32() - ulStart < ulClocks) {
    }
}

struct Subscriber final : public RtpEventCallback {
  void IEventCallback(EventParam* p) override {
    const int lKey = intLock();
    g_seen.push_back(p->ulEvent);
    if (p->ulEvent == EVT_CmpOrimRtp_PEncCycle && g_pVirtGebVelocity[0] != nullptr)
      g_wordAtPEnc.push_back(*g_pVirtGebVelocity[0]);
    if (p->ulEvent == EVT_CmpOrimRtp_AxisCycle) g_lAxisWord += 1000;
    if (p->ulEvent == EVT_CmpOrimRtp_IOMInCycle)
      g_vStartStamps.push_back({g_ulRtpTSCStartOfRealTimeCycle, pentiumTscGet32()});
    intUnlock(lKey);
    if (p->ulEvent == EVT_CmpOrimRtp_RTDataWriteCycle && g_ulBusyUs != 0) {
      Busy(g_ulBusyUs);
      if (g_llHostHoldNs.load() != 0) kern::clockHostLateNs(g_llHostHoldNs.load());
      if (g_llClockWokeLateNs.load() != 0) kern::clockWokeLateNs(g_llClockWokeLateNs.load());
    }
    if (p->ulEvent == EVT_CmpOrimRtp_RTDataWriteCycle && g_ulBusyOnceUs.load() != 0) Busy(g_ulBusyOnceUs.exchange(0));
  }
};
Subscriber g_subscriber;

// The registry's cycle time is read only through its existence.
alignas(CL_ObjVerwObjektContr) char g_acRegistry[sizeof(CL_ObjVerwObjektContr)];

// The diagnosis messages queued since its construction.
struct DiagRecorder {
  struct Msg {
    int lCode;
    std::string sText;
  };
  DiagRecorder() { diagtest::TakeMessages(); }
  std::vector<Msg> Messages() {
    for (const S_DiagMessage& st : diagtest::TakeMessages()) m_v.push_back({st.lCode, st.acText});
    return m_v;
  }
  std::vector<Msg> m_v;
};

struct Bench {
  Bench() {
    iotest::SetExtraComponents({CmpOrimRtp__Entry});
    iotest::Start();
    iotest::InTask([] {
      testcm::CallHook(CH_INIT_COMM);
      sysClkRateSet(4000);
      static IoConfigConnector s_connector{};
      s_pCCmpOrimRtp->IIoDrvUpdateConfiguration(&s_connector, 1);
#define SUBSCRIBE_(Name, id, kind, wait) \
  if ((id) != EVT_CmpOrimRtp_TraceSystemMotionTask) ICmpOrimRtp::IRegister##Name##Callback(&g_subscriber, nullptr);
      CMPORIMRTP_EVENTS(SUBSCRIBE_)
#undef SUBSCRIBE_
      // The motion trace's own callback samples; this one sees the post.
      s_pCCmpOrimRtp = nullptr;
      ICmpOrimRtp::IRegisterTraceSystemMotionTaskCallback(&g_subscriber, nullptr);
      new CL_DiagPropertiesContr();
      CL_Diag::Create();
      s_pDouble = new Sercos3Double(1);
      s_pDouble->SetPhase(4);
      s_pRtp = RtpBootCreate();
    });
  }
  static inline Sercos3Double* s_pDouble = nullptr;
  static inline CL_Rtp* s_pRtp = nullptr;
};

Bench& TheBench() {
  static Bench s_bench;
  return s_bench;
}

class RtpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TheBench();
    m_pDouble = Bench::s_pDouble;
    m_pRtp = Bench::s_pRtp;
    SetHwType(GLOBAL_HW_TYPE_0);
    g_ulBusyUs = 0;
    g_llHostHoldNs = 0;
    g_llClockWokeLateNs = 0;
    g_ulKel7TestSwitch = 0;
    m_pDouble->SetPhase(4);
    m_pDouble->SetCycleEndUs(0);
    m_pDouble->Drop(0);
  }
  // Init at that cycle time, then a settling cycle; records cleared.
  int Init(int lCycleMs) {
    m_pDouble->SetCycleMs(lCycleMs);
    CL_ObjVerwObjektContr::s_lSercosCycleTime = lCycleMs;
    int r = 0;
    iotest::InTask([&] {
      g_pObjVerwObjektContr = reinterpret_cast<CL_ObjVerwObjektContr*>(g_acRegistry);
      r = m_pRtp->Init();
      g_pObjVerwObjektContr = nullptr;
    });
    Advance(4 * m_pDouble->CycleTicks());
    m_pRtp->ResetDiag();
    Clear();
    return r;
  }
  static void Advance(int lTicks) { host::vclockAdvance(static_cast<uint64_t>(lTicks)); }
  void Clear() {
    const int lKey = intLock();
    g_seen.clear();
    intUnlock(lKey);
    m_pDouble->ClearCalls();
  }
  static std::vector<RTS_UI32> Seen() {
    const int lKey = intLock();
    std::vector<RTS_UI32> v = g_seen;
    intUnlock(lKey);
    return v;
  }
  static size_t Count(RTS_UI32 ulEvent) {
    size_t n = 0;
    for (RTS_UI32 ul : Seen()) n += ul == ulEvent ? 1 : 0;
    return n;
  }
  size_t CountCalls(const char* pcName) {
    size_t n = 0;
    for (const auto& c : m_pDouble->Calls()) n += c.name == pcName ? 1 : 0;
    return n;
  }
  Sercos3Double* m_pDouble = nullptr;
  CL_Rtp* m_pRtp = nullptr;
};

TEST_F(RtpTest, EachCyclePostsTheStepsInOrder) {
  ASSERT_EQ(0, Init(1));
  Advance(4 * 3);
  const std::vector<RTS_UI32> kCycle = {
      EVT_CmpOrimRtp_SyncCycle,  EVT_CmpOrimRtp_RTDataReadCycle,   EVT_CmpOrimRtp_WaitOnRealtimeDataReceiviedCycle,
      EVT_CmpOrimRtp_VerifyRealtimeDataCycle, EVT_CmpOrimRtp_PEncCycle,  EVT_CmpOrimRtp_IncInCycle,
      EVT_CmpOrimRtp_IncOutCycle, EVT_CmpOrimRtp_AxisCycle, EVT_CmpOrimRtp_IecAxisCycle,
      EVT_CmpOrimRtp_RTDataWriteCycle, EVT_CmpOrimRtp_IOMInCycle, EVT_CmpOrimRtp_TraceSystemMotionTask};
  const std::vector<RTS_UI32> v = Seen();
  ASSERT_EQ(3 * kCycle.size(), v.size());
  for (size_t i = 0; i < v.size(); i++) EXPECT_EQ(kCycle[i % kCycle.size()], v[i]) << i;
  // The master's calls: the wait, the end and the write check with the
  // interrupt count of the cycle's start.
  const auto calls = m_pDouble->Calls();
  ASSERT_EQ(9u, calls.size());
  for (size_t i = 0; i < calls.size(); i++)
    EXPECT_EQ((std::vector<std::string>{"CycleSync", "CycleEnd", "CycleWriteCheck"})[i % 3], calls[i].name);
  EXPECT_EQ(calls[0].tick + 4, calls[3].tick);
  EXPECT_EQ(calls[2].arg + 1, calls[5].arg);
  EXPECT_EQ(calls[5].arg + 1, calls[8].arg);
}

// The virtual encoders step before the physical encoders' event: its
// subscribers read the word of the same cycle.
TEST_F(RtpTest, VirtualEncodersStepBeforeTheEncoderEvents) {
  ASSERT_EQ(0, Init(1));
  CL_VirtGebContr* pContr = nullptr;
  iotest::InTask([&] {
    pContr = new CL_VirtGebContr(1);
    pContr->Init();
    double d = 360.0;
    g_pVirtGeb[0]->SchreibPar(3, &d);
  });
  Advance(4 * 3);
  std::vector<int32_t> v;
  iotest::InTask([&] {
    const int lKey = intLock();
    v = g_wordAtPEnc;
    g_wordAtPEnc.clear();
    intUnlock(lKey);
    delete pContr;
  });
  ASSERT_EQ(3u, v.size());
  EXPECT_EQ((std::vector<int32_t>{372, 744, 1116}), v);
}

TEST_F(RtpTest, ADeviceComponentOnTheBaseTakesPartInEachCycle) {
  using namespace orimtest;
  ASSERT_EQ(0, Init(1));
  DeviceCmp::ModuleType() = 0;
  // The hook may wait on the layer's clock: time must move while it runs.
  iotest::TickerStart();
  iotest::InTask([] {
    auto* pEvt = testcm::Get<ICmpEventMgr>(CLASSID_CCmpEventMgr, ITFID_ICmpEventMgr);
    CL_CmpOrimBase::HookFunction(DeviceCreateInstance, DeviceCmp::ClassId(), 0, nullptr, pEvt, DeviceCmp::ClassId(),
                                 CH_INIT_COMM, 0, 0, RTP_CYCLE_CONFIG_AXIS_RTREAD_RTWRITE);
  });
  iotest::TickerStop();
  ASSERT_EQ(1u, Wrappers().size());
  DeviceObj* pObj = Wrappers()[0]->ObjectOf();
  ASSERT_NE(nullptr, pObj);
  Advance(4);
  pObj->m_vCalls.clear();
  Advance(4 * 2);
  EXPECT_EQ((std::vector<std::string>{"RTDataReadCycle", "Cycle", "RTDataWriteCycle", "RTDataReadCycle", "Cycle",
                                      "RTDataWriteCycle"}),
            pObj->m_vCalls);
}

// The encoder terminal's component on its connector: in every cycle,
// after the cyclic read, its terminal waits for its telegram and then
// verifies it.
TEST_F(RtpTest, AnEncoderTerminalWaitsThenVerifiesAfterTheCyclicReadInEachCycle) {
  using namespace orimtest;
  ASSERT_EQ(0, Init(1));
  // The terminal and its connectors stay for the later tests' cycles,
  // which still reach its instance.
  static Config s_cfg;
  static ScriptedEncTerminal* s_pTerminal = nullptr;
  ASSERT_EQ(nullptr, s_pTerminal);
  s_cfg.Add(0xC072, s_cfg.Add(0x8072, -1, 0));
  auto pDrv = std::make_unique<DrvDouble>();
  pDrv->m_pConfig = &s_cfg;
  CL_CmpOrimTolbusNeighbours::m_pfnNewTolbusVQ5Enc1 = [](S_LogicalAddress st) -> CL_Kel7ObjMitPar* {
    s_pTerminal = new ScriptedEncTerminal(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(st));
    return s_pTerminal;
  };
  INIT_STRUCT s{};
  s.pfCMRegisterClass = [](CMPID, CLASSID) { return reinterpret_cast<RTS_HANDLE>(1); };
  s.pfCMCreateInstance = testcm::CreateInstance;
  ASSERT_EQ(ERR_OK, CmpOrimTolbusVQ5Enc1__Entry(&s));
  ASSERT_EQ(ERR_OK, s.pfImportFunctions());
  iotest::TickerStart();
  iotest::InTask([&] { s.pfHookFunction(CH_INIT_COMM, 0, 0); });
  iotest::TickerStop();
  CL_CmpOrimTolbusNeighbours::m_pfnNewTolbusVQ5Enc1 = nullptr;
  pDrv.reset();
  ASSERT_NE(nullptr, s_pTerminal);
  Advance(4);
  Clear();
  iotest::InTask([&] { s_pTerminal->m_calls.clear(); });
  Advance(4 * 2);
  std::vector<std::string> vSteps;
  iotest::InTask([&] {
    for (const ScriptedEncTerminal::Call& c : s_pTerminal->m_calls) vSteps.push_back(c.what);
  });
  EXPECT_EQ((std::vector<std::string>{"WaitOnRealtimeDataReceivied", "VerifyRealtimeData",
                                      "WaitOnRealtimeDataReceivied", "VerifyRealtimeData"}),
            vSteps);
  // The cycle posts both steps after the cyclic read.
  const std::vector<RTS_UI32> v = Seen();
  const auto itRead = std::find(v.begin(), v.end(), EVT_CmpOrimRtp_RTDataReadCycle);
  const auto itWait = std::find(v.begin(), v.end(), EVT_CmpOrimRtp_WaitOnRealtimeDataReceiviedCycle);
  const auto itVerify = std::find(v.begin(), v.end(), EVT_CmpOrimRtp_VerifyRealtimeDataCycle);
  EXPECT_TRUE(itRead < itWait && itWait < itVerify && itVerify != v.end());
}

TEST_F(RtpTest, CycleTimeSetsTheWaitTheTimeBaseAndTheTimeOut) {
  struct Case {
    int lCycleMs, lTicks, lTimeOut;
  };
  for (const Case& c : {Case{1, 4, 8}, Case{2, 8, 16}, Case{4, 16, 32}}) {
    ASSERT_EQ(0, Init(c.lCycleMs));
    EXPECT_EQ(c.lTimeOut, m_pRtp->m_lTimeOut);
    const int64_t dlBefore = m_pRtp->GibZeitInMs();
    Advance(5 * c.lTicks);
    EXPECT_EQ(5u, Count(EVT_CmpOrimRtp_SyncCycle)) << c.lCycleMs;
    EXPECT_EQ(dlBefore + 5 * c.lCycleMs, m_pRtp->GibZeitInMs()) << c.lCycleMs;
    const auto calls = m_pDouble->Calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0].tick + static_cast<uint64_t>(c.lTicks), calls[3].tick) << c.lCycleMs;
    EXPECT_EQ(5 / c.lCycleMs, m_pRtp->ConvClockToProz(0));
  }
  Init(1);
}

TEST_F(RtpTest, ConversionsAtOneMillisecond) {
  Init(1);
  const double dClocksOf09Ms = 900000.0 / m_pRtp->GibZeitProClock();
  EXPECT_NEAR(dClocksOf09Ms, m_pRtp->ConvProzToClock(95), 1.0);
  EXPECT_EQ(static_cast<uint32_t>(m_pRtp->ConvProzToClock(95)), m_pRtp->m_ulMaxClockTicks);
}

TEST_F(RtpTest, FiveOverlongCyclesInPhase4ReportTheLoadAndSkipTheMotionSteps) {
  Init(1);
  DiagRecorder diag;
  // Four overlong, then a normal one: nothing.
  g_ulBusyUs = 950;
  Advance(4 * 4);
  g_ulBusyUs = 0;
  Advance(4 * 2);
  EXPECT_EQ(0, m_pRtp->m_bCycleLoadUeberschreitungAnz);
  EXPECT_FALSE(m_pRtp->m_bCycleLoadUeberschreitung);
  g_ulBusyUs = 950;
  Advance(4 * 6);
  g_ulBusyUs = 0;
  // The last busy cycle ends first.
  Advance(4 * 2);
  EXPECT_TRUE(m_pRtp->m_bCycleLoadUeberschreitung);
  // The reporting pass is kept: its own work, no hold of the host's.
  EXPECT_NEAR(950.0, static_cast<double>(m_pRtp->m_ulOverloadPassUs), 50.0);
  EXPECT_EQ(0u, m_pRtp->m_ulOverloadPassHeldUs);
  Clear();
  Advance(4 * 2);
  EXPECT_EQ(0u, Count(EVT_CmpOrimRtp_RTDataReadCycle));
  EXPECT_EQ(0u, Count(EVT_CmpOrimRtp_AxisCycle));
  EXPECT_EQ(2u, Count(EVT_CmpOrimRtp_SyncCycle));
  EXPECT_EQ(2u, Count(EVT_CmpOrimRtp_RTDataWriteCycle));
  EXPECT_EQ(2u, Count(EVT_CmpOrimRtp_IOMInCycle));
  EXPECT_EQ(2u, Count(EVT_CmpOrimRtp_TraceSystemMotionTask));
  iotest::InTask([&] { m_pRtp->ResetDiag(); });
  Clear();
  Advance(4 * 2);
  EXPECT_EQ(2u, Count(EVT_CmpOrimRtp_AxisCycle));
  const auto msgs = diag.Messages();
  ASSERT_EQ(1u, msgs.size());
  EXPECT_EQ(216, msgs[0].lCode);
  EXPECT_EQ(0u, msgs[0].sText.find("Load = ")) << msgs[0].sText;
  EXPECT_EQ('%', msgs[0].sText.back());
}

// On the board nothing but the controller takes the processor; here the
// host may hold a pass back. Such passes tell nothing of the cycle's own
// load: they neither stop the motion steps nor end a row of talo4's own.
TEST_F(RtpTest, OverlongPassesTheHostHeldBackAreNoLoad) {
  Init(1);
  DiagRecorder diag;
  const int64_t llTickNs = 1000000000ll / sysClkRateGet();
  g_llHostHoldNs = 3 * llTickNs;
  g_ulBusyUs = 950;
  Advance(4 * 12);
  EXPECT_FALSE(m_pRtp->m_bCycleLoadUeberschreitung);
  EXPECT_GE(m_pRtp->m_ullPassesHostHeld, 10u);
  EXPECT_TRUE(diag.Messages().empty());
  // Three of talo4's own, two the host held, two of its own: the row of
  // five goes on over the host's.
  g_llHostHoldNs = 0;
  Advance(4 * 3);
  g_llHostHoldNs = 3 * llTickNs;
  Advance(4 * 2);
  g_llHostHoldNs = 0;
  Advance(4 * 3);
  g_ulBusyUs = 0;
  Advance(4 * 2);
  EXPECT_TRUE(m_pRtp->m_bCycleLoadUeberschreitung);
  const auto msgs = diag.Messages();
  ASSERT_EQ(1u, msgs.size());
  EXPECT_EQ(216, msgs[0].lCode);
  iotest::InTask([&] { m_pRtp->ResetDiag(); });
}

// A write after its bus cycle is the host's where the host held talo4's
// tasks back, since the pass before began, for as long as the write came
// late (here less than a tick, which the late ticks do not show); talo4's
// own where no hold came in the passes after either.
TEST_F(RtpTest, ALateWriteIsTheHostsWhereTheHostHeldTalo4BackAsLong) {
  Init(1);
  struct Case {
    const char* pcName;
    int64_t llHoldNs;
    CL_Rtp::E_Whose eWhose;
  };
  for (const Case& c : {Case{"held 220 us, 200 us late", 220000, CL_Rtp::kHost},
                        Case{"held 150 us, 200 us late", 150000, CL_Rtp::kOwn},
                        Case{"not held", 0, CL_Rtp::kOwn}}) {
    SCOPED_TRACE(c.pcName);
    iotest::InTask([&] { m_pRtp->m_eLateWriteWhose = CL_Rtp::kNone; });
    g_llHostHoldNs = c.llHoldNs;
    g_ulBusyUs = 1;
    m_pDouble->SetWriteReserve(-200);
    Advance(4);
    g_llHostHoldNs = 0;
    g_ulBusyUs = 0;
    m_pDouble->SetWriteReserve(0);
    Advance(4 * 12);
    EXPECT_EQ(c.eWhose, m_pRtp->m_eLateWriteWhose);
  }
}

TEST_F(RtpTest, OverlongCyclesOutsidePhase4AreNotCounted) {
  Init(1);
  DiagRecorder diag;
  m_pDouble->SetPhase(2);
  g_ulBusyUs = 950;
  Advance(4 * 7);
  g_ulBusyUs = 0;
  Advance(4);
  EXPECT_FALSE(m_pRtp->m_bCycleLoadUeberschreitung);
  EXPECT_TRUE(diag.Messages().empty());
}

TEST_F(RtpTest, TheWaitOfTheBusCycleEndIsNoLoad) {
  Init(1);
  m_pDouble->SetCycleEndUs(800);
  g_ulBusyUs = 300;
  Advance(4 * 8);
  g_ulBusyUs = 0;
  m_pDouble->SetCycleEndUs(0);
  Advance(4 * 2);
  EXPECT_FALSE(m_pRtp->m_bCycleLoadUeberschreitung);
}

TEST_F(RtpTest, AMissedCycleInPhase3IsReportedOnce) {
  Init(1);
  DiagRecorder diag;
  m_pDouble->SetPhase(3);
  m_pDouble->Drop(1);
  Advance(4 * 4);
  EXPECT_TRUE(diag.Messages().empty());
  m_pDouble->Drop(2);
  Advance(4 * 6);
  m_pDouble->Drop(2);
  Advance(4 * 6);
  auto msgs = diag.Messages();
  ASSERT_EQ(1u, msgs.size());
  EXPECT_EQ(215, msgs[0].lCode);
  // The bus dropped the cycles, the clock thread kept time: not the host's.
  EXPECT_EQ(CL_Rtp::kOwn, m_pRtp->m_eMissedWhose);
  // Phase 2, or the test switch: none.
  iotest::InTask([&] { m_pRtp->ResetDiag(); });
  m_pDouble->SetPhase(2);
  m_pDouble->Drop(2);
  Advance(4 * 6);
  m_pDouble->SetPhase(4);
  g_ulKel7TestSwitch = 0x4;
  m_pDouble->Drop(2);
  Advance(4 * 6);
  EXPECT_EQ(1u, diag.Messages().size());
}

// The master's own flag decides, not its phase: the run-up expects
// cycles from the end of its change to phase 3 until the next phase 0.
TEST_F(RtpTest, AMissedCycleCountsOnlyWhileTheMasterExpectsOne) {
  Init(1);
  DiagRecorder diag;
  m_pDouble->SetPhase(4);
  m_pDouble->m_master.m_bCycleExpected = false;
  m_pDouble->Drop(2);
  Advance(4 * 6);
  EXPECT_TRUE(diag.Messages().empty());
  m_pDouble->SetPhase(2);
  m_pDouble->m_master.m_bCycleExpected = true;
  m_pDouble->Drop(2);
  Advance(4 * 6);
  auto msgs = diag.Messages();
  ASSERT_EQ(1u, msgs.size());
  EXPECT_EQ(215, msgs[0].lCode);
}

TEST_F(RtpTest, StageSemaphoresOnlyWhenEnabledAndNoSyncWithoutMaster) {
  Init(1);
  static volatile int s_lReleased = 0;
  s_lReleased = 0;
  static SEM_ID s_sem = m_pRtp->m_pSemStage[3];
  taskSpawn("tStage", 50, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[] {
              while (semTake(s_sem, WAIT_FOREVER) == OK) s_lReleased = s_lReleased + 1;
            }));
  Advance(4 * 3);
  EXPECT_EQ(0, s_lReleased);
  TestRtpFastSemEnable(1);
  Advance(4 * 3);
  TestRtpFastSemEnable(0);
  EXPECT_EQ(3, s_lReleased);
  int lSync = 0;
  iotest::InTask([&] { lSync = semTake(m_pRtp->m_pSemSync, NO_WAIT) == OK ? 1 : 0; });
  EXPECT_EQ(0, lSync);
}

TEST_F(RtpTest, CycleLoadReadsTheLastCyclesLoad) {
  Init(1);
  m_pRtp->m_ulClockDiff = static_cast<uint32_t>(500000.0 / m_pRtp->GibZeitProClock());
  int32_t l = 0;
  m_pRtp->m_pParCycleLoad->LesePar(&l);
  EXPECT_EQ(55, l);
}

// Time stamps of "now" (message log entries, traces) follow the cycle's
// millisecond clock while the cycle object exists.
TEST_F(RtpTest, TimeStampsFollowTheCyclesMillisecondClock) {
  Init(1);
  Advance(10 * m_pDouble->CycleTicks());
  const int64_t dlNow = m_pRtp->GibZeitInMs();
  EXPECT_GT(dlNow, 0);
  EXPECT_EQ(static_cast<uint64_t>(dlNow), CL_TimeMs().m_udlTimeMs);
}

// The touch probes judge a capture's instant against the stamp of the
// cycle's start: the time-stamp counter's low 32 bits then, a cycle's
// clocks after the previous one's and before the cycle's later steps.
TEST_F(RtpTest, EachCycleStampsItsStartWithTheTimeStampCounter) {
  Init(1);
  g_vStartStamps.clear();
  Advance(3 * m_pDouble->CycleTicks());
  std::vector<S_StartStamp> v;
  iotest::InTask([&] {
    const int lKey = intLock();
    v = g_vStartStamps;
    intUnlock(lKey);
  });
  ASSERT_GE(v.size(), 3u);
  const uint64_t ullCycleClocks = static_cast<uint64_t>(sysTimestampFreq()) / 1000;
  for (size_t i = 0; i < v.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_NE(0u, v[i].ulStamp);
    EXPECT_LE(v[i].ulNow - v[i].ulStamp, ullCycleClocks) << "the stamp of this cycle's start";
    if (i > 0) { EXPECT_NEAR(static_cast<double>(ullCycleClocks), static_cast<double>(v[i].ulStamp - v[i - 1].ulStamp),
                           ullCycleClocks * 0.1);
    }
  }
}

// A pass that comes late (its bus cycle's signal lost, the wait timed out
// after two cycles) still counts every cycle that passed: the millisecond
// clock keeps the pace of the clock, at each cycle time.
TEST_F(RtpTest, ALatePassStillCountsTheCyclesThatPassed) {
  for (int lCycleMs : {1, 2}) {
    Init(lCycleMs);
    const int lTicks = m_pDouble->CycleTicks();
    const int64_t dlBefore = m_pRtp->GibZeitInMs();
    m_pDouble->Drop(3);
    Advance(20 * lTicks);
    EXPECT_LT(Count(EVT_CmpOrimRtp_SyncCycle), 20u) << "passes were late";
    EXPECT_EQ(dlBefore + 20 * lCycleMs, m_pRtp->GibZeitInMs()) << lCycleMs;
  }
  Init(1);
}

// The controller's timers read the cycle object the boot made: Timer1 in
// ms and Timer10 in 10 ms from its clock, FastTimer in us from the time
// stamp counter at the cycle object's nanoseconds per count.
// The cycle interrupt's wait hands out every cycle its source signalled,
// one per wait, however many came while the task was away; beyond the
// cycles a late task may still catch up, the oldest are lost and counted.
TEST(RtpCycleWait, EveryCycleSignalledIsHandedOutOnce) {
  struct Case {
    uint32_t ulSignalled, ulHanded, ulLost;
  };
  const uint32_t kMax = CL_Sercos3Interrupt::MaxCyclesBehind();
  for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{3, 3, 0}, Case{kMax, kMax, 0}, Case{kMax + 4, kMax, 4}}) {
    SCOPED_TRACE(c.ulSignalled);
    iotest::InTask([&] {
      CL_Sercos3Interrupt* pSaved = g_pSercos3Interrupt;
      {
        CL_Sercos3Interrupt i;
        EXPECT_FALSE(i.WaitEndOfCycle(NO_WAIT));  // the first wait starts the count
        for (uint32_t n = 0; n < c.ulSignalled; n++) i.SignalEndOfCycle();
        uint32_t ulHanded = 0, ulLate = 0;
        while (i.WaitEndOfCycle(NO_WAIT)) {
          ulHanded++;
          ulLate += i.m_bLateCycle ? 1 : 0;
        }
        EXPECT_EQ(c.ulHanded, ulHanded);
        EXPECT_EQ(c.ulHanded, ulLate);
        EXPECT_EQ(c.ulLost, i.m_ulLostCycles);
        // A wake-up whose cycle was handed out already ends no wait.
        semGive(i.m_pEndOfCycleSemaphore);
        EXPECT_FALSE(i.WaitEndOfCycle(NO_WAIT));
      }
      g_pSercos3Interrupt = pSaved;
    });
  }
}

// A pass that keeps the task past the next cycles: the task runs every
// cycle the bus signalled meanwhile, at once after it, and counts them as
// late; too far behind, the oldest are lost and counted.
TEST_F(RtpTest, ALateTaskRunsEveryCycleAndCountsWhatItLost) {
  struct Case {
    uint32_t ulBusyUs;
    uint64_t ullLostMin, ullLostMax;
    size_t nMessages;
    int lPhase;
  };
  const uint32_t kMax = CL_Sercos3Interrupt::MaxCyclesBehind();
  // A few late cycles are jitter; a row of them is reported in phase 4 only
  // (during the run-up's changes of phase it is counted alone).
  for (const Case& c : {Case{2500, 0, 0, 0, 4}, Case{(kMax + 4) * 1000 + 500, 4, 5, 1, 4},
                        Case{(kMax + 4) * 1000 + 500, 4, 5, 0, 3}}) {
    SCOPED_TRACE(std::to_string(c.ulBusyUs) + " us in phase " + std::to_string(c.lPhase));
    Init(1);
    m_pDouble->SetPhase(c.lPhase);
    DiagRecorder diag;
    CL_Sercos3Interrupt* pInt = m_pDouble->m_pInterrupt;
    ASSERT_TRUE(pInt->m_bUseSystemTickCycleSemaphore);
    const uint32_t ulSignalled = pInt->m_ulTickCycles;
    const uint64_t ullRun = m_pRtp->m_ullCyclesRun, ullLate = m_pRtp->m_ullCyclesLate,
                   ullLost = m_pRtp->m_ullCyclesLost;
    const int lCycles = static_cast<int>(c.ulBusyUs / 1000 + 30);
    g_ulBusyOnceUs = c.ulBusyUs;
    Advance(4 * lCycles);
    EXPECT_EQ(0u, g_ulBusyOnceUs.load());
    const uint64_t ullSignalled = pInt->m_ulTickCycles - ulSignalled;
    const uint64_t ullLostNow = m_pRtp->m_ullCyclesLost - ullLost;
    EXPECT_EQ(static_cast<uint64_t>(lCycles), ullSignalled);
    // Every cycle signalled ran or was counted as lost.
    EXPECT_EQ(ullSignalled, m_pRtp->m_ullCyclesRun - ullRun + ullLostNow);
    EXPECT_EQ(ullSignalled - ullLostNow, Count(EVT_CmpOrimRtp_SyncCycle));
    EXPECT_GE(ullLostNow, c.ullLostMin);
    EXPECT_LE(ullLostNow, c.ullLostMax);
    EXPECT_GE(m_pRtp->m_ullCyclesLate - ullLate, std::min<uint64_t>(c.ulBusyUs / 1000, kMax));
    const auto msgs = diag.Messages();
    ASSERT_EQ(c.nMessages, msgs.size());
    if (c.nMessages == 0) continue;
    EXPECT_EQ(215, msgs[0].lCode);
    EXPECT_EQ(0u, msgs[0].sText.find("late ")) << msgs[0].sText;
    // The clock thread kept time: the row was talo4's own.
    EXPECT_EQ(CL_Rtp::kOwn, m_pRtp->m_eLateRowWhose);
    // Once until acknowledged, then again.
    g_ulBusyOnceUs = c.ulBusyUs;
    Advance(4 * lCycles);
    EXPECT_EQ(1u, diag.Messages().size());
    iotest::InTask([&] { m_pRtp->ResetDiag(); });
    g_ulBusyOnceUs = c.ulBusyUs;
    Advance(4 * lCycles);
    EXPECT_EQ(2u, diag.Messages().size());
  }
  m_pDouble->SetPhase(4);
  Init(1);
}

// A reported row of late passes is the host's when the host woke the
// clock thread a cycle late during it, else talo4's own; a row broken by a
// pass in time starts afresh.
TEST_F(RtpTest, AReportedRowOfLatePassesSaysWhoseItWas) {
  struct Case {
    const char* pcName;
    std::vector<std::pair<bool, bool>> vPasses;  // late, host late
    size_t nMessages;
    CL_Rtp::E_Whose eWhose;
  };
  const std::pair<bool, bool> own{true, false}, host{true, true}, inTime{false, false};
  for (const Case& c : {Case{"four late", {own, own, own, own}, 0, CL_Rtp::kNone},
                        Case{"five late, clock in time", {own, own, own, own, own}, 1, CL_Rtp::kOwn},
                        Case{"five late, clock late at the first", {host, own, own, own, own}, 1, CL_Rtp::kHost},
                        Case{"clock late in an earlier row", {host, inTime, own, own, own, own, own}, 1, CL_Rtp::kOwn},
                        Case{"clock late, pass in time", {{false, true}, own, own, own, own, own}, 1, CL_Rtp::kOwn}}) {
    SCOPED_TRACE(c.pcName);
    DiagRecorder diag;
    iotest::InTask([&] {
      const uint32_t ulLost = m_pDouble->m_pInterrupt->m_ulLostCycles;
      m_pRtp->ResetDiag();
      m_pRtp->m_eLateRowWhose = CL_Rtp::kNone;
      m_pRtp->CountCycle(false, ulLost);
      const uint64_t ullHost = m_pRtp->m_ullCyclesLateHost;
      uint64_t ullHostLate = 0;
      for (const auto& [bLate, bHost] : c.vPasses) {
        m_pRtp->CountCycle(bLate, ulLost, bHost);
        ullHostLate += bLate && bHost ? 1 : 0;
      }
      EXPECT_EQ(ullHostLate, m_pRtp->m_ullCyclesLateHost - ullHost);
      m_pRtp->CountCycle(false, ulLost);
    });
    EXPECT_EQ(c.nMessages, diag.Messages().size());
    EXPECT_EQ(c.eWhose, m_pRtp->m_eLateRowWhose);
  }
  iotest::InTask([&] { m_pRtp->ResetDiag(); });
}

// Passes that come late while the host held talo4's tasks back or woke the
// clock thread late, each time for less than a cycle (which the late ticks
// do not show), for as long as each came late, are a row of the host's;
// less than the lateness leaves the row talo4's own.
TEST_F(RtpTest, ALateRowIsTheHostsWhereTheHostHeldTalo4BackAsLong) {
  struct Case {
    const char* pcName;
    int64_t llHoldNs, llWokeLateNs;
    CL_Rtp::E_Whose eWhose;
  };
  for (const Case& c : {Case{"held 900 us a pass", 900000, 0, CL_Rtp::kHost},
                        Case{"clock woken 900 us late a pass", 0, 900000, CL_Rtp::kHost},
                        Case{"held 100 us a pass", 100000, 0, CL_Rtp::kOwn},
                        Case{"clock woken 100 us late a pass", 0, 100000, CL_Rtp::kOwn},
                        Case{"not held", 0, 0, CL_Rtp::kOwn}}) {
    SCOPED_TRACE(c.pcName);
    Init(1);
    DiagRecorder diag;
    iotest::InTask([&] { m_pRtp->m_eLateRowWhose = CL_Rtp::kNone; });
    g_llHostHoldNs = c.llHoldNs;
    g_llClockWokeLateNs = c.llWokeLateNs;
    g_ulBusyUs = 1200;
    Advance(4 * 8);
    g_llHostHoldNs = 0;
    g_llClockWokeLateNs = 0;
    g_ulBusyUs = 0;
    Advance(4 * 20);
    bool bRow = false;
    for (const auto& m : diag.Messages()) bRow = bRow || (m.lCode == 215 && m.sText.rfind("late ", 0) == 0);
    EXPECT_TRUE(bRow);
    EXPECT_EQ(c.eWhose, m_pRtp->m_eLateRowWhose);
    iotest::InTask([&] { m_pRtp->ResetDiag(); });
  }
  Init(1);
}

// Once the runtime's exit has begun, the exit's work holds the cycle back
// by its nature: late and overlong passes and late writes are neither
// reported nor judged; before it, the same passes are.
TEST_F(RtpTest, OnceTheRuntimeExitsTheCyclesTimingIsNoLongerReported) {
  static std::atomic<bool> s_bExiting{false};
  bool (*pfnSaved)() = CL_Rtp::m_pfnRuntimeExiting;
  CL_Rtp::m_pfnRuntimeExiting = [] { return s_bExiting.load(); };
  for (const bool bExiting : {true, false}) {
    SCOPED_TRACE(bExiting ? "exiting" : "running");
    Init(1);
    DiagRecorder diag;
    iotest::InTask([&] { m_pRtp->m_eLateWriteWhose = CL_Rtp::kNone; });
    s_bExiting = bExiting;
    g_ulBusyUs = 1200;
    m_pDouble->SetWriteReserve(-200);
    Advance(4 * 12);
    g_ulBusyUs = 0;
    m_pDouble->SetWriteReserve(0);
    Advance(4 * 20);
    s_bExiting = false;
    std::set<int> codes;
    for (const auto& m : diag.Messages()) codes.insert(m.lCode);
    const std::set<int> expected = bExiting ? std::set<int>() : std::set<int>({215, 216});
    EXPECT_EQ(expected, codes);
    EXPECT_EQ(bExiting, m_pRtp->m_eLateWriteWhose == CL_Rtp::kNone);
    iotest::InTask([&] { m_pRtp->ResetDiag(); });
  }
  CL_Rtp::m_pfnRuntimeExiting = pfnSaved;
  Init(1);
}

// Late passes of the run-up's change into phase 4 are its own: a row they
// began, and the passes catching up on it, count once a pass in phase 4
// came in time.
TEST_F(RtpTest, ARowOfLatePassesCountsFromPhase4On) {
  DiagRecorder diag;
  iotest::InTask([&] {
    const uint32_t ulLost = m_pDouble->m_pInterrupt->m_ulLostCycles;
    m_pRtp->ResetDiag();
    m_pRtp->CountCycle(false, ulLost);
    m_pDouble->SetPhase(3);
    for (int i = 0; i < 4; i++) m_pRtp->CountCycle(true, ulLost);
    m_pDouble->SetPhase(4);
    // Catching up on the change: not counted until a pass comes in time.
    for (int i = 0; i < 8; i++) m_pRtp->CountCycle(true, ulLost);
    m_pRtp->CountCycle(false, ulLost);
    for (int i = 0; i < 4; i++) m_pRtp->CountCycle(true, ulLost);
  });
  EXPECT_TRUE(diag.Messages().empty());
  iotest::InTask([&] { m_pRtp->CountCycle(true, m_pDouble->m_pInterrupt->m_ulLostCycles); });
  const auto msgs = diag.Messages();
  ASSERT_EQ(1u, msgs.size());
  EXPECT_EQ("late 5 in a row", msgs[0].sText);
  iotest::InTask([&] {
    m_pRtp->CountCycle(false, m_pDouble->m_pInterrupt->m_ulLostCycles);
    m_pRtp->ResetDiag();
  });
}

TEST_F(RtpTest, ControllerTimersRunWithTheCycle) {
  Init(1);
  CL_Kel7Parameter par;
  auto read = [&par](int32_t (CL_Kel7Parameter::*pfn)(void*)) {
    uint32_t ul = 0;
    (par.*pfn)(&ul);
    return ul;
  };
  const uint32_t ulT1 = read(&CL_Kel7Parameter::LeseTimer1);
  const uint32_t ulT10 = read(&CL_Kel7Parameter::LeseTimer10);
  const uint32_t ulFast = read(&CL_Kel7Parameter::LeseFastTimer);
  Advance(3 * sysClkRateGet());
  EXPECT_EQ(3000u, read(&CL_Kel7Parameter::LeseTimer1) - ulT1);
  EXPECT_NEAR(300.0, static_cast<double>(read(&CL_Kel7Parameter::LeseTimer10) - ulT10), 1.0);
  EXPECT_NEAR(3000000.0, static_cast<double>(read(&CL_Kel7Parameter::LeseFastTimer) - ulFast), 30000.0);
}

TEST(RtpAlone, WithoutMasterTheTaskWaitsAndOnOtherHardwareItEnds) {
  TheBench();
  Sercos3Double* pDouble = Bench::s_pDouble;
  CL_Rtp* pMain = g_pRtp;
  CL_Rtp* p = nullptr;
  g_pSercos3 = nullptr;
  iotest::InTask([&] { p = new CL_Rtp(); });
  // The shell dump of an object still waiting for its start.
  testing::internal::CaptureStdout();
  iotest::InTask([] { RtpShow(); });
  const std::string sShow = testing::internal::GetCapturedStdout();
  EXPECT_EQ(0u, sShow.find(" CL_Rtp \n--------\n")) << sShow;
  size_t nLabelled = 0;
  for (size_t i = sShow.find(" : "); i != std::string::npos; i = sShow.find(" : ", i + 1)) nLabelled++;
  EXPECT_EQ(35u, nLabelled) << sShow;
  EXPECT_NE(std::string::npos, sShow.find("cycles lost                    : 0\n")) << sShow;
  EXPECT_NE(std::string::npos, sShow.find("late row reported, whose       : none\n")) << sShow;
  EXPECT_NE(std::string::npos, sShow.find("late row, us held, woke, lower : 0 0 0\n")) << sShow;
  EXPECT_NE(std::string::npos, sShow.find("m_lTimeOut                     : 10\n")) << sShow;
  EXPECT_NE(std::string::npos, sShow.find("m_lCycleTime                   : 1\n")) << sShow;
  int r = 0;
  iotest::InTask([&] { r = p->Init(); });
  EXPECT_EQ(-1, r);
  host::vclockAdvance(100);
  EXPECT_FALSE(p->m_bRunning);
  g_pSercos3 = &pDouble->m_master;
  SetHwType(GLOBAL_HW_TYPE_1);
  iotest::InTask([&] { r = p->Init(); });
  host::vclockAdvance(8);
  EXPECT_TRUE(p->m_bRunning);
  SetHwType(GLOBAL_HW_TYPE_0);
  g_pRtp = pMain;
}

}  // namespace

TEST_F(RtpTest, TheBootStepCreatesTheCycleAndConnectsItsNeighbours) {
  using N = CL_QuorvaneNeighbours;
  EXPECT_NE(CL_QuorvaneStartNeighbours::m_pfnRtpCreate, nullptr);
  ASSERT_NE(N::m_pfnRtpReadReserveRef, nullptr);
  ASSERT_NE(N::m_pfnRtpWriteReserveRef, nullptr);
  EXPECT_EQ(N::m_pfnRtpReadReserveRef(), &m_pRtp->m_lZeitReadReserve);
  EXPECT_EQ(N::m_pfnRtpWriteReserveRef(), &m_pRtp->m_lZeitWriteReserve);
  EXPECT_NE(N::m_pfnRtpBerechneSemTimeOut, nullptr);
  EXPECT_NE(N::m_pfnRegisterCycleLoad, nullptr);
  EXPECT_NE(N::m_pfnSercos3ClockHook, nullptr);
  EXPECT_NE(CL_DiagNeighbours::m_pfnRtpResetDiag, nullptr);
  EXPECT_NE(CL_Kel7ParameterNeighbours::m_pfnRtpGibZeitInMs, nullptr);
  EXPECT_NE(CL_TimeMs::m_pfnRtpZeitInMs, nullptr);
  EXPECT_EQ(CL_TimeDiff::GetNsPerClock(), m_pRtp->GibZeitProClock());
}

// The logical encoders step after the virtual encoders and before the
// axes: a V_ENC master's word is this cycle's, an axis's the previous
// cycle's. Their snapshot carries the cycle's start stamp once enabled.
TEST_F(RtpTest, LogicalEncodersFollowTheMastersOfTheirCycle) {
  ASSERT_EQ(0, Init(1));
  CL_VirtGebContr* pVirt = nullptr;
  CL_LogGebContr* pLog = nullptr;
  int64_t llAxisStart = 0;
  iotest::InTask([&] {
    pVirt = new CL_VirtGebContr(1);
    pVirt->Init();
    pLog = new CL_LogGebContr(2);
    pLog->Init();
    ASSERT_EQ(0, pLog->SetMasterEncoder(0x0D010000, 0x0B010000));
    // What the axis coupling puts in: the axis's word.
    pLog->PutMasterAdr(1, &g_lAxisWord);
    double d = 360.0;
    g_pVirtGeb[0]->SchreibPar(3, &d);
    g_lAxisWord = 0;
  });
  tPOS_VEL_TSC st{};
  EXPECT_EQ(0u, g_pLogGeb[0]->GetPosVelTscXchg().Get(st));
  Advance(4 * 3);
  iotest::InTask([&] {
    EXPECT_EQ(0u, g_pLogGeb[0]->GetPosVelTscXchg().Get(st)) << "nothing before the user enable";
    // 372 + 744 + 1116: the words of the same three cycles.
    EXPECT_EQ(int64_t{2232} << 24, g_pLogGeb[0]->m_llPosition);
    // The axis moved its word after the encoders: 0 + 1000 + 2000.
    EXPECT_EQ(int64_t{3000} << 24, g_pLogGeb[1]->m_llPosition);
    llAxisStart = g_pLogGeb[1]->m_llPosition;
    g_pLogGeb[0]->GetPosVelTscXchg().SetUserEnable(true);
  });
  Advance(4);
  iotest::InTask([&] {
    EXPECT_EQ(llAxisStart + (int64_t{3000} << 24), g_pLogGeb[1]->m_llPosition);
    ASSERT_NE(0u, g_pLogGeb[0]->GetPosVelTscXchg().Get(st));
    EXPECT_EQ(m_pRtp->m_ulClockBegin, st.ulTsc);
    EXPECT_EQ(g_pLogGeb[0]->m_tPosVelTsc.dMechRefPos, st.dMechRefPos);
    EXPECT_EQ(g_pLogGeb[0]->m_dPositionWithoutDelay, st.dMechPos);
    EXPECT_EQ(g_pLogGeb[0]->GetVelocity(), st.dRefVelocity);
    EXPECT_GT(st.dRefVelocity, 0.0);
    delete pLog;
    delete pVirt;
  });
}

// The sum encoders step right after the logical encoders: their sum is
// of the positions of the same cycle.
TEST_F(RtpTest, SumEncodersAddTheLogicalEncodersOfTheirCycle) {
  ASSERT_EQ(0, Init(1));
  CL_VirtGebContr* pVirt = nullptr;
  CL_LogGebContr* pLog = nullptr;
  CL_SumEncContr* pSum = nullptr;
  CL_SumEncInContr* pIn = nullptr;
  iotest::InTask([&] {
    pVirt = new CL_VirtGebContr(1);
    pVirt->Init();
    pLog = new CL_LogGebContr(2);
    pLog->Init();
    ASSERT_EQ(0, pLog->SetMasterEncoder(0x0D010000, 0x0B010000));
    ASSERT_EQ(0, pLog->SetMasterEncoder(0x0D020000, 0x0B010000));
    double d = 360.0;
    g_pVirtGeb[0]->SchreibPar(3, &d);
    pSum = new CL_SumEncContr(1);
    pIn = new CL_SumEncInContr(2);
    for (int i = 0; i < 2; i++) g_pSumEncIn[i]->SetObjParent(g_pSumEnc[0]);
    pIn->Init();
    pSum->Init();
    ASSERT_EQ(0, pIn->SetSEncIn(0x22010000, 0x0D010000));
    ASSERT_EQ(0, pIn->SetSEncIn(0x22020000, 0x0D020000));
  });
  Advance(4 * 3);
  iotest::InTask([&] {
    const double dSum = *g_pLogGebPosition[0] + *g_pLogGebPosition[1];
    EXPECT_GT(dSum, 0.0);
    EXPECT_EQ(dSum, g_pSumEnc[0]->m_dPosition);
    EXPECT_GT(g_pSumEnc[0]->m_dVelocity, 0.0);
    delete pIn;
    delete pSum;
    delete pLog;
    delete pVirt;
  });
}

// The multi-input sum encoders step first of the slave encoders: a
// logical encoder that follows one reads its word of the same cycle, and
// one that reads an axis or a sum encoder of a higher instance sees the
// previous cycle's word.
TEST_F(RtpTest, MultiInputSumEncodersRunBeforeTheLogicalEncoders) {
  ASSERT_EQ(0, Init(1));
  CL_VirtGebContr* pVirt = nullptr;
  CL_LogGebContr* pLog = nullptr;
  CL_SumMEncContr* pSum = nullptr;
  CL_SumMEncInContr* pIn = nullptr;
  iotest::InTask([&] {
    pVirt = new CL_VirtGebContr(1);
    pVirt->Init();
    pSum = new CL_SumMEncContr(2);
    pIn = new CL_SumMEncInContr(3);
    // Inputs 0 and 1 below the first sum encoder, input 2 below the second.
    pIn->At(0)->SetObjParent(pSum->At(0));
    pIn->At(1)->SetObjParent(pSum->At(0));
    pIn->At(2)->SetObjParent(pSum->At(1));
    ASSERT_EQ(0, pSum->InitAfterNewObject());
    ASSERT_EQ(0, pIn->InitAfterSetFatherObject());
    ASSERT_EQ(0, pIn->SetSMEncIn(0x55030000, 0x0B010000));
    ASSERT_EQ(0, pIn->SetSMEncIn(0x55010000, 0x54020000));
    // What the axis binding puts in: the axis's word.
    pSum->At(0)->PutMasterVelocityAdr(&g_lAxisWord, pIn->At(1), nullptr, 0x84000000u, 1);
    g_lAxisWord = 0;
    pLog = new CL_LogGebContr(2);
    pLog->Init();
    ASSERT_EQ(0, pLog->SetMasterEncoder(0x0D010000, 0x54020000));
    ASSERT_EQ(0, pLog->SetMasterEncoder(0x0D020000, 0x0B010000));
    double d = 360.0;
    g_pVirtGeb[0]->SchreibPar(3, &d);
  });
  Advance(4 * 3);
  iotest::InTask([&] {
    CL_SumMEnc& first = *pSum->At(0);
    CL_SumMEnc& second = *pSum->At(1);
    const int32_t lWord = g_pVirtGeb[0]->m_lVelocity24p8;
    ASSERT_GT(lWord, 0);
    ASSERT_LT(lWord, g_pVirtGeb[0]->m_lRefVelocity24p8) << "still ramping: each cycle's word differs";
    EXPECT_EQ(lWord, second.m_lVelocityOutput);
    // The same words in the same cycles as the encoder on the virtual one.
    EXPECT_GT(g_pLogGeb[0]->m_llPosition, 0);
    EXPECT_EQ(g_pLogGeb[1]->m_llPosition, g_pLogGeb[0]->m_llPosition);
    EXPECT_EQ(lWord - g_pVirtGeb[0]->m_lAcceleration24p8, first.m_AlMEncVelocitySource[0]);
    EXPECT_EQ(g_lAxisWord - 1000, first.m_AlMEncVelocitySource[1]);
    EXPECT_EQ(first.m_AlMEncVelocitySource[0] + first.m_AlMEncVelocitySource[1], first.m_lVelocityOutput);
    delete pLog;
    delete pIn;
    delete pSum;
    delete pVirt;
  });
}
