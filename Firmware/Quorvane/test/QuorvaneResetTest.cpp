// The hardware type, the system clock rate with the tick supervision,
// and the controller's reset and shut-down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuorvaneHwType.h"
#include "QuorvaneTestBoard.h"
#include "TimeDiff.h"
#include "Vez2.h"
#include "dosFsLib.h"
#include "sysOrim.h"

using namespace quorvanetest;

TEST(QuorvaneHwType, TypeFollowsTheFpgaSearchAndGivesTheKernelVersion) {
  struct Case {
    // Results of the two PCI searches: 0 is found, -1 is not found. Type 1 needs Kirsa alone; with
    // both present, or neither, the answer is type 0.
    int mx03, kirsa;
    E_GlobalHwType type;
  } cases[] = {{0, -1, GLOBAL_HW_TYPE_0}, {-1, 0, GLOBAL_HW_TYPE_1}, {0, 0, GLOBAL_HW_TYPE_0},
               {-1, -1, GLOBAL_HW_TYPE_0}};
  for (const Case& c : cases) {
    g_iOrimPciFindDeviceMx03 = c.mx03;
    g_iOrimPciFindDeviceKirsa = c.kirsa;
    // 7 is no expected type, so a search that left the type untouched would fail the check.
    SetHwType(static_cast<E_GlobalHwType>(7));
    EXPECT_EQ(ErmittleHwType(), 10000) << c.mx03 << " " << c.kirsa;
    EXPECT_EQ(GetHwType(), c.type) << c.mx03 << " " << c.kirsa;
    EXPECT_TRUE(TestHwType(c.type));
  }
  EXPECT_EQ(g_QuorvaneKernelVersionInt32, 10000);
  // Both searches go back to "not found", because later tests in this process read the same
  // globals.
  g_iOrimPciFindDeviceMx03 = g_iOrimPciFindDeviceKirsa = -1;
  SetHwType(GLOBAL_HW_TYPE_0);
}

// Three pairs of digits make one number: V01.23.45 gives 1 * 10000 + 23 * 100 + 45 = 12345. Text
// behind the third pair is ignored, as in the first case. A letter or a sign in place of a digit,
// an empty text and a null pointer give -1, which no valid version can produce.
TEST(QuorvaneHwType, VersionTextsConvert) {
  struct Case {
    const char* pc;
    int32_t l;
  } cases[] = {{"V01.00.00 Mx00 KEl7", 10000}, {"V01.23.45", 12345}, {"V99.99.99", 999999},
               {"V01.2x.00", -1},          {"", -1},              {"V01.-1.00", -1}};
  for (const Case& c : cases) EXPECT_EQ(QuorvaneVersionToInt32(c.pc), c.l) << c.pc;
  EXPECT_EQ(QuorvaneVersionToInt32(nullptr), -1);
}

// The subtype picks the model with type 0 alone. Type 1 has one text even with the known subtype
// 0x501, and the unknown type 5 falls back to the text of an unknown type-0 model.
TEST(QuorvaneHwType, ModelTextsByTypeAndSubtype) {
  struct Case {
    int32_t type, subType;
    const char* pc;
  } cases[] = {{0, 0x500, "KZT 300C"}, {0, 0x501, "KZT 400C"}, {0, 0x502, "KZT 600C"}, {0, 0x503, "KZT 800C"},
               {0, 0x504, "KZT x00C"}, {0, 0, "KZT x00C"},     {1, 0x501, "KZT x01C"}, {5, 0x501, "KZT x00C"}};
  for (const Case& c : cases) {
    SetHwType(static_cast<E_GlobalHwType>(c.type));
    SetHwSubType(static_cast<E_GlobalHwSubType>(c.subType));
    EXPECT_STREQ(GetHwTypeString(), c.pc) << c.type << " " << std::hex << c.subType;
    // On char pointers EXPECT_EQ compares addresses: the getter must hand out the global itself,
    // not a copy of equal text.
    EXPECT_EQ(GetHwTypeString(), g_pcHwTypeName);
    EXPECT_TRUE(TestHwSubType(static_cast<E_GlobalHwSubType>(c.subType)));
  }
  SetHwType(GLOBAL_HW_TYPE_0);
  SetHwSubType(GLOBAL_HW_SUBTYPE_NONE);
}

TEST_F(QuorvaneFixture, ClockRateBelow1000IsRefused) {
  CL_Quorvane* q = Board();
  // Both neighbours depend on the tick rate. They record their call, so a refused rate can be
  // shown to reach neither of them.
  CL_QuorvaneNeighbours::m_pfnRtpBerechneSemTimeOut = [] { calls().push_back("Rtp"); };
  CL_QuorvaneNeighbours::m_pfnLedSetSysClk = [] { calls().push_back("Led"); };
  int r = 0;
  int iRate = 0;
  InTask([&] {
    // 999 is the last refused value and 1000, set further down, the first accepted one. After a
    // refusal the kernel and the object must still agree on 4000.
    r = q->SetSysClockRate(999);
    iRate = sysClkRateGet();
  });
  EXPECT_EQ(r, -1);
  EXPECT_EQ(iRate, 4000);
  EXPECT_EQ(q->GetSysClkRate(), 4000);
  // The operating system refuses a rate above its limit.
  InTask([&] { r = q->SetSysClockRate(SYS_CLK_RATE_MAX + 1); });
  EXPECT_EQ(r, -1);
  EXPECT_EQ(q->GetSysClkRate(), 4000);
  EXPECT_TRUE(calls().empty());
  InTask([&] {
    // The static entry takes no object and must still change the rate of the board created above.
    r = CL_Quorvane::IecSetSysClockRate(1000);
    iRate = sysClkRateGet();
  });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(iRate, 1000);
  EXPECT_EQ(q->GetSysClkRate(), 1000);
  EXPECT_EQ(calls(), (std::vector<std::string>{"Rtp", "Led"}));
  // The kernel's rate outlives this board, so it returns to the 4000 the other tests count with.
  InTask([&] { sysClkRateSet(4000); });
}

// What the lower layers read as the controller's clock rate follows the
// object: the caller's fallback before it and after it, its own rate while
// it exists, also once set anew.
TEST_F(QuorvaneFixture, TheClockRateReadBelowFollowsTheController) {
  for (int32_t lWithout : {0, 4000, -1}) EXPECT_EQ(QuorvaneSysClkRate(lWithout), lWithout);
  CL_Quorvane* q = Board();
  // With a controller present the fallback must have no influence, not even 0 or -1.
  for (int32_t lWithout : {0, -1}) EXPECT_EQ(QuorvaneSysClkRate(lWithout), 4000);
  int r = -1;
  InTask([&] { r = q->SetSysClockRate(2000); });
  ASSERT_EQ(r, 0);
  EXPECT_EQ(QuorvaneSysClkRate(0), 2000);
  InTask([&] {
    delete q;
    // Cleared together with the delete, so that the fixture is not left with a pointer to a dead
    // board.
    m_pBoard = nullptr;
    sysClkRateSet(4000);
  });
  EXPECT_EQ(QuorvaneSysClkRate(0), 0);
  EXPECT_EQ(QuorvaneSysClkRate(-1), -1);
}

// The controller expects 4000 ticks a second while the clock comes every
// 300 µs: the supervision reports the late tick, never the first one.
TEST_F(QuorvaneFixture, TickSupervisionReportsALateTick) {
  Board();
  // The scale is static and is changed by the calibration below; it is kept here and put back
  // after the task.
  const double dNs = CL_TimeDiff::m_dNsPerClock;
  InTask([] {
    CL_TimeDiff::SetClocksPerSeconds(sysTimestampFreq());
    sysClkConnect(reinterpret_cast<FUNCPTR>(QuorvaneClockHook), 0);
  });
  ULONG ulTicks = 0;
  std::vector<S_DiagMessage> vFirst;
  std::vector<S_DiagMessage> vLate;
  std::vector<S_DiagMessage> vOff;
  uint32_t ulStampOff = 0;
  InTask([&] {
    // Not supervised: the tick is only announced.
    ulTicks = tickGet();
    host::vclockAdvance(3);
    ulTicks = tickGet() - ulTicks;
    // With the switch off, the three ticks are counted but no time stamp is taken.
    EXPECT_EQ(CL_Quorvane::m_ulInt0StartTsc, 0u);
    g_ulKel7TestSwitch = 0x400;
    // Setting the kernel's rate directly bypasses the controller, which goes on expecting 4000. 1
    // s / 3333 is about 300 µs between ticks, against 250 µs expected.
    sysClkRateSet(3333);
    // The first supervised tick has no predecessor to be measured against; it just leaves its
    // stamp. The second one can be late.
    host::vclockAdvance(1);
    vFirst = TakeMessages();
    host::vclockAdvance(1);
    vLate = TakeMessages();
    g_ulKel7TestSwitch = 0;
    ulStampOff = CL_Quorvane::m_ulInt0StartTsc;
    host::vclockAdvance(2);
    vOff = TakeMessages();
    // The stamp must stand still once the switch is off, although two more ticks have passed.
    EXPECT_EQ(CL_Quorvane::m_ulInt0StartTsc, ulStampOff);
    // On time at 4000 ticks a second: nothing after the first.
    sysClkRateSet(4000);
    g_ulKel7TestSwitch = 0x400;
    host::vclockAdvance(1);
    // The stamp still dates from before the pause, so whatever this tick reports is thrown away.
    // The five ticks after it are 250 µs apart and must stay silent.
    TakeMessages();
    host::vclockAdvance(5);
    EXPECT_TRUE(TakeMessages().empty());
    g_ulKel7TestSwitch = 0;
    // The normal clock routine is connected again before the test ends, since the hook belongs to
    // the kernel and not to the board.
    sysClkConnect(reinterpret_cast<FUNCPTR>(usrClock), 0);
  });
  CL_TimeDiff::m_dNsPerClock = dNs;
  EXPECT_EQ(ulTicks, 3u);
  EXPECT_TRUE(vFirst.empty());
  ASSERT_EQ(vLate.size(), 1u);
  EXPECT_EQ(vLate[0].lCode, 203);
  EXPECT_STREQ(vLate[0].acText, "QuorvaneClockHook diff= 300 us soll = 275 us");
  EXPECT_EQ(vLate[0].stSource.ulModuleType, CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(0x82000000).ulModuleType);
  EXPECT_EQ(vLate[0].stSource.ulInstance, CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(0x82000000).ulInstance);
  EXPECT_EQ(vLate[0].eMsgType, static_cast<uint32_t>(GLOBAL_MSG_TYPE_DEFAULT));
  // The limit is the expected period plus 10 percent: 1000000 / 4000 = 250 µs, and 250 + 25 = 275.
  EXPECT_EQ(g_ulQuorvaneInt0TickTimeUsPlusProz, 275u);
  EXPECT_TRUE(vOff.empty());
}

namespace {

int s_iSercos2Polls = 0;
int s_iSercos2DoneAfter = 0;  // -1: never

// Links a recorder to each neighbour the stop sequence calls. The hooks are lambdas without
// captures, so their state lies in the statics above. The poll counter restarts here, but
// s_iSercos2DoneAfter keeps its old value: a test that gets as far as polling must set it itself.
void LinkResetRecorders() {
  using N = CL_QuorvaneNeighbours;
  s_iSercos2Polls = 0;
  N::m_pfnSetIecTaskWatchDog = [](bool bOn, bool bArg) {
    calls().push_back(std::string("WatchDog ") + (bOn ? "1" : "0") + (bArg ? "1" : "0"));
  };
  N::m_pfnEvtGenerateEvent = [](int e, int f, int s) {
    calls().push_back("Event " + std::to_string(e) + " " + std::to_string(f) + " " + std::to_string(s));
  };
  CL_Vez2::m_bIsStarted = false;
  N::m_pfnVezUserStopProgramm = [] { calls().push_back("StopProgramm"); };
  N::m_pfnTolbusEncoderDisable = [] { calls().push_back("TolbusEncoderOff"); };
  N::m_pfnSercos2ShutDownRequest = [] {
    calls().push_back("Sercos2ShutDown");
    return true;
  };
  N::m_pfnSercos2ShutDownDone = [] {
    ++s_iSercos2Polls;
    // The first s_iSercos2DoneAfter polls answer no. With 3, polls 1 to 3 are refused and poll 4
    // succeeds; with 0 the first one succeeds.
    return s_iSercos2DoneAfter >= 0 && s_iSercos2Polls > s_iSercos2DoneAfter;
  };
  N::m_pfnEventContrDisable = [] { calls().push_back("EventContrOff"); };
  N::m_pfnTolbusStop = [] { calls().push_back("TolbusStop"); };
  N::m_pfnLedShutdown = [] { calls().push_back("LedShutdown"); };
  N::m_pfnShutdownM410610 = [] {
    calls().push_back("SwitchOff");
    return true;
  };
}

// The steps shared by reset and shut-down, in their required order. "00" means that both watchdog
// arguments were false.
const std::vector<std::string> kStopSteps = {"WatchDog 00",      "Event 5 0 2",     "StopProgramm",
                                             "TolbusEncoderOff", "Sercos2ShutDown", "EventContrOff",
                                             "TolbusStop"};

// Takes the list by value, so kStopSteps stays unchanged for the next test.
std::vector<std::string> Plus(std::vector<std::string> v, std::initializer_list<std::string> l) {
  v.insert(v.end(), l);
  return v;
}

}  // namespace

TEST_F(QuorvaneFixture, ResetStopsTheBusesUnmountsAndResetsTheHardware) {
  CL_Quorvane* q = Board();
  LinkResetRecorders();
  s_iSercos2DoneAfter = 3;
  const int iUnmounts = host::cardUnmountCount();
  const ULONG ulTicks = RunWithClock([&] { q->ResetOrShutDown(1); });
  EXPECT_EQ(calls(), Plus(kStopSteps, {"ResetHardware"}));
  EXPECT_EQ(s_iSercos2Polls, 4);
  // 5 ms before stopping the program, 1 ms per poll of the Sercos II
  // application.
  EXPECT_GE(ulTicks, 20u + 3u * 4u);
  EXPECT_EQ(host::cardUnmountCount(), iUnmounts + 1);
  std::vector<S_DiagMessage> v = TakeMessages();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].lCode, 16);
  EXPECT_EQ(v[0].eMsgType, static_cast<uint32_t>(GLOBAL_MSG_TYPE_0X1000));
  EXPECT_EQ(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(v[0].stSource), CL_Quorvane::kLogAdr);

  // A running runtime keeps its program; the legacy stop is left out.
  calls().clear();
  CL_Vez2::m_bIsStarted = true;
  RunWithClock([&] { q->SysReset(); });
  CL_Vez2::m_bIsStarted = false;
  std::vector<std::string> vSteps = kStopSteps;
  // Index 2 is "StopProgramm", the one step a started runtime leaves out; the order of the others
  // stays.
  vSteps.erase(vSteps.begin() + 2);
  EXPECT_EQ(calls(), Plus(vSteps, {"ResetHardware"}));
  TakeMessages();
}

// A Sercos II application that never reports its shut-down delays the
// reset by 5001 ms at most.
TEST_F(QuorvaneFixture, Sercos2ShutDownIsWaitedForAtMost5001Ms) {
  CL_Quorvane* q = Board();
  LinkResetRecorders();
  s_iSercos2DoneAfter = -1;
  const ULONG ulTicks = RunWithClock([&] { q->ResetOrShutDown(1); });
  EXPECT_EQ(s_iSercos2Polls, 5001);
  EXPECT_GE(ulTicks, 20u + 5001u * 4u);
  // 20 + 5001 * 4 = 20024 ticks, with one more millisecond allowed for the end of the wait.
  EXPECT_LE(ulTicks, 20u + 5001u * 4u + 4u);
  EXPECT_EQ(calls().back(), "ResetHardware");
  TakeMessages();
}

TEST_F(QuorvaneFixture, ShutDownSwitchesTheControllerOff) {
  CL_Quorvane* q = Board();
  LinkResetRecorders();
  s_iSercos2DoneAfter = 0;
  const int iUnmounts = host::cardUnmountCount();
  TASK_ID tid = 0;
  RunWithClock([&] {
    // The message names the calling task as its instance, so the ID has to be taken inside that
    // task.
    tid = taskIdSelf();
    q->ShutDown();
  });
  EXPECT_EQ(calls(), Plus(kStopSteps, {"LedShutdown", "SwitchOff"}));
  EXPECT_EQ(host::cardUnmountCount(), iUnmounts + 1);
  std::vector<S_DiagMessage> v = TakeMessages();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].lCode, 23);
  EXPECT_EQ(v[0].stSource.ulModuleType, 0x8013u);
  EXPECT_EQ(v[0].stSource.ulInstance, static_cast<uint32_t>(tid));
}

// A wrong mode is refused before anything is stopped: the buses stay up.
TEST_F(QuorvaneFixture, WrongModeChangesNothing) {
  CL_Quorvane* q = Board();
  LinkResetRecorders();
  const int iUnmounts = host::cardUnmountCount();
  for (int iMode : {0, 3, -1}) {
    const ULONG ulTicks = RunWithClock([&] { q->ResetOrShutDown(iMode); });
    EXPECT_TRUE(calls().empty()) << iMode;
    // One tick at most shows that the refusal comes before the 20-tick pause of a real reset. On
    // the real clock time runs on by itself, so the bound holds for the virtual one alone.
    if (host::kernelClockMode() == host::ClockMode::Virtual) { EXPECT_LE(ulTicks, 1u); }
    std::vector<S_DiagMessage> v = TakeMessages();
    ASSERT_EQ(v.size(), 1u) << iMode;
    EXPECT_EQ(v[0].lCode, CL_Diag::kCodeSoftwareError);
    EXPECT_STREQ(v[0].acText, "ResetOrShutDown wrong calling");
    EXPECT_EQ(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(v[0].stSource), CL_Quorvane::kParLogAdr);
    // Put back before the next mode, so that each refusal has to produce a message of its own.
    q->GetErrorControllerBaseRef()->Reset();
  }
  EXPECT_EQ(host::cardUnmountCount(), iUnmounts);
  // Without error controller the refusal is silent.
  InTask([&] {
    delete m_pBoard;
    m_pBoard = nullptr;
  });
  q = Board(false);
  RunWithClock([&] { q->ResetOrShutDown(3); });
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(TakeMessages().empty());
}

// The delayed reset lets the caller go on: TskContrReset waits the delay
// on the controller's clock and resets without touching the watchdog.
TEST_F(QuorvaneFixture, DelayedResetComesExactlyAfterItsDelay) {
  TestBoard* q = Board();
  LinkResetRecorders();
  s_iSercos2DoneAfter = 0;
  // Replaces the recorder linked above: a call with any arguments now leaves the same text, which
  // the count further down must not find.
  CL_QuorvaneNeighbours::m_pfnSetIecTaskWatchDog = [](bool, bool) { calls().push_back("WatchDog"); };
  static ULONG s_ulEventTick;
  // Zeroed on each run, as a static keeps its value when the test is repeated in one process.
  s_ulEventTick = 0;
  CL_QuorvaneNeighbours::m_pfnEvtGenerateEvent = [](int e, int f, int s) {
    s_ulEventTick = tickGet();
    calls().push_back("Event " + std::to_string(e) + " " + std::to_string(f) + " " + std::to_string(s));
  };
  ULONG ulStart = 0;
  InTask([&] {
    const int tid = q->SysResetDelayedAsync(2000);
    // An ASSERT inside the lambda leaves just the lambda. The check on calls() after InTask then
    // ends the test.
    ASSERT_NE(tid, ERROR);
    EXPECT_STREQ(taskName(tid), "TskContrReset");
    int iPriority = 0;
    taskPriorityGet(tid, &iPriority);
    // In VxWorks 255 is the least urgent priority, so at 254 the waiting task gives way to nearly
    // everything.
    EXPECT_EQ(iPriority, 254);
    ulStart = tickGet();
    // 2000 ms are 8000 ticks. One tick before the end nothing may have been called yet.
    host::vclockAdvance(7999);
    EXPECT_TRUE(calls().empty());
    for (int i = 0; i < 200 && calls().empty(); ++i) host::vclockAdvance(1);
  });
  ASSERT_FALSE(calls().empty());
  EXPECT_EQ(calls().front(), "Event 5 0 2");
  // A tick other than 0 in m_ulResetTick marks the hardware reset as reached; the limit of 200
  // keeps a lost reset from hanging the test.
  for (int i = 0; i < 200 && q->m_ulResetTick == 0; ++i) InTask([] { host::vclockAdvance(1); });
  EXPECT_EQ(calls().back(), "ResetHardware");
  EXPECT_EQ(std::count(calls().begin(), calls().end(), "WatchDog"), 0);
  // The reset begins 8000 ticks after the task; its 5 ms pause follows.
  EXPECT_EQ(s_ulEventTick - ulStart, 8000u);
  EXPECT_EQ(q->m_ulResetTick - ulStart, 8000u + 20u);
  TakeMessages();
}

TEST_F(QuorvaneFixture, IecAndShellResetsReachTheController) {
  TestBoard* q = Board();
  LinkResetRecorders();
  s_iSercos2DoneAfter = 0;
  int r = -1;
  RunWithClock([&] { r = CL_Quorvane::IecSysReset(); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(calls().back(), "ResetHardware");
  calls().clear();
  // The first reset has already set this tick. Unless it is cleared, the loop below would end
  // before the second reset has run.
  q->m_ulResetTick = 0;
  InTask([&] {
    TestAsyncReset(1);
    // 100 ticks are 25 ms, which leaves room for the 5 ms pause within the reset.
    for (int i = 0; i < 100 && q->m_ulResetTick == 0; ++i) host::vclockAdvance(1);
  });
  EXPECT_EQ(calls().back(), "ResetHardware");
  TakeMessages();
}

// On the real clock the delayed reset waits its time and the caller's
// task runs on meanwhile.
TEST_F(QuorvaneFixture, DelayedResetOnTheRealClock) {
  if (host::kernelClockMode() != host::ClockMode::Real) { GTEST_SKIP() << "real clock only"; }
  TestBoard* q = Board();
  LinkResetRecorders();
  s_iSercos2DoneAfter = 0;
  ULONG ulStart = 0;
  InTask([&] {
    ulStart = tickGet();
    ASSERT_NE(q->SysResetDelayedAsync(200), ERROR);
    // 200 ms: the caller is not held.
    EXPECT_LT(tickGet() - ulStart, 400u);
    // Each round sleeps 4 ticks, 1 ms, so the wait gives up after about 10 s.
    for (int i = 0; i < 10000 && q->m_ulResetTick == 0; ++i) taskDelay(4);
  });
  ASSERT_NE(q->m_ulResetTick, 0u);
  // 200 ms are 800 ticks, plus the 20 of the pause. There is no upper bound, because the host may
  // schedule the task late.
  EXPECT_GE(q->m_ulResetTick - ulStart, 800u + 20u);
  EXPECT_EQ(calls().back(), "ResetHardware");
  TakeMessages();
}

// The base's hardware shut-down locks the interrupts and halts: talo4
// ends with the halt's status.
TEST(QuorvaneDeathTest, ShutDownHardwareHaltsTheProcessor) {
  // In this style the child process runs the test program anew instead of continuing from a bare
  // fork, which would lack the threads of a kernel already started. The child therefore starts the
  // kernel itself if needed.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
        host::runInTaskFn([] {
          TestBoard* p = new TestBoard(false);
          p->ShutDownHardware();
        });
        _exit(0);
      },
      ::testing::ExitedWithCode(ORIM_HALT_EXIT_STATUS), "");
}
