// The master-encoder input of the board on the simulated board FPGA, on
// the virtual clock: the start-up's writes and waits, the inputs that
// cannot have the input, the check and zero-track bits, the zero track
// seen by the FPGA, the track error, and an input that counts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Board.h"
#include "CmpIoMgr.h"
#include "IncInContr.h"
#include "IncInQuorvanePC.h"
#include "Kel7ObjMitPar.h"
#include "LogGeb.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCFpga.h"
#include "QuorvaneTestBoard.h"
#include "SimBoardFpga.h"
#include "regAccess.h"
#include "sysOrim.h"

namespace {

using quorvanetest::QuorvaneFixture;
using quorvanetest::TakeMessages;
using Enc = SimMasterEncoder;

constexpr int kRate = 4000;  // the fixture's clock rate: 4 ticks a ms

enum : int { kEnable = 0x01, kFeedConstant = 0x02, kResolution = 0x06, kPosition = 0x07, kVelocity = 0x08,
             kZeroTrackStart = 0x09, kZeroTrackDetected = 0x0A };

int32_t WriteB(CL_IncIn& o, int lPar, bool b) {
  uint8_t uc = b ? 1 : 0;
  return o.SchreibPar(lPar, &uc);
}

class IncInBoard : public QuorvaneFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    Board();
    ASSERT_NE(SimBoard(), nullptr);
    g_iOrimPciFindDeviceMx03 = 0;
    g_iOrimDevBaseAddr1 = static_cast<int32_t>(m_pSimBoard->windowBase(0x10EE, 0x0302, 1));
    m_pFpga = m_pSimBoard->chip<SimBoardFpga>("board FPGA");
    ASSERT_NE(m_pFpga, nullptr);
    CL_IncInQuorvanePC::m_slEncCountOnQuorvaneCon = 0;
    CL_Quorvane::m_bSercosSyncState = true;
    InTask([this] { m_pController = std::make_unique<CL_Kel7ObjMitPar>(0x82010000, 1, nullptr); });
  }
  void TearDown() override {
    InTask([this] {
      m_apIn.clear();
      m_pController.reset();
    });
    for (const std::string& v : m_pSimBoard->takeViolations()) ADD_FAILURE() << v;
    g_iOrimPciFindDeviceMx03 = -1;
    g_iOrimDevBaseAddr1 = 0;
    SetHwType(GLOBAL_HW_TYPE_0);
    QuorvaneFixture::TearDown();
  }
  // An input below the controller, bound and, when asked, enabled.
  CL_IncInQuorvanePC& NewInput(bool bEnable) {
    CL_IncInQuorvanePC* p = nullptr;
    InTask([&] {
      p = new CL_IncInQuorvanePC(S_LogicalAddress{0x8027, static_cast<uint32_t>(m_apIn.size()), 0});
      p->SetObjParent(m_pController.get());
      p->InitAfterSetFatherObject();
      if (bEnable) { EXPECT_EQ(0, WriteB(*p, kEnable, true)); }
    });
    m_apIn.emplace_back(p);
    return *p;
  }
  ULONG Start(CL_IncInQuorvanePC& in) {
    return RunWithClock([&] { in.InitAfterSetPar(); });
  }
  // n cycles of 1 ms each, the clock moving before every cycle.
  void Cycles(CL_IncIn& in, int n) {
    InTask([&] {
      for (int i = 0; i < n; i++) {
        host::vclockAdvance(kRate / 1000);
        in.Cycle();
      }
    });
  }
  // The same, a logical encoder following the input in each.
  void Cycles(CL_IncIn& in, CL_LogGeb& log, int n) {
    for (int i = 0; i < n; i++) {
      Cycles(in, 1);
      InTask([&] { log.Cycle(); });
    }
  }
  template <class F>
  auto Encoder(F&& f) {
    return m_pFpga->masterEncoder(std::forward<F>(f));
  }
  // An enabled input of 1000 lines on the encoder turning a revolution a
  // second, started.
  CL_IncInQuorvanePC& TurningInput() {
    CL_IncInQuorvanePC& in = NewInput(true);
    InTask([&] {
      int32_t l = 1000;
      EXPECT_EQ(0, in.SchreibPar(kResolution, &l));
    });
    Encoder([](Enc& e) {
      e.setLines(1000);
      e.setSpeed(1.0);
    });
    Start(in);
    return in;
  }
  // A logical encoder with the input as its master; deleted in a task.
  std::unique_ptr<CL_LogGeb> Follower(CL_IncIn& in) {
    std::unique_ptr<CL_LogGeb> p;
    InTask([&] {
      p = std::make_unique<CL_LogGeb>(0x0D010000, nullptr);
      p->Init();
      EXPECT_EQ(0, p->SetMasterEncoder(in.GibLogAdr()));
    });
    return p;
  }

  SimBoardFpga* m_pFpga = nullptr;
  std::unique_ptr<CL_Kel7ObjMitPar> m_pController;
  std::vector<std::unique_ptr<CL_IncInQuorvanePC>> m_apIn;
};

}  // namespace

// The controller's component makes the controller object its connector's
// object, at the controller's own address: as parent it is the board.
TEST_F(IncInBoard, TheControllerObjectAsParentIsTheBoard) {
  ASSERT_NE(nullptr, g_pQuorvane);
  CL_IncInQuorvanePC* p = nullptr;
  InTask([&] {
    p = new CL_IncInQuorvanePC(S_LogicalAddress{0x8027, 0, 0});
    p->SetObjParent(g_pQuorvane);
    p->InitAfterSetFatherObject();
  });
  m_apIn.emplace_back(p);
  EXPECT_EQ(g_pQuorvane, p->m_pQuorvane);
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(IncInBoard, StartUpWritesWaitsAndRuns) {
  CL_IncInQuorvanePC& in = NewInput(true);
  ASSERT_EQ(g_pQuorvane, in.m_pQuorvane);
  // One count a tick once the input is selected.
  Encoder([](Enc& e) {
    e.setLines(1000);
    e.setSpeed(1.0);
  });
  const ULONG ulTicks = Start(in);
  // 40 ms power-on wait, 10 ms before the error word, 20 ms at the end.
  EXPECT_EQ(static_cast<ULONG>((40 + 10 + 20) * kRate / 1000), ulTicks);
  // The counter was cleared after the 40 ms: it counted the last 30 ms.
  EXPECT_EQ(30u * kRate / 1000, Encoder([](Enc& e) { return e.count(); }));
  EXPECT_EQ(2u | 0x10u, Encoder([](Enc& e) { return e.config(); }));
  EXPECT_EQ(Enc::kErrorTrack, Encoder([](Enc& e) { return e.errorEnable(); }));
  EXPECT_EQ(3, in.m_lState);
  EXPECT_EQ(0, in.m_lStatus);
  EXPECT_NE(nullptr, in.m_puwCounter);
  EXPECT_EQ(1, CL_IncInQuorvanePC::m_slEncCountOnQuorvaneCon);
  EXPECT_TRUE(TakeMessages().empty());
}

// The controller's connector has no object while the boot's stand-in
// plays the controller: an input left without parent takes the board's
// input only when its connectors hang below the controller's.
TEST_F(IncInBoard, WithoutParentTheConnectorsBelowTheControllerBindTheBoard) {
  struct Case {
    const char* pcWhat;
    std::vector<RTS_UI16> vChain;  // top first; the last is the input's own
    bool bBoard;
  } const aCases[] = {
      {"below the controller's bus", {0x1000, 0xC082, 0x8027, 0xC027}, true},
      {"right below the controller", {0x1000, 0x8027}, true},
      {"below the Sercos master", {0x1000, 0xC082, 0x8086, 0xC086, 0x8027, 0xC027}, false},
      {"no device above", {0xC082, 0x8027, 0xC027}, false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    CL_IncInQuorvanePC::m_slEncCountOnQuorvaneCon = 0;
    CL_IncInQuorvanePC* p = nullptr;
    std::unique_ptr<IoConfigConnector[]> pChain;
    InTask([&] {
      pChain.reset(new IoConfigConnector[c.vChain.size()]{});
      for (size_t i = 0; i < c.vChain.size(); i++) {
        pChain[i].wType = c.vChain[i];
        if (i > 0) { ASSERT_TRUE(pChain[i].pFather.set(&pChain[i - 1])); }
      }
      p = new CL_IncInQuorvanePC(S_LogicalAddress{0x8027, static_cast<uint32_t>(m_apIn.size()), 0});
      p->m_pIoDrvConnector = &pChain[c.vChain.size() - 1];
      p->InitAfterSetFatherObject();
      EXPECT_EQ(0, WriteB(*p, kEnable, true));
    });
    m_apIn.emplace_back(p);
    EXPECT_EQ(c.bBoard ? g_pQuorvane : nullptr, p->m_pQuorvane);
    Start(*p);
    EXPECT_EQ(c.bBoard, p->m_puwCounter != nullptr);
    EXPECT_EQ(c.bBoard ? 1 : 0, CL_IncInQuorvanePC::m_slEncCountOnQuorvaneCon);
    EXPECT_TRUE(TakeMessages().empty());
    InTask([&] { p->m_pIoDrvConnector = nullptr; });
  }
}

TEST_F(IncInBoard, InputsWithoutTheMasterEncoderEndAsWithoutModule) {
  struct Case {
    const char* pcWhat;
    bool bSinCos;
    E_GlobalHwType eType;
  };
  for (const Case& c : {Case{"sine/cosine encoder", true, GLOBAL_HW_TYPE_0}, Case{"type 1", false, GLOBAL_HW_TYPE_1}}) {
    CL_IncInQuorvanePC::m_slEncCountOnQuorvaneCon = 0;
    Encoder([&](Enc& e) { e.setSinCos(c.bSinCos); });
    SetHwType(c.eType);
    CL_IncInQuorvanePC& in = NewInput(true);
    Start(in);
    EXPECT_EQ(0, in.m_lState) << c.pcWhat;
    EXPECT_EQ(-1007, in.m_lStatus) << c.pcWhat;
    EXPECT_EQ(nullptr, in.m_puwCounter) << c.pcWhat;
    const auto v = TakeMessages();
    ASSERT_EQ(1u, v.size()) << c.pcWhat;
    EXPECT_EQ(236, v[0].lCode) << c.pcWhat;
    // A diagnosis reset does not make an input without counter run.
    InTask([&] { in.ResetDiag(); });
    EXPECT_EQ(0, in.m_lState) << c.pcWhat;
    SetHwType(GLOBAL_HW_TYPE_0);
    Encoder([](Enc& e) { e.setSinCos(false); });
  }
}

// A re-initialisation that finds another still running waits 10 s for
// it, then gives up and says so: the one running initialises the input.
TEST_F(IncInBoard, ReInitialisationBehindAnotherGivesUpAfterTenSeconds) {
  CL_IncInQuorvanePC& in = NewInput(true);
  Start(in);
  ASSERT_EQ(3, in.m_lState);
  InTask([&] {
    ASSERT_TRUE(in.AsyncResetDiagSaveBegin());
    in.m_lState = 1;  // what a start-up run would set back to 3
  });
  ::testing::internal::CaptureStdout();
  const ULONG ulTicks = RunWithClock([&] { in.AsyncResetDiagCall(); });
  const std::string sOut = ::testing::internal::GetCapturedStdout();
  EXPECT_GE(ulTicks, static_cast<ULONG>(10 * kRate));
  EXPECT_LT(ulTicks, static_cast<ULONG>(11 * kRate));
  EXPECT_NE(std::string::npos, sOut.find("re-initialisation given up, another still runs")) << sOut;
  EXPECT_EQ(1, in.m_lState) << "no start-up ran";
  InTask([&] { in.AsyncResetDiagSaveEnd(); });
  RunWithClock([&] { in.AsyncResetDiagCall(); });
  EXPECT_EQ(3, in.m_lState) << "once free, it runs";
  EXPECT_EQ(1, in.m_bEnable) << "on the board's input it holds";
}

// The second input leaves the first's input as it was: its
// configuration word (here without the zero-track check) and its counter.
TEST_F(IncInBoard, SecondEnabledInputIsDisabledQuietly) {
  CL_IncInQuorvanePC& first = NewInput(true);
  CL_IncInQuorvanePC& second = NewInput(true);
  InTask([&] {
    uint8_t uc = 1;
    EXPECT_EQ(0, first.SchreibPar(0x13, &uc));
  });
  Encoder([](Enc& e) {
    e.setLines(1000);
    e.setSpeed(1.0);
  });
  Start(first);
  const uint32_t ulConfig = Encoder([](Enc& e) { return e.config(); });
  EXPECT_EQ(2u, ulConfig);
  const uint32_t ulCount = Encoder([](Enc& e) { return e.count(); });
  const ULONG ulTicks = Start(second);
  EXPECT_EQ(1, first.m_bEnable);
  EXPECT_EQ(0, second.m_bEnable);
  EXPECT_EQ(3, second.m_lState);
  EXPECT_EQ(ulConfig, Encoder([](Enc& e) { return e.config(); }));
  EXPECT_EQ(ulCount + ulTicks, Encoder([](Enc& e) { return e.count(); }));
  // Its own check and zero-track writes do not reach the first's input.
  InTask([&] {
    second.SetCheckOffZeroTrack(false);
    second.SetZeroTrackStart(true);
    second.SetCheckOff(true);
  });
  EXPECT_EQ(ulConfig, Encoder([](Enc& e) { return e.config(); }));
  EXPECT_EQ(Enc::kErrorTrack, Encoder([](Enc& e) { return e.errorEnable(); }));
  EXPECT_TRUE(TakeMessages().empty());
}

// A physical encoder beside the input has its sine/cosine encoder on the
// board's input: the incremental input switches itself off and leaves the
// encoder's configuration word (7, the sine/cosine input) and the error
// mask as they were, before and after its start-up.
TEST_F(IncInBoard, AnInputBesideAPhysicalEncoderLeavesItsInputAlone) {
  Encoder([](Enc& e) { e.setSinCos(true); });
  std::unique_ptr<CL_Kel7ObjMitPar> pPhyGeb;
  InTask([&] {
    pPhyGeb = std::make_unique<CL_Kel7ObjMitPar>(0x0C010000, 1, nullptr);
    pPhyGeb->SetObjParent(m_pController.get());
    m_pController->SetObjChildren(pPhyGeb.get());
    // What the physical encoder's start-up writes.
    const RegWindow enc(CL_QuorvanePCFpga::GetMasterEncReg());
    enc.write32(CL_QuorvanePCFpga::kMasterEncConfig, Enc::kConfigSinCos);
  });
  CL_IncInQuorvanePC& in = NewInput(true);
  Start(in);
  EXPECT_EQ(0, in.m_bEnable);
  EXPECT_EQ(Enc::kConfigSinCos, Encoder([](Enc& e) { return e.config(); }));
  EXPECT_EQ(0u, Encoder([](Enc& e) { return e.errorEnable(); }));
  InTask([&] {
    EXPECT_EQ(0, WriteB(in, kZeroTrackStart, true));
    uint8_t uc = 0;
    EXPECT_EQ(0, in.SchreibPar(0x13, &uc));
    EXPECT_EQ(0, in.SchreibPar(0x05, &uc));
  });
  EXPECT_EQ(Enc::kConfigSinCos, Encoder([](Enc& e) { return e.config(); }));
  EXPECT_EQ(0u, Encoder([](Enc& e) { return e.errorEnable(); }));
  // Gone before the controller the fixture deletes.
  InTask([&] {
    m_apIn.clear();
    pPhyGeb.reset();
  });
  Encoder([](Enc& e) { e.setSinCos(false); });
}

TEST_F(IncInBoard, CheckAndZeroTrackProgramTheirBitsOnly) {
  CL_IncInQuorvanePC& in = NewInput(true);
  Start(in);
  const uint32_t ulConfig = Encoder([](Enc& e) { return e.config(); });
  const struct {
    int32_t (CL_IncInQuorvanePC::*pfn)(bool);
    bool b;
    uint32_t ulConfig;
    uint32_t ulEnable;
  } aSteps[] = {
      {&CL_IncInQuorvanePC::SetCheckOff, true, ulConfig, 0},
      {&CL_IncInQuorvanePC::SetCheckOff, false, ulConfig, Enc::kErrorTrack},
      {&CL_IncInQuorvanePC::SetCheckOffZeroTrack, true, ulConfig & ~0x10u, Enc::kErrorTrack},
      {&CL_IncInQuorvanePC::SetZeroTrackStart, true, (ulConfig & ~0x10u) | 0x8u, Enc::kErrorTrack},
      {&CL_IncInQuorvanePC::SetZeroTrackStart, false, ulConfig & ~0x10u, Enc::kErrorTrack},
      {&CL_IncInQuorvanePC::SetCheckOffZeroTrack, false, ulConfig, Enc::kErrorTrack},
  };
  int i = 0;
  for (const auto& s : aSteps) {
    InTask([&] { (in.*s.pfn)(s.b); });
    EXPECT_EQ(s.ulConfig, Encoder([](Enc& e) { return e.config(); })) << "step " << i;
    EXPECT_EQ(s.ulEnable, Encoder([](Enc& e) { return e.errorEnable(); })) << "step " << i;
    i++;
  }
}

TEST_F(IncInBoard, ZeroTrackIsLatchedOnceAndReArmed) {
  CL_IncInQuorvanePC& in = NewInput(true);
  InTask([&] {
    int32_t l = 1000;
    EXPECT_EQ(0, in.SchreibPar(kResolution, &l));
  });
  Start(in);
  Encoder([](Enc& e) {
    e.setLines(1000);
    e.setSpeed(1.0);
  });
  Cycles(in, 10);
  EXPECT_EQ(0, in.m_bZeroTrackDetected);
  InTask([&] { EXPECT_EQ(0, WriteB(in, kZeroTrackStart, true)); });
  // The index passes once a revolution: 1000 ms.
  Cycles(in, 1000);
  EXPECT_EQ(1, in.m_bZeroTrackDetected);
  EXPECT_EQ(1, in.m_ucOldStatusZeroTrak);
  uint8_t uc = 0;
  EXPECT_EQ(0, in.LesePar(kZeroTrackDetected, &uc));
  EXPECT_EQ(1, uc);
  // Latched where the index was: the position runs on from the counter.
  const int32_t lAfterLatch = in.m_lEncoderPositionInc;
  Cycles(in, 1000);  // a second index: nothing new
  EXPECT_EQ((lAfterLatch + 4000) % 4000, in.m_lEncoderPositionInc);
  EXPECT_EQ(1, in.m_bZeroTrackDetected);
  InTask([&] { EXPECT_EQ(0, WriteB(in, kZeroTrackStart, false)); });
  EXPECT_EQ(0, in.m_bZeroTrackDetected);
  EXPECT_EQ(0, in.m_ucOldStatusZeroTrak);
  EXPECT_EQ(0u, Encoder([](Enc& e) { return e.config(); }) & 0x8u);
}

// The simulated encoder's index restarts the counter once armed: the
// latched position is the distance from the index, and the position runs
// on from there.
TEST_F(IncInBoard, ZeroTrackReferencesThePositionToTheIndex) {
  CL_IncInQuorvanePC& in = TurningInput();  // 360 units a revolution
  Cycles(in, 100);
  InTask([&] { EXPECT_EQ(0, WriteB(in, kZeroTrackStart, true)); });
  int n = 0;
  while (in.m_ucOldStatusZeroTrak == 0 && n < 1100) {
    Cycles(in, 1);
    n++;
  }
  ASSERT_EQ(1, in.m_ucOldStatusZeroTrak);
  // 4 counts a 1-ms cycle: at most one cycle's travel past the index.
  double d = -1.0;
  InTask([&] { in.LesePar(kPosition, &d); });
  EXPECT_GE(d, 0.0);
  EXPECT_LE(d, 0.36);
  EXPECT_EQ(in.m_lEncoderPositionInc, static_cast<int32_t>(Encoder([](Enc& e) { return e.count(); })));
  const double dAtIndex = d;
  Cycles(in, 250);
  InTask([&] { in.LesePar(kPosition, &d); });
  EXPECT_NEAR(dAtIndex + 90.0, d, 1e-9);
}

// A logical encoder following the input across a disable: the input's
// first sample after the enable is the motion since then.
TEST_F(IncInBoard, ReEnabledInputMovesItsFollowerByTheMotionSinceTheEnable) {
  CL_IncInQuorvanePC& in = TurningInput();
  std::unique_ptr<CL_LogGeb> pLog = Follower(in);
  Cycles(in, *pLog, 10);
  InTask([&] { EXPECT_EQ(0, WriteB(in, kEnable, false)); });
  Cycles(in, *pLog, 300);
  double dBefore = 0, dAfter = 0;
  InTask([&] {
    EXPECT_EQ(0, WriteB(in, kEnable, true));
    pLog->LesePar(0x09, &dBefore);
  });
  Cycles(in, *pLog, 63);
  InTask([&] {
    pLog->LesePar(0x09, &dAfter);
    pLog.reset();
  });
  // 63 ms at 360 units a second.
  EXPECT_NEAR(22.68, dAfter - dBefore, 0.5);
}

TEST_F(IncInBoard, TrackErrorStopsTheInputOnce) {
  CL_IncInQuorvanePC& in = NewInput(true);
  Start(in);
  ASSERT_EQ(3, in.m_lState);
  InTask([] { CL_IncInContr::ProcessTrackPowerStatusQuorvane(); });
  EXPECT_EQ(0, in.m_lState);
  EXPECT_EQ(1, in.m_bTrackError);
  auto v = TakeMessages();
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ(268, v[0].lCode);
  InTask([] { CL_IncInContr::ProcessTrackPowerStatusQuorvane(); });
  EXPECT_TRUE(TakeMessages().empty());
  // A diagnosis reset brings it back, and the next error is reported.
  InTask([&] { in.ResetDiag(); });
  EXPECT_EQ(3, in.m_lState);
  InTask([] { CL_IncInContr::ProcessTrackPowerStatusQuorvane(); });
  EXPECT_EQ(1u, TakeMessages().size());
}

TEST_F(IncInBoard, TrackErrorLatchesOnlyWhileEnabled) {
  Encoder([](Enc& e) { e.injectTrackError(); });
  const RegWindow err(CL_QuorvanePCFpga::GetErrorReg());
  uint32_t ul = 1;
  InTask([&] { ul = err.read32(CL_QuorvanePCFpga::kErrorValue); });
  EXPECT_EQ(0u, ul);
  CL_IncInQuorvanePC& in = NewInput(true);
  Start(in);
  Encoder([](Enc& e) { e.injectTrackError(); });
  InTask([&] {
    ul = err.read32(CL_QuorvanePCFpga::kErrorValue);
    EXPECT_EQ(0u, err.read32(CL_QuorvanePCFpga::kErrorValue));  // read clears
  });
  EXPECT_EQ(CL_QuorvanePCFpga::kErrorMasterEncTrack, ul);
}

TEST_F(IncInBoard, CountsOneRevolutionASecond) {
  CL_IncInQuorvanePC& in = NewInput(true);
  InTask([&] {
    int32_t l = 1000;
    float f = 360.0f;
    EXPECT_EQ(0, in.SchreibPar(kResolution, &l));
    EXPECT_EQ(0, in.SchreibPar(kFeedConstant, &f));
  });
  Encoder([](Enc& e) {
    e.setLines(1000);
    e.setSpeed(1.0);
  });
  Start(in);
  ASSERT_EQ(3, in.m_lState);
  Cycles(in, 2);
  double dBefore = 0, dAfter = 0, dVelocity = 0;
  InTask([&] { in.LesePar(kPosition, &dBefore); });
  Cycles(in, 1);
  InTask([&] {
    in.LesePar(kPosition, &dAfter);
    in.LesePar(kVelocity, &dVelocity);
  });
  EXPECT_NEAR(0.36, std::fmod(dAfter - dBefore + 360.0, 360.0), 1e-9);
  EXPECT_NEAR(360.0, dVelocity, 0.2);
  // Over a second the word's sum is one revolution exactly.
  const int32_t lSum = in.m_lVelocityNormSum;
  Cycles(in, 1000);
  EXPECT_EQ(1 << 19, in.m_lVelocityNormSum - lSum);
  EXPECT_GE(dAfter, 0.0);
  EXPECT_LT(in.GetEncoderPosition(), 360.0);
}

TEST_F(IncInBoard, LogicalEncoderFollowsTheInput) {
  CL_IncInQuorvanePC& in = TurningInput();
  std::unique_ptr<CL_LogGeb> pLog = Follower(in);
  InTask([&] { EXPECT_EQ(-2, pLog->SetMasterEncoder(0x27050000)); });  // no such input
  // The first sample takes what the encoder turned since the start-up.
  Cycles(in, *pLog, 1);
  double dBefore = 0, dAfter = 0;
  InTask([&] { pLog->LesePar(0x09, &dBefore); });
  Cycles(in, *pLog, 250);
  InTask([&] {
    pLog->LesePar(0x09, &dAfter);
    pLog.reset();
  });
  // A quarter revolution of the input in 250 ms: 90 units.
  EXPECT_NEAR(90.0, dAfter - dBefore, 1.0);
}
