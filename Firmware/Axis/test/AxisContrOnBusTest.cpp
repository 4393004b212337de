// The axis container over two generic axes on simulated drives, the bus
// run up to phase 4 and the real-time steps run at every tick of the
// virtual clock: the readiness test over both axes, a positioning job by
// address that moves only its axis, and its termination by job id.
#include "AxisContr.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "AxisCtrl.h"
#include "AxisSercDrv.h"
#include "AxisSm.h"
#include "DriveSercDrv.h"
#include "DriverRunUp.h"
#include "RunUpFixture.h"
#include "Sercos3Interrupt.h"
#include "SercosDeviceStaticContr.h"
#include "SimSercos3Bus.h"
#include "kernelHostClocked.h"
// Last: the runtime's result macros.
#include "MasterRunUp.h"

namespace {

constexpr int kAxis1 = 0x66010000;
constexpr int kAxis2 = 0x66020000;

void ClearRegistry() {
  for (auto& p : CL_SercosDeviceStaticContr::m_spSercosDeviceContr) p = nullptr;
  CL_SercosDeviceStaticContr::m_slNumberOfSercosDevice = 0;
}

class AxisContrOnBus : public RunUpBoard, public MasterRunUp {
 protected:
  void SetUp() override {
    RunUpBoard::SetUp();
    if (HasFatalFailure()) return;
    ClearRegistry();
    ASSERT_TRUE(Open(m_bar1, ::testing::TempDir() + "axiscontr-bus-card-" + std::to_string(getpid())));
    m_bus->configure(DriverRunUp::Drives(2));
    ASSERT_EQ(InitCore(), 0);
    ASSERT_TRUE(StartPump());
    InTask([&] {
      ASSERT_TRUE(Clocked([&] {
        m_pContr = new CL_AxisContr(0x66000000, 4, 4);
        for (uint32_t i = 0; i < 2; i++) {
          auto* p = new CL_AxisSercDrv(S_LogicalAddress{0x8066, i, 0}, nullptr);
          p->m_lWorkingMode = CL_SercosDevice::WORKINGMODE_REAL;
          p->m_lIdentificationMode = CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS;
          p->m_uwConfiguredTopologyAddress = static_cast<uint16_t>(i + 1);
          m_pContr->AddObjekt(p, static_cast<unsigned>(p->GibLogAdr()));
          m_vAxes.push_back(p);
        }
      }));
    });
    for (uint32_t i = 0; i < 2; i++) AddDevice(m_vAxes[i], 0x8066, i);
    int iFailed = -1;
    ASSERT_EQ(Through(4, &iFailed), 0) << "phase " << iFailed;
  }
  void TearDown() override {
    InTask([&] {
      StopPump();
      core().write32(SimSercos3Core::kTimerControl, 0);
    });
    Close();
    // The container deletes its axes.
    InTask([&] { Clocked([&] { delete m_pContr; }); });
    ClearRegistry();
    RunUpBoard::TearDown();
  }
  // n ticks of the virtual clock, each with the cycle's read, the
  // container's axis cycle and the write.
  void Ticks(unsigned n) {
    InTask([&] {
      host::runClocked([&] { taskDelay(static_cast<int>(n)); }, n + 10, [&] {
        for (CL_AxisSercDrv* p : m_vAxes) p->RTDataReadCycle();
        m_pContr->Cycle();
        for (CL_AxisSercDrv* p : m_vAxes) p->RTDataWriteCycle();
        m_vMdt.push_back({Mdt(0), Mdt(1)});
      }, 150, "tWait");
    });
  }
  void Enable(int i) {
    CL_AxisCtrl& c = *m_vAxes[static_cast<size_t>(i)]->m_pAxisCtrl;
    InTask([&] {
      c.SysSetControllerEnable();
      c.UserSetControllerEnable();
      c.SercosSetControllerEnable();
      c.SysResetControllerStop();
    });
  }
  // The reference position the drive sends in its MDT.
  int32_t Mdt(int i) const {
    int32_t l = 0;
    std::memcpy(&l, m_vAxes[static_cast<size_t>(i)]->m_pDriveOrim->m_SendImage.aucData, sizeof l);
    return l;
  }
  template <class R, class F>
  R Call(F fn) {
    R r{};
    InTask([&] { r = fn(*m_pContr); });
    return r;
  }

  CL_AxisContr* m_pContr = nullptr;
  std::vector<CL_AxisSercDrv*> m_vAxes;
  std::vector<std::vector<int32_t>> m_vMdt;
};

TEST_F(AxisContrOnBus, ReadinessPositioningAndTerminationByAddress) {
  Enable(0);
  Ticks(50);
  EXPECT_TRUE(Call<bool>([](CL_AxisContr& c) { return c.TestAxisReady(kAxis1); }));
  // Axis 2's enable is withheld: not every axis is ready.
  EXPECT_FALSE(Call<bool>([](CL_AxisContr& c) { return c.TestAxisReady(0); }));
  EXPECT_TRUE(Call<bool>([](CL_AxisContr& c) { return c.TestNotAxisReady(kAxis2); }));
  Enable(1);
  Ticks(50);
  ASSERT_TRUE(Call<bool>([](CL_AxisContr& c) { return c.TestAxisReady(0); }));
  ASSERT_EQ(Call<int32_t>([](CL_AxisContr& c) { return c.GetAxisState(kAxis2); }), AXIS_STATE_READY);

  // A move of axis 1 only.
  m_vMdt.clear();
  ASSERT_EQ(Call<int32_t>([](CL_AxisContr& c) {
              return c.PosStart3(kAxis1, 1000.0, 100.0, 0.0, 1000.0, 1000.0, 0.0, 10000.0, 2, 5);
            }),
            0);
  Ticks(40);
  ASSERT_EQ(Call<int32_t>([](CL_AxisContr& c) { return c.GetAxisState(kAxis1); }), AXIS_STATE_MASTER_JOB);
  ASSERT_GE(m_vMdt.size(), 20u);
  EXPECT_NE(m_vMdt.back()[0], m_vMdt.front()[0]);
  EXPECT_EQ(m_vMdt.back()[1], m_vMdt.front()[1]);
  for (size_t i = 1; i < m_vMdt.size(); i++) EXPECT_EQ(m_vMdt[i][1], m_vMdt[0][1]) << i;
  // Still moving: the last cycles changed the command.
  EXPECT_NE(m_vMdt.back()[0], m_vMdt[m_vMdt.size() - 2][0]);

  // A stale id ends nothing; the running one ends the move mid-way.
  EXPECT_EQ(Call<int32_t>([](CL_AxisContr& c) { return c.PosTerminate2(kAxis1, 4); }), 1);
  Ticks(5);
  EXPECT_NE(m_vMdt.back()[0], m_vMdt[m_vMdt.size() - 2][0]);
  EXPECT_EQ(Call<int32_t>([](CL_AxisContr& c) { return c.PosTerminate2(kAxis1, 5); }), 0);
  Ticks(5);
  m_vMdt.clear();
  Ticks(20);
  ASSERT_GE(m_vMdt.size(), 10u);
  for (size_t i = 1; i < m_vMdt.size(); i++) EXPECT_EQ(m_vMdt[i][0], m_vMdt[0][0]) << i;
  EXPECT_NE(Call<int32_t>([](CL_AxisContr& c) { return c.GetAxisState(kAxis1); }), AXIS_STATE_MASTER_JOB);
}

}  // namespace
