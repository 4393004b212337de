// The system functions over the controller's own objects: the NVRAM test
// hooks on a segment of three log entries in test memory with guard bytes
// behind it, the synchronisation user data over object doubles, the
// motion cycle's load and the shut-down of a test controller.
#include "SysBauCtrl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CmpOrimIecNeighbours.h"
#include "GlobalSeams.h"
#include "NvramController.h"
#include "NvramLog.h"
#include "NvramLogTestEnv.h"
#include "NvramSecureInt.h"
#include "NvramSegment.h"
#include "QuorvaneTestBoard.h"
#include "Rtp.h"
#include "SyncDataIn.h"
#include "SyncDataOut.h"
#include "SyncMaster.h"
#include "SyncSlave.h"
#include "SysBauObj.h"
#include "TimeDiff.h"
#include "kernelHost.h"
#include "taskLib.h"

namespace {

/* ---- NVRAM ---- */

constexpr int kEntries = 3;
constexpr int kLogBytes = 19 + kEntries * 93;
constexpr int kApplBytes = 40;
constexpr size_t kGuardBytes = 64;
constexpr size_t kReadRecord = 0;
constexpr size_t kWriteRecord = 9;

// The active segment of a controller: a log of three entries, the
// application area behind it and guard bytes behind the segment.
class NvramHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    m_vMem.assign(kLogBytes + kApplBytes + kGuardBytes, 0xEE);
    std::fill(m_vMem.begin(), m_vMem.begin() + kLogBytes, 0);
    m_pContr = std::make_unique<CL_NvramController>();
    m_pSeg = std::make_unique<CL_NvramSegment>(reinterpret_cast<char*>(m_vMem.data()), kLogBytes + kApplBytes, 1,
                                               0x4B010000);
    ASSERT_EQ(0, m_pSeg->SetNvramLogSize(kLogBytes));
    ASSERT_EQ(kEntries, Log().m_lMaxEntries);
    Log().Reset();
    for (int n = 1; n <= kEntries; n++) nvramtest::Add(Log(), n);
    m_pContr->m_pActualSegment = m_pSeg.get();
    ASSERT_EQ(1, NvramIsOK());
  }
  void TearDown() override {
    m_pContr->m_pActualSegment = nullptr;
    m_pContr.reset();
  }
  CL_NvramLog& Log() { return *m_pSeg->GetNvramLog(); }
  uint16_t Word(size_t ulOffset, int lWord) const {
    uint16_t uw = 0;
    memcpy(&uw, m_vMem.data() + ulOffset + 2 * lWord, sizeof uw);
    return uw;
  }
  std::vector<uint16_t> Record(size_t ulOffset) const {
    return {Word(ulOffset, 0), Word(ulOffset, 1), Word(ulOffset, 2), Word(ulOffset, 3)};
  }
  void SetRecord(size_t ulOffset, std::vector<uint16_t> v) {
    for (int i = 0; i < 4; i++) memcpy(m_vMem.data() + ulOffset + 2 * i, &v[static_cast<size_t>(i)], 2);
  }

  std::vector<unsigned char> m_vMem;
  std::unique_ptr<CL_NvramController> m_pContr;
  std::unique_ptr<CL_NvramSegment> m_pSeg;
};

}  // namespace

// Word 0 of each index record, sign-extended.
TEST_F(NvramHooks, TheIndexRecordsFirstWordsReadSignExtended) {
  const struct Case {
    uint16_t uw;
    int lRead;
  } cases[] = {{5, 5}, {0xFFFF, -1}, {0x8000, -32768}, {0x7FFF, 32767}};
  for (const Case& c : cases) {
    SetRecord(kReadRecord, {c.uw, c.uw, c.uw, c.uw});
    SetRecord(kWriteRecord, {static_cast<uint16_t>(c.uw - 1), 0, 0, 0});
    EXPECT_EQ(c.lRead, NvramGetFirst()) << c.uw;
    EXPECT_EQ(static_cast<int16_t>(c.uw - 1), NvramGetNext()) << c.uw;
  }
}

// Destroying a record breaks both of its pairs, so neither the check nor
// the repair accepts the log; the reset gives a sound, empty log.
TEST_F(NvramHooks, DestroyedIndexRecordsFailTheCheckUntilTheReset) {
  const struct Case {
    int (*pfnDestroy)();
    size_t ulRecord;
  } cases[] = {{&NvramDestroyFirst, kReadRecord}, {&NvramDestroyNext, kWriteRecord}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ulRecord);
    Log().Reset();
    CL_NvramSecureInt(m_vMem.data() + c.ulRecord).Set(2);
    ASSERT_EQ(1, NvramIsOK());
    const std::vector<unsigned char> vBefore = m_vMem;
    EXPECT_EQ(0, c.pfnDestroy());
    EXPECT_EQ((std::vector<uint16_t>{3, 2, 3, 2}), Record(c.ulRecord));
    for (size_t i = 0; i < m_vMem.size(); i++) {
      const bool bChanged = i == c.ulRecord || i == c.ulRecord + 4;
      if (!bChanged) {
        ASSERT_EQ(vBefore[i], m_vMem[i]) << "byte " << i;
      }
    }
    EXPECT_EQ(0, NvramIsOK());
    EXPECT_EQ(0, NvramRecover());
    EXPECT_EQ(0, NvramReset());
    EXPECT_EQ(1, NvramIsOK());
    EXPECT_EQ(0, NvramGetFirst());
    EXPECT_EQ(0, NvramGetNext());
    EXPECT_EQ(0, Log().GetNumberOfEntries());
  }
  // 16-bit arithmetic.
  SetRecord(kReadRecord, {0, 0xFFFF, 0, 0xFFFF});
  EXPECT_EQ(0, NvramDestroyFirst());
  EXPECT_EQ((std::vector<uint16_t>{0, 0xFFFF, 0, 0xFFFF}), Record(kReadRecord));
}

// A damaged pair with its guard naming the sound one is repaired.
TEST_F(NvramHooks, RecoverRepairsASecondPair) {
  SetRecord(kReadRecord, {0, 0, 7, 7});
  EXPECT_EQ(0, NvramIsOK());
  EXPECT_EQ(1, NvramRecover());
  EXPECT_EQ(1, NvramIsOK());
  EXPECT_EQ((std::vector<uint16_t>{0, 0, 0, 0}), Record(kReadRecord));
}

// The check word of entry n inverted: the log fails its check, a second
// time restores the entry.
TEST_F(NvramHooks, DestroyingAnEntryTwiceRestoresIt) {
  for (int n = 0; n < kEntries; n++) {
    SCOPED_TRACE(n);
    const size_t ulAt = 19 + static_cast<size_t>(n) * 93;
    const std::vector<unsigned char> vBefore = m_vMem;
    EXPECT_EQ(0, NvramDestroyEntry(n));
    EXPECT_EQ(static_cast<unsigned char>(~vBefore[ulAt]), m_vMem[ulAt]);
    EXPECT_EQ(static_cast<unsigned char>(~vBefore[ulAt + 1]), m_vMem[ulAt + 1]);
    EXPECT_EQ(0, NvramIsOK());
    EXPECT_EQ(0, NvramDestroyEntry(n));
    EXPECT_EQ(vBefore, m_vMem);
    EXPECT_EQ(1, NvramIsOK());
  }
}

// An entry the log does not have is refused; nothing is written, not
// into the application area behind the log nor past the segment.
TEST_F(NvramHooks, AnEntryOutsideTheLogIsRefused) {
  const std::vector<unsigned char> vBefore = m_vMem;
  for (int n : {kEntries, kEntries + 1, -1, INT_MIN, INT_MAX}) {
    EXPECT_EQ(-1, NvramDestroyEntry(n)) << n;
    EXPECT_EQ(vBefore, m_vMem) << n;
  }
  EXPECT_EQ(1, NvramIsOK());
}

// Without controller, or without active segment, nothing is touched and
// every hook answers 0.
TEST(NvramHooksWithout, EveryHookAnswersZero) {
  const std::vector<std::function<int()>> vHooks = {
      NvramIsOK,         NvramReset,         NvramRecover, NvramGetFirst, NvramGetNext, NvramDestroyFirst,
      NvramDestroyNext, [] { return NvramDestroyEntry(0); }};
  ASSERT_EQ(nullptr, g_pNvramController);
  for (size_t i = 0; i < vHooks.size(); i++) EXPECT_EQ(0, vHooks[i]()) << i;
  CL_NvramController contr;
  for (size_t i = 0; i < vHooks.size(); i++) EXPECT_EQ(0, vHooks[i]()) << i;
}

/* ---- controller synchronisation ---- */

namespace {

// What the last object was given.
struct UserDataCall {
  std::string sWho;
  void* pBuffer = nullptr;
  uint16_t usLength = 0;
};
UserDataCall& LastCall() {
  static UserDataCall c;
  return c;
}
int32_t Took(const char* pcWho, void* pBuffer, uint16_t usLength, int32_t lResult) {
  LastCall() = {pcWho, pBuffer, usLength};
  return lResult;
}

struct SlaveDouble final : CL_SyncSlaveHandOver {
  int32_t WriteSlaveUserData(void* p, uint16_t us) override { return Took("WriteSlave", p, us, 11); }
  int32_t ReadMasterUserData(void* p, uint16_t us) override { return Took("ReadMaster", p, us, 12); }
};
struct MasterDouble final : CL_SyncMaster {
  MasterDouble() : CL_SyncMaster(S_LogicalAddress{0x806D, 0, 0}) {}
  int32_t WriteMasterUserData(void* p, uint16_t us) override { return Took("WriteMaster", p, us, 13); }
};
struct DataInDouble final : CL_SyncDataIn {
  int32_t ReadDataInUserData(void* p, uint16_t us) override { return Took("ReadDataIn", p, us, 14); }
};

class SyncUserData : public ::testing::Test {
 protected:
  // The master is a real object: made and deleted in a task.
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    host::runInTaskFn([this] { m_pMaster = std::make_unique<MasterDouble>(); });
  }
  void TearDown() override {
    host::runInTaskFn([this] { m_pMaster.reset(); });
    g_pSyncSlave = nullptr;
    g_pSyncMaster = nullptr;
    g_pSyncDataIn = nullptr;
    g_pSyncDataOut = nullptr;
    GlobalSeamsClearOwner("CL_SysBauCtrlNeighbours");
  }
  // Provides or withdraws every object.
  void Provide(bool b) {
    using C = CL_SysBauCtrlNeighbours;
    g_pSyncSlave = b ? &m_slave : nullptr;
    g_pSyncMaster = b ? m_pMaster.get() : nullptr;
    g_pSyncDataIn = b ? &m_in : nullptr;
    g_pSyncDataOut = b ? &m_out : nullptr;
    C::m_pfnSyncReadSlaveUserData = nullptr;
    C::m_pfnWriteDataOutUserData = nullptr;
    if (!b) return;
    C::m_pfnSyncReadSlaveUserData = [](S_LogicalAddress st, void* p, uint16_t us) {
      return Took(("ReadSlave " + std::to_string(st.ulModuleType) + "/" + std::to_string(st.ulInstance)).c_str(), p,
                  us, 10);
    };
    C::m_pfnWriteDataOutUserData = [](CL_SyncDataOut* pOut, void* p, uint16_t us) {
      return pOut == g_pSyncDataOut ? Took("WriteDataOut", p, us, 15) : -77;
    };
  }
  SlaveDouble m_slave;
  std::unique_ptr<MasterDouble> m_pMaster;
  DataInDouble m_in;
  CL_SyncDataOut m_out;
};

}  // namespace

// Each function reaches its own object with the program's buffer and
// length and gives its result; without the object -1 and nothing called.
TEST_F(SyncUserData, EachFunctionReachesItsObject) {
  using N = CL_CmpOrimIecNeighbours;
  const struct Case {
    const char* pcWho;
    std::function<int32_t(void*, uint16_t)> fn;
    int32_t lResult;
  } cases[] = {
      {"ReadSlave 32879/3", [](void* p, uint16_t us) { return N::m_pfnSyncReadSlaveUserData({0x806F, 3, 0}, p, us); },
       10},
      {"WriteSlave", N::m_pfnSyncWriteSlaveUserData, 11},
      {"ReadMaster", N::m_pfnSyncReadMasterUserData, 12},
      {"WriteMaster", N::m_pfnSyncWriteMasterUserData, 13},
      {"ReadDataIn", N::m_pfnSyncReadDataInUserData, 14},
      {"WriteDataOut", N::m_pfnSyncWriteDataOutUserData, 15},
  };
  char acBuffer[16] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcWho);
    Provide(false);
    LastCall() = {};
    EXPECT_EQ(-1, c.fn(acBuffer, 16));
    EXPECT_EQ("", LastCall().sWho);
    Provide(true);
    EXPECT_EQ(c.lResult, c.fn(acBuffer + 2, 0xFFFF));
    EXPECT_EQ(c.pcWho, LastCall().sWho);
    EXPECT_EQ(acBuffer + 2, LastCall().pBuffer);
    EXPECT_EQ(0xFFFF, LastCall().usLength);
  }
  // The data output's write needs the output itself.
  g_pSyncDataOut = nullptr;
  EXPECT_EQ(-1, SyncWriteDataOutUserDataIec(acBuffer, 4));
}

/* ---- motion cycle load and shut-down ---- */

// Clocks of the last cycle at 10 ns each, in whole microseconds; 0
// without the cycle.
TEST(SysBauRtpLoad, TheLastCyclesClocksInMicroseconds) {
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
  ASSERT_EQ(nullptr, g_pRtp);
  EXPECT_EQ(0, GetRtpLoad());
  CL_Rtp* p = nullptr;
  host::runInTaskFn([&] { p = new CL_Rtp(); });
  const uint64_t udlFactor = CL_TimeDiff::m_udlTimeNsPerClockInt;
  CL_TimeDiff::m_udlTimeNsPerClockInt = 10ull << 16;
  const struct Case {
    uint32_t ulClocks;
    int lUs;
  } cases[] = {{100000, 1000}, {100099, 1000}, {99, 0}, {0, 0}, {0xFFFFFFFFu, 42949672}};
  for (const Case& c : cases) {
    p->m_ulClockDiff = c.ulClocks;
    EXPECT_EQ(c.lUs, GetRtpLoad()) << c.ulClocks;
    EXPECT_EQ(c.lUs, CL_CmpOrimIecNeighbours::m_pfnGetRtpLoad()) << c.ulClocks;
  }
  CL_TimeDiff::m_udlTimeNsPerClockInt = udlFactor;
  host::runInTaskFn([&] { delete p; });
  EXPECT_EQ(0, GetRtpLoad());
}

// The controller's shut-down runs once; a shut-down that cannot happen
// does not read as done. The shut-down waits on the system clock, so it
// runs in a task of its own while this one moves the virtual clock.
TEST(SysBauShutdown, TheControllerShutsDownOnceAndNoneIsRefused) {
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
  ASSERT_EQ(nullptr, g_pQuorvane);
  EXPECT_EQ(-1, SysShutdownIec());
  quorvanetest::TestBoard* q = nullptr;
  host::runInTaskFn([&] { q = new quorvanetest::TestBoard(false); });
  ASSERT_EQ(q, g_pQuorvane);
  const auto pfnSwitchOff = CL_QuorvaneNeighbours::m_pfnShutdownM410610;
  static int s_lSwitchedOff;
  s_lSwitchedOff = 0;
  CL_QuorvaneNeighbours::m_pfnShutdownM410610 = [] {
    ++s_lSwitchedOff;
    return true;
  };
  static std::atomic<int> s_lResult;
  s_lResult = 99;
  host::runInTaskFn([] {
    taskSpawn("tShutDown", 120, VX_FP_TASK, 64 * 1024, reinterpret_cast<FUNCPTR>(+[] {
                s_lResult = CL_CmpOrimIecNeighbours::m_pfnSysShutdown();
                return 0;
              }),
              0);
    while (s_lResult == 99) host::vclockAdvance(1);
  });
  EXPECT_EQ(0, s_lResult);
  EXPECT_EQ(1, s_lSwitchedOff);
  CL_QuorvaneNeighbours::m_pfnShutdownM410610 = pfnSwitchOff;
  host::runInTaskFn([&] { delete q; });
}
