// The runtime adapter: the start with and without settings file, the
// wait for the runtime's first cycle, the neutral answers before the main
// component exists, and the marker area's bounds and write window.
#include "Vez2.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CMMain.h"
#include "CmpApp.h"
#include "DiagNeighbours.h"
#include "CmpSettings.h"
#include "CmpStubs.h"
#include "Diag.h"
#include "DiagTestDoubles.h"
#include "IoDrvOrim.h"
#include "QuorvaneHwType.h"
#include "SysTarget.h"
#include "TimeDiff.h"
#include "Vez2DeviceContr.h"
#include "VezSrv.h"
#include "card.h"
#include "kernelHost.h"
#include "msgQLib.h"
#include "sysLib.h"
#include "taskLib.h"

namespace fs = std::filesystem;

namespace {

// The macro supplies a body for the whole interface, so that the double below overrides just the
// methods the marker area needs.
struct AppStub : public CmpStubObject<ICmpApp, ITFID_ICmpApp> {
  CMP_STUBS(CMPAPP_API)
};

// An application manager with one application and its marker area.
struct AppDouble final : public AppStub {
  // Result and pointer agree here: without an application the caller gets ERR_NO_OBJECT and
  // nullptr.
  APPLICATION* IAppGetFirstApp(RTS_RESULT* pResult) override {
    *pResult = m_bHasApp ? ERR_OK : ERR_NO_OBJECT;
    return m_bHasApp ? &m_app : nullptr;
  }
  // The size is returned even when *pResult is an error, so a caller that looked at the size alone
  // would go on with 100 bytes.
  RTS_UI32 IAppGetAreaSize(APPLICATION* pApp, RTS_UI16 usType, RTS_RESULT* pResult) override {
    *pResult = pApp == &m_app && usType == CL_Vez2::kMAreaType ? m_rSize : ERR_FAILED;
    return static_cast<RTS_UI32>(m_area.size());
  }
  // With m_bNullArea the result stays ERR_OK while the address is null: the result alone does not
  // prove that there is an area.
  RTS_UI8* IAppGetAreaAddress(APPLICATION* pApp, RTS_UI16 usType, RTS_RESULT* pResult) override {
    *pResult = pApp == &m_app && usType == CL_Vez2::kMAreaType ? ERR_OK : ERR_FAILED;
    return m_bNullArea ? nullptr : m_area.data();
  }
  APPLICATION m_app{};
  bool m_bHasApp = true;
  bool m_bNullArea = false;
  RTS_RESULT m_rSize = ERR_OK;
  std::vector<uint8_t> m_area = std::vector<uint8_t>(100, 0xEE);
};

struct SettingsStub : public CmpStubObject<ICmpSettings, ITFID_ICmpSettings> {
  CMP_STUBS(CMPSETTINGS_API)
};

struct SettingsDouble final : public SettingsStub {
  RTS_RESULT ISettgGetStringValue(const char* pszSection, const char* pszKey, char* pszValue, int* piLen,
                                  const char* pszDefault, int) override {
    m_calls.push_back(std::string("get ") + pszSection + " " + pszKey + " default \"" + pszDefault + "\"");
    // The same address for whatever key is asked, cut to the room given in *piLen.
    snprintf(pszValue, static_cast<size_t>(*piLen), "10.1.2.3");
    return ERR_OK;
  }
  RTS_RESULT ISettgSetStringValue(const char* pszSection, const char* pszKey, const char* pszValue,
                                  int iLen) override {
    // Takes iLen characters and does not rely on a terminator, so a wrong length from the caller
    // shows up in the recorded text.
    m_calls.push_back(std::string("set ") + pszSection + " " + pszKey + " " + std::string(pszValue, iLen));
    return ERR_OK;
  }
  std::vector<std::string> m_calls;
};

// The main component's I/O driver as far as the tests need it.
struct DrvDouble final : public CL_IoDrvOrim {
  // Creating this object is enough to switch the CL_Vez2 forwards over to it; no test hands the
  // pointer on.
  ICmpApp* GetICmpAppRef() override { return m_pApp; }
  ICmpSettings* GetICmpSettingsRef() override { return m_pSettings; }
  int IGetConnectorCount() override { return m_lConnectors; }
  int GetParameterFromStLogAdr(S_LogicalAddress stPar, void** ppValue, uint16_t* pusSize,
                               uint16_t* pusType) override {
    m_stAsked = stPar;
    *ppValue = m_acValue;
    *pusSize = sizeof m_acValue;
    *pusType = 7;
    // An arbitrary result that is neither 0 nor -1, so a test can tell that it was passed through
    // and not made up on the way.
    return 5;
  }
  ICmpApp* m_pApp = nullptr;
  ICmpSettings* m_pSettings = nullptr;
  int m_lConnectors = 0;
  S_LogicalAddress m_stAsked{};
  // Eight characters without a terminator: comparisons have to give the length.
  char m_acValue[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
};

class Vez2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    // 1000 ticks per second: one virtual tick is a millisecond, and the tests below write seconds
    // as n * 1000 ticks.
    host::runInTaskFn([] { sysClkRateSet(1000); });
    // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
    char tmpl[] = "/tmp/talo4-vez2-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    fs::create_directories(m_dir + "/QSYSTEM");
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
    static char s_szEmpty[] = "";
    // These globals and the flags below survive from test to test; without the reset a test would
    // see the identity or the start of the one before. The empty string is static since the
    // pointers outlast SetUp.
    g_pcVez2CmpOrimDeviceName = g_pcVez2CmpOrimVendorName = s_szEmpty;
    g_lVez2CmpOrimDeviceId = g_lVez2CmpOrimDeviceVersion = g_lVez2CmpOrimVendorId = 0;
    CL_Vez2::m_bIsStarted = CL_Vez2::m_bIsActiv = CL_Vez2::m_bIsConfigOK = false;
    g_lCycleHookCount = 0;
    CL_VezSrv::MAreaWriteAccessParReset();
  }
  void TearDown() override {
    delete m_pDrv;
    // Covers a test that stopped before it deleted its own diagnosis manager.
    if (g_pDiag != nullptr) host::runInTaskFn([] { delete g_pDiag; });
    CL_TimeDiff::SetClocksPerSeconds(0);
    // The derived factors are cleared directly as well, so that no later test measures time with
    // this one's clock.
    CL_TimeDiff::m_udlTimeNsPerClockInt = 0;
    CL_TimeDiff::m_dNsPerClock = 0;
    fs::remove_all(m_dir);
  }
  DrvDouble& Drv() {
    // Made on first use: a test that never calls Drv() runs without a main component, which some
    // of the tests depend on.
    if (m_pDrv == nullptr) m_pDrv = new DrvDouble();
    return *m_pDrv;
  }
  // Runs WaitOnVezReady in its own task while the clock goes on; the
  // result once it returned, 1 while it still waits.
  struct Waiter {
    int lResult = 1;
    TASK_ID tid = TASK_ID_NULL;
  };
  static int WaitEntry(long p) {
    // The Waiter lies on the stack of the test, so the task must have returned before the test
    // leaves that scope.
    reinterpret_cast<Waiter*>(p)->lResult = CL_Vez2::WaitOnVezReady();
    return 0;
  }
  // The queued diagnoses as "code {source} type text".
  static std::vector<std::string> Messages() {
    std::vector<std::string> v;
    for (const S_DiagMessage& st : diagtest::TakeMessages())
      v.push_back(std::to_string(st.lCode) + " " + diagtest::adr(st.stSource) + " " + std::to_string(st.eMsgType) +
                  " " + st.acText);
    return v;
  }
  std::string m_dir;
  DrvDouble* m_pDrv = nullptr;
};

// ---- start ----------------------------------------------------------------------

// The runtime's end passes host calls (sockets, files) that take real time
// beside the virtual ticks: on a busy host it can take longer than 50 ticks.
static bool MainLoopEnds() {
  const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do {
    // Advances at least once and then in steps of 50 ticks. The 20 seconds are real time and bound
    // the loop if the task never goes away.
    host::vclockAdvance(50);
  } while (taskNameToId("MainLoop") != TASK_ID_ERROR && std::chrono::steady_clock::now() < tEnd);
  return taskNameToId("MainLoop") == TASK_ID_ERROR;
}

TEST_F(Vez2Test, MissingSettingsFileStartsNothing) {
  host::runInTaskFn([] { CL_Vez2::StartVez2(); });
  EXPECT_FALSE(CL_Vez2::m_bIsStarted);
  EXPECT_STREQ("192.168.100.1", CL_Vez2::m_pcIPAddrConf);
  EXPECT_STREQ("255.255.0.0", CL_Vez2::m_pcIPAddrMaskConf);
  EXPECT_STREQ("", CL_Vez2::m_pcGatwayIPAddrConf);
  EXPECT_EQ(0, g_lVez2CmpOrimDeviceId);
  EXPECT_STREQ("", g_pcVez2CmpOrimDeviceName);
  EXPECT_EQ(TASK_ID_ERROR, taskNameToId("MainLoop"));
  // Nothing to wait for.
  int r = 1;
  // Nobody advances the clock here, so the call has to return at once. Its 0 means there was
  // nothing to wait for, not that a runtime is active, as the flag below shows.
  host::runInTaskFn([&] { r = CL_Vez2::WaitOnVezReady(); });
  EXPECT_EQ(0, r);
  EXPECT_FALSE(CL_Vez2::m_bIsActiv);
}

// A save interrupted between writing its copy and putting it in place
// leaves the copy alone: the settings store takes it up, so the boot
// starts the runtime. An empty copy is no settings file.
TEST_F(Vez2Test, CompleteCopyOfASaveStartsTheRuntime) {
  // The temporary stream creates the file and closes it at the end of the statement, so the start
  // sees a copy of length 0.
  std::ofstream(m_dir + "/QSYSTEM/talo4.cf_");
  host::runInTaskFn([] { CL_Vez2::StartVez2(); });
  EXPECT_FALSE(CL_Vez2::m_bIsStarted);
  std::ofstream(m_dir + "/QSYSTEM/talo4.cf_") << "[ComponentManager]\r\n";
  host::runInTaskFn([] { CL_Vez2::StartVez2(); });
  EXPECT_TRUE(CL_Vez2::m_bIsStarted);
  EXPECT_NE(TASK_ID_ERROR, taskNameToId("MainLoop"));
  host::runInTaskFn([] { PlcExit(); });
  // Waits for the task to be gone, or it would run on into the next test and find its card
  // directory removed.
  EXPECT_TRUE(MainLoopEnds());
}

// An exit asked for before the main loop first ran (it runs at the lowest
// priority) still ends it.
TEST_F(Vez2Test, AnExitAskedBeforeTheMainLoopFirstRanEndsIt) {
  std::ofstream(m_dir + "/QSYSTEM/talo4.cfg") << "[ComponentManager]\r\n";
  // Start and exit run in one task function, so the main loop at its lowest priority gets no turn
  // between them.
  host::runInTaskFn([] {
    CL_Vez2::StartVez2Tsk();
    PlcExit();
  });
  EXPECT_TRUE(MainLoopEnds());
}

// The started runtime takes the diagnosis messages into its log; before
// the main component is there with its log interface nothing is written.
TEST_F(Vez2Test, StartedRuntimeTakesTheDiagnosisLog) {
  CL_DiagNeighbours::m_pfnRuntimeLogAdd = nullptr;
  host::runInTaskFn([] { CL_Vez2::StartVez2(); });
  // A start that ended for want of a settings file must not install the log function either.
  EXPECT_EQ(nullptr, CL_DiagNeighbours::m_pfnRuntimeLogAdd);
  std::ofstream(m_dir + "/QSYSTEM/talo4.cfg") << "[ComponentManager]\r\n";
  host::runInTaskFn([] { CL_Vez2::StartVez2(); });
  ASSERT_NE(nullptr, CL_DiagNeighbours::m_pfnRuntimeLogAdd);
  // Stops the test if a log interface exists: the call below is there to show that the function
  // copes without one.
  ASSERT_EQ(nullptr, CL_Vez2::GetICmpLogOrimRef());
  host::runInTaskFn([] { CL_DiagNeighbours::m_pfnRuntimeLogAdd(1, 0, 10, "0x%x 0x%x %s", 0x803a, 2, "text"); });
  host::runInTaskFn([] { PlcExit(); });
  EXPECT_TRUE(MainLoopEnds());
  // SetUp does not reset this pointer, so it is done here.
  CL_DiagNeighbours::m_pfnRuntimeLogAdd = nullptr;
}

TEST_F(Vez2Test, IdentityIsSetBeforeTheRuntimeStarts) {
  std::ofstream(m_dir + "/QSYSTEM/talo4.cfg") << "[ComponentManager]\r\n";
  struct Case {
    int type;
    // Types 0 and 2 share a name; type 1 has its own.
    const char* name;
  } cases[] = {{0, "KZT x00C"}, {1, "KZT x01C"}, {2, "KZT x00C"}};
  for (const Case& c : cases) {
    SetHwType(static_cast<E_GlobalHwType>(c.type));
    host::runInTaskFn([] { CL_Vez2::StartVez2(); });
    EXPECT_TRUE(CL_Vez2::m_bIsStarted);
    EXPECT_STREQ(c.name, g_pcVez2CmpOrimDeviceName);
    // The name has to lie where a 32-bit address can reach it, as the runtime's structures hold
    // such addresses.
    EXPECT_TRUE(Addr32Fits(g_pcVez2CmpOrimDeviceName));
    EXPECT_EQ(130, g_lVez2CmpOrimDeviceId);
    EXPECT_EQ(0x1003, g_lVez2CmpOrimVendorId);
    EXPECT_EQ(0x01220104, g_lVez2CmpOrimDeviceVersion);
    EXPECT_STREQ("Marbleton Vizurudi", g_pcVez2CmpOrimVendorName);
    RTS_UI32 id = 0;
    host::runInTaskFn([&] { SysTargetGetId(&id); });
    // Vendor id in the upper half and device id in the lower: 0x1003 << 16 | 130 (0x82) is
    // 0x10030082.
    EXPECT_EQ(0x10030082u, id);
    EXPECT_NE(TASK_ID_ERROR, taskNameToId("MainLoop"));
    // Let the runtime's tasks end.
    host::runInTaskFn([] { PlcExit(); });
    EXPECT_TRUE(MainLoopEnds());
  }
}

// ---- readiness ---------------------------------------------------------------------

// A runtime that never runs its first cycle: reported once after 60 s
// from packed address 0, through the diagnosis manager or, without one,
// on the console.
TEST_F(Vez2Test, RuntimeSilentForSixtySecondsIsReported) {
  // The timeout is measured with CL_TimeDiff, whose clock rate TearDown sets back to 0.
  CL_TimeDiff::SetClocksPerSeconds(sysTimestampFreq());
  for (bool bDiag : {true, false}) {
    SCOPED_TRACE(bDiag ? "with diagnosis manager" : "without");
    if (bDiag) host::runInTaskFn([] { CL_Diag::Create(); });
    // Set by hand without starting anything, so the cycle counter stays at 0 and the wait must run
    // into its limit.
    CL_Vez2::m_bIsStarted = true;
    Waiter w;
    if (!bDiag) testing::internal::CaptureStdout();
    host::runInTaskFn([&] {
      w.tid = taskSpawn("tWaitVez", 90, 0, 65536, reinterpret_cast<FUNCPTR>(&WaitEntry),
                        reinterpret_cast<_Vx_usr_arg_t>(&w));
      // Brackets the limit from both sides: at 59 s the task still waits, at 61 s it has returned.
      host::vclockAdvance(59 * 1000);
      EXPECT_EQ(1, w.lResult);
      host::vclockAdvance(2 * 1000);
    });
    EXPECT_EQ(CL_Vez2::kErrNotReady, w.lResult);
    EXPECT_FALSE(CL_Vez2::m_bIsActiv);
    EXPECT_FALSE(CL_Vez2::m_bIsConfigOK);
    if (bDiag) {
      EXPECT_EQ(Messages(), (std::vector<std::string>{"307 {0,ffffffff,0} 2 CL_Vez2::WaitOnVezReady TIMEOUT"}));
      // Deleted here so that the second pass really finds no diagnosis manager and has to use the
      // console.
      host::runInTaskFn([] { delete g_pDiag; });
    } else {
      EXPECT_EQ("!!!!!!!!!!!!!! CL_Vez2::WaitOnVezReady TIMEOUT\n", testing::internal::GetCapturedStdout());
    }
  }
}

TEST_F(Vez2Test, FirstCycleInTimeMakesTheRuntimeActive) {
  CL_TimeDiff::SetClocksPerSeconds(sysTimestampFreq());
  for (int lConnectors : {0, 1}) {
    CL_Vez2::m_bIsStarted = true;
    // The first pass leaves the runtime active with a counted cycle; without this reset the second
    // would return at once.
    CL_Vez2::m_bIsActiv = CL_Vez2::m_bIsConfigOK = false;
    g_lCycleHookCount = 0;
    Drv().m_lConnectors = lConnectors;
    Waiter w;
    host::runInTaskFn([&] {
      w.tid = taskSpawn("tWaitVez", 90, 0, 65536, reinterpret_cast<FUNCPTR>(&WaitEntry),
                        reinterpret_cast<_Vx_usr_arg_t>(&w));
      host::vclockAdvance(10 * 1000);
      EXPECT_EQ(1, w.lResult);
      // Stands in for the runtime's first cycle. Two ticks later the wait must be over, so the
      // counter is looked at no less often than that.
      g_lCycleHookCount = 1;
      host::vclockAdvance(2);
    });
    EXPECT_EQ(0, w.lResult);
    EXPECT_TRUE(CL_Vez2::m_bIsActiv);
    // Active and configured are separate: a runtime with no connectors counts as running, but its
    // configuration is not marked as good.
    EXPECT_EQ(lConnectors > 0, CL_Vez2::m_bIsConfigOK) << lConnectors;
  }
}

// ---- forwards ------------------------------------------------------------------------

TEST_F(Vez2Test, BeforeTheMainComponentEveryForwardIsNeutral) {
  // A driver left over from another test would make the checks below meaningless.
  ASSERT_EQ(nullptr, g_pCIoDrvOrim);
  // The exception among the neutral answers: with no driver to ask, a change counts as needing a
  // reset, where other queries give 0, false or nullptr.
  EXPECT_TRUE(CL_Vez2::ConfigChangeNeedsReset());
  EXPECT_EQ(0, CL_Vez2::GetConnectorCount());
  EXPECT_EQ(nullptr, CL_Vez2::GetConnentorList());
  int lCount = 7;
  EXPECT_FALSE(CL_Vez2::GetConnectorCountWithType(0x8086, &lCount));
  EXPECT_EQ(0, CL_Vez2::GetTaskMapListCount());
  EXPECT_EQ(nullptr, CL_Vez2::GetTaskMapList());
  EXPECT_EQ(0u, CL_Vez2::GetCrcConfigAll());
  EXPECT_EQ(0, CL_Vez2::GetExtendedConfigCount());
  EXPECT_EQ(nullptr, CL_Vez2::GetICmpAppRef());
  EXPECT_EQ(nullptr, CL_Vez2::GetIComponentManagerRef());
  EXPECT_EQ(nullptr, CL_Vez2::GetApplicationWithConfig());
  S_LogicalAddress st{}, stParent{};
  EXPECT_FALSE(CL_Vez2::GetObjAndParentObjWithLogAdr(&st, &stParent));
  EXPECT_EQ(0, CL_Vez2::GetParameterWithLogAdr(&st, nullptr, nullptr, nullptr));
  char ac[4] = {};
  uint16_t usSize = 0, usType = 0;
  EXPECT_EQ(-1, CL_Vez2::GetParameterFromLogAdr({0x8086, 0, 1}, ac, sizeof ac, &usSize, &usType));
  EXPECT_EQ(0, CL_Vez2::VezTaskGetCycleCountIec());
  EXPECT_EQ(nullptr, CL_Vez2::GetCurrentSysTaskInfo());
  int lSize = sizeof ac;
  EXPECT_NE(0, CL_Vez2::GetCmpOrimKey("IpAddress", ac, &lSize));
  EXPECT_EQ(-1, CL_Vez2::MAreaRead(0, 1, ac));
}

TEST_F(Vez2Test, ResetRelevantFlagReachesTheDriver) {
  Drv();
  // With a driver but neither flag nor check value the answer turns to false. It takes both,
  // m_bResetRelevant and a nonzero m_ulCrcConfigAll, to make it true.
  EXPECT_FALSE(CL_Vez2::ConfigChangeNeedsReset());
  CL_Vez2::SetResetRelevant(true);
  EXPECT_TRUE(Drv().m_bResetRelevant);
  // Without any configuration's check values there is nothing to decide.
  EXPECT_FALSE(CL_Vez2::ConfigChangeNeedsReset());
  Drv().m_ulCrcConfigAll = 1;
  EXPECT_TRUE(CL_Vez2::ConfigChangeNeedsReset());
}

// The value is copied only when it fits the caller's buffer; the driver's
// result is passed on either way.
TEST_F(Vez2Test, ParameterFromLogicalAddressCopiesOnlyWhatFits) {
  Drv();
  // One byte short of the eight the driver offers; the 'x' fill shows that no partial copy is
  // made.
  char acSmall[7];
  memset(acSmall, 'x', sizeof acSmall);
  uint16_t usSize = 0, usType = 0;
  EXPECT_EQ(5, CL_Vez2::GetParameterFromLogAdr({0x8086, 0, 1}, acSmall, sizeof acSmall, &usSize, &usType));
  EXPECT_EQ(std::string(7, 'x'), std::string(acSmall, sizeof acSmall));
  // The size is reported although nothing was copied, and the result is the driver's 5 in both
  // cases. A caller has to compare the size with its buffer to know whether it got the value.
  EXPECT_EQ(8, usSize);
  EXPECT_EQ(0x8086u, Drv().m_stAsked.ulModuleType);
  EXPECT_EQ(1u, Drv().m_stAsked.ulParameterId);
  char acFit[8] = {};
  EXPECT_EQ(5, CL_Vez2::GetParameterFromLogAdr({0x8086, 0, 1}, acFit, sizeof acFit, &usSize, &usType));
  EXPECT_EQ("abcdefgh", std::string(acFit, sizeof acFit));
  EXPECT_EQ(7, usType);
}

TEST_F(Vez2Test, KeysOfTheMainComponentGoToItsSection) {
  SettingsDouble settings;
  Drv().m_pSettings = &settings;
  char ac[20] = {};
  int lSize = sizeof ac;
  EXPECT_EQ(ERR_OK, CL_Vez2::GetCmpOrimKey("IpAddress", ac, &lSize));
  EXPECT_STREQ("10.1.2.3", ac);
  // 9 is the length of the text without its terminator. The value comes before the key here, the
  // other way round from the read.
  EXPECT_EQ(ERR_OK, CL_Vez2::SetCmpOrimKey("255.0.0.0", 9, "SubnetMask"));
  EXPECT_EQ(settings.m_calls, (std::vector<std::string>{"get CmpOrim IpAddress default \"\"",
                                                        "set CmpOrim SubnetMask 255.0.0.0"}));
}

// ---- marker area ------------------------------------------------------------------------

TEST_F(Vez2Test, MarkerAreaAccessStaysInsideTheArea) {
  AppDouble app;
  Drv().m_pApp = &app;
  // Each byte holds its own offset, so a read from the wrong place is seen at once.
  for (int i = 0; i < 100; i++) app.m_area[i] = static_cast<uint8_t>(i);
  // The offset itself must lie inside the 100 bytes: a count of 0 passes at offset 0 but not at
  // 100. 90 + 10 just fits, 90 + 11 does not. The last two cases would wrap in 32 bits, 0xFFFFFFF0
  // + 0x20 to 0x10 and 0xFFFFFFFF + 1 to 0, and so look small if the sum were simply compared with
  // the size.
  struct Case {
    uint32_t offset;
    uint16_t count;
    int result;
  } cases[] = {
      {90, 10, 0}, {0, 100, 0}, {99, 1, 0}, {0, 0, 0},
      {100, 0, -1}, {100, 1, -1}, {90, 11, -1}, {90, 0xFFFF, -1}, {0xFFFFFFF0, 0x20, -1}, {0xFFFFFFFF, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " " + std::to_string(c.count));
    // Larger than the greatest 16-bit count, so even the case with 0xFFFF could not run past it.
    std::vector<uint8_t> buf(0x10000, 0x55);
    int r = 1;
    host::runInTaskFn([&] { r = CL_Vez2::M_Area_Read(c.offset, c.count, buf.data(), false); });
    EXPECT_EQ(c.result, r);
    for (int i = 0; i < c.count && i < 0x10000; i++) {
      // After a refused read the buffer must still hold its 0x55 fill.
      uint8_t want = c.result == 0 ? static_cast<uint8_t>(c.offset + i) : 0x55;
      if (buf[i] != want) {
        ADD_FAILURE() << "byte " << i;
        break;
      }
    }
    std::vector<uint8_t> before = app.m_area;
    std::vector<uint8_t> src(0x10000, 0xA5);
    host::runInTaskFn([&] { r = CL_Vez2::M_Area_Write(c.offset, c.count, src.data(), false, false); });
    EXPECT_EQ(c.result, r);
    if (c.result != 0) { EXPECT_EQ(before, app.m_area); }
    // An accepted write has left 0xA5 in the area; the next case needs the offsets again.
    for (int i = 0; i < 100; i++) app.m_area[i] = static_cast<uint8_t>(i);
  }
  EXPECT_EQ(0, CL_Vez2::MAreaWrite(98, 2, "xy"));
  char ac[2] = {};
  EXPECT_EQ(0, CL_Vez2::MAreaRead(98, 2, ac));
  EXPECT_EQ("xy", std::string(ac, 2));
}

TEST_F(Vez2Test, MarkerAreaWithoutApplicationOrAreaIsRefused) {
  AppDouble app;
  Drv().m_pApp = &app;
  char ac[4] = {};
  // One condition fails at a time and is put right before the next, so each refusal has a single
  // cause: no application, an error for the size, a null address.
  app.m_bHasApp = false;
  EXPECT_EQ(-1, CL_Vez2::MAreaRead(0, 4, ac));
  app.m_bHasApp = true;
  app.m_rSize = ERR_FAILED;
  EXPECT_EQ(-1, CL_Vez2::MAreaRead(0, 4, ac));
  app.m_rSize = ERR_OK;
  app.m_bNullArea = true;
  EXPECT_EQ(-1, CL_Vez2::MAreaWrite(0, 4, ac));
}

// The checked write keeps inside the legacy server's window; the copy
// runs raised when asked and the caller gets its priority back.
TEST_F(Vez2Test, CheckedWriteKeepsInsideTheLegacyWindow) {
  AppDouble app;
  Drv().m_pApp = &app;
  ASSERT_EQ(0, CL_Vez2::MAreaWriteAccessSet(20, 10));
  unsigned ulStart = 0, ulLength = 0;
  EXPECT_EQ(0, CL_Vez2::IecMAreaWriteAccessGet(&ulStart, &ulLength));
  EXPECT_EQ(20u, ulStart);
  EXPECT_EQ(10u, ulLength);
  // Start plus length would wrap to 0x10. The cases below still find the window 20 to 29, so a
  // refused setting leaves the old one in force.
  EXPECT_EQ(-1, CL_Vez2::MAreaWriteAccessSet(0xFFFFFFF0, 0x20));
  // The end of the window is inclusive for an empty write: {30, 0} passes, {31, 0} does not. {25,
  // 6} would end at 31, one past the limit, and {60, 1} lies inside the area but outside the
  // window.
  struct Case {
    uint32_t offset;
    uint16_t count;
    int result;
  } cases[] = {{20, 10, 0}, {25, 5, 0}, {30, 0, 0}, {19, 1, -1}, {25, 6, -1}, {31, 0, -1}, {60, 1, -1}};
  const uint8_t src[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  for (const Case& c : cases) {
    int r = 1, lPrio = 0;
    host::runInTaskFn(
        [&] {
          // The priority is read in the same task right after the write, and 120 is expected after
          // the refused cases too: no way out may leave the caller raised.
          r = CL_Vez2::M_Area_Write(c.offset, c.count, src, true, true);
          taskPriorityGet(taskIdSelf(), &lPrio);
        },
        120);
    EXPECT_EQ(c.result, r) << c.offset << " " << c.count;
    EXPECT_EQ(120, lPrio);
  }
  // Unchecked, the same write passes.
  EXPECT_EQ(0, CL_Vez2::M_Area_Write(60, 1, src, false, false));
}

TEST_F(Vez2Test, ShowPrintsTheFlagsAndTheAddresses) {
  // Without a settings file the start sets the default addresses but starts nothing, which gives
  // the three false flags in the text below.
  host::runInTaskFn([] { CL_Vez2::StartVez2(); });
  testing::internal::CaptureStdout();
  CL_Vez2::Show();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "CL_Vez2::Show\nm_bIsActiv false\nm_bIsStarted false\nm_bIsConfigOK false\n"
            "m_pcIPAddrConf 192.168.100.1\nGetIPAddrConfSize() 50\nm_pcIPAddrMaskConf 255.255.0.0\n"
            "m_pcGatwayIPAddrConf \n");
}

TEST(Vez2DeviceContr, HoldsNothingAndShowsNothing) {
  CL_Vez2DeviceContr contr(0x7F000000, 4);
  // The cast picks the overload for a bare nullptr. A null object is answered with 0 like the rest
  // of this controller's neutral results.
  EXPECT_EQ(0, contr.AddObjekt(static_cast<CL_Kel7ParZugriffe*>(nullptr)));
  EXPECT_EQ(nullptr, contr.ErmittleParInstanz(S_LogicalAddress{0x7F, 1, 1}));
  testing::internal::CaptureStdout();
  contr.ShowTab();
  contr.ShowParTab(0x7F000000, 0);
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

}  // namespace
