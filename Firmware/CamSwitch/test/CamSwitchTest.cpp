#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CamSwitch.h"
#include "CamSwitchGroup.h"
#include "CamSwitchGroupContr.h"
#include "CamTrack.h"
#include "Diag.h"
#include "DiagNeighbours.h"
#include "IOGrpBase.h"
#include "Kel7ParameterNeighbours.h"
#include "kernelHost.h"
#include "kernelHostClocked.h"
#include "msgQLib.h"
#include "tickLib.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Cycle time of 10 ms that Pass hands to each track, so a pulse of 60 ms lasts six passes.
constexpr double kT = 0.01;

// The sources a name stands for, the exchanges behind them and the
// PLC's marker and output bytes.
struct World {
  // A name that is missing here resolves to the invalid address. A name may also resolve to an
  // address for which the two tables below hold no exchange, which is a different way to fail.
  std::map<std::string, S_LogicalAddress> names;
  std::map<int32_t, CL_Xchg1ToMany<tPOS_VEL_TSC>*> encoders, axes;
  uint8_t aucMarker[16] = {}, aucOutput[16] = {};
  bool bAreas = true;
  // Counts misses as well as hits, so an unchanged count proves that nothing was resolved in
  // between.
  int lLookups = 0;
  CL_IOGrpBase* pBoard = nullptr;
  std::string sBoardName;
};
// The hooks are captureless and cannot hold the fixture, so they find its data here. It is set
// first in SetUp and cleared last in TearDown, since each hook dereferences it without a check.
World* g_pWorld = nullptr;

S_LogicalAddress lookup(const char* pc) {
  g_pWorld->lLookups++;
  auto it = g_pWorld->names.find(pc);
  return it == g_pWorld->names.end() ? cstLogicalAddressInvalid : it->second;
}

class CamFixture : public ::testing::Test {
 protected:
  // Builds the tree from the top: group, three tracks, and two switches under track 0. The parent
  // has to be set before InitAfterSetFatherObject, which is where a child gets its index; a switch
  // without a father ends up with index -1. Nothing is initialised or enabled yet, which leaves
  // each test free to write parameters first.
  void SetUp() override {
    g_pWorld = &w;
    CL_Kel7Identifizierbar::m_pfnLogicalAddressFromName = &lookup;
    CL_CamTrack::m_pfnLogGebXchg = [](int32_t l) -> CL_Xchg1ToMany<tPOS_VEL_TSC>* {
      auto it = g_pWorld->encoders.find(l);
      return it == g_pWorld->encoders.end() ? nullptr : it->second;
    };
    CL_CamTrack::m_pfnAxisXchg = [](int32_t l) -> CL_Xchg1ToMany<tPOS_VEL_TSC>* {
      auto it = g_pWorld->axes.find(l);
      return it == g_pWorld->axes.end() ? nullptr : it->second;
    };
    CL_CamTrack::m_pfnIQMAddress = [](int32_t lArea, uint32_t ulOffset) -> uint8_t* {
      // Offsets are bytes, and only 16 exist per area. Area 0 is the marker area and every other
      // number leads to the output bytes.
      if (!g_pWorld->bAreas || ulOffset >= 16) return nullptr;
      return lArea == 0 ? &g_pWorld->aucMarker[ulOffset] : &g_pWorld->aucOutput[ulOffset];
    };
    CL_CamTrack::m_pfnBoardOutGrp = [](const char* pc) -> CL_IOGrpBase* {
      return g_pWorld->pBoard != nullptr && g_pWorld->sBoardName == pc ? g_pWorld->pBoard : nullptr;
    };
    CL_CamTrack::m_pfnTerminalOutGrp = nullptr;
    // Only "enc" and "axis" have an exchange behind them. The table keys are the logical addresses
    // in packed form: type 0x800D with instance 0 becomes 0x0D010000, so the instance counts from
    // 1 there. "lost" is an encoder address with instance 4, for which the table has no entry.
    w.names["enc"] = {0x800D, 0, 0};
    w.names["axis"] = {0x8084, 0, 0};
    w.names["bare"] = {0x8097, 1, 0};
    w.names["lost"] = {0x800D, 4, 0};
    w.names["other"] = {0x8066, 0, 0};
    w.encoders[0x0D010000] = &enc;
    w.axes[0x84010000] = &ax;
    CL_Diag::Create();
    group = new CL_CamSwitchGroup(0x33010000, 0, nullptr);
    for (int i = 0; i < 3; i++) {
      tracks[i] = new CL_CamTrack(0x34000000 | ((i + 1) << 16), i, nullptr);
      tracks[i]->SetObjParent(group);
      tracks[i]->InitAfterSetFatherObject();
    }
    for (int i = 0; i < 2; i++) {
      sw[i] = new CL_CamSwitch(0x35000000 | ((i + 1) << 16), i, nullptr);
      sw[i]->SetObjParent(tracks[0]);
      sw[i]->InitAfterSetFatherObject();
    }
    // Empties the queue, so that a test's first comparison sees only messages it caused itself.
    Messages();
  }
  // Takes the tree down from the leaves. The hooks and the world stay in place until the objects
  // are gone, so a hook called during a delete still finds its data.
  void TearDown() override {
    for (auto* p : sw) delete p;
    for (auto* p : tracks) delete p;
    delete group;
    delete g_pDiag;
    CL_Kel7Identifizierbar::m_pfnLogicalAddressFromName = nullptr;
    CL_CamTrack::m_pfnLogGebXchg = nullptr;
    CL_CamTrack::m_pfnAxisXchg = nullptr;
    CL_CamTrack::m_pfnIQMAddress = nullptr;
    CL_CamTrack::m_pfnBoardOutGrp = nullptr;
    g_pWorld = nullptr;
  }

  // Drains the queue without waiting and returns pairs of code and packed source address in the
  // order of arrival. Reading removes the messages, so a second call shows only what came since.
  static std::vector<std::pair<int, int32_t>> Messages() {
    std::vector<std::pair<int, int32_t>> v;
    S_DiagMessage st;
    while (msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&st), sizeof st, NO_WAIT) ==
           static_cast<ssize_t>(sizeof st))
      v.emplace_back(st.lCode, CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(st.stSource));
    return v;
  }
  // The buffer is eight bytes longer than a track's text, so a text that is too long can be passed
  // and still ends in a zero. Longer input is cut to the buffer.
  static int32_t WriteText(CL_CamTrack& t, int lPar, const std::string& s) {
    char ac[CL_CamTrack::kTextSize + 8] = {};
    std::memcpy(ac, s.data(), std::min(s.size(), sizeof ac - 1));
    return t.SchreibPar(lPar, ac);
  }
  // Only the address of the value goes to SchreibPar, so V must be the parameter's own type.
  // Callers name it explicitly for this reason: a plain 360 would pass an int where eight bytes of
  // a double are read.
  template <class V>
  static int32_t Write(CL_Kel7ObjMitPar& o, int lPar, V v) {
    return o.SchreibPar(lPar, &v);
  }
  // Track 0 on the encoder, switches 0 and 1 set up and enabled, all
  // initialised; the group enables track 0.
  void Ready(const std::string& sDest = "none") {
    // Type 4 is needed because the default type 3 does not fit an encoder and would end in state
    // 5. The closing check for state 0 shows that source and destination were both resolved by the
    // enable.
    CL_CamTrack& t = *tracks[0];
    EXPECT_EQ(WriteText(t, 4, "enc"), 0);
    EXPECT_EQ(Write<int32_t>(t, 15, 4), 0);
    EXPECT_EQ(WriteText(t, 6, sDest), 0);
    InitAll();
    // Fixes the scale of the time stamps at 10 ns per clock, which makes extrapolated positions
    // exact numbers.
    t.m_dSecPerClock = 10e-9;
    // Bits 0 and 1 stand for sw[0] and sw[1], by their index in the track.
    EXPECT_EQ(Write<uint32_t>(t, 13, 0x3u), 0);
    EXPECT_EQ(Write<uint8_t>(t, 1, 1), 0);
    EXPECT_EQ(t.m_lState, 0);
  }
  // Leaves out the group's own Init, so passes happen only where a test calls Pass.
  // GroupTask::Start makes up for it in the tests of the task.
  void InitAll() {
    for (auto* p : sw) p->Init();
    for (auto* p : tracks) p->Init();
  }
  // Reference and mechanical values are set alike, so the result does not depend on which pair the
  // position type selects.
  void Publish(double dPos, double dVel, uint32_t ulTsc = 0) {
    tPOS_VEL_TSC r{};
    r.dMechRefPos = r.dMechPos = dPos;
    r.dRefVelocity = r.dMechVelocity = dVel;
    r.ulTsc = ulTsc;
    enc.Put(r);
  }
  // One group pass by hand.
  void Pass(bool bLast = false, uint32_t ulTsc = 0) {
    // The masks keep their bits after WriteOutputs, so they have to be cleared before the tracks
    // add theirs. Disabled tracks are run too, because the one write that follows a disable
    // happens in Run.
    group->CleanSROut();
    for (auto* t : tracks) t->Run(ulTsc, kT, bLast);
    group->WriteOutputs();
  }

  World w;
  CL_Xchg1ToMany<tPOS_VEL_TSC> enc, ax;
  CL_CamSwitchGroup* group = nullptr;
  CL_CamTrack* tracks[3] = {};
  CL_CamSwitch* sw[2] = {};
};

}  // namespace

// A window is half open: 10/20 is on at 10 and off at 20. Configured with "on" above "off" it
// wraps: 350/10 is on at 355 and at 5, and 20/10 without a period is off only in [10, 20). A
// negative delay moves its edge forward by speed times delay, so -2 ms at 1000 units/s shifts "on"
// from 10 to 12, past "off" at 11. A window reversed in this way by the delay stays off and does
// not wrap. A NaN position is off.
TEST(CamSwitchRule, WindowCases) {
  struct Row {
    double dOn, dOff, dPeriode, dV, dOnDelay, dOffDelay, dP;
    bool bOn;
  };
  const std::vector<Row> rows = {
      {10, 20, 0, 0, 0, 0, 10, true},         {10, 20, 0, 0, 0, 0, 19.999, true},
      {10, 20, 0, 0, 0, 0, 20, false},        {10, 20, 0, 0, 0, 0, 9.999, false},
      {350, 10, 360, 0, 0, 0, 355, true},     {350, 10, 360, 0, 0, 0, 5, true},
      {350, 10, 360, 0, 0, 0, 10, false},     {350, 10, 360, 0, 0, 0, 200, false},
      {20, 10, 0, 0, 0, 0, 5, true},          {20, 10, 0, 0, 0, 0, 20, true},
      {20, 10, 0, 0, 0, 0, 15, false},        {10, 20, 0, 0, 0, 0, kNaN, false},
      // "OnDelay" -2 ms at 1000 units/s reverses the window: no effect.
      {10, 11, 0, 1000, -0.002, 0, 10.5, false}, {10, 11, 0, 1000, -0.002, 0, 12, false},
      // "OffDelay" -2 ms stretches it to [10, 13).
      {10, 11, 0, 1000, 0, -0.002, 10, true}, {10, 11, 0, 1000, 0, -0.002, 12.999, true},
      {10, 11, 0, 1000, 0, -0.002, 13, false}, {10, 11, 0, 1000, 0, -0.002, 9.999, false},
  };
  for (const Row& r : rows) {
    CL_CamSwitch s(0x35010000, 0, nullptr);
    s.m_dOnPosition = r.dOn;
    s.m_dOffPosition = r.dOff;
    // The fields are filled by position, and their order differs from the row's: the period comes
    // after the delays here.
    const S_CamSwitchInput in{r.dP, r.dV, r.dOnDelay, r.dOffDelay, r.dPeriode, kT};
    EXPECT_EQ(s.Evaluate(in, false), r.bOn) << r.dOn << "/" << r.dOff << " at " << r.dP;
  }
}

// The duration is cut to whole cycles but is at least one: 25 ms at 10 ms gives 2 cycles, 5 ms
// gives 1, and 15 ms at 2.5 ms gives 6.
TEST(CamSwitchRule, PulseLastsWholeCyclesAndNeedsTheWindowLeft) {
  struct Row {
    uint16_t uwMs;
    double dT;
    int lCycles;
  };
  // 60 ms at 10 ms and 15 ms at 2.5 ms are whole multiples: none is lost.
  for (const Row& r : std::vector<Row>{{25, 0.01, 2}, {5, 0.01, 1}, {10, 0.01, 1}, {60, 0.01, 6}, {15, 0.0025, 6}}) {
    CL_CamSwitch s(0x35010000, 0, nullptr);
    s.m_lMode = 1;
    s.m_dOnPosition = 10;
    s.m_dOffPosition = 20;
    s.m_uwPulseDuration = r.uwMs;
    const S_CamSwitchInput inside{15, 0, 0, 0, 0, r.dT}, outside{30, 0, 0, 0, 0, r.dT};
    int lOn = 0;
    // Twenty cycles outlast the longest pulse of six, so the sum is the pulse's full length and
    // also shows that no second one follows.
    for (int i = 0; i < 20; i++) lOn += s.Evaluate(inside, false) ? 1 : 0;
    EXPECT_EQ(lOn, r.lCycles) << r.uwMs << " ms";
    // Staying inside gives no second pulse; leaving and re-entering does.
    EXPECT_FALSE(s.Evaluate(outside, false));
    EXPECT_TRUE(s.Evaluate(inside, false));
  }
}

TEST(CamSwitchRule, ReductionIntoThePeriod) {
  struct Row {
    double dX, dL, dR;
  };
  // The result may equal the period itself: -360 becomes 360, while 0 and 360 become 0. Code that
  // uses a reduced position must therefore accept the closed range from 0 to the period. 725 loses
  // two periods and gives 5.
  for (const Row& r : std::vector<Row>{{-0.5, 360, 359.5}, {-360, 360, 360}, {0, 360, 0}, {725, 360, 5}, {360, 360, 0}})
    EXPECT_DOUBLE_EQ(CL_CamTrack::Reduce(r.dX, r.dL), r.dR) << r.dX;
}

// Before Init the write is accepted with 0, yet neither the track's mask nor the switch's own flag
// moves. Init then hands the kept value on, and sw[1] appears as bit 1, 0x2.
TEST_F(CamFixture, SwitchEnableIsBufferedUntilInitAndOnlyOneSets) {
  uint8_t uc = 1;
  EXPECT_EQ(sw[1]->SchreibPar(1, &uc), 0);
  EXPECT_EQ(tracks[0]->m_ulCamSwitchEnable, 0u);
  EXPECT_EQ(sw[1]->m_ucEnable, 0);
  sw[1]->Init();
  EXPECT_EQ(tracks[0]->m_ulCamSwitchEnable, 0x2u);
  EXPECT_EQ(sw[1]->m_ucEnable, 1);
  // Only the value 1 enables. A 2 is accepted without an error and switches off.
  uc = 2;
  EXPECT_EQ(sw[1]->SchreibPar(1, &uc), 0);
  EXPECT_EQ(tracks[0]->m_ulCamSwitchEnable, 0u);
  EXPECT_EQ(sw[1]->m_ucEnable, 0);
}

TEST_F(CamFixture, UnregisteredSwitchChangesNoMask) {
  // Without a father, and as the 33rd switch of a track: index -1.
  std::vector<std::unique_ptr<CL_CamSwitch>> v;
  // The first of the 31 stays without a father. The other 30 join the two switches of the fixture
  // and fill the track's 32 places.
  for (int i = 0; i < 31; i++) {
    v.push_back(std::make_unique<CL_CamSwitch>(0x35000000 | ((i + 3) << 16), i + 2, nullptr));
    if (i == 0) continue;
    v.back()->SetObjParent(tracks[0]);
    v.back()->InitAfterSetFatherObject();
  }
  // Indexes 0 and 1 belong to the fixture's switches, so v[1] to v[30] hold 2 to 31 and the 32-bit
  // mask has no bit left for another.
  EXPECT_EQ(v[30]->m_lIndex, 31);
  CL_CamSwitch extra(0x35400000, 63, nullptr);
  extra.SetObjParent(tracks[0]);
  extra.InitAfterSetFatherObject();
  for (CL_CamSwitch* p : {v[0].get(), &extra}) {
    EXPECT_EQ(p->m_lIndex, -1);
    p->Init();
    uint8_t uc = 1;
    EXPECT_EQ(p->SchreibPar(1, &uc), 0);
    EXPECT_EQ(tracks[0]->m_ulCamSwitchEnable, 0u);
    // This window covers position 0, so the track would read 1 if it asked one of these two
    // switches.
    p->m_dOnPosition = -1e6;
    p->m_dOffPosition = 1e6;
  }
  // Everything enabled: the unregistered ones are never asked.
  Ready();
  sw[0]->m_dOnPosition = sw[1]->m_dOnPosition = 50;
  sw[0]->m_dOffPosition = sw[1]->m_dOffPosition = 60;
  EXPECT_EQ(Write<uint32_t>(*tracks[0], 13, 0xFFFFFFFFu), 0);
  Publish(0, 0);
  Pass();
  EXPECT_EQ(tracks[0]->m_ucValue, 0);
}

// A 60 ms pulse lasts six passes, so the second pass would still read 1 if the pulse had survived.
// The position stays inside the window, and enabling again there starts no new pulse either.
TEST_F(CamFixture, EnablingDuringAPulseDropsIt) {
  Ready();
  sw[0]->m_lMode = 1;
  sw[0]->m_dOnPosition = 10;
  sw[0]->m_dOffPosition = 20;
  sw[0]->m_uwPulseDuration = 60;
  Write<uint32_t>(*tracks[0], 13, 0x0u);
  Write<uint32_t>(*tracks[0], 13, 0x1u);
  Publish(15, 0);
  Pass();
  EXPECT_EQ(tracks[0]->m_ucValue, 1);
  EXPECT_TRUE(sw[0]->m_bPulseActive);
  // Taking the bit away and setting it again makes a fresh enable, which is what clears the
  // running pulse.
  Write<uint32_t>(*tracks[0], 13, 0x0u);
  Write<uint32_t>(*tracks[0], 13, 0x1u);
  EXPECT_FALSE(sw[0]->m_bPulseActive);
  Pass();
  EXPECT_EQ(tracks[0]->m_ucValue, 0);
}

TEST_F(CamFixture, FirstWindowOnHidesTheSecond) {
  Ready();
  sw[0]->m_dOnPosition = 0;
  sw[0]->m_dOffPosition = 100;
  // A reversed second window would be "on" outside [50, 60); it is never asked.
  sw[1]->m_dOnPosition = 60;
  sw[1]->m_dOffPosition = 50;
  // At 55 the two windows disagree, the first on and the second off. The value 1 shows that the
  // first one decides and that a later switch does not overwrite it.
  Publish(55, 0);
  Pass();
  EXPECT_EQ(tracks[0]->m_ucValue, 1);
}

// State 0 means usable, 2 that the source gives no exchange, and 5 that the source exists but
// lacks the position type. The encoder takes types 4 and 5 and refuses 3; the axis takes 0 and
// refuses 4. The destination stays at its default "none", which is no error.
TEST_F(CamFixture, ResolutionStates) {
  struct Row {
    const char* pcSource;
    int32_t lType;
    int32_t lState;
  };
  for (const Row& r : std::vector<Row>{{"enc", 3, 5},
                                       {"enc", 4, 0},
                                       {"enc", 5, 0},
                                       {"axis", 4, 5},
                                       {"axis", 0, 0},
                                       {"bare", 3, 2},
                                       {"lost", 4, 2},
                                       {"other", 3, 2},
                                       {"nobody", 3, 2},
                                       {"none", 3, 2}}) {
    CL_CamTrack& t = *tracks[1];
    EXPECT_EQ(WriteText(t, 4, r.pcSource), 0);
    EXPECT_EQ(Write<int32_t>(t, 15, r.lType), 0);
    // Writing source or type only marks the track as changed. Resolution waits for Reinit or an
    // enable.
    EXPECT_EQ(t.m_lState, 1);
    t.Reinit();
    EXPECT_EQ(t.m_lState, r.lState) << r.pcSource << " " << r.lType;
  }
}

// Mask 0x5 asks for tracks 0 and 2. Track 2 has type 3 on an encoder, fails with state 5 and code
// 199, and drops out, so the mask reads back as 0x1. The write itself still returns 0, so its
// result does not tell whether all requested tracks run.
TEST_F(CamFixture, FailingTrackLosesItsEnableBitWithItsDiagnosis) {
  InitAll();
  for (int i : {0, 2}) {
    WriteText(*tracks[i], 4, "enc");
    Write<int32_t>(*tracks[i], 15, i == 0 ? 4 : 3);
  }
  EXPECT_EQ(Write<uint32_t>(*group, 5, 0x5u), 0);
  uint32_t ul = 0;
  group->LesePar(5, &ul);
  EXPECT_EQ(ul, 0x1u);
  EXPECT_EQ(tracks[0]->m_ucEnable, 1);
  EXPECT_EQ(tracks[2]->m_ucEnable, 0);
  EXPECT_EQ(tracks[2]->m_lState, 5);
  EXPECT_EQ(Messages(), (std::vector<std::pair<int, int32_t>>{{199, 0x34030000}}));
  EXPECT_EQ(group->m_ulCamTrackValid, 0x1u);
}

// An enable that finds its source unusable reports why and stays off:
// an axis without drive, an encoder address without encoder, another
// type, a position type the source has not.
TEST_F(CamFixture, EnablingWithABadSourceReportsItsCode) {
  struct Row {
    const char* pcSource;
    int32_t lType, lState, lCode;
  };
  InitAll();
  for (const Row& r : std::vector<Row>{
           {"bare", 3, 2, 185}, {"lost", 4, 2, 185}, {"other", 3, 2, 185}, {"enc", 3, 5, 199}, {"axis", 4, 5, 199}}) {
    CL_CamTrack& t = *tracks[1];
    WriteText(t, 4, r.pcSource);
    Write<int32_t>(t, 15, r.lType);
    // The write succeeds even though the enable does not hold. The failure shows in the state, in
    // the flag and in the message.
    EXPECT_EQ(Write<uint8_t>(t, 1, 1), 0);
    EXPECT_EQ(t.m_lState, r.lState) << r.pcSource;
    EXPECT_EQ(t.m_ucEnable, 0) << r.pcSource;
    EXPECT_EQ(group->m_ulCamTrackEnable, 0u) << r.pcSource;
    EXPECT_EQ(Messages(), (std::vector<std::pair<int, int32_t>>{{r.lCode, 0x34020000}})) << r.pcSource;
  }
}

TEST_F(CamFixture, BadWritesAreRefusedAndChangeNothing) {
  CL_CamTrack& t = *tracks[0];
  // Set by hand, so that a refused write which still marked the track as changed would show up as
  // state 1.
  t.m_lState = 0;
  EXPECT_EQ(WriteText(t, 6, std::string(64, 'x')), -103);
  EXPECT_EQ(WriteText(t, 4, std::string(64, 'x')), -103);
  EXPECT_EQ(Write<int32_t>(t, 15, -1), -103);
  EXPECT_EQ(Write<uint16_t>(t, 7, 4096), -103);
  EXPECT_EQ(Write<double>(t, 5, kNaN), -103);
  EXPECT_EQ(Write<double>(t, 5, -1.0), -103);
  EXPECT_EQ(Write<double>(t, 8, 10000.5), -103);
  EXPECT_EQ(t.m_lState, 0);
  EXPECT_STREQ(t.m_acDestination, "none");
  EXPECT_STREQ(t.m_acPositionSource, "none");
  EXPECT_EQ(t.m_lPositionType, 3);
  EXPECT_EQ(t.m_uwBitno, 0);
  EXPECT_EQ(t.m_dPeriode, 0.0);
  // 63 characters and the closing zero just fit the text. An accepted write puts the state back to
  // 1.
  EXPECT_EQ(WriteText(t, 6, std::string(63, 'x')), 0);
  EXPECT_EQ(t.m_lState, 1);
}

// Bit number 13 lies in byte 1 as bit 5, hence 0x20. The bit number is written before Ready, whose
// enable takes it over.
TEST_F(CamFixture, MarkerBitAndExtrapolation) {
  Write<uint16_t>(*tracks[0], 7, 13);
  Ready("M");
  sw[0]->m_dOnPosition = 100.04;
  sw[0]->m_dOffPosition = 100.06;
  // 100000 clocks of 10 ns after the record: 1 ms at 50 units/s.
  Publish(100, 50, 5000);
  Pass(false, 105000);
  EXPECT_DOUBLE_EQ(tracks[0]->m_dPosition, 100.05);
  EXPECT_EQ(w.aucMarker[1], 0x20);
  // A record after the group's stamp goes backwards: 99.95, off.
  Publish(100, 50, 105000);
  // The stamp difference has to be taken as signed. 5000 - 105000 read as unsigned would be about
  // 43 s ahead, or more than 2000 units at this speed, instead of 0.05 back.
  Pass(false, 5000);
  EXPECT_DOUBLE_EQ(tracks[0]->m_dPosition, 99.95);
  EXPECT_EQ(w.aucMarker[1], 0x00);
  // Without the PLC's areas nothing is written.
  w.bAreas = false;
  // 100.05 lies inside the window, so a write would have set 0x20 again.
  Publish(100.05, 0);
  Pass();
  EXPECT_EQ(w.aucMarker[1], 0x00);
}

// The track's position follows the same rule as Reduce, including the edge where -360 becomes the
// full period.
TEST_F(CamFixture, PeriodReducesThePosition) {
  Write<double>(*tracks[0], 5, 360.0);
  Ready();
  Publish(-0.5, 0);
  Pass();
  EXPECT_DOUBLE_EQ(tracks[0]->m_dPosition, 359.5);
  Publish(-360, 0);
  Pass();
  EXPECT_DOUBLE_EQ(tracks[0]->m_dPosition, 360.0);
}

// A group of 16 has bits 0 to 15, so 16 is refused with state 4 and code 187. A destination that
// is not found gives state 3 instead. The enable goes through the group's mask because Ready
// expects state 0.
TEST_F(CamFixture, OutputGroupBitBeyondTheWidth) {
  uint16_t uw = 0;
  CL_IOGrpBase g(16);
  g.SetGroupData(&uw);
  w.pBoard = &g;
  w.sBoardName = "DO";
  Write<uint16_t>(*tracks[0], 7, 16);
  InitAll();
  WriteText(*tracks[0], 4, "enc");
  Write<int32_t>(*tracks[0], 15, 4);
  WriteText(*tracks[0], 6, "DO");
  Write<uint32_t>(*group, 5, 0x1u);
  EXPECT_EQ(tracks[0]->m_lState, 4);
  EXPECT_EQ(Messages(), (std::vector<std::pair<int, int32_t>>{{187, 0x34010000}}));
  WriteText(*tracks[0], 6, "nowhere");
  Write<uint16_t>(*tracks[0], 7, 3);
  // The failed enable took the bit out of the mask, so writing 0x1 again is a new enable and
  // resolves anew.
  Write<uint32_t>(*group, 5, 0x1u);
  EXPECT_EQ(tracks[0]->m_lState, 3);
}

// With level 0 as "on", switching on is a fall of the output. The group's high-to-low delay of 300
// therefore becomes the on delay, and 100 the off delay. At 15, inside the window, bit 2 is low;
// at 25 it is high, 0x0004.
TEST_F(CamFixture, OnLevelZeroInvertsAndSwapsTheDelays) {
  uint16_t uw = 0;
  CL_IOGrpBase g(16);
  g.SetGroupData(&uw);
  g.SetGroupLow2HighDelay(100);
  g.SetGroupHigh2LowDelay(300);
  w.pBoard = &g;
  w.sBoardName = "DO";
  Write<uint16_t>(*tracks[0], 7, 2);
  Write<uint8_t>(*tracks[0], 11, 0);
  Ready("DO");
  EXPECT_EQ(tracks[0]->m_stAktiv.ulOnDelay, 300u);
  EXPECT_EQ(tracks[0]->m_stAktiv.ulOffDelay, 100u);
  sw[0]->m_dOnPosition = 10;
  sw[0]->m_dOffPosition = 20;
  Publish(15, 0);
  Pass();
  EXPECT_EQ(uw, 0x0000);
  Publish(25, 0);
  Pass();
  EXPECT_EQ(uw, 0x0004);
}

// Parameter 10 chooses the level that the one write after the disable leaves behind. In the run
// with 1 a further write would turn the 0x80 into 0x81.
TEST_F(CamFixture, DisablingWritesOnceMore) {
  for (uint8_t ucDisableValue : {0, 1}) {
    Write<uint8_t>(*tracks[0], 10, ucDisableValue);
    Write<uint16_t>(*tracks[0], 7, 0);
    Ready("M");
    sw[0]->m_dOnPosition = 10;
    sw[0]->m_dOffPosition = 20;
    Publish(15, 0);
    Pass();
    EXPECT_EQ(w.aucMarker[0], 0x01);
    Write<uint8_t>(*tracks[0], 1, 0);
    Pass();
    EXPECT_EQ(w.aucMarker[0], ucDisableValue == 1 ? 0x01 : 0x00);
    // Kept afterwards: no more writes.
    w.aucMarker[0] = 0x80;
    Pass();
    EXPECT_EQ(w.aucMarker[0], 0x80);
    w.aucMarker[0] = 0;
  }
}

// Source and destination were not changed since they were resolved, so the state is still 0 and
// the enable reuses the result. Kind 1 is the marker area "M"; "Q" gives 2.
TEST_F(CamFixture, SecondEnableDoesNotResolveAgain) {
  Ready("M");
  const int lLookups = w.lLookups;
  Write<uint8_t>(*tracks[0], 1, 0);
  Write<uint8_t>(*tracks[0], 1, 1);
  EXPECT_EQ(w.lLookups, lLookups);
  EXPECT_EQ(tracks[0]->m_ucEnable, 1);
  EXPECT_EQ(tracks[0]->m_stAktiv.ucDestKind, 1);
}

// Tracks only collect bits in the group's masks, and WriteOutputs applies them together. From
// 0x0100, setting 0x0008 gives 0x0108 and the reset then takes it back to 0x0100, so a reset wins
// over a set on the same bit. Bit 8 belongs to no track and is left as it was.
TEST_F(CamFixture, GroupPassSetsBeforeResets) {
  uint16_t uw = 0x0100;
  CL_IOGrpBase g(16);
  g.SetGroupData(&uw);
  w.pBoard = &g;
  w.sBoardName = "DO";
  InitAll();
  for (int i : {0, 1}) {
    WriteText(*tracks[i], 4, "enc");
    Write<int32_t>(*tracks[i], 15, 4);
    WriteText(*tracks[i], 6, "DO");
    Write<uint16_t>(*tracks[i], 7, 3);
    tracks[i]->m_dSecPerClock = 10e-9;
  }
  Write<uint32_t>(*group, 5, 0x3u);
  EXPECT_EQ(group->m_ulCamTrackEnable, 0x3u);
  Write<uint32_t>(*tracks[0], 13, 0x1u);
  sw[0]->m_dOnPosition = 10;
  sw[0]->m_dOffPosition = 20;
  Publish(15, 0);
  // Track 0 sets bit 3, track 1 (no switch) resets it: cleared.
  Pass();
  EXPECT_EQ(group->m_auwSetMask[0], 0x0008);
  EXPECT_EQ(group->m_auwResetMask[0], 0x0008);
  EXPECT_EQ(uw, 0x0100);
  // Track 1 resets bit 3 a last time in the next pass, so the bit can rise only in the pass after
  // it.
  Write<uint32_t>(*group, 5, 0x1u);
  Pass();  // the disabled track writes its level once more
  Pass();
  EXPECT_EQ(uw, 0x0108);
}

TEST_F(CamFixture, TerminalGroupSlots) {
  // Static, because the captureless hook below has to reach it.
  static CL_IOGrpBase s_grp(16);
  CL_CamTrack::m_pfnTerminalOutGrp = [](const char* pc, CL_IOGrpBase** pp) -> int32_t {
    *pp = &s_grp;
    if (std::strcmp(pc, "T4") == 0) return 0x3E040000;
    if (std::strcmp(pc, "T5") == 0) return 0x3E050000;
    return -1;
  };
  struct Row {
    const char* pcDest;
    int32_t lState, lSlot;
  };
  // The group has five slots: a terminal group beyond them is not found.
  for (const Row& r : std::vector<Row>{{"T4", 0, 4}, {"T5", 3, 0}, {"T9", 3, 0}}) {
    CL_CamTrack& t = *tracks[1];
    WriteText(t, 4, "enc");
    Write<int32_t>(t, 15, 4);
    WriteText(t, 6, r.pcDest);
    // Cleared by hand, since a slot left over from the T4 row would otherwise still be there when
    // T5 fails.
    t.m_lIOIndex = 0;
    t.Reinit();
    EXPECT_EQ(t.m_lState, r.lState) << r.pcDest;
    EXPECT_EQ(t.m_lIOIndex, r.lSlot) << r.pcDest;
  }
  // TearDown leaves this hook alone, so it is cleared here.
  CL_CamTrack::m_pfnTerminalOutGrp = nullptr;
}

// State and valid bit describe the configuration last checked, while m_stAktiv holds what the
// track runs with. After a failed check the two differ: state 3 and a cleared valid bit, but still
// enabled and still writing to "M". Only a check that succeeds replaces the active data.
TEST_F(CamFixture, CheckRevalidatesAnEnabledTrack) {
  Ready("M");
  EXPECT_EQ(tracks[0]->m_stAktiv.ucDestKind, 1);
  // A broken change is reported, the track runs on with what it had.
  WriteText(*tracks[0], 6, "nowhere");
  EXPECT_EQ(Write<uint8_t>(*tracks[0], 2, 1), 0);
  EXPECT_EQ(group->m_ulCamTrackCheck, 0x1u);
  EXPECT_EQ(tracks[0]->m_lState, 3);
  EXPECT_EQ(Messages(), (std::vector<std::pair<int, int32_t>>{{186, 0x34010000}}));
  EXPECT_EQ(tracks[0]->m_ucEnable, 1);
  EXPECT_EQ(tracks[0]->m_stAktiv.ucDestKind, 1);
  EXPECT_EQ(group->m_ulCamTrackValid, 0x0u);
  // A good one is taken over at once.
  WriteText(*tracks[0], 6, "Q");
  EXPECT_EQ(Write<uint8_t>(*tracks[0], 2, 1), 0);
  EXPECT_EQ(tracks[0]->m_lState, 0);
  EXPECT_EQ(tracks[0]->m_stAktiv.ucDestKind, 2);
  EXPECT_EQ(group->m_ulCamTrackValid, 0x1u);
}

// ---- the group's task, on the virtual clock at 4000 ticks/s ----------------------

namespace {

// One tick is 0.25 ms, so an interval of 10 ms is 40 ticks.
int ClkRate4000() { return 4000; }

template <class V>
int32_t WritePar(CL_Kel7ObjMitPar& o, int lPar, V v) {
  return o.SchreibPar(lPar, &v);
}

double ReadInterval(CL_CamSwitchGroup& g) {
  double d = 0;
  g.LesePar(2, &d);
  return d;
}

}  // namespace

// The first write is only kept until InitAfterSetPar turns it into ticks; later writes are
// converted at once. 2.6 ms are 10.4 ticks, cut to 10, and read back as 2.5. 0.1 ms is 0.4 of a
// tick and is refused, which leaves the 40 ticks in force. Without any configured value the
// interval is one tick.
TEST(CamSwitchGroupPar, IntervalIsLatchedThenWholeTicks) {
  CL_Kel7ParameterNeighbours::m_pfnGetSysClkRate = &ClkRate4000;
  struct Row {
    const char* pcCase;
    std::vector<double> adWrites;  // the first before InitAfterSetPar
    std::vector<int32_t> alResults;
    double dReads;
    uint32_t ulTicks;
  };
  const std::vector<Row> rows = {
      {"configured 10", {10}, {0}, 10, 40},
      {"then 2.6", {10, 2.6}, {0, 0}, 2.5, 10},
      {"then 0.1: less than a tick", {10, 0.1}, {0, -103}, 10, 40},
      {"then 0.04", {10, 0.04}, {0, -103}, 10, 40},
      {"then 10000.5", {10, 10000.5}, {0, -103}, 10, 40},
      {"then NaN", {10, kNaN}, {0, -103}, 10, 40},
      {"none configured: every tick", {}, {}, 0.25, 1},
  };
  for (const Row& r : rows) {
    CL_CamSwitchGroup g(0x33010000, 0, nullptr);
    for (size_t i = 0; i < r.adWrites.size(); i++) {
      EXPECT_EQ(WritePar<double>(g, 2, r.adWrites[i]), r.alResults[i]) << r.pcCase;
      if (i == 0) g.InitAfterSetPar();
    }
    if (r.adWrites.empty()) g.InitAfterSetPar();
    EXPECT_DOUBLE_EQ(ReadInterval(g), r.dReads) << r.pcCase;
    EXPECT_EQ(g.m_ulTaskIntervalTicks, r.ulTicks) << r.pcCase;
  }
  CL_Kel7ParameterNeighbours::m_pfnGetSysClkRate = nullptr;
}

// At 60 ticks/s 517 ms are 31 ticks, kept as 516.66... ms; the start
// counts them again without losing one.
TEST(CamSwitchGroupPar, StartKeepsTheWholeTicksOfTheInterval) {
  CL_Kel7ParameterNeighbours::m_pfnGetSysClkRate = [] { return 60; };
  host::runInTaskFn([] {
    CL_CamSwitchGroup g(0x33010000, 0, nullptr);
    EXPECT_EQ(WritePar<double>(g, 2, 517.0), 0);
    g.InitAfterSetPar();
    EXPECT_EQ(g.m_ulTaskIntervalTicks, 31u);
    g.Init();
    // 516.66... ms counted back at 60 ticks/s can come out just below 31, and simply cutting it
    // off would then give 30.
    EXPECT_EQ(g.m_ulTaskIntervalTicks, 31u);
  });
  CL_Kel7ParameterNeighbours::m_pfnGetSysClkRate = nullptr;
}

// "Priority" 0 derives the task priority from the IEC priority as 220 plus its value, so 5 gives
// 225 and 31 gives 251. The values 1 and 2 give the fixed 34 and 31. IEC priorities run from 0 to
// 31.
TEST(CamSwitchGroupPar, PrioritiesGiveTheTaskPriority) {
  struct Row {
    int lPar;  // 3 "Priority", 4 "IECTaskPriority"
    int32_t lValue, lResult, lTaskPriority;
  };
  // All rows act on one group in this order. A refused write has to leave the previous row's
  // priority, and going back to "Priority" 0 brings back 225 from the 5 written first.
  const std::vector<Row> rows = {
      {4, 5, 0, 225}, {3, 0, 0, 225}, {3, 1, 0, 34},   {3, 2, 0, 31},     {3, 3, -103, 31},
      {3, -1, -103, 31}, {4, 32, -103, 31}, {3, 0, 0, 225}, {4, 31, 0, 251}, {4, -1, -103, 251},
  };
  CL_CamSwitchGroup g(0x33010000, 0, nullptr);
  for (const Row& r : rows) {
    EXPECT_EQ(WritePar<int32_t>(g, r.lPar, r.lValue), r.lResult) << r.lPar << " := " << r.lValue;
    EXPECT_EQ(g.m_lTaskPriority, r.lTaskPriority) << r.lPar << " := " << r.lValue;
  }
  int32_t l = 0;
  g.LesePar(4, &l);
  EXPECT_EQ(l, 31);
}

TEST(CamSwitchGroupPar, ContainerLinksTheTicksAndAcknowledgement) {
  CL_Kel7ParameterNeighbours::m_pfnGetSysClkRate = &ClkRate4000;
  host::runInTaskFn([] {
    {
      // The inner block ends the first container before the second is made, because both fill the
      // same global table of groups.
      CL_CamSwitchGroupContr c(1);
      ASSERT_NE(g_pCamSwitchGroup[0], nullptr);
      WritePar<double>(*g_pCamSwitchGroup[0], 2, 10.0);
      c.InitAfterSetPar();
      int32_t l = 0;
      EXPECT_TRUE(CL_CamSwitchGroupContr::TaskIntervalTicks(0, &l));
      EXPECT_EQ(l, 40);
      EXPECT_FALSE(CL_CamSwitchGroupContr::TaskIntervalTicks(1, &l));
      EXPECT_FALSE(CL_CamSwitchGroupContr::TaskIntervalTicks(-1, &l));
      g_pCamSwitchGroup[0]->m_bOverrunReported = true;
      ASSERT_NE(CL_DiagNeighbours::m_pfnCamSwitchGroupResetDiag, nullptr);
      CL_DiagNeighbours::m_pfnCamSwitchGroupResetDiag();
      EXPECT_FALSE(g_pCamSwitchGroup[0]->m_bOverrunReported);
    }
    // More than two: none at all.
    CL_CamSwitchGroupContr c(3);
    EXPECT_EQ(g_pCamSwitchGroup[0], nullptr);
    int32_t l = 0;
    EXPECT_FALSE(CL_CamSwitchGroupContr::TaskIntervalTicks(0, &l));
  });
  CL_Kel7ParameterNeighbours::m_pfnGetSysClkRate = nullptr;
}

namespace {

// In units of 10 ms, so 101 stands for just over a second.
uint32_t g_ulStartup10Ms = 0;

// The group's task with a waiter on its trigger, above the group as the
// bound IEC task is; each release is recorded, and a pass may be made to
// last a number of ticks by the waiter holding the processor.
class GroupTask : public CamFixture {
 protected:
  // Taken at the moment of the trigger: the word shows whether the outputs of the pass were
  // already written.
  struct Release {
    uint32_t ulTick;
    bool bLast;
    uint16_t uwWord;
  };
  void SetUp() override {
    CamFixture::SetUp();
    CL_Kel7ParameterNeighbours::m_pfnGetSysClkRate = &ClkRate4000;
    CL_CamSwitchGroup::m_pfnFirstStartupTime10MS = [] { return g_ulStartup10Ms; };
    g_ulStartup10Ms = 0;
    board.SetGroupData(&uwWord);
    w.pBoard = &board;
    w.sBoardName = "DO";
  }
  void TearDown() override {
    // The waiter pends on the group's semaphore, so it has to go before the group is deleted.
    host::runInTaskFn([&] {
      if (tidWaiter != 0) taskDelete(tidWaiter);
      CamFixture::TearDown();
    });
    CL_Kel7ParameterNeighbours::m_pfnGetSysClkRate = nullptr;
    CL_CamSwitchGroup::m_pfnFirstStartupTime10MS = nullptr;
  }
  static int Waiter(_Vx_usr_arg_t a) {
    auto* f = reinterpret_cast<GroupTask*>(a);
    for (;;) {
      if (semTake(f->group->GetTriggerSem(), WAIT_FOREVER) != OK) return 0;
      const uint32_t ul = static_cast<uint32_t>(tickGet());
      f->releases.push_back({ul, f->group->m_bLastWork, f->uwWord});
      if (f->ulHoldTicks != 0) {
        const uint32_t ulUntil = ul + f->ulHoldTicks;
        // Cleared before the wait, so one request stretches one pass only. The loop keeps the
        // processor busy, and the group below it cannot go on until the ticks have passed.
        f->ulHoldTicks = 0;
        while (static_cast<uint32_t>(tickGet()) < ulUntil) {
        }
      }
    }
  }
  // Configured "Interval" 10, the group initialised after its tracks, the
  // waiter started; in a task.
  void Start() {
    // The interval must be there before InitAfterSetPar, which makes the 40 ticks of it that the
    // tests below count with.
    EXPECT_EQ(WritePar<double>(*group, 2, 10.0), 0);
    group->InitAfterSetPar();
    group->Init();
    tidWaiter = taskSpawn("tWaiter", 200, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(&GroupTask::Waiter),
                          reinterpret_cast<_Vx_usr_arg_t>(this));
  }
  // Differences between neighbouring releases, beginning with the one at index from. Fewer than
  // two releases give an empty list.
  std::vector<uint32_t> Gaps(size_t from = 0) const {
    std::vector<uint32_t> v;
    for (size_t i = from + 1; i < releases.size(); i++) v.push_back(releases[i].ulTick - releases[i - 1].ulTick);
    return v;
  }
  // Empties the whole queue but keeps only code 175 from this group. The text holds the time taken
  // and the interval in ms, as in "12/10".
  std::vector<std::string> Overruns() {
    std::vector<std::string> v;
    S_DiagMessage st;
    while (msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&st), sizeof st, NO_WAIT) ==
           static_cast<ssize_t>(sizeof st))
      if (st.lCode == 175 && CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(st.stSource) == 0x33010000)
        v.emplace_back(st.acText);
    return v;
  }

  uint16_t uwWord = 0;
  CL_IOGrpBase board{16};
  TASK_ID tidWaiter = 0;
  std::vector<Release> releases;
  volatile uint32_t ulHoldTicks = 0;
};

}  // namespace

TEST_F(GroupTask, PassesKeepTheirPhaseAndAnOverrunShiftsThem) {
  host::runInTaskFn([&] {
    InitAll();
    Start();
    host::vclockAdvance(100);
    EXPECT_TRUE(releases.empty()) << "not enabled";
    EXPECT_EQ(WritePar<uint8_t>(*group, 1, 1), 0);
    host::vclockAdvance(170);
    ASSERT_EQ(releases.size(), 5u);
    EXPECT_EQ(Gaps(), (std::vector<uint32_t>{40, 40, 40, 40}));
    // A pass of 12 ms before the Sercos start-up has run a second: the
    // next starts 4 ticks after its end, and nothing is reported.
    ulHoldTicks = 48;
    host::vclockAdvance(140);
    ASSERT_GE(releases.size(), 8u);
    // Counted from the first release, the fifth comes at 160 and the next at 200, held until 248.
    // The following one starts at 252 instead of 240, and then 292 follows: gaps of 40, 52 and 40.
    EXPECT_EQ(Gaps(4), (std::vector<uint32_t>{40, 52, 40}));
    EXPECT_TRUE(Overruns().empty());
    // Later the same overrun is reported, once.
    g_ulStartup10Ms = 101;
    for (int i = 0; i < 2; i++) {
      const size_t n = releases.size();
      while (releases.size() == n) host::vclockAdvance(1);
      // Set between two releases, so it stretches the next one. 48 ticks are 12 ms against an
      // interval of 10.
      ulHoldTicks = 48;
      host::vclockAdvance(60);
    }
    EXPECT_EQ(Overruns(), (std::vector<std::string>{"12/10"}));
    // The acknowledgement allows the next overrun to be reported again.
    group->ResetDiag();
    const size_t n = releases.size();
    while (releases.size() == n) host::vclockAdvance(1);
    ulHoldTicks = 48;
    host::vclockAdvance(60);
    EXPECT_EQ(Overruns(), (std::vector<std::string>{"12/10"}));
    // The schedule goes on with its period after the overruns.
    const size_t m = releases.size();
    host::vclockAdvance(200);
    const std::vector<uint32_t> v = Gaps(m);
    ASSERT_FALSE(v.empty());
    for (uint32_t ul : v) EXPECT_EQ(ul, 40u);
  });
}

TEST_F(GroupTask, DisableRunsOneLastPassAndAnEnableWaitsForIt) {
  host::runInTaskFn([&] {
    Write<uint16_t>(*tracks[0], 7, 3);
    Write<uint8_t>(*tracks[0], 10, 0);
    Ready("DO");
    EXPECT_EQ(Write<uint32_t>(*group, 5, 0x1u), 0);
    sw[0]->m_dOnPosition = 10;
    sw[0]->m_dOffPosition = 20;
    Publish(15, 0);
    Start();
    EXPECT_EQ(WritePar<uint8_t>(*group, 1, 1), 0);
    // Enabling the group also enables the exchange it reads from. This is taken back after the
    // last pass, not at the disable itself.
    EXPECT_TRUE(enc.GetEnable()) << "the source's system enable";
    host::vclockAdvance(90);
    ASSERT_EQ(releases.size(), 3u);
    // The trigger comes after the outputs of its pass.
    EXPECT_EQ(releases[0].uwWord, 0x0008);
    EXPECT_FALSE(releases[0].bLast);
    EXPECT_EQ(WritePar<uint8_t>(*group, 1, 0), 0);
    // Time enough for five passes, so one further release shows that the group really stopped.
    host::vclockAdvance(200);
    ASSERT_EQ(releases.size(), 4u) << "exactly one pass more";
    EXPECT_TRUE(releases[3].bLast);
    EXPECT_EQ(releases[3].ulTick - releases[2].ulTick, 40u) << "at its due tick";
    EXPECT_EQ(releases[3].uwWord, 0x0000) << "the inactive level";
    EXPECT_FALSE(enc.GetEnable());
    // Disable and enable at once: the enable returns only after the last
    // pass, and the group then starts again.
    EXPECT_EQ(WritePar<uint8_t>(*group, 1, 1), 0);
    host::vclockAdvance(10);
    const size_t n = releases.size();
    EXPECT_EQ(WritePar<uint8_t>(*group, 1, 0), 0);
    uint32_t ulEnabledAt = 0;
    // The enabling write blocks until the last pass is over. It has to run while the clock is
    // moved on for it, as a plain call here would hold up the code that advances the ticks.
    ASSERT_TRUE(host::runClocked(
        [&] {
          WritePar<uint8_t>(*group, 1, 1);
          ulEnabledAt = static_cast<uint32_t>(tickGet());
        },
        200));
    ASSERT_GE(releases.size(), n + 1);
    EXPECT_TRUE(releases[n].bLast);
    EXPECT_GE(ulEnabledAt, releases[n].ulTick);
    host::vclockAdvance(100);
    // Release n is the last pass of the old run; n + 1 and n + 2 belong to the new one and are a
    // full period apart.
    ASSERT_GE(releases.size(), n + 3);
    EXPECT_FALSE(releases[n + 1].bLast);
    EXPECT_EQ(releases[n + 2].ulTick - releases[n + 1].ulTick, 40u);
    EXPECT_TRUE(enc.GetEnable());
  });
}

// No switch is enabled, so both tracks give the inactive level, on marker bits 0 and 1. Bit 1 is
// set by hand to make a write by track 1 visible: the first pass after it left the mask clears the
// bit, and two further passes leave it set.
TEST_F(GroupTask, TrackDisabledInTheGroupWritesOnceMore) {
  host::runInTaskFn([&] {
    InitAll();
    for (int i : {0, 1}) {
      WriteText(*tracks[i], 4, "enc");
      Write<int32_t>(*tracks[i], 15, 4);
      WriteText(*tracks[i], 6, "M");
      Write<uint16_t>(*tracks[i], 7, static_cast<uint16_t>(i));
    }
    EXPECT_EQ(Write<uint32_t>(*group, 5, 0x3u), 0);
    Start();
    EXPECT_EQ(WritePar<uint8_t>(*group, 1, 1), 0);
    host::vclockAdvance(50);
    EXPECT_EQ(Write<uint32_t>(*group, 5, 0x1u), 0);
    w.aucMarker[0] = 0x02;
    size_t n = releases.size();
    while (releases.size() == n) host::vclockAdvance(1);
    EXPECT_EQ(w.aucMarker[0] & 0x02, 0) << "track 1 wrote its inactive level";
    w.aucMarker[0] = 0x02;
    n = releases.size();
    while (releases.size() < n + 2) host::vclockAdvance(1);
    EXPECT_EQ(w.aucMarker[0] & 0x02, 0x02) << "and no more";
  });
}
