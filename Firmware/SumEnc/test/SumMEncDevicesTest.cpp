// The multi-input sum encoders' sources of the device side as the image
// links them: an axis converts through its drive, an incremental input
// by its velocity factor, each on the slot's word.
#include "SumMEnc.h"

#include <gtest/gtest.h>

#include <utility>

#include "DriveTestDrive.h"
#include "IncIn.h"
#include "IncInQuorvanePC.h"
#include "SumMEncContr.h"
#include "SumMEncIn.h"
#include "SumMEncInContr.h"
#include "kernelHost.h"

namespace {

template <class F>
void InTask(F&& f) {
  host::runInTaskFn(std::forward<F>(f));
}

}  // namespace

TEST(SumMEncDevices, AnAxisConvertsThroughItsDriveAndWithoutOneToZero) {
  ASSERT_NE(nullptr, CL_SumMEnc::m_pfnFindAxis);
  ASSERT_NE(nullptr, CL_SumMEnc::m_pfnAxisToUnits);
  InTask([] {
    CL_SumMEncContr sm(1);
    CL_SumMEncInContr si(1);
    si.At(0)->SetObjParent(sm.At(0));
    si.InitAfterSetFatherObject();
    CL_SumMEnc& s = *sm.At(0);
    drivetest::TestAxis axis;
    drivetest::TestDrive drive;
    // The direction must not reach the sum.
    drive.m_dDirection = -1.0;
    drive.m_dUnitsSecPerIncrCyc = 500.0;
    axis.m_pDriveOrim = &drive;
    s.PutMasterVelocityAdr(axis.GetMechRefVelocity24_8Ref(), si.At(0), &axis, CL_SumMEnc::kTypAxis84, 0);
    *drive.GetMechRefVelocity24_8Ref() = 512;
    sm.Cycle();
    EXPECT_EQ(512, s.m_lVelocityOutput);
    EXPECT_EQ(1000.0, si.At(0)->m_dInVelocityUnitsSec);
    EXPECT_EQ(1000.0, s.m_dVelocityUnitsSec);
    axis.m_pDriveOrim = nullptr;
    EXPECT_EQ(0.0, s.ConvertVelocity_24p8_to_UnitsSec(512, 0));
    // No axis configured at the address: not found, nothing bound.
    EXPECT_EQ(-2, si.SetSMEncIn(0x55010000, 0x84010000));
    EXPECT_EQ(&axis, s.m_pvSumMEncInMaster[0]);
  });
}

TEST(SumMEncDevices, AnIncrementalInputIsFoundByAddressAndConvertsByItsFactor) {
  ASSERT_NE(nullptr, CL_SumMEnc::m_pfnFindIncIn);
  InTask([] {
    CL_SumMEncContr sm(1);
    CL_SumMEncInContr si(1);
    si.At(0)->SetObjParent(sm.At(0));
    si.InitAfterSetFatherObject();
    CL_SumMEnc& s = *sm.At(0);
    CL_IncInQuorvanePC in(S_LogicalAddress{0x8027, 1, 0});
    EXPECT_EQ(-2, si.SetSMEncIn(0x55010000, 0x27010000)) << "instance 0 is not there";
    ASSERT_EQ(0, si.SetSMEncIn(0x55010000, 0x27020000));
    EXPECT_EQ(in.GetVelocityRef(), s.m_AplMEncVelocitySource[0]);
    EXPECT_EQ(static_cast<CL_IncIn*>(&in), s.m_pvSumMEncInMaster[0]);
    in.m_fVelocityFactor = 0.25f;
    *in.GetVelocityRef() = 400;
    sm.Cycle();
    EXPECT_EQ(400, s.m_lVelocityOutput);
    EXPECT_EQ(100.0, si.At(0)->m_dInVelocityUnitsSec);
    EXPECT_EQ(in.GetVelocity(), si.At(0)->m_dInVelocityUnitsSec) << "the input's own reading";
    ASSERT_EQ(0, si.SetSMEncIn(0x55010000, 0));
  });
}
