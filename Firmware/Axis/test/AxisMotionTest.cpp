// An axis in the motion cycle on the virtual clock: the test axis takes
// part in each cycle's read, axis and write steps as a device component
// subscribes it, with the Sercos III double in phase 4 at 1 ms. A
// positioning job moves the position sent in the MDT every cycle and ends
// on its target.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "AxisCtrl.h"
#include "AxisMJob.h"
#include "AxisSm.h"
#include "AxisTestAxis.h"
#include "CmpOrimRtp.h"
#include "Diag.h"
#include "DiagPropertiesContr.h"
#include "IoMgrTestEnv.h"
#include "ObjVerwObjektContr.h"
#include "Rtp.h"
#include "RtpEventCallback.h"
#include "Sercos3Double.h"
#include "TestCM.h"
#include "intLib.h"
#include "kernelHost.h"
#include "sysLib.h"

namespace {

axistest::SimAxis* s_pAxis = nullptr;

// One record per cycle, taken after the write step.
struct CycleRecord {
  int32_t lState;
  int32_t lMdtPosition;
};
std::vector<CycleRecord> s_vCycles;

int32_t MdtPosition(const CL_DriveOrim& d) {
  uint16_t auw[2];
  std::memcpy(auw, d.m_SendImage.aucData, sizeof auw);
  return static_cast<int32_t>(uint32_t{auw[1]} << 16 | auw[0]);
}

// The axis's device component: its three steps of each cycle.
struct AxisSubscriber final : public RtpEventCallback {
  void IEventCallback(EventParam* p) override {
    axistest::SimAxis* pAxis = s_pAxis;
    if (pAxis == nullptr) return;
    switch (p->ulEvent) {
      case EVT_CmpOrimRtp_RTDataReadCycle:
        pAxis->RTDataReadCycle();
        break;
      case EVT_CmpOrimRtp_AxisCycle:
        pAxis->Cycle();
        break;
      case EVT_CmpOrimRtp_RTDataWriteCycle:
        pAxis->RTDataWriteCycle();
        s_vCycles.push_back({pAxis->m_pAxisSm->m_eState, MdtPosition(*pAxis->m_pDrive)});
        break;
      default:
        break;
    }
  }
};
AxisSubscriber g_subscriber;

alignas(CL_ObjVerwObjektContr) char g_acRegistry[sizeof(CL_ObjVerwObjektContr)];

struct Bench {
  Bench() {
    iotest::SetExtraComponents({CmpOrimRtp__Entry});
    iotest::Start();
    iotest::InTask([] {
      testcm::CallHook(CH_INIT_COMM);
      sysClkRateSet(4000);
      static IoConfigConnector s_connector{};
      s_pCCmpOrimRtp->IIoDrvUpdateConfiguration(&s_connector, 1);
      ICmpOrimRtp::IRegisterRTDataReadCycleCallback(&g_subscriber, nullptr);
      ICmpOrimRtp::IRegisterAxisCycleCallback(&g_subscriber, nullptr);
      ICmpOrimRtp::IRegisterRTDataWriteCycleCallback(&g_subscriber, nullptr);
      new CL_DiagPropertiesContr();
      CL_Diag::Create();
      s_pDouble = new Sercos3Double(1);
      s_pDouble->SetPhase(4);
      s_pRtp = RtpBootCreate();
      CL_ObjVerwObjektContr::s_lSercosCycleTime = 1;
      g_pObjVerwObjektContr = reinterpret_cast<CL_ObjVerwObjektContr*>(g_acRegistry);
      s_pRtp->Init();
      g_pObjVerwObjektContr = nullptr;
    });
  }
  static void Advance(int lCycles) {
    host::vclockAdvance(static_cast<uint64_t>(lCycles) * static_cast<uint64_t>(s_pDouble->CycleTicks()));
  }
  static inline Sercos3Double* s_pDouble = nullptr;
  static inline CL_Rtp* s_pRtp = nullptr;
};

std::vector<CycleRecord> TakeCycles() {
  const int lKey = intLock();
  std::vector<CycleRecord> v = s_vCycles;
  s_vCycles.clear();
  intUnlock(lKey);
  return v;
}

// The bench is made once for every test of this binary.
void UseBench() { static Bench s_bench; }

// A new axis in the cycle, brought up to ready: the enable released by the
// test, the drive powered.
axistest::SimAxis* ReadyAxis() {
  UseBench();
  axistest::SimAxis* pAxis = nullptr;
  iotest::InTask([&] { pAxis = new axistest::SimAxis(); });
  const int lKey = intLock();
  s_pAxis = pAxis;
  intUnlock(lKey);
  iotest::InTask([&] {
    pAxis->m_pAxisCtrl->SysSetControllerEnable();
    pAxis->m_pAxisCtrl->UserSetControllerEnable();
    pAxis->m_pAxisCtrl->SercosSetControllerEnable();
    pAxis->m_pAxisCtrl->SysResetControllerStop();
    pAxis->m_pDrive->m_bPower = true;
  });
  Bench::Advance(6);
  EXPECT_EQ(pAxis->m_pAxisSm->m_eState, AXIS_STATE_READY);
  TakeCycles();
  return pAxis;
}

void ReleaseAxis(axistest::SimAxis* pAxis) {
  const int lKey = intLock();
  s_pAxis = nullptr;
  intUnlock(lKey);
  iotest::InTask([&] { delete pAxis; });
}

TEST(AxisMotion, APositioningJobMovesTheMdtPositionEveryCycleAndEndsOnItsTarget) {
  axistest::SimAxis* pAxis = ReadyAxis();

  int32_t lResult = -1;
  iotest::InTask([&] { lResult = pAxis->m_pAxisMJob->PosStart2(360.0, 9000.0, 0.0, 1e6, 1e6, 0.0, 2, 5); });
  ASSERT_EQ(lResult, 0);
  Bench::Advance(80);
  const std::vector<CycleRecord> v = TakeCycles();
  ASSERT_GE(v.size(), 30u);

  // States 3, 5, 3 in that order; the position sent rises every cycle of
  // the job and stands once it has ended.
  std::vector<int32_t> vStates;
  for (const CycleRecord& c : v)
    if (vStates.empty() || vStates.back() != c.lState) vStates.push_back(c.lState);
  EXPECT_EQ(vStates, (std::vector<int32_t>{AXIS_STATE_MASTER_JOB, AXIS_STATE_READY}));
  size_t nJob = 0;
  for (size_t i = 1; i < v.size(); i++) {
    if (v[i].lState != AXIS_STATE_MASTER_JOB) continue;
    ++nJob;
    EXPECT_GT(v[i].lMdtPosition, v[i - 1].lMdtPosition) << i;
  }
  EXPECT_GE(nJob, 10u);
  EXPECT_EQ(v.back().lMdtPosition, 360);
  EXPECT_EQ(pAxis->m_pAxisSm->m_lMJobId, 5);
  // The drive echoes the position: the actual ends on the target.
  EXPECT_DOUBLE_EQ(*pAxis->m_pDrive->GetPositionRef(), 360.0);

  ReleaseAxis(pAxis);
}

// Whole increments on the wire, forwards only: the velocity changes by at
// most the acceleration (1 per cycle² here) plus the rounding.
void ExpectNoVelocitySteps(const std::vector<CycleRecord>& v) {
  for (size_t i = 2; i < v.size(); i++) {
    const int32_t lStep = (v[i].lMdtPosition - v[i - 1].lMdtPosition) - (v[i - 1].lMdtPosition - v[i - 2].lMdtPosition);
    EXPECT_LE(std::abs(lStep), 2) << i;
    EXPECT_GE(v[i].lMdtPosition, v[i - 1].lMdtPosition) << i;
  }
}

// A jerk-limited job: 9 units per cycle, 1 per cycle², jerk 0.1 per cycle³.
TEST(AxisMotion, AJerkLimitedJobEndsOnItsTargetWithoutVelocitySteps) {
  axistest::SimAxis* pAxis = ReadyAxis();

  int32_t lResult = -1;
  iotest::InTask([&] { lResult = pAxis->m_pAxisMJob->PosStart3(360.0, 9000.0, 0.0, 1e6, 1e6, 0.0, 1e8, 2, 6); });
  ASSERT_EQ(lResult, 0);
  Bench::Advance(120);
  const std::vector<CycleRecord> v = TakeCycles();
  std::vector<int32_t> vStates;
  for (const CycleRecord& c : v)
    if (vStates.empty() || vStates.back() != c.lState) vStates.push_back(c.lState);
  EXPECT_EQ(vStates, (std::vector<int32_t>{AXIS_STATE_MASTER_JOB, AXIS_STATE_READY}));
  ExpectNoVelocitySteps(v);
  size_t nJob = 0;
  for (const CycleRecord& c : v) nJob += c.lState == AXIS_STATE_MASTER_JOB ? 1 : 0;
  EXPECT_NEAR(static_cast<double>(nJob), 59.0, 2.0);  // 2 x 19 cycles of ramps, 21 of travel
  EXPECT_EQ(v.back().lMdtPosition, 360);
  EXPECT_EQ(pAxis->m_pAxisSm->m_lMJobId, 6);
  EXPECT_DOUBLE_EQ(*pAxis->m_pDrive->GetRefPositionRef(), 360.0);

  ReleaseAxis(pAxis);
}

// A stop with jerk limitation during a long jerk-limited job: the axis
// brakes over the planned ramp (1 per cycle², jerk 0.1 per cycle³ from 9
// per cycle: about 19 cycles) without velocity steps and then stands.
TEST(AxisMotion, AJerkStopBrakesARunningJobWithoutVelocitySteps) {
  axistest::SimAxis* pAxis = ReadyAxis();
  int32_t lResult = -1;
  iotest::InTask([&] { lResult = pAxis->m_pAxisMJob->PosStart3(1e6, 9000.0, 0.0, 1e6, 1e6, 0.0, 1e8, 2, 7); });
  ASSERT_EQ(lResult, 0);
  Bench::Advance(40);
  iotest::InTask([&] {
    pAxis->m_pAxisCtrl->m_dControllerStopDec = 1e6;
    pAxis->m_pAxisCtrl->m_dControllerStopJerk = 1e8;
    EXPECT_EQ(pAxis->m_pAxisCtrl->UserSetControllerStopJerk(), 0);
  });
  Bench::Advance(40);
  const std::vector<CycleRecord> v = TakeCycles();
  ASSERT_GE(v.size(), 60u);
  ExpectNoVelocitySteps(v);
  size_t nStopping = 0;
  for (size_t i = 1; i < v.size(); i++)
    if (v[i].lState == AXIS_STATE_STOPPING && v[i].lMdtPosition != v[i - 1].lMdtPosition) ++nStopping;
  EXPECT_NEAR(static_cast<double>(nStopping), 19.0, 2.0);
  // Standing at the end.
  EXPECT_EQ(v.back().lMdtPosition, v[v.size() - 5].lMdtPosition);
  EXPECT_LT(v.back().lMdtPosition, 1000000);
  ReleaseAxis(pAxis);
}

}  // namespace
