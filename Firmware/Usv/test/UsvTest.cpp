// The UPS object over a test double of the microcontroller's driver
// (mains, battery connection and volts, the power-off timer, the
// shutdown timer's status, new records) and the controller's millisecond
// timer on the virtual clock. Each period runs the task's step once, as
// TskUsv does; the diagnosis queue and the controller's shutdown steps
// are read in their order.
#include "USVInternal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kel7ParameterNeighbours.h"
#include "ObjVerwObjDescSruct.h"
#include "QuorvaneTestBoard.h"
#include "TimeDiff.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "tickLib.h"

namespace {

using namespace quorvanetest;

// Ticks per second of the virtual clock: one tick is 0.25 ms, and the 100 ms period is kRate / 10
// = 400 ticks.
constexpr int kRate = 4000;

// The driver as the UPS object reads it: what its records and the board
// FPGA's control word would give.
class TestPic : public CL_PIC {
 public:
  int PowerOK() override { return m_bMains ? 1 : 0; }
  int AccuConnected() override { return m_bBattery ? 1 : 0; }
  int PowerOffTimerAcive() override { return m_bPowerOffTimer ? 1 : 0; }
  int CheckTempValues() override { return 0; }
  int GetAkkuTestDelay_MS() override { return 1000; }
  // Changes the voltage without counting a record, so a test can show separately what a new value
  // and a new record do.
  void Volts(double d) { m_sUpsDynamicData.dCurrentBatteryPowerVoltage = d; }
  // A new environmental record has come.
  void NewRecord() { ++m_lCountMicEnvCycle; }

  bool m_bMains = true;
  bool m_bBattery = true;
  bool m_bPowerOffTimer = false;
};

// Messages queued so far, in the order of the steps.
void Drain() {
  // Empties the queue into the shared call list as text such as "m30 State=3", or "m59" when the
  // message has no text, so messages and shutdown steps stand in one sequence.
  for (const S_DiagMessage& m : TakeMessages()) {
    std::string s = "m" + std::to_string(m.lCode);
    if (m.acText[0] != '\0') s += std::string(" ") + m.acText;
    calls().push_back(s);
  }
}

// The controller whose unmount and switch-off the sequence reaches.
class ShutdownBoard : public TestBoard {
 public:
  // Drains first: messages queued before the unmount must stand ahead of it in the list, or the
  // order checks would compare the wrong positions.
  void DiskUnmount() override {
    Drain();
    calls().push_back("DiskUnmount");
  }
};

// The hooks set in SetUp are lambdas without captures, so the values they read or count live at
// file scope. SetUp puts them back, which keeps one test's values out of the next.
uint32_t s_ulTimerBase = 0;
bool s_bControlTask = false;
int32_t s_lControlEvent = 64;
int s_nEvents = 0;

class UsvBench : public QuorvaneFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    InTask([this] {
      sysClkRateSet(kRate);
      m_pBoard = new ShutdownBoard();
    });
    CL_TimeDiff::SetClocksPerSeconds(sysTimestampFreq());
    s_ulTimerBase = 0;
    CL_Kel7ParameterNeighbours::m_pfnRtpGibZeitInMs = [] {
      // The cast to 32 bits makes the milliseconds wrap as an unsigned counter before they are
      // widened. 400 ticks give 400 * 1000 / 4000 = 100 ms.
      return static_cast<int64_t>(static_cast<uint32_t>(s_ulTimerBase + tickGet() * 1000ull / kRate));
    };
    CL_QuorvaneNeighbours::m_pfnIecCloseAllFiles = [] {
      Drain();
      calls().push_back("ResetIECPrgEnd");
    };
    CL_QuorvaneNeighbours::m_pfnShutdownM410610 = [] {
      Drain();
      calls().push_back("ShutDown");
      return true;
    };
    s_bControlTask = false;
    s_lControlEvent = 64;
    s_nEvents = 0;
    CL_UsvNeighbours::m_pfnVezTaskGetControlTaskAktiv = [] { return s_bControlTask; };
    CL_UsvNeighbours::m_pfnVezTaskControlInfoGet = [](int32_t* pl) {
      *pl = s_lControlEvent;
      return 0;
    };
    CL_UsvNeighbours::m_pfnVezTaskControlEventSetUsv = [] {
      ++s_nEvents;
      return 0;
    };
    // Without the board FPGA the identification fails at once, on the clock.
    RunWithClock([this] { m_pPic = new TestPic(); });
    // The UPS object reads the driver through this global, so it is set before the object is made.
    g_pPIC = m_pPic;
    m_pPic->m_PicState = tqPICDataAvailable;
    m_pPic->m_sUpsStaticData.uwBatteryVoltShutdownLevel = 20.0;
    m_pPic->m_sUpsStaticData.uwBatteryVoltMaxLevel = 28.8;
    // Between the shutdown level of 20.0 and the maximum of 28.8, so a test starts with a good
    // battery.
    m_pPic->Volts(27.0);
    InTask([this] {
      m_pUsv = new CL_USVInternal();
      m_pUsv->InitAfterNewObject();
    });
    // Messages from the construction are dropped, so a test sees only what it causes itself.
    TakeMessages();
    calls().clear();
  }
  void TearDown() override {
    // The UPS object goes before the driver it reads. A test that has already deleted the object
    // leaves nullptr here, and deleting that does nothing.
    InTask([this] {
      delete m_pUsv;
      delete m_pPic;
    });
    g_pPIC = nullptr;
    CL_Kel7ParameterNeighbours::m_pfnRtpGibZeitInMs = nullptr;
    CL_UsvNeighbours::m_pfnVezTaskGetControlTaskAktiv = nullptr;
    CL_UsvNeighbours::m_pfnVezTaskControlInfoGet = nullptr;
    CL_UsvNeighbours::m_pfnVezTaskControlEventSetUsv = nullptr;
    QuorvaneFixture::TearDown();
  }
  // The task's step, then one period of the clock.
  // The clock moves on by the period, the ticks the step took included.
  void Period() {
    const ULONG ulTaken = RunWithClock([this] { m_pUsv->RunStep(); });
    Drain();
    // A step that took 40 ticks is followed by 360 more. The comparison also keeps the unsigned
    // subtraction from wrapping when a step used up the whole period.
    if (ulTaken < kRate / 10) InTask([&] { host::vclockAdvance(kRate / 10 - ulTaken); });
  }
  void Periods(int n) {
    for (int i = 0; i < n; ++i) Period();
  }
  // Prepared and watching: the first three periods of the task.
  void Watching(int32_t lDelay) {
    Delay(lDelay);
    Periods(3);
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(m_pUsv->m_lUsvState, tqWatching);
    // The driver wrote the settings.
    InTask([this] { m_pUsv->SetMemberShutdownDelayCallbackFunc(); });
    ASSERT_EQ(m_pUsv->m_lShutDownDelay, lDelay);
    // Removes the "State=1" message of the start, so that a later one proves a real return to
    // watching.
    calls().clear();
  }
  int32_t Delay(int32_t l) {
    // Starts at 1 so that a result of 0 must come from the call. Refused values give 0 as well, so
    // tests look at m_lShutDownDelayNew to see whether a write took effect.
    int32_t r = 1;
    InTask([&] { r = m_pUsv->SchreibPar(CL_USVInternal::kParDelay, &l); });
    return r;
  }
  int32_t Read(int lPar) {
    int32_t l = 0;
    m_pUsv->LesePar(lPar, &l);
    return l;
  }
  uint8_t ReadByte(int lPar) {
    // Preset to a value that is neither 0 nor 1, so a read that stores nothing doesn't pass for a
    // flag.
    uint8_t b = 0xFF;
    m_pUsv->LesePar(lPar, &b);
    return b;
  }
  void Write(int lPar, uint8_t b) { m_pUsv->SchreibPar(lPar, &b); }
  // Compares the whole entry, message text included, whereas At accepts a beginning such as "m34".
  bool Has(const std::string& s) const {
    for (const std::string& c : calls())
      if (c == s) return true;
    return false;
  }
  // Index of the first call that starts with the text; -1 when none.
  static int At(const std::string& s) {
    for (size_t i = 0; i < calls().size(); ++i)
      if (calls()[i].rfind(s, 0) == 0) return static_cast<int>(i);
    return -1;
  }
  // Periods until the state is reached, at most n; the periods run.
  int Until(int32_t lState, int n) {
    // The result is the number of periods run before the state was seen, 0 when it already holds.
    // The check after the loop catches a state reached in the last period.
    for (int i = 0; i < n; ++i) {
      if (m_pUsv->m_lUsvState == lState) return i;
      Period();
    }
    return m_pUsv->m_lUsvState == lState ? n : -1;
  }

  TestPic* m_pPic = nullptr;
  CL_USVInternal* m_pUsv = nullptr;
};

}  // namespace

TEST_F(UsvBench, TheParametersOfBothTypeBytesAreRegistered) {
  for (int lPar : {3, 7, 8, 57, 1, 10, 19, 21, 27, 38, 39, 42, 49, 50, 53, 54, 56})
    EXPECT_NE(m_pUsv->ErmittleParInstanz(lPar), nullptr) << lPar;
  for (int lPar : {2, 9, 20}) EXPECT_EQ(m_pUsv->ErmittleParInstanz(lPar), nullptr) << lPar;
  EXPECT_EQ(g_pUsv, m_pUsv);
  EXPECT_EQ(Read(CL_USVInternal::kParDelay), 2);
  EXPECT_EQ(ReadByte(CL_USVInternal::kParEnable), 1);
  EXPECT_EQ(m_pUsv->m_lTimesToLeaveFail, 10);
}

TEST_F(UsvBench, TheTaskPreparesOnceTheDriverHasDataThenWatches) {
  // In this driver state the preparation returns -3000 and the task stays in state 1, however many
  // periods pass.
  m_pPic->m_PicState = tqPICRun;
  Periods(3);
  EXPECT_EQ(m_pUsv->m_lTaskState, 1);
  EXPECT_EQ(m_pUsv->PrepareMonitoringMembers(), -3000);
  m_pPic->m_PicState = tqPICDataAvailable;
  Period();
  EXPECT_EQ(m_pUsv->m_lTaskState, 3);
  EXPECT_EQ(m_pUsv->m_lUsvState, tqWatching);
  EXPECT_TRUE(Has("m31 State=1"));
  Period();
  EXPECT_EQ(m_pUsv->m_lTaskState, 4);
  // Losing the driver moves the task from state 4 to 5; with the driver back, one period returns
  // it to 4.
  g_pPIC = nullptr;
  EXPECT_EQ(m_pUsv->PrepareMonitoringMembers(), -3001);
  EXPECT_EQ(m_pUsv->UsvWatch(), -3001);
  Period();
  EXPECT_EQ(m_pUsv->m_lTaskState, 5);
  g_pPIC = m_pPic;
  Period();
  EXPECT_EQ(m_pUsv->m_lTaskState, 4);
}

TEST_F(UsvBench, AMainsLossCountsDownAndShutsDownInOrder) {
  Watching(10);
  m_pPic->m_bMains = false;
  Period();
  EXPECT_EQ(m_pUsv->m_lUsvState, tqActive);
  EXPECT_TRUE(Has("m30 State=3"));
  EXPECT_EQ(s_nEvents, 1);
  EXPECT_EQ(ReadByte(CL_Usv::kParIActiveValue), 1);
  std::vector<int32_t> vTimer;
  // The bound of 150 periods is 15 s, enough for the delay of 10 s, and ends the loop if the
  // shutdown never comes.
  for (int i = 0; i < 150 && m_pUsv->m_lUsvState == tqActive; ++i) {
    Period();
    // Only changes are recorded, so ten periods showing the same second leave one entry. The first
    // is 10, as no whole second has passed yet.
    if (vTimer.empty() || vTimer.back() != m_pUsv->m_lShutdTimerUSV) vTimer.push_back(m_pUsv->m_lShutdTimerUSV);
  }
  EXPECT_EQ(vTimer, (std::vector<int32_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
  // The shutdown's event check raised the event a second time.
  EXPECT_EQ(s_nEvents, 2);
  // Without a control task the sequence follows at once.
  EXPECT_TRUE(m_pUsv->m_bShutdownSequenceComplete);
  const int lShut = At("m35 State=4"), lReset = At("ResetIECPrgEnd"), l34 = At("m34"), lUnmount = At("DiskUnmount"),
            lOff = At("ShutDown");
  // At gives -1 for a missing call. With lShut at 0 or more, the strictly rising chain also proves
  // that the other four are present.
  EXPECT_TRUE(lShut >= 0 && lShut < lReset && lReset < l34 && l34 < lUnmount && lUnmount < lOff)
      << ::testing::PrintToString(calls());
  // Nothing more once done.
  calls().clear();
  Periods(5);
  EXPECT_TRUE(calls().empty()) << ::testing::PrintToString(calls());
}

TEST_F(UsvBench, MainsBackBeforeTheDelayEndsWatchesAgainAndANewLossRaisesTheEventAgain) {
  Watching(10);
  m_pPic->m_bMains = false;
  // Five of the ten seconds, so the mains return in the middle of the countdown.
  Periods(50);
  ASSERT_EQ(m_pUsv->m_lUsvState, tqActive);
  EXPECT_GT(m_pUsv->m_lShutdTimerUSV, 0);
  m_pPic->m_bMains = true;
  Period();
  EXPECT_EQ(m_pUsv->m_lUsvState, tqWatching);
  EXPECT_TRUE(Has("m31 State=1"));
  EXPECT_EQ(Read(CL_USVInternal::kParShutdTimer), 0);
  EXPECT_EQ(ReadByte(CL_Usv::kParIActiveValue), 0);
  m_pPic->m_bMains = false;
  Period();
  EXPECT_EQ(m_pUsv->m_lUsvState, tqActive);
  EXPECT_EQ(s_nEvents, 2);
}

TEST_F(UsvBench, TheDelayDecidesWhenTheShutdownComes) {
  // The delay must be exceeded, not just reached: with 29 s, period 290 is at 29.0 s and still
  // active, period 291 at 29.1 s shuts down. With 30 s, time alone is not enough: even 40 s on
  // battery stays active while status bit 0 is clear.
  struct Case {
    int32_t lDelay;
    bool bPicTimer;  // the microcontroller's shutdown timer status bit 0
    int lPeriods;    // after the one that saw the loss, 100 ms each
    int32_t lState;
  } const aCases[] = {
      {29, false, 290, tqActive},  {29, false, 291, tqShutdown}, {30, false, 301, tqActive},
      {30, false, 400, tqActive},  {30, true, 301, tqShutdown},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.lDelay << " " << c.lPeriods);
    // Gives the case a fresh object and clock hooks. The calls pair up with the framework's own
    // SetUp before and TearDown after the test.
    TearDown();
    SetUp();
    Watching(c.lDelay);
    // Only the decision here, not the sequence.
    m_pUsv->m_bShutdownSequenceComplete = true;
    m_pPic->m_sUpsDynamicData.lShutdownTimerStatus = c.bPicTimer ? 1 : 0;
    m_pPic->m_bMains = false;
    Period();
    ASSERT_EQ(m_pUsv->m_lUsvState, tqActive);
    Periods(c.lPeriods);
    EXPECT_EQ(m_pUsv->m_lUsvState, c.lState);
  }
}

TEST_F(UsvBench, ADelayOfZeroShutsDownInTheFirstRunWithTimeElapsed) {
  Watching(0);
  m_pUsv->m_bShutdownSequenceComplete = true;
  m_pPic->m_bMains = false;
  // RunStep is called without Period, so the clock isn't moved on by 100 ms between the two runs.
  InTask([this] { m_pUsv->RunStep(); });
  EXPECT_EQ(m_pUsv->m_lUsvState, tqActive);
  // Four ticks are 1 ms, the smallest step the millisecond timer can show, and already more than a
  // delay of zero.
  InTask([] { host::vclockAdvance(4); });
  InTask([this] { m_pUsv->RunStep(); });
  EXPECT_EQ(m_pUsv->m_lUsvState, tqShutdown);
}

TEST_F(UsvBench, TheCountdownIsRightAcrossTheTimersWrap) {
  // Taking off the present milliseconds makes the timer read 0xFFFFF000 now, 4096 ms before its
  // wrap. Reaching the watching state uses 300 ms, so the wrap falls about 3.8 s into the
  // countdown.
  s_ulTimerBase = 0xFFFFF000u - static_cast<uint32_t>(tickGet() * 1000ull / kRate);
  Watching(10);
  m_pUsv->m_bShutdownSequenceComplete = true;
  m_pPic->m_bMains = false;
  Period();
  // 0x1000 ms later the timer has wrapped; 10 s are still counted whole.
  Periods(60);
  EXPECT_EQ(m_pUsv->m_lUsvState, tqActive);
  // 60 periods are 6 s, which leaves 4 of the 10.
  EXPECT_EQ(m_pUsv->m_lShutdTimerUSV, 4);
  EXPECT_GE(Until(tqShutdown, 50), 30);
}

TEST_F(UsvBench, AControlTaskForTheEventGetsItsTimeBeforeTheSequence) {
  struct Case {
    bool bTaskEnds;
  } const aCases[] = {{true}, {false}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.bTaskEnds);
    TearDown();
    SetUp();
    Watching(5);
    m_pPic->m_bMains = false;
    s_bControlTask = true;
    Period();
    ASSERT_EQ(m_pUsv->m_lUsvState, tqActive);
    // The wait begins once the 5 s are exceeded, in period 51 after the loss.
    ASSERT_GE(Until(tqWaitingForControlTaskEnd, 60), 50);
    EXPECT_TRUE(Has("m35 State=4"));
    EXPECT_TRUE(Has("m59"));
    EXPECT_TRUE(Has("m58 State=7"));
    EXPECT_EQ(At("m35"), At("m59") - 1);
    EXPECT_FALSE(Has("ShutDown"));
    if (c.bTaskEnds) {
      s_bControlTask = false;
      Period();
      EXPECT_TRUE(Has("ShutDown"));
    } else {
      // 15 s from the UPS event; 5 of them went on the delay.
      Periods(95);
      EXPECT_FALSE(Has("ShutDown"));
      Periods(10);
      EXPECT_TRUE(Has("ShutDown"));
    }
  }
}

TEST_F(UsvBench, ImmediatelyShutdownEndsTheCountdownInTheSameRun) {
  Watching(100);
  m_pUsv->m_bShutdownSequenceComplete = true;
  m_pPic->m_bMains = false;
  Period();
  ASSERT_EQ(m_pUsv->m_lUsvState, tqActive);
  Write(CL_USVInternal::kParImmediatelyShutdown, 1);
  // Runs the state machine alone with the clock standing still, so only the written parameter can
  // end the 100 s countdown.
  InTask([this] { m_pUsv->UsvStateMachine(); });
  EXPECT_EQ(m_pUsv->m_lUsvState, tqShutdown);
}

TEST_F(UsvBench, StopInternalShutdownUnmountsButKeepsThePower) {
  Watching(1);
  Write(CL_USVInternal::kParStopInternalShutdown, 1);
  m_pPic->m_bMains = false;
  Periods(15);
  EXPECT_TRUE(m_pUsv->m_bShutdownSequenceComplete);
  EXPECT_GE(At("DiskUnmount"), 0);
  EXPECT_GT(At("m34"), At("ResetIECPrgEnd"));
  EXPECT_FALSE(Has("ShutDown"));
  testing::internal::CaptureStdout();
  m_pUsv->Show();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("\ncard unmounted\n"), std::string::npos);
}

TEST_F(UsvBench, OverTemperatureOnBatteryContinuesOrRestartsTheCountdown) {
  // Both cases fit the shorter of the remaining delay and 60 s: 100 - 60 leaves 40 s, which stand;
  // 200 - 100 leaves 100 s, which become 60.
  struct Case {
    int32_t lDelay;
    int lPeriodsBefore;  // on battery before the power-off timer runs
    int lPeriodsToShutdown;
  } const aCases[] = {
      {100, 600, 400},   // 40 s left: the running countdown
      {200, 1000, 600},  // 100 s left: 60 s from now
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.lDelay);
    TearDown();
    SetUp();
    Watching(c.lDelay);
    m_pUsv->m_bShutdownSequenceComplete = true;
    m_pPic->m_bMains = false;
    Period();
    Periods(c.lPeriodsBefore - 1);
    ASSERT_EQ(m_pUsv->m_lUsvState, tqActive);
    m_pPic->m_bPowerOffTimer = true;
    Period();
    EXPECT_EQ(m_pUsv->m_lUsvState, tqTempControlActive);
    EXPECT_TRUE(Has("m197 State=6"));
    EXPECT_EQ(ReadByte(CL_USVInternal::kParTempError), 1);
    const int n = Until(tqShutdown, c.lPeriodsToShutdown + 20);
    // The margin of 12 periods allows 1.2 s either way.
    EXPECT_GE(n, c.lPeriodsToShutdown - 12);
    EXPECT_LE(n, c.lPeriodsToShutdown + 12);
  }
}

TEST_F(UsvBench, ALowBatteryFailsAfterTwoNewRecordsADisconnectedOneAtOnce) {
  Watching(10);
  m_pPic->Volts(19.0);
  // Below the shutdown level of 20.0, yet five periods without a new record count for nothing.
  Periods(5);
  EXPECT_EQ(m_pUsv->m_lUsvState, tqWatching);
  m_pPic->NewRecord();
  Periods(3);
  EXPECT_EQ(m_pUsv->m_lUsvState, tqWatching);
  m_pPic->NewRecord();
  Period();
  EXPECT_EQ(m_pUsv->m_lUsvState, tqWatching);
  Period();
  EXPECT_EQ(m_pUsv->m_lUsvState, tqFail);
  EXPECT_TRUE(Has("m196 State=2"));
  EXPECT_EQ(ReadByte(CL_Usv::kParIFailValue), 1);

  // Good readings for a second take it back; one bad reading starts over.
  m_pPic->Volts(27.0);
  Periods(5);
  // The bad reading discards the five good periods before it: the return then takes the full ten,
  // not the five that were left.
  m_pPic->m_bBattery = false;
  Period();
  m_pPic->m_bBattery = true;
  EXPECT_EQ(m_pUsv->m_lUsvState, tqFail);
  EXPECT_EQ(Until(tqWatching, 20), 10);
  EXPECT_EQ(ReadByte(CL_Usv::kParIFailValue), 0);
  EXPECT_EQ(m_pUsv->m_lMaxTimesToLeaveNotFailSave, 9);

  // No new record is needed here; the lost connection fails within one period.
  m_pPic->m_bBattery = false;
  Period();
  EXPECT_EQ(m_pUsv->m_lUsvState, tqFail);
  EXPECT_EQ(ReadByte(CL_Usv::kParIFailValue), 1);
}

TEST_F(UsvBench, DelayWritesOutsideTheRangeOrWhileOnBatteryChangeNothing) {
  Watching(10);
  for (int32_t l : {301, -1}) {
    EXPECT_EQ(Delay(l), 0);
    EXPECT_EQ(m_pUsv->m_lShutDownDelayNew, 10);
  }
  EXPECT_EQ(Delay(20), 0);
  EXPECT_EQ(m_pUsv->m_lShutDownDelayNew, 20);
  // Only once the microcontroller has stored it.
  EXPECT_EQ(m_pUsv->m_lShutDownDelay, 10);
  // An accepted delay is put into the driver's data and marked for writing, while the delay in
  // force stays at 10 until the callback.
  EXPECT_TRUE(m_pPic->m_bWriteInternalEEPROMDataNextCycle);
  EXPECT_EQ(m_pPic->m_sUpsStaticData.uwBatterieShutdownTimerSec, 20);
  m_pUsv->SetMemberShutdownDelayCallbackFunc();
  EXPECT_EQ(m_pUsv->m_lShutDownDelay, 20);
  EXPECT_EQ(Read(CL_USVInternal::kParDelay), 20);

  m_pUsv->m_bShutdownSequenceComplete = true;
  m_pPic->m_bMains = false;
  Period();
  for (int32_t lState : {tqActive, tqShutdown}) {
    // The state is set by hand, as the refusal depends on it alone and no countdown need run.
    m_pUsv->m_lUsvState = lState;
    EXPECT_EQ(Delay(30), 0);
    EXPECT_EQ(m_pUsv->m_lShutDownDelayNew, 20);
  }
}

TEST_F(UsvBench, EnableZeroForcesIdle) {
  Watching(10);
  Write(CL_USVInternal::kParEnable, 0);
  Period();
  EXPECT_EQ(m_pUsv->m_lUsvState, tqIdle);
  EXPECT_TRUE(Has("m29 State=0"));
  m_pPic->m_bMains = false;
  Periods(3);
  EXPECT_EQ(m_pUsv->m_lUsvState, tqIdle);
  Write(CL_USVInternal::kParEnable, 1);
  // The mains are still away, so one period after enabling goes straight to active.
  Period();
  EXPECT_EQ(m_pUsv->m_lUsvState, tqActive);
}

TEST_F(UsvBench, TheStateParameterReadsEveryStateAndTheDriverSetsItsOwn) {
  Watching(10);
  for (int32_t l = tqIdle; l <= tqWaitingForControlTaskEnd; ++l) {
    m_pUsv->m_lUsvState = l;
    EXPECT_EQ(Read(CL_Usv::kParState), l);
  }
  m_pUsv->m_lUsvState = tqWatching;
  calls().clear();
  // The driver's own failure is reported as state 5 but leaves the general fail value at 0.
  InTask([this] { m_pUsv->SetState(tqPICFail); });
  Drain();
  EXPECT_EQ(ReadByte(CL_Usv::kParIFailValue), 0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"m182 State=5"}));
  // Left only through the driver.
  Periods(3);
  EXPECT_EQ(m_pUsv->m_lUsvState, tqPICFail);
}

TEST_F(UsvBench, ASecondObjectOfTheTypeIsNotMade) {
  const S_OBJVERW_CONFIGABLE_OBJECT stRow{};
  EXPECT_EQ(CL_USVInternal::Make(stRow), nullptr);
  EXPECT_EQ(g_pUsv, m_pUsv);
}

TEST_F(UsvBench, TheTaskRunsThePeriodsAndEndsWithTheObject) {
  TASK_ID tid = TASK_ID_ERROR;
  InTask([&] { tid = m_pUsv->CreateTask(); });
  ASSERT_NE(tid, TASK_ID_ERROR);
  // Four periods: prepared, started, watching.
  InTask([] {
    // 1610 ticks: four periods of 400 and ten to spare.
    for (int i = 0; i < 4 * kRate / 10 + 10; ++i) host::vclockAdvance(1);
  });
  EXPECT_EQ(m_pUsv->m_lTaskState, 4);
  EXPECT_EQ(m_pUsv->m_lUsvState, tqWatching);
  STATUS st = OK;
  InTask([&] {
    delete m_pUsv;
    // Without this, TearDown would delete the object a second time.
    m_pUsv = nullptr;
    st = taskIdVerify(tid);
  });
  EXPECT_NE(st, OK);
  EXPECT_EQ(g_pUsv, nullptr);
}
