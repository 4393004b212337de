// The generators an axis owns: each takes the axis's drive in Init and is
// idle until started; the user generator, without the runtime's event
// manager, refuses every start, so the state machine never runs a
// generator that writes no reference.
#include <gtest/gtest.h>

#include "DriveTestDrive.h"
#include "SgCam.h"
#include "SgPos.h"
#include "SgPos3.h"
#include "SgUser.h"
#include "kernelHost.h"

using namespace drivetest;

TEST(SgAxis, InitTakesTheAxissDriveAndGeneratorsStartIdle) {
  host::runInTaskFn([] {
    TestAxis axis;
    TestDrive drive(&axis);
    CL_SgPos pos(&axis);
    CL_SgPos3 pos3(&axis);
    CL_SgMCam mcam(&axis);
    CL_SgSCam scam(&axis);
    CL_SgUser user(&axis);
    axis.m_pDriveOrim = &drive;
    axis.m_pSgMCam = &mcam;
    CL_Sg* apSg[] = {&pos, &pos3, &mcam, &scam, &user};
    pos.Init(&axis);
    pos3.Init(&axis);
    mcam.Init(&axis);
    scam.Init(&axis);
    user.Init(&axis);
    for (CL_Sg* p : apSg) {
      EXPECT_EQ(p->m_pDriveOrim, &drive);
      EXPECT_EQ(p->m_pSercosDevice, &axis);
    }
    EXPECT_EQ(scam.m_pMasterCam, &mcam);

    S_MJobPosStart stPos{};
    S_MJobPosStart3 stPos3{};
    S_MJobUserRefGeneratorStart stUser{&axis};
    // A job of distance 0 is taken and moves nothing.
    EXPECT_EQ(pos.StartPosStart(&stPos), 0);
    EXPECT_EQ(pos3.StartPosStart(&stPos3, MJOB_POS_START3), 0);
    EXPECT_NE(user.Start(&stUser), 0);
    for (CL_Sg* p : apSg) {
      EXPECT_EQ(p->m_lState, 0);
      EXPECT_EQ(p->Cycle(), 0);
    }
    EXPECT_EQ(user.Initialize(), -1);
    EXPECT_EQ(user.Cycle(), 0);
    EXPECT_EQ(user.Remove(), -1);
  });
}
