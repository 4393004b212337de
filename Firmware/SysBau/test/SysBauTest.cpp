// The system functions on the host layer, with taskDelay and
// connectWithTimeout doubled where the test must see their arguments.
#include "SysBau.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "CmpOrimIecNeighbours.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Quorvane.h"
#include "QuorvaneTestBoard.h"
#include "card.h"
#include "iosLib.h"
#include "kernelHost.h"
#include "loadLib.h"
#include "remLib.h"
#include "semLib.h"
#include "symLib.h"
#include "sysLib.h"
#include "taskLib.h"

// The test module calls back into the image that loads it.
extern "C" int ModuleTestHostValue(void) { return 41; }

// A function of the image with ten arguments, found by name.
extern "C" int SysBauTestTenArgs(int a0, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9) {
  const int a[] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9};
  int lSum = 0;
  for (int i = 0; i < 10; ++i) lSum = lSum * 3 + a[i];
  return lSum;
}
extern "C" {
int SysBauTestData = 5;
}

namespace fs = std::filesystem;

namespace {

std::vector<int>& Delays() {
  static std::vector<int> v;
  return v;
}

int RecordDelay(int lTicks) {
  Delays().push_back(lTicks);
  return 0;
}

class SysBauWait : public ::testing::Test {
 protected:
  void SetUp() override {
    Delays().clear();
    CL_SysBauNeighbours::m_pfnTaskDelay = &RecordDelay;
    m_lRate = sysClkRateGet();
  }
  void TearDown() override {
    GlobalSeamsClearOwner("CL_SysBauNeighbours");
    sysClkRateSet(m_lRate);
  }
  int m_lRate = 0;
};

TEST_F(SysBauWait, SplitsTheWaitIntoTicksAtTheSystemRate) {
  ASSERT_EQ(g_pQuorvane, nullptr);
  ASSERT_EQ(sysClkRateSet(4000), OK);
  const struct {
    float fMs;
    std::vector<int> delays;
  } cases[] = {
      {-5.0f, {0}},
      {0.1f, {0}},
      {10.0f, {40}},
      {5000000.0f, {10000000, 10000000}},
      {std::numeric_limits<float>::quiet_NaN(), {0}},
      {-std::numeric_limits<float>::infinity(), {0}},
  };
  for (const auto& c : cases) {
    Delays().clear();
    EXPECT_EQ(WaitTimeIec(c.fMs), 0) << c.fMs;
    EXPECT_EQ(Delays(), c.delays) << c.fMs;
  }
}

TEST_F(SysBauWait, TheControllersRateWinsOverTheSystemClocks) {
  ASSERT_EQ(sysClkRateSet(1000), OK);
  quorvanetest::TestBoard board(false);
  ASSERT_EQ(g_pQuorvane, &board);
  ASSERT_EQ(board.GetSysClkRate(), 1000);
  ASSERT_EQ(sysClkRateSet(4000), OK);
  EXPECT_EQ(WaitTimeIec(10.0f), 0);
  EXPECT_EQ(Delays(), std::vector<int>{10});
}

TEST(SysBau, ByteCopyRefusesCountsOutsideTheDestination) {
  const char acSrc[16] = "0123456789abcde";
  const struct {
    int lSize;
    int lCount;
    int lResult;
  } cases[] = {{8, 8, 0}, {8, 9, -1}, {8, -1, -1}, {8, INT32_MIN, -1}, {-1, -5, -1}, {8, 0, 0}};
  for (const auto& c : cases) {
    char acDest[16];
    std::memset(acDest, '#', sizeof acDest);
    EXPECT_EQ(ByteCopyIec(acDest, c.lSize, acSrc, c.lCount), c.lResult) << c.lSize << " " << c.lCount;
    const int lCopied = c.lResult == 0 ? c.lCount : 0;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(acDest[i], i < lCopied ? acSrc[i] : '#') << c.lCount << " " << i;
  }
}

TEST(SysBau, TestAndSetSetsTheByteAndSaysWhetherItWasFree) {
  host::runInTaskFn([] {
    const struct {
      uint8_t byBefore;
      int lResult;
    } cases[] = {{0, 1}, {1, 0}, {2, 1}, {0xFF, 1}};
    for (const auto& c : cases) {
      uint8_t by = c.byBefore;
      EXPECT_EQ(TestAndSetIec(&by), c.lResult) << int(c.byBefore);
      EXPECT_EQ(by, 1) << int(c.byBefore);
    }
    // Pre-emption is unlocked again.
    EXPECT_EQ(taskTcb(0)->lockCnt, 0);
  });
}

TEST(SysBau, TaskNamesAndPriorities) {
  host::runInTaskFn([] {
    EXPECT_EQ(SysTaskNameToId(""), taskIdSelf());
    EXPECT_EQ(SysTaskNameToId("nope"), -1);
    EXPECT_EQ(SysTaskPrioritySet("nope", 10), -99);
    EXPECT_EQ(SysTaskPrioritySet("", 120), 0);
    int lPriority = 0;
    taskPriorityGet(0, &lPriority);
    EXPECT_EQ(lPriority, 120);
    EXPECT_EQ(SysTaskNameToId(taskName(0)), taskIdSelf());
    // A negative stack size never reaches the stack allocation.
    EXPECT_EQ(SysTaskSpawn("tNeg", 100, 0, -16, reinterpret_cast<void*>(&SysBauTestTenArgs), 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 0),
              -1);
    EXPECT_EQ(SysTaskNameToId("tNeg"), -1);
  });
}

TEST(SysBau, StubsAnswerTheirFixedValues) {
  EXPECT_EQ(SemTake(1, 2), 0);
  EXPECT_EQ(SemGive(1), 0);
  EXPECT_EQ(SemFlush(1), 0);
  EXPECT_EQ(FastTaskTimeoutIec(), -80);
}

SEM_ID s_semGo;
SEM_ID s_semDone;
int s_lOtherCw = -1;

int ReadControlWordWhenTold() {
  semTake(s_semGo, WAIT_FOREVER);
  s_lOtherCw = GetFpuCw();
  semGive(s_semDone);
  return 0;
}

TEST(SysBau, TheControlWordBelongsToTheTaskThatSetIt) {
  s_semGo = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  s_semDone = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  host::runInTaskFn([] {
    EXPECT_EQ(GetFpuCw(), 0x037F);
    // Another task, running while this one changes its control word.
    ASSERT_NE(taskSpawn("tCw", 90, VX_FP_TASK, 64 * 1024, reinterpret_cast<FUNCPTR>(&ReadControlWordWhenTold)),
              TASK_ID_ERROR);
    EXPECT_EQ(SetFpuCw(0x027F), 0x027F);
    EXPECT_EQ(GetFpuCw(), 0x027F);
    semGive(s_semGo);
    semTake(s_semDone, WAIT_FOREVER);
    EXPECT_EQ(s_lOtherCw, 0x037F);
    EXPECT_EQ(GetFpuCw(), 0x027F);
    EXPECT_EQ(SetFpuCw(0x1037F), 0x037F);  // the low 16 bits only
  });
  semDelete(s_semGo);
  semDelete(s_semDone);
}

TEST(SysBau, SimulatedControlRegisterZeroStartsAsBootedAndKeepsWrites) {
  EXPECT_EQ(static_cast<uint32_t>(GetCpuCr0()), 0x80050033u);
  EXPECT_NE(GetCpuCr0() & 0x20, 0);
  EXPECT_EQ(SetCpuCr0(0x80050013), 0x80050013);
  EXPECT_EQ(static_cast<uint32_t>(GetCpuCr0()), 0x80050013u);
  SetCpuCr0(static_cast<int>(0x80050033u));
}

TEST(SysBau, CpuIdIsTheProcessorSignatureAndFillsTheControllerSeam) {
  const int lId = GetCPUIDIec();
  EXPECT_NE(lId, 0);
  ASSERT_NE(CL_QuorvaneNeighbours::m_pfnGetCPUIDIec, nullptr);
  EXPECT_EQ(CL_QuorvaneNeighbours::m_pfnGetCPUIDIec(), static_cast<uint32_t>(lId));
  testing::internal::CaptureStdout();
  CpuId();
  char ac[32];
  snprintf(ac, sizeof ac, " CPUID 0x%x\n", static_cast<unsigned>(lId));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), ac);
}

TEST(SysBau, EveryOwnIecSeamIsLinked) {
  using N = CL_CmpOrimIecNeighbours;
  const bool linked[] = {
      N::m_pfnSysTaskSpawn != nullptr,     N::m_pfnSysTaskDelete != nullptr,  N::m_pfnSysTaskNameToId != nullptr,
      N::m_pfnSysTaskPrioritySet != nullptr, N::m_pfnSysTaskLock != nullptr, N::m_pfnSysTaskUnlock != nullptr,
      N::m_pfnIntLock != nullptr,          N::m_pfnIntUnlock != nullptr,      N::m_pfnSemTake != nullptr,
      N::m_pfnSemGive != nullptr,          N::m_pfnSemFlush != nullptr,       N::m_pfnGetCpuCr0 != nullptr,
      N::m_pfnSetCpuCr0 != nullptr,        N::m_pfnGetFpuCw != nullptr,       N::m_pfnSetFpuCw != nullptr,
      N::m_pfnGetFpuSw != nullptr,         N::m_pfnByteCopy != nullptr,       N::m_pfnSysModuleLoad != nullptr,
      N::m_pfnSysModuleUnload != nullptr,  N::m_pfnFastTaskTimeout != nullptr, N::m_pfnWaitTime != nullptr,
      N::m_pfnTestAndSet != nullptr,       N::m_pfnGetCPUID != nullptr,       N::m_pfnGetTSC != nullptr,
      N::m_pfnGetNsPerCPUClockCycle != nullptr, N::m_pfnSysSymFindByName != nullptr,
      N::m_pfnSysCallFuncByName != nullptr, N::m_pfnSysStartFunc != nullptr, N::m_pfnRemoteUserIdSet != nullptr,
      N::m_pfnRemoteDeviceCreate != nullptr};
  for (size_t i = 0; i < sizeof linked; ++i) EXPECT_TRUE(linked[i]) << i;
  // The 16-bit rows see the register through their adapters.
  EXPECT_EQ(N::m_pfnGetFpuCw(), GetFpuCw());
  EXPECT_EQ(N::m_pfnWaitTime, &WaitTimeIec);
}

/* ---- symbols and calls by name ---- */

TEST(SysBauSymbols, OneLeadingUnderscoreIsSkipped) {
  const int lPlain = SysSymFindByNameIec("taskSpawn");
  EXPECT_NE(lPlain, -1);
  EXPECT_EQ(SysSymFindByNameIec("_taskSpawn"), lPlain);
  char* pValue = nullptr;
  ASSERT_EQ(symFindByName(sysSymTbl, "taskSpawn", &pValue, nullptr), OK);
  EXPECT_EQ(static_cast<uint32_t>(lPlain), reinterpret_cast<uintptr_t>(pValue));

  // "__x" is looked up as "_x".
  ASSERT_EQ(symAdd(sysSymTbl, "_sysBauUnderscored", reinterpret_cast<char*>(0x1234), SYM_GLOBAL | SYM_DATA, 0), OK);
  EXPECT_EQ(SysSymFindByNameIec("__sysBauUnderscored"), 0x1234);
  EXPECT_EQ(SysSymFindByNameIec("_sysBauUnderscored"), -1);
  symRemove(sysSymTbl, "_sysBauUnderscored", SYM_GLOBAL | SYM_DATA);

  EXPECT_EQ(SysSymFindByNameIec("noSuchSymbolAnywhere"), -1);
  EXPECT_EQ(SysSymFindByNameIec(""), -1);
  EXPECT_EQ(SysSymFindByNameIec(nullptr), -1);
}

TEST(SysBauSymbols, TheDebugLogNamesTheNameLookedUp) {
  CL_GlobalDebug::m_bGlobalDebug = true;
  CL_GlobalDebug::SetModuleLevel(93, 2, 8);
  testing::internal::CaptureStdout();
  SysSymFindByNameIec("__sysBauLogged");
  const std::string out = testing::internal::GetCapturedStdout();
  CL_GlobalDebug::SetModuleLevel(93, 2, 0);
  CL_GlobalDebug::m_bGlobalDebug = false;
  EXPECT_NE(out.find("pszName= _sysBauLogged\n"), std::string::npos) << out;
  testing::internal::CaptureStdout();
  SysSymFindByNameIec("__sysBauLogged");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(SysBauSymbols, AnAddressAboveFourGigabytesIsNeverCut) {
  char* pHigh = reinterpret_cast<char*>(uintptr_t{0x7F0012345678});
  ASSERT_EQ(symAdd(sysSymTbl, "sysBauHigh", pHigh, SYM_GLOBAL | SYM_TEXT, 0), OK);
  EXPECT_EQ(SysSymFindByNameIec("sysBauHigh"), -1);
  symRemove(sysSymTbl, "sysBauHigh", SYM_GLOBAL | SYM_TEXT);
}

TEST(SysBauSymbols, CallByNameTakesTheNameUnchangedAndPassesTenArguments) {
  int32_t lResult = -7;
  EXPECT_EQ(SysCallFuncByNameIec("_taskSpawn", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, &lResult), -1);
  EXPECT_EQ(lResult, -7);
  EXPECT_EQ(SysCallFuncByNameIec("SysBauTestTenArgs", 1, 2, 3, 4, 5, 6, 7, 8, 9, -10, &lResult), 0);
  EXPECT_EQ(lResult, SysBauTestTenArgs(1, 2, 3, 4, 5, 6, 7, 8, 9, -10));
  EXPECT_EQ(SysCallFuncByNameIec("SysBauTestTenArgs", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, nullptr), 0);
  // Data is not called.
  EXPECT_EQ(SysCallFuncByNameIec("SysBauTestData", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, &lResult), -1);

  // A 300-character name is looked up by its first 256.
  std::string name(256, 'f');
  name.replace(0, 17, "SysBauTestTenArgs");
  ASSERT_EQ(symAdd(sysSymTbl, name.c_str(), reinterpret_cast<char*>(&SysBauTestTenArgs), SYM_GLOBAL | SYM_TEXT, 0),
            OK);
  const std::string longName = name + std::string(44, 'x');
  lResult = 0;
  EXPECT_EQ(SysCallFuncByNameIec(longName.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, &lResult), 0);
  EXPECT_EQ(lResult, 1);
  symRemove(sysSymTbl, name.c_str(), SYM_GLOBAL | SYM_TEXT);
}

TEST(SysBauSymbols, StartFuncCallsOnlyTheStartOfANamedFunction) {
  void* pFn = reinterpret_cast<void*>(&SysBauTestTenArgs);
  EXPECT_EQ(SysStartFuncIEC(pFn, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10), SysBauTestTenArgs(1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
  const struct {
    void* p;
    const char* pcWhat;
  } refused[] = {
      {nullptr, "null"},
      {static_cast<char*>(pFn) + 1, "inside a function"},
      {&SysBauTestData, "data"},
      {reinterpret_cast<void*>(uintptr_t{0x7F0012345678}), "above 4 GiB"},
      {reinterpret_cast<void*>(uintptr_t{0x10}), "no mapping"},
  };
  for (const auto& r : refused) EXPECT_EQ(SysStartFuncIEC(r.p, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), -1) << r.pcWhat;
}

/* ---- files, modules, remote access ---- */

class SysBauCard : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/sysbauXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    fs::create_directories(m_dir + "/QSystem");
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
  }
  void TearDown() override { fs::remove_all(m_dir); }
  std::string read(const std::string& name) {
    std::ifstream f(m_dir + "/" + name);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::string m_dir;
};

TEST_F(SysBauCard, FilesOpenWithTheBoardsFlags) {
  int fd = VxWorksOpen("ide0:/SYSFILE.TXT", 0x202, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(VxWorksWrite(fd, "abc", 3), 3);
  EXPECT_EQ(VxWorksClose(fd), 0);
  EXPECT_EQ(read("SYSFILE.TXT"), "abc");

  // Append; exclusive creation of an existing file fails; truncate.
  fd = VxWorksOpen("ide0:/SYSFILE.TXT", 0x1 | 0x8, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(VxWorksWrite(fd, "de", 2), 2);
  VxWorksClose(fd);
  EXPECT_EQ(read("SYSFILE.TXT"), "abcde");
  EXPECT_EQ(VxWorksOpen("ide0:/SYSFILE.TXT", 0x1 | 0x200 | 0x800, 0), -1);
  fd = VxWorksOpen("ide0:/SYSFILE.TXT", 0x2 | 0x400, 0);
  ASSERT_GE(fd, 0);
  char ac[8] = {};
  EXPECT_EQ(VxWorksRead(fd, ac, sizeof ac), 0);
  EXPECT_EQ(VxWorksRead(fd, ac, -1), -1);
  EXPECT_EQ(VxWorksWrite(fd, "x", -1), -1);
  VxWorksClose(fd);

  // Access mode 3 and unknown bits are refused before anything opens.
  for (int lFlags : {0x3, 0x40, 0x100 | 0x2, 0x1000 | 0x200 | 0x1, static_cast<int>(0x80000000u)})
    EXPECT_EQ(VxWorksOpen("ide0:/NEW.TXT", lFlags, 0), -1) << std::hex << lFlags;
  EXPECT_FALSE(fs::exists(m_dir + "/NEW.TXT"));
  // No path leaves the card.
  EXPECT_EQ(VxWorksOpen("ide0:/../escape.txt", 0x202, 0), -1);
  EXPECT_FALSE(fs::exists(fs::path(m_dir).parent_path() / "escape.txt"));
}

// The calls reach only descriptors opened through them: a number the
// firmware holds (a card file of its own, a socket) is refused with the
// bad-descriptor error and left as it was; one closed is refused after.
TEST_F(SysBauCard, OnlyTheDescriptorsItOpenedAreReached) {
  const int lOwn = vx::open("ide0:/OWN.BIN", O_RDWR | O_CREAT, 0644);
  ASSERT_GE(lOwn, 0);
  ASSERT_EQ(vx::write(lOwn, "kept", 4), 4);
  const int lSocket = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(lSocket, 0);
  char ac[8] = {};
  const struct {
    const char* pcCall;
    int (*call)(int lFd, char* pc);
  } cases[] = {
      {"VxWorksWrite", [](int lFd, char*) { return VxWorksWrite(lFd, "lost", 4); }},
      {"VxWorksRead", [](int lFd, char* pc) { return VxWorksRead(lFd, pc, 4); }},
      {"VxWorksIoctl", [](int lFd, char*) { return VxWorksIoctl(lFd, FIOTRUNC, 0); }},
      {"VxWorksClose", [](int lFd, char*) { return VxWorksClose(lFd); }},
      {"NetSend", [](int lFd, char*) { return NetSend(lFd, "lost", 4, 0); }},
      {"NetShutdown", [](int lFd, char*) { return NetShutdown(lFd, 2); }},
      {"NetClose", [](int lFd, char*) { return NetClose(lFd); }},
  };
  for (const auto& c : cases) {
    for (int lFd : {lOwn, lSocket, 999}) {
      errno = 0;
      EXPECT_EQ(c.call(lFd, ac), -1) << c.pcCall << " " << lFd;
      EXPECT_EQ(errno, EBADF) << c.pcCall << " " << lFd;
    }
  }
  EXPECT_EQ(read("OWN.BIN"), "kept");
  EXPECT_EQ(vx::write(lOwn, "!", 1), 1);
  EXPECT_EQ(vx::close(lOwn), 0);
  int lType = 0;
  socklen_t len = sizeof lType;
  EXPECT_EQ(::getsockopt(lSocket, SOL_SOCKET, SO_TYPE, &lType, &len), 0) << "the socket stays open";
  ::close(lSocket);
  // Its own descriptor, closed, is no longer its own.
  const int lFd = VxWorksOpen("ide0:/MINE.TXT", 0x202, 0);
  ASSERT_GE(lFd, 0);
  EXPECT_EQ(VxWorksClose(lFd), 0);
  EXPECT_EQ(VxWorksWrite(lFd, "x", 1), -1);
  EXPECT_EQ(VxWorksClose(lFd), -1);
}

// Closing an owner's descriptors closes all of them and nothing else; a
// close while a call of the owner's still uses one waits for that call.
TEST_F(SysBauCard, AnOwnersDescriptorsCloseWithIt) {
  const IOS_OWNER kApp = 0x1234;
  const int lA = iosOwnerOpen(kApp, "ide0:/A.TXT", O_RDWR | O_CREAT, 0);
  const int lB = iosOwnerOpen(kApp, "ide0:/B.TXT", O_RDWR | O_CREAT, 0);
  const int lOther = iosOwnerOpen(0x5678, "ide0:/C.TXT", O_RDWR | O_CREAT, 0);
  ASSERT_GE(lA, 0);
  ASSERT_GE(lB, 0);
  ASSERT_GE(lOther, 0);
  {
    IosOwnerHold hold(kApp, lA);
    ASSERT_TRUE(hold);
    EXPECT_FALSE(IosOwnerHold(0x5678, lA));
    EXPECT_EQ(iosOwnerCloseAll(kApp), 2);
    // The held one is still open until its call ends, but no longer the owner's.
    EXPECT_EQ(vx::write(lA, "a", 1), 1);
    EXPECT_FALSE(IosOwnerHold(kApp, lA));
  }
  EXPECT_EQ(vx::write(lA, "a", 1), -1);
  EXPECT_FALSE(IosOwnerHold(kApp, lB));
  EXPECT_TRUE(IosOwnerHold(0x5678, lOther));
  EXPECT_EQ(iosOwnerClose(0x5678, lOther), 0);
}

TEST_F(SysBauCard, ModulesLoadFromTheCardAndUnload) {
  fs::copy_file(TALO4_TEST_MODULE, m_dir + "/QSystem/OptModule.o");
  std::ofstream(m_dir + "/QSystem/NotAModule.o") << "not an object";
  // The shell finds them beside the module component's plain names.
  char* pLoad = nullptr;
  ASSERT_EQ(symFindByName(sysSymTbl, "SysBau::SysModuleLoad", &pLoad, nullptr), OK);
  EXPECT_EQ(pLoad, reinterpret_cast<char*>(&SysBau::SysModuleLoad));
  const int lId = SysBau::SysModuleLoad(1, 0, "ide0:/QSystem/OptModule.o");
  ASSERT_NE(lId, 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(moduleFindByName("OptModule.o")), static_cast<uint32_t>(lId));
  // Its symbols lie above 4 GiB: found, but no cut address is given.
  char* pValue = nullptr;
  ASSERT_EQ(symFindByName(sysSymTbl, "OptModuleFunc", &pValue, nullptr), OK);
  if (reinterpret_cast<uintptr_t>(pValue) > 0xFFFFFFFFu) { EXPECT_EQ(SysSymFindByNameIec("OptModuleFunc"), -1); }
  EXPECT_EQ(SysBau::SysModuleUnload("OptModule.o", 0), OK);
  EXPECT_NE(symFindByName(sysSymTbl, "OptModuleFunc", nullptr, nullptr), OK);

  EXPECT_EQ(SysBau::SysModuleLoad(0, 1, "ide0:/QSystem/NotAModule.o"), 0);
  EXPECT_EQ(SysBau::SysModuleLoad(0, 1, "ide0:/QSystem/Missing.o"), 0);
  EXPECT_EQ(SysBau::SysModuleLoad(7, 1, "ide0:/QSystem/OptModule.o"), 0);  // no such symbol mode
  EXPECT_EQ(SysBau::SysModuleUnload("Missing.o", 0), ERROR);
}

TEST(SysBauRemote, TheIdentityIsKeptAndNoRemoteDeviceIsMade) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(RemoteUserIdSetIec("user", "s3cr3t-pw"), OK);
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("s3cr3t-pw"), std::string::npos);
  char acUser[MAX_IDENTITY_LEN + 1], acPw[MAX_IDENTITY_LEN + 1];
  remCurIdGet(acUser, acPw);
  EXPECT_STREQ(acUser, "user");
  EXPECT_STREQ(acPw, "s3cr3t-pw");
  const std::string tooLong(MAX_IDENTITY_LEN + 1, 'p');
  EXPECT_EQ(RemoteUserIdSetIec("other", tooLong.c_str()), ERROR);
  remCurIdGet(acUser, acPw);
  EXPECT_STREQ(acUser, "user");  // kept as it was
  EXPECT_EQ(RemoteDeviceCreateIec("host:", "10.0.0.1"), ERROR);
}

/* ---- sockets ---- */

struct ConnectCall {
  int lSocket = -1;
  std::vector<unsigned char> addr;
  timeval time{};
};
ConnectCall s_connect;

int RecordConnect(int lSocket, const sockaddr* pAddr, int lLen, const timeval* pTime) {
  s_connect.lSocket = lSocket;
  const auto* p = reinterpret_cast<const unsigned char*>(pAddr);
  s_connect.addr.assign(p, p + lLen);
  s_connect.time = *pTime;
  return OK;
}

TEST(SysBauNet, ConnectBuildsTheBoardsAddressRecordAndTime) {
  const int lSocket = NetSocket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(lSocket, 0);
  CL_SysBauNeighbours::m_pfnConnectWithTimeout = &RecordConnect;
  EXPECT_EQ(NetConnectWithTimeout(lSocket, 2, 1105, 0x7F000001, 3), OK);
  GlobalSeamsClearOwner("CL_SysBauNeighbours");
  EXPECT_EQ(NetClose(lSocket), 0);
  EXPECT_EQ(s_connect.lSocket, lSocket);
  const std::vector<unsigned char> expected = {0x10, 0x02, 0x04, 0x51, 0x7F, 0x00, 0x00, 0x01,
                                               0,    0,    0,    0,    0,    0,    0,    0};
  EXPECT_EQ(s_connect.addr, expected);
  EXPECT_EQ(s_connect.time.tv_sec, 3);
  EXPECT_EQ(s_connect.time.tv_usec, 0);
}

int Listener(uint16_t* pusPort) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  EXPECT_EQ(::listen(fd, 1), 0);
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  *pusPort = ntohs(sa.sin_port);
  return fd;
}

TEST(SysBauNet, ConnectSendAndReceiveOnLoopback) {
  host::runInTaskFn([] {
    uint16_t usPort = 0;
    int l = Listener(&usPort);
    int s = NetSocket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    EXPECT_EQ(NetConnectWithTimeout(s, AF_INET, usPort, 0x7F000001, 3), 0);
    int peer = ::accept(l, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    EXPECT_EQ(NetSend(s, "ping", 4, 0), 4);
    char ac[8] = {};
    ASSERT_EQ(::recv(peer, ac, sizeof ac, 0), 4);
    EXPECT_STREQ(ac, "ping");
    ::send(peer, "pong", 4, 0);
    std::memset(ac, 0, sizeof ac);
    EXPECT_EQ(NetRecv(s, ac, 2, 0x02), 2);  // peek
    EXPECT_EQ(NetRecv(s, ac, 4, 0x40), 4);  // wait for all four
    EXPECT_STREQ(ac, "pong");
    // Unknown flag bits and negative lengths are refused.
    EXPECT_EQ(NetSend(s, "x", 1, 0x100), -1);
    EXPECT_EQ(NetRecv(s, ac, -1, 0), -1);
    EXPECT_EQ(NetRecv(s, ac, 4, 0x80), -1);  // nothing there, no wait
    EXPECT_EQ(NetShutdown(s, 2), 0);
    EXPECT_EQ(NetClose(s), 0);
    ::close(peer);
    ::close(l);

    // Nothing listens there any more.
    s = NetSocket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(NetConnectWithTimeout(s, AF_INET, usPort, 0x7F000001, 3), -1);
    NetClose(s);
  });
}

TEST(SysBauNet, OptionsArriveInTheBoardsNumbers) {
  int s = NetSocket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  int lOn = 1;
  EXPECT_EQ(NetSetsockopt(s, 0xFFFF, 0x0004, &lOn, sizeof lOn), 0);
  int lHost = 0;
  socklen_t len = sizeof lHost;
  ASSERT_EQ(::getsockopt(s, SOL_SOCKET, SO_REUSEADDR, &lHost, &len), 0);
  EXPECT_NE(lHost, 0);
  int lValue = 0;
  int32_t lLen = sizeof lValue;
  EXPECT_EQ(NetGetsockopt(s, 0xFFFF, 0x0004, &lValue, &lLen), 0);
  EXPECT_NE(lValue, 0);
  EXPECT_EQ(lLen, 4);
  EXPECT_EQ(NetGetsockopt(s, 0xFFFF, 0x1008, &lValue, &lLen), 0);  // type
  EXPECT_EQ(lValue, SOCK_STREAM);
  // No host counterpart, or a bad length: -1, nothing set.
  const struct {
    int lLevel, lOption, lLength;
  } refused[] = {{0xFFFF, 0x4000, 4}, {1, 0x0004, 4}, {6, 0x99, 4}, {0xFFFF, 0x0004, -4}};
  for (const auto& r : refused) {
    EXPECT_EQ(NetSetsockopt(s, r.lLevel, r.lOption, &lOn, r.lLength), -1) << r.lLevel << " " << r.lOption;
    int32_t l = r.lLength;
    EXPECT_EQ(NetGetsockopt(s, r.lLevel, r.lOption, &lValue, &l), -1) << r.lLevel << " " << r.lOption;
  }
  EXPECT_EQ(NetGetsockopt(s, 0xFFFF, 0x0004, &lValue, nullptr), -1);
  NetClose(s);
}

}  // namespace
