// The conversion of computed values to the drive's integer words, built
// with UndefinedBehaviorSanitizer stopping at its first report: NaN,
// infinities and values far beyond a word give a defined word.
#include "DriveConvert.h"

#include <gtest/gtest.h>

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

}  // namespace
