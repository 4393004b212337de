// The incremental output made as talo4 makes it: the INC_OUT device
// component over a configuration whose output sits below an encoder
// terminal's X4 (the scripted terminal and its connector stand behind
// their connectors' drivers), its parameters from the configuration. The
// life-cycle events and the real-time cycle's output event reach the
// output through the component; the type's static functions find it
// among the configuration's connectors.
#include <gtest/gtest.h>

#include <memory>

#include "CmpOrimInc.h"
#include "CmpOrimTestDoubles.h"
#include "EncTestCycleTime.h"
#include "IncInQuorvanePC.h"
#include "IncOut.h"
#include "IncOutContr.h"
#include "Kel7ObjMitPar.h"
#include "OrimComponentFixture.h"
#include "QuorvaneTestBoard.h"
#include "ScriptedEncTerminal.h"
#include "VirtGeb.h"
#include "VirtGebContr.h"

using namespace orimtest;

namespace {

class IncOutComponent : public quorvanetest::OrimComponentFixture {
 protected:
  void SetUp() override {
    OrimComponentFixture::SetUp();
    CL_Quorvane::m_bSercosSyncState = true;
    InTask([this] {
      m_pTerminal = std::make_unique<ScriptedEncTerminal>();
      m_pX4 = std::make_unique<ScriptedEncConnector>(m_pTerminal.get(), 3);
    });
  }
  void TearDown() override {
    InTask([this] {
      ReleaseInstances();
      for (CL_IncOut* p : m_vOut) delete p;
      m_pX4.reset();
      m_pTerminal.reset();
      delete g_pVirtGebContr;
    });
    OrimComponentFixture::TearDown();
  }
  // A connector whose driver's object is pObj.
  int AddWithObject(RTS_UI16 usType, int lFather, CL_Kel7ObjMitPar* pObj) {
    const int i = m_cfg.Add(usType, lFather, 0);
    m_vDrvs.push_back(std::make_unique<ConnectorDrv>());
    Addr32From(pObj, &m_vDrvs.back()->m_info.hSpecific);
    Addr32From(static_cast<IBase*>(m_vDrvs.back().get()), &m_cfg.C(i)->hIoDrv);
    return i;
  }
  // Controller and Tolbus, the terminal and its X4 with their objects,
  // two outputs below the X4 (the second disabled); the component loaded,
  // its instances made at CH_INIT_COMM.
  void Configure() {
    const int lController = m_cfg.Add(0x1000, -1, 0);
    const int lBus = m_cfg.Add(0x8053, lController, 0);
    const int lTerminal = AddWithObject(0x8072, lBus, m_pTerminal.get());
    const int lX4 = AddWithObject(0x8075, lTerminal, m_pX4.get());
    int alOwn[2];
    for (int i = 0; i < 2; i++) {
      const int lOut = m_cfg.Add(0x8028, lX4, i);
      m_cfg.AddPointer(lOut, 0x06, &m_lResolution, 32);
      if (i == 1) m_cfg.AddPointer(lOut, 0x02, &m_ucOff, 8);
      alOwn[i] = m_cfg.Add(0xC028, lOut);
    }
    INIT_STRUCT s = Init();
    ASSERT_EQ(ERR_OK, CmpOrimIncOut__Entry(&s));
    ASSERT_EQ(ERR_OK, s.pfImportFunctions());
    InTask([&] { ASSERT_EQ(ERR_OK, s.pfHookFunction(CH_INIT_COMM, 0, 0)); });
    for (int lOwn : alOwn) {
      CL_Kel7ObjMitPar* pObj = nullptr;
      ASSERT_NO_FATAL_FAILURE(AddInstance(lOwn, &pObj));
      m_vOut.push_back(dynamic_cast<CL_IncOut*>(pObj));
      ASSERT_NE(nullptr, m_vOut.back());
    }
  }

  int32_t m_lResolution = 1000;
  uint8_t m_ucOff = 0;
  std::unique_ptr<ScriptedEncTerminal> m_pTerminal;
  std::unique_ptr<ScriptedEncConnector> m_pX4;
  std::vector<std::unique_ptr<ConnectorDrv>> m_vDrvs;
  std::vector<CL_IncOut*> m_vOut;
};

}  // namespace

TEST_F(IncOutComponent, TheOutputBelowATerminalFollowsAVirtualEncoderThroughTheComponent) {
  EncTestCycleTime t(1);
  ASSERT_NO_FATAL_FAILURE(Configure());
  LifeCycle();
  CL_IncOut& o = *m_vOut[0];
  ASSERT_EQ(m_pTerminal.get(), o.m_pTolbusVQ5Enc1);
  EXPECT_EQ(1000, o.m_lResolution);
  EXPECT_EQ(1000, m_pTerminal->m_uwIncPerRev);
  ASSERT_EQ(3, o.m_lState);
  EXPECT_EQ(0x400 | 0x800, m_pTerminal->m_uwContr & 0xE00);
  EXPECT_EQ(0, m_vOut[1]->m_iecboolEnable);
  EXPECT_EQ(0, m_vOut[1]->m_lState);

  // The IEC functions' way to the master: a virtual encoder at one
  // revolution a second.
  InTask([&] {
    new CL_VirtGebContr(1);
    g_pVirtGebContr->Init();
    float fAcc = 999999.0f;
    double dVel = 360.0;
    ASSERT_EQ(0, g_pVirtGeb[0]->SchreibPar(0x04, &fAcc));
    ASSERT_EQ(0, g_pVirtGeb[0]->SchreibPar(0x03, &dVel));
  });
  ASSERT_EQ(0, CL_IncOutContr::SetMasterEncoder(S_LogicalAddress{0x8028, 0, 0}, S_LogicalAddress{0x800B, 0, 0}));
  InTask([&] {
    for (int i = 0; i < 1020; i++) {
      m_pTerminal->Step(1);
      g_pVirtGebContr->Cycle();
      Post(CL_CmpOrimBase::kEvtIncOutCycle, CL_CmpOrimBase::kProviderRtp);
    }
  });
  // 4000 counts a second, emitted and counted on input 3.
  EXPECT_NEAR(4080.0, static_cast<double>(m_pTerminal->m_llEmitted), 12.0);
  EXPECT_EQ(static_cast<uint16_t>(m_pTerminal->m_llEmitted), m_pTerminal->m_auwCounter[2]);
  // The disabled one sent nothing.
  EXPECT_EQ(0, m_vOut[1]->m_lVelocityIncSum);
}

TEST_F(IncOutComponent, TerminalsWithAnOutputAreKnownEnabledOrNot) {
  ASSERT_NO_FATAL_FAILURE(Configure());
  std::unique_ptr<ScriptedEncTerminal> pOther;
  InTask([&] { pOther = std::make_unique<ScriptedEncTerminal>(0x72020000); });
  EXPECT_FALSE(CL_IncOutContr::IsIncOutOnVq5Activ(m_pTerminal.get()));
  LifeCycle();
  EXPECT_TRUE(CL_IncOutContr::IsIncOutOnVq5Activ(m_pTerminal.get()));
  EXPECT_FALSE(CL_IncOutContr::IsIncOutOnVq5Activ(pOther.get()));
  EXPECT_FALSE(CL_IncOutContr::IsIncOutOnVq5Activ(nullptr));
  // The incremental inputs ask by bus address, through their link.
  ASSERT_NE(nullptr, CL_IncInQuorvanePC::m_pfnIsIncOutOnVq5Activ);
  EXPECT_TRUE(CL_IncInQuorvanePC::m_pfnIsIncOutOnVq5Activ(5));
  EXPECT_FALSE(CL_IncInQuorvanePC::m_pfnIsIncOutOnVq5Activ(6));
  // Disabled, the output still owns input 3.
  uint8_t ucOff = 0;
  InTask([&] { EXPECT_EQ(0, m_vOut[0]->SchreibPar(CL_IncOut::kTyp | 0x02, &ucOff)); });
  EXPECT_TRUE(CL_IncOutContr::IsIncOutOnVq5Activ(m_pTerminal.get()));
  InTask([&] { pOther.reset(); });
}

TEST_F(IncOutComponent, MasterAssignmentAnswersForWrongTargetsAndUnknownMasters) {
  ASSERT_NO_FATAL_FAILURE(Configure());
  LifeCycle();
  InTask([&] { new CL_VirtGebContr(1); });
  struct Case {
    const char* pcWhat;
    S_LogicalAddress stTarget, stMaster;
    int32_t lResult;
  };
  const Case aCases[] = {
      {"an input as target", {0x8027, 0, 0}, {0x800B, 0, 0}, -1},
      {"no such output", {0x8028, 7, 0}, {0x800B, 0, 0}, -1},
      {"no such virtual encoder", {0x8028, 0, 0}, {0x800B, 9, 0}, -2},
      {"a type that leads nothing", {0x8028, 0, 0}, {0x8017, 0, 0}, -2},
      {"the virtual encoder", {0x8028, 1, 0}, {0x800B, 0, 0}, 0},
      {"detached", {0x8028, 1, 0}, {0, 0, 0}, 0},
  };
  for (const Case& c : aCases) {
    int32_t r = 99;
    InTask([&] { r = CL_IncOutContr::SetMasterEncoder(c.stTarget, c.stMaster); });
    EXPECT_EQ(c.lResult, r) << c.pcWhat;
  }
  // A refused master leaves the old coupling.
  InTask([&] { CL_IncOutContr::SetMasterEncoder({0x8028, 0, 0}, {0x800B, 0, 0}); });
  int32_t* plWord = m_vOut[0]->m_plMasterVelocity;
  ASSERT_EQ(g_pVirtGebContr->GetVelocityRef(0), plWord);
  InTask([&] { CL_IncOutContr::SetMasterEncoder({0x8028, 0, 0}, {0x800B, 9, 0}); });
  EXPECT_EQ(plWord, m_vOut[0]->m_plMasterVelocity);
}

TEST_F(IncOutComponent, ShowDumpsTheFirstOutput) {
  EXPECT_EQ(-1, IncOutShow());
  ASSERT_NO_FATAL_FAILURE(Configure());
  testing::internal::CaptureStdout();
  const int r = IncOutShow();
  const std::string s = testing::internal::GetCapturedStdout();
  EXPECT_EQ(0, r);
  EXPECT_NE(std::string::npos, s.find("CL_IncOut::Show"));
  EXPECT_NE(std::string::npos, s.find("m_lResolution"));
}
