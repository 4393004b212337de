// The Sercos III application task on a simulated type-0 board: its state
// machine step by step over a bus whose phase changes the test decides,
// the requests of other tasks (PhaseSet, scan, reset of the diagnosis),
// the LED field, the core bring-up and the task itself.
#include "Sercos3App.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Diag.h"
#include "DiagNeighbours.h"
#include "ErrorController.h"
#include "QSMDFixture.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "Sercos3.h"
#include "Sercos3BringUp.h"
#include "SercosSlave.h"
#include "card.h"
#include "kernelHost.h"
#include "msgQLib.h"
#include "sysLib.h"
#include "sysOrim.h"
#include "taskLib.h"

namespace {

// The bus as the state machine sees it: every phase change is recorded
// and answers what the test set; a successful change moves the master's
// phase unless the test keeps it (a change that "succeeds" without
// reaching its phase).
struct TestBus {
  std::vector<int> vCalls;                 // phase; +10 for a scan's phase 2
  int32_t alResult[5] = {0, 0, 0, 0, 0};
  bool abKeepPhase[5] = {};
  bool abPhaseOnError[5] = {};             // a failing change still reaches its phase
  int lPhase1Ticks = 0;                    // phase 1 takes this long
};
TestBus s_bus;

int32_t TestChangeToPhase(CL_Sercos3* p, int lPhase, bool bNoConnectErrors) {
  s_bus.vCalls.push_back(lPhase + (bNoConnectErrors ? 10 : 0));
  if (lPhase == 1 && s_bus.lPhase1Ticks > 0) taskDelay(s_bus.lPhase1Ticks);
  const int32_t l = s_bus.alResult[lPhase];
  if ((l == 0 && !s_bus.abKeepPhase[lPhase]) || (l != 0 && s_bus.abPhaseOnError[lPhase])) p->m_lPhase = lPhase;
  return l;
}

// The LED object's register word: other bits must stay as they are.
volatile uint32_t s_ulLed = 0;
constexpr uint32_t kLedOtherBits = 0xA5000003u;

uint32_t LedField() { return (s_ulLed >> 16) & 3u; }

class Sercos3AppTest : public QsmdBoard {
 protected:
  void SetUp() override {
    QsmdBoard::SetUp();
    m_lSavedBase = g_iOrimDevBaseAddr1;
    m_lSavedFind = g_iOrimPciFindDeviceMx03;
    g_iOrimDevBaseAddr1 = static_cast<int32_t>(m_bar1);
    g_iOrimPciFindDeviceMx03 = 0;
    m_sCard = ::testing::TempDir() + "s3app-card-" + std::to_string(getpid());
    ::mkdir(m_sCard.c_str(), 0755);
    ASSERT_TRUE(host::cardSetRoot(m_sCard.c_str()));
    SetHwType(GLOBAL_HW_TYPE_0);
    s_bus = TestBus{};
    s_ulLed = kLedOtherBits;
    CL_Sercos3App::m_pulLedRegister = &s_ulLed;
    m_pfnSavedChangeToPhase = CL_Sercos3App::m_pfnChangeToPhase;
    CL_Sercos3App::m_pfnChangeToPhase = TestChangeToPhase;
    InTask([&] {
      CL_Diag::Create();
      m_pMaster = std::make_unique<CL_Sercos3>(S_LogicalAddress{0x8086, 0, 0});
      m_pMaster->InitAfterNewObject();
    });
    m_pApp = g_pSercos3App;
    ASSERT_NE(m_pApp, nullptr);
  }
  void TearDown() override {
    StopStepper();
    InTask([&] {
      m_pMaster.reset();
      m_pController.reset();
      delete g_pDiag;
    });
    CL_Sercos3App::m_pulLedRegister = nullptr;
    CL_Sercos3App::m_pfnChangeToPhase = m_pfnSavedChangeToPhase;
    g_ulKel7TestSwitch1 = 0;
    SetHwType(GLOBAL_HW_TYPE_0);
    g_iOrimDevBaseAddr1 = m_lSavedBase;
    g_iOrimPciFindDeviceMx03 = m_lSavedFind;
    std::string sRm = "rm -rf '" + m_sCard + "'";
    if (std::system(sRm.c_str()) != 0) { ADD_FAILURE() << sRm; }
    QsmdBoard::TearDown();
  }

  // One step of the state machine, as the task makes it.
  void Step() {
    InTask([&] {
      int32_t lError = 0, lResult = CL_AsyncJob::kNoResult;
      uint16_t uw = 0;
      m_pApp->OnRun(&lError, &lResult, &uw);
    });
  }
  uint32_t State() const { return m_pApp->m_eState; }
  void SetPhaseSet(uint32_t ul) {
    InTask([&] { EXPECT_EQ(m_pApp->WritePhaseSetPar(&ul), 0); });
  }
  // Steps until the state is reached (at most n steps); the states seen.
  std::vector<uint32_t> StepsTo(uint32_t ulState, int n = 10) {
    std::vector<uint32_t> v;
    for (int i = 0; i < n && (v.empty() || v.back() != ulState); i++) {
      Step();
      v.push_back(State());
    }
    return v;
  }
  // From state 6 (core up) up to phase 4.
  void RunUpToFour() {
    m_pApp->SetState(SERC3APP_STATE_READY);
    ASSERT_EQ(StepsTo(4).back(), 4u);
  }

  // The state machine in a task of its own, a step every 100 ms, while
  // the test's task moves the clock.
  void StartStepper() {
    m_bStepperStop = false;
    InTask([&] {
      m_tidStepper = taskSpawn("tStep", 200, VX_FP_TASK, 256 * 1024,
                               reinterpret_cast<FUNCPTR>(+[](long p) {
                                 auto* t = reinterpret_cast<Sercos3AppTest*>(p);
                                 while (!t->m_bStepperStop) {
                                   int32_t lError = 0, lResult = 0;
                                   uint16_t uw = 0;
                                   t->m_pApp->OnRun(&lError, &lResult, &uw);
                                   taskDelay(sysClkRateGet() / 10);
                                 }
                                 t->m_tidStepper = 0;
                                 return 0;
                               }),
                               reinterpret_cast<long>(this));
    });
  }
  void StopStepper() {
    if (m_tidStepper == 0) return;
    m_bStepperStop = true;
    InTask([&] {
      for (int i = 0; i < 200000 && m_tidStepper != 0; i++) host::vclockAdvance(1);
    });
  }
  // Scan from a task of its own, the clock moved until it returns (or
  // lMaxTicks pass); the result, 1 while unfinished. pcName is read when
  // the scan starts; pfnStarted runs once the request is out.
  int32_t ScanOnClock(const char* pcName, uint64_t ullMaxTicks, char* pcOverwrite = nullptr) {
    static int32_t s_lResult;
    static const char* s_pcName;
    s_lResult = 1;
    s_pcName = pcName;
    InTask([&] {
      taskSpawn("tScan", 150, VX_FP_TASK, 65536, reinterpret_cast<FUNCPTR>(+[](long) {
                  s_lResult = g_pSercos3App->Scan(s_pcName);
                  return 0;
                }));
      for (uint64_t ull = 0; ull < ullMaxTicks && s_lResult == 1; ull++) {
        host::vclockAdvance(1);
        // The caller's buffer is gone once the request is out.
        if (pcOverwrite != nullptr && m_pApp->m_bScanRequest) {
          std::memset(pcOverwrite, 'X', 8);
          pcOverwrite = nullptr;
        }
      }
    });
    return s_lResult;
  }
  // The core bring-up of state 10 in a task of its own; it waits in
  // ticks while the test's task moves the clock.
  void InitOnClock() {
    InTask([&] {
      static volatile bool s_bDone;
      s_bDone = false;
      taskSpawn("tInit", 150, VX_FP_TASK, 65536, reinterpret_cast<FUNCPTR>(+[](long p) {
                  reinterpret_cast<CL_Sercos3App*>(p)->OnInit();
                  s_bDone = true;
                  return 0;
                }),
                reinterpret_cast<long>(m_pApp));
      for (int i = 0; i < 2000 && !s_bDone; i++) host::vclockAdvance(1);
    });
  }
  void Advance(uint64_t ullTicks) {
    InTask([&] {
      for (uint64_t ull = 0; ull < ullTicks; ull++) host::vclockAdvance(1);
    });
  }
  std::vector<S_DiagMessage> Messages() {
    std::vector<S_DiagMessage> v;
    InTask([&] {
      S_DiagMessage m{};
      while (g_pDiag != nullptr &&
             msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&m), sizeof m, NO_WAIT) == sizeof m)
        v.push_back(m);
    });
    return v;
  }
  std::string CardFile(const char* pcName) const {
    std::ifstream in(m_sCard + "/" + pcName);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool CardHas(const char* pcName) const {
    struct stat st;
    return ::stat((m_sCard + "/" + pcName).c_str(), &st) == 0;
  }

  std::unique_ptr<CL_Sercos3> m_pMaster;
  std::unique_ptr<Sercos3TestController> m_pController;
  CL_Sercos3App* m_pApp = nullptr;
  std::string m_sCard;
  volatile bool m_bStepperStop = false;
  volatile int m_tidStepper = 0;
  int32_t m_lSavedBase = 0;
  int32_t m_lSavedFind = 0;
  int32_t (*m_pfnSavedChangeToPhase)(CL_Sercos3*, int, bool) = nullptr;
};

}  // namespace

// From "ready" the bus follows the target one phase per step, and the
// LED shows each state; the end of the first start-up is noted once.
TEST_F(Sercos3AppTest, RunUpFollowsTheTargetOnePhasePerStep) {
  EXPECT_TRUE(m_pApp->m_bFirstStartupInProgress);
  m_pApp->SetState(SERC3APP_STATE_READY);
  EXPECT_EQ(LedField(), 0u);
  struct Row {
    uint32_t ulState;
    uint32_t ulLed;
  };
  const Row aRows[] = {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 1}, {4, 1}, {4, 1}};
  uint32_t ulNoted = 0;
  for (const Row& r : aRows) {
    Step();
    EXPECT_EQ(State(), r.ulState);
    EXPECT_EQ(LedField(), r.ulLed) << r.ulState;
    EXPECT_EQ(s_ulLed & ~(3u << 16), kLedOtherBits);
    if (r.ulState == 4 && ulNoted == 0) ulNoted = m_pApp->m_ulFirstStartupInProgressAnfTime;
  }
  EXPECT_EQ(s_bus.vCalls, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(m_pApp->m_bFirstStartupInProgress);
  EXPECT_EQ(m_pApp->m_ulFirstStartupInProgressAnfTime, ulNoted);
  // The parameter State reads the state word.
  uint32_t ul = 0;
  EXPECT_EQ(m_pApp->ReadApplicationStatePar(&ul), 0);
  EXPECT_EQ(ul, 4u);
}

// A lower target shuts the bus down to phase 0 at once; the current
// target written again only resets the jitter statistics.
TEST_F(Sercos3AppTest, PhaseSetAboveFourShutsTheBusDownAndTheSameTargetResetsJitter) {
  RunUpToFour();
  s_bus.vCalls.clear();
  m_pMaster->m_lMaxRealTimeCycleJitter = 17;
  m_pMaster->m_lMinRealTimeCycleJitter = -9;
  SetPhaseSet(4);
  EXPECT_EQ(m_pMaster->m_lMaxRealTimeCycleJitter, 0);
  EXPECT_EQ(m_pMaster->m_lMinRealTimeCycleJitter, 0);
  Step();
  EXPECT_EQ(State(), 4u);
  EXPECT_TRUE(s_bus.vCalls.empty());
  SetPhaseSet(7);
  EXPECT_EQ(m_pApp->m_ulPhaseSet, 0u);
  Step();
  EXPECT_EQ(State(), 0u);
  EXPECT_EQ(LedField(), 3u);
  EXPECT_EQ(s_bus.vCalls, (std::vector<int>{0}));
  Step();
  EXPECT_EQ(State(), 0u);
  // Up again from 0 to a target of 2, then down to 1: through phase 0.
  SetPhaseSet(2);
  EXPECT_EQ(StepsTo(2), (std::vector<uint32_t>{1, 2}));
  SetPhaseSet(1);
  s_bus.vCalls.clear();
  EXPECT_EQ(StepsTo(1, 4), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(s_bus.vCalls, (std::vector<int>{0, 1}));
}

// Every failed change, and a change that reports success without the
// phase, ends in the shutdown state; addresses reconfigured in phase 3
// start the run-up again from phase 0 instead.
TEST_F(Sercos3AppTest, FailedChangesShutTheBusDown) {
  struct Case {
    const char* pcWhat;
    int lPhase;
    int32_t lResult;
    bool bKeepPhase;
    std::vector<uint32_t> vStates;  // from state 6
  };
  const Case aCases[] = {
      {"phase 0 fails", 0, -1, false, {11}},
      {"phase 1 fails", 1, -1, false, {0, 11}},
      {"phase 2 fails", 2, -487, false, {0, 1, 11}},
      {"phase 3 fails", 3, -1, false, {0, 1, 2, 11}},
      {"phase 4 fails", 4, -1, false, {0, 1, 2, 3, 11}},
      {"phase 1 without the phase", 1, 0, true, {0, 1, 11}},
      {"phase 3 reconfigured", 3, -410, false, {0, 1, 2, 0}},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    s_bus = TestBus{};
    s_bus.alResult[c.lPhase] = c.lResult;
    s_bus.abKeepPhase[c.lPhase] = c.bKeepPhase;
    m_pMaster->m_lPhase = 0;
    m_pApp->SetState(SERC3APP_STATE_READY);
    std::vector<uint32_t> v;
    for (size_t i = 0; i < c.vStates.size(); i++) {
      Step();
      v.push_back(State());
    }
    EXPECT_EQ(v, c.vStates);
    EXPECT_EQ(LedField(), State() == 11 ? 2u : 3u);
    if (State() == 11) {
      // It stays there until the diagnosis is reset.
      Step();
      Step();
      EXPECT_EQ(State(), 11u);
    }
  }
}

// An AT loss in phase 4 (the cycle's request, or a slave's lost
// connection) shuts the bus down into state 11 and sets the connectors'
// diagnosis flag; the acknowledgement of the diagnosis runs it up again.
TEST_F(Sercos3AppTest, ErrorShutdownAndResetOfTheDiagnosis) {
  RunUpToFour();
  ASSERT_NE(CL_SercosSlave::m_pfnErrShutDownRequest, nullptr);
  ASSERT_NE(CL_DiagNeighbours::m_pfnSercos3AppResetDiag, nullptr);
  CL_SercosSlave::m_pfnErrShutDownRequest();
  EXPECT_TRUE(m_pApp->m_bErrShutDownRequest);
  s_bus.vCalls.clear();
  Step();
  EXPECT_EQ(State(), 11u);
  EXPECT_EQ(LedField(), 2u);
  EXPECT_EQ(s_bus.vCalls, (std::vector<int>{0}));
  EXPECT_FALSE(m_pApp->m_bDeviceDiagStateSet);
  Step();
  EXPECT_TRUE(m_pApp->m_bDeviceDiagStateSet);
  EXPECT_EQ(State(), 11u);
  // The master's diagnosis is reset with the request.
  m_pMaster->m_bWriteCheckErrorReported = true;
  InTask([] { CL_DiagNeighbours::m_pfnSercos3AppResetDiag(); });
  EXPECT_FALSE(m_pMaster->m_bWriteCheckErrorReported);
  EXPECT_TRUE(m_pApp->m_bResetUserPhaseError);
  Step();
  EXPECT_EQ(State(), 0u);
  EXPECT_FALSE(m_pApp->m_bResetUserPhaseError);
  EXPECT_FALSE(m_pApp->m_bDeviceDiagStateSet);
  EXPECT_EQ(StepsTo(4), (std::vector<uint32_t>{1, 2, 3, 4}));
  // Outside state 11 a reset changes nothing in the state machine.
  InTask([&] { EXPECT_EQ(m_pApp->ResetDiag(), 0); });
  EXPECT_FALSE(m_pApp->m_bResetUserPhaseError);
}

// A phase change that fails after reaching its phase (phase 2 missing a
// configured drive) leaves the bus there in state 11; the reset shuts it
// down to phase 0 before the run-up starts again.
TEST_F(Sercos3AppTest, AResetAfterAFailureInsideAPhaseRunsUpFromPhaseZero) {
  s_bus = TestBus{};
  s_bus.alResult[2] = -409;
  s_bus.abPhaseOnError[2] = true;
  m_pMaster->m_lPhase = 0;
  m_pApp->SetState(SERC3APP_STATE_READY);
  EXPECT_EQ(StepsTo(11), (std::vector<uint32_t>{0, 1, 11}));
  EXPECT_EQ(m_pMaster->m_lPhase, 2);
  s_bus.alResult[2] = 0;
  s_bus.vCalls.clear();
  InTask([&] { EXPECT_EQ(m_pApp->ResetDiag(), 0); });
  Step();
  EXPECT_EQ(State(), 0u);
  EXPECT_EQ(m_pMaster->m_lPhase, 0);
  EXPECT_EQ(s_bus.vCalls, (std::vector<int>{0}));
  EXPECT_EQ(StepsTo(4), (std::vector<uint32_t>{1, 2, 3, 4}));

  // A shutdown that fails stays in state 11 for the next reset.
  s_bus = TestBus{};
  s_bus.alResult[2] = -409;
  s_bus.abPhaseOnError[2] = true;
  m_pMaster->m_lPhase = 0;
  m_pApp->SetState(SERC3APP_STATE_READY);
  EXPECT_EQ(StepsTo(11).back(), 11u);
  s_bus.alResult[0] = -1;
  InTask([&] { m_pApp->ResetDiag(); });
  Step();
  EXPECT_EQ(State(), 11u);
  EXPECT_EQ(m_pMaster->m_lPhase, 2);
}

// With bit 16 of the test switch, the driver's run-time error record
// goes out with the shutdown as diagnosis 51 and is cleared.
TEST_F(Sercos3AppTest, RunTimeErrorRecordIsReportedAtTheShutdown) {
  g_ulKel7TestSwitch1 = 1u << 16;
  QSMD_RuntimeError(&m_pMaster->m_QSMD_Instance, 3, "AT lost");
  const QSMD_RUNTIME_MSG& r = m_pMaster->m_QSMD_Instance.rPriv.rQSMD_RuntimeError;
  s_bus.alResult[1] = -1;
  m_pApp->SetState(SERC3APP_STATE_READY);
  Messages();
  EXPECT_EQ(StepsTo(11), (std::vector<uint32_t>{0, 11}));
  Step();
  int n51 = 0;
  for (const S_DiagMessage& m : Messages()) {
    if (m.lCode != 51) continue;
    n51++;
    EXPECT_STREQ(m.acText, "Err(3):AT lost");
    EXPECT_EQ(m.stSource.ulModuleType, 0x8086u);
  }
  EXPECT_EQ(n51, 1);
  EXPECT_EQ(r.acInfo[0], '\0');
  EXPECT_EQ(r.usSlaveIndex, 0);
}

// Ring recovery: the cycle's requests are carried out in phase 4.
TEST_F(Sercos3AppTest, RingRecoveryRequestsAreCarriedOutInPhaseFour) {
  RunUpToFour();
  m_pApp->m_bRingRecoveryReserveRequest = true;
  Step();
  EXPECT_FALSE(m_pApp->m_bRingRecoveryReserveRequest);
  EXPECT_TRUE(m_pApp->m_bRingRecoveryReserved);
  m_pApp->m_bRingRecoveryReleaseRequest = true;
  Step();
  EXPECT_FALSE(m_pApp->m_bRingRecoveryReleaseRequest);
  EXPECT_EQ(State(), 4u);
  // A shutdown gives reserved channels back and forgets the requests.
  m_pApp->m_bRingRecoveryReserveRequest = true;
  Step();
  m_pApp->m_bRingRecoveryReleaseRequest = true;
  SetPhaseSet(0);
  Step();
  EXPECT_EQ(State(), 0u);
  EXPECT_FALSE(m_pApp->m_bRingRecoveryReserved);
  EXPECT_FALSE(m_pApp->m_bRingRecoveryReleaseRequest);
}

// Scan: refused outside phase 0 and in state 11; from state 0 it runs
// phases 1 and 2 without connection errors, saves the report and falls
// back to phase 0 and the run-up.
TEST_F(Sercos3AppTest, ScanRefusalsAndAScanWithReport) {
  m_pMaster->m_lPhase = 2;
  InTask([&] { EXPECT_EQ(m_pApp->Scan("ide0:/SCAN.XML"), -417); });
  m_pMaster->m_lPhase = 0;
  m_pApp->SetState(SERC3APP_STATE_SHUTDOWN);
  InTask([&] { EXPECT_EQ(m_pApp->Scan("ide0:/SCAN.XML"), -461); });
  EXPECT_FALSE(m_pApp->m_bScanRequest);
  // A name too long to keep whole is refused, not cut to another file.
  m_pApp->SetState(SERC3APP_STATE_PHASE0);
  const std::string sLong = "ide0:/" + std::string(300, 'A') + ".XML";
  InTask([&] { EXPECT_EQ(m_pApp->Scan(sLong.c_str()), -485); });
  EXPECT_FALSE(m_pApp->m_bScanRequest);

  SetPhaseSet(0);
  m_pApp->SetState(SERC3APP_STATE_PHASE0);
  StartStepper();
  // The caller's buffer is overwritten as soon as the request is out:
  // the report still goes to the name given.
  char acName[32] = "ide0:/SCAN.XML";
  s_bus.lPhase1Ticks = 50;
  EXPECT_EQ(ScanOnClock(acName, 5000, acName), 0);
  StopStepper();
  s_bus.lPhase1Ticks = 0;
  ASSERT_GE(s_bus.vCalls.size(), 2u);
  EXPECT_EQ(std::vector<int>(s_bus.vCalls.begin(), s_bus.vCalls.begin() + 2), (std::vector<int>{1, 12}));
  const std::string s = CardFile("SCAN.XML");
  EXPECT_NE(s.find("<SERCOS_CONFIG_INFO_VERSION3"), std::string::npos) << s;
  EXPECT_NE(s.find("</SERCOS_CONFIG_INFO_VERSION3>"), std::string::npos) << s;
  EXPECT_FALSE(CardHas("XXXXXXXXAN.XML"));
  // The scan state falls back to phase 0, then up to the target.
  if (State() == 7) Step();
  EXPECT_EQ(State(), 0u);
  SetPhaseSet(2);
  s_bus.vCalls.clear();
  EXPECT_EQ(StepsTo(2), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(s_bus.vCalls, (std::vector<int>{1, 2}));
}

// A failed phase change of a scan is a failed scan: -422, state 11.
TEST_F(Sercos3AppTest, AScanWhosePhaseChangeFailsEndsShutDown) {
  SetPhaseSet(0);
  m_pApp->SetState(SERC3APP_STATE_PHASE0);
  s_bus.alResult[2] = -1;
  StartStepper();
  EXPECT_EQ(ScanOnClock("ide0:/FAIL.XML", 5000), -422);
  StopStepper();
  EXPECT_EQ(State(), 11u);
  EXPECT_FALSE(CardHas("FAIL.XML"));
}

// A scan still running after two minutes: -469, the request cleared, and
// the scan that ends later writes no file.
TEST_F(Sercos3AppTest, AScanPastItsTimeOutWritesNoFile) {
  SetPhaseSet(0);
  m_pApp->SetState(SERC3APP_STATE_PHASE0);
  s_bus.lPhase1Ticks = 125 * sysClkRateGet();
  StartStepper();
  const uint64_t ullTwoMinutes = 120ull * static_cast<uint64_t>(sysClkRateGet());
  EXPECT_EQ(ScanOnClock("ide0:/LATE.XML", ullTwoMinutes + 1000), -469);
  EXPECT_FALSE(m_pApp->m_bScanRequest);
  Advance(10ull * static_cast<uint64_t>(sysClkRateGet()));
  StopStepper();
  EXPECT_EQ(s_bus.vCalls, (std::vector<int>{1, 12, 0}));
  EXPECT_FALSE(CardHas("LATE.XML"));
  EXPECT_EQ(State(), 0u);
}

// The core bring-up: a core that does not identify itself shuts the bus
// down for good; a reset of the diagnosis changes nothing.
TEST_F(Sercos3AppTest, CoreThatFailsToComeUpShutsTheBusDownForGood) {
  InTask([&] { m_pController = std::make_unique<Sercos3TestController>(); });
  m_core->setIdentification(0x1234);
  m_pApp->SetState(SERC3APP_STATE_INIT);
  ::testing::internal::CaptureStdout();
  InitOnClock();
  fflush(stdout);
  const std::string sOut = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(sOut.find("ERROR g_pSercos3->InitSercon100M()\n"), std::string::npos) << sOut;
  EXPECT_EQ(State(), 11u);
  EXPECT_EQ(LedField(), 2u);
  EXPECT_TRUE(m_pApp->m_bShutDownRequestForever);
  InTask([&] { m_pApp->ResetDiag(); });
  Step();
  Step();
  EXPECT_EQ(State(), 11u);
  EXPECT_TRUE(s_bus.vCalls.empty());
  EXPECT_FALSE(m_pApp->m_bFirstStartupInProgress);
}

// A core that comes up gives "ready"; on a board of another type the bus
// is never touched and the applications do not wait for it.
TEST_F(Sercos3AppTest, BringUpByHardwareType) {
  InTask([&] { m_pController = std::make_unique<Sercos3TestController>(); });
  for (const E_GlobalHwType eType : {GLOBAL_HW_TYPE_1, GLOBAL_HW_TYPE_0}) {
    SCOPED_TRACE(static_cast<int>(eType));
    SetHwType(eType);
    m_pApp->SetState(SERC3APP_STATE_INIT);
    m_pApp->m_bFirstStartupInProgress = true;
    InitOnClock();
    EXPECT_EQ(State(), 6u);
    EXPECT_EQ(LedField(), 0u);
    EXPECT_EQ(m_pMaster->IsSerconInitialised(), eType == GLOBAL_HW_TYPE_0);
    for (int i = 0; i < 3; i++) Step();
    if (eType == GLOBAL_HW_TYPE_0) {
      EXPECT_EQ(State(), 2u);
    } else {
      EXPECT_EQ(State(), 6u);
      EXPECT_TRUE(s_bus.vCalls.empty());
      EXPECT_FALSE(m_pApp->m_bFirstStartupInProgress);
    }
    s_bus.vCalls.clear();
  }
}

// The master's last start-up step starts the task; without the
// controller and the real-time cycle it waits in its first state.
TEST_F(Sercos3AppTest, TheMasterStartsTheTask) {
  InTask([&] { EXPECT_EQ(m_pMaster->InitAfterIecProgLoaded(), 0); });
  Advance(1);
  const int32_t lTid = m_pApp->GetTaskId();
  ASSERT_NE(lTid, -1);
  EXPECT_STREQ(taskName(lTid), "TskSercos3App");
  int lPriority = 0;
  EXPECT_EQ(taskPriorityGet(lTid, &lPriority), OK);
  EXPECT_EQ(lPriority, 254);
  int lOptions = 0;
  EXPECT_EQ(taskOptionsGet(lTid, &lOptions), OK);
  EXPECT_NE(lOptions & VX_FP_TASK, 0);
  // The last start-up step again: still the one task.
  InTask([&] { EXPECT_EQ(m_pMaster->InitAfterIecProgLoaded(), 0); });
  Advance(static_cast<uint64_t>(sysClkRateGet()));
  EXPECT_EQ(m_pApp->GetTaskId(), lTid);
  int nTasks = 0;
  InTask([&] {
    TASK_ID aIds[256];
    const int n = taskIdListGet(aIds, 256);
    for (int i = 0; i < n; i++) nTasks += taskName(aIds[i]) != nullptr && std::strcmp(taskName(aIds[i]), "TskSercos3App") == 0;
  });
  EXPECT_EQ(nTasks, 1);
  EXPECT_EQ(State(), 10u);
  EXPECT_TRUE(m_pApp->m_bFirstStartupInProgress);
  EXPECT_TRUE(s_bus.vCalls.empty());
}

// The hooks name the application only while it exists.
TEST_F(Sercos3AppTest, HooksFollowTheObject) {
  EXPECT_NE(CL_DiagNeighbours::m_pfnSercos3AppResetDiag, nullptr);
  EXPECT_NE(CL_SercosSlave::m_pfnErrShutDownRequest, nullptr);
  InTask([&] { m_pMaster.reset(); });
  EXPECT_EQ(g_pSercos3App, nullptr);
  EXPECT_EQ(CL_DiagNeighbours::m_pfnSercos3AppResetDiag, nullptr);
  EXPECT_EQ(CL_SercosSlave::m_pfnErrShutDownRequest, nullptr);
}
