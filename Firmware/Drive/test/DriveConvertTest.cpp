// The conversion of computed values to the drive's integer words, built
// with UndefinedBehaviorSanitizer stopping at its first report: NaN,
// infinities and values far beyond a word give a defined word.
#include "DriveConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(DriveConvert, BadValuesGiveADefinedWord) {
  struct Case {
    double d;
    int32_t l32;
    int16_t w16;
    uint32_t ul32;
  } aCases[] = {
      {kNaN, 0, 0, 0},
      {-kNaN, 0, 0, 0},
      {kInf, INT32_MAX, INT16_MAX, UINT32_MAX},
      {-kInf, INT32_MIN, INT16_MIN, 0},
      {1e300, INT32_MAX, INT16_MAX, UINT32_MAX},
      {-1e300, INT32_MIN, INT16_MIN, 0},
      // The ends of the range and just beyond.
      {2147483647.0, INT32_MAX, INT16_MAX, 2147483647u},
      {2147483647.999, INT32_MAX, INT16_MAX, 2147483647u},
      {2147483648.0, INT32_MAX, INT16_MAX, 2147483648u},
      {-2147483648.0, INT32_MIN, INT16_MIN, 0},
      {-2147483648.999, INT32_MIN, INT16_MIN, 0},
      {-2147483649.0, INT32_MIN, INT16_MIN, 0},
      {4294967295.5, INT32_MAX, INT16_MAX, UINT32_MAX},
      {4294967296.0, INT32_MAX, INT16_MAX, UINT32_MAX},
      {32767.9, 32767, INT16_MAX, 32767u},
      {32768.0, 32768, INT16_MAX, 32768u},
      {-32769.0, -32769, INT16_MIN, 0},
      // Inside: toward zero.
      {2.9, 2, 2, 2u},
      {-2.9, -2, -2, 0},
      {-0.9, 0, 0, 0},
  };
  for (const Case& c : aCases) {
    EXPECT_EQ(DriveTruncate<int32_t>(c.d), c.l32) << c.d;
    EXPECT_EQ(DriveTruncate<int16_t>(c.d), c.w16) << c.d;
    EXPECT_EQ(DriveTruncate<uint32_t>(c.d), c.ul32) << c.d;
  }
}

// The reference in increments wraps into the drive's 32-bit range by as
// many whole 2^32 as it takes, however far it is.
TEST(DriveConvert, IncrementsWrapIntoTheWordsRange) {
  constexpr double k2p31 = 2147483648.0;
  constexpr double k2p32 = 4294967296.0;
  struct Case {
    double dIn, dOut, dMoved;
  } aCases[] = {
      {0.0, 0.0, 0.0},
      {k2p31 - 1, k2p31 - 1, 0.0},
      {k2p31, -k2p31, -k2p32},
      {-k2p31, -k2p31, 0.0},
      {-k2p31 - 0.5, -k2p31 - 0.5, 0.0},
      {-k2p31 - 1, k2p31 - 1, k2p32},
      {1e10, 1410065408.0, -2 * k2p32},
      {-1e10, -1410065408.0, 2 * k2p32},
      {1e10 + 0.75, 1410065408.75, -2 * k2p32},
  };
  for (const Case& c : aCases) {
    double dMoved = 1.0;
    EXPECT_EQ(DriveWrapIncrements(c.dIn, &dMoved), c.dOut) << c.dIn;
    EXPECT_EQ(dMoved, c.dMoved) << c.dIn;
  }
  // Beyond every 64-bit count: inside the range, a defined word.
  for (double d : {1e300, -1e300, 1.7e308}) {
    double dMoved = 0.0;
    const double dOut = DriveWrapIncrements(d, &dMoved);
    EXPECT_GE(dOut, -k2p31) << d;
    EXPECT_LT(dOut, k2p31) << d;
    EXPECT_EQ(DriveTruncate<int32_t>(dOut), static_cast<int32_t>(dOut));
  }
}

TEST(DriveConvert, Low32KeepsTheWordsBitsOfAnyMagnitude) {
  struct Case {
    double d;
    int32_t l;
  } aCases[] = {
      {0.0, 0},         {256.9, 256},          {-256.9, -256},
      {2147483648.0, INT32_MIN}, {4294967296.0 + 5, 5}, {-4294967296.0 - 5, -5},
      {2.56e12, static_cast<int32_t>(static_cast<uint32_t>(2560000000000LL))},
      {1e300, DriveLow32(std::fmod(1e300, 4294967296.0))},
  };
  for (const Case& c : aCases) EXPECT_EQ(DriveLow32(c.d), c.l) << c.d;
}

}  // namespace

namespace {

// The modulo command of one cycle, also for the references no drive can
// take: those give no words at all, never a truncation of their own.
TEST(DriveConvert, ModuloCommandMovesOnceAndRefusesWhatCannotBeTruncated) {
  constexpr uint32_t M = 524288;
  struct Case {
    double p;
    uint32_t ulModulo;
    bool bValid;
    double dMoved;
    int32_t lCorrection;
    int32_t lIncr;
    int32_t lIncr24_8;
  } aCases[] = {
      {kNaN, M, false, 0, 0, 0, 0},
      {kNaN, 0, false, 0, 0, 0, 0},
      {kInf, M, false, 0, 0, 0, 0},
      {-kInf, 0, false, 0, 0, 0, 0},
      {1e300, M, false, 0, 0, 0, 0},
      {-1e300, 0, false, 0, 0, 0, 0},
      // 2^55: p x 256 is 2^63, one past the 64-bit range.
      {36028797018963968.0, 0, false, 0, 0, 0, 0},
      {524300.5, M, true, -524288.0, int32_t(M << 8), 12, 3200},
      {524288.0, M, true, -524288.0, int32_t(M << 8), 0, 0},
      {524287.75, M, true, 0, 0, 524287, int32_t(524287.75 * 256)},
      {-0.5, M, true, 0, 0, 0, -128},
      {-1.0, M, true, 524288.0, -int32_t(M << 8), 524287, int32_t(524287u * 256u)},
      // Far beyond the range: one move, the words wrap as the drive's do.
      {1e12, M, true, -524288.0, int32_t(M << 8), DriveLow32(1e12 - 524288.0), DriveLow32((1e12 - 524288.0) * 256.0)},
      {2147483648.0, 0, true, -4294967296.0, 0, INT32_MIN, 0},
      {2147483647.5, 0, true, 0, 0, INT32_MAX, DriveLow32(2147483647.5 * 256.0)},
      {-2147483649.0, 0, true, 4294967296.0, 0, INT32_MAX, DriveLow32(2147483647.0 * 256.0)},
      {-2147483648.5, 0, true, 0, 0, INT32_MIN, DriveLow32(-2147483648.5 * 256.0)},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.p << " M=" << c.ulModulo);
    const S_DriveModuloCommand st = DriveModuloCommand(c.p, c.ulModulo);
    EXPECT_EQ(st.bValid, c.bValid);
    EXPECT_EQ(st.dMoved, c.dMoved);
    EXPECT_EQ(st.lCorrection24_8, c.lCorrection);
    EXPECT_EQ(st.lIncr, c.lIncr);
    EXPECT_EQ(st.lIncr24_8, c.lIncr24_8);
  }
}

}  // namespace
