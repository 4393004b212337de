// The encoder's start-up and diagnosis on the virtual clock: binding by
// its parent connector, the one encoder the board's interface takes, the
// re-detection after an acknowledged error, the terminal's bus errors and
// its power and converter status.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CmpOrimDevice.h"
#include "CmpOrimTestDoubles.h"
#include "CmpStubs.h"
#include "Diag.h"
#include "DiagMessage.h"
#include "ErrorController.h"
#include "PhyGebJob.h"
#include "PhyGebMemory.h"
#include "PhyGebTestBench.h"
#include "taskLib.h"

namespace {

using phygebtest::Bench;
using phygebtest::Enc;
using phygebtest::Messages;
using phygebtest::Msg;

// Both the code and the text must match for a message to count. The tests compare the result with
// an exact number, so a message reported twice fails just as a missing one does.
int Count(const std::vector<Msg>& v, int32_t lCode, const char* pcText = "") {
  int n = 0;
  for (const Msg& m : v) n += m.lCode == lCode && m.text.find(pcText) != std::string::npos;
  return n;
}

// Runs encoders through their real start-up calls below a parent object. The fixture owns both
// parents and encoders, so the raw pointers and references its helpers hand out stay valid until
// TearDown, even when the vectors grow, since only the unique_ptrs move.
class PhyGebStartup : public Bench {
 protected:
  void SetUp() override {
    Bench::SetUp();
    // The counter is static and outlives a test. It is zeroed here and again in TearDown so that
    // no test starts with encoders counted by another one.
    CL_PhyGeb::m_slEncCountOnQuorvaneCon = 0;
    Encoder([](Enc& e) {
      Enc::Settings s;
      s.sinCos = true;
      s.type = 0x27;
      s.position = 2.25;
      e.configure(s);
    });
  }
  void TearDown() override {
    // The encoders go before the parents they were linked to, and both go before the bench itself
    // is taken down.
    InTask([&] {
      m_vObjects.clear();
      m_vParents.clear();
    });
    CL_PhyGeb::m_slEncCountOnQuorvaneCon = 0;
    Bench::TearDown();
  }
  CL_Kel7ObjMitPar* Parent(int32_t lLogAdr) {
    InTask([&] { m_vParents.push_back(std::make_unique<CL_Kel7ObjMitPar>(lLogAdr, 1, nullptr)); });
    return m_vParents.back().get();
  }
  // An encoder below the parent through its life-cycle phases.
  CL_PhyGeb& Started(CL_Kel7ParZugriffe* pParent, uint32_t ulInstance = 0) {
    // The order matters: create, link to the parent in both directions, then
    // InitAfterSetFatherObject, which needs the link in place. InitAfterSetPar follows in a clock
    // run of its own, once the first has ended.
    RunWithClock([&] {
      m_vObjects.push_back(std::make_unique<CL_PhyGeb>(S_LogicalAddress{0x800C, ulInstance, 0}));
      CL_PhyGeb* p = m_vObjects.back().get();
      p->InitAfterNewObject();
      if (pParent != nullptr) {
        p->SetObjParent(pParent);
        pParent->SetObjChildren(p);
      }
      p->InitAfterSetFatherObject();
    });
    CL_PhyGeb* p = m_vObjects.back().get();
    RunWithClock([&] { p->InitAfterSetPar(); });
    return *p;
  }
  // Until the server waits at an empty queue with no job running: the
  // jobs of a re-detection go in without the state byte, which reads 1
  // between them.
  void WaitIdle(CL_PhyGeb& o) {
    // The state is read once into s, so that all five comparisons judge the same value even if it
    // changes meanwhile.
    auto running = [&] {
      const int32_t s = o.m_lState;
      return s == 1 || s == 3 || s == 11 || s == 12 || s == 13;
    };
    RunWithClock([&] {
      CL_PhyGebJob& j = o.GetJob();
      // Each turn gives up one tick so that the job server can work. The loop ends without an
      // error after 40000 turns, so a server that hangs shows only in the checks the test makes
      // afterwards.
      for (int i = 0; i < 40000 && (j.Pending() > 0 || j.m_ucCmdState == 0 || o.b_bInitReady == 0 || running());
           i++)
        taskDelay(1);
    });
  }
  // Declared before m_vObjects: members are destroyed in reverse order, so the encoders would
  // still go first if TearDown had not emptied the vectors.
  std::vector<std::unique_ptr<CL_Kel7ObjMitPar>> m_vParents;
  std::vector<std::unique_ptr<CL_PhyGeb>> m_vObjects;
};

}  // namespace

TEST_F(PhyGebStartup, TheBoardsEncoderStartsAndASecondOneIsDisabled) {
  // Both encoders get the same controller as parent and differ only in their instance. The one
  // started first takes the board's input.
  CL_Kel7ObjMitPar* pController = Parent(0x82010000);
  CL_PhyGeb& a = Started(pController, 0);
  CL_PhyGeb& b = Started(pController, 1);
  WaitIdle(a);
  EXPECT_EQ(g_pQuorvane, a.m_pQuorvane);
  EXPECT_EQ(1, a.m_bEnable);
  EXPECT_EQ(0, b.m_bEnable);
  EXPECT_EQ(7u, Encoder([](Enc& e) { return e.config(); }));
  int32_t lType = 0;
  double dInit = 0;
  InTask([&] {
    a.LesePar(0x08, &lType);
    a.LesePar(0x06, &dInit);
  });
  // 39 is the 0x27 set in SetUp, and 810 is its position of 2.25 turns in degrees: 2.25 * 360.
  EXPECT_EQ(39, lType);
  EXPECT_DOUBLE_EQ(810.0, dInit);
  EXPECT_EQ(10, a.m_lState);
  EXPECT_EQ(1, a.b_bInitReady);
  // A clean start reports nothing, so each message left is a failure of its own, shown with code
  // and text.
  for (const Msg& m : Messages()) ADD_FAILURE() << m.lCode << " " << m.text;
}

// The controller's component makes the controller object its connector's
// object, at the controller's own address: as parent it is the board.
TEST_F(PhyGebStartup, TheControllerObjectAsParentIsTheBoard) {
  // Started skips the linking for a null parent, so without this stop the test would go on with an
  // encoder that has no parent at all.
  ASSERT_NE(nullptr, g_pQuorvane);
  CL_PhyGeb& o = Started(g_pQuorvane);
  WaitIdle(o);
  EXPECT_EQ(g_pQuorvane, o.m_pQuorvane);
  EXPECT_EQ(1, o.m_bEnable);
  EXPECT_EQ(10, o.m_lState);
  EXPECT_EQ(0, Count(Messages(), 307, "Wrong GetObjParent()->GibLogAdr()"));
}

TEST_F(PhyGebStartup, AParentNeitherBoardNorTerminalIsRefused) {
  CL_PhyGeb& o = Started(Parent(0x50010000));
  EXPECT_EQ(0, o.m_bEnable);
  EXPECT_EQ(nullptr, o.m_pPhyGebMemory);
  EXPECT_EQ(nullptr, o.m_pQuorvane);
  // The board's interface was not touched.
  EXPECT_EQ(0u, Encoder([](Enc& e) { return e.config(); }));
  EXPECT_EQ(1, Count(Messages(), 307, "Wrong GetObjParent()->GibLogAdr()"));
  // A refused encoder must not be counted, or it would use up the single place on the board's
  // input.
  EXPECT_EQ(0, CL_PhyGeb::m_slEncCountOnQuorvaneCon);
}

TEST_F(PhyGebStartup, NoEncoderBesideAnIncrementalInputDisablesTheEncoder) {
  Encoder([](Enc& e) { e.setSinCos(false); });
  CL_Kel7ObjMitPar* pController = Parent(0x82010000);
  CL_Kel7ObjMitPar* pIncIn = Parent(0x27010000);
  // Linked before Started, so that the incremental input is already among the controller's
  // children when the encoder looks for its signal.
  InTask([&] { pController->SetObjChildren(pIncIn); });
  CL_PhyGeb& o = Started(pController);
  EXPECT_EQ(0, o.m_bEnable);
  EXPECT_EQ(1, Count(Messages(), 267));
}

TEST_F(PhyGebStartup, AnAcknowledgeWhenReadyStartsNoTask) {
  CL_PhyGeb& o = Started(Parent(0x82010000));
  WaitIdle(o);
  ASSERT_EQ(10, o.m_lState);
  // Set by hand so that the acknowledge has something to clear. With the state at 10, clearing
  // this flag is all it may do.
  o.m_bWaitForResetDiag = 1;
  // Start-up may already have reset the encoder, so the test compares with this count and not with
  // zero.
  const uint32_t ulResets = Encoder([](Enc& e) { return e.sinCosEncoder().resets(); });
  InTask([&] { o.ResetDiag(); });
  EXPECT_EQ(1, o.b_bInitReady);
  EXPECT_EQ(0, o.m_bWaitForResetDiag);
  // No re-detection: no reset job reaches the encoder.
  WaitIdle(o);
  EXPECT_EQ(ulResets, Encoder([](Enc& e) { return e.sinCosEncoder().resets(); }));
}

TEST_F(PhyGebStartup, AnAcknowledgedSignalErrorRedetectsTheEncoder) {
  CL_PhyGeb& o = Started(Parent(0x82010000));
  WaitIdle(o);
  // Drops the messages so far, so that the check for an empty list below speaks for the
  // re-detection alone.
  Messages();
  // The cycle's signal error.
  o.m_lState = 0;
  o.m_bWaitForResetDiag = 1;
  const uint32_t ulResets = Encoder([](Enc& e) { return e.sinCosEncoder().resets(); });
  // A second acknowledge while the first re-detects starts no second one.
  InTask([&] {
    o.ResetDiag();
    o.ResetDiag();
  });
  WaitIdle(o);
  EXPECT_EQ(10, o.m_lState);
  // Two acknowledges, but exactly one reset more than before: the second call found the
  // re-detection under way.
  EXPECT_EQ(ulResets + 1, Encoder([](Enc& e) { return e.sinCosEncoder().resets(); }));
  EXPECT_EQ(39, o.m_lEncoderType);
  EXPECT_TRUE(Messages().empty());
  // Once more with the encoder gone: 224 again, once.
  Encoder([](Enc& e) { e.setSinCos(false); });
  // Only the state is set this time. The flag and the single 224 checked below are the result
  // expected of the failed detection.
  o.m_lState = 0;
  InTask([&] { o.ResetDiag(); });
  WaitIdle(o);
  EXPECT_EQ(1, o.m_bWaitForResetDiag);
  EXPECT_EQ(1, Count(Messages(), 224));
}

TEST_F(PhyGebStartup, TheTerminalsBusErrorsStopTheEncoder) {
  const struct {
    int lCode;
    bool bActs;
  } aCases[] = {{0, true}, {1, true}, {2, false}, {3, true}};
  // Each case needs a fresh encoder from OnTerminal: code 2 expects the error flag to be 0
  // although codes 0 and 1 have set it before. The call is doubled to show that a repeated bus
  // error is reported once.
  for (const auto& c : aCases) {
    CL_PhyGeb& o = OnTerminal(1);
    o.m_lState = 10;
    InTask([&] {
      o.SetDiagCodeToChildren(c.lCode);
      o.SetDiagCodeToChildren(c.lCode);
    });
    EXPECT_EQ(c.bActs ? 0 : 10, o.m_lState) << c.lCode;
    EXPECT_EQ(c.bActs ? 1 : 0, o.m_bADConvErrorAndTolbusError) << c.lCode;
    EXPECT_EQ(c.bActs ? 1 : 0, Count(Messages(), 224)) << c.lCode;
  }
}

TEST_F(PhyGebStartup, TheTerminalsPowerAndConverterStatusAreReportedOnce) {
  CL_PhyGeb& o = OnTerminal(1);
  // Encoder detected, power off.
  m_pTerminal->m_ucStatusReg1 = 0x02;
  InTask([&] {
    o.ProcessPowerStatusADConverterStatus();
    o.ProcessPowerStatusADConverterStatus();
  });
  std::vector<Msg> v = Messages();
  EXPECT_EQ(1, Count(v, 272, "PowerFail"));
  EXPECT_EQ(1, Count(v, 224));
  // No encoder: 267 once.
  m_pTerminal->m_ucStatusReg1 = 0x20;
  InTask([&] {
    o.ProcessPowerStatusADConverterStatus();
    o.ProcessPowerStatusADConverterStatus();
  });
  v = Messages();
  EXPECT_EQ(1, Count(v, 267));
  // The 224 from the power failure has not been acknowledged yet, so it is not reported again. The
  // ResetDiag below makes the next one possible.
  EXPECT_EQ(0, Count(v, 224));
  // The converter: 224 "ADC" after an acknowledge.
  InTask([&] { o.ResetDiag(); });
  // 0x22 joins 0x02, encoder detected, with 0x20, its power. Neither the power nor the detection
  // gives a reason to report, which leaves the converter bit in m_uwStatusReg3.
  m_pTerminal->m_ucStatusReg1 = 0x22;
  m_pTerminal->m_uwStatusReg3 = 0x1;
  InTask([&] {
    o.ProcessPowerStatusADConverterStatus();
    o.ProcessPowerStatusADConverterStatus();
  });
  v = Messages();
  EXPECT_EQ(1, Count(v, 224, "ADC"));
  EXPECT_EQ(1, o.m_bADConvErrorAndTolbusError);
  // Nothing while the terminal does not run.
  InTask([&] { o.ResetDiag(); });
  // The converter bit is still set and the error has just been acknowledged, so only the
  // terminal's state can keep the check silent.
  m_pTerminal->m_lState = 0;
  InTask([&] { o.ProcessPowerStatusADConverterStatus(); });
  EXPECT_TRUE(Messages().empty());
}

TEST_F(PhyGebStartup, ThePowerCheckWaitsForAnEnabledReadyEncoderOnARunningTerminal) {
  // Encoder detected with its power off: reported only when every
  // condition holds.
  struct Case {
    // Each row after the first breaks one condition and keeps the others, so a condition lost from
    // the check fails in the row named after it.
    const char* pcWhat;
    bool bEnable, bInitReady, bReal, bNoTerminal;
    int32_t lTerminalState;
    bool bReports;
  } const aCases[] = {
      {"all hold", true, true, true, false, 3, true},
      {"disabled", false, true, true, false, 3, false},
      {"diagnosis reset running", true, false, true, false, 3, false},
      {"terminal not on the bus", true, true, false, false, 3, false},
      {"terminal starting", true, true, true, false, 2, false},
      {"on the board", true, true, true, true, 3, false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    CL_PhyGeb& o = OnTerminal(2);
    InTask([&] {
      m_pTerminal->m_ucStatusReg1 = 0x08;  // channel 2: detected, no power
      m_pTerminal->m_bReal = c.bReal;
      m_pTerminal->m_lState = c.lTerminalState;
      o.m_bEnable = c.bEnable;
      o.b_bInitReady = c.bInitReady;
      if (c.bNoTerminal) o.m_pTolbusVQ5Enc1 = nullptr;
      o.ProcessPowerStatusADConverterStatus();
    });
    const std::vector<Msg> v = Messages();
    EXPECT_EQ(c.bReports ? 1 : 0, Count(v, 272, "PowerFail"));
    EXPECT_EQ(c.bReports ? 1 : 0, Count(v, 224));
    EXPECT_EQ(c.bReports ? 1 : 0, o.m_bWaitForResetDiag);
  }
}

TEST_F(PhyGebStartup, AMessageForTheObjectSetsItNotReady) {
  CL_PhyGeb& o = OnTerminal(1);
  S_DiagMessage st = {};
  st.lCode = 224;
  // Same class but another instance: a message from a different encoder must leave the state at
  // 10. With the encoder's own address the same message sets it to 0.
  st.stSource = S_LogicalAddress{0x800C, 1, 0};
  o.m_lState = 10;
  InTask([&] { o.SetDiag(&st); });
  EXPECT_EQ(10, o.m_lState);
  st.stSource = o.GibStLogAdr();
  InTask([&] { o.SetDiag(&st); });
  EXPECT_EQ(0, o.m_lState);
}

namespace {

// The encoder's device component: found by its class and the encoder's
// instance, it records the diagnosis flag it is given.
struct EncComponent final : public CmpStubObject<ICmpOrimDeviceDiag, 0x200C> {
  RTS_RESULT ISetResetDeviceDiagState(RTS_UI32 ulState, bool bSet) override {
    m_vCalls.push_back({ulState, bSet});
    return ERR_OK;
  }
  void IShow() override {}
  RTS_RESULT IIoDrvReadWriteParameterById(IoConfigConnector*, RTS_UI32, void*, RTS_UI32, RTS_UI32, bool) override {
    return ERR_OK;
  }
  // Compared as a whole with the expected list, so an extra call fails as well as a missing one or
  // a wrong flag.
  std::vector<std::pair<RTS_UI32, bool>> m_vCalls;
};

struct EncCM final : public orimtest::CMStub {
  IBase* ICMGetInstance(CLASSID ClassId, OBJID ObjId, RTS_RESULT* pResult) override {
    // Class and instance must both match. A row that registers the component under another m_ObjId
    // therefore plays an encoder without a component: the lookup gives null and ERR_FAILED.
    const bool b = m_p != nullptr && ClassId == 0x200C && ObjId == m_ObjId;
    if (pResult != nullptr) *pResult = b ? ERR_OK : ERR_FAILED;
    return b ? m_p : nullptr;
  }
  OBJID m_ObjId = 0;
  IBase* m_p = nullptr;
};

}  // namespace

TEST_F(PhyGebStartup, TheConnectorsDiagnosisFlagGoesToTheEncodersOwnComponent) {
  CL_PhyGeb& o = OnTerminal(1);
  int32_t lSevere = 0, lMild = 0;
  InTask([&] {
    // Takes the first code of class 2 or above as severe and the first of class 0 or 1 as mild; a
    // negative class counts as neither. Asking g_pDiag keeps the test independent of which code
    // has which class.
    for (int32_t l : {224, 223, 267, 272, 1, 2, 3}) {
      const int lClass = g_pDiag->ConvertInternalCodeToErrorClass(l);
      if (lClass >= 2 && lSevere == 0) lSevere = l;
      if (lClass >= 0 && lClass < 2 && lMild == 0) lMild = l;
    }
  });
  // 0 means that no such code was found. It must stop here, because a row with code 0 is run as an
  // acknowledge and not as a message.
  ASSERT_NE(0, lSevere);
  ASSERT_NE(0, lMild);
  struct Case {
    const char* pcWhat;
    OBJID registeredAs;
    int32_t lCode;
    S_LogicalAddress stSource;  // instance 0xFF: the encoder's own
    std::vector<std::pair<RTS_UI32, bool>> vCalls;
  } const aCases[] = {
      {"acknowledged", 0, 0, {}, {{0x200, false}}},
      {"acknowledged, no component", 1, 0, {}, {}},
      {"a severe message of its own", 0, lSevere, {0x800C, 0xFF, 0}, {{0x200, true}}},
      {"a mild message of its own", 0, lMild, {0x800C, 0xFF, 0}, {}},
      {"a severe message of another encoder", 0, lSevere, {0x800C, 5, 0}, {}},
      {"a severe message of its own, no component", 1, lSevere, {0x800C, 0xFF, 0}, {}},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    InTask([&] {
      orimtest::DrvDouble drv;
      EncCM cm;
      EncComponent comp;
      cm.m_ObjId = c.registeredAs;
      cm.m_p = static_cast<ICmpOrimDeviceDiag*>(&comp);
      drv.m_pCM = &cm;
      if (c.lCode == 0) {
        o.ResetDiag();
      } else {
        S_DiagMessage st = {};
        st.lCode = c.lCode;
        st.stSource = c.stSource.ulInstance == 0xFF ? o.GibStLogAdr() : c.stSource;
        o.SetDiag(&st);
      }
      // Checked in the same task right after the call, so the flag must have been passed on before
      // ResetDiag or SetDiag returns.
      EXPECT_EQ(c.vCalls, comp.m_vCalls);
      EXPECT_EQ(0, comp.m_iStubRefs);  // every interface asked for is released
    });
  }
}
