// The incremental output against a scripted encoder terminal: the counts
// of the master's word, the count loop and its frequency, the start-up
// and the modes' routing, refused writes, the bus errors and the
// re-initialisation after a diagnosis reset, and the closed loop of the
// output and the terminal's emulated pulses behind a virtual encoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "EncTestCycleTime.h"
#include "IncInContr.h"
#include "IncInQuorvanePC.h"
#include "IncOut.h"
#include "QuorvaneTestBoard.h"
#include "ScriptedEncTerminal.h"
#include "VirtGeb.h"
#include "VirtGebContr.h"

namespace {

using quorvanetest::QuorvaneFixture;

// A parameter number is the type in the upper bits with the number in the lower ones: the
// resolution is 0x28000000 | 0x06 = 0x28000006.
enum : int {
  kMode = CL_IncOut::kTyp | 0x01,
  kEnable = CL_IncOut::kTyp | 0x02,
  kFeedConstant = CL_IncOut::kTyp | 0x04,
  kDirection = CL_IncOut::kTyp | 0x05,
  kResolution = CL_IncOut::kTyp | 0x06,
  kPosition = CL_IncOut::kTyp | 0x07,
  kState = CL_IncOut::kTyp | 0x14,
};

constexpr int32_t kRev = 1 << 27;  // one revolution a cycle in the word

// Taking the messages also empties the store, so a second call returns what came since the first,
// and a bare call discards what is there.
std::vector<int32_t> Codes() {
  std::vector<int32_t> v;
  for (const S_DiagMessage& m : quorvanetest::TakeMessages()) v.push_back(m.lCode);
  return v;
}

// Objects are made, driven and destroyed inside InTask. The tests write the terminal's counter and
// the master's word by hand, step the output with Cycles and then read its public fields.
class IncOutFixture : public QuorvaneFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    CL_Quorvane::m_bSercosSyncState = true;
  }
  void TearDown() override {
    InTask([this] {
      // The output goes before the connector and the terminal it refers to, and the virtual
      // encoder last, because the output may still have that encoder's word as its master.
      m_pOut.reset();
      m_pIn.reset();
      m_pInConnector.reset();
      m_pConnector.reset();
      m_pTerminal.reset();
      delete g_pVirtGebContr;
    });
    QuorvaneFixture::TearDown();
  }
  // An output below the scripted terminal's X4 (or below nothing),
  // before its start-up.
  CL_IncOut& NewOutput(bool bOnTerminal = true) {
    InTask([&] {
      // Table tests call this once per case. The old output and connector must be gone before the
      // assignment below destroys their terminal, and a reference from an earlier call is dead
      // afterwards. Input 2 is not replaced here, so a test that loops with it has to release it
      // itself.
      m_pOut.reset();
      m_pConnector.reset();
      m_pTerminal = std::make_unique<ScriptedEncTerminal>();
      m_pConnector = std::make_unique<ScriptedEncConnector>(m_pTerminal.get(), 3);
      m_pOut = std::make_unique<CL_IncOut>(S_LogicalAddress{0x8028, 0, 0});
      if (bOnTerminal) m_pOut->SetObjParent(m_pConnector.get());
      m_pOut->InitAfterSetFatherObject();
    });
    EXPECT_EQ(bOnTerminal ? m_pTerminal.get() : nullptr, m_pOut->m_pTolbusVQ5Enc1);
    // Drops messages from construction and linking, so that a test sees just those it provokes.
    Codes();
    return *m_pOut;
  }
  // The incremental input 2 of the same terminal.
  CL_IncInQuorvanePC& NewInput2() {
    InTask([&] {
      m_pInConnector = std::make_unique<ScriptedEncConnector>(m_pTerminal.get(), 2);
      m_pIn = std::make_unique<CL_IncInQuorvanePC>(S_LogicalAddress{0x8027, 0, 0});
      m_pIn->SetObjParent(m_pInConnector.get());
      m_pIn->InitAfterSetFatherObject();
    });
    return *m_pIn;
  }
  // InitAfterSetPar can wait for the terminal to come up, so it needs the running clock.
  // Parameters that the start-up sends to the terminal have to be written before this call.
  void StartUp() {
    RunWithClock([this] { m_pOut->InitAfterSetPar(); });
    InTask([this] { m_pOut->InitAfterIecProgLoaded(); });
  }
  // The value travels as a bare address, so T must have the parameter's width. Switches are
  // written as Write<uint8_t>(kEnable, 0), since a plain 0 would deduce int.
  template <class T>
  int32_t Write(int lPar, T v) {
    int32_t r = 0;
    InTask([&] { r = m_pOut->SchreibPar(lPar, &v); });
    return r;
  }
  // n cycles: the terminal's telegram, then the output's step.
  void Cycles(int n, bool bTerminal = false) {
    InTask([&] {
      for (int i = 0; i < n; i++) {
        // Without a terminal step the counter keeps what the test wrote, which lets a test play
        // any lag between target and emitted count.
        if (bTerminal) m_pTerminal->Step(1);
        m_pOut->Cycle();
      }
    });
  }
  ScriptedEncTerminal& T() { return *m_pTerminal; }

  // The master's word in tests without an encoder: PutMasterAdr hands over its address, so a new
  // value here takes effect in the next cycle.
  int32_t m_lWord = 0;
  std::unique_ptr<ScriptedEncTerminal> m_pTerminal;
  std::unique_ptr<ScriptedEncConnector> m_pConnector;
  std::unique_ptr<ScriptedEncConnector> m_pInConnector;
  std::unique_ptr<CL_IncInQuorvanePC> m_pIn;
  std::unique_ptr<CL_IncOut> m_pOut;
};

}  // namespace

// The class initialises enable, direction and resolution to 0, so the values below show that the
// parameter table has been applied. One line gives four counts, hence 32768 counts a revolution
// and 360 / 32768 units a count.
TEST_F(IncOutFixture, DefaultsAreThoseOfTheParameterTable) {
  CL_IncOut& o = NewOutput(false);
  EXPECT_EQ(1, o.m_iecboolEnable);
  EXPECT_EQ(1, o.m_bDirection);
  EXPECT_EQ(8192, o.m_lResolution);
  EXPECT_EQ(4 * 8192, o.m_lResolution4);
  EXPECT_FLOAT_EQ(360.0f, o.m_fFeedConstant);
  EXPECT_DOUBLE_EQ(360.0 / 32768, o.m_dPositionFactor);
  EXPECT_EQ(0, o.m_lState);
  EXPECT_EQ(0, o.m_bModeSet);
}

TEST_F(IncOutFixture, MasterWordBecomesCountsWithTheRemainderCarried) {
  struct Case {
    const char* pcWhat;
    int32_t lResolution;
    bool bDirection;
    int32_t lWord;
    int nCycles;
    int32_t lInc, lRemainder, lIncSum, lWord24p8;
  };
  // Counts are word x 4 x lines / 2^27, with the rest carried to the next cycle. At 8192 lines a
  // word of 2^19 gives 32768 x 524288 / 134217728 = 128. At 1000 lines a word of 1000 adds 4000000
  // a cycle: 33 cycles reach 132000000, still short, and the 34th reaches 136000000, one count
  // with 1782272 left. A word of -1 gives -4000, which becomes count -1 and a positive remainder
  // of 2^27 - 4000.
  const Case aCases[] = {
      {"1/256 revolution a cycle", 8192, true, 1 << 19, 1, 128, 0, 128, 1 << 19},
      {"reversed", 8192, false, 1 << 19, 1, -128, 0, -128, -(1 << 19)},
      {"below one count", 1000, true, 1000, 1, 0, 4000000, 0, 1000},
      {"the 33rd cycle still short", 1000, true, 1000, 33, 0, 33 * 4000000, 0, 1000},
      {"the first count in cycle 34", 1000, true, 1000, 34, 1, 34 * 4000000 - kRev, 1, 1000},
      {"toward minus infinity", 1000, true, -1, 1, -1, kRev - 4000, -1, -1},
      {"reversed toward minus infinity", 1000, false, 1, 1, -1, kRev - 4000, -1, -1},
  };
  for (const Case& c : aCases) {
    CL_IncOut& o = NewOutput(false);
    ASSERT_EQ(0, Write(kResolution, c.lResolution)) << c.pcWhat;
    // Direction false negates the word before the division, so a reversed word of 1 ends in the
    // same count and remainder as a forward word of -1.
    ASSERT_EQ(0, Write<uint8_t>(kDirection, c.bDirection)) << c.pcWhat;
    m_lWord = c.lWord;
    InTask([&] { o.PutMasterAdr(&m_lWord); });
    StartUp();
    Cycles(c.nCycles);
    EXPECT_EQ(c.lInc, o.m_lVelocityInc) << c.pcWhat;
    EXPECT_EQ(c.lRemainder, o.m_lRemainderResolution) << c.pcWhat;
    EXPECT_EQ(c.lIncSum, o.m_lVelocityIncSum) << c.pcWhat;
    EXPECT_EQ(c.lWord24p8, o.m_lVelocity24p8) << c.pcWhat;
    // The position within the revolution wraps once into 0 .. 4 x lines.
    EXPECT_GE(o.m_lEncoderPositionInc, 0) << c.pcWhat;
    EXPECT_LT(o.m_lEncoderPositionInc, 4 * c.lResolution) << c.pcWhat;
  }
}

TEST_F(IncOutFixture, ResolutionGoesToTheTerminalAsItsLow16Bits) {
  NewOutput();
  ASSERT_EQ(0, Write(kResolution, 100000));
  ASSERT_EQ(1, T().Count("SetEnc1IncOutIncPerRev"));
  // 100000 - 65536 = 34464 is what the 16-bit register receives, while the output goes on
  // calculating with the full 400000 counts a revolution. A write at run time uses the short
  // timeout of 200, against 8000 in the start-up.
  EXPECT_EQ(34464u, T().m_calls.back().bits);
  EXPECT_EQ(200u, T().m_calls.back().timeoutUs);
  EXPECT_EQ(400000, m_pOut->m_lResolution4);
  T().m_calls.clear();
  StartUp();
  EXPECT_EQ(34464, T().m_uwIncPerRev);
}

// At T 1 ms, 8192 lines: a word of 4096 per count.
TEST_F(IncOutFixture, LoopSendsTheCountsOfTheNextCycleAsFrequency) {
  EncTestCycleTime t(1);
  struct Case {
    const char* pcWhat;
    int32_t lCounts;   // counts per cycle of the master
    int32_t lEmitted;  // counts the terminal counts per cycle
    int32_t lDiff, lFreq;
  };
  // At this cycle time the frequency is the count difference x 8.192: 100 gives 819.2, sent as
  // 819, and 120 gives 983. 5000 would need 40960, so the frequency stops at 32767 while the
  // difference itself stays unlimited.
  const Case aCases[] = {
      {"steady, target reached", 100, 100, 100, 819},
      {"steady backwards", -100, -100, -100, -819},
      // 80 behind after two cycles: a quarter of it on top of the 100.
      {"behind the target", 100, 60, 120, 983},
      {"beyond the limit", 5000, 5000, 5000, 32767},
      {"beyond the limit backwards", -5000, -5000, -5000, -32767},
  };
  for (const Case& c : aCases) {
    CL_IncOut& o = NewOutput();
    m_lWord = c.lCounts * 4096;
    InTask([&] { o.PutMasterAdr(&m_lWord); });
    StartUp();
    ASSERT_EQ(3, o.m_lState) << c.pcWhat;
    // Two cycles: the extrapolation needs the last two.
    for (int i = 0; i < 2; i++) {
      // The emitted counts arrive before the output's step, as they would with the telegram. The
      // cast lets the counter wrap: -100 from 0 becomes 65436.
      T().m_auwCounter[2] = static_cast<uint16_t>(T().m_auwCounter[2] + c.lEmitted);
      Cycles(1);
    }
    EXPECT_EQ(c.lDiff, o.m_wDiffCounter) << c.pcWhat;
    EXPECT_EQ(c.lFreq, o.m_lFreq) << c.pcWhat;
    // The terminal takes the signed frequency as a 16-bit pattern, so -819 arrives as 64717.
    EXPECT_EQ(static_cast<uint16_t>(c.lFreq), T().m_uwFreq) << c.pcWhat;
    EXPECT_EQ(static_cast<int16_t>(2 * c.lCounts), o.m_wSollCounter) << c.pcWhat;
  }
}

TEST_F(IncOutFixture, OverrunIsReportedOnceInStateThreeAndAgainAfterAReset) {
  EncTestCycleTime t(1);
  CL_IncOut& o = NewOutput();
  m_lWord = 5000 * 4096;
  InTask([&] { o.PutMasterAdr(&m_lWord); });
  StartUp();
  // The counter moves exactly as fast as the master, so no lag builds up and saturation comes from
  // the speed alone. Each run returns just the messages of its own cycles.
  auto run = [&](int n, int32_t lCounts = 5000) {
    m_lWord = lCounts * 4096;
    for (int i = 0; i < n; i++) {
      T().m_auwCounter[2] = static_cast<uint16_t>(T().m_auwCounter[2] + lCounts);
      Cycles(1);
    }
    return Codes();
  };
  // Without synchronisation the output is in state 2: no report.
  CL_Quorvane::m_bSercosSyncState = false;
  // This first cycle after the loss runs at 100 counts, a frequency of 819 and far from the limit,
  // so it cannot report an overrun whatever state it still acts in.
  EXPECT_TRUE(run(1, 100).empty());
  EXPECT_TRUE(run(3).empty());
  EXPECT_EQ(2, o.m_lState);
  CL_Quorvane::m_bSercosSyncState = true;
  // The cycle that finds it regained still saturates in state 2.
  EXPECT_TRUE(run(1).empty());
  EXPECT_EQ(3, o.m_lState);
  EXPECT_EQ(std::vector<int32_t>{266}, run(5));
  EXPECT_EQ(32767, o.m_lFreq);
  // A reset on a running output does not re-initialise it. It makes the overrun reportable again,
  // so the saturation that still lasts gives a second 266.
  InTask([&] { o.ResetDiag(); });
  EXPECT_EQ(std::vector<int32_t>{266}, run(5));
}

TEST_F(IncOutFixture, WithoutSynchronisationTheTargetFollowsTheEmittedCount) {
  EncTestCycleTime t(1);
  CL_IncOut& o = NewOutput();
  m_lWord = 100 * 4096;
  InTask([&] { o.PutMasterAdr(&m_lWord); });
  StartUp();
  Cycles(5);
  ASSERT_NE(0, o.m_lEncoderPositionInc);
  CL_Quorvane::m_bSercosSyncState = false;
  for (int i = 0; i < 3; i++) {
    // The step of 7 differs from the master's 100, which shows that the target takes the
    // terminal's count and not the master's. With no distance built up meanwhile, the loop has
    // nothing to catch up when synchronisation returns.
    T().m_auwCounter[2] = static_cast<uint16_t>(T().m_auwCounter[2] + 7);
    Cycles(1);
    EXPECT_EQ(static_cast<int16_t>(T().m_auwCounter[2]), o.m_wSollCounter);
    EXPECT_EQ(0, o.m_lFreq);
    EXPECT_EQ(0, T().m_uwFreq);
    EXPECT_EQ(0, o.m_lEncoderPositionInc);
    EXPECT_EQ(2, o.m_lState);
  }
  CL_Quorvane::m_bSercosSyncState = true;
  Cycles(1);
  EXPECT_EQ(3, o.m_lState);
  // The position was held at 0 without synchronisation, so it starts again with the 100 counts of
  // this one cycle.
  EXPECT_EQ(100, o.m_lEncoderPositionInc);
}

TEST_F(IncOutFixture, StartUpOutcomes) {
  struct Case {
    const char* pcWhat;
    bool bOnTerminal, bEnable, bReal, bMaster;
    int32_t lTerminalState, lBusState;
    int32_t lStateAfterSetPar, lStateAfterLoad;
    bool bConfigured;
  };
  // The configuration goes out when the output is enabled and its terminal is real and has a
  // master, even if terminal or bus is not running. The running states count at the load step,
  // where they decide between state 3 and 0. A terminal that is not on the bus receives nothing,
  // yet the output still reaches state 3.
  const Case aCases[] = {
      {"usable", true, true, true, true, 3, 1, 1, 3, true},
      {"terminal not running", true, true, true, true, 0, 1, 1, 0, true},
      {"bus not running", true, true, true, true, 3, 0, 1, 0, true},
      {"terminal without master", true, true, true, false, 3, 1, 1, 0, false},
      {"not on the bus", true, true, false, true, 3, 1, 1, 3, false},
      {"disabled", true, false, true, true, 3, 1, 0, 0, false},
      {"no terminal", false, true, true, true, 3, 1, 0, 0, false},
  };
  for (const Case& c : aCases) {
    CL_IncOut& o = NewOutput(c.bOnTerminal);
    if (!c.bEnable) {
      ASSERT_EQ(0, Write<uint8_t>(kEnable, 0)) << c.pcWhat;
    }
    T().m_bReal = c.bReal;
    T().m_bMaster = c.bMaster;
    T().m_lState = c.lTerminalState;
    T().m_lMasterBusState = c.lBusState;
    T().m_calls.clear();
    const ULONG ulTicks = RunWithClock([&] { o.InitAfterSetPar(); });
    EXPECT_EQ(c.lStateAfterSetPar, o.m_lState) << c.pcWhat;
    if (c.bConfigured) {
      // The order matters as well as the content: the output bit 0x400 is set last, when
      // resolution and divider have already been sent. Bit 0x800 lies outside the mask 0x600 and
      // is left to the mode's routing.
      ASSERT_EQ(3u, T().m_calls.size()) << c.pcWhat;
      const ScriptedEncTerminal::Call& inc = T().m_calls[0];
      const ScriptedEncTerminal::Call& div = T().m_calls[1];
      const ScriptedEncTerminal::Call& route = T().m_calls[2];
      EXPECT_EQ("SetEnc1IncOutIncPerRev", inc.what);
      EXPECT_EQ(8192u, inc.bits);
      EXPECT_EQ("SetEnc1IncOutDivider", div.what);
      EXPECT_EQ(1u, div.bits);
      EXPECT_EQ("ResetEnc1ContrRegIncInIncOut", route.what);
      EXPECT_EQ(0x400u, route.bits);  // output on, input 2 not routed to it
      EXPECT_EQ(0x600u, route.mask);
      for (const auto& call : T().m_calls) {
        EXPECT_EQ(8000u, call.timeoutUs) << c.pcWhat << " " << call.what;
      }
    } else {
      EXPECT_EQ(0, T().Count("ResetEnc1ContrRegIncInIncOut")) << c.pcWhat;
      EXPECT_EQ(0, T().Count("SetEnc1IncOutIncPerRev")) << c.pcWhat;
    }
    // A terminal that does not come up is waited for about 20 ms (4 ticks a ms).
    if (c.bOnTerminal && c.bEnable && c.lTerminalState != 3) {
      EXPECT_NEAR(80.0, static_cast<double>(ulTicks), 4.0) << c.pcWhat;
    }
    InTask([&] { o.InitAfterIecProgLoaded(); });
    EXPECT_EQ(c.lStateAfterLoad, o.m_lState) << c.pcWhat;
    // The mode counts as set after the load step even where the state is 0, so this flag alone
    // does not tell that the output runs.
    EXPECT_EQ(1, o.m_bModeSet) << c.pcWhat;
  }
}

TEST_F(IncOutFixture, ServiceChannelFailuresAreIgnored) {
  EncTestCycleTime t(1);
  CL_IncOut& o = NewOutput();
  T().m_bServiceFails = true;
  m_lWord = 100 * 4096;
  InTask([&] { o.PutMasterAdr(&m_lWord); });
  // The start-up routes twice, once in InitAfterSetPar with the resolution and divider, and once
  // at the load step for the mode.
  StartUp();
  // Every transaction was tried; the terminal stayed as it was.
  EXPECT_EQ(2, T().Count("ResetEnc1ContrRegIncInIncOut"));
  EXPECT_EQ(1, T().Count("SetEnc1IncOutIncPerRev"));
  EXPECT_EQ(1, T().Count("SetEnc1IncOutDivider"));
  EXPECT_EQ(0, T().m_uwContr);
  EXPECT_EQ(3, o.m_lState);
  // Counter and frequency are cyclic data and do not depend on the service channel, so the loop is
  // bound and runs although each of those transactions failed.
  EXPECT_EQ(T().GetEnc1IncCounterRef(3), o.m_pwCounter);
  Cycles(2);
  EXPECT_EQ(static_cast<uint16_t>(o.m_lFreq), T().m_uwFreq);
}

TEST_F(IncOutFixture, ModesRouteTheTerminalAndChooseCounterAndMaster) {
  struct Case {
    const char* pcWhat;
    int32_t lFrom, lTo;
    bool bInput2;      // an INC_IN on input 2
    bool bUsable;
    uint16_t uwContr;  // the routing bits afterwards
    int32_t lCounter;  // input whose counter is bound, 0 none
    enum { kDetached, kKept, kInput2 } eMaster;
  };
  // Programmed mode holds 0x800 and direct mode 0x200, and one transaction with mask 0xA00 changes
  // both, leaving the output bit 0x400 alone. An unusable terminal keeps its old routing, but the
  // mode is still taken, the counter is unbound and the master detached. Leaving direct mode drops
  // the master, while writing programmed mode again keeps it.
  const Case aCases[] = {
      {"direct, input 2 present", 0, 1, true, true, 0x200, 2, Case::kInput2},
      {"direct, no input 2", 0, 1, false, true, 0x200, 2, Case::kDetached},
      {"direct, terminal not usable", 0, 1, true, false, 0x800, 0, Case::kDetached},
      {"back to programmed", 1, 0, true, true, 0x800, 3, Case::kDetached},
      {"programmed again", 0, 0, false, true, 0x800, 3, Case::kKept},
      {"programmed, terminal not usable", 0, 0, false, false, 0x800, 0, Case::kDetached},
  };
  for (const Case& c : aCases) {
    CL_IncOut& o = NewOutput();
    if (c.bInput2) NewInput2();
    // The starting mode and the terminal's bits are set directly, so that the write under test is
    // the one transition that runs.
    InTask([&] { o.m_lMode = c.lFrom; });
    T().m_uwContr = c.lFrom == 1 ? 0x200 : 0x800;
    InTask([&] { o.PutMasterAdr(&m_lWord); });
    T().m_bMaster = c.bUsable;
    T().m_calls.clear();
    ASSERT_EQ(0, Write(kMode, c.lTo)) << c.pcWhat;
    EXPECT_EQ(c.lTo, o.m_lMode) << c.pcWhat;
    EXPECT_EQ(c.uwContr, T().m_uwContr & 0xA00) << c.pcWhat;
    if (c.bUsable) {
      ASSERT_EQ(1, T().Count("ResetEnc1ContrRegIncInIncOut")) << c.pcWhat;
      EXPECT_EQ(0xA00u, T().m_calls.back().mask) << c.pcWhat;
      EXPECT_EQ(200u, T().m_calls.back().timeoutUs) << c.pcWhat;
    }
    EXPECT_EQ(c.lCounter != 0 ? T().GetEnc1IncCounterRef(c.lCounter) : nullptr, o.m_pwCounter) << c.pcWhat;
    // A detached output points at its own m_lNoMasterVelocity and not at null, so the master
    // pointer can be read in either case.
    const int32_t* plExpected = c.eMaster == Case::kKept     ? &m_lWord
                                : c.eMaster == Case::kInput2 ? m_pIn->GetVelocityRef()
                                                             : &o.m_lNoMasterVelocity;
    EXPECT_EQ(plExpected, o.m_plMasterVelocity) << c.pcWhat;
    // The input refers to this case's terminal, which the next NewOutput destroys, and a later
    // case without input 2 must not find it.
    InTask([&] {
      m_pIn.reset();
      m_pInConnector.reset();
    });
  }
}

TEST_F(IncOutFixture, DirectModeSendsFrequencyZeroAndKeepsItsSums) {
  EncTestCycleTime t(1);
  CL_IncOut& o = NewOutput();
  CL_IncInQuorvanePC& in = NewInput2();
  ASSERT_EQ(0, Write(kMode, 1));
  StartUp();
  ASSERT_EQ(3, o.m_lState);
  ASSERT_EQ(in.GetVelocityRef(), o.m_plMasterVelocity);
  in.m_lVelocity24p8 = 100 * 4096;
  T().m_uwFreq = 1234;
  for (int i = 0; i < 3; i++) {
    // Preset again before each cycle: reading 0 afterwards proves that the output writes its zero
    // every cycle and not just once on entering the mode.
    T().m_uwFreq = 1234;
    Cycles(1);
    EXPECT_EQ(0, T().m_uwFreq);
  }
  // Position and velocity follow the input; the loop's sums do not move.
  EXPECT_EQ(300, o.m_lEncoderPositionInc);
  EXPECT_EQ(0, o.m_lVelocityIncSum);
  EXPECT_EQ(0, o.m_lVelocity24p8Sum);
  EXPECT_EQ(0, o.m_lFreq);
  // The terminal copies input 2 to the output in hardware.
  T().m_auwCounter[1] = 250;
  T().Step(1);
  EXPECT_EQ(250, T().m_llEmitted);
  EXPECT_EQ(0, T().m_auwCounter[2]);
}

TEST_F(IncOutFixture, RefusedWritesChangeNothing) {
  NewOutput();
  StartUp();
  T().m_calls.clear();
  const float fNan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* pcWhat;
    int lPar;
    int32_t l;
    float f;
  };
  // Each value lies just outside a limit or is no number. NaN needs its own row because it
  // compares false with both limits, so a test for too small or too large would let it pass.
  const Case aCases[] = {
      {"mode 2", kMode, 2, 0}, {"mode -1", kMode, -1, 0},
      {"resolution 9", kResolution, 9, 0}, {"resolution 250001", kResolution, 250001, 0},
      {"feed 0.001", kFeedConstant, 0, 0.001f}, {"feed 2e6", kFeedConstant, 0, 2e6f},
      {"feed NaN", kFeedConstant, 0, fNan},
  };
  for (const Case& c : aCases) {
    // The parameter decides which column is written and with which type, since feed constants are
    // read as float and the others as int32_t.
    const int32_t r = c.lPar == kFeedConstant ? Write(c.lPar, c.f) : Write(c.lPar, c.l);
    EXPECT_EQ(-103, r) << c.pcWhat;
  }
  EXPECT_EQ(0, m_pOut->m_lMode);
  EXPECT_EQ(8192, m_pOut->m_lResolution);
  EXPECT_EQ(32768, m_pOut->m_lResolution4);
  EXPECT_FLOAT_EQ(360.0f, m_pOut->m_fFeedConstant);
  EXPECT_TRUE(T().m_calls.empty());
  // The limits themselves are taken.
  EXPECT_EQ(0, Write(kResolution, 10));
  EXPECT_EQ(0, Write(kFeedConstant, 1000000.0f));
  EXPECT_EQ(0, Write(kMode, 1));
}

TEST_F(IncOutFixture, EnableOffStopsTheOutputAndOnStartsItAfresh) {
  EncTestCycleTime t(1);
  CL_IncOut& o = NewOutput();
  m_lWord = 100 * 4096;
  InTask([&] { o.PutMasterAdr(&m_lWord); });
  StartUp();
  Cycles(3);
  ASSERT_NE(0, T().m_uwFreq);
  ASSERT_EQ(0, Write<uint8_t>(kEnable, 0));
  // No cycle has run since the write, so the write itself sent the zero. The disabled output then
  // sends nothing more, and without that zero the terminal would go on pulsing at its last
  // frequency.
  EXPECT_EQ(0, T().m_uwFreq);
  const int nWrites = T().m_nFreqWrites;
  Cycles(3);
  EXPECT_EQ(nWrites, T().m_nFreqWrites);
  // Enabling takes the current count of 777 as the target. With the old target the loop would send
  // pulses to make up a difference that arose while it was off.
  T().m_auwCounter[2] = 777;
  ASSERT_EQ(0, Write<uint8_t>(kEnable, 1));
  EXPECT_EQ(777, o.m_wSollCounter);
  EXPECT_EQ(0, o.m_lVelocityIncSum);
  EXPECT_EQ(0, o.m_lEncoderPositionInc);
  EXPECT_EQ(0, o.m_lRemainderResolution);
  Cycles(1);
  EXPECT_EQ(100, o.m_lEncoderPositionInc);
}

TEST_F(IncOutFixture, BusErrorsStopTheOutputWithFrequencyZero) {
  struct Case {
    const char* pcWhat;
    S_LogicalAddress stSource;
    int32_t lCode;
    bool bStops;        // mode unset, state 0, error bit 8, frequency 0
    bool bOwnMessage;   // state 0 only
  };
  // Source type and code count together: 246 stops the output when it comes from 0x8053 but not
  // from 0x8027, and 236 from 0x8053 does not. A message for the output itself must match its
  // instance too, and it ends state 3 without unsetting the mode or raising 268.
  const Case aCases[] = {
      {"fatal bus error of the master", {0x8053, 0, 0}, 246, true, false},
      {"configuration error of a terminal", {0x8072, 3, 0}, 271, true, false},
      {"another code of the master", {0x8053, 0, 0}, 236, false, false},
      {"bus error code from an input", {0x8027, 0, 0}, 246, false, false},
      {"message for the output itself", {0x8028, 0, 0}, 266, false, true},
      {"message for another output", {0x8028, 1, 0}, 266, false, false},
  };
  for (const Case& c : aCases) {
    EncTestCycleTime t(1);
    CL_IncOut& o = NewOutput();
    m_lWord = 100 * 4096;
    InTask([&] { o.PutMasterAdr(&m_lWord); });
    StartUp();
    Cycles(2);
    ASSERT_NE(0, T().m_uwFreq) << c.pcWhat;
    S_DiagMessage m{};
    m.lCode = c.lCode;
    m.stSource = c.stSource;
    InTask([&] { o.SetDiag(&m); });
    // SetDiag is called directly, so the message passed in is not among these. What is found here
    // was raised by the output in response.
    const std::vector<int32_t> v = Codes();
    EXPECT_EQ(c.bStops ? 0 : 1, o.m_bModeSet) << c.pcWhat;
    EXPECT_EQ(c.bStops || c.bOwnMessage ? 0 : 3, o.m_lState) << c.pcWhat;
    EXPECT_EQ(c.bStops ? std::vector<int32_t>{268} : std::vector<int32_t>{}, v) << c.pcWhat;
    if (c.bStops) {
      // Nothing pulses on when the telegram runs again.
      EXPECT_EQ(0, T().m_uwFreq) << c.pcWhat;
      const int nWrites = T().m_nFreqWrites;
      Cycles(3);
      EXPECT_EQ(nWrites, T().m_nFreqWrites) << c.pcWhat;
    }
  }
}

TEST_F(IncOutFixture, DiagnosisResetReInitialisesAStoppedOutputAsynchronously) {
  CL_IncOut& o = NewOutput();
  StartUp();
  S_DiagMessage m{};
  m.lCode = 246;
  m.stSource = {0x8053, 0, 0};
  InTask([&] { o.SetDiag(&m); });
  ASSERT_EQ(0, o.m_lState);
  Codes();
  T().m_calls.clear();
  InTask(
      [&] {
        o.ResetDiag();
        // ResetDiag returns before the re-initialisation has run. Each tick advanced gives the
        // asynchronous part time, for at most 400 ticks, which is 100 ms at 4 ticks a ms.
        for (int i = 0; i < 400 && o.m_lState != 3; i++) host::vclockAdvance(1);
      },
      200);
  EXPECT_EQ(3, o.m_lState);
  EXPECT_EQ(1, o.m_bModeSet);
  // One divider transaction means that the configuration of the start-up was repeated exactly
  // once.
  EXPECT_EQ(1, T().Count("SetEnc1IncOutDivider"));
  // Running, a reset only clears.
  T().m_calls.clear();
  InTask([&] { o.ResetDiag(); });
  EXPECT_EQ(3, o.m_lState);
  EXPECT_TRUE(T().m_calls.empty());
}

TEST_F(IncOutFixture, AReInitialisationThatWaitedTenSecondsGivesUp) {
  CL_IncOut& o = NewOutput();
  StartUp();
  // Set by hand, so that the reset finds a stopped output without a bus error and its message.
  InTask([&] { o.m_lState = 0; });
  T().m_calls.clear();
  // Another re-initialisation holds the semaphore beyond the wait.
  InTask([&] { ASSERT_EQ(OK, semTake(o.m_psemAsyncResetDiag, NO_WAIT)); });
  InTask(
      [&] {
        o.ResetDiag();
        // Ten seconds are 40000 ticks, and the 100 more carry the clock past the end of the
        // semaphore wait.
        host::vclockAdvance(10 * 4000 + 100);
      },
      200);
  EXPECT_EQ(0, o.m_lState);
  EXPECT_TRUE(T().m_calls.empty());
  // The test took the semaphore itself and gives it back before TearDown deletes the output.
  InTask([&] { semGive(o.m_psemAsyncResetDiag); });
}

TEST_F(IncOutFixture, AResetBeforeTheFirstStartUpLeavesItToTheStartUp) {
  CL_IncOut& o = NewOutput();
  T().m_calls.clear();
  InTask(
      [&] {
        o.ResetDiag();
        // 200 ticks, or 50 ms, would be enough for a re-initialisation to show up in the state or
        // the calls if one had been started.
        host::vclockAdvance(200);
      },
      200);
  EXPECT_EQ(0, o.m_lState);
  EXPECT_TRUE(T().m_calls.empty());
}

TEST_F(IncOutFixture, ParentOtherThanAnX4IsASoftwareError) {
  InTask([&] {
    m_pTerminal = std::make_unique<ScriptedEncTerminal>();
    m_pConnector = std::make_unique<ScriptedEncConnector>(m_pTerminal.get(), 1);  // X2
    m_pOut = std::make_unique<CL_IncOut>(S_LogicalAddress{0x8028, 0, 0});
    m_pOut->SetObjParent(m_pConnector.get());
    m_pOut->InitAfterSetFatherObject();
  });
  const std::vector<S_DiagMessage> v = quorvanetest::TakeMessages();
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ(307, v[0].lCode);
  EXPECT_NE(nullptr, std::strstr(v[0].acText, "Wrong GetObjParent()->GibLogAdr() InitAfter"));
  EXPECT_EQ(nullptr, m_pOut->m_pTolbusVQ5Enc1);
  // An X4 whose parent is no terminal: no hardware, no message.
  InTask([&] {
    // This object has an X4's address but no parent, so the check of the address passes and the
    // search for the terminal above it finds none.
    CL_Kel7ObjMitPar x4(0x75010000, 1, nullptr);
    m_pOut->SetObjParent(&x4);
    m_pOut->InitAfterSetFatherObject();
    // x4 ends with this block, so the output must let go of it first.
    m_pOut->SetObjParent(nullptr);
  });
  EXPECT_TRUE(quorvanetest::TakeMessages().empty());
  EXPECT_EQ(nullptr, m_pOut->m_pTolbusVQ5Enc1);
}

// The output's loop on the terminal's emulated pulses, behind a virtual
// encoder, at T 1 ms and 1000 lines: the telegram, the master, the output.
TEST_F(IncOutFixture, ClosedLoopKeepsTheEmittedCountOnTheTarget) {
  EncTestCycleTime t(1);
  struct Case {
    const char* pcWhat;
    double dFrom, dTo;  // revolutions a second, before and after a change
    int64_t llPerSecond;
  };
  // 1000 lines give 4000 counts a revolution, so 25 revolutions a second are 100 counts a cycle.
  // At one revolution the 4 counts a cycle need a frequency of 4 x 8.192 = 32.768, which is no
  // whole word, so the emitted count drifts slightly until the loop corrects it.
  const Case aCases[] = {
      {"one revolution a second", 0, 1, 4000},
      {"25 revolutions a second", 0, 25, 100000},
      {"reversal", 25, -25, -100000},
      {"slow reversal", 1, -1, -4000},
  };
  for (const Case& c : aCases) {
    CL_IncOut& o = NewOutput();
    InTask([&] {
      // The new controller registers itself in g_pVirtGebContr, so the one of the previous case
      // has to go first. NewOutput has by then replaced the output that followed it.
      delete g_pVirtGebContr;
      new CL_VirtGebContr(1);
      g_pVirtGebContr->Init();
      float fAcc = 999999.0f;
      ASSERT_EQ(0, g_pVirtGeb[0]->SchreibPar(0x04, &fAcc));
    });
    ASSERT_EQ(0, Write(kResolution, 1000));
    ASSERT_EQ(0, o.SetMasterEncoderIncOut(S_LogicalAddress{0x800B, 0, 0}));
    StartUp();
    ASSERT_EQ(3, o.m_lState) << c.pcWhat;
    const int64_t llStart = T().m_llEmitted;
    auto step = [&](int n, bool bCheck) {
      InTask([&] {
        for (int i = 0; i < n; i++) {
          // The terminal first emits and counts the pulses of the last frequency, then the master
          // moves on, and the output compares the two last. Another order would shift target and
          // count by a cycle against each other.
          T().Step(1);
          g_pVirtGebContr->Cycle();
          o.Cycle();
          // Both counters wrap at 65536, which 100 counts a cycle reach in under a second, so the
          // difference is taken in 16 bits: target 3 and count 65534 are 5 apart.
          const int16_t wErr = static_cast<int16_t>(static_cast<uint16_t>(o.m_wSollCounter) -
                                                    static_cast<uint16_t>(T().m_auwCounter[2]));
          if (bCheck && std::abs(wErr) > 4) {
            ADD_FAILURE() << c.pcWhat << ": " << wErr << " counts off in cycle " << i;
            // Ends this call of step at the first deviation, so a lost loop gives one failure and
            // not one per cycle.
            return;
          }
        }
      });
    };
    // The new velocity, then 20 cycles from the end of the master's ramp.
    auto speed = [&](double dRevPerS) {
      double d = dRevPerS * 360.0;
      CL_VirtGeb* pV = g_pVirtGeb[0];
      InTask([&] { ASSERT_EQ(0, pV->SchreibPar(0x03, &d)); });
      // The ramp is stepped cycle by cycle and unchecked until the master has its target velocity.
      // The bound of 100 cycles keeps a ramp that never ends from hanging the test, and the
      // assertion after it reports it.
      for (int i = 0; i < 100 && pV->m_lVelocity24p8 != pV->m_lRefVelocity24p8; i++) step(1, false);
      ASSERT_EQ(pV->m_lRefVelocity24p8, pV->m_lVelocity24p8);
      step(19, false);
    };
    // Rows that start from 0 go straight to their velocity. The reversals first have to hold the
    // loop for 500 checked cycles at the old one.
    if (c.dFrom != 0) {
      speed(c.dFrom);
      step(500, true);
    }
    speed(c.dTo);
    // Taken after the ramp and the settling, so the 1000 cycles of 1 ms that follow are one second
    // and their difference compares directly with the counts a second.
    const int64_t llBefore = T().m_llEmitted;
    step(1000, true);
    EXPECT_NEAR(static_cast<double>(c.llPerSecond), static_cast<double>(T().m_llEmitted - llBefore), 8.0)
        << c.pcWhat;
    // The terminal counts what it emits on input 3.
    EXPECT_EQ(static_cast<uint16_t>(T().m_llEmitted - llStart), T().m_auwCounter[2]) << c.pcWhat;
  }
}
