// The calibration of time-stamp counts into nanoseconds.
#include "TimeDiff.h"

#include <gtest/gtest.h>

TEST(CL_TimeDiff, CalibrationAndIntegerConversion) {
  CL_TimeDiff::m_udlTimeNsPerClockInt = 0;
  CL_TimeDiff::m_dNsPerClock = 0.0;
  EXPECT_EQ(CL_TimeDiff::CalculateTimeDiffInt(123456), 0u);
  CL_TimeDiff::SetClocksPerSeconds(2000000000ull);
  EXPECT_EQ(CL_TimeDiff::m_udlTimeNsPerClockInt, 32768u);
  EXPECT_DOUBLE_EQ(CL_TimeDiff::m_dNsPerClock, 0.5);
  EXPECT_EQ(CL_TimeDiff::CalculateTimeDiffInt(2000), 1000u);
  CL_TimeDiff::SetClocksPerSeconds(0);
  EXPECT_EQ(CL_TimeDiff::m_udlTimeNsPerClockInt, 32768u);
  // 3 GHz: the factor is cut by the integer division.
  CL_TimeDiff::SetClocksPerSeconds(3000000000ull);
  EXPECT_EQ(CL_TimeDiff::m_udlTimeNsPerClockInt, 21845u);
  // The product keeps its low 64 bits.
  EXPECT_EQ(CL_TimeDiff::CalculateTimeDiffInt(0xFFFFFFFFFFFFFFFFull), (0xFFFFFFFFFFFFFFFFull * 21845ull) >> 16);
}
