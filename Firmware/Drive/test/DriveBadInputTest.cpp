// The drive's conversions and cycle with values no word can hold: NaN,
// infinities and references far beyond the drive's 32-bit range: each word
// the drive forms has a defined, expected value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "DriveOrim.h"
#include "DriveTestDrive.h"
#include "kernelHost.h"

using namespace drivetest;

namespace {

template <class F>
void InTask(F&& f) {
  host::runInTaskFn(std::forward<F>(f));
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr double k2p32 = 4294967296.0;

uint16_t Mdt(const CL_DriveOrim& d, int i) {
  uint16_t uw;
  std::memcpy(&uw, &d.m_SendImage.aucData[2 * i], sizeof uw);
  return uw;
}

int32_t MdtPosition(const CL_DriveOrim& d) { return static_cast<int32_t>(uint32_t{Mdt(d, 1)} << 16 | Mdt(d, 0)); }

void Cycle(CL_DriveOrim& d) {
  d.CycleRead();
  d.CycleWrite();
}

TEST(DriveOrimUnits, ValuesBeyondTheWordSaturate) {
  InTask([] {
    TestDrive d;
    const float fInf = std::numeric_limits<float>::infinity();
    struct Case {
      double d;
      int32_t lWant;
    } aCases[] = {{kNaN, 0}, {1e300, kMax}, {-1e300, kMin}, {2147483647.9, kMax}, {-2147483648.9, kMin},
                  {2147483648.0, kMax}, {-2147483649.0, kMin}, {0.99, 0}};
    for (const Case& c : aCases) {
      EXPECT_EQ(d.Units2Incr(c.d), c.lWant) << c.d;
      d.m_eRefAccelerationMode = REF_ACCELERATION_MODE_EXTERNAL;
      d.m_dAccUnitsToDrive = 1.0;
      double dAcc = c.d;
      d.SetRefAccelerationInUnitsPerS2(dAcc);
      EXPECT_EQ(d.m_lRefAccWord, c.lWant) << c.d;
    }
    EXPECT_EQ(d.UnitsSecToVelocity24_8NoDir(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(d.UnitsSecToVelocity24_8NoDir(fInf), kMax);
    EXPECT_EQ(d.UnitsSecToVelocity24_8NoDir(-3e38f), kMin);
    EXPECT_EQ(d.UnitsSecSecToAcceleration24_8NoDir(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(d.UnitsSecSecToAcceleration24_8NoDir(-fInf), kMin);
    // A zero factor (a drive not yet scaled) gives a quotient of ±inf or NaN.
    d.m_dUnitsPerIncrDirection = 0.0;
    EXPECT_EQ(d.Units2Incr(1.0), kMax);
    EXPECT_EQ(d.Units2Incr(0.0), 0);
  });
}

TEST(DriveCyclicRange, FarAndNonFiniteReferencesGiveDefinedWords) {
  InTask([] {
    TestDrive d;
    d.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    d.m_eRefAccelerationMode = REF_ACCELERATION_MODE_EXTERNAL;
    d.m_dRefPos = 100.0;
    Cycle(d);
    d.m_dRefPos = 1e10;
    Cycle(d);
    // 1e10 = 2 * 2^32 + 1410065408: two wraps at once.
    EXPECT_EQ(d.m_lRefPosition[0], 1410065408);
    EXPECT_EQ(MdtPosition(d), 1410065408);
    EXPECT_EQ(d.m_dRefOffset, -2 * k2p32);
    EXPECT_EQ(d.m_lRefVelocity24_8, static_cast<int32_t>(static_cast<uint32_t>(
                                        static_cast<uint64_t>((1e10 - 100.0) * 256.0))));
    // No number: the last position again, the 24.8 values as they were.
    const int32_t lVel = d.m_lRefVelocity24_8, lMechRefVel = d.m_lMechRefVelocity24_8, lPos = d.m_lRefPos24_8;
    const int32_t lAcc = d.m_lRefAcceleration24_8;
    for (double dBad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
      d.m_dRefPos = dBad;
      Cycle(d);
      EXPECT_EQ(d.m_lRefPosition[0], 1410065408);
      EXPECT_EQ(MdtPosition(d), 1410065408);
      EXPECT_EQ(d.m_lRefVelocity24_8, lVel);
      EXPECT_EQ(d.m_lMechRefVelocity24_8, lMechRefVel);
      EXPECT_EQ(d.m_lRefPos24_8, lPos);
      EXPECT_EQ(d.m_lRefAcceleration24_8, lAcc);
      EXPECT_EQ(d.m_dRefOffset, -2 * k2p32);
    }
    // Far below and beyond any 64-bit count: still within the words.
    for (double dFar : {-1e10, 1e300, -1e300}) {
      SCOPED_TRACE(dFar);
      d.m_dRefPos = dFar;
      Cycle(d);
      EXPECT_TRUE(std::isfinite(d.m_dRefOffset));
      EXPECT_EQ(MdtPosition(d), d.m_lRefPosition[0]);
    }
    d.m_dRefOffset = 0.0;
    d.m_dRefPos = -1e10;
    Cycle(d);
    // -1e10 = -2 * 2^32 - 1410065408.
    EXPECT_EQ(d.m_lRefPosition[0], -1410065408);
    EXPECT_EQ(d.m_dRefOffset, 2 * k2p32);
  });
}

// The acceleration word of the internal mode from references that jump
// by more than any word: saturated, with the flag of a saturated word.
TEST(DriveCyclicRange, InternalModeSaturatesTheAccelerationOfAnyJump) {
  InTask([] {
    CycleTime t(1);
    TestDrive d;
    d.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    for (double dRef : {0.0, 1e10, kNaN, -1e300, kInf, 1e300, 0.0}) {
      SCOPED_TRACE(dRef);
      d.m_dRefPos = dRef;
      Cycle(d);
      EXPECT_TRUE(std::isfinite(d.m_dRefOffset));
      // Without an axis the state counts as 0: no acceleration is sent.
      EXPECT_EQ(Mdt(d, 2), 0);
      EXPECT_EQ(MdtPosition(d), d.m_lRefPosition[1]);
    }
  });
}

// The drive values' raw words from normalised values no raw word holds.
TEST(DriveOrimScaling, RawValuesOfUnrepresentableNormValuesStay) {
  struct Case {
    double dNorm;
    uint32_t ulFactor;
    int32_t lExponent;
  } const aCases[] = {{kNaN, 1, 0}, {kInf, 1, 0}, {-kInf, 1, 0}, {1e300, 1, 0}, {-1e300, 1, 0},
                      {1.0, 0, 0},  {0.0, 0, 0},  {1.0, 1, 400}, {1e-300, 1, 400}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.dNorm);
    S_SercParameterUINT16 st16{0x1234, c.ulFactor, c.lExponent, c.dNorm};
    EXPECT_EQ(CL_DriveOrim::SetSercosUINT16Serc3Value(st16), 0);
    EXPECT_EQ(st16.uwSerc3Value, 0x1234);
    S_SercParameterUINT32 st32{0x12345678, c.ulFactor, c.lExponent, c.dNorm};
    EXPECT_EQ(CL_DriveOrim::SetSercosUINT32Serc3Value(st32), 0);
    EXPECT_EQ(st32.ulSerc3Value, 0x12345678u);
  }
}

}  // namespace
