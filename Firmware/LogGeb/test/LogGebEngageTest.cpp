// The engage stage and the phase shift of a logical encoder: the ramps at
// the counter's wraps, the carried fractions, the enabling writes, the
// phase moves and the IEC entries with their refusals. T = 1 ms (no
// object registry).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "LogGeb.h"
#include "LogGebContr.h"
#include "LogGebEngage.h"
#include "PhaseSg.h"

namespace {

enum : int {
  kFeedConstant = 0x04, kPosition = 0x09, kDelay = 0x0D, kPhaseEnable = 0x0E, kPhaseRefPosition = 0x0F,
  kPhasePosition = 0x10, kPhaseState = 0x16, kEngageEnable = 0x1B, kEngageStart = 0x1C, kEngagePeriode = 0x1D,
  kEngageCount = 0x1E, kEngageState = 0x1F, kEngagePosition = 0x20,
};

constexpr int32_t kAdr = 0x0D010000;
constexpr int64_t kUnit = int64_t{1} << 32;  // internal units per user unit with FeedConstant 524288
// In 24.8 format 256 is one increment; the stage's counter takes the word shifted left by 24, so
// 2560 adds 10 * 2^32.
constexpr int32_t kTenUnits = 2560;          // 10 increments (10 units) per cycle

int32_t WriteD(CL_LogGeb& g, int lPar, double d) { return g.SchreibPar(lPar, &d); }
int32_t WriteL(CL_LogGeb& g, int lPar, int32_t l) { return g.SchreibPar(lPar, &l); }
int32_t WriteB(CL_LogGeb& g, int lPar, uint8_t uc) { return g.SchreibPar(lPar, &uc); }
double ReadD(CL_LogGeb& g, int lPar) {
  double d = -1.0;
  EXPECT_EQ(0, g.LesePar(lPar, &d)) << lPar;
  return d;
}
int32_t ReadL(CL_LogGeb& g, int lPar) {
  int32_t l = -1;
  EXPECT_EQ(0, g.LesePar(lPar, &l)) << lPar;
  return l;
}

// An encoder whose position factor is one user unit per increment: the
// stage's counter reads in whole units.
struct Stage {
  // FeedConstant is written before Init here; a test that needs the other order writes it again
  // afterwards. The position factor is 2^51 / FeedConstant, so 524288 (2^19) gives exactly 2^32.
  explicit Stage(double dFeedConstant = 524288.0) {
    EXPECT_EQ(0, WriteD(g, kFeedConstant, dFeedConstant));
    g.Init();
    g.PutMasterAdr(&lMaster);
  }
  // The engage output of one cycle.
  int32_t Cycle() {
    g.Cycle();
    return g.m_lEngageOutVelocity;
  }
  CL_LogGebEngage& e() { return *g.m_pEngage; }
  CL_PhaseSg& sg() { return *g.m_pPhaseSg; }
  // Declared before g, so the word outlives the encoder that holds its address.
  int32_t lMaster = kTenUnits;
  CL_LogGeb g{kAdr, nullptr};
};

S_LogicalAddress LEnc(uint32_t ulInstance) { return {0x800D, ulInstance, 0}; }

}  // namespace

// Ten units a cycle bring the counter to exactly 360 in cycle 36; a wrap needs a position beyond
// the period, so it falls in cycle 37, although Start is set in cycle 10. The ramp over two
// periods is 720 units or 72 cycles, 37 to 108, and cycle 109 is the first with the full input.
TEST(LogGebEngage, RampsInFromTheFirstWrapAfterStart) {
  Stage s;
  ASSERT_EQ(0, WriteB(s.g, kEngageStart, 0));
  ASSERT_EQ(0, WriteB(s.g, kEngageEnable, 1));
  EXPECT_EQ(0, ReadL(s.g, kEngageState));
  std::vector<int32_t> out(1, 0);  // cycles counted from 1
  std::vector<int32_t> state(1, 0);
  for (int c = 1; c <= 130; c++) {
    if (c == 10) { ASSERT_EQ(0, WriteB(s.g, kEngageStart, 1)); }
    out.push_back(s.Cycle());
    state.push_back(ReadL(s.g, kEngageState));
  }
  for (int c = 1; c <= 36; c++) {
    EXPECT_EQ(0, out[c]) << c;
    EXPECT_EQ(0, state[c]) << c;
  }
  EXPECT_EQ(1, state[37]);
  // The values fit a factor taken at the middle of each cycle's step: 2560 * 5 / 720 = 17.78 gives
  // 17, and the carried 0.78 plus 2560 * 15 / 720 = 53.33 gives 54.
  EXPECT_EQ((std::vector<int32_t>{17, 54, 88, 125, 160}), std::vector<int32_t>(out.begin() + 37, out.begin() + 42));
  for (int c = 38; c <= 108; c++) {
    EXPECT_EQ(1, state[c]) << c;
    EXPECT_GT(out[c], out[c - 1]) << c;
    EXPECT_LT(out[c], kTenUnits) << c;
  }
  for (int c = 109; c <= 130; c++) {
    EXPECT_EQ(2, state[c]) << c;
    EXPECT_EQ(kTenUnits, out[c]) << c;
  }
}

// The mirror of the ramp in: the same cycles, with the factor going from 1 to 0. The enable write
// leaves the stage engaged because Start is 1 by default.
TEST(LogGebEngage, RampsOutFromTheNextWrapAfterStartIsCleared) {
  Stage s;
  ASSERT_EQ(0, WriteB(s.g, kEngageEnable, 1));
  EXPECT_EQ(2, ReadL(s.g, kEngageState));
  std::vector<int32_t> out(1, 0), state(1, 0);
  for (int c = 1; c <= 130; c++) {
    if (c == 5) { ASSERT_EQ(0, WriteB(s.g, kEngageStart, 0)); }
    out.push_back(s.Cycle());
    state.push_back(ReadL(s.g, kEngageState));
  }
  for (int c = 1; c <= 36; c++) EXPECT_EQ(kTenUnits, out[c]) << c;
  EXPECT_EQ(3, state[37]);
  // 2560 * (1 - 5 / 720) = 2542.22 gives 2542; the next 2506.67 with the carried 0.22 still gives
  // 2506.
  EXPECT_EQ((std::vector<int32_t>{2542, 2506, 2472, 2435}), std::vector<int32_t>(out.begin() + 37, out.begin() + 41));
  // The last ramp step is worth 17.78; the carried 0.22 completes it to 18, so the ramp ends
  // without a lost fraction.
  EXPECT_EQ(18, out[108]);
  EXPECT_EQ(3, state[108]);
  for (int c = 109; c <= 130; c++) {
    EXPECT_EQ(0, state[c]) << c;
    EXPECT_EQ(0, out[c]) << c;
  }
}

// Half of 3 is 1.5, so the output alternates: 1 with 0.5 carried, then 1.5 + 0.5 = 2. Without the
// carry four cycles would give 4 instead of 6.
TEST(LogGebEngage, CarriesTheFractionOfAHalfFactor) {
  Stage s;
  s.lMaster = 3;
  ASSERT_EQ(0, WriteB(s.g, kEngageEnable, 1));
  CL_LogGebEngage& e = s.e();
  // Engaging, half-way along a ramp so long that four cycles barely move it.
  const int64_t llV = int64_t{3} << 24;
  e.m_lEngageState = CL_LogGebEngage::STATE_ENGAGING;
  e.m_llLength = int64_t{1} << 60;
  e.m_llLastVelocity = llV;
  // Half a step short of the middle, so that the middle of the first step lies exactly at half the
  // length, where the factor is 0.5.
  e.m_llPosition = e.m_llLength / 2 - llV / 2;
  std::vector<int32_t> out;
  for (int i = 0; i < 4; i++) out.push_back(s.Cycle());
  EXPECT_EQ((std::vector<int32_t>{1, 2, 1, 2}), out);
}

// 1234567 is about 4822 units, which takes a counter with a period of 360 over 13 periods in one
// step; even so the engaged output must equal the input.
TEST(LogGebEngage, PassesTheInputUnchanged) {
  struct Case {
    const char* pcWhy;
    uint8_t bEnable;
    double dPeriode;
    int32_t lCount;
  } const aCases[] = {
      {"engaged", 1, 360.0, 2},
      {"period 0", 1, 0.0, 2},
      {"count 0", 1, 360.0, 0},
      {"stage off", 0, 360.0, 2},
  };
  for (const Case& k : aCases) {
    Stage s;
    s.lMaster = 1234567;
    ASSERT_EQ(0, WriteB(s.g, kEngageEnable, k.bEnable));
    // Set in the fields, since the parameter writes refuse 0 with -103.
    s.e().m_dEngagePeriode = k.dPeriode;
    s.e().m_lEngageCount = k.lCount;
    for (int c = 1; c <= 400; c++) ASSERT_EQ(1234567, s.Cycle()) << k.pcWhy << " cycle " << c;
  }
  // The parameters refuse what the stage passes by.
  Stage s;
  EXPECT_EQ(-103, WriteD(s.g, kEngagePeriode, 0.0));
  EXPECT_EQ(-103, WriteL(s.g, kEngageCount, 0));
  EXPECT_EQ(360.0, s.e().m_dEngagePeriode);
  EXPECT_EQ(2, s.e().m_lEngageCount);
}

// The fields start with values that no expected result has, and the active flag with the opposite,
// so a pass proves that the write set them. Switching off gives state 2 whatever Start says, and
// an enable of 2 counts as off.
TEST(LogGebEngage, EnableWriteSetsTheStateByStart) {
  struct Case {
    uint8_t bEnable, bStart;
    bool bActive;
    int32_t lState;
  } const aCases[] = {{1, 1, true, 2}, {1, 0, true, 0}, {0, 0, false, 2}, {2, 0, false, 2}};
  for (const Case& k : aCases) {
    Stage s;
    s.e().m_dEngageRest = 0.7;
    s.e().m_llLength = 5;
    s.e().m_lEngageState = 3;
    s.g.m_bEngageActive = !k.bActive;
    ASSERT_EQ(0, WriteB(s.g, kEngageStart, k.bStart));
    EXPECT_EQ(0, WriteB(s.g, kEngageEnable, k.bEnable));
    EXPECT_EQ(k.bActive, s.g.m_bEngageActive) << int(k.bEnable);
    EXPECT_EQ(k.lState, ReadL(s.g, kEngageState)) << int(k.bEnable);
    if (k.bEnable == 1) {
      EXPECT_EQ(0.0, s.e().m_dEngageRest);
      EXPECT_EQ(360 * kUnit, s.e().m_llLength);
    }
  }
}

// The absolute setter stores the position less the extrapolation: 100 set with 10 units of delay
// leaves 90 in the counter, and the read gives 100 again. It also puts the state at once to what
// Start asks for, 0 or 2, with no ramp.
TEST(LogGebEngage, CouplingPositionIncludesTheDelayExtrapolation) {
  Stage s;
  ASSERT_EQ(0, WriteD(s.g, kDelay, 1.0));  // one cycle ahead: 10 units
  ASSERT_EQ(0, WriteB(s.g, kEngageEnable, 1));
  s.Cycle();
  ASSERT_EQ(10 * kUnit, s.g.GetTotzeitPos());
  ASSERT_EQ(0, WriteB(s.g, kEngageStart, 0));
  s.g.SetPosAbsCoupling(100.0);
  EXPECT_EQ(100.0, ReadD(s.g, kEngagePosition));
  EXPECT_EQ(90 * kUnit, s.e().m_llPosition);
  EXPECT_EQ(0, ReadL(s.g, kEngageState));
  s.g.SetPosRelCoupling(5.0);
  EXPECT_EQ(105.0, ReadD(s.g, kEngagePosition));
  ASSERT_EQ(0, WriteB(s.g, kEngageStart, 1));
  s.g.SetPosAbsCoupling(100.0);
  EXPECT_EQ(2, ReadL(s.g, kEngageState));
}

// The registry runs Init before the configuration writes FeedConstant:
// the stage counts in the encoder's units as they are when it counts.
TEST(LogGebEngage, CountsInTheUnitsOfTheFeedConstantWrittenAfterInit) {
  // 2^18 gives a position factor of 2^33, so the same word counts only 5 units a cycle until
  // FeedConstant is doubled.
  Stage s(262144.0);
  // Twice the feed constant of Init: 10 units a cycle.
  ASSERT_EQ(0, WriteD(s.g, kFeedConstant, 524288.0));
  ASSERT_EQ(0, WriteB(s.g, kEngageStart, 0));
  ASSERT_EQ(0, WriteB(s.g, kEngageEnable, 1));
  for (int c = 0; c < 10; c++) s.Cycle();
  EXPECT_EQ(100.0, ReadD(s.g, kEngagePosition));
  // The first wrap of 360 units comes in cycle 37; the ramp over two
  // periods then lasts 720 units, 72 cycles.
  ASSERT_EQ(0, WriteB(s.g, kEngageStart, 1));
  int nEngaging = 0, c = 10;
  while (ReadL(s.g, kEngageState) != 2 && c < 500) {
    s.Cycle();
    c++;
    if (ReadL(s.g, kEngageState) == 1) nEngaging++;
  }
  // The wrap comes in cycle 37, the ramp lasts up to cycle 108, and 109 is engaged.
  EXPECT_EQ(109, c);
  EXPECT_EQ(72, nEngaging);
}

// A change of the factor while the stage counts rescales its counter: the
// position in user units stays where it was.
TEST(LogGebEngage, FollowsAFactorChangeKeepingItsPosition) {
  Stage s(262144.0);
  ASSERT_EQ(0, WriteB(s.g, kEngageStart, 0));
  ASSERT_EQ(0, WriteB(s.g, kEngageEnable, 1));
  for (int c = 0; c < 10; c++) s.Cycle();
  // Ten cycles at 5 units give 50. Doubling FeedConstant halves the factor, so the raw counter has
  // to be halved to stay at 50; the next cycle then adds 10.
  ASSERT_EQ(50.0, ReadD(s.g, kEngagePosition));
  ASSERT_EQ(0, WriteD(s.g, kFeedConstant, 524288.0));
  s.Cycle();
  EXPECT_EQ(60.0, ReadD(s.g, kEngagePosition));
  EXPECT_EQ(s.g.m_dPosFactor, s.e().m_dPosFactor);
  EXPECT_EQ(s.e().PeriodLength(), s.e().m_llLength);
  // Set positions count in the units of now as well.
  ASSERT_EQ(0, WriteD(s.g, kFeedConstant, 360.0));
  // No cycle runs between the write and this call, so the setter itself has to take the new
  // factor. 2^51 / 360 is no whole number, hence the tolerance.
  s.g.SetPosAbsCoupling(7.0);
  EXPECT_NEAR(7.0, ReadD(s.g, kEngagePosition), 1e-9);
  EXPECT_EQ(s.g.m_dPosFactor, s.e().m_dPosFactor);
}

// The refusals are told apart by code: -2 velocity not above 0, -3 acceleration or deceleration,
// -4 mode outside 0 to 3, -5 generator off, -103 a position out of range or an infinite value. NaN
// as velocity gives -2, infinity -103.
TEST(LogGebPhase, StartRefusesBadArgumentsAndChangesNothing) {
  const float kInf = INFINITY;
  struct Case {
    double dPos;
    float fVel, fAcc, fDec;
    int32_t lMode;
    bool bEnabled;
    int32_t lResult;
  } const aCases[] = {
      {90.0, 0.0f, 1000.0f, 1000.0f, 0, true, -2},    {90.0, -1.0f, 1000.0f, 1000.0f, 0, true, -2},
      {90.0, NAN, 1000.0f, 1000.0f, 0, true, -2},     {90.0, 360.0f, 0.0f, 1000.0f, 0, true, -3},
      {90.0, 360.0f, 1000.0f, 0.0f, 0, true, -3},     {90.0, 360.0f, 1000.0f, 1000.0f, 4, true, -4},
      {90.0, 360.0f, 1000.0f, 1000.0f, -1, true, -4}, {90.0, 360.0f, 1000.0f, 1000.0f, 0, false, -5},
      // What "PhaseRefPosition" refuses, and what is no finite number.
      {NAN, 360.0f, 1000.0f, 1000.0f, 0, true, -103},  {INFINITY, 360.0f, 1000.0f, 1000.0f, 1, true, -103},
      {-INFINITY, 360.0f, 1000.0f, 1000.0f, 3, true, -103}, {1e8, 360.0f, 1000.0f, 1000.0f, 0, true, -103},
      {90.0, kInf, 1000.0f, 1000.0f, 0, true, -103},   {90.0, 360.0f, kInf, 1000.0f, 0, true, -103},
      {90.0, 360.0f, 1000.0f, kInf, 0, true, -103},
      {90.0, 360.0f, 1000.0f, 1000.0f, 3, true, 0},    {-9999999.999, 360.0f, 1000.0f, 1000.0f, 0, true, 0},
  };
  for (const Case& k : aCases) {
    Stage s(360.0);
    s.lMaster = 0;
    ASSERT_EQ(0, WriteB(s.g, kPhaseEnable, k.bEnabled ? 1 : 0));
    s.Cycle();
    const double dRefPos = s.sg().m_dRefPos, dVelPar = s.sg().m_dVelPar;
    EXPECT_EQ(k.lResult, s.g.PhaseStart(k.dPos, k.fVel, k.fAcc, k.fDec, k.lMode))
        << k.dPos << " " << k.fVel << " " << k.lMode;
    if (k.lResult != 0) {
      EXPECT_FALSE(s.sg().m_bStart);
      EXPECT_EQ(dRefPos, s.sg().m_dRefPos);
      EXPECT_EQ(dVelPar, s.sg().m_dVelPar);
      // Nothing moves.
      for (int c = 0; c < 20; c++) s.Cycle();
      EXPECT_EQ(0.0, ReadD(s.g, kPhasePosition)) << k.dPos;
      EXPECT_EQ(0.0, ReadD(s.g, kPosition)) << k.dPos;
    } else {
      EXPECT_TRUE(s.sg().m_bStart);
      EXPECT_EQ(k.dPos, s.sg().m_dRefPos);
    }
  }
}

// A speed left in a generator that was not enabled must not reach the encoder.
TEST(LogGebPhase, DisabledAddsNothing) {
  Stage s(360.0);
  s.lMaster = 0;
  s.sg().m_dVel = 1.0;
  for (int i = 0; i < 5; i++) s.Cycle();
  EXPECT_EQ(0, s.g.m_lPhaseVelocity24p8);
  EXPECT_EQ(0.0, ReadD(s.g, kPhasePosition));
  EXPECT_EQ(0.0, ReadD(s.g, kPosition));
}

TEST(LogGebPhase, CarriesTheFractionOfAnIncrement) {
  Stage s(360.0);
  s.lMaster = 0;
  ASSERT_EQ(0, WriteB(s.g, kPhaseEnable, 1));
  s.Cycle();  // the generator takes its enable: idle
  ASSERT_EQ(CL_PhaseSg::STATE_ENABLED, s.sg().m_lState);
  // A speed in user units per cycle worth 0.3 of the smallest 24.8 step. Three cycles collect 0.9
  // without output; the fourth reaches 1.2, gives 1 and keeps 0.2.
  s.sg().m_dVel = 0.3 / s.g.m_dPhaseFactor24p8;
  std::vector<int32_t> inc;
  std::vector<double> rest;
  for (int i = 0; i < 4; i++) {
    s.Cycle();
    inc.push_back(s.g.m_lPhaseVelocity24p8);
    rest.push_back(s.g.m_dRest);
  }
  EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 1}), inc);
  const double aRest[] = {0.3, 0.6, 0.9, 0.2};
  for (int i = 0; i < 4; i++) EXPECT_NEAR(aRest[i], rest[i], 1e-9) << i;
}

TEST(LogGebPhase, MoveEndsOnTheTarget) {
  Stage s(360.0);
  s.lMaster = 0;
  ASSERT_EQ(0, WriteB(s.g, kPhaseEnable, 1));
  s.Cycle();
  ASSERT_EQ(0, s.g.PhaseStart(90.0, 360.0f, 1000.0f, 1000.0f, 0));
  s.Cycle();
  EXPECT_EQ(2, ReadL(s.g, kPhaseState));
  int c = 0;
  while (ReadL(s.g, kPhaseState) != 1 && c < 10000) {
    s.Cycle();
    c++;
  }
  EXPECT_EQ(1, ReadL(s.g, kPhaseState));
  // The encoder may lag by the fraction still held in m_dRest, less than one 24.8 step, which is
  // 360 / 2^27 units; the generator's own position is exact.
  EXPECT_NEAR(90.0, ReadD(s.g, kPosition), 360.0 / (1 << 27));
  EXPECT_EQ(90.0, ReadD(s.g, kPhasePosition));
  // A stop of a standing generator changes nothing.
  s.g.PhaseStop(1000.0f);
  s.Cycle();
  EXPECT_EQ(1, ReadL(s.g, kPhaseState));
}

TEST(LogGebPhase, EnableWritesClearTheGenerator) {
  for (uint8_t uc : {uint8_t{1}, uint8_t{0}, uint8_t{2}}) {
    Stage s(360.0);
    CL_PhaseSg& sg = s.sg();
    sg.m_lState = 2;
    sg.m_bStart = sg.m_bStop = true;
    sg.m_dPosition = 12.0;
    sg.m_dVel = 0.5;
    sg.m_fActAcc = 3.0f;
    EXPECT_EQ(0, WriteB(s.g, kPhaseEnable, uc));
    EXPECT_EQ(0, sg.m_lState);
    EXPECT_EQ(0.0, sg.m_dPosition);
    EXPECT_EQ(0.0, sg.m_dVel);
    EXPECT_EQ(0.0f, sg.m_fActAcc);
    EXPECT_EQ(uc == 1, s.g.m_bPhaseActive) << int(uc);
    EXPECT_EQ(uc == 1, sg.m_bEnable) << int(uc);
    // Switching on drops pending start and stop requests; the other writes leave them as they
    // were.
    EXPECT_EQ(uc != 1, sg.m_bStart) << int(uc);
    EXPECT_EQ(uc != 1, sg.m_bStop) << int(uc);
  }
}

TEST(LogGebPhase, RefPositionStartsAnAbsoluteMoveOnlyWhenEnabled) {
  Stage s(360.0);
  EXPECT_EQ(0, WriteD(s.g, kPhaseRefPosition, 45.0));
  // The result 0 meant ignored, not stored: the read below still gives 0.
  EXPECT_FALSE(s.sg().m_bStart);
  EXPECT_EQ(0.0, ReadD(s.g, kPhaseRefPosition));
  ASSERT_EQ(0, WriteB(s.g, kPhaseEnable, 1));
  s.Cycle();
  // A start position other than 0 tells an absolute target from a relative one.
  s.sg().m_dPosition = 10.0;
  EXPECT_EQ(0, WriteD(s.g, kPhaseRefPosition, 45.0));
  EXPECT_TRUE(s.sg().m_bStart);
  EXPECT_EQ(45.0, ReadD(s.g, kPhaseRefPosition));  // absolute, not 10 + 45
  EXPECT_EQ(100.0, s.sg().m_dVelPar);
  EXPECT_EQ(1000.0f, s.sg().m_fAccPar);
  EXPECT_EQ(1000.0f, s.sg().m_fDecPar);
  // Written right after the enable, before the generator's next cycle,
  // as the parameter file does at start-up: the move still runs.
  Stage boot(360.0);
  boot.lMaster = 0;
  ASSERT_EQ(0, WriteB(boot.g, kPhaseEnable, 1));
  ASSERT_EQ(0, WriteD(boot.g, kPhaseRefPosition, 45.0));
  // 45 units at 100 units/s with ramps of 1000 units/s^2 take about 550 cycles; 3000 is only a
  // bound.
  for (int c = 0; c < 3000 && ReadD(boot.g, kPhasePosition) != 45.0; c++) boot.Cycle();
  EXPECT_EQ(45.0, ReadD(boot.g, kPhasePosition));
  EXPECT_EQ(-103, WriteD(s.g, kPhaseRefPosition, NAN));
  EXPECT_EQ(-103, WriteD(s.g, kPhaseRefPosition, 1e8));
  EXPECT_EQ(45.0, ReadD(s.g, kPhaseRefPosition));
}

TEST(LogGebPhase, IecEntriesAndTheirRefusals) {
  // The entries are first called with no controller, where both give -2, so none may be left over
  // from another test.
  ASSERT_EQ(nullptr, g_pLogGebContr);
  EXPECT_EQ(-2, LEncPhaseStartIec(LEnc(0), 90.0, 360.0f, 1000.0f, 1000.0f, 0));
  EXPECT_EQ(-2, LEncPhaseStopIec(LEnc(0), 1000.0f));
  CL_LogGebContr c(1);
  CL_LogGeb& g = *g_pLogGeb[0];
  c.Init();
  ASSERT_EQ(0, WriteB(g, kPhaseEnable, 1));
  c.Cycle();
  EXPECT_EQ(-4, LEncPhaseStartIec(LEnc(0), 90.0, 360.0f, 1000.0f, 1000.0f, 0xFFFF));
  // 0x10000 cut to 16 bits would be the valid mode 0; it must be refused instead.
  EXPECT_EQ(-4, c.LEncPhaseStart(kAdr, 90.0, 360.0f, 1000.0f, 1000.0f, 0x10000));
  EXPECT_EQ(-1, c.LEncPhaseStart(0x0D020000, 90.0, 360.0f, 1000.0f, 1000.0f, 0));
  EXPECT_EQ(-2, c.LEncPhaseStop(0x0D020000, 1000.0f));
  const S_LogicalAddress stOther = {0x800B, 0, 0};
  EXPECT_EQ(-1, LEncPhaseStartIec(stOther, 90.0, 360.0f, 1000.0f, 1000.0f, 0));
  EXPECT_EQ(-2, LEncPhaseStopIec(stOther, 1000.0f));
  EXPECT_FALSE(g.m_pPhaseSg->m_bStart);
  // LEnc counts instances from 0, the address from 1: instance 0 is 0x0D010000.
  EXPECT_EQ(0, LEncPhaseStartIec(LEnc(0), 90.0, 360.0f, 1000.0f, 1000.0f, 1));
  EXPECT_TRUE(g.m_pPhaseSg->m_bStart);
  EXPECT_EQ(0, LEncPhaseStopIec(LEnc(0), 1000.0f));
}
