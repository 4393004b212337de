// The microcontroller driver against the simulated microcontroller behind
// the board FPGA, on the virtual clock: the frames on the wire (the
// simulator's log of control writes and of the bytes each way), the link
// level and its faults, the failure bookkeeping, the conversions, the
// cyclic record, and the settings EEPROM with its file.
#include "PIC.h"
#include "PICOld.h"
#include "PICShell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "FileSysHeader.h"
#include "GlobalMemory.h"
#include "ObjVerwBootStatus.h"
#include "QuorvanePCFpga.h"
#include "QuorvaneTestBoard.h"
#include "SimBoardMicro.h"
#include "SimLm75.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

using namespace quorvanetest;
using Wire = SimBoardMicro::Wire;

constexpr int kRate = 1000;  // one tick a millisecond

// The wire log as text: "C2" a control write, ">55" a byte to the
// microcontroller, "<55" one from it.
std::string Text(const std::vector<Wire>& v) {
  std::string s;
  char ac[8];
  for (const Wire& w : v) {
    if (w.kind == Wire::Control)
      snprintf(ac, sizeof ac, "C%X", w.value);
    else
      snprintf(ac, sizeof ac, "%c%02X", w.kind == Wire::ToMicro ? '>' : '<', w.value);
    if (!s.empty()) s += ' ';
    s += ac;
  }
  return s;
}

// How many frames of that code went to the microcontroller: the code
// right behind an echoed sync byte.
size_t Frames(const std::vector<Wire>& v, uint8_t ucCode) {
  size_t n = 0;
  for (size_t i = 2; i < v.size(); ++i)
    n += v[i].kind == Wire::ToMicro && v[i].value == ucCode && v[i - 1].kind == Wire::FromMicro &&
         v[i - 1].value == 0x55 && v[i - 2].kind == Wire::ToMicro && v[i - 2].value == 0x55;
  return n;
}
size_t Controls(const std::vector<Wire>& v) {
  size_t n = 0;
  for (const Wire& w : v) n += w.kind == Wire::Control;
  return n;
}

// How often a byte went to the microcontroller.
size_t Sent(const std::vector<Wire>& v, uint8_t uc) {
  size_t n = 0;
  for (const Wire& w : v) n += w.kind == Wire::ToMicro && w.value == uc;
  return n;
}

struct UsvCall {
  E_USV_STATE eState;
  bool bFail;
};
std::vector<UsvCall>& UsvCalls() {
  static std::vector<UsvCall> v;
  return v;
}

class PicBench : public QuorvaneFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    ASSERT_NE(SimBoard(), nullptr);
    m_pMicro = m_pSimBoard->chip<SimBoardMicro>("board microcontroller");
    ASSERT_NE(m_pMicro, nullptr);
    s_power.clear();
    m_pMicro->setPowerAction([](SimBoardMicro::Power p) { s_power.push_back(p); });
    SetHwType(GLOBAL_HW_TYPE_0);
    RunWithClock([] { QuorvanePCFpgaCreate(); });
    ASSERT_NE(g_pQuorvanePCFpga, nullptr);
    InTask([] { sysClkRateSet(kRate); });
    // The constructor identifies the microcontroller on the clock.
    RunWithClock([this] { m_pPic = new CL_PIC(); });
    m_pMicro->takeWire();
    UsvCalls().clear();
  }
  void TearDown() override {
    InTask([this] {
      delete m_pPic;
      delete g_pQuorvanePCFpga;
    });
    CL_PICNeighbours::m_pfnUsvObjectConfigured = nullptr;
    CL_PICNeighbours::m_pfnUsvSetStateAndFail = nullptr;
    QuorvaneFixture::TearDown();
  }
  // f in a task of its own while the clock moves; the milliseconds it took.
  template <class F>
  unsigned long Ms(F&& f) {
    return RunWithClock(std::forward<F>(f)) * 1000ul / kRate;
  }
  int Run(int (CL_PIC::*pf)()) {
    int r = 0;
    RunWithClock([&] { r = (m_pPic->*pf)(); });
    return r;
  }
  // Steps the clock by ms in the test's task.
  void Step(unsigned ulMs) {
    InTask([&] { host::vclockAdvance(static_cast<uint64_t>(ulMs) * kRate / 1000); });
  }
  bool Direct() { return (m_pMicro->ctrlState() & SimBoardMicro::kDirectMode) != 0; }
  std::vector<uint8_t> PicFile() {
    std::ifstream f(CardFile("nvram.bin") + ".pic", std::ios::binary);
    // The settings lead the file; the external EEPROM follows them.
    std::vector<uint8_t> v(std::istreambuf_iterator<char>(f), {});
    if (v.size() > SimBoardMicro::kEepromBytes) v.resize(SimBoardMicro::kEepromBytes);
    return v;
  }
  // A record in the FIFO (the next 100 ms) and its reception.
  int Record() {
    Step(SimBoardMicro::kRecordPeriodMs + 1);
    int r = 0;
    RunWithClock([&] { r = m_pPic->GetCyclicEnviromentalData(); });
    return r;
  }
  static void UsvDouble() {
    CL_PICNeighbours::m_pfnUsvObjectConfigured = [] { return true; };
    CL_PICNeighbours::m_pfnUsvSetStateAndFail = [](E_USV_STATE e, bool b) { UsvCalls().push_back({e, b}); };
  }

  SimBoardMicro* m_pMicro = nullptr;
  CL_PIC* m_pPic = nullptr;
  static inline std::vector<SimBoardMicro::Power> s_power;
};

// --- Frames on the wire -----------------------------------------------------

TEST_F(PicBench, AFrameInCyclicTrafficStopsSyncsSendsAndRestarts) {
  EXPECT_FALSE(Direct());
  EXPECT_EQ(Run(&CL_PIC::ConfirmPower), 0);
  EXPECT_EQ(Text(m_pMicro->takeWire()), "C2 >55 <55 >22 <22 <55 C0");
  EXPECT_FALSE(Direct());

  m_pMicro->setStatusFor(0x22, 0x00);
  EXPECT_EQ(Run(&CL_PIC::ConfirmPower), -1);
  EXPECT_EQ(Text(m_pMicro->takeWire()), "C2 >55 <55 >22 <22 <00 C0");
}

TEST_F(PicBench, TheThreeOpeningsOfAFrame) {
  using F = CL_PIC::E_Frame;
  struct Case {
    F eOpening;
    const char* pcWire;
    bool bDirectAfter;
    bool bLinkFreeAfter;
  } const aCases[] = {
      {F::B, "C2 >55 <55 >22 <22 <55 C0", false, true},
      {F::S, ">55 <55 >22 <22 <55", true, true},
      {F::C, "C2 >55 <55 >22 <22 <55", true, false},
  };
  for (const Case& c : aCases) {
    // An S frame runs inside a direct mode opened before it.
    if (c.eOpening == F::S) { EXPECT_EQ(Run(&CL_PIC::StopCyclicTraffic), 0); }
    m_pMicro->takeWire();
    int r = 1;
    RunWithClock([&] { r = m_pPic->CommandFrame(c.eOpening, "frame", 0x22, nullptr, 0, nullptr, 0, 0, false); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Text(m_pMicro->takeWire()), c.pcWire);
    EXPECT_EQ(Direct(), c.bDirectAfter);
    InTask([&] {
      const bool bFree = semTake(m_pPic->m_pSemPicCommunicationActiv, NO_WAIT) == OK;
      EXPECT_EQ(bFree, c.bLinkFreeAfter);
      semGive(m_pPic->m_pSemPicCommunicationActiv);
    });
    EXPECT_EQ(Run(&CL_PIC::StartCyclicTraffic), 0);
  }
}

TEST_F(PicBench, ASilentMicrocontrollerFailsAfterEveryAttemptAndFreesTheLink) {
  m_pMicro->setSilent(true);
  int r = 0;
  const unsigned long ulMs = Ms([&] { r = m_pPic->ConfirmPower(); });
  EXPECT_EQ(r, -1);
  // 4 stop attempts of 11 sync bytes, each read polled 5000 times.
  EXPECT_GE(ulMs, 218000u);
  EXPECT_LE(ulMs, 225000u);
  EXPECT_FALSE(Direct()) << "cyclic traffic restarted";
  EXPECT_EQ(Sent(m_pMicro->takeWire(), 0x55), 44u);
  InTask([&] {
    EXPECT_EQ(semTake(m_pPic->m_pSemPicCommunicationActiv, NO_WAIT), OK);
    semGive(m_pPic->m_pSemPicCommunicationActiv);
  });
}

TEST_F(PicBench, SilenceAfterTheSyncEndsTheCommandAfterOneRead) {
  m_pMicro->silenceAfterSync();
  int r = 0;
  const unsigned long ulMs = Ms([&] { r = m_pPic->ConfirmPower(); });
  EXPECT_EQ(r, -1) << "the status stays 0";
  // The code's echo and the status: 5 s each.
  EXPECT_GE(ulMs, 10000u);
  EXPECT_LE(ulMs, 10300u);
  EXPECT_EQ(Text(m_pMicro->takeWire()), "C2 >55 <55 >22 C0");
}

// --- The link level -----------------------------------------------------------

TEST_F(PicBench, FlushDropsAtMostAFifoWorth) {
  m_pMicro->injectRx(std::vector<uint8_t>(100, 0xA5));
  int a = 0, b = 0, c = 0;
  InTask([&] {
    a = m_pPic->FlushRxFIFO();
    b = m_pPic->FlushRxFIFO();
    c = m_pPic->FlushRxFIFO();
  });
  EXPECT_EQ(a, 64);
  EXPECT_EQ(b, 36);
  EXPECT_EQ(c, 0);
}

TEST_F(PicBench, TheSyncByteIsTriedElevenTimes) {
  struct Case {
    unsigned uWrong;
    int lResult;
  } const aCases[] = {{0, 0}, {10, 0}, {11, -1}};
  for (const Case& c : aCases) {
    EXPECT_EQ(Run(&CL_PIC::StopCyclicTraffic), 0);
    m_pMicro->takeWire();
    m_pMicro->failEcho(0x55, c.uWrong);
    EXPECT_EQ(Run(&CL_PIC::InitiateNewCommand), c.lResult) << c.uWrong;
    EXPECT_EQ(Sent(m_pMicro->takeWire(), 0x55), std::min(c.uWrong + 1, 11u)) << c.uWrong;
  }
}

TEST_F(PicBench, StoppingInDirectModeSendsOnlyTheSync) {
  EXPECT_EQ(Run(&CL_PIC::StopCyclicTraffic), 0);
  EXPECT_EQ(Text(m_pMicro->takeWire()), "C2 >55 <55");
  EXPECT_EQ(Run(&CL_PIC::StopCyclicTraffic), 0);
  EXPECT_EQ(Text(m_pMicro->takeWire()), ">55 <55");
  EXPECT_EQ(m_pPic->m_lCount, 0);
}

TEST_F(PicBench, StartingLeavesDirectModeOnlyWhenEnabled) {
  EXPECT_EQ(Run(&CL_PIC::StopCyclicTraffic), 0);
  m_pPic->m_bEnableActivatingCyclicTraffic = false;
  EXPECT_EQ(Run(&CL_PIC::StartCyclicTraffic), 0);
  EXPECT_TRUE(Direct());
  m_pPic->m_bEnableActivatingCyclicTraffic = true;
  EXPECT_EQ(Run(&CL_PIC::StartCyclicTraffic), 0);
  EXPECT_FALSE(Direct());
}

TEST_F(PicBench, WithoutTheFpgaObjectTheLinkFailsAtOnce) {
  InTask([] {
    delete g_pQuorvanePCFpga;
    g_pQuorvanePCFpga = nullptr;
  });
  char c = 0;
  int aResults[4] = {};
  RunWithClock([&] {
    aResults[0] = m_pPic->ReadByte(&c, 0);
    aResults[1] = m_pPic->WriteByte(0x55, 0);
    aResults[2] = m_pPic->FlushRxFIFO();
    aResults[3] = m_pPic->GetCyclicEnviromentalData();
  });
  for (int r : aResults) EXPECT_EQ(r, -1);
  EXPECT_EQ(m_pPic->PowerOK(), 0);
  EXPECT_TRUE(m_pMicro->takeWire().empty());
}

// --- Two users of the link ------------------------------------------------------

TEST_F(PicBench, TwoTasksCommandsNeverInterleave) {
  struct Job {
    CL_PIC* p;
    volatile int lResult = 1;
  } a{m_pPic}, b{m_pPic};
  auto fn = reinterpret_cast<FUNCPTR>(+[](Job* j) {
    j->lResult = j->p->MicrocontrollerEnviromentalStatusDataUnload_Command();
    return 0;
  });
  RunWithClock([&] {
    taskSpawn("tA", 110, 0, 64 * 1024, fn, reinterpret_cast<_Vx_usr_arg_t>(&a));
    taskSpawn("tB", 110, 0, 64 * 1024, fn, reinterpret_cast<_Vx_usr_arg_t>(&b));
    while (a.lResult == 1 || b.lResult == 1) taskDelay(1);
  });
  EXPECT_EQ(a.lResult, 0);
  EXPECT_EQ(b.lResult, 0);
  // Each frame is whole between its stop and its start.
  const std::vector<Wire> v = m_pMicro->takeWire();
  std::vector<size_t> controls;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].kind == Wire::Control) controls.push_back(i);
  ASSERT_EQ(controls.size(), 4u) << Text(v);
  EXPECT_EQ(v[controls[0]].value, 2);
  EXPECT_EQ(v[controls[1]].value, 0);
  EXPECT_EQ(v[controls[2]].value, 2);
  EXPECT_EQ(v[controls[3]].value, 0);
  EXPECT_EQ(controls[1] - controls[0], controls[3] - controls[2]);
  EXPECT_EQ(controls[1] - controls[0], 4u + 47 + 1 + 1) << Text(v);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(Sent({v.begin() + controls[2 * k], v.begin() + controls[2 * k + 1]}, 0x27), 1u);
}

TEST_F(PicBench, ATaskRefusedTheLinkLeavesTheHoldersFrameAlone) {
  struct Holder {
    CL_PIC* p;
    volatile int lStep = 0;
    volatile int lResult = 1;
  } h{m_pPic};
  volatile int lRefused = 1;
  RunWithClock([&] {
    taskSpawn("tHolder", 110, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](Holder* p) {
                p->p->BeginDirectModeCommand(++p->p->m_lSemCount);
                p->lStep = 1;
                while (p->lStep != 2) taskDelay(1);
                p->p->WriteByte(0x22, -1);
                char c = 0;
                p->p->ReadByte(&c, -1);
                p->p->EndDirectModeCommand(p->p->m_lSemCount);
                p->lResult = static_cast<uint8_t>(c) == CL_PIC::kStatusOk ? 0 : -1;
                return 0;
              }),
              reinterpret_cast<_Vx_usr_arg_t>(&h));
    while (h.lStep != 1) taskDelay(1);
    const ULONG ulStart = tickGet();
    lRefused = m_pPic->ConfirmPower();
    EXPECT_GE(tickGet() - ulStart, static_cast<ULONG>(10 * kRate));
    EXPECT_TRUE(Direct()) << "the holder's direct mode stays";
    h.lStep = 2;
    while (h.lResult == 1) taskDelay(1);
  });
  EXPECT_EQ(lRefused, -1);
  EXPECT_EQ(h.lResult, 0);
  EXPECT_EQ(Text(m_pMicro->takeWire()), "C2 >55 <55 >22 <22 <55 C0");
  InTask([&] {
    EXPECT_EQ(semTake(m_pPic->m_pSemPicCommunicationActiv, NO_WAIT), OK);
    semGive(m_pPic->m_pSemPicCommunicationActiv);
  });
}

// --- Failure bookkeeping ----------------------------------------------------------

TEST_F(PicBench, TheErrorControllerRecordsOnlyMinusOneAndClearsWhatWasRecorded) {
  UsvDouble();
  struct Case {
    int16_t sWord;
    int lResult;
    short sCauses;
    int16_t sWordAfter;
    int lUsvState;  // -1: not called
    bool bFail;
  } const aCases[] = {
      {6, 0, 4, 2, tqWatching, false}, {2, 0, 4, 2, -1, false},    {0, -1, 2, 2, tqPICFail, true},
      {2, -3, 2, 0, tqWatching, false}, {4, -1, 4, 4, tqPICFail, true},
  };
  for (const Case& c : aCases) {
    UsvCalls().clear();
    m_pPic->m_sPICCommunicationFailed = c.sWord;
    m_pPic->PICErrorController(c.lResult, c.sCauses);
    EXPECT_EQ(m_pPic->m_sPICCommunicationFailed, c.sWordAfter) << c.sWord << " " << c.lResult;
    if (c.lUsvState < 0) {
      EXPECT_TRUE(UsvCalls().empty());
    } else {
      ASSERT_EQ(UsvCalls().size(), 1u);
      EXPECT_EQ(UsvCalls()[0].eState, c.lUsvState);
      EXPECT_EQ(UsvCalls()[0].bFail, c.bFail);
    }
  }
  // Without a UPS object only the word changes.
  CL_PICNeighbours::m_pfnUsvObjectConfigured = [] { return false; };
  UsvCalls().clear();
  m_pPic->PICErrorController(-1, 1);
  EXPECT_TRUE(UsvCalls().empty());
}

// --- Conversions and the short status ---------------------------------------

TEST_F(PicBench, TheConversionsOfTheAdValues) {
  CL_PIC& p = *m_pPic;
  EXPECT_EQ(p.GetBatteryTempFromADValue(0, 0), 0);
  EXPECT_EQ(p.GetBatteryTempFromADValue(0, 1), 212);
  EXPECT_EQ(p.GetBatteryTempFromADValue(3, 0xFF), -10) << "x = 1023, truncated toward zero";
  struct Case {
    double (CL_PIC::*pf)(char, char);
    uint8_t ucMSB, ucLSB;
    double dVolts;
  } const aTwo[] = {
      {&CL_PIC::GetMainPowerVoltageFromADValue, 0xFF, 0, 2600.27},
      {&CL_PIC::GetMainPowerVoltageFromADValue, 0, 0, -0.1249},
      {&CL_PIC::GetBatteryVoltageFromADValue, 3, 0x3A, 21.360 - 0.368},
      {&CL_PIC::GetATX_3_3VoltageFromADValue, 3, 0x4D, 845 / 251.1 - 0.064},
      {&CL_PIC::GetATX_5VoltageFromADValue, 3, 3, 771 / 150.66 - 0.12},
      {&CL_PIC::GetATX_12VoltageFromADValue, 3, 0x0E, 782 / 63.71 - 0.278},
      {&CL_PIC::GetATX_Minus12VoltageFromADValue, 1, 0x1D, (985.37 - 285) / -58.4},
  };
  for (const Case& c : aTwo)
    EXPECT_NEAR((p.*c.pf)(static_cast<char>(c.ucMSB), static_cast<char>(c.ucLSB)), c.dVolts, 0.005)
        << int(c.ucMSB) << " " << int(c.ucLSB);
  EXPECT_NEAR(p.GetMainboard_Minus_12VoltageFromADValue(0), -14.909, 1e-9);
  EXPECT_NEAR(p.GetMainboard_Under4_1VoltageFromADValue(static_cast<char>(250)), 4.0, 1e-9);
  EXPECT_NEAR(p.GetMainboard_5VoltageFromADValue(static_cast<char>(186)), 186 / 37.2024, 1e-9);
  EXPECT_NEAR(p.GetMainboard_12VoltageFromADValue(static_cast<char>(255)), 255 / 16.447, 1e-9);
}

TEST_F(PicBench, TheShortStatusFromTheKeysAndTheControlWord) {
  struct Case {
    uint32_t ulKeys;
    bool bMains;
    int lBatteryMv;
    uint16_t uwShort;
  } const aCases[] = {
      {5, true, 27000, 0x35},   // keys, battery connected and charging
      {5, false, 27000, 0x5D},  // mains missing, the battery timer runs
      {2, false, 0, 0x0A},      // no battery: the power is cut
  };
  for (const Case& c : aCases) {
    m_pMicro->setKeys(c.ulKeys);
    m_pMicro->setBatteryMillivolts(c.lBatteryMv);
    m_pMicro->setMains(c.bMains);
    InTask([&] { m_pPic->SetShortStatus(); });
    EXPECT_EQ(*m_pPic->GetShortStatusRef(), c.uwShort) << c.ulKeys << c.bMains;
    uint16_t uw = 0;
    EXPECT_EQ(GetShortStatus(&uw), 0);
    EXPECT_EQ(uw, c.uwShort);
    m_pMicro->setMains(true);
  }
  EXPECT_EQ(s_power, std::vector<SimBoardMicro::Power>{SimBoardMicro::Power::Cut});
  EXPECT_EQ(GetShortStatus(nullptr), -1);
}

// --- The cyclic record -------------------------------------------------------------

TEST_F(PicBench, RecordsCarryTheSensorAndTrackItsExtremes) {
  m_pPic->m_PicState = tqPICInit;
  const int aTemps[] = {20, 15, 25};
  const E_PIC_STATE aStates[] = {tqPICDataAvailable, tqPICDataAvailable, tqPICDataAvailable};
  // The record's I/O-board temperature is the SMBus sensor's reading.
  SimLm75* pLm75 = m_pSimBoard->chip<SimLm75>("temperature sensor");
  ASSERT_NE(pLm75, nullptr);
  for (size_t i = 0; i < 3; ++i) {
    pLm75->setTemperature(2 * aTemps[i]);
    EXPECT_EQ(Record(), 0);
    EXPECT_EQ(m_pPic->GetPICState(), aStates[i]);
  }
  int c = 0, lo = 0, hi = 0;
  EXPECT_EQ(m_pPic->GetCurrentLM75Temp(&c, &lo, &hi), 0);
  EXPECT_EQ(c, 25);
  EXPECT_EQ(lo, 15);
  EXPECT_EQ(hi, 25);
  EXPECT_EQ(m_pPic->GetCurrentLM75TemperatureRef()->lCurrent, 25);
  EXPECT_EQ(m_pPic->m_lCountMicEnvCycle, 3);
  // The rest of the record as the simulator made it.
  const S_UpsDynamicData& d = m_pPic->m_sUpsDynamicData;
  EXPECT_NEAR(d.dCurrentMainPowerVoltage, 24.0, 0.05);
  EXPECT_NEAR(d.dCurrentBatteryPowerVoltage, 27.0, 0.03);
  EXPECT_NEAR(d.dCurrentATX_M12Voltage, -12.0, 0.02);
  EXPECT_EQ(m_pPic->GetCurrentBatteryTemperatureRef()->lCurrent, 25);
  EXPECT_EQ(m_pPic->GetCurrentCPUTemperatureRef()->lCurrent, 45);
  EXPECT_TRUE(m_pPic->m_bWinbondValuesInitialized);
  std::vector<uint8_t> v(45);
  EXPECT_EQ(GetMicEnvData(v.data()), 0);
  EXPECT_EQ(v, m_pMicro->record());

  // Monitor values invalid: the CPU and sensor temperatures stay.
  m_pMicro->setMonitorValid(false);
  m_pMicro->setTemperature(SimBoardMicro::kCpuSensor, 70);
  m_pMicro->setTemperature(SimBoardMicro::kBoardSensor1, 71);
  EXPECT_EQ(Record(), 0);
  EXPECT_FALSE(d.bWinbondValuesAvailable);
  EXPECT_EQ(m_pPic->GetCurrentCPUTemperatureRef()->lCurrent, 45);
  EXPECT_EQ(m_pPic->m_sHardwareMonitorData.lCurrentQrvPcSensor1Temperature, 40);

  m_pPic->m_lCountMicEnvCycle = 0x7FFFFFFF;
  EXPECT_EQ(Record(), 0);
  EXPECT_EQ(m_pPic->m_lCountMicEnvCycle, 0);
}

TEST_F(PicBench, InvalidMonitorValuesOnTheFirstRecordLeaveTheFlagClear) {
  m_pMicro->setMonitorValid(false);
  EXPECT_EQ(Record(), 0);
  EXPECT_FALSE(m_pPic->m_bWinbondValuesInitialized);
  EXPECT_EQ(m_pPic->GetCurrentCPUTemperatureRef()->lCurrent, 0);
}

TEST_F(PicBench, NoRecordWaitingReadsNothing) {
  EXPECT_EQ(Record(), 0);
  int r = 1;
  RunWithClock([&] { r = m_pPic->GetCyclicEnviromentalData(); });
  EXPECT_EQ(r, 0) << "the FIFO is empty until the next 100 ms";
  EXPECT_EQ(m_pPic->m_lCountMicEnvCycle, 1);
}

TEST_F(PicBench, ARecordCutShortOrTooLongIsDroppedAndTheLinkStaysFree) {
  m_pMicro->setTemperature(SimBoardMicro::kLm75Sensor, 22);
  ASSERT_EQ(Record(), 0);
  const std::vector<uint8_t> good(m_pPic->m_sMicrocontrollerEnviromentalStatusData,
                                  m_pPic->m_sMicrocontrollerEnviromentalStatusData + 45);
  for (size_t n : {size_t{10}, size_t{50}}) {
    m_pMicro->setRecordBytes(n);
    m_pMicro->setTemperature(SimBoardMicro::kLm75Sensor, 40);
    Step(SimBoardMicro::kRecordPeriodMs + 1);
    int r = 0;
    const unsigned long ulMs = Ms([&] { r = m_pPic->GetCyclicEnviromentalData(); });
    EXPECT_EQ(r, -1) << n;
    EXPECT_LE(ulMs, 100u) << n;
    EXPECT_EQ(std::vector<uint8_t>(m_pPic->m_sMicrocontrollerEnviromentalStatusData,
                                   m_pPic->m_sMicrocontrollerEnviromentalStatusData + 45),
              good)
        << n;
    EXPECT_EQ(m_pPic->GetCurrentLM75TemperatureRef()->lCurrent, 22) << n;
    EXPECT_EQ(Run(&CL_PIC::ConfirmPower), 0) << n;
  }
}

TEST_F(PicBench, AFailedRecordReadStaysRecorded) {
  m_pMicro->setRecordBytes(10);
  Step(SimBoardMicro::kRecordPeriodMs + 1);
  m_pPic->m_sPICCommunicationFailed = 0;
  RunWithClock([&] { EXPECT_EQ(m_pPic->GetMicrocontrollerEnviromentalStatusDataUnload(), 0); });
  EXPECT_EQ(m_pPic->m_sPICCommunicationFailed, CL_PIC::kFailEnvData);
  m_pMicro->setRecordBytes(45);
  Step(SimBoardMicro::kRecordPeriodMs + 1);
  RunWithClock([&] { m_pPic->GetMicrocontrollerEnviromentalStatusDataUnload(); });
  EXPECT_EQ(m_pPic->m_sPICCommunicationFailed, 0);
}

TEST_F(PicBench, TheConversionNeverGivesALockItDidNotTake) {
  m_pPic->m_PicState = tqPICInit;
  Step(SimBoardMicro::kRecordPeriodMs + 1);
  volatile int lStep = 0;
  int r = 1;
  struct Hold {
    SEM_ID s;
    volatile int* pStep;
  } hold{m_pPic->m_pSemUpsDynamicData, &lStep};
  RunWithClock([&] {
    taskSpawn("tHold", 110, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](Hold* h) {
                semTake(h->s, WAIT_FOREVER);
                *h->pStep = 1;
                taskDelay(11 * kRate);
                *h->pStep = 2;
                semGive(h->s);
                return 0;
              }),
              reinterpret_cast<_Vx_usr_arg_t>(&hold));
    while (lStep != 1) taskDelay(1);
    // The record is read; its conversion gives up after 10 s.
    r = m_pPic->GetCyclicEnviromentalData();
    EXPECT_EQ(lStep, 1);
    EXPECT_EQ(semTake(m_pPic->m_pSemUpsDynamicData, NO_WAIT), ERROR) << "the holder still holds it";
    EXPECT_EQ(m_pPic->GetPICState(), tqPICRun);
    while (lStep != 2) taskDelay(1);
  });
  EXPECT_EQ(r, 0);
  // Once free, the next record is converted.
  EXPECT_EQ(Record(), 0);
  EXPECT_EQ(m_pPic->GetPICState(), tqPICDataAvailable);
}

TEST_F(PicBench, TheFullRecordCommand) {
  EXPECT_EQ(Run(&CL_PIC::MicrocontrollerEnviromentalStatusDataUnload_Command), 0);
  const std::vector<uint8_t> r = m_pMicro->record();
  uint16_t uwSum = 0;
  for (uint8_t b : r) uwSum = static_cast<uint16_t>(uwSum + b);
  std::vector<uint8_t> want = r;
  want.push_back(static_cast<uint8_t>(uwSum >> 8));
  want.push_back(static_cast<uint8_t>(uwSum));
  EXPECT_EQ(std::vector<uint8_t>(m_pPic->m_sMicEnvStatusDataCmd, m_pPic->m_sMicEnvStatusDataCmd + 47), want);
  m_pMicro->failEcho(0x27, 1);
  EXPECT_EQ(Run(&CL_PIC::MicrocontrollerEnviromentalStatusDataUnload_Command), -10);
  EXPECT_FALSE(Direct());
}

TEST_F(PicBench, TheStaticTemperatureGettersNeedTheConfirmedDriver) {
  int32_t a = 7, b = 7, c = 7;
  g_pPIC = nullptr;  // as while the application firmware has not answered
  EXPECT_EQ(CL_PIC::LM75TempGet(&a, &b, &c), -2) << "application firmware not confirmed";
  EXPECT_EQ(a, 7);
  ASSERT_EQ(Record(), 0);
  g_pPIC = m_pPic;
  EXPECT_EQ(CL_PIC::BatteryTempGet(&a, &b, &c), 0);
  EXPECT_EQ(a, 25);
  EXPECT_EQ(CL_PIC::CPUTempGet(&a, nullptr, nullptr), 0);
  EXPECT_EQ(a, 45);
  g_pPIC = nullptr;
}

// --- The simulator's settings EEPROM ------------------------------------------------

TEST_F(PicBench, TheSettingsFileIsMadeWithTheDefaultsAndAnsweredByTheRead) {
  const std::vector<uint8_t> want = SimBoardMicro::defaultEeprom();
  EXPECT_EQ(PicFile(), want);
  EXPECT_EQ(Run(&CL_PIC::InternalEEPROMMemoryReading), 0);
  EXPECT_EQ(std::vector<uint8_t>(m_pPic->m_sInternalEEPROMData, m_pPic->m_sInternalEEPROMData + 256), want);
  const std::string s = Text(m_pMicro->takeWire());
  EXPECT_EQ(s.substr(0, 17), "C2 >55 <55 >30 <3");
  EXPECT_EQ(s.substr(s.size() - 6), "<55 C0");
  // The defaults: timers 0:24 and 0:02, battery 21.0 to 28.8 V, 20.0 V.
  EXPECT_EQ(Run(&CL_PIC::CopyUpsStaticDataFromInternalEEPROMData), 0);
  const S_UpsStaticData& st = m_pPic->m_sUpsStaticData;
  EXPECT_EQ(st.uwShutdownTimerSec, 24);
  EXPECT_EQ(st.uwBatterieShutdownTimerSec, 2);
  EXPECT_NEAR(st.uwBatteryVoltMinLevel, 21.0, 1 / 38.67);
  EXPECT_NEAR(st.uwBatteryVoltMaxLevel, 28.8, 1 / 38.67);
  EXPECT_NEAR(st.uwBatteryVoltShutdownLevel, 20.0, 1 / 38.67);
  EXPECT_EQ(st.cTempConfigMinLevel, 0x1F);
  EXPECT_EQ(st.uwBatteryTempMinLevel, 0.0) << "type 9 of x = 0";
}

TEST_F(PicBench, AWriteWithAWrongSumIsRefusedAndTheFileStays) {
  const std::vector<uint8_t> before = PicFile();
  int lStatus = 0;
  RunWithClock([&] {
    const int lTag = ++m_pPic->m_lSemCount;
    ASSERT_EQ(m_pPic->BeginDirectModeCommand(lTag), 0);
    m_pPic->WriteByte(0x31, -1);
    for (int i = 0; i < 254; ++i) m_pPic->WriteByte(static_cast<char>(i), i);
    m_pPic->WriteByte(0, 254);
    m_pPic->WriteByte(1, 255);
    char c = 0;
    m_pPic->ReadByte(&c, -1);
    lStatus = static_cast<uint8_t>(c);
    m_pPic->EndDirectModeCommand(lTag);
  });
  EXPECT_EQ(lStatus, SimBoardMicro::kRefused);
  EXPECT_EQ(PicFile(), before);
  EXPECT_EQ(m_pMicro->eeprom(), before);
}

TEST_F(PicBench, FramesTheProtocolDoesNotAllowGetNoAcceptanceAndChangeNothing) {
  const std::vector<uint8_t> before = PicFile();
  struct Case {
    const char* pcWhat;
    std::vector<uint8_t> bytes;
  } const aCases[] = {
      {"unknown code", {0x7E}},
      {"write cut short", {0x31, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const Case& c : aCases) {
    RunWithClock([&] {
      const int lTag = ++m_pPic->m_lSemCount;
      ASSERT_EQ(m_pPic->BeginDirectModeCommand(lTag), 0);
      for (uint8_t b : c.bytes) m_pPic->WriteByte(static_cast<char>(b), 0);
      m_pPic->EndDirectModeCommand(lTag);
    });
    std::vector<Wire> v = m_pMicro->takeWire();
    ASSERT_GT(v.size(), 3u);
    v.erase(v.begin(), v.begin() + 3);  // the opening's sync
    for (const Wire& w : v) EXPECT_FALSE(w.kind == Wire::FromMicro && w.value == 0x55) << c.pcWhat << Text(v);
    EXPECT_EQ(PicFile(), before) << c.pcWhat;
  }
  // The next frame is read as new.
  EXPECT_EQ(Run(&CL_PIC::ConfirmPower), 0);
}

TEST_F(PicBench, TheDefaultsCommandRestoresTheDefaults) {
  RunWithClock([&] { EXPECT_EQ(m_pPic->InternalEEPROMMemoryWriteAndApply(141, 40), 0); });
  EXPECT_EQ(m_pMicro->eeprom()[141], 40);
  EXPECT_EQ(PicFile()[141], 40);
  const unsigned long ulMs = Ms([&] { EXPECT_EQ(m_pPic->InternalEEPRMDefaultSettings(), 0); });
  EXPECT_GE(ulMs, 1400u);
  EXPECT_EQ(m_pMicro->eeprom(), SimBoardMicro::defaultEeprom());
  EXPECT_EQ(PicFile(), SimBoardMicro::defaultEeprom());
}

TEST_F(PicBench, AMainsLossRunsBothTimersThenCutsThePower) {
  S_InternalEEPROMDataElement a[] = {{143, 0}, {144, 10}, {140, 0}, {141, 32}};
  RunWithClock([&] { EXPECT_EQ(m_pPic->InternalEEPROMMemoryWriteAndApply(a, 4), 0); });
  m_pMicro->setMains(false);
  EXPECT_TRUE(m_pMicro->ctrlState() & SimBoardMicro::kBatteryTimerRunning);
  Step(9990);
  EXPECT_TRUE(m_pMicro->timers().batteryRunning);
  Step(20);
  EXPECT_FALSE(m_pMicro->timers().batteryRunning);
  EXPECT_TRUE(m_pMicro->ctrlState() & SimBoardMicro::kShutdownTimerRunning);
  // Mains back: both stop and are reloaded; lost again, they start over.
  m_pMicro->setMains(true);
  EXPECT_EQ(m_pMicro->ctrlState() & 0x180, 0);
  EXPECT_EQ(m_pMicro->timers().shutdownLeftS, 32u);
  m_pMicro->setMains(false);
  Step(41990);
  EXPECT_TRUE(s_power.empty());
  Step(20);
  EXPECT_EQ(s_power, std::vector<SimBoardMicro::Power>{SimBoardMicro::Power::Cut});
}

// --- The settings EEPROM through the driver --------------------------------------

TEST_F(PicBench, TheReadsResults) {
  struct Case {
    const char* pcFault;
    int lResult;
  // The code's missing echo comes last: the answer it did not wait for
  // is still in the receive FIFO.
  } const aCases[] = {{"sum", -20}, {"status", -30}, {"", 0}, {"code echo", -10}};
  for (const Case& c : aCases) {
    const std::string f = c.pcFault;
    if (f == "sum") m_pMicro->corruptNextSum();
    if (f == "code echo") m_pMicro->failEcho(0x30, 1);
    if (f == "status") m_pMicro->setStatusFor(0x30, SimBoardMicro::kRefused);
    std::fill(std::begin(m_pPic->m_sInternalEEPROMData), std::end(m_pPic->m_sInternalEEPROMData), 0xEE);
    EXPECT_EQ(Run(&CL_PIC::InternalEEPROMMemoryReading), c.lResult) << f;
    if (f != "code echo") {
      const std::vector<uint8_t> e = m_pMicro->eeprom();
      EXPECT_EQ(std::vector<uint8_t>(m_pPic->m_sInternalEEPROMData, m_pPic->m_sInternalEEPROMData + 254),
                std::vector<uint8_t>(e.begin(), e.begin() + 254))
          << "the image holds the bytes read: " << f;
    }
    EXPECT_FALSE(Direct());
  }
}

TEST_F(PicBench, WriteAndApplyWritesOnlyWhatChanged) {
  const uint8_t uc137 = m_pMicro->eeprom()[137];
  struct Case {
    std::vector<S_InternalEEPROMDataElement> list;
    size_t nWrites;
    int lResult;
  } const aCases[] = {
      {{{137, static_cast<char>(uc137)}}, 0, 0},
      {{{137, 1}, {137, 2}}, 1, 0},
      {{{137, 2}}, 0, 0},
      {{{254, 0}, {255, 0}, {140, 1}}, 1, 0},
  };
  for (const Case& c : aCases) {
    std::vector<S_InternalEEPROMDataElement> l = c.list;
    int r = 1;
    RunWithClock([&] { r = m_pPic->InternalEEPROMMemoryWriteAndApply(l.data(), static_cast<int>(l.size())); });
    EXPECT_EQ(r, c.lResult);
    EXPECT_EQ(Frames(m_pMicro->takeWire(), 0x31), c.nWrites);
  }
  const std::vector<uint8_t> e = m_pMicro->eeprom();
  EXPECT_EQ(e[137], 2);
  EXPECT_EQ(e[140], 1);
  EXPECT_EQ(e[254] << 8 | e[255], SimBoardMicro::eepromSum(e.data())) << "the computed checksum was sent";
  EXPECT_EQ(PicFile(), e);
}

TEST_F(PicBench, SettingsOutsideTheMapOrEmptyListsSendNothing) {
  const std::vector<uint8_t> image(m_pPic->m_sInternalEEPROMData, m_pPic->m_sInternalEEPROMData + 256);
  struct Case {
    int lAddress;
  } const aCases[] = {{-1}, {254}, {255}, {256}, {100000}};
  for (const Case& c : aCases) {
    int r = 0;
    RunWithClock([&] { r = m_pPic->InternalEEPROMMemoryWriteAndApply(c.lAddress, 1); });
    EXPECT_EQ(r, -1) << c.lAddress;
  }
  int lEmpty = 1, lNull = 0;
  S_InternalEEPROMDataElement e{140, 5};
  RunWithClock([&] {
    lEmpty = m_pPic->InternalEEPROMMemoryWriteAndApply(&e, 0);
    lNull = m_pPic->InternalEEPROMMemoryWriteAndApply(nullptr, 1);
  });
  EXPECT_EQ(lEmpty, 0);
  EXPECT_EQ(lNull, -1);
  EXPECT_TRUE(m_pMicro->takeWire().empty());
  EXPECT_EQ(std::vector<uint8_t>(m_pPic->m_sInternalEEPROMData, m_pPic->m_sInternalEEPROMData + 256), image);
}

TEST_F(PicBench, TheWritesFailures) {
  // The sync before the write fails: the opening's sync echoes, then 11 do not.
  struct Case {
    const char* pcWhat;
    bool bTimerForm;
    int lResult;
  } const aCases[] = {{"sync", true, -4}, {"sync", false, -1}, {"status", true, -6}, {"status", false, -6}};
  for (const Case& c : aCases) {
    const std::string f = c.pcWhat;
    if (f == "sync") m_pMicro->failEcho(0x55, 11, 1);
    if (f == "status") m_pMicro->setStatusFor(0x31, SimBoardMicro::kRefused);
    m_pPic->m_sUpsStaticData.uwShutdownTimerSec = static_cast<uint16_t>(m_pMicro->eeprom()[141] + 1);
    S_InternalEEPROMDataElement e{141, static_cast<char>(m_pMicro->eeprom()[141] + 1)};
    int r = 0;
    RunWithClock([&] {
      r = c.bTimerForm ? m_pPic->InternalEEPROMMemoryWriteAndApply() : m_pPic->InternalEEPROMMemoryWriteAndApply(&e, 1);
    });
    EXPECT_EQ(r, c.lResult) << f << c.bTimerForm;
    EXPECT_FALSE(Direct());
    m_pMicro->takeWire();
  }
}

TEST_F(PicBench, TheTimerFormWithoutDirectModeChangesNothing) {
  m_pPic->m_sUpsStaticData.uwShutdownTimerSec = 100;
  m_pPic->m_sUpsStaticData.uwBatterieShutdownTimerSec = 50;
  const std::vector<uint8_t> image(m_pPic->m_sInternalEEPROMData, m_pPic->m_sInternalEEPROMData + 256);
  m_pMicro->setSilent(true);
  EXPECT_EQ(Run(&CL_PIC::InternalEEPROMMemoryWriteAndApply), -3);
  EXPECT_EQ(std::vector<uint8_t>(m_pPic->m_sInternalEEPROMData, m_pPic->m_sInternalEEPROMData + 256), image);
  EXPECT_EQ(m_pPic->m_sUpsStaticData.uwShutdownTimerSec, 100);
  EXPECT_EQ(m_pPic->m_sUpsStaticData.uwBatterieShutdownTimerSec, 50);
}

TEST_F(PicBench, TheTimersFromTheUpsDelay) {
  struct Case {
    unsigned short uwDelay, uwShutdown, uwBattery;
  } const aCases[] = {{0, 22, 0}, {59, 81, 59}, {60, 82, 60}, {300, 82, 300}};
  for (const Case& c : aCases) {
    m_pPic->m_bWriteInternalEEPROMDataNextCycle = false;
    InTask([&] { EXPECT_EQ(m_pPic->WriteInternalEEPOM_ShutdownTimerSecNextCycle(c.uwDelay), 0); });
    EXPECT_EQ(m_pPic->m_sUpsStaticData.uwShutdownTimerSec, c.uwShutdown) << c.uwDelay;
    EXPECT_EQ(m_pPic->m_sUpsStaticData.uwBatterieShutdownTimerSec, c.uwBattery) << c.uwDelay;
    EXPECT_TRUE(m_pPic->m_bWriteInternalEEPROMDataNextCycle);
  }
  // The timer write puts them into the microcontroller; a second finds them equal.
  EXPECT_EQ(Run(&CL_PIC::InternalEEPROMMemoryWriteAndApply), 0);
  EXPECT_EQ(Frames(m_pMicro->takeWire(), 0x31), 1u);
  const std::vector<uint8_t> e = m_pMicro->eeprom();
  EXPECT_EQ(e[140] * 60 + e[141], 82);
  EXPECT_EQ(e[143] * 60 + e[144], 300);
  EXPECT_EQ(Run(&CL_PIC::InternalEEPROMMemoryWriteAndApply), 0);
  EXPECT_EQ(Frames(m_pMicro->takeWire(), 0x31), 0u);
  m_pPic->m_sUpsStaticData.uwBatterieShutdownTimerSec = 301;
  EXPECT_EQ(m_pPic->CopyInternalEEPROMDataFromUpsBatterieShutdownTimer(), PIC_WRITE_INTERNAL_EERPOM_NEXT_CYCLE_YES);
  EXPECT_EQ(m_pPic->CopyInternalEEPROMDataFromUpsBatterieShutdownTimer(), PIC_WRITE_INTERNAL_EERPOM_NEXT_CYCLE_NO);
}

TEST_F(PicBench, TimerBytesAreMinutesAndSignedSeconds) {
  struct Case {
    uint8_t ucMin, ucSec;
    uint16_t uwSeconds;
  } const aCases[] = {{1, 30, 90}, {0, 0, 0}, {2, 0xFF, 119}};
  for (const Case& c : aCases) {
    m_pPic->m_sInternalEEPROMData[140] = c.ucMin;
    m_pPic->m_sInternalEEPROMData[141] = c.ucSec;
    InTask([&] { m_pPic->CopyUpsStaticDataFromInternalEEPROMData(); });
    EXPECT_EQ(m_pPic->m_sUpsStaticData.uwShutdownTimerSec, c.uwSeconds);
  }
}

TEST_F(PicBench, WithoutUpsTheTimersAreSetOnce) {
  EXPECT_EQ(Run(&CL_PIC::InitShutdownTimerWithoutUSV), 0);
  const std::vector<uint8_t> e = m_pMicro->eeprom();
  EXPECT_EQ((std::vector<uint8_t>{e[140], e[141], e[143], e[144]}), (std::vector<uint8_t>{0, 1, 0, 0}));
  EXPECT_EQ(Frames(m_pMicro->takeWire(), 0x31), 1u);
  EXPECT_EQ(Run(&CL_PIC::InitShutdownTimerWithoutUSV), 0);
  EXPECT_EQ(Frames(m_pMicro->takeWire(), 0x31), 0u);
  EXPECT_EQ(Run(&CL_PIC::GetInternalEEPROMValues), 0);
}

TEST_F(PicBench, AWriteAndApplyHoldsTheLinkForItsWholeReadModifyWrite) {
  Step(SimBoardMicro::kRecordPeriodMs + 1);  // a record waits
  struct Job {
    CL_PIC* p;
    volatile int lResult = 1;
    volatile ULONG ulStart = 0;
    volatile ULONG ulEnd = 0;
  } w{m_pPic}, r{m_pPic};
  RunWithClock([&] {
    taskSpawn("tWrite", 110, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](Job* j) {
                S_InternalEEPROMDataElement e{137, 9};
                j->lResult = j->p->InternalEEPROMMemoryWriteAndApply(&e, 1);
                j->ulEnd = tickGet();
                return 0;
              }),
              reinterpret_cast<_Vx_usr_arg_t>(&w));
    taskDelay(5);  // the writer is inside its bracket
    taskSpawn("tRecord", 110, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](Job* j) {
                j->ulStart = tickGet();
                j->lResult = j->p->GetCyclicEnviromentalData();
                j->ulEnd = tickGet();
                return 0;
              }),
              reinterpret_cast<_Vx_usr_arg_t>(&r));
    while (w.lResult == 1 || r.lResult == 1) taskDelay(1);
  });
  EXPECT_EQ(w.lResult, 0);
  EXPECT_EQ(r.lResult, 0);
  EXPECT_LT(r.ulStart, w.ulEnd);
  EXPECT_GE(r.ulEnd, w.ulEnd) << "the record read waited for the whole write";
  EXPECT_GE(w.ulEnd - r.ulStart, static_cast<ULONG>(kRate)) << "the write's 1.5 s lay between";
  const std::vector<Wire> v = m_pMicro->takeWire();
  EXPECT_EQ(Controls(v), 2u) << "one bracket: " << Text(v);
  EXPECT_EQ(Frames(v, 0x30), 1u);
  EXPECT_EQ(Frames(v, 0x31), 1u);
}

TEST_F(PicBench, TheStaticDataLockIsGivenOnlyWhenTaken) {
  volatile int lStep = 0;
  struct Hold {
    SEM_ID s;
    volatile int* pStep;
  } hold{m_pPic->m_pSemUpsStaticData, &lStep};
  RunWithClock([&] {
    taskSpawn("tHold", 110, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](Hold* h) {
                semTake(h->s, WAIT_FOREVER);
                *h->pStep = 1;
                taskDelay(25 * kRate);
                *h->pStep = 2;
                semGive(h->s);
                return 0;
              }),
              reinterpret_cast<_Vx_usr_arg_t>(&hold));
    while (lStep != 1) taskDelay(1);
    // Each goes on after its 10 s; the holder still holds the lock.
    m_pPic->WriteInternalEEPOM_ShutdownTimerSecNextCycle(30);
    EXPECT_EQ(semTake(m_pPic->m_pSemUpsStaticData, NO_WAIT), ERROR);
    m_pPic->CopyUpsStaticDataFromInternalEEPROMData();
    EXPECT_EQ(lStep, 1);
    EXPECT_EQ(semTake(m_pPic->m_pSemUpsStaticData, NO_WAIT), ERROR);
    while (lStep != 2) taskDelay(1);
  });
}

TEST_F(PicBench, ARefusedTimerWriteKeepsTheRecordedWriteFailure) {
  UsvDouble();
  m_pPic->m_sPICCommunicationFailed = CL_PIC::kFailEEPROMWrite;
  volatile int lStep = 0;
  struct Hold {
    CL_PIC* p;
    volatile int* pStep;
  } hold{m_pPic, &lStep};
  RunWithClock([&] {
    taskSpawn("tHold", 110, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](Hold* h) {
                h->p->SemTakePicCommunication(0);
                *h->pStep = 1;
                while (*h->pStep != 2) taskDelay(1);
                h->p->SemGivePicCommunication(0);
                return 0;
              }),
              reinterpret_cast<_Vx_usr_arg_t>(&hold));
    while (lStep != 1) taskDelay(1);
    EXPECT_EQ(m_pPic->SetInternalEEPROMValues(), 0);
    lStep = 2;
  });
  EXPECT_EQ(m_pPic->m_sPICCommunicationFailed, CL_PIC::kFailEEPROMWrite);
  ASSERT_FALSE(UsvCalls().empty());
  EXPECT_EQ(UsvCalls().back().eState, tqPICFail);
  // A write that succeeds clears it.
  RunWithClock([&] { m_pPic->SetInternalEEPROMValues(); });
  EXPECT_EQ(m_pPic->m_sPICCommunicationFailed, 0);
}

TEST_F(PicBench, TheTablesOfTheRecordAndTheMap) {
  EXPECT_STREQ(CL_PIC::parrayMicEnvStatusData[30].acDescription,
               "Current battery temperature MSB Byte (10 bits A/D converter)");
  EXPECT_EQ(CL_PIC::parrayMicEnvStatusData[30].lType, 9);
  // Two-byte settings: the LSB row has the MSB row's text with LSB, type 0.
  for (size_t a : {40u, 47u, 83u, 145u, 152u, 254u}) {
    std::string s = CL_PIC::parrayInternalEEPROMMessages[a].acDescription;
    s.replace(s.find("MSB"), 3, "LSB");
    EXPECT_EQ(s, CL_PIC::parrayInternalEEPROMMessages[a + 1].acDescription) << a;
    EXPECT_EQ(CL_PIC::parrayInternalEEPROMMessages[a + 1].lType, 0) << a;
    EXPECT_STREQ(CL_PIC::parrayInternalEEPROMMessages[a + 1].acUnit, "-") << a;
  }
  EXPECT_STREQ(CL_PIC::parrayInternalEEPROMMessages[121].acDescription, "Fan #1 rotation speed for temperature >70 C");
  EXPECT_STREQ(CL_PIC::parrayInternalEEPROMMessages[122].acDescription, "Fan #2 rotation speed for temperature < 11 C");
  EXPECT_STREQ(CL_PIC::parrayInternalEEPROMMessages[36].acDescription, "Voltage config #5");
}

// --- Identification at construction --------------------------------------------------

// The messages queued since the last call, as code and text.
std::vector<std::pair<int, std::string>> Messages() {
  std::vector<std::pair<int, std::string>> v;
  for (const S_DiagMessage& m : TakeMessages()) v.emplace_back(m.lCode, std::string(m.acText));
  return v;
}

TEST_F(PicBench, TheIdentificationDecidesWhatTheDriverServes) {
  struct Case {
    const char* pcWhat;
    bool bSilent;
    uint8_t ucMode;
    bool bPublished;
    int lBootloader;
    std::vector<std::pair<int, std::string>> messages;
  };
  const int l903 = g_pDiag->m_alDisplayNumber[CL_Diag::kCodeSoftwareError] % 1000;
  const Case aCases[] = {
      {"application", false, 1, true, 0, {}},
      // Nothing on the card to program: one search, the boot loader's
      // message 2 and the diagnosis.
      {"boot loader", false, 0, false, 1, {{301, "bootl. active"}, {301, "File not found"}}},
      {"silent", true, 1, false, 0, {{l903, "Hardware defect - PIC-Communication failed"}}},
  };
  for (const Case& c : aCases) {
    InTask([this] { delete m_pPic; });
    m_pPic = nullptr;
    TakeMessages();
    const int lClass = g_pDiag->DiagConfigRead(l903);
    m_pMicro->setSilent(c.bSilent);
    m_pMicro->setIdentification({0x05, 0x12, 0x01, 0x03, 0x05, 0x20, 0x00, c.ucMode});
    RunWithClock([this] { m_pPic = new CL_PIC(); });
    m_pMicro->setSilent(false);
    EXPECT_EQ(g_pPIC == m_pPic, c.bPublished) << c.pcWhat;
    EXPECT_EQ(g_pPIC_PointerBootloaderAndFwImageMode, m_pPic) << c.pcWhat;
    EXPECT_EQ(CL_PIC::IsBootloaderActive(), c.lBootloader) << c.pcWhat;
    EXPECT_EQ(Messages(), c.messages) << c.pcWhat;
    if (c.lBootloader == 1) { EXPECT_EQ(m_pMicro->bootloaderMessage(), 2) << c.pcWhat; }
    EXPECT_EQ(g_pDiag->DiagConfigRead(l903), lClass) << c.pcWhat << ": the class is restored";
    if (!c.bSilent) {
      EXPECT_STREQ(m_pPic->GetPICVersionString(), c.ucMode == 1 ? "0512.0103.0520.00.01" : "0512.0103.0520.00.00");
      EXPECT_EQ(m_pPic->m_uwFIVersion, 0x0520) << c.pcWhat;
      EXPECT_EQ(m_pPic->m_cHWIndex, 5) << c.pcWhat;
      // Cyclic traffic runs again only for the application.
      EXPECT_EQ(Direct(), c.ucMode != 1) << c.pcWhat;
    }
  }
  InTask([this] { delete m_pPic; });
  m_pPic = nullptr;
  // No microcontroller object: no boot loader to wait for.
  EXPECT_EQ(CL_PIC::IsBootloaderActive(), 0);
}

TEST_F(PicBench, TheVersionIsReadOnceAndThenKept) {
  m_pPic->m_bVersionRead = false;
  char ac1[8] = {}, ac2[8] = {};
  RunWithClock([&] {
    m_pPic->GetPICVersion(ac1);
    m_pPic->GetPICVersion(ac2);
  });
  EXPECT_EQ(Frames(m_pMicro->takeWire(), 0x60), 1u);
  const char acWant[8] = {0x05, 0x12, 0x01, 0x03, 0x05, 0x20, 0x00, 0x01};
  EXPECT_EQ(std::memcmp(ac1, acWant, 8), 0);
  EXPECT_EQ(std::memcmp(ac2, acWant, 8), 0);
}

TEST_F(PicBench, TheTaskRunsTheCyclesAndEndsWithTheObject) {
  int r = -1;
  RunWithClock([&] { r = m_pPic->Init(); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(m_pPic->m_ulPICTaskDelayMS, 100u);
  const TASK_ID tid = m_pPic->m_tidPicTask;
  ASSERT_NE(tid, 0);
  const int32_t lBefore = m_pPic->m_lCountMicEnvCycle;
  Step(1000);
  EXPECT_GT(m_pPic->m_lCountMicEnvCycle, lBefore + 5) << "about ten cycles a second";
  EXPECT_EQ(m_pPic->GetPICState(), tqPICDataAvailable);
  // The clock goes on while the deletion waits for the cycle's end.
  RunWithClock([this] { delete m_pPic; });
  m_pPic = nullptr;
  EXPECT_NE(taskIdVerify(tid), OK);
  m_pMicro->takeWire();
  Step(500);
  EXPECT_TRUE(m_pMicro->takeWire().empty()) << "nothing talks to the microcontroller any more";
}

// --- One cycle --------------------------------------------------------------------------

uint32_t s_ulTimer1 = 5000;
void TimerDouble() {
  CL_PICNeighbours::m_pfnControllerTimer1 = [](uint32_t* p) {
    *p = s_ulTimer1;
    return true;
  };
}

std::string Screen(const char* pc) {
  std::string s(pc);
  s.resize(80, ' ');
  return s;
}

TEST_F(PicBench, OneActionPerCycleTheTextBeforeTheTimerWrite) {
  TimerDouble();
  s_ulTimer1 = 5000;
  ASSERT_EQ(m_pPic->SetForceAsyncOutput(1), 0);
  ASSERT_EQ(m_pPic->ChangeMessageOnDisplay(Screen("first").c_str(), false), 0);
  m_pPic->WriteInternalEEPOM_ShutdownTimerSecNextCycle(30);
  Run(&CL_PIC::PICCycleDataReadWrite);
  std::vector<Wire> w = m_pMicro->takeWire();
  EXPECT_EQ(Frames(w, 0x43), 1u);
  EXPECT_EQ(Frames(w, 0x30), 0u);
  EXPECT_EQ(m_pMicro->displayText(), Screen("first"));
  Run(&CL_PIC::PICCycleDataReadWrite);
  w = m_pMicro->takeWire();
  EXPECT_EQ(Frames(w, 0x43), 0u);
  EXPECT_EQ(Frames(w, 0x30), 1u);
  EXPECT_EQ(Frames(w, 0x31), 1u);
  EXPECT_FALSE(m_pPic->m_bWriteInternalEEPROMDataNextCycle);
  CL_PICNeighbours::m_pfnControllerTimer1 = nullptr;
}

TEST_F(PicBench, TimerWritesWithoutDirectModeReportTheSecondInARow) {
  // The link held elsewhere: the write cannot enter direct mode.
  auto cycle = [this](bool bHeld) {
    m_pPic->m_bWriteInternalEEPROMDataNextCycle = true;
    int r = 0;
    RunWithClock([&] {
      if (bHeld) semTake(m_pPic->m_pSemPicCommunicationActiv, WAIT_FOREVER);
      r = m_pPic->PICCycleDataReadWrite();
      if (bHeld) semGive(m_pPic->m_pSemPicCommunicationActiv);
    });
    return r;
  };
  m_pPic->m_sUpsStaticData.uwShutdownTimerSec = 1;
  EXPECT_EQ(cycle(true), -3);
  EXPECT_EQ(m_pPic->m_sPICCommunicationFailed & CL_PIC::kFailEEPROMWrite, 0);
  EXPECT_TRUE(m_pPic->m_bWriteInternalEEPROMDataNextCycle) << "tried again";
  EXPECT_EQ(cycle(false), 0);
  EXPECT_EQ(cycle(true), -3);
  EXPECT_EQ(m_pPic->m_sPICCommunicationFailed & CL_PIC::kFailEEPROMWrite, 0) << "a success between resets the count";
  EXPECT_EQ(cycle(true), -3);
  EXPECT_EQ(m_pPic->m_sPICCommunicationFailed & CL_PIC::kFailEEPROMWrite, CL_PIC::kFailEEPROMWrite);
}

TEST_F(PicBench, TheFirmwareSearchWaitsForTheBootsEnd) {
  m_pPic->PicUpdateNextCycle();
  const int32_t lBefore = m_pPic->m_lCountMicEnvCycle;
  EXPECT_EQ(Record(), 0);
  Step(SimBoardMicro::kRecordPeriodMs + 1);
  Run(&CL_PIC::PICCycleDataReadWrite);
  EXPECT_EQ(m_pPic->m_lCountMicEnvCycle, lBefore + 2) << "the cycles read their records meanwhile";
  EXPECT_TRUE(m_pPic->m_bPicUpdateNextCycle);
}

// --- Display texts -------------------------------------------------------------------------

TEST_F(PicBench, TheSameTextQueuedTwiceGoesOutOnce) {
  TimerDouble();
  s_ulTimer1 = 5000;
  m_pPic->SetForceAsyncOutput(1);
  for (int i = 0; i < 2; ++i) {
    m_pPic->IncrementIECSetDisplayMessageCount();
    m_pPic->ChangeMessageOnDisplay(Screen("same").c_str(), false);
    Run(&CL_PIC::PICCycleDataReadWrite);
  }
  EXPECT_EQ(Frames(m_pMicro->takeWire(), 0x43), 1u);
  EXPECT_TRUE(m_pPic->DisplayRefreshed());
  CL_PICNeighbours::m_pfnControllerTimer1 = nullptr;
}

TEST_F(PicBench, ATextQueuedDuringASendGoesOutInTheNextCycle) {
  TimerDouble();
  s_ulTimer1 = 5000;
  m_pPic->SetForceAsyncOutput(1);
  m_pPic->IncrementIECSetDisplayMessageCount();
  m_pPic->ChangeMessageOnDisplay(Screen("one").c_str(), false);
  bool bQueued = false;
  RunWithClock([this] { m_pPic->PICCycleDataReadWrite(); }, 120, [&] {
    if (!bQueued && m_pPic->m_bIECDisplayTransferRunning) {
      bQueued = true;
      m_pPic->IncrementIECSetDisplayMessageCount();
      m_pPic->ChangeMessageOnDisplay(Screen("two").c_str(), false);
    }
  });
  ASSERT_TRUE(bQueued);
  EXPECT_EQ(m_pMicro->displayText(), Screen("one"));
  EXPECT_EQ(m_pPic->m_cIECDisplayState, 1);
  EXPECT_FALSE(m_pPic->DisplayRefreshed());
  Run(&CL_PIC::PICCycleDataReadWrite);
  EXPECT_EQ(m_pMicro->displayText(), Screen("two"));
  EXPECT_EQ(m_pPic->m_cIECDisplayState, 0);
  EXPECT_TRUE(m_pPic->DisplayRefreshed());
  CL_PICNeighbours::m_pfnControllerTimer1 = nullptr;
}

TEST_F(PicBench, DirectOrQueuedAndTheHoldAfterStart) {
  TimerDouble();
  // Before the boot's end a text goes out at once in the caller's task.
  int r = -1;
  RunWithClock([&] { r = m_pPic->ChangeMessageOnDisplay(Screen("direct").c_str(), false); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(m_pMicro->displayText(), Screen("direct"));
  EXPECT_EQ(Frames(m_pMicro->takeWire(), 0x43), 1u);
  // Forced, it is queued and held while the controller's timer is young.
  m_pPic->SetForceAsyncOutput(1);
  EXPECT_EQ(m_pPic->ChangeMessageOnDisplay(Screen("queued").c_str(), false), 0);
  EXPECT_TRUE(m_pMicro->takeWire().empty());
  EXPECT_TRUE(m_pPic->GetDisplayMessageWriteActive());
  s_ulTimer1 = 3000;
  Run(&CL_PIC::PICCycleDataReadWrite);
  EXPECT_EQ(Frames(m_pMicro->takeWire(), 0x43), 0u);
  EXPECT_EQ(m_pPic->m_cIECDisplayState, 1);
  s_ulTimer1 = 3001;
  Run(&CL_PIC::PICCycleDataReadWrite);
  EXPECT_EQ(m_pMicro->displayText(), Screen("queued"));
  EXPECT_FALSE(m_pPic->GetDisplayMessageWriteActive());
  // Without the controller's timer the forcing is refused as a fault.
  CL_PICNeighbours::m_pfnControllerTimer1 = nullptr;
  EXPECT_EQ(m_pPic->SetForceAsyncOutput(0), -6502);
}

// After the boot's end texts without sync are queued, so programs never
// wait for the microcontroller; the firmware search's cycle comes then.
TEST_F(PicBench, AfterTheBootsEndTextsAreQueuedAndTheSearchRuns) {
  const bool bMemory = g_pGlobalMemory != nullptr;
  InTask([] {
    new CL_ObjVerwBootStatus();
    g_pObjVerwBootStatus->SetEnd();
  });
  TimerDouble();
  s_ulTimer1 = 5000;
  EXPECT_EQ(m_pPic->ChangeMessageOnDisplay(Screen("queued").c_str(), false), 0);
  EXPECT_TRUE(m_pMicro->takeWire().empty());
  EXPECT_EQ(m_pPic->m_cIECDisplayState, 1);
  int r = -1;
  RunWithClock([&] { r = m_pPic->ChangeMessageOnDisplay(Screen("sync").c_str(), true); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(m_pMicro->displayText(), Screen("sync"));
  EXPECT_EQ(m_pPic->m_cIECDisplayState, 0) << "the direct text replaces the queued one";
  m_pMicro->takeWire();
  // The search takes the cycle; with no firmware file on the card it has
  // nothing to do and is not asked again.
  m_pPic->PicUpdateNextCycle();
  const int32_t lBefore = m_pPic->m_lCountMicEnvCycle;
  Step(SimBoardMicro::kRecordPeriodMs + 1);
  EXPECT_EQ(Run(&CL_PIC::PICCycleDataReadWrite), 0);
  EXPECT_EQ(m_pPic->m_lCountMicEnvCycle, lBefore);
  EXPECT_FALSE(m_pPic->m_bPicUpdateNextCycle);
  InTask([bMemory] {
    delete g_pObjVerwBootStatus;
    if (!bMemory) {
      delete g_pGlobalMemory;
    }
  });
  CL_PICNeighbours::m_pfnControllerTimer1 = nullptr;
}

TEST_F(PicBench, AMessageSlotIsTheTextPaddedWithBlanks) {
  int r = -1;
  RunWithClock([&] { r = m_pPic->InitExternalEEPROMDisplayMessage(3, "Hallo"); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(std::string(m_pPic->m_sDisplayString, 81), "Hallo" + std::string(76, ' '));
  EXPECT_EQ(m_pMicro->messageSlot(3), Screen("Hallo"));
  RunWithClock([&] { r = m_pPic->ExternalEEPROMMemoryRead(3); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(std::string(m_pPic->m_sExternalEEPROMData, 80), Screen("Hallo"));
  RunWithClock([&] { r = m_pPic->ExternalEEPROMMemoryShowMessageOnDisplay(3); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(m_pMicro->displayText(), Screen("Hallo"));
  m_pMicro->takeWire();
  const std::string sLong(81, 'x');
  RunWithClock([&] { r = m_pPic->InitExternalEEPROMDisplayMessage(3, sLong.c_str()); });
  EXPECT_EQ(r, -1);
  EXPECT_EQ(std::string(m_pPic->m_sDisplayString, 81), "Hallo" + std::string(76, ' '));
  EXPECT_TRUE(m_pMicro->takeWire().empty());
}

// --- The error log ---------------------------------------------------------------------------

std::vector<uint8_t> ErrorRecord(uint8_t ucByte0, std::vector<std::pair<size_t, uint8_t>> bytes, uint8_t ucStatus) {
  std::vector<uint8_t> r(50, 0);
  r[0] = ucByte0;
  for (auto [at, v] : bytes) r[at] = v;
  r[49] = ucStatus;
  return r;
}

// The slots the 0x51 frames on the wire asked for.
std::vector<int> SlotsRead(const std::vector<Wire>& v) {
  std::vector<int> slots;
  for (size_t i = 2; i + 2 < v.size(); ++i)
    if (v[i].kind == Wire::ToMicro && v[i].value == 0x51 && v[i - 1].kind == Wire::FromMicro &&
        v[i - 1].value == 0x55 && v[i - 2].value == 0x55 && v[i + 2].kind == Wire::ToMicro)
      slots.push_back(v[i + 2].value);
  return slots;
}

TEST_F(PicBench, TheErrorLogAnalysis) {
  struct Case {
    const char* pcWhat;
    uint8_t ucPointer;
    std::vector<std::pair<size_t, std::vector<uint8_t>>> records;  // empty slots are read records
    int lResult;
    std::vector<int> slots;
    std::vector<std::pair<int, std::string>> messages;
    uint8_t ucFlags;
    int lKind;
  };
  std::vector<std::pair<size_t, std::vector<uint8_t>>> allUnread;
  for (size_t i = 0; i < 30; ++i) allUnread.emplace_back(i, ErrorRecord(0, {}, 0x01));
  const Case aCases[] = {
      {"pointer 2, all unread", 2, allUnread, -1, {2, 1, 0, 29, 28, 27, 26, 25, 24, 23}, {}, 1, 0},
      {"newest already read", 5, {{5, ErrorRecord(0x01, {{1, 0x01}}, 0x00)}}, 0, {5}, {}, 0, 0},
      {"mains below minimum",
       7,
       {{7, ErrorRecord(0x01, {{1, 0x01}}, 0x05)}},
       0,
       {7, 6},
       {{54, "-1 : VoltageError : Vin < Vmin"}, {55, ""}},
       1 | 2,
       3},
      {"CPU fan stopped",
       0,
       {{0, ErrorRecord(0x04, {{10, 0x04}}, 0x05)}},
       0,
       {0, 29},
       {{54, "-1 : EnvError : CpuFanstop-shutd"}, {302, "Fan error"}},
       1 | 4,
       5},
      {"two records, the older's kind first",
       1,
       {{1, ErrorRecord(0x01, {{3, 0x02}}, 0x05)}, {0, ErrorRecord(0x02, {{6, 0x01}}, 0x03)}},
       0,
       {1, 0, 29},
       {{54, "-1 : VoltageError : VAccu > Vmax"}, {54, "-2 : TempError : TAccu < Tmin"}, {302, "Voltage>Max"}},
       1 | 4,
       4},
  };
  for (const Case& c : aCases) {
    for (size_t i = 0; i < 30; ++i) m_pMicro->putErrorRecord(i, ErrorRecord(0, {}, 0));
    for (const auto& [slot, r] : c.records) m_pMicro->putErrorRecord(slot, r);
    m_pMicro->setErrorPointer(c.ucPointer);
    m_pPic->m_bFirstErrorKindSet = false;
    m_pPic->m_lFirstErrorKind = 0;
    TakeMessages();
    m_pMicro->takeWire();
    EXPECT_EQ(Run(&CL_PIC::AnalyzeErrorLogger), c.lResult) << c.pcWhat;
    EXPECT_EQ(SlotsRead(m_pMicro->takeWire()), c.slots) << c.pcWhat;
    EXPECT_EQ(Messages(), c.messages) << c.pcWhat;
    EXPECT_EQ(m_pPic->m_cErrorFlags, c.ucFlags) << c.pcWhat;
    EXPECT_EQ(m_pPic->m_lFirstErrorKind, c.lKind) << c.pcWhat;
    EXPECT_EQ(m_pPic->m_lCurrentErrorLogPointer, c.ucPointer) << c.pcWhat;
    std::vector<uint8_t> want = m_pMicro->errorRecord(c.ucPointer);
    want[49] = static_cast<uint8_t>(want[49] | (c.ucFlags & 1));  // as it was before the read marked it
    want.push_back(c.ucPointer);
    EXPECT_EQ(std::vector<uint8_t>(m_pPic->m_sNewestErrorLogRecord, m_pPic->m_sNewestErrorLogRecord + 51), want)
        << c.pcWhat;
  }
  // Read once, a record is not reported again.
  TakeMessages();
  EXPECT_EQ(Run(&CL_PIC::AnalyzeErrorLogger), 0);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(PicBench, TheErrorLogRefusesWhatIsOutside) {
  m_pMicro->putErrorRecord(0, ErrorRecord(0x01, {{1, 0x01}}, 0x05));
  for (uint16_t v : {0x0511, 0x8530}) {
    m_pPic->m_uwFIVersion = v;
    EXPECT_EQ(Run(&CL_PIC::AnalyzeErrorLogger), -2) << std::hex << v;
  }
  int r = 0;
  RunWithClock([&] { r = m_pPic->ExternalEEPROMErrorAreaReadErrorRecord(30); });
  EXPECT_EQ(r, -2);
  RunWithClock([&] { r = m_pPic->ExternalEEPROMErrorAreaReadErrorRecord(-1); });
  EXPECT_EQ(r, -2);
  EXPECT_TRUE(m_pMicro->takeWire().empty());
  EXPECT_TRUE(TakeMessages().empty());
  m_pPic->m_uwFIVersion = 0x8531;
  EXPECT_EQ(Run(&CL_PIC::AnalyzeErrorLogger), 0);
  EXPECT_EQ(Messages().size(), 2u);
}

TEST_F(PicBench, AnUnreadablePointerStopsTheAnalysisWithoutMessages) {
  m_pMicro->putErrorRecord(0, ErrorRecord(0x01, {{1, 0x01}}, 0x05));
  m_pMicro->setStatusFor(0x50, 0x22, 5);
  TakeMessages();
  EXPECT_EQ(Run(&CL_PIC::AnalyzeErrorLogger), -1);
  const std::vector<Wire> w = m_pMicro->takeWire();
  EXPECT_EQ(Frames(w, 0x50), 5u);
  EXPECT_EQ(Frames(w, 0x51), 0u);
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(m_pMicro->errorRecord(0)[49], 0x05) << "the record stays unread for the next start";
  // A pointer outside the ring is no start either.
  m_pMicro->setErrorPointer(31);
  EXPECT_EQ(Run(&CL_PIC::AnalyzeErrorLogger), -1);
  EXPECT_EQ(Frames(m_pMicro->takeWire(), 0x51), 0u);
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(PicBench, TheClearEmptiesTheLog) {
  m_pMicro->logError(ErrorRecord(0x01, {{1, 0x01}}, 0x05));
  EXPECT_EQ(m_pMicro->errorPointer(), 1);
  EXPECT_EQ(Run(&CL_PIC::ExternalEEPROMErrorAreaClearAllErrors), 0);
  EXPECT_EQ(m_pMicro->errorRecord(1), std::vector<uint8_t>(50, 0));
  m_pMicro->setSilent(true);
  EXPECT_EQ(Run(&CL_PIC::ExternalEEPROMErrorAreaClearAllErrors), -1);
  m_pMicro->setSilent(false);
  EXPECT_FALSE(Direct()) << "direct mode left again";
}

TEST_F(PicBench, TheNewestRecordAsTheUpsObjectShowsIt) {
  const uint8_t auc[11] = {0x01, 0x10, 0x20, 0x30, 0x40, 0x50, 0x0a, 0x0b, 0x0c, 0x0d, 0x7f};
  std::memcpy(m_pPic->m_sNewestErrorLogRecord, auc, sizeof auc);
  m_pPic->m_sNewestErrorLogRecord[49] = 0x02;
  m_pPic->m_lCurrentErrorLogPointer = 17;
  S_EEPROMErrorRecord st{};
  EXPECT_EQ(m_pPic->GetEEPROMErrorRecord(&st), 0);
  EXPECT_EQ(st.m_lErrorPosition, 17);
  EXPECT_STREQ(st.m_szGlobalErrorInfo, "01");
  EXPECT_STREQ(st.m_szEnvErrorInfo, "7f");
  EXPECT_STREQ(st.m_szVoltageErrorInfo, "10.20.30.40.50");
  EXPECT_STREQ(st.m_szTempErrorInfo, "0a.0b.0c.0d");
  EXPECT_TRUE(st.m_bErrorLastCycle);
  m_pPic->m_sNewestErrorLogRecord[49] = 0x04;
  EXPECT_EQ(m_pPic->GetEEPROMErrorRecord(&st), 0);
  EXPECT_TRUE(st.m_bErrorLastCycle) << "never cleared here";
}

// --- Firmware update from the card -------------------------------------------------------------

// The codes of the frames sent, in order: each code right behind an
// echoed sync byte.
std::vector<uint8_t> Codes(const std::vector<Wire>& v) {
  // The bytes each update command sends after its code.
  auto payload = [](uint8_t c) -> size_t {
    switch (c) {
      case 0x61: return 8;
      case 0x62: case 0x64: case 0x72: return 2;
      case 0x63: return 68;
      case 0x66: return 1;
      default: return 0;
    }
  };
  std::vector<uint8_t> codes;
  bool bSynced = false;
  size_t ulSkip = 0;
  for (const Wire& w : v) {
    if (w.kind != Wire::ToMicro) continue;
    if (ulSkip > 0) {
      --ulSkip;
    } else if (w.value == 0x55) {
      bSynced = true;
    } else if (bSynced) {
      codes.push_back(static_cast<uint8_t>(w.value));
      ulSkip = payload(static_cast<uint8_t>(w.value));
      bSynced = false;
    }
  }
  return codes;
}

// The bytes of the first frame of that code after the code itself.
std::vector<uint8_t> FrameBytes(const std::vector<Wire>& v, uint8_t ucCode, size_t n) {
  for (size_t i = 2; i < v.size(); ++i)
    if (v[i].kind == Wire::ToMicro && v[i].value == ucCode && v[i - 1].kind == Wire::FromMicro &&
        v[i - 1].value == 0x55) {
      std::vector<uint8_t> out;
      for (size_t j = i + 1; j < v.size() && out.size() < n; ++j)
        if (v[j].kind == Wire::ToMicro) out.push_back(static_cast<uint8_t>(v[j].value));
      return out;
    }
  return {};
}

std::vector<uint8_t> Image(size_t n, uint8_t ucSeed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(ucSeed + i * 13 + (i >> 6));
  return v;
}

uint16_t Sum(const std::vector<uint8_t>& v) {
  uint16_t s = 0;
  for (uint8_t b : v) s = static_cast<uint16_t>(s + b);
  return s;
}

// The image as the microcontroller receives it: whole blocks, 0xFF after
// the file's last byte.
std::vector<uint8_t> Padded(std::vector<uint8_t> v) {
  v.resize((v.size() + 63) / 64 * 64, 0xFF);
  return v;
}

class PicUpdate : public PicBench {
 protected:
  void TearDown() override {
    CL_PICNeighbours::m_pfnLcdSetDisplayMessage = nullptr;
    g_pPIC = nullptr;
    PicBench::TearDown();
  }
  // A firmware file on the card: its header names headerName.
  void Firmware(const std::string& sName, const std::vector<uint8_t>& image, const std::string& sHeaderName = "") {
    CL_FileSysHeader h;
    h.SetDateinameInclusiveExtension((sHeaderName.empty() ? sName : sHeaderName).c_str());
    h.SetText("PIC");
    // The 72-character line ended by CR LF.
    const std::string sLine = h.GetHeaderOhneUmbruch() + "\r\n";
    ASSERT_EQ(sLine.size(), static_cast<size_t>(CL_PIC::kHeaderBytes));
    std::ofstream f(CardFile(sName.c_str()), std::ios::binary);
    f << sLine;
    f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  bool OnCard(const char* pcName) { return std::filesystem::exists(CardFile(pcName)); }
  // A new start of the driver with the microcontroller running that
  // version (mode 1 the application, 0 the boot loader).
  void Restart(uint16_t uwVersion, uint8_t ucMode = 1) {
    InTask([this] { delete m_pPic; });
    m_pPic = nullptr;
    m_pMicro->setIdentification(
        {0x05, 0x12, 0x01, 0x03, static_cast<uint8_t>(uwVersion >> 8), static_cast<uint8_t>(uwVersion), 0, ucMode});
    TakeMessages();
    RunWithClock([this] { m_pPic = new CL_PIC(); });
    m_pMicro->takeWire();
  }
};

TEST_F(PicUpdate, TheDecisionAtStart) {
  struct Case {
    const char* pcWhat;
    std::vector<std::string> files;  // valid firmware files of a 200-byte image
    uint16_t uwRunning;
    bool bKeep;
    uint16_t uwProgrammed;  // 0: nothing programmed
    std::vector<std::string> left;
    std::vector<std::pair<int, std::string>> messages;
  };
  const Case aCases[] = {
      {"no file", {}, 0x0512, false, 0, {}, {}},
      {"a newer one of two", {"M6N_0512.BIN", "M6N_0520.BIN"}, 0x0512, false, 0x0520,
       {"M6N_0512.BIN", "M6N_0520.BIN"}, {{47, "M6N_0520.BIN"}}},
      {"running it already", {"M6N_0512.BIN", "M6N_0520.BIN"}, 0x0520, false, 0, {}, {}},
      {"running it, kept", {"M6N_0512.BIN", "M6N_0520.BIN"}, 0x0520, true, 0, {"M6N_0512.BIN", "M6N_0520.BIN"},
       {}},
      {"an older one", {"M6N_0520.BIN"}, 0x0530, false, 0x0520, {"M6N_0520.BIN"}, {{47, "M6N_0520.BIN"}}},
      {"index bit 7 set", {"M6N_8520.BIN"}, 0x0512, false, 0x8520, {"M6N_8520.BIN"}, {{47, "M6N_8520.BIN"}}},
      {"another index", {"M6N_0620.BIN"}, 0x0512, false, 0, {}, {{301, "HWIndex <> 5"}}},
      {"another index, kept", {"M6N_0620.BIN"}, 0x0512, true, 0, {"M6N_0620.BIN"}, {{301, "HWIndex <> 5"}}},
      {"digits not hexadecimal", {"M6N_05G0.BIN"}, 0x0512, true, 0, {"M6N_05G0.BIN"}, {}},
  };
  for (const Case& c : aCases) {
    for (const auto& e : std::filesystem::directory_iterator(m_dir))
      if (e.path().filename().string().rfind("M6N_", 0) == 0 || e.path().filename() == "PICKeep")
        std::filesystem::remove(e.path());
    for (const std::string& s : c.files) Firmware(s, Image(200, static_cast<uint8_t>(s[6])));
    if (c.bKeep) std::ofstream(CardFile("PICKeep")) << "";
    Restart(c.uwRunning);
    int r = 7;
    RunWithClock([&] { r = m_pPic->PicSearchAndUpdate_M410M610N610(); });
    EXPECT_EQ(r, 0) << c.pcWhat;
    const std::vector<Wire> w = m_pMicro->takeWire();
    EXPECT_EQ(Messages(), c.messages) << c.pcWhat;
    for (const std::string& s : c.files)
      EXPECT_EQ(OnCard(s.c_str()), std::find(c.left.begin(), c.left.end(), s) != c.left.end()) << c.pcWhat << s;
    EXPECT_EQ(CL_PIC::ResetAfterPICUpdateNeeded(), c.uwProgrammed != 0) << c.pcWhat;
    EXPECT_EQ(CL_PIC::IsPICUpdated(), c.uwProgrammed != 0) << c.pcWhat;
    if (c.uwProgrammed == 0) {
      EXPECT_TRUE(Codes(w).empty()) << c.pcWhat;
      EXPECT_EQ(m_pMicro->applicationVersion(), c.uwRunning) << c.pcWhat;
      EXPECT_EQ(g_pPIC, m_pPic) << c.pcWhat;
      EXPECT_FALSE(m_pPic->m_bFwImageModeActive) << c.pcWhat;
      continue;
    }
    // 0x61 with size, version and sum, the four blocks in order, 0x60,
    // 0x64; the link stays stopped for the cold reset.
    std::vector<uint8_t> want = {0x61, 0x63, 0x63, 0x63, 0x63, 0x60, 0x64};
    EXPECT_EQ(Codes(w), want) << c.pcWhat;
    const uint16_t uwSum = Sum(Padded(Image(200, static_cast<uint8_t>(c.files.back()[6]))));
    EXPECT_EQ(FrameBytes(w, 0x61, 8),
              (std::vector<uint8_t>{0x22, 0x55, 0x01, 0x00, static_cast<uint8_t>(c.uwProgrammed >> 8),
                                    static_cast<uint8_t>(c.uwProgrammed), static_cast<uint8_t>(uwSum >> 8),
                                    static_cast<uint8_t>(uwSum)}))
        << c.pcWhat;
    EXPECT_EQ(m_pMicro->applicationVersion(), c.uwProgrammed) << c.pcWhat;
    EXPECT_EQ(m_pMicro->applicationImage(), Padded(Image(200, static_cast<uint8_t>(c.files.back()[6]))))
        << c.pcWhat;
    EXPECT_EQ(g_pPIC, nullptr) << c.pcWhat;
    EXPECT_TRUE(Direct()) << c.pcWhat;
    EXPECT_TRUE(m_pPic->m_bFwImageModeActive) << c.pcWhat;
  }
}

TEST_F(PicUpdate, FilesTheSearchRemoves) {
  struct Case {
    const char* pcWhat;
    std::string sHeaderName;
    size_t ulImage;
    std::string sMessage;
  } const aCases[] = {
      {"header naming another file", "M6N_0521.BIN", 200, "File not ok"},
      {"image shorter than a block", "", 63, "File not ok"},
      {"image beyond the 16-bit size", "", 65473, "File not ok"},
  };
  for (const Case& c : aCases) {
    Firmware("M6N_0530.BIN", Image(c.ulImage, 1), c.sHeaderName);
    Restart(0x0520);
    int r = 7;
    RunWithClock([&] { r = m_pPic->PicSearchAndUpdate_M410M610N610(); });
    EXPECT_FALSE(OnCard("M6N_0530.BIN")) << c.pcWhat;
    const std::vector<std::pair<int, std::string>> m = Messages();
    EXPECT_NE(std::find(m.begin(), m.end(), std::make_pair(301, c.sMessage)), m.end()) << c.pcWhat;
    EXPECT_TRUE(Codes(m_pMicro->takeWire()).empty()) << c.pcWhat << ": nothing announced";
    EXPECT_FALSE(CL_PIC::IsPICUpdated()) << c.pcWhat;
    EXPECT_EQ(m_pMicro->applicationVersion(), 0x0520) << c.pcWhat;
    EXPECT_EQ(g_pPIC, m_pPic) << c.pcWhat;
  }
  // The largest image that fits is taken.
  Firmware("M6N_0530.BIN", Image(CL_PIC::kMaxImageBytes, 1));
  uint16_t uwSize = 0, uwCheck = 0;
  InTask([&] { EXPECT_EQ(m_pPic->GetFileInfoForUpdateFW("ide0:M6N_0530.BIN", &uwSize, &uwCheck), 0); });
  EXPECT_EQ(uwSize, 65472);
  EXPECT_EQ(uwCheck, Sum(Image(CL_PIC::kMaxImageBytes, 1)));
  InTask([&] { EXPECT_EQ(m_pPic->GetFileInfoForUpdateFW("ide0:NONE.BIN", &uwSize, &uwCheck), -1); });
  EXPECT_EQ(uwSize, 0);
}

TEST_F(PicUpdate, APartBlockIsPaddedAndTheMicrocontrollerTakesIt) {
  const std::vector<uint8_t> image = Image(64 * 3 + 10, 9);
  Firmware("M6N_0530.BIN", image);
  int r = 7;
  RunWithClock([&] { r = m_pPic->ProgramPic("ide0:M6N_0530.BIN", 0); });
  EXPECT_EQ(r, 0);
  const std::vector<Wire> w = m_pMicro->takeWire();
  EXPECT_EQ(Frames(w, 0x63), 4u);
  const uint16_t uwSum = Sum(Padded(image));
  EXPECT_EQ(FrameBytes(w, 0x61, 8),
            (std::vector<uint8_t>{0x22, 0x55, 0x01, 0x00, 0x05, 0x30, static_cast<uint8_t>(uwSum >> 8),
                                  static_cast<uint8_t>(uwSum)}));
  EXPECT_EQ(m_pMicro->applicationImage(), Padded(image));
  EXPECT_EQ(m_pMicro->applicationVersion(), 0x0530);
}

TEST_F(PicUpdate, TheMicrocontrollerTakesOnlyAnImageReceivedWhole) {
  // Announced with its last ten bytes, sent in whole blocks only.
  const std::vector<uint8_t> image = Image(64 * 3 + 10, 9);
  int lFinal = 7;
  RunWithClock([&] {
    m_pPic->UpdateRequestTrigger(static_cast<uint16_t>(image.size()), 0x0530, Sum(image));
    for (int b = 0; b < 3; ++b) {
      std::memcpy(m_pPic->m_abBlockWrite, &image[static_cast<size_t>(b) * 64], 64);
      EXPECT_EQ(m_pPic->ImageBlockWrite(b), 0);
    }
    lFinal = m_pPic->FinalizeUpdate();
    m_pPic->EndDirectModeCommand(0);
  });
  EXPECT_EQ(lFinal, -1);
  EXPECT_EQ(m_pMicro->applicationVersion(), 0x0520);
  EXPECT_EQ(m_pMicro->applicationImage().size(), SimBoardMicro::kDeliveredImageBytes);
  EXPECT_FALSE(m_pMicro->bootloaderRunning());
}

TEST_F(PicUpdate, AFailureStopsTheProgrammingAndGivesTheLinkBack) {
  struct Case {
    const char* pcWhat;
    std::function<void(SimBoardMicro*)> fault;
    int lResult;
    size_t ulBlockWrites;
    bool bFinalize;
  } const aCases[] = {
      {"request refused", [](SimBoardMicro* m) { m->setStatusFor(0x61, 0x22); }, -1, 0, false},
      {"block 3 refused ten times", [](SimBoardMicro* m) { m->refuseBlock(3, 10); }, -1, 3 + 10, false},
      {"block 3 refused nine times", [](SimBoardMicro* m) { m->refuseBlock(3, 9); }, 0, 6 + 9, true},
      {"finalize refused", [](SimBoardMicro* m) { m->setStatusFor(0x64, 0x22); }, -1, 6, true},
  };
  const std::vector<uint8_t> image = Image(64 * 6, 3);
  Firmware("M6N_0530.BIN", image);
  for (const Case& c : aCases) {
    Restart(0x0520);
    c.fault(m_pMicro);
    int r = 7;
    RunWithClock([&] { r = m_pPic->PicSearchAndUpdate_M410M610N610(); });
    EXPECT_EQ(r, c.lResult) << c.pcWhat;
    const std::vector<Wire> w = m_pMicro->takeWire();
    EXPECT_EQ(Frames(w, 0x63), c.ulBlockWrites) << c.pcWhat;
    EXPECT_EQ(Frames(w, 0x64), c.bFinalize ? 1u : 0u) << c.pcWhat;
    EXPECT_EQ(CL_PIC::ResetAfterPICUpdateNeeded(), c.lResult == 0) << c.pcWhat;
    EXPECT_EQ(m_pMicro->applicationVersion(), c.lResult == 0 ? 0x0530 : 0x0520) << c.pcWhat;
    if (c.lResult == 0) continue;
    // The driver runs on as before: cyclic traffic, the link free.
    EXPECT_EQ(g_pPIC, m_pPic) << c.pcWhat;
    EXPECT_FALSE(Direct()) << c.pcWhat;
    EXPECT_FALSE(m_pPic->m_bFwImageModeActive) << c.pcWhat;
    EXPECT_FALSE(m_pMicro->bootloaderRunning()) << c.pcWhat;
    EXPECT_EQ(Run(&CL_PIC::ConfirmPower), 0) << c.pcWhat;
  }
}

TEST_F(PicUpdate, TheSearchLeavesTheVersionTextWhole) {
  Firmware("M6N_0520.BIN", Image(200, 1));
  int lCount = 0;
  bool bSame = false;
  std::string s;
  InTask([&] { s = m_pPic->SearchForNewPicFirmware(&lCount, &bSame); });
  EXPECT_EQ(s, "m6n_0520.bin");
  EXPECT_EQ(lCount, 1);
  EXPECT_TRUE(bSame);
  EXPECT_STREQ(m_pPic->GetPICVersionString(), "0512.0103.0520.00.01");
}

TEST_F(PicUpdate, TheBootLoaderProgramsAtConstruction) {
  // The same version as the one last run: the boot loader runs, so the
  // file is programmed all the same.
  Firmware("M6N_0520.BIN", Image(128, 5));
  Restart(0x0520, 0);
  EXPECT_TRUE(CL_PIC::IsPICUpdated());
  EXPECT_EQ(CL_PIC::IsBootloaderActive(), 1);
  EXPECT_EQ(g_pPIC, nullptr);
  EXPECT_EQ(g_pPIC_PointerBootloaderAndFwImageMode, m_pPic);
  EXPECT_EQ(m_pMicro->applicationImage(), Image(128, 5));
  const std::vector<std::pair<int, std::string>> m = Messages();
  EXPECT_EQ(m, (std::vector<std::pair<int, std::string>>{{301, "bootl. active"}, {47, "M6N_0520.BIN"}}));
  // The boot's end: the cold reset restarts the board.
  s_power.clear();
  int r = 7;
  RunWithClock([&] { r = CL_PIC::ColdResetInBootloaderMode(); });
  EXPECT_EQ(s_power, std::vector<SimBoardMicro::Power>{SimBoardMicro::Power::Restart});
}

TEST_F(PicUpdate, TheBootLoaderTriesElevenTimesTwoSecondsApart) {
  Firmware("M6N_0530.BIN", Image(128, 5));
  m_pMicro->setStatusFor(0x61, 0x22, 20);
  InTask([this] { delete m_pPic; });
  m_pPic = nullptr;
  m_pMicro->setIdentification({0x05, 0x12, 0x01, 0x03, 0x05, 0x20, 0, 0});
  TakeMessages();
  const unsigned long ulMs = Ms([this] { m_pPic = new CL_PIC(); });
  EXPECT_EQ(Frames(m_pMicro->takeWire(), 0x61), 11u);
  EXPECT_GE(ulMs, 20000u);
  EXPECT_LE(ulMs, 25000u);
  EXPECT_FALSE(CL_PIC::IsPICUpdated());
  // A file was found: no "File not found", no message 2.
  EXPECT_EQ(Messages(), (std::vector<std::pair<int, std::string>>{{301, "bootl. active"}}));
  EXPECT_EQ(m_pMicro->bootloaderMessage(), 0);
  EXPECT_TRUE(OnCard("M6N_0530.BIN"));
}

TEST_F(PicUpdate, VerifyComparesTheImageBlockByBlock) {
  struct Display {
    char cClear, cWrite;
    std::vector<std::string> lines;
  };
  static std::vector<Display> s_display;
  s_display.clear();
  CL_PICNeighbours::m_pfnLcdSetDisplayMessage = [](char cClear, char cWrite, const char* p1, const char* p2,
                                                   const char* p3, const char* p4) {
    s_display.push_back({cClear, cWrite, {p1, p2, p3, p4}});
    return 0;
  };
  const std::vector<uint8_t> image = Image(64 * 5, 7);
  struct Case {
    const char* pcWhat;
    std::vector<uint8_t> running;  // the microcontroller's image
    bool bFile;
    int lResult;
  };
  std::vector<uint8_t> two = image;
  two[10] ^= 1;
  two[64 * 4 + 63] ^= 0x80;
  const Case aCases[] = {
      {"identical", image, true, 0},
      {"two blocks differ", two, true, 2},
      {"sizes differ", Image(64 * 6, 7), true, -3},
      {"no file", image, false, -2},
  };
  for (const Case& c : aCases) {
    std::filesystem::remove(CardFile("M6N_0520.BIN"));
    if (c.bFile) Firmware("M6N_0520.BIN", image);
    m_pMicro->setApplicationImage(c.running);
    uint8_t auc[8];
    RunWithClock([&] { m_pPic->FlashMicrocontrollerInformation(auc); });
    m_pMicro->takeWire();
    s_display.clear();
    int r = 7;
    RunWithClock([&] { r = m_pPic->VerifyPicFirmware(); });
    EXPECT_EQ(r, c.lResult) << c.pcWhat;
    EXPECT_FALSE(Direct()) << c.pcWhat;
    EXPECT_FALSE(m_pPic->m_bFwImageModeActive) << c.pcWhat;
    ASSERT_FALSE(s_display.empty()) << c.pcWhat;
    if (!c.bFile) {
      EXPECT_EQ(s_display[0].lines[0], "VerifyPicFirmware");
      EXPECT_EQ(s_display[0].lines[1], "File not found!");
      EXPECT_EQ(s_display[0].cWrite, 3);
      continue;
    }
    EXPECT_EQ(s_display[0].lines[3], "File: m6n_0520.bin") << c.pcWhat;
    const std::vector<Wire> w = m_pMicro->takeWire();
    EXPECT_EQ(Frames(w, 0x72), c.lResult == -3 ? 0u : 5u) << c.pcWhat;
    EXPECT_EQ(Frames(w, 0x73), 1u) << c.pcWhat;
  }
  // The plain read test reads the whole image.
  EXPECT_EQ(Run(&CL_PIC::ReadFWImage), 0);
  EXPECT_EQ(Frames(m_pMicro->takeWire(), 0x72), 5u);
}

TEST_F(PicUpdate, TheColdResetNeedsTheBootLoader) {
  s_power.clear();
  int r = 7;
  RunWithClock([&] { r = CL_PIC::ColdResetInBootloaderMode(); });
  EXPECT_EQ(r, -1) << "the application refuses it";
  EXPECT_TRUE(s_power.empty());
  InTask([this] { delete m_pPic; });
  m_pPic = nullptr;
  EXPECT_EQ(CL_PIC::ColdResetInBootloaderMode(), 0);
}

// --- Temperatures, power and fans -------------------------------------------------------------

std::vector<int>& DisplayMessages() {
  static std::vector<int> v;
  return v;
}

class PicTemp : public PicBench {
 protected:
  void SetUp() override {
    PicBench::SetUp();
    m_pPic->m_bWinbondValuesInitialized = true;
    m_pPic->m_sUpsStaticData.cTempConfigMinLevel = 0x1F;
    Temps(20, 20, 20, 20, 20);
    DisplayMessages().clear();
    CL_PICNeighbours::m_pfnLcdSetPredefinedDisplayMessages = [](int m, int, const char*) {
      DisplayMessages().push_back(m);
    };
    CL_PIC::s_lCheckTempResult = 0;
    TakeMessages();
  }
  void TearDown() override {
    CL_PICNeighbours::m_pfnLcdSetPredefinedDisplayMessages = nullptr;
    PicBench::TearDown();
  }
  void Temps(int lBattery, int lLm75, int lCpu, int lSensor1, int lSensor2) {
    S_HardwareMonitorData& h = m_pPic->m_sHardwareMonitorData;
    h.lCurrentBatteryTemperature.lCurrent = lBattery;
    h.lCurrentLM75Temperature.lCurrent = lLm75;
    h.lCurrentQrvPcCPUTemperature.lCurrent = lCpu;
    h.lCurrentQrvPcSensor1Temperature = lSensor1;
    h.lCurrentQrvPcSensor2Temperature = lSensor2;
  }
  int Check() { return Run(&CL_PIC::CheckTempValues); }
};

TEST_F(PicTemp, ABatteryBelowFiveDegreesWarnsOnce) {
  Temps(4, 20, 20, 20, 20);
  EXPECT_EQ(Check(), -3);
  EXPECT_EQ(Messages(), (std::vector<std::pair<int, std::string>>{{53, "TempA<5\xB0" "C"}}));
  EXPECT_EQ(DisplayMessages(), std::vector<int>{9});
  EXPECT_EQ(m_pPic->m_cTempWarningState[0], 1);
  EXPECT_EQ(Check(), -3);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(DisplayMessages().size(), 1u);
  // Exactly five degrees ends the warning; the next one shows again.
  Temps(5, 20, 20, 20, 20);
  EXPECT_EQ(Check(), 0);
  EXPECT_EQ(m_pPic->m_cTempWarningState[0], 0);
  Temps(3, 20, 20, 20, 20);
  EXPECT_EQ(Check(), -3);
  EXPECT_EQ(DisplayMessages().size(), 2u);
}

TEST_F(PicTemp, TwoSensorsNewlyLowGiveOneMessage) {
  Temps(20, 4, 3, 20, 20);
  EXPECT_EQ(Check(), -3);
  EXPECT_EQ(Messages(), (std::vector<std::pair<int, std::string>>{{53, "TempL<5\xB0" "C"}}));
  EXPECT_EQ(m_pPic->m_cTempWarningState[1], 1);
  EXPECT_EQ(m_pPic->m_cTempWarningState[2], 1);
  // The PC board's sensor 2 is checked before sensor 1.
  Temps(20, 20, 20, 2, 2);
  EXPECT_EQ(Check(), -3);
  EXPECT_EQ(Messages(), (std::vector<std::pair<int, std::string>>{{53, "Temp2<5\xB0" "C"}}));
}

TEST_F(PicTemp, DisabledOrDisconnectedSensorsKeepTheirState) {
  m_pMicro->setBatteryMillivolts(0);
  Temps(4, 20, 20, 20, 20);
  EXPECT_EQ(Check(), 0) << "no battery: not checked";
  m_pMicro->setBatteryMillivolts(27000);
  m_pPic->m_sUpsStaticData.cTempConfigMinLevel = 0x1E;
  EXPECT_EQ(Check(), 0) << "battery disabled";
  EXPECT_EQ(m_pPic->m_cTempWarningState[0], 0);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(PicTemp, TheFirmwareGateAndTheMonitorValues) {
  Temps(4, 20, 20, 20, 20);
  const struct {
    uint16_t uwVersion;
    int lResult;
  } aGates[] = {{0x0511, -1}, {0x0512, -3}, {0x8543, -1}, {0x8544, -3}};
  for (const auto& g : aGates) {
    m_pPic->m_uwFIVersion = g.uwVersion;
    m_pPic->m_cTempWarningState[0] = 0;
    CL_PIC::s_lCheckTempResult = 0;
    EXPECT_EQ(Check(), g.lResult) << std::hex << g.uwVersion;
  }
  m_pPic->m_bWinbondValuesInitialized = false;
  EXPECT_EQ(Check(), -2);
}

TEST_F(PicTemp, ADataLockNotObtainedIsNotGiven) {
  Temps(4, 20, 20, 20, 20);
  S_UpsMonitoringLimits l{};
  S_UpsMonitoringCurrentValues v{};
  struct Case {
    const char* pcWhat;
    SEM_ID sem;
    std::function<int(CL_PIC*)> fn;
    int lResult;
  };
  const Case aCases[] = {
      {"temperature check", m_pPic->m_pSemUpsDynamicData, [](CL_PIC* p) { return p->CheckTempValues(); }, -3},
      {"limits", m_pPic->m_pSemUpsStaticData, [&](CL_PIC* p) { return p->GetUpsMonitoringLimits(&l); }, 0},
      {"current values", m_pPic->m_pSemUpsDynamicData,
       [&](CL_PIC* p) { return p->GetCurrentUpsMonitoringValues(&v); }, 0},
  };
  for (const Case& c : aCases) {
    int r = 7;
    bool bStillHeld = false;
    const ULONG ulTicks = RunWithClock([&] {
      semTake(c.sem, WAIT_FOREVER);
      r = c.fn(m_pPic);
      // Still ours: a second take must fail.
      bStillHeld = semTake(c.sem, NO_WAIT) != OK;
      semGive(c.sem);
    });
    EXPECT_EQ(r, c.lResult) << c.pcWhat << " goes on";
    EXPECT_TRUE(bStillHeld) << c.pcWhat;
    EXPECT_GE(ulTicks, 10000u) << c.pcWhat << ": it waited its 10 s";
  }
}

TEST_F(PicBench, PowerAndFanCommands) {
  struct Case {
    const char* pcWhat;
    std::function<int(CL_PIC*)> fn;
    std::vector<uint8_t> frame;  // code and bytes after it; empty: nothing sent
    int lResult;
  };
  const Case aCases[] = {
      {"power off with message", [](CL_PIC* p) { return p->PowerOffWithDisplayMessage(3); }, {0x20, 3}, 0},
      {"power off, wait for reset", [](CL_PIC* p) { return p->PowerOffWithDisplayMessageAndWaitForResetButton(0); },
       {0x21, 0}, 0},
      {"monitor on", [](CL_PIC* p) { return p->HardwareMonitorSupport(true); }, {0x23, 0x55}, 0},
      {"monitor off", [](CL_PIC* p) { return p->HardwareMonitorSupport(false); }, {0x23, 0x22}, 0},
      {"fan 1 mode", [](CL_PIC* p) { return p->ChassisFan1TemperatureDependencyMode(0x33); }, {0x24, 0x33}, 0},
      {"fan 2 mode", [](CL_PIC* p) { return p->ChassisFan2TemperatureDependencyMode(0x55); }, {0x25, 0x55}, 0},
      {"fan 1 bad mode", [](CL_PIC* p) { return p->ChassisFan1TemperatureDependencyMode(0x66); }, {}, -1},
      {"fan 2 bad mode", [](CL_PIC* p) { return p->ChassisFan2TemperatureDependencyMode(0x10); }, {}, -1},
      {"fans operating mode", [](CL_PIC* p) { return p->ChassisFansOperatingMode(1); }, {}, 0},
      {"boot loader message 0", [](CL_PIC* p) { return p->DisplayMessage(0); }, {}, -1},
      {"boot loader message 11", [](CL_PIC* p) { return p->DisplayMessage(11); }, {}, -1},
  };
  for (const Case& c : aCases) {
    int r = 7;
    RunWithClock([&] { r = c.fn(m_pPic); });
    EXPECT_EQ(r, c.lResult) << c.pcWhat;
    const std::vector<Wire> w = m_pMicro->takeWire();
    std::vector<uint8_t> sent;
    bool bAfterSync = false;
    for (const Wire& x : w)
      if (x.kind == Wire::ToMicro) {
        if (bAfterSync) sent.push_back(static_cast<uint8_t>(x.value));
        bAfterSync = bAfterSync || x.value == 0x55;
      }
    EXPECT_EQ(sent, c.frame) << c.pcWhat;
    if (c.frame.empty() && c.lResult == -1 && std::string(c.pcWhat).find("fan") == 0) {
      EXPECT_EQ(Controls(w), 2u) << c.pcWhat << ": direct mode opened and closed";
    }
    if (std::string(c.pcWhat).find("boot loader") == 0) { EXPECT_TRUE(w.empty()) << c.pcWhat; }
  }
  g_pPIC = m_pPic;
  int r = 0;
  RunWithClock([&] { r = CL_PIC::ShutdownController(); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Frames(m_pMicro->takeWire(), 0x21), 1u);
  g_pPIC = nullptr;
  EXPECT_EQ(CL_PIC::ShutdownController(), -1);
}

TEST_F(PicBench, TheRecordsForTheUpsObject) {
  ASSERT_EQ(Run(&CL_PIC::InternalEEPROMMemoryReading), 0);
  m_pPic->CopyUpsStaticDataFromInternalEEPROMData();
  S_UpsMonitoringLimits l{};
  EXPECT_EQ(m_pPic->GetUpsMonitoringLimits(&l), 0);
  EXPECT_NEAR(l.dBatteryVoltMinLevel, 21.0, 0.05);
  EXPECT_NEAR(l.dBatteryVoltShutdownLevel, 20.0, 0.05);
  EXPECT_NEAR(l.dBatteryVoltMaxLevel, 28.8, 0.05);
  EXPECT_EQ(l.lShutdownTimerSec, 24);
  EXPECT_EQ(l.lBatterieShutdownTimerSec, 2);
  ASSERT_EQ(Record(), 0);
  S_UpsMonitoringCurrentValues v{};
  EXPECT_EQ(m_pPic->GetCurrentUpsMonitoringValues(&v), 0);
  EXPECT_NEAR(v.dCurrentBatteryPowerVoltage, 27.0, 0.05);
  EXPECT_EQ(v.lCurrentBatteryTemperature, 25);
  EXPECT_EQ(v.lCurrentCPUTemperature, 45);
  EXPECT_EQ(v.lCurrentQrvPc1_Temperature, 40);
  EXPECT_EQ(v.lCurrentQrvPc2_Temperature, 38);
  EXPECT_TRUE(v.bWinbondValuesInitialized);
}


// --- Service words of the shell ------------------------------------------------------------

bool Has(const std::string& s, const std::string& what) { return s.find(what) != std::string::npos; }

// The console the dialogues read, scripted.
std::string& Script() {
  static std::string s;
  return s;
}
int ScriptRead(char* pc, int n) {
  std::string& s = Script();
  if (s.empty() || n <= 0) return 0;
  pc[0] = s[0];
  s.erase(0, 1);
  return 1;
}

class PicShell : public PicBench {
 protected:
  void SetUp() override {
    PicBench::SetUp();
    m_pfnRead = CL_PIC::m_pfnConsoleRead;
    m_pfnFlush = CL_PIC::m_pfnConsoleFlush;
    CL_PIC::m_pfnConsoleRead = &ScriptRead;
    CL_PIC::m_pfnConsoleFlush = nullptr;
    Script().clear();
  }
  void TearDown() override {
    CL_PIC::m_pfnConsoleRead = m_pfnRead;
    CL_PIC::m_pfnConsoleFlush = m_pfnFlush;
    CL_PICNeighbours::m_pfnLcdSetDisplayMessage = nullptr;
    g_pPIC = nullptr;
    PicBench::TearDown();
  }
  // What f printed while it ran in a task of its own on the clock.
  template <class F>
  std::string Printed(PicBench*, F&& f) {
    testing::internal::CaptureStdout();
    RunWithClock(std::forward<F>(f));
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
  int (*m_pfnRead)(char*, int) = nullptr;
  void (*m_pfnFlush)() = nullptr;
};

TEST_F(PicShell, TheTestFrameByCommand) {
  struct Case {
    const char* pcWhat;
    int lCmd, lAddress, lData, lCount;
    bool bText;
    bool bSilent;
    int lResult;
    const char* pcPrinted;
    uint8_t ucFrame;  // the code expected on the wire, 0: nothing sent
  };
  const Case aCases[] = {
      {"no case for 0x23", 0x23, 1, 0, 0, false, false, 0, "ucByte = 0x0\n", 0},
      {"power confirmation", 0x22, 0, 0, 0, false, false, 0, "ucByte = 0x0\n", 0x22},
      {"odd pair list", 0x31, 0, 0, 3, true, false, 0, "Falsche Struktur \xFC" "bergeben !!!!!!!!!!!!!!!!\n", 0},
      {"silent microcontroller", 0x22, 0, 0, 0, false, true, 0xFF, "ucByte = 0xFF\n", 0},
      {"setting beyond the image", 0x31, 300, 5, 0, false, false, 0xFF, "0x0-0xFD", 0},
      {"checksum byte is no setting", 0x31, 254, 5, 0, false, false, 0xFF, "0x0-0xFD", 0},
      {"more than the record", 0x27, 0, 0, 50, true, false, 0xFF, "count 50 outside 0-47", 0},
      {"record into no text", 0x27, 0, 0, 10, false, false, 0xFF, "no text for 10 bytes", 0},
      {"error slot beyond the log", 0x51, 30, 0, 0, false, false, 0xFF, "0x0-0x1D", 0},
      {"message slot beyond", 0x40, 0x21, 0, 0, false, false, 0xFF, "0x0-0x20", 0},
      {"fan mode not offered", 0x26, 0x55, 0, 0, false, false, 0xFF, "not one of 0x22 0x33 0x44", 0},
      {"more addresses than the image", 0x30, 0, 0, 300, true, false, 0xFF, "count 300 outside 0-256", 0},
  };
  for (const Case& c : aCases) {
    m_pMicro->setSilent(c.bSilent);
    m_pMicro->takeWire();
    m_pPic->m_sUpsStaticData.uwShutdownTimerSec = 9999;
    char ac[64] = {};
    int r = -7;
    const std::string s = Printed(this, [&] {
      r = PICTest(c.lCmd, c.lAddress, c.lData, c.lCount, c.bText ? ac : nullptr);
    });
    m_pMicro->setSilent(false);
    EXPECT_EQ(r, c.lResult) << c.pcWhat;
    EXPECT_TRUE(Has(s, c.pcPrinted)) << c.pcWhat << ": " << s;
    const std::vector<Wire> w = m_pMicro->takeWire();
    if (c.ucFrame != 0) {
      EXPECT_EQ(Frames(w, c.ucFrame), 1u) << c.pcWhat;
    } else if (!c.bSilent) {
      EXPECT_EQ(Sent(w, 0x55), 0u) << c.pcWhat << ": " << Text(w);
    }
    if (c.lCmd == 0x31 && c.lResult == 0) {
      // The static data are converted again even from a refused list.
      EXPECT_NE(m_pPic->m_sUpsStaticData.uwShutdownTimerSec, 9999) << c.pcWhat;
    }
  }
}

TEST_F(PicShell, TheTestFrameFillsTheCallersText) {
  char ac[10] = {};
  EXPECT_EQ(Run(&CL_PIC::InternalEEPROMMemoryReading), 0);
  std::string s = Printed(this, [&] { PICTest(0x60, 0, 0, 10, ac); });
  const uint8_t aucIdent[8] = {0x05, 0x12, 0x01, 0x03, 0x05, 0x20, 0x00, 0x01};
  EXPECT_EQ(std::memcmp(ac, aucIdent, 8), 0);
  const uint16_t uwSize = static_cast<uint16_t>(m_pMicro->applicationImage().size());
  EXPECT_EQ(static_cast<uint8_t>(ac[8]), uwSize >> 8);
  EXPECT_EQ(static_cast<uint8_t>(ac[9]), uwSize & 0xFF);
  EXPECT_TRUE(Has(s, "Byte 0x05 -> Software version LSB Byte                  = 0x20\n")) << s;
  // Addresses in, the settings' bytes out.
  char acAddr[3] = {static_cast<char>(0x8A), static_cast<char>(140), static_cast<char>(0xFF)};
  const std::vector<uint8_t> e = m_pMicro->eeprom();
  s = Printed(this, [&] { PICTest(0x30, 0, 0, 3, acAddr); });
  EXPECT_EQ(static_cast<uint8_t>(acAddr[0]), e[0x8A]);
  EXPECT_EQ(static_cast<uint8_t>(acAddr[1]), e[140]);
  EXPECT_EQ(static_cast<uint8_t>(acAddr[2]), m_pPic->m_sInternalEEPROMData[0xFF]);
  EXPECT_TRUE(Has(s, "InternalEEPROMData[140] = 0x")) << s;
  // An even list writes its pairs.
  char acPairs[4] = {static_cast<char>(0x8A), 7, static_cast<char>(0x8B), 9};
  m_pMicro->takeWire();
  Printed(this, [&] { PICTest(0x31, 0, 0, 4, acPairs); });
  EXPECT_EQ(Frames(m_pMicro->takeWire(), 0x31), 1u);
  EXPECT_EQ(m_pMicro->eeprom()[0x8A], 7);
  EXPECT_EQ(m_pMicro->eeprom()[0x8B], 9);
  // The fixed texts fill a whole slot; 10 blanks every slot.
  for (int lData = 0; lData <= 7; ++lData) {
    s = Printed(this, [&] { PICTest(0x41, 4, lData, 0, nullptr); });
    EXPECT_EQ(m_pMicro->messageSlot(4).size(), 80u) << lData;
    EXPECT_TRUE(Has(s, "String(81): ")) << s;
  }
  EXPECT_EQ(m_pMicro->messageSlot(4), "WATCHDOG ERROR" + std::string(66, ' '));
  Printed(this, [&] { PICTest(0x41, 0, 10, 0, nullptr); });
  EXPECT_EQ(m_pMicro->messageSlot(4), std::string(80, ' '));
  EXPECT_EQ(m_pMicro->messageSlot(32), std::string(80, ' '));
}

TEST_F(PicShell, TheHelp) {
  struct Case {
    int lCmd, lAll;
    std::vector<std::string> has, lacks;
  };
  const Case aCases[] = {
      {0, 0, {"Syntax: PICTest(Cmd, Address, Data)", "    Data    ... Daten   (optional)", "0x73 | FI", "0x00-0xFD"},
       {"Command syntax"}},
      {0x61, 0, {}, {"PICTest", "0x61"}},
      {0x70, 1, {}, {"PICTest"}},
      {0x20, 0, {"Command syntax: PICTest 0x20, <Address>"}, {"PICTest 0x21", "Syntax: PICTest(Cmd"}},
      {0x20, 1, {"Command syntax: PICTest 0x20, <Address>", "PICTest 0x27", "PICTest 0x52", "PICTest 0x60"}, {}},
      {0x30, 1, {"PICTest 0x30", "PICTest 0x60"}, {"PICTest 0x27"}},
      {0, 1, {"Syntax: PICTest(Cmd", "PICTest 0x20", "PICTest 0x60"}, {}},
  };
  for (const Case& c : aCases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(HelpPICTest(c.lCmd, c.lAll), 0);
    const std::string s = testing::internal::GetCapturedStdout();
    for (const std::string& h : c.has) EXPECT_TRUE(Has(s, h)) << c.lCmd << "," << c.lAll << ": " << h;
    for (const std::string& l : c.lacks) EXPECT_FALSE(Has(s, l)) << c.lCmd << "," << c.lAll << ": " << l;
    if (c.lCmd == 0x61) { EXPECT_EQ(s, ""); }
  }
}

TEST_F(PicShell, TheSettingsDialogue) {
  EXPECT_EQ(Run(&CL_PIC::InternalEEPROMMemoryReading), 0);
  struct Case {
    const char* pcWhat;
    int lCount;
    const char* pcAnswers;
    bool bWritten;
    uint8_t ucAddress, ucValue;
  };
  const Case aCases[] = {
      {"answered no", 1, "0x8A\n5\nn\n", false, 0x8A, 5},
      {"console ends", 1, "0x8A\n5\n", false, 0x8A, 5},
      {"answered yes", 1, "0x8A\n5\ny\n", true, 0x8A, 5},
      {"decimal, capital yes", 1, "139 33 Y", true, 0x8B, 33},
      {"the checksum is refused", 1, "0xFE\n1\ny\n", false, 0xFE, 1},
  };
  for (const Case& c : aCases) {
    Script() = c.pcAnswers;
    m_pMicro->takeWire();
    const uint8_t ucBefore = m_pMicro->eeprom()[c.ucAddress];
    const std::string s = Printed(this, [&] { ChangeInternalEEPROMValues(c.lCount); });
    EXPECT_TRUE(Has(s, "Geben Sie die 1.Adresse ein :  ")) << c.pcWhat;
    EXPECT_TRUE(Has(s, "Wollen Sie die Werte wirklich schreiben ? -> [y/n] : ")) << c.pcWhat;
    char acLine[64];
    snprintf(acLine, sizeof acLine, "1.Eingabe : [0x%X] = 0x%X = %d\n", c.ucAddress, c.ucValue, c.ucValue);
    EXPECT_TRUE(Has(s, acLine)) << c.pcWhat << ": " << s;
    const std::vector<Wire> w = m_pMicro->takeWire();
    EXPECT_EQ(Frames(w, 0x31), c.bWritten ? 1u : 0u) << c.pcWhat;
    EXPECT_EQ(m_pMicro->eeprom()[c.ucAddress], c.bWritten ? c.ucValue : ucBefore) << c.pcWhat;
  }
  const std::string s = Printed(this, [&] { ChangeInternalEEPROMValues(0); });
  EXPECT_EQ(s, "Falsche Eingabe!!! -> Syntax: ChangeInternalEEPROMValues, <Anzahl der Eingaben>\n");
}

TEST_F(PicShell, SettingsTheWordsWrite) {
  Printed(this, [] { EXPECT_EQ(PowerConfirmationSet(150), 0); });
  std::vector<uint8_t> e = m_pMicro->eeprom();
  EXPECT_EQ(e[0x89], 3);
  EXPECT_EQ(e[0x8A], 2);
  EXPECT_EQ(e[0x8B], 30);
  m_pMicro->takeWire();
  const std::string s = Printed(this, [] { EXPECT_EQ(PowerConfirmationSet(-1), -1); });
  EXPECT_TRUE(Has(s, "seconds 0 to")) << s;
  EXPECT_EQ(Sent(m_pMicro->takeWire(), 0x55), 0u);
  Printed(this, [] { EXPECT_EQ(SetNewAccuVoltageDefaults(), 0); });
  e = m_pMicro->eeprom();
  EXPECT_EQ(e[0x34], 0xDA);
  EXPECT_EQ(e[0x99], 0xF3);
  EXPECT_EQ(e[0x9B], 0xA4);
  EXPECT_EQ(m_pPic->m_sInternalEEPROMData[0x99], 0xF3);
  // A message of 100 characters: its first 80 go to the slot.
  const std::string sLong(100, 'A');
  std::string sText = sLong;
  sText.replace(79, 1, "Z");
  RunWithClock([&] { EXPECT_EQ(SetExternalDisplayMessage(3, sText.c_str()), 0); });
  EXPECT_EQ(m_pMicro->messageSlot(3), sText.substr(0, 80));
  EXPECT_EQ(std::string(m_pPic->m_sDisplayString), sText.substr(0, 80));
  RunWithClock([&] { EXPECT_EQ(SetExternalDisplayMessage(2, "short"), 0); });
  EXPECT_EQ(m_pMicro->messageSlot(2), "short" + std::string(75, ' '));
}

TEST_F(PicShell, TheErrorLogDumpFromTheSlotGivenDownToZero) {
  for (uint8_t ucPointer : {uint8_t{0}, uint8_t{2}, uint8_t{29}}) {
    m_pMicro->setErrorPointer(ucPointer);
    m_pMicro->takeWire();
    const std::string s = Printed(this, [] { EXPECT_EQ(ReadExternalEEPROMErrors(5), 0); });
    EXPECT_EQ(Frames(m_pMicro->takeWire(), 0x51), 6u) << int(ucPointer);
    EXPECT_TRUE(Has(s, "0x5      | ")) << s;
    EXPECT_TRUE(Has(s, "0x0      | ")) << s;
    EXPECT_FALSE(Has(s, "0x6      | ")) << s;
    EXPECT_TRUE(Has(s, "ErrorSlot | 00 | 01    02    03    04    05    | 06    07    08    09    |    0A    | 31")) << s;
  }
  const std::string s = Printed(this, [] { EXPECT_EQ(ReadExternalEEPROMErrors(30), -1); });
  EXPECT_TRUE(Has(s, "slot 0 to 29")) << s;
}

TEST_F(PicShell, TheTwoRecordsCompared) {
  m_pPic->m_bEnvDataCycleStarted = true;
  RunWithClock([&] { m_pPic->MicrocontrollerEnviromentalStatusDataUnload_Command(); });
  std::memcpy(m_pPic->m_sMicrocontrollerEnviromentalStatusData, m_pPic->m_sMicEnvStatusDataCmd, 45);
  std::string s = Printed(this, [] { EXPECT_EQ(CompareMicEnvDataProtocollCmd(), 0); });
  EXPECT_EQ(s, "");
  m_pPic->m_sMicrocontrollerEnviromentalStatusData[11] ^= 0x10;
  s = Printed(this, [] { EXPECT_EQ(CompareMicEnvDataProtocollCmd(), -2); });
  EXPECT_TRUE(Has(s, "[0xC] | Cmd = 0x")) << s;
  EXPECT_TRUE(Has(s, "Current main power voltage MSB Byte")) << s;
}

TEST_F(PicShell, TheRecordTables) {
  Record();
  std::string s = Printed(this, [] { ShowMicEnvData(); });
  EXPECT_TRUE(Has(s, "MicEnvData\n")) << s;
  EXPECT_TRUE(Has(s, "0x0C | 0x")) << s;
  EXPECT_TRUE(Has(s, "| Current main power voltage MSB Byte (10 bits A/D converter)")) << s;
  EXPECT_TRUE(Has(s, "0x2F | ")) << s;
  EXPECT_FALSE(Has(s, "0x30 | ")) << s;
  s = Printed(this, [] { ShowInternalEEPROMData(); });
  EXPECT_TRUE(Has(s, "InternalEEPROMData\n")) << s;
  EXPECT_TRUE(Has(s, "0x100 | ")) << s;
  s = Printed(this, [] { ShowCurrentLimits(); });
  EXPECT_TRUE(Has(s, "Aktuelle Werte und Grenzwerte der PIC-Version = 0512.0103.0520.00.01\n")) << s;
  EXPECT_TRUE(Has(s, "Vin       [V]       | ")) << s;
  EXPECT_TRUE(Has(s, "TMainb#2  [C]")) << s;
  // The active limits are marked from the configuration bytes.
  struct Case {
    const char* pcRow;
    size_t nByte;
    uint8_t ucBits;
    const char* pcMarks;  // minimum, shutdown (or "-"), maximum
  };
  const Case aCases[] = {
      {"Vin ", 32, 0x01, "x  "}, {"Vin ", 33, 0x01, " x "}, {"Vbat", 34, 0x02, "  x"},
      {"ATX -12", 32, 0x20, "x- "}, {"Mainb -12", 36, 0x40, " -x"}, {"TMainb#2", 39, 0x10, "  x"},
      {"Tbat", 37, 0x01, "x  "},
  };
  for (const Case& c : aCases) {
    std::memset(m_pPic->m_sInternalEEPROMData + 32, 0, 8);
    m_pPic->m_sInternalEEPROMData[c.nByte] = c.ucBits;
    s = Printed(this, [] { ShowCurrentLimits(); });
    const size_t n = s.find(std::string("\n") + c.pcRow);
    ASSERT_NE(n, std::string::npos) << c.pcRow << s;
    const std::string sRow = s.substr(n + 1, s.find('\n', n + 1) - n - 1);
    // Fields: name | min | shutdown | power-off | max | current.
    std::vector<std::string> f;
    for (size_t at = 0, bar; (bar = sRow.find('|', at)) != std::string::npos; at = bar + 1)
      f.push_back(sRow.substr(at, bar - at));
    ASSERT_EQ(f.size(), 5u) << sRow;
    const std::string sMarks{f[1].back() == ' ' ? f[1][f[1].size() - 2] : '?',
                             f[2].find('-') != std::string::npos ? '-' : f[2][f[2].size() - 2],
                             f[4][f[4].size() - 2]};
    EXPECT_EQ(sMarks, c.pcMarks) << sRow;
  }
}

TEST_F(PicShell, TheVerifyVerdicts) {
  struct Display {
    char cClear, cWrite;
    std::vector<std::string> lines;
  };
  static std::vector<Display> s_display;
  CL_PICNeighbours::m_pfnLcdSetDisplayMessage = [](char cClear, char cWrite, const char* p1, const char* p2,
                                                   const char* p3, const char* p4) {
    s_display.push_back({cClear, cWrite, {p1, p2, p3, p4}});
    return 0;
  };
  g_pPIC = m_pPic;
  const std::vector<uint8_t> image = Image(64 * 5, 7);
  std::vector<uint8_t> three = image;
  three[1] ^= 1;
  three[64 + 1] ^= 1;
  three[64 * 3] ^= 1;
  struct Case {
    const char* pcWhat;
    std::vector<uint8_t> running;
    bool bFile, bSilent;
    int lResult;
    const char* pcConsole;
    char cClear, cWrite;
    const char* pcLine;
    int lLine;
  };
  const Case aCases[] = {
      {"equal", image, true, false, 0, "keine Fehler: Firmware ist identisch", 6, 2, "OK - FW equal", 1},
      {"three differ", three, true, false, 3, "3 Fehler beim vergleich der PicFw. PicFW ist NICHT identisch", 14, 10,
       "Errors: 3", 3},
      {"sizes", Image(64 * 6, 7), true, false, -3, "Fehler: Files haben unterschiedliche Groesse", 6, 6,
       "ImageSize<>FileSize ", 2},
      {"no file", image, false, false, -2, "Fehler: kein PIC-FW-File auf der Flash", 0, 0, nullptr, 0},
      {"silent", image, true, true, -1, "Fehler beim Verify", 6, 2, "Communication-Error", 1},
  };
  for (const Case& c : aCases) {
    std::filesystem::remove(CardFile("M6N_0520.BIN"));
    if (c.bFile) {
      CL_FileSysHeader h;
      h.SetDateinameInclusiveExtension("M6N_0520.BIN");
      h.SetText("PIC");
      std::ofstream f(CardFile("M6N_0520.BIN"), std::ios::binary);
      f << h.GetHeaderOhneUmbruch() << "\r\n";
      f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    m_pMicro->setApplicationImage(c.running);
    uint8_t auc[8];
    RunWithClock([&] { m_pPic->FlashMicrocontrollerInformation(auc); });
    m_pMicro->setSilent(c.bSilent);
    s_display.clear();
    const std::string s = Printed(this, [] { EXPECT_EQ(VerifyPICFW(0, 0), 0); });
    m_pMicro->setSilent(false);
    char acResult[48];
    snprintf(acResult, sizeof acResult, "VerifyPicFirmware - Result = %d\n", c.lResult);
    EXPECT_TRUE(Has(s, acResult)) << c.pcWhat << ": " << s;
    EXPECT_TRUE(Has(s, c.pcConsole)) << c.pcWhat << ": " << s;
    EXPECT_EQ(m_pPic->m_lDebugStepMode, 0);
    if (c.pcLine == nullptr) continue;
    ASSERT_FALSE(s_display.empty()) << c.pcWhat;
    const Display& d = s_display.back();
    EXPECT_EQ(d.cClear, c.cClear) << c.pcWhat;
    EXPECT_EQ(d.cWrite, c.cWrite) << c.pcWhat;
    EXPECT_EQ(d.lines[static_cast<size_t>(c.lLine)], c.pcLine) << c.pcWhat;
  }
}

TEST_F(PicShell, WithoutTheDriverTheWordsSaySoAndDoNothing) {
  CL_PIC* p = m_pPic;
  g_pPIC_PointerBootloaderAndFwImageMode = nullptr;
  g_pPIC = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(PICTest(0x22, 0, 0, 0, nullptr), -1);
  EXPECT_EQ(VerifyPICFW(0, 0), -1);
  EXPECT_EQ(SetCyclicTrafficFunctionality(0), 0);
  EXPECT_EQ(ChangeInternalEEPROMValues(1), -1);
  EXPECT_EQ(ShowMicEnvData(), -1);
  EXPECT_EQ(ReadExternalEEPROMMessages(), 0);
  const std::string s = testing::internal::GetCapturedStdout();
  EXPECT_EQ(s, "g_pPIC_PointerBootloaderAndFwImageMode ungueltig\ng_pPIC ungueltig\ng_pPIC ungueltig\n");
  g_pPIC_PointerBootloaderAndFwImageMode = p;
  EXPECT_EQ(Sent(m_pMicro->takeWire(), 0x55), 0u);
}

TEST_F(PicShell, TheMemberDump) {
  Record();
  const std::string s = Printed(this, [] { EXPECT_EQ(ShowPICMembers(0), 0); });
  for (const char* pc : {"PIC-Members\n", "----> PowerOK       = true", "m_uwFIVersion = 0x520\n", "PIC-Version\n",
                         "Byte 0x05 = 0x20 -> Software version LSB Byte", "TempError-Flags (Warning-Flags)",
                         "ucPowerTimerOption = 0x", "lCurrentOperatingMode = ", "InternalEEPROMData\n", "MicEnvData\n",
                         "ErrorLogData, Error Position = ", "Aktuelle Werte und Grenzwerte"})
    EXPECT_TRUE(Has(s, pc)) << pc;
}

// --- The older firmware ---------------------------------------------------------------------

class PicOld : public PicBench {
 protected:
  void SetUp() override {
    PicBench::SetUp();
    InTask([this] { delete m_pPic; });
    m_pMicro->setOldFirmware(true);
    RunWithClock([this] { m_pPic = m_pOld = new CL_PIC_old(); });
    m_pMicro->takeWire();
  }
  void TearDown() override {
    g_pPIC = nullptr;
    PicBench::TearDown();
  }
  CL_PIC_old* m_pOld = nullptr;
};

TEST_F(PicOld, TheIdentificationOfFiveBytes) {
  EXPECT_EQ(g_pPIC, m_pOld);
  EXPECT_STREQ(m_pOld->m_szPICVersion, "05.12.01.03.05");
  const uint8_t auc[8] = {0x05, 0x12, 0x01, 0x03, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(m_pOld->m_abPICInfo, auc, 8), 0);
  EXPECT_FALSE(m_pOld->IsNewPinOutActive());
}

TEST_F(PicOld, ARequestIsSwitchHeaderStatusCloseAndExit) {
  EXPECT_EQ(Run(&CL_PIC::ConfirmPower), 0);
  const std::string s = Text(m_pMicro->takeWire());
  EXPECT_EQ(s, "C1 >00 >31 >31 >22 <55 >32 >31 >31 >60 <55 >01 <55 C0") << s;
}

TEST_F(PicOld, TheSwitchTriesTwelveTimesThenSendsTheHeader) {
  m_pMicro->injectRx(std::vector<uint8_t>(64 * 14, 0xAA));
  EXPECT_EQ(Run(&CL_PIC::ConfirmPower), -1);
  const std::vector<Wire> w = m_pMicro->takeWire();
  size_t nSwitch = 0;
  size_t i = 0;
  for (; i < w.size() && !(w[i].kind == Wire::ToMicro && w[i].value == 0x31); ++i)
    nSwitch += w[i].kind == Wire::ToMicro && w[i].value == 0x00;
  EXPECT_EQ(nSwitch, 12u);
  ASSERT_LT(i + 2, w.size());
  EXPECT_EQ(w[i + 1].value, 0x31);
  EXPECT_EQ(w[i + 2].value, 0x22);
}

TEST_F(PicOld, TheSettingsReadAndItsChecksum) {
  EXPECT_EQ(Run(&CL_PIC::InternalEEPROMMemoryReading), 0);
  const std::vector<uint8_t> e = m_pMicro->eeprom();
  EXPECT_EQ(std::memcmp(m_pOld->m_sInternalEEPROMData, e.data(), 254), 0);
  m_pOld->m_sInternalEEPROMData[5] ^= 0xFF;
  m_pMicro->corruptNextSum();
  EXPECT_EQ(Run(&CL_PIC::InternalEEPROMMemoryReading), -20);
  // The bytes read stay.
  EXPECT_EQ(std::memcmp(m_pOld->m_sInternalEEPROMData, e.data(), 254), 0);
}

TEST_F(PicOld, WriteAndApplyWritesOnlyAChange) {
  EXPECT_EQ(Run(&CL_PIC::InternalEEPROMMemoryReading), 0);
  Run(&CL_PIC::CopyUpsStaticDataFromInternalEEPROMData);
  m_pMicro->takeWire();
  int r = 7;
  RunWithClock([&] { r = m_pOld->InternalEEPROMMemoryWriteAndApply(); });
  EXPECT_EQ(r, 0);
  std::string s = Text(m_pMicro->takeWire());
  EXPECT_NE(s.find(">31 >31 >30"), std::string::npos) << s;
  EXPECT_EQ(s.find(">31 >31 >31"), std::string::npos) << s;
  // One setting changed: the image goes back whole.
  RunWithClock([&] { r = m_pOld->InternalEEPROMMemoryWriteAndApply(0x8A, 9); });
  EXPECT_EQ(r, 0);
  s = Text(m_pMicro->takeWire());
  EXPECT_NE(s.find(">31 >31 >31"), std::string::npos) << s;
  EXPECT_EQ(m_pMicro->eeprom()[0x8A], 9);
  RunWithClock([&] { r = m_pOld->InternalEEPROMMemoryWriteAndApply(254, 9); });
  EXPECT_EQ(r, -1);
  EXPECT_TRUE(m_pMicro->takeWire().empty());
}

TEST_F(PicOld, TheConversionsAndTheRecord) {
  struct Case {
    uint8_t ucMsb, ucLsb;
    double dMains, dBattery;
  };
  for (const Case& c : {Case{0x85, 0xC0, 0.04484 * (0x85 * 4 + 3), 0.02547 * (0x85 * 4 + 3)},
                        Case{0x00, 0x3F, 0.0, 0.0}, Case{0xFF, 0x40, 0.04484 * (0xFF * 4 + 1), 0.02547 * (0xFF * 4 + 1)}}) {
    EXPECT_DOUBLE_EQ(m_pOld->GetMainPowerVoltageFromADValue(static_cast<char>(c.ucMsb), static_cast<char>(c.ucLsb)),
                     c.dMains);
    EXPECT_DOUBLE_EQ(m_pOld->GetBatteryVoltageFromADValue(static_cast<char>(c.ucMsb), static_cast<char>(c.ucLsb)),
                     c.dBattery);
  }
  EXPECT_EQ(m_pOld->GetBatteryTempFromADValue(0, 100), static_cast<int>(6357.0 / 150 - 5.7 + 43.03));
  EXPECT_EQ(Run(&CL_PIC::MicrocontrollerEnviromentalStatusDataUnload), 0);
  Run(&CL_PIC::CopyUpsStaticDataFromInternalEEPROMData);
  Run(&CL_PIC::CopyUpsDynamicDataFromMicEnvStatusData);
  EXPECT_NEAR(m_pOld->m_sUpsDynamicData.dCurrentMainPowerVoltage, 24.0, 0.1);
  // 27 V is beyond the older converter's ten bits: it reads its top.
  EXPECT_NEAR(m_pOld->m_sUpsDynamicData.dCurrentBatteryPowerVoltage, 0.02547 * 1023, 0.001);
  EXPECT_EQ(m_pOld->m_sHardwareMonitorData.lCurrentBatteryTemperature.lCurrent, 5);
  EXPECT_EQ(m_pOld->m_sHardwareMonitorData.lCurrentLM75Temperature.lCurrent, 5);
}

TEST_F(PicOld, TheShellSwitchLeavesCyclicTrafficStopped) {
  EXPECT_FALSE(Direct());
  RunWithClock([] { EXPECT_EQ(SetCyclicTrafficFunctionality(0), 0); });
  EXPECT_TRUE(Direct());
  EXPECT_FALSE(m_pOld->m_bEnableActivatingCyclicTraffic);
  // A request then stays in direct mode as well.
  EXPECT_EQ(Run(&CL_PIC::ConfirmPower), 0);
  EXPECT_TRUE(Direct());
  RunWithClock([] { EXPECT_EQ(SetCyclicTrafficFunctionality(1), 0); });
  EXPECT_FALSE(Direct());
}
}  // namespace
