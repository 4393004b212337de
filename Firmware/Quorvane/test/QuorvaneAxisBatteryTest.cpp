// Axis limits from the type plate, and the battery-state register on the
// simulated board FPGA: acknowledgement, reports and the warning delay.
#include <gtest/gtest.h>

#include <climits>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "DiagTestDoubles.h"
#include "ErrorController.h"
#include "QuorvaneAxisSercCycleContr.h"
#include "QuorvaneBatteryStateRegBase.h"
#include "QuorvanePCNeighbours.h"
#include "TimeMs.h"
#include "SimBoardFpga.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"

using namespace diagtest;

namespace {

// ---- axis limits ------------------------------------------------------------------

void PutU16(uint8_t* p, uint16_t v) {
  // Low byte first, written one at a time because the counts lie at odd offsets of the type plate.
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

TEST(QuorvaneAxisSercCycleContr, TypePlateCountsReplaceTheDefaults) {
  // A stored 0xFFFF leaves the default of 99, and another value replaces it, 0 included: the third
  // row gives 99, 0 and 4660.
  struct Case {
    uint16_t us1, us2, us4;
    uint32_t ul1, ul2, ul4;
  } cases[] = {
      {0xFFFF, 0xFFFF, 0xFFFF, 99, 99, 99},
      {8, 16, 32, 8, 16, 32},
      {0xFFFF, 0, 0x1234, 99, 0, 0x1234},
  };
  for (const Case& c : cases) {
    uint8_t auc[CL_QuorvaneAxisSercCycleContr::kTypePlateBytes];
    // A read at a wrong offset would give 0xA5A5, or 42405, which no row expects.
    memset(auc, 0xA5, sizeof auc);
    PutU16(auc + 23, c.us1);
    PutU16(auc + 25, c.us2);
    PutU16(auc + 27, c.us4);
    CL_QuorvaneAxisSercCycleContr contr(auc);
    EXPECT_EQ(c.ul1, contr.GetAxisMaxCount(1));
    // Code 0 is answered with the count of code 1.
    EXPECT_EQ(c.ul1, contr.GetAxisMaxCount(0));
    EXPECT_EQ(c.ul2, contr.GetAxisMaxCount(2));
    EXPECT_EQ(c.ul4, contr.GetAxisMaxCount(4));
    // A count of 0 makes the cycle time of code 2 invalid, as in the third row.
    EXPECT_EQ(c.ul2 != 0, contr.GetSercosCycleTimeValid(2));
    // Afterwards code 2 has 99 again, whatever the plate held: 16 in the second row, 0 in the
    // third.
    contr.SetAxisMaxCountFromN610ToM610();
    EXPECT_EQ(99u, contr.GetAxisMaxCount(2));
  }
}

TEST(QuorvaneAxisSercCycleContr, OtherCodesHaveNoAxesButAreValid) {
  // Without a type plate the defaults stay.
  CL_QuorvaneAxisSercCycleContr contr(nullptr);
  EXPECT_EQ(99u, contr.GetAxisMaxCount(4));
  // For these codes a count of 0 doesn't mean an invalid cycle time, unlike for code 2 above.
  for (int lCode : {-1, 3, 5, 8}) {
    EXPECT_EQ(0u, contr.GetAxisMaxCount(lCode)) << lCode;
    EXPECT_TRUE(contr.GetSercosCycleTimeValid(lCode)) << lCode;
  }
}

// ---- battery register ----------------------------------------------------------------

// Bits 5 battery low and 6 power fail, as the board reports them.
const UserError kBoardErrors[32] = {
    {5, 37, nullptr, NON_BLOCKING_ERROR, 15, GLOBAL_MSG_TYPE_DEFAULT},
    {6, 38, "nvram", NON_BLOCKING_ERROR, 15, GLOBAL_MSG_TYPE_DEFAULT},
    {0, 0, nullptr, END_OF_ERROR_TABLE, 0, GLOBAL_MSG_TYPE_DEFAULT},
};

class BoardBattery final : public CL_QuorvaneBatteryStateRegBase {
 public:
  BoardBattery(volatile uint8_t* pReg, CL_ErrorController* pErr)
      : CL_QuorvaneBatteryStateRegBase(5, 6), m_pReg(pReg), m_pErr(pErr) {}
  // The base class gets the register and the error controller through these two overrides; the
  // tests return null from either to see the part that remains.
  volatile uint8_t* GetBatteryStateRef() override { return m_pReg; }
  CL_ErrorController* GetErrorControllerBaseRef() override { return m_pErr; }
  volatile uint8_t* m_pReg;
  CL_ErrorController* m_pErr;
};

class QuorvaneBatteryTest : public DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    // The process id keeps test processes running at the same time from sharing one memory file.
    m_nvram = ::testing::TempDir() + "battery-nvram-" + std::to_string(getpid());
    m_board = Board::create(*boardVariant(0), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    m_pFpga = m_board->chip<SimBoardFpga>("board FPGA");
    ASSERT_NE(m_pFpga, nullptr);
    // Points into the simulated FPGA's window, so the class under test works on it as on the real
    // register, and the test watches from the FPGA's side.
    m_pReg = reinterpret_cast<volatile uint8_t*>(m_board->windowBase(0x10EE, 0x0302, 1) +
                                                  SimBoardFpga::kBatteryState);
    InTask([this] { m_pErr = new CL_ErrorController(kBoardErrors, 0x3A010000); });
    // At 1000 ticks a second one tick is one millisecond, so the delays below can be compared
    // directly with the clock steps.
    InTask([] { sysClkRateSet(1000); });
  }
  void TearDown() override {
    InTask([this] { delete m_pErr; });
    // Has to come before the reset, which destroys the board together with its list of violations.
    for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    m_board.reset();
    std::remove(m_nvram.c_str());
    DiagFixture::TearDown();
  }
  // Takes the waiting messages, so a call returns only the codes reported since the last one.
  std::vector<int> Codes() {
    std::vector<int> v;
    for (const S_DiagMessage& m : TakeMessages()) v.push_back(m.lCode);
    return v;
  }
  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  SimBoardFpga* m_pFpga = nullptr;
  volatile uint8_t* m_pReg = nullptr;
  CL_ErrorController* m_pErr = nullptr;
};

TEST_F(QuorvaneBatteryTest, BothBitsAreAcknowledgedAndReportedInOneCall) {
  BoardBattery battery(m_pReg, m_pErr);
  m_pFpga->raiseBatteryState(SimBoardFpga::kBatteryLow | SimBoardFpga::kPowerFail);
  InTask([&] {
    // Asked before the analysis, which acknowledges the bit and so clears it.
    EXPECT_TRUE(battery.GetPowerFailState());
    battery.AnalyzeBatteryStatRegister();
  });
  // An acknowledgement writes the bit and then 0: first 1, 0 for battery low, then 2, 0 for power
  // fail.
  EXPECT_EQ(m_pFpga->batteryWrites(), (std::vector<uint8_t>{1, 0, 2, 0}));
  EXPECT_EQ(m_pFpga->batteryState(), 0);
  EXPECT_EQ(Codes(), (std::vector<int>{37, 38}));
  EXPECT_TRUE(m_pErr->TestState(5));
  EXPECT_TRUE(m_pErr->TestState(6));
  InTask([&] { EXPECT_FALSE(battery.GetPowerFailState()); });
}

TEST_F(QuorvaneBatteryTest, WithoutRegisterOrErrorControllerNothingHappens) {
  BoardBattery none(nullptr, m_pErr);
  InTask([&] {
    none.AnalyzeBatteryStatRegister();
    none.ResetBatteryStatRegister();
    EXPECT_FALSE(none.GetPowerFailState());
  });
  BoardBattery silent(m_pReg, nullptr);
  m_pFpga->raiseBatteryState(SimBoardFpga::kPowerFail);
  InTask([&] { silent.AnalyzeBatteryStatRegister(); });
  // The bit is acknowledged even though there is no error controller to report it to.
  EXPECT_EQ(m_pFpga->batteryWrites(), (std::vector<uint8_t>{2, 0}));
  EXPECT_TRUE(Codes().empty());
}

// The warning delay: armed (4), started on acknowledgement while the
// battery is still low (1), elapsed after the whole delay's ticks (2),
// armed again by the next low-battery reading, which is reported again;
// the display shows its battery-empty screen with each report only.
TEST_F(QuorvaneBatteryTest, WarningDelayRunsItsWholeTimeAndRearms) {
  // Static, since a lambda that captures nothing is needed for the plain function pointer; set to
  // 0 separately because it keeps its value if the test runs again.
  static int s_lScreens;
  s_lScreens = 0;
  CL_QuorvanePCNeighbours::m_pfnLcdBatteryEmptyAsync = [] { s_lScreens++; };
  BoardBattery battery(m_pReg, m_pErr);
  battery.m_ulBatteryLowWarningDelayinMS = 1500;
  battery.SetBatteryLowWarningState(BATTERY_WARNING_TASKSTATE_ARMED_DELAY);
  m_pFpga->raiseBatteryState(SimBoardFpga::kBatteryLow);
  InTask([&] { battery.AnalyzeBatteryStatRegister(); });
  EXPECT_EQ(Codes(), (std::vector<int>{37}));
  EXPECT_EQ(battery.GetBatteryLowWarningState(), BATTERY_WARNING_TASKSTATE_ARMED_DELAY);

  // Raised again because the first reading has acknowledged the bit, and the delay starts only
  // while the battery is low.
  m_pFpga->raiseBatteryState(SimBoardFpga::kBatteryLow);
  InTask([&] {
    battery.ResetBatteryMessageandCreateBatteryLowWarningDelay();
    EXPECT_EQ(battery.GetBatteryLowWarningState(), BATTERY_WARNING_TASKSTATE_RUNNING);
    EXPECT_FALSE(battery.IsBatteryLowWarningDelayStillStopped());
    EXPECT_NE(TASK_ID_ERROR, taskNameToId("TskBatteryLowWarningDelay"));
    // A reading while the delay runs is acknowledged, not reported.
    battery.AnalyzeBatteryStatRegister();
    // 1498 ticks are just short of the 1500 of the delay and 1502 just past it, which leaves two
    // ticks of play on either side.
    host::vclockAdvance(1498);
    EXPECT_EQ(battery.GetBatteryLowWarningState(), BATTERY_WARNING_TASKSTATE_RUNNING);
    host::vclockAdvance(4);
    EXPECT_EQ(battery.GetBatteryLowWarningState(), BATTERY_WARNING_TASKSTATE_ELAPSED);
    // The task has ended by itself, so its name is no longer found.
    EXPECT_EQ(TASK_ID_ERROR, taskNameToId("TskBatteryLowWarningDelay"));
  });
  EXPECT_TRUE(Codes().empty());

  // Clears the first report, so that the error is no longer standing when the next reading has to
  // report it again.
  m_pErr->Reset();
  m_pFpga->raiseBatteryState(SimBoardFpga::kBatteryLow);
  InTask([&] { battery.AnalyzeBatteryStatRegister(); });
  EXPECT_EQ(battery.GetBatteryLowWarningState(), BATTERY_WARNING_TASKSTATE_ARMED_DELAY);
  EXPECT_EQ(battery.m_ulBatteryWarningEndTimeinMS, 0u);
  EXPECT_EQ(Codes(), (std::vector<int>{37}));
  // The bit was raised three times and acknowledged three times, though only two of these led to a
  // report.
  EXPECT_EQ(m_pFpga->batteryWrites(), (std::vector<uint8_t>{1, 0, 1, 0, 1, 0}));
  EXPECT_EQ(2, s_lScreens);
  // Unlinked again, so that later tests don't count screens here.
  CL_QuorvanePCNeighbours::m_pfnLcdBatteryEmptyAsync = nullptr;
}

// A delay is slept as its own ticks, rounded up: one below a second
// waits too, and none ends early.
TEST_F(QuorvaneBatteryTest, DelayTicksRoundUpTheWholeDelay) {
  // 300 ms at 64 ticks a second are 19.2 ticks and become 20. 1800000 ms at 4000 need a product of
  // 7200000000, beyond 32 bits, before the division by 1000. 180000000 ms at 20000 would be
  // 3600000000 ticks and are held at INT_MAX. A rate of 0 gives 0.
  const struct {
    uint32_t ulMs;
    int lRate, lTicks;
  } cases[] = {{300, 1000, 300}, {300, 64, 20}, {1500, 1000, 1500}, {1, 4000, 4},
               {0, 1000, 0},     {1800000, 4000, 7200000}, {180000000, 20000, INT_MAX}, {500, 0, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(c.lTicks, CL_QuorvaneBatteryStateRegBase::DelayTicks(c.ulMs, c.lRate)) << c.ulMs << " ms at " << c.lRate;
  // A delay below a second runs and ends.
  BoardBattery battery(m_pReg, m_pErr);
  battery.m_ulBatteryLowWarningDelayinMS = 300;
  battery.SetBatteryLowWarningState(BATTERY_WARNING_TASKSTATE_ARMED_DELAY);
  InTask([&] {
    // Starts the delay directly, without an acknowledgement; the armed state set above is enough
    // for this call.
    ASSERT_TRUE(battery.CreateBatteryLowWarningTask());
    host::vclockAdvance(298);
    EXPECT_EQ(battery.GetBatteryLowWarningState(), BATTERY_WARNING_TASKSTATE_RUNNING);
    host::vclockAdvance(4);
    EXPECT_EQ(battery.GetBatteryLowWarningState(), BATTERY_WARNING_TASKSTATE_ELAPSED);
  });
}

// The remaining time runs on the real-time cycle's millisecond clock from
// the acknowledgement that started the delay; without the clock it is 0.
TEST_F(QuorvaneBatteryTest, RemainingTimeFollowsTheCyclesClock) {
  static int64_t s_llNowMs;
  s_llNowMs = 5000;
  // Put back at the end, since the clock is shared by the whole program.
  const auto pfnOld = CL_TimeMs::m_pfnRtpZeitInMs;
  CL_TimeMs::m_pfnRtpZeitInMs = [] { return s_llNowMs; };
  BoardBattery battery(m_pReg, m_pErr);
  battery.m_ulBatteryLowWarningDelayinMS = 1800000;
  battery.SetBatteryLowWarningState(BATTERY_WARNING_TASKSTATE_ARMED_DELAY);
  m_pFpga->raiseBatteryState(SimBoardFpga::kBatteryLow);
  InTask([&] { battery.AnalyzeBatteryStatRegister(); });
  // The reading has acknowledged the bit, so it is raised anew for the acknowledgement that starts
  // the delay.
  m_pFpga->raiseBatteryState(SimBoardFpga::kBatteryLow);
  InTask([&] { battery.ResetBatteryMessageandCreateBatteryLowWarningDelay(); });
  EXPECT_EQ(battery.GetBatteryLowWarningState(), BATTERY_WARNING_TASKSTATE_RUNNING);
  EXPECT_EQ(5000u, battery.m_ulBatteryWarningStartTimeinMS);
  // 5000 at the start plus the delay of 1800000 ms.
  EXPECT_EQ(1805000u, battery.m_ulBatteryWarningEndTimeinMS);
  // The remaining time is in hours: 1800000 of 3600000 ms are 0.5, and after 900000 ms more on the
  // clock 0.25.
  EXPECT_FLOAT_EQ(0.5f, battery.GetBatteryLowWarningTimeinFloat());
  s_llNowMs += 900000;
  EXPECT_FLOAT_EQ(0.25f, battery.GetBatteryLowWarningTimeinFloat());
  s_llNowMs += 900000;
  EXPECT_FLOAT_EQ(0.0f, battery.GetBatteryLowWarningTimeinFloat());
  CL_TimeMs::m_pfnRtpZeitInMs = nullptr;
  // Back at the start time, where a linked clock would give 0.5 again; the 0 thus comes from the
  // missing clock and not from an elapsed delay.
  s_llNowMs = 5000;
  EXPECT_FLOAT_EQ(0.0f, battery.GetBatteryLowWarningTimeinFloat());
  CL_TimeMs::m_pfnRtpZeitInMs = pfnOld;
  // The delay task must not outlive the object it writes.
  InTask([] { taskDelete(taskNameToId(const_cast<char*>("TskBatteryLowWarningDelay"))); });
  // Takes the messages this test has caused but doesn't check.
  Codes();
}

TEST_F(QuorvaneBatteryTest, DelayStartsOnlyFromItsArmedStateWithTheBatteryStillLow) {
  BoardBattery battery(m_pReg, m_pErr);
  battery.m_ulBatteryLowWarningDelayinMS = 0;
  battery.SetBatteryLowWarningState(BATTERY_WARNING_TASKSTATE_ARMED_NO_DELAY);
  // Refused in this state, which is armed for a report but not for a delay.
  EXPECT_FALSE(battery.CreateBatteryLowWarningTask());
  m_pFpga->raiseBatteryState(SimBoardFpga::kBatteryLow);
  InTask([&] {
    battery.AnalyzeBatteryStatRegister();
    // Battery no longer low: the acknowledgement starts nothing.
    battery.SetBatteryLowWarningState(BATTERY_WARNING_TASKSTATE_ARMED_DELAY);
    // The state would now allow a delay, but the reading above has cleared the battery-low bit, so
    // the state stays armed and no time remains.
    battery.ResetBatteryMessageandCreateBatteryLowWarningDelay();
  });
  EXPECT_EQ(battery.GetBatteryLowWarningState(), BATTERY_WARNING_TASKSTATE_ARMED_DELAY);
  EXPECT_FLOAT_EQ(0.0f, battery.GetBatteryLowWarningTimeinFloat());
  // The one report comes from the reading, which reports in the state without delay as well.
  EXPECT_EQ(Codes(), (std::vector<int>{37}));
}

}  // namespace
