// The physical encoder made as talo4 makes it: the P_ENC device component
// over a configuration with the controller and the encoder below the
// controller's bus; the simulated board built on a card whose
// "SIM/MASTERENC.INI" holds a sine/cosine encoder of type 0x27 at 2.25
// revolutions, the Sercos III master's core running its 1 ms cycle. The
// life-cycle events and the real-time cycle's encoder event reach the
// object through the component, on the virtual clock; a logical and a
// multi-input sum encoder follow it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "CmpOrimTestDoubles.h"
#include "CmpOrimTolbus.h"
#include "LogGeb.h"
#include "PhyGeb.h"
#include "PhyGebJob.h"
#include "Quorvane.h"
#include "OrimComponentFixture.h"
#include "QuorvaneTestBoard.h"
#include "Sercos3.h"
#include "SimBoardFpga.h"
#include "ScriptedEncTerminal.h"
#include "SimSercos3Core.h"
#include "SumMEnc.h"
#include "regAccess.h"
#include "sysOrim.h"
#include "taskLib.h"

using namespace orimtest;

namespace {

constexpr int kRate = 4000;
constexpr uint32_t kCore = 0x10000;
constexpr uint32_t kConClkNs = 300000;

class PhyGebComponent : public quorvanetest::OrimComponentFixture {
 protected:
  void SetUp() override {
    OrimComponentFixture::SetUp();
    BoardWithMasterEncoder("kind = sincos\ntype = 0x27\nposition = 2.25\n");
    if (HasFatalFailure()) return;
    CL_PhyGeb::m_slEncCountOnQuorvaneCon = 0;
    CL_Quorvane::m_bSercosSyncState = true;
    // The master's cycle with its CON_CLK point: the converter samples
    // behind it.
    m_core = RegWindow(m_pSimBoard->windowBase(0x10EE, 0x0302, 1) + kCore);
    InTask([&] {
      m_pMaster = std::make_unique<CL_Sercos3>(S_LogicalAddress{0x8086, 0, 0});
      m_pMaster->InitAfterNewObject();
    });
    int32_t lInit = -1;
    RunWithClock([&] { lInit = m_pMaster->InitSercon100M(); });
    ASSERT_EQ(0, lInit);
    InTask([&] {
      m_core.write32(SimSercos3Core::kIntEnable0, 0);
      m_core.write32(SimSercos3Core::kEvents + 29 * 4, (4u << 26) | kConClkNs);
      m_core.write32(SimSercos3Core::kEvents + 30 * 4, 63u << 26);
      m_core.write32(SimSercos3Core::kEvents + 31 * 4, (62u << 26) | (1000000u - 100u));
      m_core.write32(SimSercos3Core::kTimerControl,
                     m_core.read32(SimSercos3Core::kTimerControl) | SimSercos3Core::kTcRun);
    });
    m_pMaster->m_lPhase = 4;
    m_pMaster->m_ulConClkTimeSetNs = kConClkNs;
    CL_Quorvane::m_bSercosSyncState = true;
  }
  void TearDown() override {
    InTask([this] {
      m_pLog.reset();
      m_pSum.reset();
      m_core.write32(SimSercos3Core::kTimerControl, 0);
      ReleaseInstances();
      delete m_pEnc;
      m_pMaster.reset();
    });
    ReleaseMasterEncoder();
    CL_PhyGeb::m_slEncCountOnQuorvaneCon = 0;
    OrimComponentFixture::TearDown();
  }
  void Configure() {
    const int lController = m_cfg.Add(0x1000, -1, 0);
    const int lBus = m_cfg.Add(0xC082, lController);
    const int lEnc = m_cfg.Add(0x800C, lBus, 0);
    const int lOwn = m_cfg.Add(0xC00C, lEnc);
    INIT_STRUCT s = Init();
    ASSERT_EQ(ERR_OK, CmpOrimPhyGeb__Entry(&s));
    ASSERT_EQ(ERR_OK, s.pfImportFunctions());
    ASSERT_EQ(ERR_OK, s.pfHookFunction(CH_INIT_COMM, 0, 0));
    CL_Kel7ObjMitPar* pObj = nullptr;
    ASSERT_NO_FATAL_FAILURE(AddInstance(lOwn, &pObj));
    m_pEnc = dynamic_cast<CL_PhyGeb*>(pObj);
    ASSERT_NE(nullptr, m_pEnc);
  }
  // Until the job server waits with nothing to do.
  void WaitJobs() {
    RunWithClock([&] {
      for (int i = 0; i < 40000 && (m_pEnc->GetJob().Pending() > 0 || m_pEnc->PhyEncGetCmdState2() == 0 ||
                                    m_pEnc->m_lState != 10);
           i++)
        taskDelay(1);
    });
  }
  // n motion cycles of 1 ms: the encoder's event, then the followers.
  void Cycles(int n) {
    RunWithClock([&] {
      for (int i = 0; i < n; i++) {
        taskDelay(kRate / 1000);
        Post(CL_CmpOrimBase::kEvtPEncCycle, CL_CmpOrimBase::kProviderRtp);
        if (m_pLog) m_pLog->Cycle();
        if (m_pSum) m_pSum->Cycle();
      }
    });
  }
  double Read(int lPar) {
    double d = -1;
    InTask([&] { EXPECT_EQ(0, m_pEnc->LesePar(lPar, &d)); });
    return d;
  }
  template <class F>
  auto Encoder(F&& f) {
    return m_pSimBoard->chip<SimBoardFpga>("board FPGA")->masterEncoder(std::forward<F>(f));
  }

  CL_PhyGeb* m_pEnc = nullptr;
  std::unique_ptr<CL_Sercos3> m_pMaster;
  std::unique_ptr<CL_LogGeb> m_pLog;
  std::unique_ptr<CL_SumMEnc> m_pSum;
  RegWindow m_core;
};

}  // namespace

TEST_F(PhyGebComponent, TheEncoderStartsOnTheCardsEncoderTakesAPositionAndLeadsItsFollowers) {
  ASSERT_NO_FATAL_FAILURE(Configure());
  LifeCycle();
  WaitJobs();
  CL_PhyGeb& o = *m_pEnc;
  EXPECT_EQ(g_pQuorvane, o.m_pQuorvane);
  int32_t lType = 0;
  InTask([&] { o.LesePar(0x08, &lType); });
  EXPECT_EQ(39, lType);
  EXPECT_DOUBLE_EQ(810.0, Read(0x06));

  // A quarter revolution written and read back.
  bool bQueued = false;
  InTask([&] { bQueued = o.PhyEncSetPosition2(90.0); });
  ASSERT_TRUE(bQueued);
  WaitJobs();
  EXPECT_EQ(1, o.PhyEncGetCmdState2());
  EXPECT_EQ(32768u / 4, Encoder([](SimMasterEncoder& e) { return e.sinCosEncoder().serialPosition(); }));
  EXPECT_DOUBLE_EQ(90.0, Read(0x06));

  // Turning at one revolution a second: +360 a second.
  Encoder([](SimMasterEncoder& e) { e.setSpeed(1.0); });
  Cycles(100);
  const double dBefore = Read(0x09);
  Cycles(1000);
  EXPECT_NEAR(360.0, std::fmod(Read(0x09) - dBefore + 4096.0 * 360.0, 4096.0 * 360.0), 2.0);
  EXPECT_NEAR(360.0, Read(0x05), 2.0);

  // A logical encoder coupled to it moves; a multi-input sum encoder's
  // slot converts its word.
  InTask([&] {
    m_pLog = std::make_unique<CL_LogGeb>(0x0D010000, nullptr);
    m_pLog->Init();
    EXPECT_EQ(0, m_pLog->SetMasterEncoder(o.GibLogAdr()));
    EXPECT_EQ(-2, m_pLog->SetMasterEncoder(o.GibLogAdr() + 0x10000));
  });
  Cycles(1);
  double dLogBefore = 0, dLogAfter = 0;
  InTask([&] { m_pLog->LesePar(0x09, &dLogBefore); });
  Cycles(250);
  InTask([&] { m_pLog->LesePar(0x09, &dLogAfter); });
  EXPECT_NEAR(90.0, dLogAfter - dLogBefore, 1.0);
  InTask([&] {
    CL_SumMEnc sum(0x54010000, nullptr);
    ASSERT_EQ(0, sum.SetMasterRef(o.GibLogAdr(), nullptr, 0));
    EXPECT_DOUBLE_EQ(360000.0, sum.ConvertVelocity_24p8_to_UnitsSec(1 << 27, 0));
  });
  EXPECT_EQ(1u, CL_PhyGebContr::GetInstFromPcDriveFather() == &o ? 1u : 0u);
}

TEST_F(PhyGebComponent, TheTerminalsErrorAnalysisReachesEveryConfiguredEncoder) {
  ASSERT_NO_FATAL_FAILURE(Configure());
  LifeCycle();
  WaitJobs();
  (void)quorvanetest::TakeMessages();
  // The configured encoder as if on channel 1 of a terminal that reports
  // it detected without power.
  ScriptedEncTerminal* pTerminal = nullptr;
  InTask([&] {
    pTerminal = new ScriptedEncTerminal();
    pTerminal->m_ucStatusReg1 = 0x02;
    m_pEnc->m_pTolbusVQ5Enc1 = pTerminal;
    m_pEnc->m_lEnc1Number = 1;
    CL_PhyGebContr::ProcessPowerStatusADConverterStatus();
    m_pEnc->m_pTolbusVQ5Enc1 = nullptr;
    delete pTerminal;
  });
  int nPowerFail = 0;
  for (const S_DiagMessage& m : quorvanetest::TakeMessages())
    nPowerFail += m.lCode == 272 && std::string(m.acText).find("PowerFail") != std::string::npos;
  EXPECT_EQ(1, nPowerFail);
  EXPECT_EQ(1, m_pEnc->m_bWaitForResetDiag);
}
