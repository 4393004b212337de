// The clock slave SYN_S on the virtual clock: its moving averages, the
// delay estimation, the window test, the trim of the Sercos III cycle,
// the group timer and the supervision of its master, step by step; and
// its configuration and start in its application task against a master
// the test scripts on fei0's wire (ARP, ping, MASTER_CONFIG, CLOCK_MASTER),
// with the millisecond timer the test's own.
#include "SyncSlave.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ErrorController.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Kel7Parameter.h"
#include "Kel7ParameterNeighbours.h"
#include "MovingAverage.h"
#include "Sercos3.h"
#include "SyncCommProt.h"
#include "SyncDataIn.h"
#include "TimeDiff.h"
#include "ifLib.h"
#include "ipcomNet.h"
#include "jobQueueLib.h"
#include "kernelHost.h"
#include "muxLib.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

std::atomic<int64_t> s_ms{5000};
std::vector<uint32_t> s_reloads;  // written by the tests' real-time steps only
uint32_t s_cycleStartTsc = 0;
uint32_t s_workUs = 0;

constexpr uint8_t kMasterMac[6] = {0x02, 0x54, 0x34, 0x00, 0x0A, 0x02};
constexpr uint8_t kOtherMac[6] = {0x02, 0x54, 0x34, 0x00, 0x0A, 0x09};
constexpr uint32_t kOwnIp = 0xC0A80A01;     // 192.168.10.1
constexpr uint32_t kMasterIp = 0xC0A80A02;  // 192.168.10.2
constexpr uint32_t kMask = 0xFFFFFF00;

uint32_t Get32(const std::vector<uint8_t>& f, size_t at) {
  return uint32_t(f[at]) << 24 | f[at + 1] << 16 | f[at + 2] << 8 | f[at + 3];
}

// The clock master as the test scripts it on fei0's wire: it answers ARP
// and echo requests for its address (unless told not to) and keeps the
// synchronisation telegrams the slave sends.
class ScriptedMaster {
 public:
  static void Wire(const uint8_t* p, size_t n, void* arg) {
    static_cast<ScriptedMaster*>(arg)->Carry(std::vector<uint8_t>(p, p + n));
  }
  void Carry(const std::vector<uint8_t>& f) {
    if (f.size() >= 30 && f[12] == 0x81 && f[13] == 0x00 && f[16] == 0x90 && f[17] == 0x00) {
      std::lock_guard<std::mutex> l(m_lock);
      m_sync.push_back(f);
      return;
    }
    if (!m_bAnswers || f.size() < 42) return;
    std::vector<uint8_t> r = f;
    std::memcpy(&r[0], &f[6], 6);
    std::memcpy(&r[6], kMasterMac, 6);
    if (f[12] == 0x08 && f[13] == 0x06 && f[21] == 1 && Get32(f, 38) == kMasterIp) {
      r[21] = 2;
      std::memcpy(&r[22], kMasterMac, 6);
      std::memcpy(&r[28], &f[38], 4);
      std::memcpy(&r[32], &f[22], 10);
    } else if (f[12] == 0x08 && f[13] == 0x00 && f[23] == 1 && Get32(f, 30) == kMasterIp && f[34] == 8) {
      std::memcpy(&r[26], &f[30], 4);
      std::memcpy(&r[30], &f[26], 4);
      r[34] = 0;
      uint32_t sum = (uint32_t(r[36]) << 8 | r[37]) + 0x0800;
      sum = (sum & 0xFFFF) + (sum >> 16);
      r[36] = uint8_t(sum >> 8), r[37] = uint8_t(sum);
    } else {
      return;
    }
    host::muxReceive("fei", 0, r.data(), r.size());
  }
  // The slave's telegrams of a code since the last call.
  std::vector<std::vector<uint8_t>> Take(uint16_t uwCode) {
    std::lock_guard<std::mutex> l(m_lock);
    std::vector<std::vector<uint8_t>> v, rest;
    for (auto& f : m_sync) (static_cast<uint16_t>(f[24] | f[25] << 8) == uwCode ? v : rest).push_back(f);
    m_sync = rest;
    return v;
  }
  std::atomic<bool> m_bAnswers{true};

 private:
  std::mutex m_lock;
  std::vector<std::vector<uint8_t>> m_sync;
};

template <class T>
std::vector<uint8_t> Telegram(const uint8_t* pDest, const uint8_t* pSource, uint16_t uwCode, const T& payload) {
  std::vector<uint8_t> f(pDest, pDest + 6);
  f.insert(f.end(), pSource, pSource + 6);
  f.insert(f.end(), {0x81, 0x00, 0xE0, 0x00, 0x90, 0x00});
  const uint16_t uwLen = sizeof payload;
  for (uint16_t w : {uint16_t(0x0101), uint16_t(1), uwLen, uwCode, uwLen}) f.insert(f.end(), {uint8_t(w), uint8_t(w >> 8)});
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&payload);
  f.insert(f.end(), p, p + sizeof payload);
  while (f.size() < 60) f.push_back(0);
  return f;
}

SyncDataMasterConfig MasterConfig(uint16_t uwMasterMs = 1, uint16_t uwSlaveMs = 1, uint16_t uwGroup = 3,
                                  uint16_t uwLimit = 20, const char* pcIp = "192.168.10.2") {
  SyncDataMasterConfig st{};
  st.uwMasterCycleTime = uwMasterMs;
  st.uwSlaveCycleTime = uwSlaveMs;
  st.uwMasterID = uwGroup;
  st.uwMasterCycleErrorLimit = uwLimit;
  std::snprintf(st.acMasterIPAdd, sizeof st.acMasterIPAdd, "%s", pcIp);
  return st;
}

template <class F>
bool WaitUntil(F f, int ms = 2000) {
  for (int i = 0; i < ms; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return f();
}

class DataInDouble : public CL_SyncDataIn {};

class SyncSlaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    ASSERT_EQ(host::kernelClockMode(), host::ClockMode::Virtual);
    m_lRate = sysClkRateGet();
    sysClkRateSet(4000);
    s_ms = 5000;
    s_reloads.clear();
    s_workUs = 0;
    CL_Kel7ParameterNeighbours::m_pfnRtpGibZeitInMs = [] { return s_ms.load(); };
    CL_SyncSlave::m_pfnSetReload = [](uint32_t ul) { s_reloads.push_back(ul); };
    CL_SyncSlave::m_pfnCycleWorkUs = [] { return s_workUs; };
    CL_SyncSlave::m_pulCycleStartTsc = &s_cycleStartTsc;
    host::runInTaskFn([this] {
      host::muxReset();
      netJobQueueInit();
      m_pSercos = new CL_Sercos3(S_LogicalAddress{0x8086, 0, 0});
      m_pSercos->m_lPhase = 4;
    });
    // The stack on fei0, as the board's Ethernet port attaches it.
    host::runInTaskFn([] { host::ipAttachEthernetPort(); });
    ASSERT_TRUE(host::netIfSetTable("fei0", &kOwnIp, &kMask));
    host::arpCacheFlush();
    ASSERT_TRUE(host::muxSetWire("fei", 0, &ScriptedMaster::Wire, &m_master));
    host::runInTaskFn([this] { m_pSlave = new CL_SyncSlave(S_LogicalAddress{0x806E, 0, 0}); });
  }
  void TearDown() override {
    host::runInTaskFn([this] {
      delete m_pSlave;
      delete m_pSercos;
    });
    host::muxSetWire("fei", 0, nullptr, nullptr);
    host::runInTaskFn([] {
      host::ipDetachEthernetPort();
      host::muxReset();
    });
    host::arpCacheFlush();
    g_pSyncDataIn = nullptr;
    GlobalSeamsClearOwner("CL_SyncSlave");
    CL_Kel7ParameterNeighbours::m_pfnRtpGibZeitInMs = nullptr;
    g_lSyncSlaveAddSercosCycleNS = 0;
    sysClkRateSet(m_lRate);
  }
  template <class F>
  void Run(F f) {
    host::runInTaskFn(f, 32);
  }
  // The protocol bound to fei0 and the application task started.
  void Started() {
    host::runInTaskFn([this] { m_pSlave->InitAfterSetFatherObject(); });
    ASSERT_NE(m_pSlave->GetSyncCommProt(), nullptr);
  }
  // The slave's tables as they stand after an accepted configuration at
  // the given cycle, the clock running.
  void Following(uint16_t uwCycleUs = 1000) {
    Run([&] { ASSERT_EQ(m_pSlave->InitSlaveSync(), 0); });
    m_pSlave->m_uwCycleTimeUs = uwCycleUs;
    m_pSlave->m_uwAcceptanceBand = static_cast<uint16_t>(uwCycleUs / 2);
    m_pSlave->m_ulMasterCycleTime = uwCycleUs / 1000u;
  }
  void Algo(uint32_t ulLocal, uint32_t ulRemote, uint16_t uwCount) {
    Run([&] { m_pSlave->SyncAlgo(ulLocal, ulRemote, uwCount); });
  }
  // n telegrams of one delay, counters going on from the last.
  void Feed(int n, int32_t lDelay) {
    Run([&] {
      for (int i = 0; i < n; ++i) {
        const uint16_t uw = static_cast<uint16_t>(m_pSlave->m_uwLastMasterCnt + 1);
        const uint32_t ulLocal = m_pSlave->m_dwLocalTimeStamp + 1000;
        m_pSlave->SyncAlgo(ulLocal, ulLocal + static_cast<uint32_t>(lDelay), uw);
      }
    });
  }
  bool Reported(unsigned int ulBit) { return m_pSlave->GetSlaveErrorController()->TestState(ulBit); }
  std::string LastDiag() {
    unsigned short uw = 0;
    char ac[16] = {};
    m_pSlave->GetLastDiagCode(uw, ac);
    return ac;
  }
  // Advances the virtual clock until the condition holds: at most ms.
  template <class F>
  bool AdvanceUntil(F f, int ms) {
    for (int i = 0; i < ms / 10; ++i) {
      if (f()) return true;
      host::vclockAdvance(40);  // 10 ms
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return f();
  }
  void Inject(const std::vector<uint8_t>& f) {
    ASSERT_TRUE(WaitUntil([&] {
      bool b = false;
      host::runInTaskFn([&] { b = host::muxInject("fei", 0, f.data(), f.size()); });
      return b;
    }));
  }
  // A clock telegram of the master, taken by the receive task.
  void Clock(uint16_t uwCount, uint16_t uwControl, uint32_t ulTimeStamp = 0, uint32_t ulTimer = 0) {
    SyncSubTelDataMaster st{};
    st.ulTimeStamp = ulTimeStamp;
    st.uwControlWord = uwControl;
    st.uwSyncCnt = uwCount;
    st.ulGlobalTimer1 = ulTimer;
    const uint8_t abGroup[6] = {0x01, 0x00, 0x5E, 0x64, 0x03, 0x00};
    Inject(Telegram(abGroup, kMasterMac, SYNC_CLOCK_MASTER_TEL_CODE, st));
    ASSERT_TRUE(WaitUntil([&] {
      return m_pSlave->m_pMasterClockQueue != nullptr && !m_pSlave->m_pMasterClockQueue->EmptyQueue();
    }));
  }
  void Cycle() {
    Run([this] { m_pSlave->Cycle(); });
  }
  // Enabled, configured by the scripted master and waiting for its clock.
  void Configured(const SyncDataMasterConfig& st = MasterConfig()) {
    Started();
    if (HasFatalFailure()) return;
    const uint8_t b = 1;
    ASSERT_EQ(Write(CL_SyncSlave::kParEnable, &b), 0);
    ASSERT_TRUE(AdvanceUntil([this] { return m_pSlave->m_eSubstate == CL_Sync::eMasterConfigState; }, 2000))
        << m_pSlave->State << " " << m_pSlave->m_eSubstate << " " << LastDiag();
    Inject(Telegram(m_pSlave->GetSyncCommProt()->GetOwnEtherAdd(), kMasterMac, SYNC_MASTER_CONFIG_TEL_CODE, st));
    ASSERT_TRUE(WaitUntil([this] { return m_pSlave->ConfigReceived(); }));
    ASSERT_TRUE(AdvanceUntil(
        [this] {
          return m_pSlave->m_eSubstate == CL_Sync::eEnableSyncState || m_pSlave->State == SYNC_CLOCK_STATE_ERROR;
        },
        5000));
  }
  int32_t Write(int lPar, const void* p) {
    int32_t l = 0;
    host::runInTaskFn([&] { l = m_pSlave->SchreibPar(0x6E000000 | lPar, const_cast<void*>(p)); });
    return l;
  }

  int m_lRate = 60;
  CL_Sercos3* m_pSercos = nullptr;
  CL_SyncSlave* m_pSlave = nullptr;
  ScriptedMaster m_master;
};

// ---- moving average ----------------------------------------------------------

// The mean of the last values, as many as the window holds, truncated
// toward zero; of all values while fewer were given; from nothing again
// after a clear.
TEST(SyncMovingAverage, MeanOfTheLastWindowValuesTruncatedTowardZero) {
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
  host::runInTaskFn([] {
    CL_MovingAverage a(3);
    int32_t l = 77;
    EXPECT_EQ(a.CalculateMovingAverage(5, l), -1);  // no window yet
    EXPECT_EQ(l, 77);
    ASSERT_EQ(a.Init(), 0);
    const struct {
      int32_t in, mean;
    } steps[] = {{-1, -1}, {-2, -1}, {-4, -2}, {9, 1}, {9, 4}, {2000000000, 666666672}, {2000000000, 1333333336}};
    for (const auto& s : steps) {
      EXPECT_EQ(a.CalculateMovingAverage(s.in, l), 0) << s.in;
      EXPECT_EQ(l, s.mean) << s.in;
    }
    EXPECT_EQ(a.GetCount(), 3);
    a.ClearBuffer();
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.CalculateMovingAverage(-7, l), 0);
    EXPECT_EQ(l, -7);
    // A second Init finds its window: the integer -1.
    int32_t lThrown = 0;
    try {
      a.Init();
    } catch (int32_t lCode) {
      lThrown = lCode;
    }
    EXPECT_EQ(lThrown, -1);
  });
}

// ---- construction and parameters -------------------------------------------

TEST_F(SyncSlaveTest, ConstructionSetsTheGlobalsNameAndTheParameterTable) {
  EXPECT_EQ(g_pSync, m_pSlave);
  EXPECT_EQ(g_pSyncSlave, static_cast<CL_SyncSlaveHandOver*>(m_pSlave));
  EXPECT_TRUE(m_pSlave->m_bIsSyncSlave);
  EXPECT_STREQ(m_pSlave->MasterIPAddress, CL_Sync::kPlaceholderIPAddress);
  char ac[41] = {};
  host::runInTaskFn([&] { m_pSlave->LesePar(0x6E000000 | CL_SyncSlave::kParName, ac); });
  EXPECT_STREQ(ac, "SYN_S");
  // Every parameter of the table reads; the tuning words are bound.
  for (int l : {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0A, 0x0B, 0x0E, 0x1B, 0x1E, 0x2B, 0x2C, 0x2D, 0x2E,
                0x37, 0x38, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7F, 0x80, 0x81, 0x86, 0x87}) {
    char acBuf[64] = {};
    int32_t lResult = -1;
    host::runInTaskFn([&] { lResult = m_pSlave->LesePar(0x6E000000 | l, acBuf); });
    EXPECT_EQ(lResult, 0) << std::hex << l;
  }
  const uint16_t uw = 12;
  EXPECT_EQ(Write(CL_SyncSlave::kParMaxTimerAdjustClockPos, &uw), 0);
  EXPECT_EQ(g_uwSyncSlaveMAX_TIMER_ADJUST_CLOCK_POS, 12);
  const uint16_t uwTooLarge = 16961;
  EXPECT_NE(Write(CL_SyncSlave::kParMaxTimerAdjustClockNeg, &uwTooLarge), 0);
  EXPECT_EQ(g_uwSyncSlaveMAX_TIMER_ADJUST_CLOCK_NEG, 24);
  const int32_t lDelay = 150;
  EXPECT_EQ(Write(CL_SyncSlave::kParMaxRtpDelay, &lDelay), 0);
  EXPECT_EQ(g_lSyncCommProtMAX_RTP_DELAY_US, 150);
  const int32_t lBack = 200;
  EXPECT_EQ(Write(CL_SyncSlave::kParMaxRtpDelay, &lBack), 0);
  g_uwSyncSlaveMAX_TIMER_ADJUST_CLOCK_POS = 24;
}

// 1 to 16 bytes, else -1 and nothing moves; what the master sent last is
// read back.
TEST_F(SyncSlaveTest, UserDataTakesOneToSixteenBytes) {
  const uint32_t aul[5] = {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555};
  uint32_t aulOut[5] = {};
  host::runInTaskFn([&] {
    for (uint16_t us : {uint16_t(0), uint16_t(17)}) {
      EXPECT_EQ(m_pSlave->WriteSlaveUserData(const_cast<uint32_t*>(aul), us), -1) << us;
      EXPECT_EQ(m_pSlave->ReadMasterUserData(aulOut, us), -1) << us;
    }
    EXPECT_EQ(m_pSlave->WriteSlaveUserData(nullptr, 4), -1);
    EXPECT_EQ(m_pSlave->ReadMasterUserData(nullptr, 4), -1);
    EXPECT_EQ(m_pSlave->WriteSlaveUserData(const_cast<uint32_t*>(aul), 4), 0);
    uint32_t aulNow[4];
    m_pSlave->GetSlaveUserData(aulNow);
    EXPECT_EQ(aulNow[0], 0x11111111u);
    EXPECT_EQ(aulNow[1], 0u);
    m_pSlave->m_aulMasterUserData[0] = 0xABCD0123;
    m_pSlave->m_aulMasterUserData[3] = 0x0F0F0F0F;
    EXPECT_EQ(m_pSlave->ReadMasterUserData(aulOut, 16), 0);
  });
  EXPECT_EQ(aulOut[0], 0xABCD0123u);
  EXPECT_EQ(aulOut[3], 0x0F0F0F0Fu);
  EXPECT_EQ(aulOut[4], 0u);
}

// ---- delay estimation -------------------------------------------------------

// The first telegram only sets the references; before the offset is fixed
// every consecutive telegram counts, far off or not; 65535 then 0 is
// consecutive, a jump is not.
TEST_F(SyncSlaveTest, EstimationStartsWithTheSecondTelegramAndNeedsConsecutiveCounts) {
  Following();
  Algo(10000, 9000, 65534);
  EXPECT_EQ(m_pSlave->m_uwAcceptedInRow, 0);
  EXPECT_EQ(m_pSlave->SyncSlaveDelay, 0);
  EXPECT_EQ(m_pSlave->m_dwLocalTimeStamp, 10000u);
  Algo(11000, 10000, 65535);
  EXPECT_EQ(m_pSlave->m_uwAcceptedInRow, 1);
  EXPECT_EQ(m_pSlave->SyncSlaveDelay, -1000);
  Algo(12000, 11000 + 90000, 0);  // far off, but the offset is not fixed
  EXPECT_EQ(m_pSlave->m_uwAcceptedInRow, 2);
  EXPECT_EQ(m_pSlave->SyncSlaveDelay, 89000);
  Algo(13000, 12000, 2);  // a jump
  EXPECT_EQ(m_pSlave->m_uwAcceptedInRow, 0);
  EXPECT_EQ(m_pSlave->m_uwRejectedInRow, 1);
  EXPECT_EQ(m_pSlave->SyncSlaveDelay, 89000);
  EXPECT_EQ(m_pSlave->m_dwLocalTimeStamp, 13000u);  // the reference moves on anyway
  Algo(14000, 13000, 3);
  EXPECT_EQ(m_pSlave->m_uwAcceptedInRow, 1);
  EXPECT_EQ(m_pSlave->SyncSlaveMinDelay, -1000);
  EXPECT_EQ(m_pSlave->SyncSlaveMaxDelay, 89000);
}

// 1000 accepted telegrams after the first settle the averages; the next
// fixes the offset, truncated toward zero to whole cycles: -1500 µs at
// 1000 µs cycles gives -1000. The quality counts only from then on.
TEST_F(SyncSlaveTest, DelayOffsetIsFixedAfterTheSettlingTelegramsTruncatedTowardZero) {
  Following();
  Algo(0, 0, 0);
  Feed(1000, -1500);
  EXPECT_FALSE(m_pSlave->m_bDelayOffsetFixed);
  EXPECT_EQ(m_pSlave->m_uwSyncQuality, 0);
  EXPECT_EQ(m_pSlave->m_dwAverageDelay, -1500);
  Feed(1, -1500);
  EXPECT_TRUE(m_pSlave->m_bDelayOffsetFixed);
  EXPECT_EQ(m_pSlave->m_dwDelayOffset, -1000);
  // |-1500 - 50 + 1000| * 100 / 1000 = 55: quality 45.
  EXPECT_EQ(m_pSlave->m_uwSyncQuality, 45);
  // Fixed once: a later average does not move it.
  Feed(300, -1200);
  EXPECT_EQ(m_pSlave->m_dwDelayOffset, -1000);
}

// Once the offset is fixed, a delay off the average by half a cycle or
// more is rejected; more than 10 rejections in a row widen the band to 10
// cycles until more than 10 telegrams in a row are accepted.
TEST_F(SyncSlaveTest, RejectionsInARowWidenTheAcceptanceUntilAcceptedInARow) {
  Following();
  Algo(0, 0, 0);
  Feed(1001, 0);
  ASSERT_TRUE(m_pSlave->m_bDelayOffsetFixed);
  Feed(10, 3000);
  EXPECT_EQ(m_pSlave->m_uwRejectedInRow, 10);
  EXPECT_FALSE(m_pSlave->m_bWideAcceptance);
  Feed(1, 3000);
  EXPECT_TRUE(m_pSlave->m_bWideAcceptance);
  Feed(1, 12000);  // beyond 10 cycles: still rejected
  EXPECT_EQ(m_pSlave->m_uwRejectedInRow, 12);
  Feed(10, 3000);
  EXPECT_EQ(m_pSlave->m_uwAcceptedInRow, 10);
  EXPECT_TRUE(m_pSlave->m_bWideAcceptance);
  Feed(1, 3000);
  EXPECT_FALSE(m_pSlave->m_bWideAcceptance);
}

// ---- window test --------------------------------------------------------------

struct WindowCase {
  const char* pcName;
  int lOutliers;  // |d| above 400 µs among the first 2000
  int lFirstAnswer;  // of the 2001st call
  bool bSynchronised;
};

// 250 outliers in the first 2000 telegrams still synchronise (status bit
// 0); with 251 the test is judged again 2000 telegrams later. Residuals
// between 200 and 400 µs neither count nor forgive.
TEST_F(SyncSlaveTest, WindowJudgesTheFirst2000Telegrams) {
  const WindowCase cases[] = {
      {"250 outliers", 250, CL_SyncSlave::kWindowSynchronised, true},
      {"251 outliers", 251, CL_SyncSlave::kWindowCounting, false},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.pcName);
    Following();
    m_pSlave->m_uwStatusWord = 0;
    m_pSlave->m_bDelayOffsetFixed = true;
    m_pSlave->m_dwDelayOffset = -1000;
    int lAnswer = 0;
    Run([&] {
      for (int i = 0; i < 2000; ++i) {
        m_pSlave->m_dwAverageDelay = -1000 + (i < c.lOutliers ? 401 : 300);
        EXPECT_EQ(m_pSlave->CheckSyncWindow(), CL_SyncSlave::kWindowCounting);
      }
      lAnswer = m_pSlave->CheckSyncWindow();
    });
    EXPECT_EQ(lAnswer, c.lFirstAnswer);
    EXPECT_EQ(m_pSlave->m_bWindowSynchronised, c.bSynchronised);
    EXPECT_EQ((m_pSlave->m_uwStatusWord & 1) != 0, c.bSynchronised);
    if (c.bSynchronised) continue;
    // Judged again 2000 later, on a clean run.
    Run([&] {
      m_pSlave->m_dwAverageDelay = -1000;
      for (int i = 0; i < 2000; ++i) EXPECT_EQ(m_pSlave->CheckSyncWindow(), CL_SyncSlave::kWindowCounting);
      lAnswer = m_pSlave->CheckSyncWindow();
    });
    EXPECT_EQ(lAnswer, CL_SyncSlave::kWindowSynchronised);
  }
}

// Synchronised, the window is judged every 10000 telegrams: fewer than
// 1251 outliers keep it, 1251 lose it. Before the offset is fixed it is
// not judged at all.
TEST_F(SyncSlaveTest, WindowIsJudgedAgainEvery10000Telegrams) {
  Following();
  EXPECT_EQ(m_pSlave->CheckSyncWindow(), CL_SyncSlave::kWindowLost);
  m_pSlave->m_bDelayOffsetFixed = true;
  m_pSlave->m_bWindowSynchronised = true;
  for (const int lOutliers : {1250, 1251}) {
    SCOPED_TRACE(lOutliers);
    int lAnswer = 0;
    Run([&] {
      m_pSlave->SyncOutSyncWindowCnt = m_pSlave->SyncTimerCheckSyncWindow = 0;
      for (int i = 0; i < 10000; ++i) {
        m_pSlave->m_dwAverageDelay = i < lOutliers ? -500 : 250;
        m_pSlave->CheckSyncWindow();
      }
      lAnswer = m_pSlave->CheckSyncWindow();
    });
    EXPECT_EQ(lAnswer, lOutliers < 1251 ? CL_SyncSlave::kWindowSynchronised : CL_SyncSlave::kWindowLost);
  }
}

// ---- cycle trim -----------------------------------------------------------------

struct TrimCase {
  uint16_t uwCycleUs;
  int32_t lResidual;  // average delay - offset, µs
  int lCycles;        // with the residual before the trim
  uint32_t ulTrimmed;
};

// A residual on one side for 24 cycles at a master cycle of 1 ms (12 at
// 2 ms, 3 at 4 ms) makes one cycle 1 µs shorter (delay ahead) or longer
// (delay behind); the others keep the nominal reload. Residuals below the
// resolution change nothing.
TEST_F(SyncSlaveTest, TrimFollowsAResidualOnOneSideByOneMicrosecond) {
  const TrimCase cases[] = {
      {1000, 60, 24, 999000}, {1000, -60, 24, 1001000}, {2000, 60, 12, 1999000}, {4000, 75, 3, 3999000},
      {4000, -51, 3, 4001000},
  };
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.uwCycleUs) + " " + std::to_string(c.lResidual));
    Following(c.uwCycleUs);
    m_pSlave->m_bDelayOffsetFixed = true;
    m_pSlave->m_dwDelayOffset = 0;
    m_pSlave->m_dwAverageDelay = c.lResidual;
    s_reloads.clear();
    Run([&] {
      for (int i = 0; i < 2 * c.lCycles; ++i) m_pSlave->CompensateSercosClockDrift(true);
    });
    ASSERT_EQ(s_reloads.size(), static_cast<size_t>(2 * c.lCycles));
    const uint32_t ulNominal = c.uwCycleUs * 1000u;
    for (int i = 0; i < 2 * c.lCycles; ++i)
      EXPECT_EQ(s_reloads[i], i % c.lCycles == c.lCycles - 1 ? c.ulTrimmed : ulNominal) << i;
    EXPECT_EQ(m_pSlave->AvGradDrift, c.lResidual / 50);
  }
  // Within the resolution: nothing to trim.
  Following(1000);
  m_pSlave->m_dwAverageDelay = 49;
  s_reloads.clear();
  Run([&] {
    for (int i = 0; i < 100; ++i) m_pSlave->CompensateSercosClockDrift(true);
  });
  for (uint32_t ul : s_reloads) EXPECT_EQ(ul, 1000000u);
}

// Without a telegram to go by the reload is the nominal one; the shell's
// extra nanoseconds go on every reload.
TEST_F(SyncSlaveTest, ApplyClearGivesTheNominalReloadPlusTheExtraNanoseconds) {
  Following(1000);
  m_pSlave->m_dwAverageDelay = 400;
  Run([&] {
    for (int i = 0; i < 30; ++i) m_pSlave->CompensateSercosClockDrift(false);
    g_lSyncSlaveAddSercosCycleNS = 20;
    m_pSlave->CompensateSercosClockDrift(false);
    for (int i = 0; i < 24; ++i) m_pSlave->CompensateSercosClockDrift(true);
  });
  ASSERT_EQ(s_reloads.size(), 55u);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(s_reloads[i], 1000000u);
  EXPECT_EQ(s_reloads[30], 1000020u);
  EXPECT_EQ(s_reloads[31], 1000020u);
  EXPECT_EQ(s_reloads[54], 999020u);
}

// ---- group timer ---------------------------------------------------------------

// The smallest offset seen is kept and final after 1000 calls at 1 ms
// without a smaller one; then GlobalTimer1 is the local timer less it.
TEST_F(SyncSlaveTest, GroupTimerKeepsTheSmallestOffsetAndIsFinalAfterASecond) {
  Following();
  m_pSlave->m_ulClockRunning = 1;
  m_pSlave->m_bActive = 1;
  s_ms = 100000;
  m_pSlave->m_ulMasterDataTimestamp = 40000;
  Run([&] { m_pSlave->CalculateSync_Timer1Offset(); });
  EXPECT_EQ(m_pSlave->m_Sync_Timer1Offset, 60000);
  m_pSlave->m_ulMasterDataTimestamp = 40003;  // a faster telegram: smaller
  Run([&] { m_pSlave->CalculateSync_Timer1Offset(); });
  EXPECT_EQ(m_pSlave->m_Sync_Timer1Offset, 59997);
  Run([&] {
    for (int i = 0; i < 1000; ++i) {
      m_pSlave->m_ulMasterDataTimestamp = 40001;  // larger offsets
      m_pSlave->CalculateSync_Timer1Offset();
      ASSERT_EQ(m_pSlave->m_bTimerOffsetValid, 0) << i;
    }
    m_pSlave->CalculateSync_Timer1Offset();
  });
  EXPECT_EQ(m_pSlave->m_bTimerOffsetValid, 1);
  EXPECT_EQ(m_pSlave->m_Sync_Timer1Offset, 59997);
  s_ms = 100250;
  Run([&] { m_pSlave->CL_Sync::Cycle(); });
  EXPECT_EQ(m_pSlave->GlobalTimer1, 100250u - 59997u);
}

// A telegram that came in more than the receive window before the cycle
// start belongs to an earlier cycle: each cycle since makes the offset
// 1 ms smaller. The window is a third of what the cycle's work leaves,
// at least 300 µs.
TEST_F(SyncSlaveTest, GroupTimerCountsTheCyclesSinceTheTelegram) {
  CL_TimeDiff::SetClocksPerSeconds(1000000000ull);  // 1 ns a count
  const struct {
    uint32_t ulSinceUs;
    uint32_t ulWorkUs;
    int32_t lWindow;
    int32_t lOffset;
  } cases[] = {{250, 100, 300, 60000}, {2500, 100, 300, 59997}, {2500, 900, 300, 59997}, {1300, 0, 333, 59999}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ulSinceUs);
    Following();
    s_ms = 100000;
    m_pSlave->m_ulMasterDataTimestamp = 40000;
    s_workUs = c.ulWorkUs;
    m_pSlave->m_ulReceiveTsc = 1000;
    s_cycleStartTsc = 1000 + c.ulSinceUs * 1000u;
    m_pSlave->m_Sync_Timer1Offset = 0;
    Run([&] { m_pSlave->CalculateSync_Timer1Offset(); });
    EXPECT_EQ(m_pSlave->SyncRecWindowBeforeRtp, c.lWindow);
    EXPECT_EQ(m_pSlave->m_lTimeSinceSyncTelUS, static_cast<int32_t>(c.ulSinceUs));
    EXPECT_EQ(m_pSlave->m_Sync_Timer1Offset, c.lOffset);
  }
}

// ---- configuration -------------------------------------------------------------

// A master configuration the slave cannot follow ends in "Wrong config"
// and state 6; the whole configuration starts again after the diagnosis
// reset.
TEST_F(SyncSlaveTest, ConfigurationsTheSlaveCannotFollowAreWrongConfig) {
  const struct {
    const char* pcName;
    SyncDataMasterConfig st;
  } cases[] = {
      {"master cycle 2 ms at a 1 ms bus", MasterConfig(2, 2)},
      {"slave cycle 0", MasterConfig(1, 0)},
      {"group 0", MasterConfig(1, 1, 0)},
      {"group 256", MasterConfig(1, 1, 256)},
  };
  Started();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pcName);
    const uint8_t b = 1;
    ASSERT_EQ(Write(CL_SyncSlave::kParEnable, &b), 0);
    ASSERT_TRUE(AdvanceUntil([this] { return m_pSlave->m_eSubstate == CL_Sync::eMasterConfigState; }, 2000));
    Inject(Telegram(m_pSlave->GetSyncCommProt()->GetOwnEtherAdd(), kMasterMac, SYNC_MASTER_CONFIG_TEL_CODE, c.st));
    ASSERT_TRUE(AdvanceUntil([this] { return m_pSlave->State == SYNC_CLOCK_STATE_ERROR; }, 2000));
    EXPECT_TRUE(Reported(CL_SyncSlave::kBitConfig));
    EXPECT_EQ(LastDiag(), "Wrong config");
    EXPECT_TRUE(m_master.Take(SYNC_SLAVE_CONFIG_TEL_CODE).empty());
    host::runInTaskFn([this] { m_pSlave->ResetDiag(); });
    EXPECT_FALSE(Reported(CL_SyncSlave::kBitConfig));
    ASSERT_TRUE(AdvanceUntil([this] { return m_pSlave->m_eSubstate == CL_Sync::eMasterConfigState; }, 2000));
  }
}

// Enabled while the bus still runs up, the configuration waits for
// phase 4; a bus that does not get there within a minute ends it with
// "SercosPhase=" and the phase.
TEST_F(SyncSlaveTest, ConfigurationWaitsAMinuteForPhaseFour) {
  Started();
  for (const bool bReaches : {true, false}) {
    SCOPED_TRACE(bReaches);
    m_pSercos->m_lPhase = 2;
    const uint8_t b = 1;
    ASSERT_EQ(Write(CL_SyncSlave::kParEnable, &b), 0);
    ASSERT_TRUE(AdvanceUntil([this] { return m_pSlave->m_eSubstate == CL_Sync::eSercosPhaseState; }, 2000));
    s_ms += 59000;
    host::vclockAdvance(800);
    EXPECT_EQ(m_pSlave->m_eSubstate, CL_Sync::eSercosPhaseState);
    EXPECT_FALSE(Reported(CL_SyncSlave::kBitSercosPhase));
    if (bReaches) {
      m_pSercos->m_lPhase = 4;
      EXPECT_TRUE(AdvanceUntil([this] { return m_pSlave->m_eSubstate == CL_Sync::eMasterConfigState; }, 1000));
    } else {
      s_ms += 1000;
      EXPECT_TRUE(AdvanceUntil([this] { return m_pSlave->State == SYNC_CLOCK_STATE_ERROR; }, 1000));
      EXPECT_TRUE(Reported(CL_SyncSlave::kBitSercosPhase));
      EXPECT_EQ(LastDiag(), "SercosPhase=2");
    }
    const uint8_t bOff = 0;
    ASSERT_EQ(Write(CL_SyncSlave::kParEnable, &bOff), 0);
    ASSERT_TRUE(AdvanceUntil([this] { return m_pSlave->State == SYNC_CLOCK_STATE_IDLE; }, 1000));
  }
}

// Taken: the group joined, the master pinged and its address kept, the
// slave's configuration sent with its address text; the update rate is
// 100 until synchronised.
TEST_F(SyncSlaveTest, AcceptedConfigurationJoinsPingsAndAnswersWithTheSlaveConfig) {
  Configured(MasterConfig(1, 1, 3, 20));
  if (HasFatalFailure()) return;
  ASSERT_EQ(m_pSlave->m_eSubstate, CL_Sync::eEnableSyncState) << LastDiag() << " " << m_pSlave->m_psz_LocalIPAddress;
  EXPECT_EQ(m_pSlave->State, SYNC_CLOCK_STATE_CONFIG);
  EXPECT_STREQ(m_pSlave->MultiCastAddress, "224.100.3.0");
  EXPECT_STREQ(m_pSlave->MasterIPAddress, "192.168.10.2");
  EXPECT_EQ(m_pSlave->m_uwSlaveUpdateRate, 100);
  EXPECT_EQ(m_pSlave->m_uiMasterCycleErrorLimit, 20);
  EXPECT_EQ(m_pSlave->m_uiMasterCycleWarningLimit, 10);
  EXPECT_EQ(m_pSlave->m_udlMasterStationAdd, SyncEtherAddToNumber(kMasterMac));
  EXPECT_EQ(LastDiag(), "Conf slave");
  const auto v = m_master.Take(SYNC_SLAVE_CONFIG_TEL_CODE);
  ASSERT_EQ(v.size(), 1u);
  ASSERT_GE(v[0].size(), 28u + sizeof(SyncDataSlaveConfig));
  EXPECT_EQ(std::memcmp(v[0].data(), kMasterMac, 6), 0);
  SyncDataSlaveConfig st;
  std::memcpy(&st, &v[0][28], sizeof st);
  EXPECT_STREQ(st.acIPAdd, m_pSlave->m_psz_LocalIPAddress);
  EXPECT_STRNE(st.acIPAdd, CL_Sync::kPlaceholderIPAddress);
  EXPECT_EQ(st.uwDataID, 0);  // no subscriber
}

// With an enabled subscriber its data id goes with the slave's
// configuration.
TEST_F(SyncSlaveTest, SlaveConfigCarriesTheSubscribersDataId) {
  DataInDouble in;
  in.m_bEnable = 1;
  in.m_uwDataID = 7;
  g_pSyncDataIn = &in;
  Configured();
  if (HasFatalFailure()) return;
  const auto v = m_master.Take(SYNC_SLAVE_CONFIG_TEL_CODE);
  ASSERT_EQ(v.size(), 1u);
  SyncDataSlaveConfig st;
  std::memcpy(&st, &v[0][28], sizeof st);
  EXPECT_EQ(st.uwDataID, 7);
}

TEST_F(SyncSlaveTest, AMasterThatDoesNotAnswerThePingEndsTheConfiguration) {
  m_master.m_bAnswers = false;
  Configured();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(AdvanceUntil([this] { return m_pSlave->State == SYNC_CLOCK_STATE_ERROR; }, 5000));
  EXPECT_TRUE(Reported(CL_SyncSlave::kBitPing));
  EXPECT_EQ(LastDiag(), "Ping Master");
  EXPECT_TRUE(m_master.Take(SYNC_SLAVE_CONFIG_TEL_CODE).empty());
}

// A master configuration that arrives while the slave follows its master
// (here from another controller of the segment) changes nothing: the
// address, the cycle times, the group and the limits stay, and so does
// state 5. A configuration whose address text is no address is never
// taken.
TEST_F(SyncSlaveTest, ALaterMasterConfigChangesNothing) {
  Configured(MasterConfig(1, 1, 3, 20));
  if (HasFatalFailure()) return;
  m_pSlave->SetClockState(SYNC_CLOCK_STATE_RUNNING);
  const SyncDataMasterConfig stOther = MasterConfig(2, 4, 9, 50, "192.168.10.9");
  Inject(Telegram(m_pSlave->GetSyncCommProt()->GetOwnEtherAdd(), kOtherMac, SYNC_MASTER_CONFIG_TEL_CODE, stOther));
  ASSERT_TRUE(WaitUntil([this] { return m_pSlave->GetSyncCommProt()->GetRxQueue()->EmptyQueue(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_STREQ(m_pSlave->MasterIPAddress, "192.168.10.2");
  EXPECT_EQ(m_pSlave->m_ulMasterCycleTime, 1u);
  EXPECT_EQ(m_pSlave->m_ulSlaveCycleTime, 1u);
  EXPECT_EQ(m_pSlave->m_uwGroup, 3);
  EXPECT_EQ(m_pSlave->m_uiMasterCycleErrorLimit, 20);
  EXPECT_EQ(m_pSlave->State, SYNC_CLOCK_STATE_RUNNING);

  // Waiting for one, an unterminated or non-dotted address is dropped.
  m_pSlave->SetClockState(SYNC_CLOCK_STATE_CONFIG);
  m_pSlave->SetSubstate(CL_Sync::eMasterConfigState);
  m_pSlave->m_ulConfigReceived = 0;
  SyncDataMasterConfig stBad = MasterConfig();
  std::memset(stBad.acMasterIPAdd, '7', sizeof stBad.acMasterIPAdd);
  host::runInTaskFn([&] { m_pSlave->SetMasterConfig(&stBad); });
  EXPECT_FALSE(m_pSlave->ConfigReceived());
  stBad = MasterConfig(1, 1, 3, 20, "controller");
  host::runInTaskFn([&] { m_pSlave->SetMasterConfig(&stBad); });
  EXPECT_FALSE(m_pSlave->ConfigReceived());
  stBad = MasterConfig(0, 1);
  host::runInTaskFn([&] { m_pSlave->SetMasterConfig(&stBad); });
  EXPECT_FALSE(m_pSlave->ConfigReceived());
}

// ---- the clock and its supervision ------------------------------------------

// The master's first clock with control bit 0 starts the clock (state 2);
// then with the master's telegrams gone, 10 ms later the warning (bit 12,
// status bit 13), at 20 ms the error (bit 9, status bit 15) and state 6.
TEST_F(SyncSlaveTest, MissingMasterTelegramsWarnAtHalfTheLimitAndStopAtTheLimit) {
  Configured(MasterConfig(1, 1, 3, 20));
  if (HasFatalFailure()) return;
  Clock(100, 0);  // not yet started
  Cycle();
  EXPECT_EQ(m_pSlave->m_ulClockRunning, 0u);
  Clock(101, 1);
  Cycle();
  ASSERT_EQ(m_pSlave->m_ulClockRunning, 1u);
  EXPECT_EQ(m_pSlave->State, SYNC_CLOCK_STATE_SYNC_COMMANDED);
  for (uint16_t n = 102; n < 110; ++n) {
    ++s_ms;
    Clock(n, 1, n * 1000u);
    Cycle();
  }
  EXPECT_FALSE(Reported(CL_SyncSlave::kBitWarning));
  EXPECT_TRUE(m_master.Take(SYNC_CLOCK_SLAVE_TEL_CODE).empty());  // every 100 cycles, or on a change
  const int64_t llLast = s_ms;
  for (int i = 1; i <= 20; ++i) {
    s_ms = llLast + i;
    Cycle();
    if (i < 10) {
      EXPECT_FALSE(Reported(CL_SyncSlave::kBitWarning)) << i;
    } else if (i < 20) {
      EXPECT_TRUE(Reported(CL_SyncSlave::kBitWarning)) << i;
      EXPECT_NE(m_pSlave->m_uwStatusWord & 0x2000, 0) << i;
      EXPECT_FALSE(Reported(CL_SyncSlave::kBitSync)) << i;
      EXPECT_NE(m_pSlave->State, SYNC_CLOCK_STATE_ERROR) << i;
    }
  }
  EXPECT_TRUE(Reported(CL_SyncSlave::kBitSync));
  EXPECT_EQ(LastDiag(), "No Sync:20");
  // Each change of the status goes to the master in the next cycle, to
  // its own address.
  Cycle();
  const auto v = m_master.Take(SYNC_CLOCK_SLAVE_TEL_CODE);
  ASSERT_GE(v.size(), 2u);
  EXPECT_EQ(std::memcmp(v[0].data(), kMasterMac, 6), 0);
  EXPECT_EQ(v[0][32] | v[0][33] << 8, 0x2000);
  EXPECT_EQ(v[0][36], SYNC_CLOCK_STATE_SYNC_COMMANDED);
  EXPECT_NE((v.back()[32] | v.back()[33] << 8) & 0x8000, 0);
  EXPECT_EQ(m_pSlave->State, SYNC_CLOCK_STATE_ERROR);
  EXPECT_NE(m_pSlave->m_uwStatusWord & 0x8000, 0);
  EXPECT_EQ(m_pSlave->m_uwStatusWord & 7, 0);
  // A second later the application step stops the clock; the quality
  // drops to 0.
  m_pSlave->m_uwSyncQuality = 80;
  s_ms += 1001;
  EXPECT_TRUE(AdvanceUntil([this] { return m_pSlave->m_ulClockRunning == 0; }, 1000));
  EXPECT_EQ(m_pSlave->m_uwSyncQuality, 0);
}

// More than 1000 cycles without a telegram while the clock runs: the
// nominal reload, "Sync Err LCyc" and the error bit, once.
TEST_F(SyncSlaveTest, LostCyclesReloadTheNominalCycleOnce) {
  Following();
  m_pSlave->m_uiMasterCycleErrorLimit = 60000;
  m_pSlave->m_uiMasterCycleWarningLimit = 60000;
  Run([&] {
    for (int i = 0; i <= 1000; ++i) ASSERT_EQ(m_pSlave->SyncLostCycles(), 0) << i;
    s_reloads.clear();
    EXPECT_EQ(m_pSlave->SyncLostCycles(), -1);
    EXPECT_EQ(m_pSlave->SyncLostCycles(), -1);
  });
  ASSERT_EQ(s_reloads.size(), 1u);
  EXPECT_EQ(s_reloads[0], 1000000u);
  EXPECT_TRUE(Reported(CL_SyncSlave::kBitSync));
  EXPECT_EQ(LastDiag(), "Sync Err LCyc");
  EXPECT_EQ(m_pSlave->m_uwStatusWord & 0x8000, 0x8000);
}

// Synchronised, the slave follows the master's "data ready" only with an
// enabled subscriber that is ready, the group timer final and the
// residual within one step; then its "data enabled" once the subscriber
// waits for or takes data.
TEST_F(SyncSlaveTest, DataReadyAndDataEnableFollowTheMasterAndTheSubscriber) {
  DataInDouble in;
  Following();
  m_pSlave->m_bActive = 1;
  m_pSlave->SetClockState(SYNC_CLOCK_STATE_SYNCHRONISED);
  auto step = [this] { host::runInTaskFn([this] { m_pSlave->OnRun(nullptr, nullptr, nullptr); }); };
  // Each condition missing in turn: the slave stays in state 3.
  const struct {
    const char* pcName;
    bool bSubscriber;
    uint16_t uwControl;
    uint8_t bTimerValid;
  } waits[] = {{"no subscriber", false, 3, 1}, {"no data ready from the master", true, 1, 1},
               {"group timer not final", true, 3, 0}};
  for (const auto& w : waits) {
    SCOPED_TRACE(w.pcName);
    g_pSyncDataIn = w.bSubscriber ? &in : nullptr;
    in.m_bEnable = 1;
    in.m_uwStatusWord = 3;
    m_pSlave->SetSyncControl(w.uwControl);
    m_pSlave->m_bTimerOffsetValid = w.bTimerValid;
    step();
    EXPECT_EQ(m_pSlave->State, SYNC_CLOCK_STATE_SYNCHRONISED);
  }
  g_pSyncDataIn = &in;
  m_pSlave->SetSyncControl(3);
  m_pSlave->m_bTimerOffsetValid = 1;
  m_pSlave->m_dwAverageDelay = 20;  // within one step of the offset
  step();
  EXPECT_EQ(m_pSlave->State, SYNC_CLOCK_STATE_DATA_READY);
  EXPECT_EQ(LastDiag(), "Data Ready");
  EXPECT_NE(m_pSlave->m_uwStatusWord & 2, 0);
  step();  // the master has not commanded data enable yet
  EXPECT_EQ(m_pSlave->State, SYNC_CLOCK_STATE_DATA_READY);
  m_pSlave->SetSyncControl(7);
  in.m_lState = eSyncDataState_waitData;
  step();
  EXPECT_EQ(m_pSlave->State, SYNC_CLOCK_STATE_RUNNING);
  EXPECT_EQ(LastDiag(), "Data Enable");
  EXPECT_NE(m_pSlave->m_uwStatusWord & 4, 0);
}

// The shell's dump goes to the debug log; without a slave it says so.
TEST_F(SyncSlaveTest, ShellSwitchesSetTheSubmodulesLevel) {
  host::runInTaskFn([] {
    SyncSlaveDebugHighOn();
    EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(68, 13), 2);
    SyncSlaveDebugLowOn();
    EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(68, 13), 8);
    SyncCommProtDebugLowOn();
    EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(68, 14), 8);
    SyncCommProtDebugOff();
    EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(68, 14), 0);
    SyncSlaveDebugOff();
    EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(68, 13), 0);
    EXPECT_FALSE(CL_GlobalDebug::m_bGlobalDebug);
    EXPECT_EQ(ShowSyncSlave(), 0);
    EXPECT_FALSE(CL_GlobalDebug::m_bGlobalDebug);
  });
}

}  // namespace
