// The board's incremental input made as talo4 makes it: the INC_IN device
// component over a configuration with the controller, the input below
// the controller's bus and its parameters; the simulated board built on a
// card whose "SIM/MASTERENC.INI" turns a 1000-line encoder one revolution
// a second. The life-cycle events and the real-time cycle's input event
// reach the input through the component, on the virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>

#include "CmpOrimInc.h"
#include "CmpOrimTestDoubles.h"
#include "IncInQuorvanePC.h"
#include "Kel7ObjMitPar.h"
#include "LogGeb.h"
#include "Quorvane.h"
#include "OrimComponentFixture.h"
#include "QuorvaneTestBoard.h"
#include "SimBoardFpga.h"
#include "sysOrim.h"

using namespace orimtest;

namespace {

constexpr int kRate = 4000;  // the fixture's clock rate: 4 ticks a ms
enum : int { kPosition = 0x07, kVelocity = 0x08, kZeroTrackStart = 0x09, kZeroTrackDetected = 0x0A };

class IncInComponent : public quorvanetest::OrimComponentFixture {
 protected:
  void SetUp() override {
    OrimComponentFixture::SetUp();
    BoardWithMasterEncoder("kind = incremental\nlines = 1000\nspeed = 1\nindex = 1\n");
    if (HasFatalFailure()) return;
    CL_IncInQuorvanePC::m_slEncCountOnQuorvaneCon = 0;
    CL_Quorvane::m_bSercosSyncState = true;
  }
  void TearDown() override {
    InTask([this] {
      m_pLog.reset();
      ReleaseInstances();
      delete m_pIn;
    });
    ReleaseMasterEncoder();
    OrimComponentFixture::TearDown();
  }
  // The configuration: controller, its bus, the input and its own
  // connector; the component loaded, its instance made at CH_INIT_COMM.
  void Configure() {
    const int lController = m_cfg.Add(0x1000, -1, 0);
    const int lBus = m_cfg.Add(0xC082, lController);
    const int lIn = m_cfg.Add(0x8027, lBus, 0);
    m_cfg.AddPointer(lIn, 0x01, &m_ucEnable, 8);
    m_cfg.AddPointer(lIn, 0x02, &m_fFeedConstant, 32);
    m_cfg.AddPointer(lIn, 0x06, &m_lResolution, 32);
    m_lOwn = m_cfg.Add(0xC027, lIn);
    INIT_STRUCT s = Init();
    ASSERT_EQ(ERR_OK, CmpOrimIncIn__Entry(&s));
    ASSERT_EQ(ERR_OK, s.pfImportFunctions());
    ASSERT_EQ(ERR_OK, s.pfHookFunction(CH_INIT_COMM, 0, 0));
    CL_Kel7ObjMitPar* pObj = nullptr;
    ASSERT_NO_FATAL_FAILURE(AddInstance(m_lOwn, &pObj));
    m_pIn = dynamic_cast<CL_IncInQuorvanePC*>(pObj);
    ASSERT_NE(nullptr, m_pIn);
  }
  // n motion cycles of 1 ms: the clock moves, the input's event comes,
  // then the logical encoder's step when there is one.
  void Cycles(int n) {
    InTask([&] {
      for (int i = 0; i < n; i++) {
        host::vclockAdvance(kRate / 1000);
        Post(CL_CmpOrimBase::kEvtIncInCycle, CL_CmpOrimBase::kProviderRtp);
        if (m_pLog) m_pLog->Cycle();
      }
    });
  }
  CL_IncIn& Input() { return *m_pIn; }
  uint8_t ReadByte(int lPar) {
    uint8_t uc = 0xFF;
    InTask([&] { EXPECT_EQ(0, Input().LesePar(lPar, &uc)); });
    return uc;
  }
  double Read(int lPar) {
    double d = -1;
    InTask([&] { EXPECT_EQ(0, Input().LesePar(lPar, &d)); });
    return d;
  }

  int m_lOwn = -1;
  uint8_t m_ucEnable = 1;
  float m_fFeedConstant = 360.0f;
  int32_t m_lResolution = 1000;
  CL_IncInQuorvanePC* m_pIn = nullptr;
  std::unique_ptr<CL_LogGeb> m_pLog;
};

}  // namespace

TEST_F(IncInComponent, TheInputRunsOnTheCardsEncoderAndLeadsALogicalEncoder) {
  ASSERT_NO_FATAL_FAILURE(Configure());
  LifeCycle();
  CL_IncIn& in = Input();
  EXPECT_EQ(1, in.m_bEnable);
  EXPECT_EQ(1000, in.m_lResolution);
  ASSERT_EQ(3, in.m_lState);
  ASSERT_NE(nullptr, in.m_puwCounter);

  // +0.36 a millisecond, 360 units/s on average, within one revolution.
  Cycles(2);
  double dBefore = Read(kPosition);
  Cycles(1);
  EXPECT_NEAR(0.36, std::fmod(Read(kPosition) - dBefore + 360.0, 360.0), 1e-9);
  double dSum = 0;
  bool bWrapped = false;
  for (int i = 0; i < 1000; i++) {
    dBefore = Read(kPosition);
    Cycles(1);
    const double d = Read(kPosition);
    bWrapped = bWrapped || d < dBefore;
    EXPECT_GE(d, 0.0);
    EXPECT_LT(d, 360.0);
    dSum += Read(kVelocity);
  }
  EXPECT_TRUE(bWrapped);
  EXPECT_NEAR(360.0, dSum / 1000, 0.5);

  // Armed, the position is taken from the counter when the index passes,
  // within a revolution, and runs on from there.
  uint8_t ucOn = 1;
  InTask([&] { EXPECT_EQ(0, in.SchreibPar(kZeroTrackStart, &ucOn)); });
  int n = 0;
  while (ReadByte(kZeroTrackDetected) != 1 && n < 1100) {
    Cycles(1);
    n++;
  }
  EXPECT_EQ(1, ReadByte(kZeroTrackDetected));
  EXPECT_LE(n, 1000) << "the index passes once a revolution";
  const uint32_t ulCount = m_pSimBoard->chip<SimBoardFpga>("board FPGA")->masterEncoder(
      [](SimMasterEncoder& e) { return e.count(); });
  EXPECT_NEAR(static_cast<double>(ulCount % 4000) * 0.09, Read(kPosition), 1e-9);
  dBefore = Read(kPosition);
  Cycles(1);
  EXPECT_NEAR(0.36, std::fmod(Read(kPosition) - dBefore + 360.0, 360.0), 1e-9);

  // A logical encoder takes the input as its master and moves with it.
  InTask([&] {
    m_pLog = std::make_unique<CL_LogGeb>(0x0D010000, nullptr);
    m_pLog->Init();
    EXPECT_EQ(0, m_pLog->SetMasterEncoder(in.GibLogAdr()));
  });
  Cycles(1);
  double dLogBefore = 0, dLogAfter = 0;
  InTask([&] { m_pLog->LesePar(0x09, &dLogBefore); });
  Cycles(250);
  InTask([&] { m_pLog->LesePar(0x09, &dLogAfter); });
  EXPECT_NEAR(90.0, dLogAfter - dLogBefore, 1.0);
}
