// The inputs of an encoder terminal against a scripted terminal: the
// start-up's outcomes, the asynchronous re-initialisation after a
// diagnosis reset, the service-channel programming, the zero track and
// the track, power and bus-error evaluations.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "IncInContr.h"
#include "IncInQuorvanePC.h"
#include "QuorvaneTestBoard.h"
#include "ScriptedEncTerminal.h"
#include "TolbusProtocol.h"

namespace {

using quorvanetest::QuorvaneFixture;

enum : int { kEnable = 0x01 };

struct Msg {
  int32_t lCode;
  std::string text;
};

// Copies code and text of the pending diagnosis messages and takes them off the queue, so a bare
// call discards what a start-up reported and the next call sees new messages only.
std::vector<Msg> Messages() {
  std::vector<Msg> v;
  for (const S_DiagMessage& m : quorvanetest::TakeMessages()) v.push_back({m.lCode, m.acText});
  return v;
}

// An empty pcText matches any message of that code, since find("") returns 0; cases that give no
// text therefore check the code alone.
bool Has(const std::vector<Msg>& v, int32_t lCode, const char* pcText = "") {
  for (const Msg& m : v)
    if (m.lCode == lCode && m.text.find(pcText) != std::string::npos) return true;
  return false;
}

// Answer of the hook below. SetUp puts it back to false, so that no test inherits an output from
// the one before.
bool s_bIncOut = false;
bool IncOutOnTerminal(int32_t) { return s_bIncOut; }

class IncInTerminal : public QuorvaneFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    CL_Quorvane::m_bSercosSyncState = true;
    s_bIncOut = false;
    CL_IncInQuorvanePC::m_pfnIsIncOutOnVq5Activ = &IncOutOnTerminal;
  }
  void TearDown() override {
    // Destroyed in the reverse order of NewInput: the input refers to the connector and the
    // terminal, and the connector to the terminal, so the one referred to must go last.
    InTask([this] {
      m_pIn.reset();
      m_pConnector.reset();
      m_pTerminal.reset();
    });
    CL_IncInQuorvanePC::m_pfnIsIncOutOnVq5Activ = nullptr;
    QuorvaneFixture::TearDown();
  }
  // Input n of the scripted terminal, enabled, before its start-up.
  CL_IncInQuorvanePC& NewInput(int32_t lNummer, bool bEnable = true) {
    // The parent is set before InitAfterSetFatherObject, because the input finds its terminal and
    // its number through the connector; the two checks below confirm both. The enable is written
    // last and stands when Start runs the start-up.
    InTask([&] {
      m_pTerminal = std::make_unique<ScriptedEncTerminal>();
      m_pConnector = std::make_unique<ScriptedEncConnector>(m_pTerminal.get(), lNummer);
      m_pIn = std::make_unique<CL_IncInQuorvanePC>(S_LogicalAddress{0x8027, 0, 0});
      m_pIn->SetObjParent(m_pConnector.get());
      m_pIn->InitAfterSetFatherObject();
      uint8_t uc = bEnable ? 1 : 0;
      EXPECT_EQ(0, m_pIn->SchreibPar(kEnable, &uc));
    });
    EXPECT_EQ(m_pTerminal.get(), m_pIn->m_pTolbusVQ5Enc1);
    EXPECT_EQ(static_cast<uint32_t>(lNummer), m_pIn->m_ulNummer);
    // Calls recorded during the set-up are dropped, so counts and searches in a test see only what
    // follows.
    m_pTerminal->m_calls.clear();
    return *m_pIn;
  }
  void Start() {
    RunWithClock([this] { m_pIn->InitAfterSetPar(); });
  }
  ScriptedEncTerminal& T() { return *m_pTerminal; }

  std::unique_ptr<ScriptedEncTerminal> m_pTerminal;
  std::unique_ptr<ScriptedEncConnector> m_pConnector;
  std::unique_ptr<CL_IncInQuorvanePC> m_pIn;
};

}  // namespace

TEST_F(IncInTerminal, StartUpOutcomes) {
  struct Case {
    const char* pcWhat;
    int32_t lNummer;
    bool bReal, bStatusFails, bIncOut;
    uint8_t ucStatus;
    uint16_t uwContr;
    int32_t lStatus, lState;
    bool bBound;
    std::vector<std::pair<int32_t, const char*>> aMsgs;
  };
  // The power bits of inputs 1, 2 and 3 are 0x20, 0x40 and 0x80. In both 0x40 cases input 2
  // already has power; only control bit 0x2 differs, and it alone decides between -1107 and a
  // bound counter in state 3.
  const Case aCases[] = {
      {"not on the bus", 1, false, false, false, 0, 0, -1106, 0, false, {}},
      {"status unanswered", 1, true, true, false, 0, 0, -1007, 0, false, {{246, "M=5 n.res SC"}, {268, ""}}},
      {"sine/cosine", 1, true, false, false, 0x02, 0, -1007, 0, false, {{272, "IncIn<-PEnc"}, {268, ""}}},
      {"powered, not incremental", 2, true, false, false, 0x40, 0, -1107, 0, false, {{272, "IncIn<-IncIn"}, {268, ""}}},
      {"powered and incremental", 2, true, false, false, 0x40, 0x2, 0, 3, true, {}},
      {"switched on", 1, true, false, false, 0, 0, 0, 3, true, {}},
      {"input 3 beside an output", 3, true, false, true, 0x80, 0, 0, 3, true, {}},
  };
  for (const Case& c : aCases) {
    CL_IncInQuorvanePC& in = NewInput(c.lNummer);
    T().m_bReal = c.bReal;
    T().m_bStatusFails = c.bStatusFails;
    T().m_ucDeviceStatusReg1 = c.ucStatus;
    T().m_uwContr = c.uwContr;
    s_bIncOut = c.bIncOut;
    Start();
    EXPECT_EQ(c.lStatus, in.m_lStatus) << c.pcWhat;
    EXPECT_EQ(c.lState, in.m_lState) << c.pcWhat;
    EXPECT_EQ(c.bBound ? T().GetEnc1IncCounterRef(c.lNummer) : nullptr, in.m_puwCounter) << c.pcWhat;
    const std::vector<Msg> v = Messages();
    // Equal counts plus a hit for each expected entry mean that nothing else was reported; the
    // cases with {} demand silence.
    EXPECT_EQ(c.aMsgs.size(), v.size()) << c.pcWhat;
    for (const auto& [lCode, pcText] : c.aMsgs) EXPECT_TRUE(Has(v, lCode, pcText)) << c.pcWhat << " " << lCode;
  }
}

TEST_F(IncInTerminal, SwitchingOnProgramsTheInputThenBindsAfterThePowerOnWait) {
  NewInput(2);
  Start();
  // The loop has no break, so p ends at the last matching call. The 8000 us limit tells the
  // switching-on from the check-off writes, which use 200 us.
  const ScriptedEncTerminal::Call* p = nullptr;
  for (const auto& c : T().m_calls)
    if (c.what == "ResetEnc1ContrRegIncInIncOut" && c.timeoutUs == 8000) p = &c;
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(0x2u, p->bits);          // incremental input 2 on
  EXPECT_EQ(0x2u | 0x80u, p->mask);  // with its type bit cleared
  // The check-offs went down at 200 us each: track check on, zero-track check on.
  EXPECT_EQ(0x2000, T().m_uwContr & 0x2000);
  EXPECT_EQ(0, T().m_ucZeroTrackContr & 0x40);
}

// The terminal powers the channel it switches on; the error evaluation,
// run for a fault elsewhere on the bus (the terminal's own error word
// clear), must find the input powered, not report a power failure.
TEST_F(IncInTerminal, AnInputSwitchedOnIsFoundPoweredByTheLaterEvaluations) {
  for (int32_t lNummer : {1, 2, 3}) {
    CL_IncInQuorvanePC& in = NewInput(lNummer);
    // Switching a channel on sets its power bit here. Both status registers start at 0, so the
    // power found later can only come from the start-up itself.
    T().m_bPowerFollowsActiv = true;
    T().m_ucDeviceStatusReg1 = 0;
    T().m_ucStatusReg1 = 0;
    Start();
    ASSERT_EQ(3, in.m_lState) << lNummer;
    ASSERT_TRUE(CL_TolbusProtocol::GetEnc1PowerOk(T().m_ucDeviceStatusReg1, lNummer)) << lNummer;
    EXPECT_EQ(T().m_ucDeviceStatusReg1, T().m_ucStatusReg1) << lNummer;
    Messages();
    // The power evaluation needs an active bus: with this flag false even a missing power bit
    // passes silently, and the checks below would prove nothing.
    T().m_bTolbusActiv = true;
    InTask([] { CL_IncInContr::ProcessTrackPowerStatusVq5(); });
    EXPECT_EQ(3, in.m_lState) << lNummer;
    EXPECT_TRUE(Messages().empty()) << lNummer;
  }
}

TEST_F(IncInTerminal, InputThreeBesideAnOutputDoesNotWaitForPower) {
  NewInput(3);
  s_bIncOut = true;
  T().m_ucDeviceStatusReg1 = 0x80;
  Start();
  // A single status read shows that no polling for power followed.
  EXPECT_EQ(1, T().Count("GetEnc1StatusReg1"));
  // Its power is not evaluated either.
  T().m_ucDeviceStatusReg1 = 0;
  // The same state, power off on an active bus, stops input 1 with 272 and 268 in the evaluation
  // test; input 3 beside an output must stay in state 3.
  T().m_ucStatusReg1 = 0;
  T().m_bTolbusActiv = true;
  InTask([] { CL_IncInContr::ProcessTrackPowerStatusVq5(); });
  EXPECT_EQ(3, m_pIn->m_lState);
}

TEST_F(IncInTerminal, DiagnosisResetReRunsTheStartUpAsynchronously) {
  CL_IncInQuorvanePC& in = NewInput(1);
  T().m_bStatusFails = true;
  Start();
  ASSERT_EQ(0, in.m_lState);
  Messages();
  T().m_bStatusFails = false;
  T().m_calls.clear();
  // The caller runs at priority 200 and VxWorks ranks 101 higher, so the spawned task preempts it
  // inside ResetDiag and has reached state 1 before the call returns.
  InTask(
      [&] {
        in.ResetDiag();
        // The task at priority 101 started at once and waits on the clock.
        EXPECT_EQ(1, in.m_lState);
        // Each step moves the clock on for the waiting task; the bound of 4000 ends the loop if
        // state 1 is never left.
        for (int i = 0; i < 4000 && in.m_lState == 1; i++) host::vclockAdvance(1);
      },
      200);
  EXPECT_EQ(3, in.m_lState);
  EXPECT_EQ(0, in.m_lStatus);
  EXPECT_GE(T().Count("GetEnc1StatusReg1"), 1);
  // Running, a reset only clears.
  InTask([&] { in.ResetDiag(); });
  EXPECT_EQ(3, in.m_lState);
}

TEST_F(IncInTerminal, EvaluationsStopTheInputOnceUntilAReset) {
  struct Case {
    const char* pcWhat;
    uint8_t ucStatus1;
    uint8_t ucActiv;
    int iDiagCode;  // -1: none passed down
    std::vector<int32_t> alCodes;
  };
  // Bit 0x20 is the power of input 1, and the added 0x01 is its track error. Codes 0, 1 and 3 stop
  // the input, 2 leaves it running; iDiagCode -1 goes through the track and power evaluation
  // instead.
  const Case aCases[] = {
      {"track error", 0x21, 1, -1, {268}},
      {"power off while active", 0x00, 1, -1, {272, 268}},
      {"power off, not active", 0x00, 0, -1, {}},
      {"bus error 0", 0x20, 1, 0, {268}},
      {"bus error 1", 0x20, 1, 1, {268}},
      {"bus error 3", 0x20, 1, 3, {268}},
      {"bus error 2", 0x20, 1, 2, {}},
  };
  for (const Case& c : aCases) {
    CL_IncInQuorvanePC& in = NewInput(1);
    Start();
    ASSERT_EQ(3, in.m_lState) << c.pcWhat;
    T().m_ucStatusReg1 = c.ucStatus1;
    T().m_bTolbusActiv = c.ucActiv != 0;
    // The fault is still present in the second pass. An input it has stopped must not report it
    // again.
    for (int i = 0; i < 2; i++) {
      InTask([&] {
        if (c.iDiagCode >= 0)
          in.SetDiagCodeToChildren(c.iDiagCode);
        else
          CL_IncInContr::ProcessTrackPowerStatusVq5();
      });
      const std::vector<Msg> v = Messages();
      // Reported the first time only.
      EXPECT_EQ(i == 0 ? c.alCodes.size() : 0u, v.size()) << c.pcWhat << " pass " << i;
      if (i == 0) {
        for (int32_t l : c.alCodes) EXPECT_TRUE(Has(v, l)) << c.pcWhat << " " << l;
      }
    }
    EXPECT_EQ(c.alCodes.empty() ? 3 : 0, in.m_lState) << c.pcWhat;
    EXPECT_EQ(c.alCodes.empty() ? 0 : 1, in.m_bTrackError) << c.pcWhat;
  }
}

TEST_F(IncInTerminal, ZeroTrackDisarmsTheInputWhenSeen) {
  CL_IncInQuorvanePC& in = NewInput(2);
  Start();
  T().m_calls.clear();
  // Bit 0x10 arms input 2. GetZeroTrackDetected does more than read: once status bit 0x40 shows
  // the index, it also clears 0x10 in the terminal.
  InTask([&] { in.SetZeroTrackStart(true); });
  EXPECT_EQ(0x10, T().m_uwContr & 0x10);
  EXPECT_FALSE(in.GetZeroTrackDetected());
  T().m_ucStatusReg2 = 0x40;
  InTask([&] { EXPECT_TRUE(in.GetZeroTrackDetected()); });
  EXPECT_EQ(0, T().m_uwContr & 0x10);
  EXPECT_EQ(200u, T().m_calls.back().timeoutUs);
  // A failing channel keeps the flags.
  T().m_bServiceFails = true;
  InTask([&] { in.SetZeroTrackStart(true); });
  EXPECT_EQ(1, in.m_bZeroTrackStart);
  EXPECT_EQ(1, in.m_bZeroTrackDetected);
}

TEST_F(IncInTerminal, LookupByBusAddressAndNumber) {
  CL_IncInQuorvanePC& in = NewInput(2);
  // Both keys must match: another number or another bus address gives nullptr, not some other
  // input of the terminal.
  EXPECT_EQ(&in, CL_IncInContr::GetIncInByNumberFromVq5(5, 2));
  EXPECT_EQ(nullptr, CL_IncInContr::GetIncInByNumberFromVq5(5, 1));
  EXPECT_EQ(nullptr, CL_IncInContr::GetIncInByNumberFromVq5(6, 2));
}
