// The logical encoder on its own: factors, the cycle, position setting,
// the checked writes and the coupling to its masters. Masters are real
// virtual encoders or a test axis with a test drive; the cycle time is
// the registry's (absent means 1 ms).
#include "LogGeb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "DriveTestDrive.h"
#include "EncFilter.h"
#include "LogGebContr.h"
#include "LogGebPar.h"
#include "ObjVerwObjektContr.h"
#include "TimeDiff.h"
#include "VirtGeb.h"
#include "VirtGebContr.h"
#include "kernelHost.h"
#include "tscLib.h"

namespace {

// Parameter numbers as SchreibPar and LesePar take them. The value's type has to match the
// parameter, since both get only a pointer to it.
enum : int {
  kEnable = 0x01, kGearIn = 0x02, kGearOut = 0x03, kFeedConstant = 0x04, kOffsetVelocity = 0x05,
  kAcceleration = 0x06, kVelocity = 0x07, kPeriode = 0x08, kPosition = 0x09, kOffsetPosition = 0x0A,
  kDirection = 0x0B, kInObject = 0x0C, kDelay = 0x0D, kGearEnable = 0x17, kGearRefFactor = 0x18,
  kGearChangeRate = 0x1A, kSamplingDelay = 0x21, kShaftDelay = 0x22, kPositionWithoutDelay = 0x23,
  kDelayFilter = 0x24,
};

constexpr int32_t kAdr = 0x0D010000;
// 2^27 in 24.8 format is 2^19 increments; with the default feed constant of 360 it moves the
// encoder by 360 units, so positions in the tests are easy to read as revolutions.
constexpr int32_t kRev = 1 << 27;  // one master revolution per cycle

template <class F>
void InTask(F&& f) {
  host::runInTaskFn(std::forward<F>(f));
}

int32_t WriteD(CL_LogGeb& g, int lPar, double d) { return g.SchreibPar(lPar, &d); }
int32_t WriteF(CL_LogGeb& g, int lPar, float f) { return g.SchreibPar(lPar, &f); }
int32_t WriteL(CL_LogGeb& g, int lPar, int32_t l) { return g.SchreibPar(lPar, &l); }
int32_t WriteB(CL_LogGeb& g, int lPar, bool b) {
  uint8_t uc = b ? 1 : 0;
  return g.SchreibPar(lPar, &uc);
}
double ReadD(CL_LogGeb& g, int lPar) {
  double d = -1.0;
  EXPECT_EQ(0, g.LesePar(lPar, &d)) << lPar;
  return d;
}
std::string ReadS(CL_LogGeb& g, int lPar) {
  char ac[64] = {};
  EXPECT_EQ(0, g.LesePar(lPar, ac)) << lPar;
  return ac;
}

// An encoder following a word of the test.
struct Enc {
  Enc() {
    g.Init();
    // The encoder keeps the address, so a test only changes lMaster and the next cycle reads it.
    g.PutMasterAdr(&lMaster);
  }
  void Cycles(int n) {
    for (int i = 0; i < n; i++) g.Cycle();
  }
  int32_t lMaster = 0;
  CL_LogGeb g{kAdr, nullptr};
};

// What a refused write must leave as it was.
struct Snapshot {
  double dFc, dOffset, dPeriode, dRate, dStep;
  float fAcc, fK1, fK2;
  int32_t lGi, lGo, lOffsetRef, lOffsetAcc;
  int64_t llPeriode;
  double dK3;
  bool operator==(const Snapshot&) const = default;
};
// The list is positional: it must follow the order of Snapshot's members, and swapping two of one
// type would still compile.
Snapshot Of(const CL_LogGeb& g) {
  return {g.m_dFeedConstant,  g.m_dOffsetVelocity,        g.m_dPeriode,       g.m_dGearChangeRate,
          g.m_dGearChangeStep, g.m_fAcceleration,         g.m_fVelFactor24p8, g.m_fAccFactor24p8,
          g.m_lGearIn,         g.m_lGearOut,              g.m_lOffsetVelocityRef24p8,
          g.m_lOffsetAcceleration24p8, g.m_llPeriode,     g.m_dPosFactor};
}

}  // namespace

// 2^27 per revolution over 360 units and 1000 cycles a second give 134217.728 / 360 = 372.827; the
// acceleration factor is a thousandth of it. Positions have 24 more fraction bits, hence 2^51 /
// 360. The velocity and acceleration factors are floats, so their expected values are the rounded
// ones.
TEST(LogGeb, FactorsOfFeedConstantAndGears) {
  Enc e;
  EXPECT_EQ(372.8270263671875f, e.g.m_fVelFactor24p8);
  EXPECT_EQ(0.37282702326774597f, e.g.m_fAccFactor24p8);
  EXPECT_EQ(std::ldexp(1.0, 51) / 360.0, e.g.m_dPosFactor);
  EXPECT_EQ(std::ldexp(1.0, 27) / 360.0, e.g.m_dPhaseFactor24p8);
  EXPECT_EQ(1.0 / e.g.m_dPosFactor, e.g.m_dPosFactorInv);
  // Gears scale every factor by Go / Gi.
  ASSERT_EQ(0, WriteL(e.g, kGearOut, 4));
  ASSERT_EQ(0, WriteL(e.g, kGearIn, 2));
  EXPECT_EQ(std::ldexp(1.0, 52) / 360.0, e.g.m_dPosFactor);
  EXPECT_EQ(static_cast<float>(134217.728 / 360.0 * 4 / 2), e.g.m_fVelFactor24p8);
}

// One cycle adds the word shifted left by 24: 2^27 becomes 2^51, which is 360 units at the default
// factor.
TEST(LogGeb, CycleIntegratesTheMasterWord) {
  Enc e;
  e.lMaster = kRev;
  e.Cycles(1);
  EXPECT_DOUBLE_EQ(360.0, ReadD(e.g, kPosition));
  e.Cycles(1);
  EXPECT_DOUBLE_EQ(720.0, ReadD(e.g, kPosition));
  // 2^27 / the 32-bit factor, not the unrounded 360000.0.
  EXPECT_NEAR(359999.996, ReadD(e.g, kVelocity), 0.0005);
  EXPECT_EQ(ReadD(e.g, kVelocity), e.g.GetVelocity());

  Enc back;
  back.lMaster = kRev;
  // With the direction flag off the master's part is negated, so two revolutions end at -720.
  ASSERT_EQ(0, WriteB(back.g, kDirection, false));
  back.Cycles(2);
  EXPECT_DOUBLE_EQ(-720.0, ReadD(back.g, kPosition));
}

// 2^25 is 90 units a cycle. The fourth step lands on exactly 360 and stays there; the fifth
// reaches 450 and wraps to 90. Backwards, 90 goes to 0, which stays, and then -90 becomes 270.
TEST(LogGeb, PeriodeWrapsOnlyBeyondThePeriod) {
  Enc e;
  ASSERT_EQ(0, WriteD(e.g, kPeriode, 360.0));
  e.lMaster = 1 << 25;
  std::vector<double> v;
  for (int i = 0; i < 5; i++) {
    e.Cycles(1);
    v.push_back(ReadD(e.g, kPosition));
  }
  EXPECT_EQ((std::vector<double>{90.0, 180.0, 270.0, 360.0, 90.0}), v);
  // Backwards below 0 comes in from the top.
  e.lMaster = -(1 << 25);
  for (int i = 0; i < 2; i++) e.Cycles(1);
  EXPECT_DOUBLE_EQ(270.0, ReadD(e.g, kPosition));
}

// A delay of 2 ms at 1 ms a cycle looks two master steps ahead, 720 units. The offset of 100
// units/s also moves the encoder but must not enter the difference.
TEST(LogGeb, DelayExtrapolatesOnlyTheMasterPart) {
  Enc e;
  ASSERT_EQ(0, WriteD(e.g, kDelay, 2.0));
  ASSERT_EQ(0, WriteD(e.g, kOffsetVelocity, 100.0));
  e.lMaster = kRev;
  e.Cycles(3);
  EXPECT_DOUBLE_EQ(720.0, ReadD(e.g, kPosition) - ReadD(e.g, kPositionWithoutDelay));
  // The sampling and shaft delays count in both outputs.
  e.g.SetDelays(1.0, 0.5);
  e.Cycles(1);
  const double dWithout = ReadD(e.g, kPositionWithoutDelay);
  EXPECT_DOUBLE_EQ(720.0, ReadD(e.g, kPosition) - dWithout);
  // 1.0 + 0.5 ms is 1.5 cycles, or 540 units ahead of the raw counter, in both outputs; their
  // difference stays at 720.
  EXPECT_NEAR(540.0, dWithout - static_cast<double>(e.g.m_llPosition) * e.g.m_dPosFactorInv, 1e-9);
}

// A rate of 1.0 per second gives 0.001 a cycle, so the factor needs about 1000 cycles from 1.0 to
// 2.0. Enabling the gear starts the ramp and does not jump to the reference.
TEST(LogGeb, GearFactorRampsAndSnapsToItsReference) {
  Enc e;
  ASSERT_EQ(0, WriteD(e.g, kGearRefFactor, 2.0));
  ASSERT_EQ(0, WriteD(e.g, kGearChangeRate, 1.0));
  ASSERT_EQ(0, WriteB(e.g, kGearEnable, true));
  EXPECT_EQ(1.0, e.g.m_dGearFactor) << "Init took the reference of then";
  e.lMaster = 1000;
  int nCycles = 0;
  double dLast = e.g.m_dGearFactor;
  // The exact comparison can end the loop because the factor snaps to its reference; repeated
  // additions of 0.001 alone might miss 2.0. The bound of 2000 keeps a failure from hanging.
  while (e.g.m_dGearFactor != 2.0 && nCycles < 2000) {
    const int64_t llBefore = e.g.m_llPosition;
    e.Cycles(1);
    nCycles++;
    if (e.g.m_dGearFactor != 2.0) { EXPECT_NEAR(0.001, e.g.m_dGearFactor - dLast, 1e-12) << nCycles; }
    dLast = e.g.m_dGearFactor;
    // The fraction of the product is dropped, never carried.
    EXPECT_EQ(static_cast<int64_t>(std::trunc(1000.0 * e.g.m_dGearFactor)) << 24, e.g.m_llPosition - llBefore);
  }
  EXPECT_EQ(2.0, e.g.m_dGearFactor);
  EXPECT_LE(nCycles, 1001);
  e.Cycles(1);
  EXPECT_EQ(2.0, e.g.m_dGearFactor);
  // Off: the master passes unchanged, the factor stays.
  ASSERT_EQ(0, WriteB(e.g, kGearEnable, false));
  const int64_t llBefore = e.g.m_llPosition;
  e.Cycles(1);
  EXPECT_EQ(int64_t{1000} << 24, e.g.m_llPosition - llBefore);
}

// 372.8 is cut to a step of 372: 100 steps reach 37200, and the 101st covers the remaining 82 up
// to 37282. With 2.0 the step would be 0.75, cut to 0, so the offset never starts.
TEST(LogGeb, OffsetVelocityRampsWithItsStep) {
  struct Row {
    float fAcc;
    int32_t lStep;
    int nToTarget;  // 0: never moves
  };
  for (const Row& r : std::vector<Row>{{1000.0f, 372, 101}, {2.0f, 0, 0}}) {
    Enc e;
    ASSERT_EQ(0, WriteF(e.g, kAcceleration, r.fAcc));
    ASSERT_EQ(0, WriteD(e.g, kOffsetVelocity, 100.0));
    EXPECT_EQ(37282, e.g.m_lOffsetVelocityRef24p8);
    EXPECT_EQ(r.lStep, e.g.m_lOffsetAcceleration24p8);
    int n = 0;
    while (e.g.m_lInterneVirtVelocity != 37282 && n < 200) {
      e.Cycles(1);
      n++;
    }
    if (r.nToTarget == 0) {
      EXPECT_EQ(0, e.g.m_lInterneVirtVelocity);
      EXPECT_EQ(0.0, ReadD(e.g, kPosition));
    } else {
      EXPECT_EQ(r.nToTarget, n);
      // Only the offset moves it with the master at 0; the offset
      // position follows the same sum.
      EXPECT_EQ(e.g.m_llOffsetPosition, e.g.m_llPosition);
      EXPECT_GT(ReadD(e.g, kPosition), 0.0);
    }
  }
}

// The position is frozen and not caught up later: the disabled cycles, with a full revolution in
// the master word, add nothing, and the first enabled cycle adds 360 again.
TEST(LogGeb, DisabledFreezesAndReEnablingContinues) {
  Enc e;
  int32_t lFilter = 4;
  ASSERT_EQ(0, e.g.SchreibPar(kDelayFilter, &lFilter));
  e.lMaster = kRev;
  e.Cycles(3);
  EXPECT_NE(0, e.g.m_pEncFilter->m_lLastVelocity24p8);
  const double dPos = ReadD(e.g, kPosition);
  ASSERT_EQ(0, WriteB(e.g, kEnable, false));
  e.Cycles(1);
  EXPECT_EQ(0.0, ReadD(e.g, kVelocity));
  EXPECT_EQ(dPos, ReadD(e.g, kPosition));
  EXPECT_EQ(0, e.g.m_pEncFilter->m_lLastVelocity24p8) << "the filter reset in the first disabled cycle";
  // A marker value: it survives only if the later disabled cycles leave the filter alone.
  e.g.m_pEncFilter->m_lLastVelocity24p8 = 77;
  e.Cycles(2);
  EXPECT_EQ(77, e.g.m_pEncFilter->m_lLastVelocity24p8) << "and only then";
  EXPECT_EQ(dPos, ReadD(e.g, kPosition));
  ASSERT_EQ(0, WriteB(e.g, kEnable, true));
  e.Cycles(1);
  EXPECT_DOUBLE_EQ(dPos + 360.0, static_cast<double>(e.g.m_llPosition) * e.g.m_dPosFactorInv +
                                     static_cast<double>(e.g.m_llDelayPos) * e.g.m_dPosFactorInv);
}

TEST(LogGeb, PositionSetters) {
  Enc e;
  e.lMaster = kRev;
  e.Cycles(2);
  e.g.SetPosAbs(100.0);
  EXPECT_EQ(100.0, ReadD(e.g, kPosition));
  e.Cycles(1);
  EXPECT_DOUBLE_EQ(460.0, ReadD(e.g, kPosition));
  e.g.SetPosRel(2.0);
  EXPECT_DOUBLE_EQ(462.0, ReadD(e.g, kPosition));
  EXPECT_DOUBLE_EQ(462.0, ReadD(e.g, kPositionWithoutDelay));
  // Sets the offset position alone; the encoder's position stays at 462.
  e.g.SetPosAbsVirtuell(5.0);
  // Within one internal unit: the setter truncates.
  EXPECT_NEAR(5.0, ReadD(e.g, kOffsetPosition), 1e-12);
  EXPECT_DOUBLE_EQ(462.0, ReadD(e.g, kPosition));
  // Through the set-position interface as well.
  CL_SetposBasis& s = e.g;
  s.SetPosAbs(10.0);
  EXPECT_EQ(10.0, *s.GetPositionRef());
}

// There are two kinds of refusal: values outside their own range, and values in range whose
// derived word doesn't fit. At feed constant 0.01, 100 units/s would need 1342177280, above the
// limit near 2^30, and a period of 100 about 2.25e19, above 2^63. A feed constant is also refused
// when the stored period no longer fits with its factor.
TEST(LogGeb, CheckedWritesRefuseAndChangeNothing) {
  struct Row {
    const char* pcWhat;
    double dFcFirst;  // 0: keep 360
    double dPeriodeFirst;
    int lPar;
    char cType;  // 'd' double, 'f' float, 'l' int32
    double dValue;
    int32_t lResult;
  };
  const std::vector<Row> rows = {
      {"GearIn 0", 0, 0, kGearIn, 'l', 0, -1021},
      {"GearOut 1000000", 0, 0, kGearOut, 'l', 1000000, -1022},
      {"FeedConstant 0.001", 0, 0, kFeedConstant, 'd', 0.001, -1020},
      {"OffsetVelocity 1000000", 0, 0, kOffsetVelocity, 'd', 1000000.0, -1024},
      {"Acceleration 0.5", 0, 0, kAcceleration, 'f', 0.5, -1025},
      {"OffsetVelocity at FC 0.01", 0.01, 0, kOffsetVelocity, 'd', 100.0, -1026},
      {"Acceleration at FC 0.01", 0.01, 0, kAcceleration, 'f', 100000.0, -1027},
      {"Periode at FC 0.01", 0.01, 0, kPeriode, 'd', 100.0, -1029},
      {"FC 0.01 with Periode 360", 0, 360.0, kFeedConstant, 'd', 0.01, -1029},
      {"GearChangeRate -1", 0, 0, kGearChangeRate, 'd', -1.0, -1},
      {"Periode NaN", 0, 0, kPeriode, 'd', std::nan(""), -1023},
  };
  for (const Row& r : rows) {
    Enc e;
    if (r.dFcFirst != 0) { ASSERT_EQ(0, WriteD(e.g, kFeedConstant, r.dFcFirst)) << r.pcWhat; }
    if (r.dPeriodeFirst != 0) { ASSERT_EQ(0, WriteD(e.g, kPeriode, r.dPeriodeFirst)) << r.pcWhat; }
    const Snapshot before = Of(e.g);
    int32_t lResult = 0;
    if (r.cType == 'd') lResult = WriteD(e.g, r.lPar, r.dValue);
    if (r.cType == 'f') lResult = WriteF(e.g, r.lPar, static_cast<float>(r.dValue));
    if (r.cType == 'l') lResult = WriteL(e.g, r.lPar, static_cast<int32_t>(r.dValue));
    EXPECT_EQ(r.lResult, lResult) << r.pcWhat;
    EXPECT_TRUE(before == Of(e.g)) << r.pcWhat;
  }
}

// 2^51 is added to a position 2^50 below the 64-bit end, so it passes the end and turns negative.
// The 32-bit sum is 2 * (2^31 - 1) = 2^32 - 2, which reads as -2.
TEST(LogGeb, AccumulatorsWrapWithoutUndefinedBehaviour) {
  Enc e;
  // Near the 64-bit end without a period: the position wraps around.
  e.g.m_llPosition = INT64_MAX - (int64_t{kRev} << 24) / 2;
  e.lMaster = kRev;
  e.Cycles(1);
  EXPECT_LT(e.g.m_llPosition, 0);
  // The 32-bit sum of offset and master wraps too.
  e.g.m_lInterneVirtVelocity = INT32_MAX;
  e.g.m_lOffsetVelocityRef24p8 = INT32_MAX;
  e.lMaster = INT32_MAX;
  e.Cycles(1);
  EXPECT_EQ(-2, e.g.m_lInterneVelocity);
  // A gear product beyond 32 bits and the extrapolation beyond 64 bits
  // are held, not converted undefined.
  ASSERT_EQ(0, WriteD(e.g, kGearRefFactor, 999.0));
  e.g.m_dGearFactor = 999.0;
  ASSERT_EQ(0, WriteB(e.g, kGearEnable, true));
  ASSERT_EQ(0, WriteD(e.g, kDelay, 100.0));
  e.g.SetDelays(100.0, 100.0);
  e.Cycles(1);
  // 300 ms of delay at 1 ms are 300 cycles. Even a word held at 2^31 gives 2^55 a cycle and so
  // about 1.1e19 in all, above the 9.2e18 of INT64_MAX.
  EXPECT_EQ(INT64_MAX, e.g.m_llDelayPos);
}

// Cycle times of 1, 2 and 4 ms have a constant of their own; 3 ms has none and gives 0. A cycle
// time of 0 gives the same as 1 ms.
TEST(LogGeb, PosDelayIsAConstantOfTheCycleTime) {
  struct Row {
    int32_t lT;
    double d;
  };
  for (const Row& r : std::vector<Row>{{1, 1.40025}, {2, 3.14025}, {4, 6.60025}, {3, 0.0}, {0, 1.40025}}) {
    drivetest::CycleTime t(r.lT);
    CL_LogGeb g(kAdr, nullptr);
    EXPECT_EQ(r.d, g.GetPosDelayMS()) << r.lT;
  }
}

// Cycles before the user enable publish nothing, and Get shows that by returning 0. After it, the
// delay of 1.0 puts the reference position one cycle ahead of the one without delay, so swapped
// fields would be seen.
TEST(LogGeb, SnapshotOnlyOnceEnabledAndItsAgeOnTheClock) {
  Enc e;
  e.lMaster = kRev;
  e.Cycles(1);
  tPOS_VEL_TSC st = {};
  EXPECT_EQ(0u, e.g.GetPosVelTscXchg().Get(st)) << "nothing published before the user enable";
  e.g.GetPosVelTscXchg().SetUserEnable(true);
  uint32_t ulStamp = 4711;
  CL_LogGeb::m_pfnRtpClockBegin = +[] { return 4711u; };
  ASSERT_EQ(0, WriteD(e.g, kDelay, 1.0));
  e.Cycles(1);
  CL_LogGeb::m_pfnRtpClockBegin = nullptr;
  ASSERT_NE(0u, e.g.GetPosVelTscXchg().Get(st));
  EXPECT_EQ(ulStamp, st.ulTsc);
  EXPECT_EQ(e.g.m_tPosVelTsc.dMechRefPos, st.dMechRefPos);
  EXPECT_EQ(e.g.m_dPositionWithoutDelay, st.dMechPos);
  EXPECT_NE(st.dMechRefPos, st.dMechPos);
  EXPECT_EQ(e.g.GetVelocity(), st.dRefVelocity);
  EXPECT_EQ(0.0, st.dShaftMechRefPos);
  EXPECT_EQ(0.0, st.dShaftMechPos);
  EXPECT_EQ(0.0, st.dMechVelocity);
}

// On the virtual clock the counter stands still between ticks: the age
// is the stamp's distance in counts times 10 ns. The counter is read as
// 32 bits, so a stamp "ahead" of it is one from before the wrap.
TEST(LogGeb, PosVelTimeAgeOnTheVirtualClock) {
  struct Row {
    uint32_t ulCountsOld;
    double dAgeUs;
  };
  // Kept and put back at the end: the hook is static and would change the clock for later tests.
  auto* pfnOld = CL_TimeDiff::m_pfnRtpGibZeitProClock;
  CL_TimeDiff::m_pfnRtpGibZeitProClock = +[] { return 10.0; };
  // At 10 ns a count, 100000 counts are 1000 us and 200 counts are 2 us.
  for (const Row& r : std::vector<Row>{{100000, 1000.0}, {200, 2.0}}) {
    Enc e;
    e.lMaster = kRev;
    e.g.GetPosVelTscXchg().SetUserEnable(true);
    // Static, because a lambda that captures cannot become the plain function pointer the hook
    // needs.
    static uint32_t s_ulCountsOld;
    s_ulCountsOld = r.ulCountsOld;
    CL_LogGeb::m_pfnRtpClockBegin = +[] { return CL_TimeDiff::GetTsc() - s_ulCountsOld; };
    e.Cycles(1);
    CL_LogGeb::m_pfnRtpClockBegin = nullptr;
    double dPos = 0, dVel = 0, dAge = 0;
    uint32_t ulTsc = 0;
    ASSERT_EQ(0, e.g.GetPosVelTime(&dPos, &dVel, &ulTsc, &dAge));
    EXPECT_EQ(360.0, dPos);
    EXPECT_EQ(e.g.GetVelocity(), dVel);
    EXPECT_EQ(CL_TimeDiff::GetTsc(), ulTsc);
    EXPECT_DOUBLE_EQ(r.dAgeUs, dAge) << r.ulCountsOld;
  }
  CL_TimeDiff::m_pfnRtpGibZeitProClock = pfnOld;
}

namespace {

// A master axis: the test axis with the test drive as its slave, found
// at its address through the encoder's axis look-up.
class MasterAxis : public drivetest::TestAxis {
 public:
  MasterAxis() {
    m_pSercosSlave = &m_Drive;
    CL_Kel7Name::SchreibName(0, "Master1");
    m_Drive.m_dShaftDelay = 0.75;
    // The hooks' lambdas capture nothing, so they find the axis through this static pointer; only
    // one MasterAxis may exist at a time.
    s_pAxis = this;
    // As the registry's side finds it: the drive behind the slave.
    CL_LogGebBasic::m_pfnFindAxisMaster = +[](int32_t lLogAdr, S_LogGebAxisMaster* p) {
      if (static_cast<uint32_t>(lLogAdr) != 0x84010000u) return false;
      // Gives null when the slave is missing or is no drive, which the return value then reports
      // as not found.
      p->pDrive = dynamic_cast<CL_DriveOrim*>(s_pAxis->GetSercosSlaveRef());
      p->pEncSource = p->pDrive;
      p->pdShaftDelay = p->pDrive != nullptr ? &p->pDrive->m_dShaftDelay : nullptr;
      p->plWord = CL_LogGebBasic::m_pfnAxisVelocityRef != nullptr ? CL_LogGebBasic::m_pfnAxisVelocityRef(s_pAxis)
                                                                  : nullptr;
      p->pcName = s_pAxis->GibName();
      return p->pDrive != nullptr && p->plWord != nullptr;
    };
    CL_LogGebBasic::m_pfnAxisVelocityRef = +[](CL_Axis* p) -> int32_t* {
      return p == s_pAxis ? &s_pAxis->m_lWord : nullptr;
    };
  }
  // The hooks are static; left set, they would reach a destroyed axis in the next test.
  ~MasterAxis() override {
    CL_LogGebBasic::m_pfnFindAxisMaster = nullptr;
    CL_LogGebBasic::m_pfnAxisVelocityRef = nullptr;
    s_pAxis = nullptr;
  }
  static inline MasterAxis* s_pAxis = nullptr;
  void SetSlave(CL_SercosSlave* p) { m_pSercosSlave = p; }
  drivetest::TestDrive m_Drive;
  int32_t m_lWord = 0;
};

// What a coupling shows and uses: name, delays, word and source. The drive pointer is checked
// apart, because a failed coupling clears it while these stay.
struct Coupling {
  std::string sName;
  double dSampling, dShaft;
  int32_t* plWord;
  CL_EncSource* pSource;
  bool operator==(const Coupling&) const = default;
};
Coupling Of(CL_LogGeb& g) {
  return {ReadS(g, kInObject), ReadD(g, kSamplingDelay), ReadD(g, kShaftDelay), g.m_plMasterVelocity,
          g.m_pMasterEncSource};
}

}  // namespace

// 0x0B020000 is the second virtual encoder, index 1 in g_pVirtGeb. It brings a velocity word but
// no encoder source, so the encoder uses its own m_sNoMasterEncSource.
TEST(LogGebCoupling, VirtualEncoderMasterAndDisconnect) {
  CL_VirtGebContr v(2);
  ASSERT_EQ(0, g_pVirtGeb[1]->SchreibName("Leit2"));
  Enc e;
  ASSERT_EQ(0, e.g.SetMasterEncoder(0x0B020000));
  EXPECT_EQ(Coupling({"Leit2", 0.0, 0.0, &g_pVirtGeb[1]->m_lVelocity24p8, &e.g.m_sNoMasterEncSource}), Of(e.g));
  EXPECT_EQ(nullptr, e.g.m_pMasterDrive);
  g_pVirtGeb[1]->m_lVelocity24p8 = kRev;
  e.Cycles(1);
  EXPECT_EQ(360.0, ReadD(e.g, kPosition));

  // Not found or not a master: -2, the coupling stays.
  for (uint32_t ulMaster : {0x0B030000u, 0x0B000000u, 0x21010000u, 0x0D010000u, 0x0D020000u, 0x84010000u, 0x12345678u}) {
    // Among the addresses are a third virtual encoder where two exist, instance 0, the encoder's
    // own address and an axis while no axis look-up is set.
    EXPECT_EQ(-2, e.g.SetMasterEncoder2(static_cast<int32_t>(ulMaster), 3)) << std::hex << ulMaster;
    EXPECT_EQ(Coupling({"Leit2", 0.0, 0.0, &g_pVirtGeb[1]->m_lVelocity24p8, &e.g.m_sNoMasterEncSource}), Of(e.g));
  }

  // Master 0: the zero word, no name, no delays.
  e.g.SetDelays(1.0, 2.0);
  ASSERT_EQ(0, e.g.SetMasterEncoder2(0, 3));
  EXPECT_EQ(Coupling({"", 0.0, 0.0, &e.g.m_lNoMasterVelocity, &e.g.m_sNoMasterEncSource}), Of(e.g));
  e.Cycles(1);
  EXPECT_EQ(360.0, ReadD(e.g, kPosition));
}

// The cycle time of 2 ms shows up as the sampling delay of an axis master. Without mode 5 the
// shaft delay is 0 although the drive has 0.75.
TEST(LogGebCoupling, AxisMasterByMode) {
  InTask([] {
    drivetest::CycleTime t(2);
    MasterAxis axis;
    Enc e;
    ASSERT_EQ(0, e.g.SetMasterEncoder(0x84010000));
    EXPECT_EQ(Coupling({"Master1", 2.0, 0.0, &axis.m_lWord, &axis.m_Drive}), Of(e.g));
    EXPECT_EQ(&axis.m_Drive, e.g.m_pMasterDrive);
    // Mode 5 takes the drive's shaft delay.
    ASSERT_EQ(0, e.g.SetMasterEncoder2(0x84010000, 5));
    EXPECT_EQ(Coupling({"Master1", 2.0, 0.75, &axis.m_lWord, &axis.m_Drive}), Of(e.g));
    // A failed coupling clears the drive, nothing else.
    EXPECT_EQ(-2, e.g.SetMasterEncoder2(0x84020000, 3));
    EXPECT_EQ(nullptr, e.g.m_pMasterDrive);
    EXPECT_EQ(Coupling({"Master1", 2.0, 0.75, &axis.m_lWord, &axis.m_Drive}), Of(e.g));
  });
}

// A refused mode must not switch the encoder to the axis: it keeps its
// old word, source, name and delays.
TEST(LogGebCoupling, AxisWithAnotherModeIsRefusedBeforeAnythingChanges) {
  InTask([] {
    MasterAxis axis;
    CL_VirtGebContr v(1);
    Enc e;
    ASSERT_EQ(0, e.g.SetMasterEncoder(0x0B010000));
    // Values that a coupling to this axis would replace, so a partial switch shows.
    e.g.SetDelays(0.5, 0.25);
    const Coupling before = Of(e.g);
    for (int32_t lMode : {4, 0, 2, 6, -1}) {
      EXPECT_EQ(-3, e.g.SetMasterEncoder2(0x84010000, lMode)) << lMode;
      EXPECT_EQ(before, Of(e.g)) << lMode;
      EXPECT_EQ(nullptr, e.g.m_pMasterDrive);
    }
    axis.m_lWord = kRev;
    e.Cycles(1);
    EXPECT_EQ(0.0, static_cast<double>(e.g.m_llPosition)) << "still on the virtual encoder's word";
  });
}

// The look-up needs both parts. Each is taken away in turn, and the word hook is restored before
// the drive goes, so the second failure has one cause.
TEST(LogGebCoupling, AxisWithoutDriveOrWordIsNotFound) {
  InTask([] {
    MasterAxis axis;
    Enc e;
    const Coupling before = Of(e.g);
    auto* pfnWord = CL_LogGebBasic::m_pfnAxisVelocityRef;
    CL_LogGebBasic::m_pfnAxisVelocityRef = nullptr;
    EXPECT_EQ(-2, e.g.SetMasterEncoder(0x84010000)) << "no word";
    CL_LogGebBasic::m_pfnAxisVelocityRef = pfnWord;
    axis.SetSlave(nullptr);
    EXPECT_EQ(-2, e.g.SetMasterEncoder(0x84010000)) << "no drive";
    EXPECT_EQ(before, Of(e.g));
  });
}

// The results for modes 1 and 2 fit the shaft delay that lMode wants less the one the coupling
// already includes: mode 1 wants 0 and mode 2 the drive's 0.75. Coupled with 3, which includes
// none, that gives 0 and 0.75; coupled with 5, -0.75 and 0.
TEST(LogGebCoupling, PosDiffDelayFollowsTheMasterAxisShaftDelay) {
  InTask([] {
    MasterAxis axis;
    Enc e;
    struct Row {
      int32_t lCoupleMode;  // 0: no master axis
      int32_t lMode;
      double d;
    };
    for (const Row& r : std::vector<Row>{{0, 1, 0.0},
                                         {0, 2, 0.0},
                                         {3, 1, 0.0},
                                         {3, 2, 0.75},
                                         {5, 1, -0.75},
                                         {5, 2, 0.0},
                                         {5, 3, 0.0}}) {
      ASSERT_EQ(0, r.lCoupleMode == 0 ? e.g.SetMasterEncoder(0) : e.g.SetMasterEncoder2(0x84010000, r.lCoupleMode));
      EXPECT_EQ(r.d, e.g.GetPosDiffDelayMS(r.lMode)) << r.lCoupleMode << " " << r.lMode;
    }
  });
}

// While disconnected the new address is only remembered; the encoder runs on its zero word until
// ConnectAttachedMaster puts the address in place.
TEST(LogGebCoupling, PutMasterAdrKeepsTheAttachedWordWhileDisconnected) {
  Enc e;
  int32_t lOther = kRev;
  e.g.DisconnectAttachedMaster();
  EXPECT_EQ(&e.g.m_lNoMasterVelocity, e.g.m_plMasterVelocity);
  e.g.PutMasterAdr(&lOther);
  EXPECT_EQ(&e.g.m_lNoMasterVelocity, e.g.m_plMasterVelocity);
  e.Cycles(1);
  EXPECT_EQ(0.0, ReadD(e.g, kPosition));
  e.g.ConnectAttachedMaster();
  EXPECT_EQ(&lOther, e.g.m_plMasterVelocity);
  e.Cycles(1);
  EXPECT_EQ(360.0, ReadD(e.g, kPosition));
}

// The inner block ends the first controller's life, so that the global pointers can be checked for
// null before the next one is built.
TEST(LogGebContr, CreatesFindsAndCyclesItsEncoders) {
  {
    CL_LogGebContr c(3);
    EXPECT_EQ(&c, g_pLogGebContr);
    ASSERT_NE(nullptr, g_pLogGeb[2]);
    EXPECT_EQ(nullptr, g_pLogGeb[3]);
    EXPECT_EQ(0x0D030000, g_pLogGeb[2]->GibLogAdr());
    EXPECT_EQ(g_pLogGeb[1]->GetPositionRef(), g_pLogGebPosition[1]);
    EXPECT_EQ(g_pLogGeb[1], c.GetInstanz(0x0D020000));
    // The low 16 bits don't matter for finding the encoder: 0x0D020005 still leads to the second
    // one.
    EXPECT_EQ(g_pLogGeb[1]->GetPositionRef(), c.GetPositionRef(0x0D020005));
    // 0x0D040000 lies past the three encoders, and 0x0DC90000 is instance 201, past the limit of
    // 200.
    for (int32_t lAdr : {0x0D000000, 0x0D040000, 0x0B010000, 0x0DFF0000, 0x0DC90000}) {
      EXPECT_EQ(nullptr, c.GetInstanz(lAdr)) << std::hex << lAdr;
      EXPECT_EQ(nullptr, c.GetPositionRef(lAdr));
      EXPECT_EQ(0.0, c.GetPosDelayMS(lAdr));
      EXPECT_EQ(-1, c.SetMasterEncoder(lAdr, 0));
      EXPECT_EQ(-1, c.SetMasterEncoder2(lAdr, 0, 3));
    }
    EXPECT_EQ(1.40025, c.GetPosDelayMS(0x0D010000));
    // The -1 above means no such encoder; -2 here means that the encoder exists but its master
    // does not.
    EXPECT_EQ(-2, c.SetMasterEncoder2(0x0D010000, 0x0B010000, 3));
    EXPECT_EQ(0, c.SetMasterEncoder2(0x0D010000, 0, 3));
    c.Init();
    int32_t lWord = kRev;
    c.PutMasterAdr(1, &lWord);
    // Index 200 is past the last possible encoder, and the call must have no effect.
    c.PutMasterAdr(200, &lWord);
    c.Cycle();
    EXPECT_EQ(0.0, *g_pLogGebPosition[0]);
    EXPECT_EQ(360.0, *g_pLogGebPosition[1]);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, LogGebShow());
    const std::string s = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, s.find("L_ENC 0x0d020000")) << s;
  }
  EXPECT_EQ(nullptr, g_pLogGebContr);
  EXPECT_EQ(nullptr, g_pLogGeb[0]);
  testing::internal::CaptureStdout();
  {
    CL_LogGebContr tooMany(201);
    EXPECT_EQ(nullptr, g_pLogGeb[0]) << "more than 200 make none";
  }
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("201 logical encoders configured"));
  CL_LogGebContr all(200);
  EXPECT_EQ(0x0DC80000, g_pLogGeb[199]->GibLogAdr());
}
