// A touch-probe input in the motion cycle on the virtual clock with the
// Sercos III double: it follows a logical encoder driven by a virtual
// encoder, found through the registry, and its latch reports edges from
// the cycle's step of the input modules, as a bus's input does.
#include "IOMInBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "CmpOrimRtp.h"
#include "Diag.h"
#include "DiagPropertiesContr.h"
#include "IoMgrTestEnv.h"
#include "LogGeb.h"
#include "LogGebContr.h"
#include "ObjVerwObjektContr.h"
#include "Rtp.h"
#include "RtpEventCallback.h"
#include "Sercos3Double.h"
#include "TestCM.h"
#include "VirtGeb.h"
#include "VirtGebContr.h"
#include "kernelHost.h"
#include "sysLib.h"

namespace {

constexpr int kTicksPerCycle = 4;  // 4000 ticks per second, 1 ms cycle
constexpr double kVelocity = 360.0;

// A board-like input: class 0x48, the board's signal delay; its latch
// reports one edge in the cycle the test names, with the counter given.
class CycleMIn final : public CL_IOMInBase {
 public:
  CycleMIn() : CL_IOMInBase(S_LogicalAddress{0x8048, 0, 0}, 25, 2, StandardDescs(kClassBoard), nullptr) {
    m_dIODelay = 0.00011;
  }
  uint16_t GetCounter() override { return m_uwCounter; }
  void SetTPStartReg(uint16_t uw) override { m_vStart.push_back(uw); }
  void SetResetTPReg(uint16_t) override {}
  // The step of the input modules, once per cycle.
  void IOMInCycle() override {
    m_lCycle++;
    if (m_lCycle != m_lEdgeCycle) return;
    g_pLogGeb[0]->LesePar(9, &m_dEncPosition);
    Cycle(0);
    m_bEdgeDone = true;
  }

  std::atomic<int> m_lCycle{0};
  std::atomic<int> m_lEdgeCycle{-1};
  std::atomic<bool> m_bEdgeDone{false};
  uint16_t m_uwCounter = 0;
  double m_dEncPosition = 0.0;
  std::vector<uint16_t> m_vStart;
};

CycleMIn* g_pIn = nullptr;

struct Step final : public RtpEventCallback {
  void IEventCallback(EventParam* p) override {
    if (p->ulEvent == EVT_CmpOrimRtp_IOMInCycle && g_pIn != nullptr) g_pIn->IOMInCycle();
  }
};
Step g_step;

void Advance(int lCycles) { host::vclockAdvance(static_cast<uint64_t>(lCycles * kTicksPerCycle)); }

double Read(CL_Kel7ObjMitPar* p, int lPar) {
  double d = -1.0;
  EXPECT_EQ(0, p->LesePar(lPar, &d));
  return d;
}

TEST(IOMInCycle, AnEdgeCapturesTheLogicalEncodersPositionOfItsCycleLessTheTimeSinceTheEdge) {
  iotest::SetExtraComponents({CmpOrimRtp__Entry});
  iotest::Start();
  CL_Rtp* pRtp = nullptr;
  CL_VirtGebContr* pVirt = nullptr;
  CL_LogGebContr* pLog = nullptr;
  Sercos3Double* pDouble = nullptr;
  iotest::InTask([&] {
    testcm::CallHook(CH_INIT_COMM);
    sysClkRateSet(4000);
    static IoConfigConnector s_connector{};
    s_pCCmpOrimRtp->IIoDrvUpdateConfiguration(&s_connector, 1);
    ICmpOrimRtp::IRegisterIOMInCycleCallback(&g_step, nullptr);
    new CL_DiagPropertiesContr();
    CL_Diag::Create();
    CL_ObjVerwObjektContr::m_bNoHandshake = true;
    new CL_ObjVerwObjektContr(0);
    pDouble = new Sercos3Double(1);
    pDouble->SetPhase(4);
    pRtp = RtpBootCreate();
    ASSERT_EQ(0, pRtp->Init());
    pVirt = new CL_VirtGebContr(1);
    pVirt->Init();
    pLog = new CL_LogGebContr(1);
    pLog->Init();
    // As the registry's start-up enters a configured type.
    ASSERT_EQ(0x0C, g_pObjVerwObjektContr->AddObjekt(pLog, 0x0D000000));
    ASSERT_EQ(0, pLog->SetMasterEncoder(0x0D010000, 0x0B010000));
    // At speed within a cycle.
    float f = 999999.0f;
    ASSERT_EQ(0, g_pVirtGeb[0]->SchreibPar(4, &f));
    double d = kVelocity;
    ASSERT_EQ(0, g_pVirtGeb[0]->SchreibPar(3, &d));
    g_pIn = new CycleMIn();
  });
  ASSERT_NE(nullptr, g_pIn);
  CycleMIn& in = *g_pIn;
  Advance(50);
  double dNow = 0.0, dPerCycle = 0.0;
  iotest::InTask([&] {
    dNow = Read(g_pLogGeb[0], 9);
    // 360 units/s to the resolution of the 24.8 increment word.
    EXPECT_NEAR(kVelocity, Read(g_pLogGeb[0], 7), 0.01);
  });
  Advance(1);
  iotest::InTask([&] { dPerCycle = Read(g_pLogGeb[0], 9) - dNow; });
  EXPECT_NEAR(kVelocity / 1000.0, dPerCycle, 1e-5);

  // 20 counter periods of 10 µs, the sensor's 1 ms and the board's 110 µs.
  constexpr double kBackS = 20 * 0.00001 + 0.001 + 0.00011;
  const double dBack = kBackS * kVelocity;
  iotest::InTask([&] {
    double dSensor = 1.0;
    ASSERT_EQ(0, in.SchreibPar(4, &dSensor));
    const double dExpected = Read(g_pLogGeb[0], 9) + 4 * dPerCycle - dBack;
    ASSERT_EQ(0, in.TPEdge(2, 0x0D010000, 0, 1, dExpected - 0.1, dExpected + 0.1));
    in.m_uwCounter = 20;
    in.m_lEdgeCycle = in.m_lCycle + 4;
  });
  Advance(6);
  iotest::InTask([&] {
    ASSERT_TRUE(in.m_bEdgeDone);
    EXPECT_EQ(in.m_dEncPosition, Read(&in, 9));
    const double dVelocity = Read(&in, 8);
    EXPECT_EQ(Read(g_pLogGeb[0], 7), dVelocity);
    EXPECT_NEAR(in.m_dEncPosition - kBackS * dVelocity, Read(&in, 3), 1e-9);
    EXPECT_NEAR(in.m_dEncPosition - dBack, Read(&in, 3), 1e-5);
    int32_t lState = -1;
    EXPECT_EQ(0, in.LesePar(CL_IOMInBase::kParCaptureState, &lState));
    EXPECT_EQ(CL_IOMInBase::kStateCaptured, lState);
    EXPECT_EQ(1, in.m_iecboolCaptureOK);
    EXPECT_TRUE(in.m_vStart.empty());
  });

  // Armed again with a window the next edge misses: the latch is re-armed
  // with the input's bit and the state and value stay.
  double dKept = 0.0;
  iotest::InTask([&] {
    const double dLater = Read(g_pLogGeb[0], 9) + 1000.0;
    ASSERT_EQ(0, in.TPEdge(2, 0x0D010000, 0, 1, dLater, dLater + 0.01));
    dKept = Read(&in, 3);
    in.m_bEdgeDone = false;
    in.m_lEdgeCycle = in.m_lCycle + 2;
  });
  Advance(4);
  iotest::InTask([&] {
    ASSERT_TRUE(in.m_bEdgeDone);
    EXPECT_EQ(dKept, Read(&in, 3));
    EXPECT_EQ(in.m_dEncPosition, Read(&in, 9));
    EXPECT_EQ(std::vector<uint16_t>{0x0004}, in.m_vStart);
    EXPECT_EQ(CL_IOMInBase::kStateArmed, in.m_lCaptureState);
    EXPECT_EQ(0, in.m_iecboolCaptureOK);
    CycleMIn* p = g_pIn;
    g_pIn = nullptr;
    delete p;
    delete pLog;
    delete pVirt;
  });
}

}  // namespace
