// The axis object with its real generators over the test axis: what the
// construction creates and registers, a failed allocation, the cycle's
// steps, the stop ramp that keeps its generator when the stop's jerk flag
// changes, the NRT byte order by firmware, the container's readiness test,
// the encoders' velocity word, the display and the debug switches.
#include "Axis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "AxisContr.h"
#include "AxisCtrl.h"
#include "AxisMJob.h"
#include "AxisSJob.h"
#include "AxisSm.h"
#include "AxisTestAxis.h"
#include "GlobalDebug.h"
#include "Kel7Par.h"
#include "LogGebBasic.h"
#include "PhaseSg.h"
#include "ProfilContr.h"
#include "ProfilGerade.h"
#include "Sercos3.h"
#include "Sercos3Slave.h"
#include "SercosDeviceStaticContr.h"
#include "SgCam.h"
#include "SgPos.h"
#include "SgPos3.h"
#include "SgUser.h"
#include "kernelHost.h"
#include "taskLib.h"

// The nothrow allocation fails once for a block of the armed size: the
// constructor's allocations are told apart by the size of their object.
namespace {
size_t s_uFailSize = 0;
}  // namespace

void* operator new(std::size_t u, const std::nothrow_t&) noexcept {
  if (s_uFailSize != 0 && u == s_uFailSize) {
    s_uFailSize = 0;
    return nullptr;
  }
  return std::malloc(u != 0 ? u : 1);
}

namespace {

using axistest::SimAxis;

template <class F>
void InTask(F&& f) {
  host::runInTaskFn(std::forward<F>(f));
}

using axistest::ToReady;

TEST(Axis, ConstructionCreatesTheSubObjectsAndTheirReferences) {
  InTask([] {
    SimAxis a;
    EXPECT_EQ(a.m_uwZKFlags, 0u);
    EXPECT_EQ(a.m_bConnectedWithHWAxisLimit, 1);
    EXPECT_EQ(a.m_bSCPNRTSupported, 1);
    for (const void* p : {static_cast<const void*>(a.m_pAxisCtrl), static_cast<const void*>(a.m_pAxisSm),
                          static_cast<const void*>(a.m_pAxisMJob), static_cast<const void*>(a.m_pAxisSJob),
                          static_cast<const void*>(a.m_pSgPos), static_cast<const void*>(a.m_pSgPos3),
                          static_cast<const void*>(a.m_pSgMCam), static_cast<const void*>(a.m_pSgSCam),
                          static_cast<const void*>(a.m_pSgUser), static_cast<const void*>(a.m_pYOffsetSg),
                          static_cast<const void*>(a.m_pYAmplSg)})
      EXPECT_NE(p, nullptr);
    EXPECT_NE(a.m_pYOffsetSg, a.m_pYAmplSg);
    const CL_AxisSm& sm = *a.m_pAxisSm;
    EXPECT_EQ(sm.m_pAxis, &a);
    EXPECT_EQ(sm.m_pAxisMJob, a.m_pAxisMJob);
    EXPECT_EQ(sm.m_pAxisSJob, a.m_pAxisSJob);
    EXPECT_EQ(sm.m_pAxisCtrl, a.m_pAxisCtrl);
    EXPECT_EQ(sm.m_pSgPos, a.m_pSgPos);
    EXPECT_EQ(sm.m_pSgPos3, a.m_pSgPos3);
    EXPECT_EQ(sm.m_pSgMCam, a.m_pSgMCam);
    EXPECT_EQ(sm.m_pSgSCam, a.m_pSgSCam);
    EXPECT_EQ(sm.m_pDriveOrim, a.m_pDriveOrim);
    EXPECT_EQ(sm.m_pYOffsetSg, a.m_pYOffsetSg);
    EXPECT_EQ(sm.m_pYAmplSg, a.m_pYAmplSg);
    EXPECT_EQ(sm.m_eState, AXIS_STATE_NOT_READY);
    EXPECT_EQ(a.m_pAxisMJob->m_pAxis, &a);
    EXPECT_EQ(a.m_pAxisSJob->m_pSgSCam, a.m_pSgSCam);
    EXPECT_EQ(a.m_pSgPos->m_pDriveOrim, a.m_pDriveOrim);
    EXPECT_EQ(a.m_pSgSCam->m_pMasterCam, a.m_pSgMCam);
    EXPECT_EQ(a.m_pAxisCtrl->m_pSercosDevice, &a);
    EXPECT_EQ(a.m_pDrive->m_pSercosDevice, &a);
    EXPECT_EQ(a.GetAxisCtrlRef(), a.m_pAxisCtrl);
    EXPECT_EQ(a.GetSercosSlaveRef(), static_cast<CL_SercosSlave*>(a.m_pDrive));
    EXPECT_EQ(a.GetMechRefVelocity24_8Ref(), a.m_pDrive->GetMechRefVelocity24_8Ref());
    EXPECT_EQ(a.GetRefVelocity24_8Ref(), a.m_pDrive->GetRefVelocity24_8Ref());
  });
}

TEST(Axis, TheParametersWithTheirNumbersTypesAndDefaults) {
  struct Par {
    uint32_t ulNumber;
    const char* pcName;
    int32_t lType;
    double dDefault;  // NaN: not checked
  };
  const double kAny = std::nan("");
  const Par aPars[] = {
      {0xD8, "IPConfigMode", KEL7PAR_TYP_INT32, 0},
      {0xD9, "IPAddress", KEL7PAR_TYP_STRING, kAny},
      {0xDA, "Subnetmask", KEL7PAR_TYP_STRING, kAny},
      {0xDB, "Gateway", KEL7PAR_TYP_STRING, kAny},
      {0xE4, "MACAddress", KEL7PAR_TYP_STRING, kAny},
      {0x45, "AxisReady", KEL7PAR_TYP_BOOL, 0},
      {0x0F, "AxisState", KEL7PAR_TYP_INT32, 0},
      {0x08, "Class1", KEL7PAR_TYP_INT32, 0},
      {0x09, "Class2", KEL7PAR_TYP_INT32, 0},
      {0x43, "CurrentJobId", KEL7PAR_TYP_INT32, 0},
      {0x5A, "YOffsetAcceleration", KEL7PAR_TYP_FLOAT, 0},
      {0x64, "YOffsetPos", KEL7PAR_TYP_DFLOAT, 0},
      {0x55, "YOffsetPosition", KEL7PAR_TYP_DFLOAT, 0},
      {0x5B, "YOffsetState", KEL7PAR_TYP_INT32, 0},
      {0x57, "YOffsetVelocity", KEL7PAR_TYP_DFLOAT, 0},
      {0x03, "ControllerEnable", KEL7PAR_TYP_BOOL, 0},
      {0x06, "ControllerStop", KEL7PAR_TYP_BOOL, 1},
      {0x71, "ControllerEnableSet", KEL7PAR_TYP_BOOL, 0},
      {0xDC, "ControllerStopDec", KEL7PAR_TYP_DFLOAT, 0},
      {0xE3, "ControllerStopJerk", KEL7PAR_TYP_DFLOAT, 0},
      {0x1D, "StopDec", KEL7PAR_TYP_FLOAT, 100},
      {0x58, "YOffsetRefAcceleration", KEL7PAR_TYP_FLOAT, 1000},
      {0x59, "YOffsetRefDeceleration", KEL7PAR_TYP_FLOAT, 1000},
      {0x56, "YOffsetRefVelocity", KEL7PAR_TYP_DFLOAT, 100},
      {0xAD, "Name", KEL7PAR_TYP_STRING, kAny},
  };
  InTask([&] {
    SimAxis a;
    for (const Par& p : aPars) {
      SCOPED_TRACE(p.pcName);
      const int lId = static_cast<int>(CL_Axis::kParType | p.ulNumber);
      CL_Kel7Par* pPar = a.ErmittleParInstanz(lId);
      ASSERT_NE(pPar, nullptr);
      EXPECT_EQ(pPar->GibTypCode(), p.lType);
      if (std::isnan(p.dDefault)) continue;
      double d = 0.0;
      alignas(8) unsigned char ac[8] = {};
      ASSERT_EQ(a.LesePar(lId, ac), 0);
      switch (p.lType) {
        case KEL7PAR_TYP_BOOL: d = ac[0]; break;
        case KEL7PAR_TYP_INT32: { int32_t l; std::memcpy(&l, ac, 4); d = l; break; }
        case KEL7PAR_TYP_FLOAT: { float f; std::memcpy(&f, ac, 4); d = f; break; }
        default: std::memcpy(&d, ac, 8); break;
      }
      EXPECT_DOUBLE_EQ(d, p.dDefault);
    }
    char ac[41] = {};
    a.LesePar(static_cast<int>(CL_Axis::kParType | 0xD9), ac);
    EXPECT_STREQ(ac, "172.20.0.5");
    a.LesePar(static_cast<int>(CL_Axis::kParType | 0xDA), ac);
    EXPECT_STREQ(ac, "255.255.252.0");
    a.LesePar(static_cast<int>(CL_Axis::kParType | 0xDB), ac);
    EXPECT_STREQ(ac, "172.20.0.1");
    // The MAC address is read from the device; until then it is zeros.
    EXPECT_STREQ(a.m_szMACAddress, "00:00:00:00:00:00");
    // Writes keep their limits; the state machine's values are read-only.
    float f = 121.0f;
    EXPECT_EQ(a.SchreibPar(static_cast<int>(CL_Axis::kParType | 0x1D), &f), -103);
    f = 60.0f;
    EXPECT_EQ(a.SchreibPar(static_cast<int>(CL_Axis::kParType | 0x1D), &f), 0);
    EXPECT_EQ(a.m_pAxisCtrl->m_fStopDec, 60.0f);
    a.m_pAxisSm->m_lMJobId = 17;
    int32_t l = 0;
    a.LesePar(static_cast<int>(CL_Axis::kParType | 0x43), &l);
    EXPECT_EQ(l, 17);
    // The parameter reset restores the stop percentage and the Y offset.
    a.m_pYOffsetSg->m_dPosition = 3.0;
    a.ReInitObjParMembers();
    EXPECT_EQ(a.m_pAxisCtrl->m_fStopDec, 100.0f);
    EXPECT_EQ(a.m_pYOffsetSg->m_dPosition, 0.0);
  });
}

TEST(Axis, AFailedAllocationStopsTheConstructingTaskNamingTheExpression) {
  host::runInTaskFn([] {
    testing::internal::CaptureStderr();
    s_uFailSize = sizeof(CL_AxisCtrl);
    TASK_ID t = taskSpawn("tAxisNew", 90, 0, 65536, reinterpret_cast<FUNCPTR>(+[](long) {
                            new SimAxis();
                            return 0;
                          }));
    ASSERT_NE(t, TASK_ID_ERROR);
    host::vclockAdvance(2);
    EXPECT_TRUE(taskIsSuspended(t));
    taskDelete(t);
    s_uFailSize = 0;
    const std::string s = testing::internal::GetCapturedStderr();
    EXPECT_NE(s.find("Assertion failed: m_pAxisCtrl = new CL_AxisCtrl( )"), std::string::npos) << s;
  });
}

TEST(Axis, ADisabledDriveStopsTheCycleAndTheYOffsetRunsOnlyWhileEnabled) {
  InTask([] {
    SimAxis a;
    CL_PhaseSg& y = *a.m_pYOffsetSg;
    y.m_bEnable = true;
    y.m_lState = CL_PhaseSg::STATE_ENABLED;
    y.Start(10.0, 1000.0, 1e5, 1e5, 0);
    a.m_pDrive->Inject(0x4000);
    a.m_pDrive->CycleRead();
    a.Cycle();
    EXPECT_EQ(y.m_dPosition, 0.0);  // the drive's Y offset enable is clear
    EXPECT_EQ(a.m_pAxisSm->m_eState, AXIS_STATE_LOGIC_READY);
    a.m_pDrive->m_bYOffsetEnable = true;
    a.m_pDrive->SetSlaveType(CL_SercosSlave::SLAVETYPE_DISABLED);
    a.m_pDrive->Inject(0x0000);
    a.m_pDrive->m_ReceiveImage.uwDriveWord = 0;
    a.Cycle();
    EXPECT_EQ(y.m_dPosition, 0.0);
    EXPECT_EQ(a.m_pAxisSm->m_eState, AXIS_STATE_LOGIC_READY);
    a.m_pDrive->SetSlaveType(CL_SercosSlave::SLAVETYPE_VIRTUAL);
    a.Cycle();
    EXPECT_GT(y.m_dPosition, 0.0);
    EXPECT_EQ(a.m_pAxisSm->m_eState, AXIS_STATE_NOT_READY);
  });
}

// A user stop ramps down from 10 units per cycle on the positioning
// generator; a jerk stop with a weaker deceleration then turns the stop's
// jerk flag without restarting the ramp. The ramp goes on to standstill on
// the generator it started on instead of ending at once at full speed.
TEST(Axis, AStopRampKeepsItsGeneratorToStandstillWhenTheJerkFlagTurns) {
  InTask([] {
    SimAxis a;
    ToReady(a);
    ASSERT_EQ(a.m_pAxisSm->m_eState, AXIS_STATE_READY);
    *a.m_pDrive->GetRefVelocity24_8Ref() = 10 * 256;
    a.m_pAxisCtrl->UserSetControllerStop(10.0f);
    const float fDec = a.m_pAxisCtrl->m_fActStopDec;
    ASSERT_GT(fDec, 0.0f);
    a.Step();
    ASSERT_EQ(a.m_pAxisSm->m_eState, AXIS_STATE_STOPPING);
    a.m_pAxisCtrl->m_dControllerStopDec = 1.0;
    a.m_pAxisCtrl->UserSetControllerStopJerk();
    ASSERT_TRUE(a.m_pAxisCtrl->m_bStopWithJerk);
    ASSERT_LT(a.m_pAxisCtrl->m_fActStopDec, fDec);
    std::vector<double> vIncr;
    int n = 0;
    while (a.m_pAxisSm->m_eState == AXIS_STATE_STOPPING && n++ < 1000) {
      const double dBefore = *a.m_pDrive->GetRefPositionRef();
      a.Step();
      vIncr.push_back(*a.m_pDrive->GetRefPositionRef() - dBefore);
    }
    EXPECT_EQ(a.m_pAxisSm->m_eState, AXIS_STATE_STOPPED);
    // From 10 per cycle down by the ramp's deceleration: about 10 / dec
    // cycles, each slower than the one before, the last near standstill.
    ASSERT_GT(vIncr.size(), 10u);
    EXPECT_NEAR(static_cast<double>(vIncr.size()), 10.0 / fDec, 3.0);
    for (size_t i = 1; i + 1 < vIncr.size(); i++) EXPECT_LE(vIncr[i], vIncr[i - 1] + 1e-9) << i;
    EXPECT_LT(std::fabs(vIncr.back()), 2.0 * fDec);
    // Stopped: the reference stands.
    const double dEnd = *a.m_pDrive->GetRefPositionRef();
    a.Step();
    EXPECT_EQ(*a.m_pDrive->GetRefPositionRef(), dEnd);
    EXPECT_EQ(a.m_pAxisSm->m_eState, AXIS_STATE_STOPPED);
  });
}

// A system stop (a program stop) of an axis that never had a jerk stop:
// the jerk flag is set from the start but no jerk is in effect. The axis
// brakes from 10 units per cycle to standstill without jerk limitation
// instead of leaving the reference standing at full speed.
TEST(Axis, ASystemStopBeforeAnyJerkStopBrakesToStandstill) {
  InTask([] {
    SimAxis a;
    ToReady(a);
    ASSERT_EQ(a.m_pAxisSm->m_eState, AXIS_STATE_READY);
    ASSERT_TRUE(a.m_pAxisCtrl->m_bStopWithJerk);
    ASSERT_EQ(a.m_pAxisCtrl->m_dActStopJerk, 0.0);
    *a.m_pDrive->GetRefVelocity24_8Ref() = 10 * 256;
    a.m_pAxisCtrl->m_fStopDec = 5.0f;
    a.m_pAxisCtrl->SysSetControllerStop();
    const float fDec = a.m_pAxisCtrl->m_fActStopDec;
    ASSERT_GT(fDec, 0.0f);
    std::vector<double> vIncr;
    int n = 0;
    do {
      const double dBefore = *a.m_pDrive->GetRefPositionRef();
      a.Step();
      vIncr.push_back(*a.m_pDrive->GetRefPositionRef() - dBefore);
    } while (a.m_pAxisSm->m_eState == AXIS_STATE_STOPPING && n++ < 1000);
    EXPECT_EQ(a.m_pAxisSm->m_eState, AXIS_STATE_STOPPED);
    ASSERT_GT(vIncr.size(), 10u);
    EXPECT_NEAR(static_cast<double>(vIncr.size()), 10.0 / fDec, 3.0);
    // Whole cycles: each step a little above the deceleration at most.
    EXPECT_NEAR(vIncr.front(), 10.0 - fDec, 0.05 * fDec);
    for (size_t i = 1; i < vIncr.size(); i++) EXPECT_LE(std::fabs(vIncr[i] - vIncr[i - 1]), fDec * 1.05) << i;
    EXPECT_NEAR(vIncr.back(), 0.0, 1e-9);
  });
}

TEST(Axis, NeedsNRTHSBOrderBelowFirmware1320201) {
  InTask([] {
    SimAxis a;
    EXPECT_EQ(a.NeedsNRTHSBOrder(), 0);
    CL_Sercos3Slave s3(nullptr, 1, 1, nullptr);
    a.m_pSercos3Slave = &s3;
    for (auto [lFW, lWanted] : {std::pair{1320200, 1}, std::pair{1000000, 1}, std::pair{1320201, 0},
                                std::pair{1330006, 0}}) {
      SCOPED_TRACE(lFW);
      s3.m_lFWVersion = lFW;
      EXPECT_EQ(a.NeedsNRTHSBOrder(), lWanted);
    }
    a.m_pSercos3Slave = nullptr;
  });
}

TEST(Axis, TheContainerFindsItsAxesReadyOnlyWhenAllAreInState3) {
  for (auto& p : CL_SercosDeviceStaticContr::m_spSercosDeviceContr) p = nullptr;
  CL_SercosDeviceStaticContr::m_slNumberOfSercosDevice = 0;
  InTask([] {
    // The container owns its axes.
    CL_AxisContr contr(CL_AxisContr::kTypeLogAdrDxS, 4, CL_AxisContr::kSelectionMaskDxS);
    SimAxis& a = *new SimAxis(static_cast<int32_t>(0x84010000u));
    SimAxis& b = *new SimAxis(static_cast<int32_t>(0x84020000u));
    contr.AddObjekt(&a, 0x84010000u);
    contr.AddObjekt(&b, 0x84020000u);
    ToReady(a);
    ToReady(b);
    EXPECT_TRUE(contr.TestAxisReady(0));
    b.m_pDrive->Inject(0x8000);
    b.Step();
    ASSERT_EQ(b.m_pAxisSm->m_eState, AXIS_STATE_POWER_READY);
    EXPECT_FALSE(contr.TestAxisReady(0));
    EXPECT_TRUE(contr.TestAxisReady(static_cast<int>(0x84010000u)));
  });
  for (auto& p : CL_SercosDeviceStaticContr::m_spSercosDeviceContr) p = nullptr;
  CL_SercosDeviceStaticContr::m_slNumberOfSercosDevice = 0;
}

TEST(Axis, LogicalEncodersReadTheMechanicalReferenceVelocity) {
  InTask([] {
    SimAxis a;
    ASSERT_NE(CL_LogGebBasic::m_pfnAxisVelocityRef, nullptr);
    EXPECT_EQ(CL_LogGebBasic::m_pfnAxisVelocityRef(&a), a.m_pDrive->GetMechRefVelocity24_8Ref());
    EXPECT_EQ(CL_LogGebBasic::m_pfnAxisVelocityRef(nullptr), nullptr);
  });
}

// A queued master cam job and a slave cam job beside it, run by the state
// machine: each cycle the reference is the master cam's line of the
// master position plus the slave's; the master passing its upper limit
// ends both, and the axis is ready again with the reference where the
// cams left it.
namespace {
double s_dCamMaster = 0.0;
class CamMaster : public CL_SetposBasis {
 public:
  double* GetPositionRef() override { return &s_dCamMaster; }
};
CamMaster s_camMaster;
CL_SetposBasis* FindCamMaster(int32_t l) { return l == 0x0D010000 ? &s_camMaster : nullptr; }

// What a cam job needs, for the life of the object: the bus master in
// phase 4 (off the task's stack, which it would overflow), a profile table
// with a straight line and the logical encoder above as the master.
struct CamBench {
  CamBench() : pMaster(std::make_unique<CL_Sercos3>(S_LogicalAddress{0x8086, 0, 0})) {
    g_pSercos3 = pMaster.get();
    pMaster->m_lPhase = 4;
    lLine = pProfiles->AddObjekt(new CL_ProfilGerade(), false);
    CL_AxisMJob::m_pfnLogGebFind = &FindCamMaster;
  }
  ~CamBench() {
    CL_AxisMJob::m_pfnLogGebFind = nullptr;
    pProfiles->ProfilDeleteAllData();
    delete pProfiles;
    g_pSercos3 = nullptr;
  }
  CamBench(const CamBench&) = delete;
  CamBench& operator=(const CamBench&) = delete;
  std::unique_ptr<CL_Sercos3> pMaster;
  CL_ProfilContr* pProfiles = new CL_ProfilContr();
  int32_t lLine = 0;
};
}  // namespace

TEST(Axis, CamJobsRunMasterAndSlaveCamUntilTheLimit) {
  bool bDone = false;
  InTask([&] {
    CamBench cams;
    const int32_t lLine = cams.lLine;
    {
      SimAxis a;
      ToReady(a);
      ASSERT_EQ(a.m_pAxisSm->m_eState, AXIS_STATE_READY);
      s_dCamMaster = 0.5;
      // y = 2 + 4 x over [0, 1]; limits [0, 1], the upper one ends the cam.
      ASSERT_EQ(a.m_pAxisMJob->CamMasterStart({0x800D, 0, 0}, lLine, 0.0, 2.0, 1.0, 4.0, 0.0, 1.0,
                                              CAM_LIMIT_NOT_WATCHED, CAM_LIMIT_END, SETPOS_NONE, 0.0, SETPOS_NONE,
                                              0.0, 7),
                0);
      // y = 8 (x - 0.25) over [0.25, 0.75], held at 0 and 4 outside.
      ASSERT_EQ(a.m_pAxisSJob->CamSlaveStart(lLine, 0.25, 0.0, 0.5, 4.0, 0.0, 1.0, false, false, 8), 0);
      // The slave job starts in the master's start cycle.
      a.Step();
      EXPECT_EQ(a.m_pAxisSm->m_eState, AXIS_STATE_MASTER_SLAVE_JOB);
      EXPECT_EQ(*a.m_pDrive->GetRefPositionRef(), 4.0 + 2.0);
      for (double dX : {0.625, 1.0}) {
        s_dCamMaster = dX;
        a.Step();
        EXPECT_EQ(a.m_pAxisSm->m_eState, AXIS_STATE_MASTER_SLAVE_JOB) << dX;
        EXPECT_EQ(*a.m_pDrive->GetRefPositionRef(), 2.0 + 4.0 * dX + std::min(4.0, 8.0 * (dX - 0.25))) << dX;
      }
      s_dCamMaster = 1.0625;
      a.Step();
      EXPECT_EQ(a.m_pAxisSm->m_eState, AXIS_STATE_READY);
      EXPECT_EQ(*a.m_pDrive->GetRefPositionRef(), 10.0);
    }
    bDone = true;
  });
  EXPECT_TRUE(bDone);
}

// Terminating the running cam job by its id ends it, through the axis's
// IEC handler and through the container alike: the answer is 0, the
// reference stays where the cam left it, and the job queued behind the
// cam (which watches no limit) starts in the same cycle. A stale id
// answers 1 and the cam runs on.
TEST(Axis, TerminatingTheRunningCamJobEndsIt) {
  for (bool bContainer : {false, true}) {
    for (auto& p : CL_SercosDeviceStaticContr::m_spSercosDeviceContr) p = nullptr;
    CL_SercosDeviceStaticContr::m_slNumberOfSercosDevice = 0;
    bool bDone = false;
    InTask([&] {
      SCOPED_TRACE(bContainer ? "container" : "IEC handler");
      CamBench cams;
      const int32_t lLine = cams.lLine;
      {
        // The container off the task's stack.
        auto pContr = std::make_unique<CL_AxisContr>(CL_AxisContr::kTypeLogAdrDxS, 4, CL_AxisContr::kSelectionMaskDxS);
        CL_AxisContr& contr = *pContr;
        SimAxis& a = *new SimAxis(static_cast<int32_t>(0x84010000u));
        contr.AddObjekt(&a, 0x84010000u);
        const auto Terminate = [&](int32_t lJobId) {
          if (bContainer) return contr.PosTerminate2(static_cast<int>(0x84010000u), lJobId);
          PosTerminate2_struct r{a.GibStLogAdr(), lJobId, -1};
          static_cast<CL_Sercos3DeviceSystemInterfaceIecItf&>(a).PosTerminate2(&r);
          return r.Result;
        };
        ToReady(a);
        a.m_pAxisMJob->m_pBuf->SetMaxEntries(2);
        s_dCamMaster = 0.5;
        ASSERT_EQ(a.m_pAxisMJob->CamMasterStart({0x800D, 0, 0}, lLine, 0.0, 2.0, 1.0, 4.0, 0.0, 1.0,
                                                CAM_LIMIT_NOT_WATCHED, CAM_LIMIT_NOT_WATCHED, SETPOS_NONE, 0.0,
                                                SETPOS_NONE, 0.0, 7),
                  0);
        a.Step();
        ASSERT_EQ(a.m_pAxisSm->m_eState, AXIS_STATE_MASTER_JOB);
        ASSERT_EQ(a.m_pAxisMJob->PosStart2(100.0, 1000.0, 0.0, 1000.0, 1000.0, 0.0, 2, 8), 0);
        EXPECT_EQ(Terminate(6), 1);
        s_dCamMaster = 0.75;
        a.Step();
        EXPECT_EQ(a.m_pAxisSm->m_eState, AXIS_STATE_MASTER_JOB);
        EXPECT_EQ(a.m_pAxisSm->m_lMJobId, 7);
        EXPECT_EQ(*a.m_pDrive->GetRefPositionRef(), 5.0);
        EXPECT_EQ(Terminate(7), 0);
        // The cam (which would write 5.5 now) writes nothing more; the
        // positioning behind it goes on from where the cam left the axis,
        // at the cam's last velocity of 1.0 a cycle.
        s_dCamMaster = 0.875;
        a.Step();
        EXPECT_EQ(a.m_pAxisSm->m_lMJobId, 8);
        EXPECT_EQ(a.m_pAxisSm->m_eState, AXIS_STATE_MASTER_JOB);
        EXPECT_NEAR(*a.m_pDrive->GetRefPositionRef(), 6.0, 0.01);
      }
      bDone = true;
    });
    EXPECT_TRUE(bDone);
  }
  for (auto& p : CL_SercosDeviceStaticContr::m_spSercosDeviceContr) p = nullptr;
  CL_SercosDeviceStaticContr::m_slNumberOfSercosDevice = 0;
}

TEST(Axis, ShowNamesEveryPartAndTheStateMachinesAndJobBuffers) {
  InTask([] {
    SimAxis a;
    testing::internal::CaptureStdout();
    a.Show();
    const std::string s = testing::internal::GetCapturedStdout();
    for (const char* pc : {"CL_Axis LogAdr = 0x84010000", "CL_Axis m_uwZKFlags = 0", "CL_Axis m_pSercosDiag = ",
                           "CL_Axis m_pYAmplSg = ", "CL_Axis this = ", "CL_AxisSm m_pAxis = ", "CL_AxisSm this = ",
                           "CL_AxisMJob this = "})
      EXPECT_NE(s.find(pc), std::string::npos) << pc;
  });
}

TEST(Axis, DebugSwitches) {
  EXPECT_EQ(AxisDebugLowOn(), 0);
  EXPECT_TRUE(CL_GlobalDebug::m_bGlobalDebug);
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(CL_Axis::kDebugComponent, CL_Axis::kDebugModule), 8);
  EXPECT_EQ(AxisDebugNRTIPAddrOn(), 0);
  EXPECT_EQ(CL_GlobalDebug::GetModuleMask(CL_Axis::kDebugComponent, CL_Axis::kDebugModule), 0xBFFFFFFFu);
  EXPECT_EQ(AxisDebugOff(), 0);
  EXPECT_FALSE(CL_GlobalDebug::m_bGlobalDebug);
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(CL_Axis::kDebugComponent, CL_Axis::kDebugModule), 0);
}

}  // namespace
