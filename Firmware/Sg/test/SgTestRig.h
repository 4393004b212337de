#pragma once
// What the positioning generators' tests share: an axis, its drive and a
// generator bound to it, with the increments it writes per cycle;
// velocities in units per cycle (one unit per increment).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "DriveTestDrive.h"
#include "TestIecPouCallContr.h"

namespace sgtest {

template <class G>
struct SgRig {
  SgRig() {
    axis.m_pDriveOrim = &drive;
    pos.Init(&axis);
  }
  void SetRef(double dPos, double dVelPerCycle, double dAccPerCycle2 = 0.0) {
    *drive.GetRefPositionRef() = dPos;
    *drive.GetRefVelocity24_8Ref() = static_cast<int32_t>(std::lround(dVelPerCycle * 256.0));
    drive.m_lRefAcceleration24_8 = static_cast<int32_t>(std::lround(dAccPerCycle2 * 256.0));
  }
  double Ref() { return *drive.GetRefPositionRef(); }
  // Runs f and records the increment when it wrote the reference: every
  // write takes the last cycle's reference, so a marker there shows it.
  template <class F>
  int32_t Step(F&& f) {
    drive.m_dRefPosLastCycle = std::numeric_limits<double>::quiet_NaN();
    const double dBefore = Ref();
    const int32_t l = f();
    if (!std::isnan(drive.m_dRefPosLastCycle)) vIncr.push_back(Ref() - dBefore);
    return l;
  }
  // Cycles until the generator ends, with a bound far above any profile
  // here. The calls that returned 1.
  int RunToEnd() {
    int n = 0;
    while (n < 100000 && Step([&] { return pos.Cycle(); }) == 1) ++n;
    return n;
  }
  // Terminates the running motion with the IEC-call record on and checks
  // the record: "PosTerminate" with result 0.
  void TerminateRecorded() {
    ASSERT_NE(g_pTestIecPouCallContr, nullptr);
    axis.SetLastIecPou("Before", nullptr, 0);
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(true);
    pos.PosTerminate();
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(false);
    ASSERT_NE(axis.GetLastIecPouName(), nullptr);
    EXPECT_EQ(std::string(axis.GetLastIecPouName()), "PosTerminate");
    int32_t lRecorded = -1;
    ASSERT_EQ(axis.GetSizeOfLastIecPouReturn(), static_cast<int32_t>(sizeof lRecorded));
    std::memcpy(&lRecorded, axis.GetLastIecPouReturn(), sizeof lRecorded);
    EXPECT_EQ(lRecorded, 0);
  }

  drivetest::TestAxis axis;
  drivetest::TestDrive drive{&axis};
  G pos{&axis};
  std::vector<double> vIncr;
};

}  // namespace sgtest
