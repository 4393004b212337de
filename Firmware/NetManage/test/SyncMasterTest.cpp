// The clock master SYN_M on fei0 with the real clock: its configuration
// and start-up in its application task, its clock telegrams once per
// cycle from TskSyncClk, the combined status of its real-time step, its
// failures and its parameters. A task of the test stands in for the
// motion cycle (the master's step at the synchronisation event, then the
// clock semaphore); doubles stand in for the remote-controller modules
// and the data publisher and subscriber.
#include "SyncMaster.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ErrorController.h"
#include "GlobalSeams.h"
#include "Kel7Parameter.h"
#include "Kel7ParameterNeighbours.h"
#include "Quorvane.h"
#include "Sercos3.h"
#include "SyncBench.h"
#include "SyncDataOut.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

// The remote controllers as one module container: enabled or not, and
// the combined status the test gives.
class ModulesDouble : public CL_SyncModulContr {
 public:
  bool CheckModEnable() override { return m_bEnabled; }
  int32_t GetSlaveStatus(unsigned short& ruw) override {
    ruw = m_uwStatus;
    return 0;
  }
  bool VerifyModuleProtVersion(unsigned short uw) override {
    m_uwVerified = uw;
    return true;
  }
  int32_t CheckSlaveCrtState(unsigned int) override { return 0; }
  int32_t GetSlaveConfiguration(unsigned int, unsigned int*) override {
    m_stSent = m_MasterConfig;
    ++m_lConfigs;
    return 0;
  }
  int32_t SetUserSlaveCycleTime(unsigned int ulMs) override {
    m_ulSlaveCycle = ulMs;
    return 0;
  }
  void ResetDiag() override { ++m_lResets; }

  std::atomic<bool> m_bEnabled{true};
  std::atomic<uint16_t> m_uwStatus{0};
  std::atomic<unsigned short> m_uwVerified{0};
  std::atomic<unsigned int> m_ulSlaveCycle{0};
  std::atomic<int> m_lConfigs{0};
  std::atomic<int> m_lResets{0};
  SyncDataMasterConfig m_stSent{};
};

class DataOutDouble : public CL_SyncDataOut {};

struct Clock {
  SEM_ID pSem = nullptr;
  std::atomic<bool> bStop{false};
  std::atomic<bool> bEnded{false};
  std::atomic<int> lPosts{0};
  // Added to the millisecond timer: long waits pass at once.
  std::atomic<int64_t> llSkippedMs{0};
};
Clock s_clock;

// The motion cycle's part: the master's step, then its clock task.
int CycleTask() {
  while (!s_clock.bStop) {
    if (g_pSyncMaster != nullptr) {
      g_pSyncMaster->Cycle();
      semGive(s_clock.pSem);
    }
    taskDelay(1);
  }
  s_clock.bEnded = true;
  return 0;
}

constexpr uint8_t kGroup3[6] = {0x01, 0x00, 0x5E, 0x64, 0x03, 0x00};
constexpr size_t kPayload = 28;  // behind the Ethernet, tag and telegram headers

uint16_t Word(const std::vector<uint8_t>& f, size_t i) { return static_cast<uint16_t>(f[i] | f[i + 1] << 8); }

class SyncMasterTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(host::kernelClockMode(), host::ClockMode::Real);
    std::memcpy(m_acEthernet, g_pcEthernetContrName, sizeof m_acEthernet);
    g_pSyncModulContr = &m_modules;
    m_out.m_bEnable = 1;
    m_out.m_uwStatusWord = 7;
    m_in.m_bEnable = 1;
    m_in.m_uwStatusWord = 7;
    g_pSyncDataOut = &m_out;
    g_pSyncDataIn = &m_in;
    s_clock.bStop = false;
    s_clock.bEnded = false;
    s_clock.lPosts = 0;
    s_clock.llSkippedMs = 0;
    CL_SyncMaster::m_pfnClockSemaphore = [] { return s_clock.pSem; };
    CL_SyncMaster::m_pfnPostSyncModulCycle = [] { ++s_clock.lPosts; };
    // The motion cycle's millisecond timer.
    CL_Kel7ParameterNeighbours::m_pfnRtpGibZeitInMs = [] {
      return static_cast<int64_t>(tick64Get() * 1000 / static_cast<uint64_t>(sysClkRateGet())) +
             s_clock.llSkippedMs.load();
    };
    host::runInTaskFn([this] {
      host::muxReset();
      s_clock.pSem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
      m_pSercos = new CL_Sercos3(S_LogicalAddress{0x8086, 0, 0});
      m_pSercos->m_lPhase = 4;
    });
    Make();
    ASSERT_NE(taskSpawn("tCycle", 32, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(&CycleTask)), ERROR);
  }
  void TearDown() override {
    s_clock.bStop = true;
    WaitUntil([] { return s_clock.bEnded.load(); });
    Drop();
    host::runInTaskFn([this] {
      delete m_pSercos;
      semDelete(s_clock.pSem);
      host::muxReset();
    });
    GlobalSeamsClearOwner("CL_SyncMaster");
    CL_Kel7ParameterNeighbours::m_pfnRtpGibZeitInMs = nullptr;
    g_pSyncModulContr = nullptr;
    g_pSyncDataOut = nullptr;
    g_pSyncDataIn = nullptr;
    std::memcpy(g_pcEthernetContrName, m_acEthernet, sizeof m_acEthernet);
  }
  void Make() {
    host::runInTaskFn([this] {
      m_pMaster = new CL_SyncMaster(S_LogicalAddress{0x806D, 0, 0});
      m_pMaster->m_uwMasterID = 3;
      m_pMaster->InitAfterSetFatherObject();
    });
    host::muxSent("fei", 0);
  }
  void Drop() {
    host::runInTaskFn([this] { delete m_pMaster; });
    m_pMaster = nullptr;
  }
  int32_t Write(int lPar, const void* p) {
    int32_t l = 0;
    host::runInTaskFn([&] { l = m_pMaster->SchreibPar(0x6D000000 | lPar, const_cast<void*>(p)); });
    return l;
  }
  int32_t Read32(int lPar) {
    int32_t l = 0;
    host::runInTaskFn([&] { m_pMaster->LesePar(0x6D000000 | lPar, &l); });
    return l;
  }
  void Enable(uint8_t b) { ASSERT_EQ(Write(CL_SyncMaster::kParEnable, &b), 0); }
  bool StateBecomes(int32_t lState, int ms = 8000) {
    return WaitUntil([&] { return m_pMaster->State == lState; }, ms);
  }
  std::string LastDiag() {
    unsigned short uw = 0;
    char ac[16] = {};
    m_pMaster->GetLastDiagCode(uw, ac);
    return ac;
  }
  bool Reported(unsigned int ulBit) { return m_pMaster->GetMasterErrorController()->TestState(ulBit); }
  // The CLOCK_MASTER frames sent on fei0 since the last call.
  std::vector<std::vector<uint8_t>> Clocks() {
    std::vector<std::vector<uint8_t>> v;
    for (auto& f : host::muxSent("fei", 0))
      if (f.size() == 18 + 10 + kPayload && Word(f, 24) == SYNC_CLOCK_MASTER_TEL_CODE) v.push_back(f);
    return v;
  }
  // Enabled, configured and clocking in state 2.
  void StartUp() {
    Enable(1);
    ASSERT_TRUE(StateBecomes(SYNC_CLOCK_STATE_SYNC_COMMANDED)) << m_pMaster->State << " " << LastDiag();
  }

  // Started up and running (state 5).
  void Running() {
    StartUp();
    if (HasFatalFailure()) return;
    m_modules.m_uwStatus = 7;
    ASSERT_TRUE(StateBecomes(SYNC_CLOCK_STATE_RUNNING));
  }
  // A peer reports an error: state 6.
  void PeerError() {
    m_modules.m_uwStatus = 0x8000;
    ASSERT_TRUE(StateBecomes(SYNC_CLOCK_STATE_ERROR));
  }

  CL_SyncMaster* m_pMaster = nullptr;
  CL_Sercos3* m_pSercos = nullptr;
  ModulesDouble m_modules;
  DataOutDouble m_out;
  DataInDouble m_in;
  char m_acEthernet[sizeof g_pcEthernetContrName] = {};
};

TEST_F(SyncMasterTest, ConstructionSetsTheGlobalsNameGroupBaseAndLimits) {
  EXPECT_EQ(g_pSync, m_pMaster);
  EXPECT_EQ(g_pSyncMaster, m_pMaster);
  EXPECT_STREQ(m_pMaster->MultiCastAddress, "224.100.000.000");
  EXPECT_EQ(m_pMaster->MasterCycleErrorLimit, 20);
  EXPECT_EQ(m_pMaster->GetClockTaskId(), -1);
  char acName[41] = {};
  host::runInTaskFn([&] { m_pMaster->LesePar(0x6D000000 | CL_SyncMaster::kParName, acName); });
  EXPECT_STREQ(acName, "SYN_M");
  // A second master reports "Sync Exist" through the base, yet is the one in use.
  CL_SyncMaster* pSecond = nullptr;
  host::runInTaskFn([&] { pSecond = new CL_SyncMaster(S_LogicalAddress{0x806D, 1, 0}); });
  EXPECT_EQ(g_pSync, pSecond);
  EXPECT_EQ(g_pSyncMaster, pSecond);
  EXPECT_TRUE(pSecond->GetErrorController()->TestState(1));
  host::runInTaskFn([&] { delete pSecond; });
  EXPECT_EQ(g_pSyncMaster, nullptr);
  g_pSyncMaster = m_pMaster;
  g_pSync = m_pMaster;
}

// Outside state 6 the acknowledgement clears only the error bits and
// starts nothing; the modules are acknowledged too.
TEST_F(SyncMasterTest, ResetDiagOutsideTheErrorStateClearsTheErrorBits) {
  host::runInTaskFn([this] {
    m_pMaster->SetSyncControl(0xE007);
    m_pMaster->SetSyncStatus(0xE005);
    m_pMaster->ResetDiag();
  });
  EXPECT_EQ(m_pMaster->m_uwControlWord, 0x0007);
  EXPECT_EQ(m_pMaster->m_uwStatusWord, 0x0005);
  EXPECT_EQ(m_pMaster->State, SYNC_CLOCK_STATE_IDLE);
  EXPECT_EQ(m_modules.m_lResets, 1);
}

// Out of range the write is refused and nothing changes.
TEST_F(SyncMasterTest, ParameterWritesOutsideTheirLimitsChangeNothing) {
  const struct Case {
    int lPar;
    uint32_t ulValue;
    int32_t lResult;
    uint32_t ulAfter;
  } cases[] = {
      {CL_SyncMaster::kParMasterCycleErrorLimit, 101, -1, 20},
      {CL_SyncMaster::kParMasterCycleErrorLimit, 0xFFFF, -1, 20},
      {CL_SyncMaster::kParMasterCycleErrorLimit, 100, 0, 100},
      {CL_SyncMaster::kParMasterCycleErrorLimit, 0, 0, 0},
      {CL_SyncMaster::kParMasterID, 0, -103, 3},
      {CL_SyncMaster::kParMasterID, 256, -103, 3},
      {CL_SyncMaster::kParMasterID, 255, 0, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lPar) + " " + std::to_string(c.ulValue));
    const uint16_t uw = static_cast<uint16_t>(c.ulValue);
    EXPECT_EQ(Write(c.lPar, &uw), c.lResult);
    uint16_t uwNow = 0;
    host::runInTaskFn([&] { m_pMaster->LesePar(0x6D000000 | c.lPar, &uwNow); });
    EXPECT_EQ(uwNow, c.ulAfter);
  }
}

TEST_F(SyncMasterTest, UserDataTakesOneToSixteenBytesAndGoesOutWithTheNextClock) {
  const uint32_t aul[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
  uint32_t aulNow[4] = {};
  host::runInTaskFn([&] {
    EXPECT_EQ(m_pMaster->WriteMasterUserData(const_cast<uint32_t*>(aul), 16), 0);
  });
  const uint32_t aulOther[5] = {0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC, 0xDDDDDDDD, 0xEEEEEEEE};
  for (uint16_t us : {uint16_t(0), uint16_t(17), uint16_t(0xFFFF)}) {
    host::runInTaskFn([&] { EXPECT_EQ(m_pMaster->WriteMasterUserData(const_cast<uint32_t*>(aulOther), us), -1); });
  }
  host::runInTaskFn([&] { EXPECT_EQ(m_pMaster->WriteMasterUserData(nullptr, 4), -1); });
  m_pMaster->GetMasterUserData(aulNow);
  EXPECT_EQ(std::memcmp(aulNow, aul, sizeof aul), 0);

  StartUp();
  if (HasFatalFailure()) return;
  // The configuration cleared the user data; four bytes change only the first word.
  host::runInTaskFn([&] { EXPECT_EQ(m_pMaster->WriteMasterUserData(const_cast<uint32_t*>(aulOther), 4), 0); });
  Clocks();
  ASSERT_TRUE(WaitUntil([&] { return !Clocks().empty(); }));
  std::vector<std::vector<uint8_t>> v;
  ASSERT_TRUE(WaitUntil([&] {
    v = Clocks();
    return !v.empty();
  }));
  const std::vector<uint8_t>& f = v.back();
  uint32_t aulSent[4];
  std::memcpy(aulSent, &f[28 + 8], sizeof aulSent);
  EXPECT_EQ(aulSent[0], 0xAAAAAAAAu);
  EXPECT_EQ(aulSent[1], 0u);
  EXPECT_EQ(aulSent[3], 0u);
}

// Enable to state 2, one clock per cycle to the group with counters
// going up by one, then the status bits lead through states 3 to 5.
TEST_F(SyncMasterTest, StartUpRunsTheConfigurationAndTheStatesToRunning) {
  StartUp();
  if (HasFatalFailure()) return;
  EXPECT_EQ(LastDiag(), "Start Sync");
  EXPECT_EQ(m_modules.m_lConfigs, 1);
  EXPECT_EQ(m_modules.m_uwVerified, 0x0101);
  EXPECT_EQ(m_modules.m_stSent.uwMasterID, 3);
  EXPECT_EQ(m_modules.m_stSent.uwMasterCycleTime, 1);
  EXPECT_EQ(m_modules.m_stSent.uwMasterCycleErrorLimit, 20);
  EXPECT_STREQ(m_modules.m_stSent.acMasterIPAdd, m_pMaster->m_psz_LocalIPAddress);
  EXPECT_EQ(m_modules.m_ulSlaveCycle, 100u);  // lenient while starting
  EXPECT_STREQ(m_pMaster->MultiCastAddress, "224.100.3.0");
  EXPECT_EQ(std::memcmp(m_pMaster->m_psz_MasterEtherGroupAdd, kGroup3, 6), 0);
  EXPECT_NE(m_pMaster->GetClockTaskId(), -1);
  EXPECT_EQ(m_pMaster->m_uwControlWord & 7, 1);
  EXPECT_EQ(Read32(CL_SyncMaster::kParState), 2);

  Clocks();
  std::vector<std::vector<uint8_t>> v;
  ASSERT_TRUE(WaitUntil([&] {
    for (auto& f : Clocks()) v.push_back(f);
    return v.size() >= 20;
  }));
  for (size_t i = 0; i < v.size(); ++i) {
    EXPECT_EQ(std::memcmp(v[i].data(), kGroup3, 6), 0) << i;
    EXPECT_EQ(Word(v[i], 28 + 4) & 7, 1) << i;  // control word
    if (i > 0) {
      EXPECT_EQ(static_cast<uint16_t>(Word(v[i], 28 + 6) - Word(v[i - 1], 28 + 6)), 1) << i;
      uint32_t ulA, ulB;
      std::memcpy(&ulA, &v[i - 1][28], 4);
      std::memcpy(&ulB, &v[i][28], 4);
      EXPECT_GE(ulB - ulA, 1000u - 1000u) << i;  // time stamps move forward
      EXPECT_LT(ulB - ulA, 3000u) << i;
    }
  }
  EXPECT_GT(s_clock.lPosts.load(), 0);

  m_modules.m_uwStatus = 1;
  ASSERT_TRUE(StateBecomes(SYNC_CLOCK_STATE_SYNCHRONISED));
  EXPECT_TRUE(WaitUntil([&] { return m_pMaster->m_bTimerOffsetValid == 1; }));
  EXPECT_NE(m_pMaster->m_uwControlWord & 2, 0);
  const uint32_t ulTimer = m_pMaster->GlobalTimer1;
  EXPECT_TRUE(WaitUntil([&] { return m_pMaster->GlobalTimer1 > ulTimer + 5; }));
  m_modules.m_uwStatus = 3;
  ASSERT_TRUE(StateBecomes(SYNC_CLOCK_STATE_DATA_READY));
  EXPECT_EQ(LastDiag(), "Data Ready");
  EXPECT_EQ(m_modules.m_ulSlaveCycle, 0u);  // the configured cycle again
  m_modules.m_uwStatus = 7;
  ASSERT_TRUE(StateBecomes(SYNC_CLOCK_STATE_RUNNING));
  EXPECT_EQ(LastDiag(), "Data Enable");
  EXPECT_TRUE(WaitUntil([&] { return (m_pMaster->m_uwControlWord & 7) == 7 && m_pMaster->m_uwStatusWord == 7; }));
}

// A peer's error in state 5 stops the group; the clock goes on for a
// second so that the slaves see the error bit, then stops. Synchronised
// again while the clock runs, the master returns to state 3 with the data
// bits cleared.
TEST_F(SyncMasterTest, PeerErrorLeadsToStateSixAndTheClockStopsASecondLater) {
  Running();
  if (HasFatalFailure()) return;
  PeerError();
  if (HasFatalFailure()) return;
  // The error came from a peer, not from the control word.
  EXPECT_FALSE(Reported(CL_SyncMaster::kBitSync));
  EXPECT_EQ(m_pMaster->m_ulClockRunning, 1u);
  EXPECT_NE(m_pMaster->m_uwControlWord & 0x8000, 0);
  EXPECT_EQ(m_pMaster->m_uwControlWord & 7, 0);
  Clocks();
  ASSERT_TRUE(WaitUntil([&] { return m_pMaster->m_ulClockRunning == 0; }, 4000));
  const uint32_t ulStopped = static_cast<uint32_t>(QuorvaneGetTimer1Iec());
  EXPECT_GE(ulStopped - m_pMaster->m_ulSyncTimerShutDown, 1000u);
  std::vector<std::vector<uint8_t>> v = Clocks();
  // About a second of clocks, one per cycle, carrying the error.
  ASSERT_GE(v.size(), static_cast<size_t>(sysClkRateGet() / 2));
  for (const auto& f : v) EXPECT_NE(Word(f, 28 + 4) & 0x8000, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Clocks();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(Clocks().empty());

  // Disabled, enabled, configured and running again: a second error gets
  // its full second of clocks too.
  m_modules.m_uwStatus = 0;
  Enable(0);
  ASSERT_TRUE(StateBecomes(SYNC_CLOCK_STATE_IDLE));
  Running();
  if (HasFatalFailure()) return;
  PeerError();
  if (HasFatalFailure()) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(m_pMaster->m_ulClockRunning, 1u);
  EXPECT_TRUE(WaitUntil([&] { return m_pMaster->m_ulClockRunning == 0; }, 4000));
}

// Each start-up state gives up after its time-out, reports its error
// and sets the control word's error bit; what follows depends on the
// peers' status.
TEST_F(SyncMasterTest, StartUpStatesGiveUpAfterTheirTimeOuts) {
  const struct Case {
    const char* pcName;
    uint16_t uwStatus;  // the peers' answer while waiting
    int32_t lWaiting;
    int64_t llSkipMs;
    unsigned int ulBit;
    int32_t lAfter;
    const char* pcDiag;
  } cases[] = {
      // Never synchronised: the group stops.
      {"synchronisation", 0, SYNC_CLOCK_STATE_SYNC_COMMANDED, 300001, CL_SyncMaster::kBitSync,
       SYNC_CLOCK_STATE_ERROR, "Sync Err CtrlM"},
      // Synchronised but never data ready: the group stays synchronised.
      {"data ready", 1, SYNC_CLOCK_STATE_SYNCHRONISED, 65001, CL_SyncMaster::kBitDataReady,
       SYNC_CLOCK_STATE_SYNCHRONISED, "Data Err"},
      // Data ready but never enabled: back to synchronised, data reset.
      {"data enable", 3, SYNC_CLOCK_STATE_DATA_READY, 65001, CL_SyncMaster::kBitDataEnable,
       SYNC_CLOCK_STATE_SYNCHRONISED, "DataReady Err"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    m_modules.m_uwStatus = 0;
    StartUp();
    if (HasFatalFailure()) return;
    m_modules.m_uwStatus = c.uwStatus;
    ASSERT_TRUE(StateBecomes(c.lWaiting));
    // The state's wait begins in the application task's next step.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Shorter than the time-out: still waiting.
    s_clock.llSkippedMs += c.llSkipMs - 2000;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(m_pMaster->State, c.lWaiting);
    EXPECT_FALSE(Reported(c.ulBit));
    s_clock.llSkippedMs += 2000;
    EXPECT_TRUE(WaitUntil([&] { return Reported(c.ulBit); }));
    EXPECT_TRUE(WaitUntil([&] { return m_pMaster->State == c.lAfter && LastDiag() == c.pcDiag; })) << LastDiag();
    EXPECT_NE(m_pMaster->m_uwControlWord & 0x8000, 0);
    Enable(0);
    ASSERT_TRUE(StateBecomes(SYNC_CLOCK_STATE_IDLE));
  }
}

// The Sercos III master leaving phase 4 while the group starts: reported
// once, the control word's error bit ends the wait for synchronisation
// and puts the group into state 6, reported as the master's own error.
TEST_F(SyncMasterTest, SercosPhaseLostWhileStartingStopsTheGroup) {
  StartUp();
  if (HasFatalFailure()) return;
  m_pSercos->m_lPhase = 3;
  ASSERT_TRUE(StateBecomes(SYNC_CLOCK_STATE_ERROR));
  EXPECT_TRUE(Reported(CL_SyncMaster::kBitSercosPhase));
  EXPECT_TRUE(Reported(CL_SyncMaster::kBitSync));
  EXPECT_TRUE(WaitUntil([&] { return LastDiag() == "Sync Err CtrlM" || LastDiag() == "Sync TimeoutM"; }));
  EXPECT_EQ(m_pMaster->m_uwControlWord & 0x8007, 0x8000);
  EXPECT_EQ(m_pMaster->m_ulSercosPhaseLatched, 1u);
}

TEST_F(SyncMasterTest, SynchronisedAgainWhileTheClockRunsReturnsToStateThree) {
  Running();
  if (HasFatalFailure()) return;
  PeerError();
  if (HasFatalFailure()) return;
  m_out.m_uwStatusWord = 0x8007;
  m_in.m_uwStatusWord = 7;
  m_modules.m_uwStatus = 0x8001;
  ASSERT_TRUE(StateBecomes(SYNC_CLOCK_STATE_SYNCHRONISED, 900));
  EXPECT_EQ(m_out.m_uwStatusWord, 0x0001);
  EXPECT_EQ(m_in.m_uwStatusWord, 0x0001);
}

// Every configuration failure ends in state 6 with its user error.
TEST_F(SyncMasterTest, ConfigurationFailuresEndInStateSixWithTheirError) {
  struct Case {
    const char* pcName;
    void (*pfnArrange)(SyncMasterTest&);
    unsigned int ulBit;
    const char* pcDiag;
  };
  const Case cases[] = {
      {"no publisher", [](SyncMasterTest& t) { t.m_out.m_bEnable = 0; }, CL_SyncMaster::kBitNoData, "No DataOut"},
      {"no module, no subscriber",
       [](SyncMasterTest& t) {
         t.m_modules.m_bEnabled = false;
         t.m_in.m_bEnable = 0;
       },
       CL_SyncMaster::kBitNoData, "No Module"},
      {"Sercos phase 2", [](SyncMasterTest& t) { t.m_pSercos->m_lPhase = 2; }, CL_SyncMaster::kBitSercosPhase,
       "SercosPhase2"},
      {"no IP address",
       [](SyncMasterTest&) { std::snprintf(g_pcEthernetContrName, sizeof g_pcEthernetContrName, "fei7"); },
       CL_SyncMaster::kBitWrongIP, "Sync Init"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    Clocks();
    c.pfnArrange(*this);
    Enable(1);
    ASSERT_TRUE(StateBecomes(SYNC_CLOCK_STATE_ERROR));
    EXPECT_TRUE(Reported(c.ulBit));
    EXPECT_EQ(LastDiag(), c.pcDiag);
    EXPECT_TRUE(Clocks().empty());
    // Put right and reset: the whole configuration runs again.
    m_out.m_bEnable = 1;
    m_in.m_bEnable = 1;
    m_modules.m_bEnabled = true;
    m_pSercos->m_lPhase = 4;
    std::memcpy(g_pcEthernetContrName, m_acEthernet, sizeof m_acEthernet);
    const int lConfigs = m_modules.m_lConfigs;
    host::runInTaskFn([this] { m_pMaster->ResetDiag(); });
    ASSERT_TRUE(StateBecomes(SYNC_CLOCK_STATE_SYNC_COMMANDED));
    EXPECT_EQ(m_modules.m_lConfigs, lConfigs + 1);
    EXPECT_FALSE(Reported(c.ulBit));
    Enable(0);
    ASSERT_TRUE(StateBecomes(SYNC_CLOCK_STATE_IDLE));
  }
}

// Another controller's clock on the group while the master watches it.
TEST_F(SyncMasterTest, ForeignClockOnTheGroupIsADuplicateMasterID) {
  const uint8_t abOther[6] = {0x02, 0x54, 0x34, 0x00, 0x09, 0x09};
  std::atomic<bool> bStop{false};
  Enable(1);
  const SyncSubTelDataMaster st{};
  const std::vector<uint8_t> f = SyncFrame(kGroup3, abOther, SYNC_CLOCK_MASTER_TEL_CODE, Bytes(st));
  const bool bFailed = WaitUntil(
      [&] {
        host::runInTaskFn([&] { host::muxInject("fei", 0, f.data(), f.size()); });
        return m_pMaster->State == SYNC_CLOCK_STATE_ERROR;
      },
      8000);
  bStop = true;
  ASSERT_TRUE(bFailed);
  EXPECT_TRUE(Reported(CL_SyncMaster::kBitDuplMaster));
  EXPECT_EQ(LastDiag(), "Dupl. MasterID");
  EXPECT_EQ(m_modules.m_lConfigs, 0);
}

// With only a subscriber the master configures and runs its states but
// sends no clock.
TEST_F(SyncMasterTest, SubscriberWithoutModulesRunsWithoutClockTelegrams) {
  m_modules.m_bEnabled = false;
  m_modules.m_uwStatus = 7;
  Enable(1);
  ASSERT_TRUE(StateBecomes(SYNC_CLOCK_STATE_RUNNING));
  EXPECT_EQ(m_modules.m_lConfigs, 0);
  EXPECT_TRUE(WaitUntil([&] { return m_pMaster->m_ulClockCount > 20; }));
  EXPECT_TRUE(Clocks().empty());
}

// Disabled while running: state 0, the group left; enabled again, the
// whole configuration runs once more.
TEST_F(SyncMasterTest, DisablingLeavesTheGroupAndEnablingConfiguresAgain) {
  Running();
  if (HasFatalFailure()) return;
  Enable(0);
  ASSERT_TRUE(StateBecomes(SYNC_CLOCK_STATE_IDLE));
  EXPECT_TRUE(WaitUntil([&] { return std::strcmp(m_pMaster->MultiCastAddress, "224.100.000.000") == 0; }));
  EXPECT_EQ(m_pMaster->m_ulClockRunning, 0u);
  Clocks();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(Clocks().empty());
  m_modules.m_uwStatus = 0;
  StartUp();
  if (HasFatalFailure()) return;
  EXPECT_EQ(m_modules.m_lConfigs, 2);
  EXPECT_TRUE(WaitUntil([&] { return !Clocks().empty(); }));
}

// The clock telegram's counter and time stamp: the counter wraps, the
// stamp is the cycle count times the cycle time.
TEST_F(SyncMasterTest, ClockTelegramCarriesCountsWordsAndUserData) {
  host::runInTaskFn([this] {
    m_pMaster->m_wLocalSyncCnt = 0xFFFF;
    m_pMaster->m_ulClockCount = 3;
    m_pMaster->m_uwControlWord = 0x8005;
    m_pMaster->GlobalTimer1 = 0x01020304;
  });
  // Not yet joined: the send fails and is reported.
  int32_t l = 0;
  host::runInTaskFn([&] { l = m_pMaster->SendSyncMasterClock(); });
  EXPECT_EQ(l, -1);
  EXPECT_TRUE(Reported(CL_SyncMaster::kBitErr));
  EXPECT_TRUE(Reported(CL_SyncMaster::kBitWhat));
  host::runInTaskFn([&] {
    std::snprintf(m_pMaster->MultiCastAddress, 16, "224.100.3.0");
    l = m_pMaster->SendSyncMasterClock();
  });
  EXPECT_EQ(l, 0);
  const auto v = Clocks();
  ASSERT_EQ(v.size(), 1u);
  uint32_t ulStamp = 0, ulTimer = 0;
  std::memcpy(&ulStamp, &v[0][28], 4);
  std::memcpy(&ulTimer, &v[0][28 + 24], 4);
  EXPECT_GE(ulStamp, 3000u);
  EXPECT_LT(ulStamp, 4000u);
  EXPECT_EQ(Word(v[0], 28 + 4), 0x8005);
  EXPECT_EQ(Word(v[0], 28 + 6), 0xFFFF);
  EXPECT_EQ(ulTimer, 0x01020304u);
  EXPECT_EQ(m_pMaster->m_ulLastClockTelTimeStamp, ulStamp);
}

TEST(SyncMasterShell, ShowMClockPrintsTheDeadTimeAndTheDelta) {
  testing::internal::CaptureStdout();
  host::runInTaskFn([] { ShowMClock(); });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  CL_Sercos3* pSercos = nullptr;
  MasterPtr pMaster;
  host::runInTaskFn([&] { pSercos = new CL_Sercos3(S_LogicalAddress{0x8086, 0, 0}); });
  pMaster = MasterBeside();
  g_pSyncMaster = pMaster.get();
  pMaster->m_uwDeltaTimeStamp = 0x2A;
  testing::internal::CaptureStdout();
  host::runInTaskFn([] { ShowMClock(); });
  const std::string s = testing::internal::GetCapturedStdout();
  EXPECT_NE(s.find("uwEndATTime="), std::string::npos) << s;
  EXPECT_NE(s.find("m_uwDeltaTimeStamp=2a\n"), std::string::npos) << s;
  g_pSyncMaster = nullptr;
  pMaster.reset();
  host::runInTaskFn([&] { delete pSercos; });
}

}  // namespace
