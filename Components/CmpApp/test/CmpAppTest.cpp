// The application manager on the real memory, pool, settings, file, CPU,
// binary-tag and event components, started through the small test
// component manager, with doubles of the service server and the user
// manager.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CM.h"
#include "CmpApp.h"
#include "CmpChannelServer.h"
#include "CmpAppLifeCycle.h"
#include "CmpEventMgr.h"
#include "CmpIecTask.h"
#include "AppCMDouble.h"
#include "AppLogDouble.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "CmpStubs.h"
#include "SettgTestEnv.h"
#include "SysCpuHandling.h"
#include "SysFile.h"
#include "SysMem.h"
#include "SysSem.h"
#include "TestCM.h"

using settgtest::InTask;

namespace {

// Events of provider 2 as a listener sees them: id and the record's words.
struct Seen {
  RTS_UI32 ulEvent;
  // Copied words of the event's record. In the application events word 0 is the application's
  // 32-bit address, which the tests compare with Raw(); in a source download it is the address of
  // the file name.
  RTS_UI32 aulWords[3];
};
// Shared by the recording callbacks, Count and LifeCycle::Events. Start and Listen empty it, so a
// test sees just what was posted after its own set-up.
std::vector<Seen> g_seen;

// Copies the words during the callback, so a test can look at them after the post has returned. An
// event without parameters is kept as its id and three zeros.
void Record(EventParam* p) {
  Seen s{p->ulEvent, {0, 0, 0}};
  if (p->pParamData.get() != nullptr) memcpy(s.aulWords, p->pParamData.get(), sizeof(s.aulWords));
  g_seen.push_back(s);
}

// Adds the comparison's 0 or 1 for each recorded event, so the result covers everything since
// g_seen was last emptied, not just the latest step of a test.
int Count(RTS_UI32 ulEvent) {
  int n = 0;
  for (const Seen& s : g_seen) n += s.ulEvent == ulEvent;
  return n;
}

// Gives a pointer in the 32-bit form that event records and property cells carry, so the two can
// be compared or a cell filled. Without a conversion the result stays 0.
RTS_UI32 Raw(const void* p) {
  RTS_UI32 ul = 0;
  Addr32From(p, &ul);
  return ul;
}

// The component manager's look-up by name, answering a result per name,
// and its vetoes.
struct CMDouble final : public appcm::VetoCM {
  // The name is itself the answer: it is read as a decimal number, so "30" makes the look-up
  // return 30 and "0" makes it succeed. Signature and version are overwritten even with an error,
  // which lets the linking test see that the caller's 5 and 6 are replaced in failing cases too.
  RTS_RESULT ICMGetAPI3(const char* pszName, RTS_VOID_FCTPTR* ppf, int bExternal, RTS_UI32* pulSig,
                        RTS_UI32* pulVer) override {
    lastExternal = bExternal;
    *pulSig = 0x1111;
    *pulVer = 0x2222;
    *ppf = nullptr;
    return static_cast<RTS_RESULT>(strtoul(pszName, nullptr, 10));
  }
  // -1 means that no look-up has come yet, so the 1 the linking test expects must come from a real
  // call.
  int lastExternal = -1;
};
// One object for the whole program, so a veto set in one test would last into the next; Listen
// therefore switches it off again.
CMDouble g_cm;
IBase* CreateCM(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICM*>(&g_cm);
}

// The heap as the components see it: the real one, with the blocks the
// application manager takes counted and a switch that makes them fail.
struct MemForward : public CmpStubObject<ISysMem, ITFID_ISysMem> {
  CMP_FORWARDERS(SYSMEM_API)
};
struct MemCounting final : public MemForward {
  // Tells the application manager's requests from the others by the component name. A missing name
  // is ruled out before strcmp, which must not get a null pointer. With bFail set just these
  // requests fail, so the other components keep running on the real heap.
  void* ISysMemAllocData(const char* pszComponent, RTS_SIZE ulSize, RTS_RESULT* pResult) override {
    bool bApp = pszComponent != nullptr && strcmp(pszComponent, APP_COMPONENT_NAME) == 0;
    if (bApp && bFail) {
      if (pResult != nullptr) *pResult = ERR_NOMEMORY;
      return nullptr;
    }
    // Noted before the real heap is asked. Requests refused through bFail have already returned
    // and do not appear here, so the list holds what was passed on, in call order.
    if (bApp) appSizes.push_back(ulSize);
    return SysMemAllocData(pszComponent, ulSize, pResult);
  }
  std::vector<RTS_SIZE> appSizes;
  bool bFail = false;
};
// Outlives the single test like the other doubles; Start empties its sizes and switches the
// failure off before the components load.
MemCounting g_mem;
IBase* CreateMem(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ISysMem*>(&g_mem);
}

using applog::CreateLog;
using applog::g_log;

// The IEC task manager as the life cycle drives it: its reset protocol
// recorded, one task that can be the caller, and an exception handler
// that ends in the application manager's as the real one does.
struct IecTaskStub : public CmpStubObject<ICmpIecTask, ITFID_ICmpIecTask> {
  CMP_STUBS(CMPIECTASK_API)
};
struct IecTaskDouble final : public IecTaskStub {
  // The answers of this call and the next come from rAllowed and rPrepare, so a test can break off
  // a reset at either step and look at which calls still follow.
  RTS_RESULT IIecTasksResetAllowed(APPLICATION*) override { return Call("allowed", rAllowed); }
  RTS_RESULT IIecTasksPrepareReset(APPLICATION*, int bOrigin) override {
    return Call("prepare " + std::to_string(bOrigin), rPrepare);
  }
  RTS_RESULT IIecTasksResetDone(APPLICATION*, int bOrigin) override {
    return Call("done " + std::to_string(bOrigin), ERR_OK);
  }
  RTS_RESULT IIecTaskEnableSchedulingAll(APPLICATION*) override { return Call("enable", ERR_OK); }
  // Waits go into a list of their own and not into calls. The expected protocol of a reset
  // therefore stays the same whether or not the application had to be stopped and waited for on
  // the way.
  RTS_RESULT IIecTasksWaitForStop(APPLICATION*, RTS_UI32 ulTimeoutMs, int iMode) override {
    waits.push_back({ulTimeoutMs, iMode});
    return ERR_OK;
  }
  RTS_RESULT IIecTaskDisableSchedulingAll(APPLICATION*, RTS_HANDLE) override { return Call("disable", ERR_OK); }
  // The handle is the address of the one task description, which is why IIecTaskGetDesc and the
  // exception handler can simply cast it back. Outside a task the caller gets the invalid handle
  // and ERR_FAILED.
  RTS_HANDLE IIecTaskGetCurrent(RTS_RESULT* pResult) override {
    if (pResult != nullptr) *pResult = bInTask ? ERR_OK : ERR_FAILED;
    return bInTask ? static_cast<RTS_HANDLE>(&task) : RTS_INVALID_HANDLE;
  }
  Task_Desc* IIecTaskGetDesc(RTS_HANDLE h) override { return static_cast<Task_Desc*>(h); }
  // Notes the call and passes the exception on for the application the task belongs to. A test
  // must therefore set task.pAppl before it raises one with bInTask on. The register context is
  // dropped.
  RTS_RESULT IIecTaskExceptionHandler(RTS_HANDLE h, RTS_UI32 ulException, RegContext) override {
    Call("task exception " + std::to_string(ulException), ERR_OK);
    return AppExceptionHandler(static_cast<Task_Desc*>(h)->pAppl, ulException, nullptr);
  }
  // Notes the call first and then returns the prepared result, so a refused step is in the list as
  // well: with rAllowed at 0x12 the list is just "allowed".
  RTS_RESULT Call(const std::string& s, RTS_RESULT r) {
    calls.push_back(s);
    return r;
  }
  // Run by Start, because the double outlives a test. Resetting the task description also drops
  // the pointer to an application record of the test before.
  void Clear() {
    calls.clear();
    waits.clear();
    rAllowed = rPrepare = ERR_OK;
    bInTask = false;
    task = Task_Desc{};
  }
  std::vector<std::string> calls;
  std::vector<std::pair<RTS_UI32, int>> waits;  // waiting time, stop reason
  RTS_RESULT rAllowed = ERR_OK;
  RTS_RESULT rPrepare = ERR_OK;
  bool bInTask = false;
  Task_Desc task{};
};
IecTaskDouble g_iecTask;
IBase* CreateIecTask(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpIecTask*>(&g_iecTask);
}

// Base of the tests. A test calls Start itself, because the settings text and the doubles differ
// from one to the next and have to be in place before the components come up. TearDown then walks
// the exit hooks, so that the next test begins with no application registered.
class CmpAppTest : public ::testing::Test {
 protected:
  // Starts the components on a card with that settings file.
  void Start(const std::string& cfg, bool bUserMgr = true, bool bFileTransfer = false) {
    settgtest::NewCard();
    // Written before a component is loaded, so the settings are on the card from the first hook
    // on.
    settgtest::PutFile("QSYSTEM/talo4.cfg", cfg);
    g_seen.clear();
    testcm::Reset();
    settgtest::AddDoubles(bUserMgr);
    testcm::AddClass(CLASSID_CCM, CreateCM);
    g_log.texts.clear();
    testcm::AddClass(CLASSID_CCmpLog, CreateLog);
    g_iecTask.Clear();
    // The task manager's double joins just when a derived fixture has set m_bIecTask before Start.
    // In the other tests the application manager runs with no task manager at all.
    if (m_bIecTask) testcm::AddClass(CLASSID_CCmpIecTask, CreateIecTask);
    g_mem.appSizes.clear();
    g_mem.bFail = false;
    // SysMem is loaded alone and first. The counting double forwards to its real functions, and it
    // has to be registered before the remaining components are loaded and take their first blocks.
    ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry}));
    testcm::AddClass(CLASSID_CSysMem, CreateMem);
    ASSERT_EQ(ERR_OK, testcm::Load({SysSem__Entry, CmpMemPool__Entry, CmpSettings__Entry, SysFile__Entry,
                                    SysCpuHandling__Entry, CmpBinTagUtil__Entry, CmpEventMgr__Entry, CmpApp__Entry}));
    InTask([&] {
      testcm::StartUp(SettgSetDatabaseName, CH_INIT2);
      // The providers of the foreign events exist before the manager opens them.
      m_hClosed = EventCreate(EVT_ChannelClosed, CMPID_CmpChannelServer, nullptr);
      // Without this provider m_hFileTransfer stays invalid, and TearDown leaves its deletion out.
      if (bFileTransfer) m_hFileTransfer = EventCreate(APP_EVT_FileTransfer, APP_FILETRANSFER_CMPID, nullptr);
      testcm::CallHook(CH_INIT3);
      testcm::CallHook(CH_INIT_TASKS);
      // The manager's own events exist once its hooks have run, so the test can open them here and
      // not earlier. The handles are kept in m_opened, since each needs its callback removed and
      // its own close.
      for (RTS_UI32 id : {EVT_OperatingStateChanged, EVT_SourceDownload, EVT_Logout}) {
        RTS_HANDLE h = EventOpen(id, CMPID_CmpApp, nullptr);
        EventRegisterCallbackFunction(h, Record, 0);
        m_opened.push_back(h);
      }
    });
    // Set last. A failed ASSERT above returns from Start before this point, and TearDown then does
    // not run exit hooks for components that never came up.
    m_bStarted = true;
  }

  // Undoes Start: the test's listeners go first, so that what the shutdown posts is not recorded,
  // then the exit hooks run from CH_EXIT_COMM down to CH_EXIT_SYSTEM.
  void TearDown() override {
    if (!m_bStarted) return;
    InTask([&] {
      for (RTS_HANDLE h : m_opened) {
        EventUnregisterCallbackFunction(h, Record);
        EventClose(h);
      }
      testcm::CallHook(CH_EXIT_COMM, 0, 0, true);
      testcm::CallHook(CH_EXIT_TASKS, 0, 0, true);
      testcm::CallHook(CH_EXIT3, 0, 0, true);
      testcm::CallHook(CH_EXIT2, 0, 0, true);
      // The foreign events are deleted after CH_EXIT3 and CH_EXIT2, because the manager opened
      // them and has to let go of them first, and before the last two hooks, while the event
      // manager can still delete them.
      if (m_hClosed != RTS_INVALID_HANDLE) EventDelete(m_hClosed);
      if (m_hFileTransfer != RTS_INVALID_HANDLE) EventDelete(m_hFileTransfer);
      testcm::CallHook(CH_EXIT, 0, 0, true);
      testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
    });
  }

  // Note the order of the arguments: here the result comes before the parent, in
  // AppCreateApplication after it. Null comes back when the name is refused, and pResult then
  // tells why.
  APPLICATION* Create(const char* pszName, RTS_RESULT* pResult = nullptr, const char* pszParent = nullptr) {
    APPLICATION* pApp = nullptr;
    InTask([&] { pApp = AppCreateApplication(pszName, pszParent, pResult); });
    return pApp;
  }

  bool m_bStarted = false;
  // Has to be set before Start reads it, which is why Protocol does so in SetUp.
  bool m_bIecTask = false;
  RTS_HANDLE m_hClosed = RTS_INVALID_HANDLE;
  RTS_HANDLE m_hFileTransfer = RTS_INVALID_HANDLE;
  std::vector<RTS_HANDLE> m_opened;
};

/* ---- registry ------------------------------------------------------------ */

TEST_F(CmpAppTest, ANameOfADeletedApplicationGetsANewHigherIdAndIsFoundInAnyCase) {
  Start("");
  // Stands for a file left by an earlier application. Its name is in lower case and the
  // application's is not, so its removal also shows that case does not matter here.
  settgtest::PutFile("alpha.xml", "<old/>");
  RTS_RESULT r = 1;
  APPLICATION* pAlpha = Create("Alpha", &r);
  ASSERT_NE(pAlpha, nullptr);
  EXPECT_EQ(r, ERR_OK);
  EXPECT_FALSE(settgtest::HasFile("alpha.xml")) << "the file an earlier application left";
  // Kept as a value, because the record may be used again for the next application once this one
  // is removed.
  RTS_I32 iFirst = pAlpha->iId;
  InTask([&] { EXPECT_EQ(ERR_OK, AppRemoveApplication(pAlpha)); });
  EXPECT_EQ(0, AppGetNumOfApplications());
  APPLICATION* pNew = Create("alpha", &r);
  ASSERT_NE(pNew, nullptr);
  EXPECT_GT(pNew->iId, iFirst);
  InTask([&] {
    EXPECT_EQ(pNew, AppFindApplicationByName("ALPHA", &r));
    EXPECT_EQ(r, ERR_OK);
    EXPECT_EQ(pNew, AppFindApplicationById(pNew->iId, &r));
    // The second application has the same name in another case and perhaps even the same record,
    // yet the old id must lead nowhere: somebody still holding it must not reach the new
    // application.
    EXPECT_EQ(nullptr, AppFindApplicationById(iFirst, &r));
    EXPECT_EQ(r, ERR_PARAMETER);
    EXPECT_EQ(nullptr, AppFindApplicationByName("beta", &r));
    EXPECT_EQ(r, ERR_PARAMETER);
    // If the new application got the old record, the old pointer is valid again and would remove
    // it. Null is passed in that case; both inputs must give ERR_PARAMETER.
    EXPECT_EQ(ERR_PARAMETER, AppRemoveApplication(pAlpha == pNew ? nullptr : pAlpha))
        << "a record no longer registered";
  });
  const auto& objects = settgtest::UserMgr().objects;
  EXPECT_NE(std::find(objects.begin(), objects.end(), "Device.PlcLogic.alpha"), objects.end());
  EXPECT_NE(std::find(objects.begin(), objects.end(), "Device.PlcLogic"), objects.end());
}

TEST_F(CmpAppTest, TheNinthApplicationExtendsThePoolAndTheRegistryKeepsCreationOrder) {
  Start("");
  std::vector<APPLICATION*> apps;
  for (int i = 0; i < 10; i++) {
    std::string name = "App" + std::to_string(i);
    RTS_RESULT r = 1;
    apps.push_back(Create(name.c_str(), &r));
    ASSERT_NE(apps.back(), nullptr) << i;
    ASSERT_EQ(r, ERR_OK);
  }
  EXPECT_EQ(10, AppGetNumOfApplications());
  InTask([&] {
    RTS_RESULT r = 0;
    APPLICATION* p = AppGetFirstApp(&r);
    // Walks the registry by successor and by index at once, so the two ways have to agree on the
    // order of creation for all ten records.
    for (int i = 0; i < 10; i++) {
      EXPECT_EQ(p, apps[i]) << i;
      EXPECT_EQ(AppGetApplicationByIndex(i, &r), apps[i]);
      p = AppGetNextApp(p, &r);
    }
    // The three ways of missing differ: the end of the walk gives ERR_FAILED, while an index
    // outside the registry or a null predecessor gives ERR_PARAMETER.
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(r, ERR_FAILED);
    EXPECT_EQ(nullptr, AppGetApplicationByIndex(10, &r));
    EXPECT_EQ(r, ERR_PARAMETER);
    EXPECT_EQ(nullptr, AppGetApplicationByIndex(-1, &r));
    EXPECT_EQ(r, ERR_PARAMETER);
    EXPECT_EQ(nullptr, AppGetNextApp(nullptr, &r));
    EXPECT_EQ(r, ERR_PARAMETER);
    // Spoils the record directly. Index 3 is still inside the registry, so the answer is
    // ERR_FAILED and not the ERR_PARAMETER of a wrong index.
    apps[3]->szName[0] = '\0';
    EXPECT_EQ(nullptr, AppGetApplicationByIndex(3, &r));
    EXPECT_EQ(r, ERR_FAILED) << "a registered record without a name";
    // The removed ninth record is reused, its id is not.
    EXPECT_EQ(ERR_OK, AppRemoveApplication(apps[8]));
  });
  APPLICATION* pAgain = Create("Again");
  ASSERT_NE(pAgain, nullptr);
  // Ten applications have used the ids up to 9. Removing apps[8] leaves nine records at the
  // indexes 0 to 8, so the new one stands at index 9 but has the id 10.
  EXPECT_EQ(pAgain->iId, 10);
  InTask([&] { EXPECT_EQ(AppGetApplicationByIndex(9, nullptr), pAgain) << "appended at the end"; });
}

TEST_F(CmpAppTest, SixtyCharacterNamesAreCutAndRefusedOnlyWithTheirOwnBootprojectSetting) {
  // Both names have 60 characters, one more than fits: 59 characters remain and the terminator
  // takes the last place. The second ends in a different letter, so the full name, which is the
  // key of its setting, differs from the cut one.
  std::string longName(60, 'n');
  std::string otherLong(59, 'm');
  otherLong += "x";
  Start("[CmpApp]\r\n" + otherLong + ".Bootproject=Other\r\n");
  RTS_RESULT r = 0;
  APPLICATION* pApp = Create(longName.c_str(), &r);
  ASSERT_NE(pApp, nullptr);
  EXPECT_EQ(r, ERR_OK);
  EXPECT_EQ(std::string(pApp->szName), std::string(59, 'n'));
  EXPECT_EQ(std::string(pApp->szBootproject), std::string(59, 'n'));
  // A cut name would no longer match the key written under the full one. The application is
  // refused, whereas the first name, which has no such setting, is just shortened.
  EXPECT_EQ(nullptr, Create(otherLong.c_str(), &r));
  EXPECT_EQ(r, ERR_BUFFERSIZE);
  // The refused creation must not leave a registered record behind.
  EXPECT_EQ(1, AppGetNumOfApplications());
}

TEST_F(CmpAppTest, RecordsTakeTheirInitialValuesFromTheSettings) {
  Start(
      "[CmpApp]\r\nPersistentForce=1\r\nRetainType.Applications=InSRAM\r\nBootproject.InvalidateByRename=1\r\n"
      "Bootproject.InvalidateNever=0\r\nMain.Bootproject=MainBP\r\n");
  APPLICATION* pApp = Create("Main");
  ASSERT_NE(pApp, nullptr);
  EXPECT_EQ(pApp->bPersistentForce, 1);
  EXPECT_EQ(pApp->ulRetainType, static_cast<RTS_UI32>(RETAIN_TYPE_IN_SRAM));
  EXPECT_EQ(pApp->bInvalidateByRename, 1);
  EXPECT_EQ(std::string(pApp->szBootproject), "MainBP");
  // State and handles are not set in the file, so these are the values a new record has by itself:
  // stopped, with no boot project and no force list open.
  EXPECT_EQ(pApp->ulState, static_cast<RTS_UI32>(AS_STOP));
  EXPECT_EQ(pApp->hBootproject, RTS_IEC_INVALID_HANDLE);
  EXPECT_EQ(pApp->hForceList, RTS_IEC_INVALID_HANDLE);
  InTask([&] {
    RTS_RESULT r = 1;
    // The search goes by the boot project's name in any case. "Main" is the application's name and
    // finds nothing, since the setting gave it a different boot project.
    EXPECT_EQ(pApp, AppFindApplicationByBootproject("mainbp", &r));
    EXPECT_EQ(nullptr, AppFindApplicationByBootproject("Main", &r));
  });
}

TEST_F(CmpAppTest, ANameThatLeadsIntoAnotherFolderIsRefused) {
  Start("");
  // Names become file names such as alpha.xml, so a parent folder, either kind of separator or a
  // drive prefix would lead out of the folder.
  for (const char* psz : {"../x", "a/b", "a\\b", "ide0:x"}) {
    RTS_RESULT r = 0;
    EXPECT_EQ(nullptr, Create(psz, &r)) << psz;
    EXPECT_EQ(r, ERR_PARAMETER);
  }
  EXPECT_EQ(0, AppGetNumOfApplications());
}

TEST_F(CmpAppTest, ADerivedApplicationTakesItsParentsAreasAndAnUnknownParentNone) {
  Start("");
  // Static, because the records keep its address until the exit hooks in TearDown, when the locals
  // of the test body are gone.
  static RTS_UI8 s_area[64];
  APPLICATION* pParent = Create("Parent");
  ASSERT_NE(pParent, nullptr);
  // Filled before the child is created, as the child takes the areas over at its creation. The
  // parent is then named in another case, which must find it all the same.
  pParent->apArea[2].set(s_area);
  pParent->ausAreaType[2] = DA_RETAIN;
  pParent->aulAreaSize[2] = sizeof(s_area);
  APPLICATION* pChild = Create("Child", nullptr, "parent");
  APPLICATION* pOrphan = Create("Orphan", nullptr, "Nobody");
  ASSERT_NE(pChild, nullptr);
  ASSERT_NE(pOrphan, nullptr);
  EXPECT_EQ(pChild->pParent.get(), pParent);
  EXPECT_EQ(pChild->apArea[2].get(), s_area);
  EXPECT_EQ(pChild->aulAreaSize[2], sizeof(s_area));
  // An unknown parent is no error: the application is created, but without a parent and without
  // areas.
  EXPECT_EQ(pOrphan->pParent.get(), nullptr);
  EXPECT_EQ(pOrphan->apArea[2].get(), nullptr);
}

// Flags in the order GlobalInit was called. An entry too many or too few shows that a wrong
// application was initialised.
std::vector<RTS_UI32> g_initFlags;
// Stands in for an application's initialisation code. It gets one pointer to its parameter block
// and reads the flag from the first four bytes.
void GlobalInit(void* p) {
  RTS_UI32 ul = 0;
  memcpy(&ul, p, sizeof(ul));
  g_initFlags.push_back(ul);
}

TEST_F(CmpAppTest, DerivedApplicationsAreInitialisedWithTheFlagOfTheResetKind) {
  Start("");
  APPLICATION* pParent = Create("Parent");
  APPLICATION* pChild = Create("Child", nullptr, "Parent");
  APPLICATION* pOther = Create("Other");
  g_initFlags.clear();
  InTask([&] {
    RTS_VOID_FCTPTR pf = nullptr;
    EXPECT_EQ(ERR_OK, AppSetGlobalInit(pChild, reinterpret_cast<RTS_VOID_FCTPTR>(GlobalInit)));
    // Registered with the same function but not derived from pParent, so a call for it by mistake
    // would add entries to g_initFlags.
    EXPECT_EQ(ERR_OK, AppSetGlobalInit(pOther, reinterpret_cast<RTS_VOID_FCTPTR>(GlobalInit)));
    EXPECT_EQ(ERR_OK, AppGetGlobalInit(pChild, &pf));
    EXPECT_EQ(pf, reinterpret_cast<RTS_VOID_FCTPTR>(GlobalInit));
    EXPECT_EQ(ERR_PARAMETER, AppGetGlobalExit(nullptr, &pf));
    // Kind 0 passes the flag 0, the kinds 1 and 2 both pass 1, hence the expected 0, 1, 1. Kind 3
    // is refused and must not add a fourth entry.
    for (RTS_UI16 usKind : {0, 1, 2}) EXPECT_EQ(ERR_OK, AppInitDerivedApplications(pParent, usKind));
    EXPECT_EQ(ERR_PARAMETER, AppInitDerivedApplications(pParent, 3));
  });
  EXPECT_EQ(g_initFlags, (std::vector<RTS_UI32>{0, 1, 1})) << "the child only, once per kind";
}

/* ---- sessions ------------------------------------------------------------ */

TEST_F(CmpAppTest, SessionsGrowPastTheStaticRoomAndAreFoundBySessionAndChannel) {
  Start("");
  APPLICATION* pA = Create("A");
  APPLICATION* pB = Create("B");
  InTask([&] {
    // Gives A the sessions 101 to 107 on the channels 1 to 7, so channel 6 must lead to session
    // 106. B sits on channel 9, which leaves channel 8 without an owner.
    for (RTS_UI32 i = 1; i <= 7; i++) EXPECT_EQ(ERR_OK, AppAddSessionId(pA, 100 + i, i));
    EXPECT_EQ(ERR_OK, AppAddSessionId(pB, 200, 9));
    EXPECT_EQ(7, AppNumOfSessions(pA));
    RTS_RESULT r = 1;
    EXPECT_EQ(pA, AppFindApplicationBySessionId(107, &r));
    EXPECT_EQ(pB, AppFindApplicationBySessionId(200, &r));
    RTS_UI32 ulSession = 0;
    EXPECT_EQ(pA, AppFindApplicationByChannelId(6, &ulSession, &r));
    EXPECT_EQ(ulSession, 106u);
    EXPECT_EQ(nullptr, AppFindApplicationByChannelId(8, &ulSession, &r));
    EXPECT_EQ(r, ERR_PARAMETER);
    EXPECT_EQ(ERR_FAILED, AppRemoveSessionId(pA, 999));
    EXPECT_EQ(ERR_OK, AppRemoveSessionId(pA, 106));
    EXPECT_EQ(nullptr, AppFindApplicationByChannelId(6, &ulSession, &r));
    EXPECT_EQ(ERR_OK, AppRemoveAllSessionIds(pA));
    EXPECT_EQ(nullptr, AppFindApplicationBySessionId(101, &r));
    EXPECT_EQ(r, ERR_PARAMETER);
    // Removing all sessions of A must leave those of B alone.
    EXPECT_EQ(pB, AppFindApplicationBySessionId(200, &r));
    // An external takes its inputs and returns its result in one block, as IEC code passes it. The
    // count starts at 99, so the expected 1 proves that it was written.
    appnumofactivesessions_struct rec{};
    RTS_UI32 ulCount = 99;
    rec.pApp.set(pB);
    rec.pulSessions.set(&ulCount);
    ASSERT_TRUE(testcm::CallExport(CMPID_CmpApp, "appnumofactivesessions", &rec));
    EXPECT_EQ(rec.AppNumOfActiveSessions, static_cast<RTS_RESULT>(ERR_OK));
    EXPECT_EQ(ulCount, 1u);
    rec.pApp.setRaw(0);
    testcm::CallExport(CMPID_CmpApp, "appnumofactivesessions", &rec);
    EXPECT_EQ(rec.AppNumOfActiveSessions, static_cast<RTS_RESULT>(ERR_PARAMETER));
  });
}

TEST_F(CmpAppTest, AClosedChannelLogsOutEverySessionOnItAndNoOther) {
  Start("");
  APPLICATION* pA = Create("A");
  APPLICATION* pB = Create("B");
  InTask([&] {
    AppAddSessionId(pA, 11, 3);
    AppAddSessionId(pA, 12, 4);
    AppAddSessionId(pB, 21, 3);
    // The low 16 bits name the channel: 0xFFFF0003 closes channel 3. Sessions 11 and 21 are on it
    // although they belong to different applications; session 12 on channel 4 must stay.
    EVTPARAM_CmpChannelServer_ChannelClosed closed = {0xFFFF0003u, 0};
    EventPost2(m_hClosed, EVTPARAMID_ChannelClosed, EVTVERSION_ChannelClosed, &closed);
    EXPECT_EQ(nullptr, AppFindApplicationBySessionId(11, nullptr));
    EXPECT_EQ(nullptr, AppFindApplicationBySessionId(21, nullptr));
    EXPECT_EQ(pA, AppFindApplicationBySessionId(12, nullptr));
  });
  ASSERT_EQ(2, Count(EVT_Logout));
  // The logouts come in the order of the registry, A before B. Word 0 is the application and word
  // 1 the session logged out.
  EXPECT_EQ(g_seen[0].aulWords[0], Raw(pA));
  EXPECT_EQ(g_seen[0].aulWords[1], 11u);
  EXPECT_EQ(g_seen[1].aulWords[1], 21u);
}

TEST_F(CmpAppTest, ALogoutWritesItsResultIntoTheReply) {
  Start("");
  APPLICATION* pA = Create("A");
  alignas(4) static RTS_UI8 s_reply[128];
  InTask([&] {
    AppAddSessionId(pA, 5, 1);
    BINTAGWRITER w;
    BTagWriterInit(&w, s_reply, sizeof(s_reply));
    EXPECT_EQ(ERR_OK, AppLogoutApplicationHandler(5, &w));
    // The first call has removed the session, so the same number is now unknown. The error is
    // returned and also added to the reply.
    EXPECT_EQ(static_cast<RTS_RESULT>(APP_SRV_UNKNOWN_SESSION), AppLogoutApplicationHandler(5, &w));
    RTS_UI8* p = nullptr;
    RTS_UI32 n = 0;
    BTagWriterFinish(&w, &p, &n);
    auto tags = settgtest::ParseReply(std::vector<RTS_UI8>(p, p + n));
    // Both results stand in one reply: the success as tag 0 with the value 0, the failure as tag 1
    // with the error code in 16 bits.
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].id, 0u);
    EXPECT_EQ(settgtest::U16At(tags[0].content, 0), 0);
    EXPECT_EQ(tags[1].id, 1u);
    EXPECT_EQ(settgtest::U16At(tags[1].content, 0), APP_SRV_UNKNOWN_SESSION);
  });
}

/* ---- states -------------------------------------------------------------- */

TEST_F(CmpAppTest, OperatingStateChangesPostOnceAndResettingTheExceptionClearsItsCode) {
  Start("");
  APPLICATION* pApp = Create("A");
  InTask([&] {
    EXPECT_EQ(ERR_OK, AppSetOperatingState(pApp, PLC_STATE_EXCEPTION));
    // One of the two bits is set already, so this call neither posts nor adds the download bit.
    // Had it added it, the state after the resets below would not be 0.
    EXPECT_EQ(ERR_OK, AppSetOperatingState(pApp, PLC_STATE_EXCEPTION | PLC_STATE_DOWNLOAD));
    // Set by hand, so that the reset has a code to clear.
    pApp->ulException = 0x10;
    EXPECT_EQ(1, AppHasOperatingState(pApp, PLC_STATE_EXCEPTION | 0x8, nullptr));
    EXPECT_EQ(ERR_OK, AppResetOperatingState(pApp, PLC_STATE_EXCEPTION));
    EXPECT_EQ(ERR_OK, AppResetOperatingState(pApp, PLC_STATE_EXCEPTION));
  });
  EXPECT_EQ(pApp->ulException, 0u);
  EXPECT_EQ(pApp->ulOperatingState, 0u);
  ASSERT_EQ(3, Count(EVT_OperatingStateChanged)) << "set once, reset twice";
  EXPECT_EQ(g_seen[0].aulWords[0], Raw(pApp));
  // Word 1 is the state before the change: 0 when the exception is set, the exception bit at the
  // first reset and 0 again at the second.
  EXPECT_EQ(g_seen[0].aulWords[1], 0u);
  EXPECT_EQ(g_seen[1].aulWords[1], PLC_STATE_EXCEPTION);
  EXPECT_EQ(g_seen[2].aulWords[1], 0u) << "posted also when the bit was clear";
}

TEST_F(CmpAppTest, StateAccessorsRefuseANullApplication) {
  Start("");
  APPLICATION* pApp = Create("A");
  InTask([&] {
    RTS_RESULT r = 0;
    EXPECT_EQ(0u, AppGetState(nullptr, &r));
    EXPECT_EQ(r, ERR_PARAMETER);
    EXPECT_EQ(0u, AppGetOperatingState(nullptr, &r));
    EXPECT_EQ(r, ERR_PARAMETER);
    EXPECT_EQ(ERR_PARAMETER, AppSetState(nullptr, AS_RUN));
    // Unlike the other setters this one answers ERR_OK to null; the state is looked at just for
    // the real application.
    EXPECT_EQ(ERR_OK, AppSingleCycle(nullptr));
    EXPECT_EQ(ERR_OK, AppSingleCycle(pApp));
    EXPECT_EQ(static_cast<RTS_UI32>(AS_SINGLE_CYCLE), AppGetState(pApp, &r));
    // Starts at 7 to show that the output is set to 0 even when the call is refused.
    int bLoaded = 7;
    EXPECT_EQ(ERR_PARAMETER, AppIsProgramLoaded(nullptr, &bLoaded));
    EXPECT_EQ(bLoaded, 0);
    EXPECT_EQ(ERR_OK, AppSetProgramLoaded(pApp, 1));
    EXPECT_EQ(ERR_OK, AppIsProgramLoaded(pApp, &bLoaded));
    EXPECT_EQ(bLoaded, 1);
    RTS_GUID g = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, back = {};
    EXPECT_EQ(ERR_OK, AppSetCodeGuid(pApp, &g));
    EXPECT_EQ(ERR_OK, AppGetCodeGuid(pApp, &back));
    EXPECT_EQ(0, memcmp(&g, &back, sizeof(g)));
    EXPECT_EQ(ERR_PARAMETER, AppGetDataGuid(pApp, nullptr));
    EXPECT_EQ(ERR_PARAMETER, AppSetDataGuid(nullptr, &g));
  });
}

/* ---- rights -------------------------------------------------------------- */

TEST_F(CmpAppTest, WithoutUserManagementEveryRightIsGrantedAndNothingWritten) {
  Start("", false);
  alignas(4) static RTS_UI8 s_reply[64];
  InTask([&] {
    BINTAGWRITER w;
    BTagWriterInit(&w, s_reply, sizeof(s_reply));
    EXPECT_EQ(ERR_OK, AppHasAccessRights("App", nullptr, APP_RIGHT_MODIFY, 7, &w));
    // The writer has not moved: a granted right leaves the reply to the service itself.
    EXPECT_EQ(w.ulPos, 0u);
  });
}

TEST_F(CmpAppTest, ARefusedRightStartsTheReplyAfreshWithTheAccessError) {
  Start("");
  alignas(4) static RTS_UI8 s_reply[128];
  // Without an application the logic node itself is asked for. A null and an empty object both
  // mean the application's own node, with no dot at the end.
  struct Case {
    const char* pszApp;
    const char* pszObject;
    const char* pszExpected;
  } cases[] = {{nullptr, nullptr, "Device.PlcLogic"},
               {"App", "", "Device.PlcLogic.App"},
               {"App", nullptr, "Device.PlcLogic.App"},
               {"App", "Tasks", "Device.PlcLogic.App.Tasks"}};
  settgtest::UserMgr().rightsResult = 0x1234;
  for (const Case& c : cases) {
    InTask([&] {
      BINTAGWRITER w;
      BTagWriterInit(&w, s_reply, sizeof(s_reply));
      // A service may have begun its answer before the right is refused. This tag stands for such
      // a beginning and must be gone from the finished reply, which holds just tag 0x7F with the
      // user manager's result.
      RTS_UI32 v = 1;
      BTagWriteSingleTag(&w, 0x33, BTAG_ALIGN(4, 0), 0, &v, 4);
      EXPECT_EQ(0x1234u, AppHasAccessRights(c.pszApp, c.pszObject, APP_RIGHT_EXECUTE, 7, &w));
      RTS_UI8* p = nullptr;
      RTS_UI32 n = 0;
      BTagWriterFinish(&w, &p, &n);
      auto tags = settgtest::ParseReply(std::vector<RTS_UI8>(p, p + n));
      ASSERT_EQ(tags.size(), 1u) << "the earlier tag is gone";
      EXPECT_EQ(tags[0].id, 0x7Fu);
      EXPECT_EQ(settgtest::U16At(tags[0].content, 0), 0x1234);
    });
    EXPECT_EQ(settgtest::UserMgr().lastObject, c.pszExpected);
    EXPECT_EQ(settgtest::UserMgr().lastRights, APP_RIGHT_EXECUTE);
  }
  settgtest::UserMgr().rightsResult = ERR_OK;
  // Asked without a writer, so a caller that has no reply to fill can still check a right.
  InTask([&] { EXPECT_EQ(ERR_OK, AppHasAccessRights("App", nullptr, APP_RIGHT_LOGIN, 7, nullptr)); });
}

TEST_F(CmpAppTest, AnObjectPathTooLongToBuildIsRefusedNotCut) {
  Start("");
  std::string longObject(400, 'o');
  // A cut path would name a different object, and the rights of that one would decide. The call
  // therefore fails with ERR_BUFFERSIZE.
  InTask([&] { EXPECT_EQ(ERR_BUFFERSIZE, AppHasAccessRights("App", longObject.c_str(), 1, 7, nullptr)); });
  EXPECT_EQ(settgtest::UserMgr().lastObject, "") << "the user manager was never asked";
}

/* ---- areas --------------------------------------------------------------- */

// Areas inside one block, with room between them that no area covers.
alignas(8) RTS_UI8 g_memory[1024];
// Layout in bytes: area 0 covers 0 to 255, area 1 covers 512 to 639 and the child's area 768 to
// 831. An address in the gaps must belong to nobody.
RTS_UI8* const g_area0 = g_memory;
RTS_UI8* const g_area1 = g_memory + 512;
RTS_UI8* const g_childArea = g_memory + 768;
const RTS_UI32 kArea0Size = 256;
const RTS_UI32 kArea1Size = 128;
const RTS_UI32 kChildAreaSize = 64;

// Fills slots 0 and 1 and leaves the others empty. Each type combines a DA_ flag with a low bit,
// so the tests can look an area up by either part.
void GiveAreas(APPLICATION* pApp) {
  pApp->apArea[0].set(g_area0);
  pApp->ausAreaType[0] = DA_CODE | 0x1;
  pApp->aulAreaSize[0] = kArea0Size;
  pApp->apArea[1].set(g_area1);
  pApp->ausAreaType[1] = DA_RETAIN | 0x2;
  pApp->aulAreaSize[1] = kArea1Size;
}

// A segment table at offset 8 of area 0, its entries at offset 64.
APP_SEGMENT* PutSegmentTable(const std::vector<APP_SEGMENT>& v) {
  // The returned pointer lets a test compare addresses with what the manager finds. The table is
  // not connected to an application yet: the caller has to set the usSegmentTable,
  // usSegmentTableArea and ulSegmentTableOffset fields. Area 0 has 192 bytes left for the entries
  // from offset 64.
  APP_SEGMENT* entries = reinterpret_cast<APP_SEGMENT*>(g_area0 + 64);
  for (size_t i = 0; i < v.size(); i++) entries[i] = v[i];
  APP_SEGMENT_TABLE* t = reinterpret_cast<APP_SEGMENT_TABLE*>(g_area0 + 8);
  t->ulCount = static_cast<RTS_UI32>(v.size());
  t->pEntries.set(entries);
  return entries;
}

TEST_F(CmpAppTest, AreasAreFoundByIndexTypeAndAddressAndTheirEndIsOutside) {
  Start("");
  APPLICATION* pApp = Create("App");
  GiveAreas(pApp);
  InTask([&] {
    // Not null at the start, so the null expected below must have been written by the calls.
    RTS_UI8* p = reinterpret_cast<RTS_UI8*>(1);
    // Indexes run from 0 to 9. Outside them the answer is ERR_PARAMETER, while an unused slot such
    // as 2 or a missing application gives ERR_FAILED.
    EXPECT_EQ(ERR_PARAMETER, AppGetAreaPointer(pApp, 10, &p));
    EXPECT_EQ(ERR_PARAMETER, AppGetAreaPointer(pApp, -1, &p));
    EXPECT_EQ(ERR_FAILED, AppGetAreaPointer(nullptr, 0, &p));
    EXPECT_EQ(ERR_FAILED, AppGetAreaPointer(pApp, 2, &p));
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(ERR_OK, AppGetAreaPointer(pApp, 1, &p));
    EXPECT_EQ(p, g_area1);

    EXPECT_EQ(ERR_OK, AppGetAreaPointerByType("APP", 1, DA_RETAIN, &p));
    EXPECT_EQ(p, g_area1);
    // Index and type both have to fit: area 1 exists, but it is not a code area.
    EXPECT_EQ(ERR_FAILED, AppGetAreaPointerByType("App", 1, DA_CODE, &p));
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(ERR_PARAMETER, AppGetAreaPointerByType("Nobody", 1, DA_CODE, &p));
    Ptr32<RTS_UI8>* pArray = nullptr;
    EXPECT_EQ(ERR_OK, AppGetAreaArray("App", &pArray));
    // The caller gets the record's own array and not a copy.
    EXPECT_EQ(pArray, pApp->apArea);
    EXPECT_EQ(ERR_FAILED, AppGetAreaArray("Nobody", &pArray));

    RTS_RESULT r = 0;
    EXPECT_EQ(AppGetAreaAddress(pApp, DA_RETAIN, &r), g_area1);
    // The low bit alone finds area 0, whose type also has DA_CODE; the whole type need not match.
    EXPECT_EQ(AppGetAreaSize(pApp, 0x1, &r), kArea0Size);
    EXPECT_EQ(AppGetAreaSize(pApp, 0x8000, &r), 0u);
    EXPECT_EQ(r, ERR_FAILED);
    EXPECT_EQ(AppGetAreaAddress(nullptr, 0x1, &r), nullptr);
    EXPECT_EQ(r, ERR_PARAMETER);

    // Covers the first and last byte of area 0, a byte inside area 1, the first byte behind it
    // (512 + 128) and memory given to no application. A miss must give APP_AREA_NONE and an offset
    // of 0xFFFFFFFF.
    struct {
      RTS_UI8* p;
      RTS_RESULT r;
      RTS_UI16 usArea;
      RTS_UI32 ulOffset;
    } cases[] = {{g_area0, ERR_OK, 0, 0},
                 {g_area0 + 255, ERR_OK, 0, 255},
                 {g_area1 + 5, ERR_OK, 1, 5},
                 {g_area1 + kArea1Size, ERR_FAILED, APP_AREA_NONE, 0xFFFFFFFFu},
                 {g_childArea, ERR_FAILED, APP_AREA_NONE, 0xFFFFFFFFu}};
    for (auto& c : cases) {
      RTS_UI16 usArea = 7;
      RTS_UI32 ulOffset = 7;
      EXPECT_EQ(c.r, AppGetAreaOffsetByAddress(pApp, c.p, &usArea, &ulOffset));
      EXPECT_EQ(usArea, c.usArea);
      EXPECT_EQ(ulOffset, c.ulOffset);
      // The search over all applications and the test of a single one have to agree with the
      // look-up above, though a miss in AppHasAddress is reported as ERR_NO_OBJECT.
      EXPECT_EQ(AppGetApplicationByAreaAddress(c.p, &r), c.r == ERR_OK ? pApp : nullptr);
      EXPECT_EQ(AppHasAddress(pApp, c.p), c.r == ERR_OK ? ERR_OK : static_cast<RTS_RESULT>(ERR_NO_OBJECT));
    }
  });
}

TEST_F(CmpAppTest, ADerivedApplicationOwnsOnlyItsOwnAreas) {
  Start("");
  APPLICATION* pParent = Create("Parent");
  GiveAreas(pParent);
  APPLICATION* pChild = Create("Child", nullptr, "Parent");
  // Slots 0 and 1 came from the parent at creation; slot 2 is the child's own.
  pChild->apArea[2].set(g_childArea);
  pChild->aulAreaSize[2] = kChildAreaSize;
  InTask([&] {
    // The child's record does list this area, but a derived application does not own what it
    // shares with its parent.
    EXPECT_EQ(ERR_NO_OBJECT, AppHasAddress(pChild, g_area1 + 1));
    EXPECT_EQ(ERR_OK, AppHasAddress(pChild, g_childArea + 1));
    EXPECT_EQ(ERR_OK, AppHasAddress(pParent, g_area1 + 1));
    EXPECT_EQ(AppGetApplicationByAreaAddress(g_area0, nullptr), pParent) << "the first created of the sharers";
  });
}

/* ---- segments ------------------------------------------------------------ */

TEST_F(CmpAppTest, SegmentsAreFoundByIdAndAddressInsideTheirTable) {
  Start("");
  APPLICATION* pApp = Create("App");
  GiveAreas(pApp);
  // Area 4 is not allocated.
  APP_SEGMENT* entries = PutSegmentTable({{8, 1, 16, 32, 0}, {3, 0, 0, 8, 0}, {5, 4, 0, 8, 0}});
  // The header the entries hang on, kept to spoil its count further down.
  APP_SEGMENT_TABLE* t = reinterpret_cast<APP_SEGMENT_TABLE*>(g_area0 + 8);
  InTask([&] {
    RTS_RESULT r = 0;
    EXPECT_EQ(nullptr, AppGetSegment(pApp, 8, &r)) << "no table named yet";
    EXPECT_EQ(r, ERR_FAILED);
    EXPECT_EQ(0u, AppGetSegmentSize(pApp, 8, &r));
    EXPECT_EQ(r, ERR_FAILED);
    // These three fields together name the table: one says that there is one, the others place it
    // at byte 8 of area 0.
    pApp->usSegmentTable = 1;
    pApp->usSegmentTableArea = 0;
    pApp->ulSegmentTableOffset = 8;
    EXPECT_EQ(&entries[0], AppGetSegment(pApp, 8, &r));
    EXPECT_EQ(32u, AppGetSegmentSize(pApp, 8, &r));
    // Segment 8 lies in area 1 at offset 16 with 32 bytes, so it starts at g_area1 + 16, its last
    // byte is 47 and 48 is outside.
    EXPECT_EQ(g_area1 + 16, AppGetSegmentAddress(pApp, 8, &r));
    // Segment 5 is in the table but refers to area 4, which is empty, so it has no address. The
    // result is the same as for an id that is not in the table.
    EXPECT_EQ(nullptr, AppGetSegmentAddress(pApp, 5, &r));
    EXPECT_EQ(r, ERR_NO_OBJECT);
    EXPECT_EQ(0u, AppGetSegmentSize(pApp, 99, &r));
    EXPECT_EQ(r, ERR_NO_OBJECT);
    EXPECT_EQ(&entries[0], AppGetSegmentByAddress(pApp, g_area1 + 47, &r));
    EXPECT_EQ(nullptr, AppGetSegmentByAddress(pApp, g_area1 + 48, &r));
    EXPECT_EQ(r, ERR_FAILED);
    EXPECT_EQ(nullptr, AppGetSegmentByAddress(pApp, nullptr, &r));
    EXPECT_EQ(r, ERR_PARAMETER);
    // A table the download places past its area, or whose entries leave
    // the application's memory, is no table.
    pApp->ulSegmentTableOffset = kArea0Size - 4;
    // At offset 252 just four bytes of area 0 are left, too few for a count and an entry pointer,
    // although the start itself is inside.
    EXPECT_EQ(nullptr, AppGetSegment(pApp, 8, &r));
    EXPECT_EQ(r, ERR_FAILED);
    pApp->ulSegmentTableOffset = 8;
    // A count this large must not slip through by a wrapped product: with entries of 16 bytes, for
    // instance, it would be exactly 2 to the power of 32, which is 0 in 32 bits.
    t->ulCount = 0x10000000;
    EXPECT_EQ(nullptr, AppGetSegment(pApp, 8, &r));
    EXPECT_EQ(r, ERR_FAILED);
    // Restores the true count, so that the table is whole again when the test ends.
    t->ulCount = 3;
  });
}

/* ---- properties ---------------------------------------------------------- */

// Property functions of "application code": called with one pointer to
// their parameter block.
void VersionProperty(void* p) {
  VERSIONPROPERTY* v = static_cast<VERSIONPROPERTY*>(p);
  v->usMajor = 3;
  v->usMinor = 4;
  v->usServicePack = 1;
  v->usPatch = 7;
}
void TextProperty(void* p) {
  TEXTPROPERTY* t = static_cast<TEXTPROPERTY*>(p);
  char szKey[APP_PROPERTY_KEY_LEN];
  CMUtlWToStr(t->wszKey, szKey, sizeof(szKey));
  // The answer contains the key, so "is Project" in a field proves that the field was asked for
  // under its own key.
  std::string value = std::string("is ") + szKey;
  CMUtlStrToW(value.c_str(), t->wszValue, APP_PROPERTY_KEY_LEN);
}

// An accessor: {instance, data}; records the instance field and adds 2
// to each data byte.
std::vector<RTS_UI32> g_instances;
// The accessor's block has no length in it, so a test has to set this to the size of the call it
// makes next; a larger value would let the accessor write past the data.
RTS_UI32 g_ulAccessorSize = 8;  // the data bytes of the call
void Accessor(void* p) {
  RTS_UI8* block = static_cast<RTS_UI8*>(p);
  RTS_UI32 ulInstance = 0;
  memcpy(&ulInstance, block, 4);
  g_instances.push_back(ulInstance);
  // Works in the block handed over, behind the four bytes of the instance. For a set the byte 1
  // becomes 3 there and the caller's copy stays 1; for a get the data starts at 0 and the caller
  // receives 2.
  for (RTS_UI32 i = 0; i < g_ulAccessorSize; i++) block[4 + i] = static_cast<RTS_UI8>(block[4 + i] + 2);
}

// An accessor that calls the next one while its own call is running, so
// that as many pool buffers are claimed at once as calls are nested.
RTS_UI32 g_nestedCell;
int g_iDepth = 0;
int g_iNestTo = 0;
RTS_RESULT g_nestedResult = ERR_OK;
void NestingAccessor(void*) {
  static RTS_UI8 s_data[16];
  // Ends the nesting: with g_iNestTo at 5 the fifth accessor returns at once, and five calls are
  // open at that moment.
  if (++g_iDepth >= g_iNestTo) return;
  // Nine bytes are one more than the stack variant takes, so each level claims a buffer from the
  // pool.
  RTS_RESULT r = AppCallGetProperty(nullptr, &g_nestedCell, s_data, 9);
  // An inner failure does not reach the outermost caller, whose own call succeeds. It is kept here
  // for the test to see.
  if (r != ERR_OK) g_nestedResult = r;
}

// Cells holding a function's 32-bit address. The property calls take the address of the cell and
// not of the function, so the cells must live as long as the registration.
RTS_UI32 g_cells[4];

TEST_F(CmpAppTest, ProjectInformationComesFromTheTextAndVersionProperties) {
  Start("");
  APPLICATION* pApp = Create("App");
  static PROJECT_INFO s_info;
  InTask([&] {
    // Filled with a visible letter: the empty strings expected after the failing call must have
    // been written by it.
    memset(&s_info, 'x', sizeof(s_info));
    EXPECT_EQ(ERR_FAILED, AppGetProjectInformation(pApp, &s_info));
    EXPECT_EQ(
        std::string(s_info.szProject) + s_info.szTitle + s_info.szVersion + s_info.szAuthor + s_info.szDescription, "");
    static VERSIONPROPERTY s_v;
    EXPECT_EQ(ERR_FAILED, AppGetVersionProperty(pApp, &s_v)) << "no function registered";
    g_cells[0] = Raw(reinterpret_cast<void*>(TextProperty));
    g_cells[1] = Raw(reinterpret_cast<void*>(VersionProperty));
    // Just the two reading functions for text and version are given; the null arguments stand for
    // the ones left out.
    EXPECT_EQ(ERR_OK, AppRegisterPropAccessFunctions(pApp, nullptr, &g_cells[0], nullptr, &g_cells[1]));
    EXPECT_EQ(ERR_OK, AppGetProjectInformation(pApp, &s_info));
    EXPECT_STREQ(s_info.szVersion, "3.4.1.7");
    EXPECT_STREQ(s_info.szProject, "is Project");
    EXPECT_STREQ(s_info.szDescription, "is Description");
    EXPECT_EQ(ERR_PARAMETER, AppGetProjectInformation(nullptr, &s_info));
  });
}

TEST_F(CmpAppTest, PropertyCallsUseTheStackUpToEightBytesAndReusePoolBuffersAbove) {
  Start("");
  static RTS_UI8 s_instance[4];
  static RTS_UI8 s_data[16];
  g_cells[2] = Raw(reinterpret_cast<void*>(Accessor));
  g_instances.clear();
  struct {
    RTS_UI32 ulSize;
    bool bSet;
    // A buffer holds the four bytes of the instance and the data, rounded up to a multiple of
    // four: 4 + 9 = 13 takes 16, 4 + 13 = 17 takes 20. The second call with 9 bytes finds the
    // buffer of 16 again, 13 bytes do not fit into it, and the last call with 9 needs no new
    // block.
    std::vector<RTS_SIZE> newBuffers;  // heap blocks the call takes
  } cases[] = {{8, true, {}}, {8, false, {}}, {9, false, {16}}, {9, true, {}}, {13, false, {20}}, {9, false, {}}};
  for (auto& c : cases) {
    InTask([&] {
      memset(s_data, 1, sizeof(s_data));
      g_mem.appSizes.clear();
      g_ulAccessorSize = c.ulSize;
      RTS_RESULT r = c.bSet ? AppCallSetProperty(s_instance, &g_cells[2], s_data, c.ulSize)
                            : AppCallGetProperty(s_instance, &g_cells[2], s_data, c.ulSize);
      EXPECT_EQ(r, ERR_OK);
    });
    EXPECT_EQ(g_mem.appSizes, c.newBuffers) << c.ulSize;
    EXPECT_EQ(g_instances.back(), Raw(s_instance));
    EXPECT_EQ(s_data[0], c.bSet ? 1 : 2) << "set leaves the caller's data, get brings the new";
    EXPECT_EQ(s_data[c.ulSize - 1], c.bSet ? 1 : 2);
    EXPECT_EQ(s_data[c.ulSize], 1) << "only the asked bytes come back";
  }
  InTask([&] {
    // A missing cell, a cell that holds no function and a size of 0 are refused alike, before an
    // accessor is called.
    RTS_UI32 ulNull = 0;
    EXPECT_EQ(ERR_PARAMETER, AppCallGetProperty(s_instance, nullptr, s_data, 9));
    EXPECT_EQ(ERR_PARAMETER, AppCallGetProperty(s_instance, &ulNull, s_data, 9));
    EXPECT_EQ(ERR_PARAMETER, AppCallGetProperty(s_instance, &g_cells[2], s_data, 0));
    appcallgetproperty_struct rec{};
    rec.pInstance.set(s_instance);
    rec.pfCell.set(&g_cells[2]);
    rec.pData.set(s_data);
    rec.ulSize = 4;
    g_ulAccessorSize = 4;
    // The old 5 must not reach the accessor: it adds 2 to a cleared byte and gives 2, not 7.
    s_data[0] = 5;
    ASSERT_TRUE(testcm::CallExport(CMPID_CmpApp, "appcallgetproperty", &rec));
    EXPECT_EQ(rec.Result, static_cast<RTS_RESULT>(ERR_OK));
    EXPECT_EQ(s_data[0], 2) << "a get hands the accessor no stale bytes";
  });
}

TEST_F(CmpAppTest, TheSixthConcurrentLargeCallExtendsTheBufferPoolAndFailsOnlyWithoutHeap) {
  Start("");
  g_nestedCell = Raw(reinterpret_cast<void*>(NestingAccessor));
  static RTS_UI8 s_data[16];
  InTask([&] {
    g_iDepth = 0;
    // First use of the pool. Five open calls take one buffer of 16 bytes each and no further
    // entry, so five equal sizes are noted.
    g_iNestTo = 5;
    g_nestedResult = ERR_OK;
    EXPECT_EQ(ERR_OK, AppCallGetProperty(nullptr, &g_nestedCell, s_data, 9));
    EXPECT_EQ(g_nestedResult, ERR_OK);
  });
  EXPECT_EQ(g_mem.appSizes, std::vector<RTS_SIZE>(5, 16)) << "five buffers in the static entries";
  InTask([&] {
    g_mem.appSizes.clear();
    g_iDepth = 0;
    // Five of the six calls find their buffers from before. The sixth needs a buffer and an entry
    // to keep it in, hence two blocks, the buffer first.
    g_iNestTo = 6;
    EXPECT_EQ(ERR_OK, AppCallGetProperty(nullptr, &g_nestedCell, s_data, 9));
  });
  ASSERT_EQ(g_mem.appSizes.size(), 2u) << "one buffer and one pool entry";
  EXPECT_EQ(g_mem.appSizes[0], 16u);
  InTask([&] {
    g_mem.bFail = true;
    g_iDepth = 0;
    // Six levels are served from the pool, and the seventh would need the heap, which now refuses.
    // The outermost call still returns ERR_OK.
    g_iNestTo = 7;
    g_nestedResult = ERR_OK;
    EXPECT_EQ(ERR_OK, AppCallGetProperty(nullptr, &g_nestedCell, s_data, 9));
    EXPECT_EQ(g_nestedResult, ERR_NOMEMORY) << "the seventh finds no free entry and no heap";
    // The same depth as before once more: the failed call must not have lost an entry or left a
    // buffer claimed.
    g_iDepth = 0;
    g_iNestTo = 6;
    g_nestedResult = ERR_OK;
    EXPECT_EQ(ERR_OK, AppCallGetProperty(nullptr, &g_nestedCell, s_data, 9));
    EXPECT_EQ(g_nestedResult, ERR_OK) << "six fit without the heap now";
  });
}

/* ---- frame --------------------------------------------------------------- */

TEST_F(CmpAppTest, OldBootprojectKeysMoveToTheirNewNames) {
  Start("[CmpApp]\r\nCreateBootprojectOnDownload=0\r\n");
  InTask([&] {
    RTS_I32 i = -1;
    // The start has moved the value. The default given here is 1, so the 0 can come just from the
    // old key.
    EXPECT_EQ(ERR_OK, SettgGetIntValue("CmpApp", "Bootproject.CreateOnDownload", &i, 1, 0));
    EXPECT_EQ(i, 0);
    EXPECT_NE(ERR_OK, SettgGetIntValue("CmpApp", "CreateBootprojectOnDownload", &i, 1, 0));
    EXPECT_NE(ERR_OK, SettgGetIntValue("CmpApp", "Bootproject.StoreOnlyOnDownload", &i, 0, 0))
        << "a missing old key writes nothing";
  });
  // The old key is gone from the file on the card as well, not just from the settings in memory.
  EXPECT_EQ(settgtest::GetFile("QSYSTEM/talo4.cfg").find("CreateBootprojectOnDownload"), std::string::npos);
}

TEST_F(CmpAppTest, ThirtyFiveEventsExistAfterStartAndTheServiceEventsAreNotAmongThem) {
  Start("");
  // A sample of the ids. An event that was not created is reported by the invalid handle alone,
  // which the second loop relies on.
  for (RTS_UI32 id : {0x00010001u, 0x00010009u, 0x0001000Cu, 0x0008001Cu, 0x00010025u, 0x00010020u, 0x0004001Eu})
    EXPECT_NE(AppGetEvent(id), RTS_INVALID_HANDLE) << std::hex << id;
  for (RTS_UI32 id : {0x00010010u, 0x0004001Fu, 0x00010027u, 0x00010028u, 0x00010026u})
    EXPECT_EQ(AppGetEvent(id), RTS_INVALID_HANDLE) << std::hex << id;
  InTask([&] {
    RTS_RESULT r = 1;
    RTS_HANDLE h = EventOpen(EVT_PrepareDownload, CMPID_CmpApp, &r);
    EXPECT_EQ(r, ERR_OK) << "the event manager's IEC binding finds it";
    EventClose(h);
  });
}

TEST_F(CmpAppTest, TheInterfaceObjectAnswersIdsZeroAndFourOnly) {
  Start("");
  APPLICATION* pApp = Create("App");
  InTask([&] {
    RTS_RESULT r = 0;
    IBase* pBase = testcm::CreateInstance(CLASSID_CCmpApp, &r);
    ASSERT_NE(pBase, nullptr);
    EXPECT_EQ(nullptr, pBase->QueryInterface(pBase, 7, &r));
    EXPECT_EQ(r, ERR_NOTIMPLEMENTED);
    ICmpApp* pItf = static_cast<ICmpApp*>(pBase->QueryInterface(pBase, ITFID_ICmpApp, &r));
    ASSERT_NE(pItf, nullptr);
    // The interface works on the same registry as the plain functions, so it finds the application
    // created through them.
    EXPECT_EQ(pApp, pItf->IAppFindApplicationByName("app", &r));
    EXPECT_EQ(ERR_NOTIMPLEMENTED, pItf->IAppAppendCode(pApp, nullptr, 0));
    EXPECT_EQ(ERR_OK, pItf->IAppDeleteApplications(0));
    EXPECT_EQ(nullptr, pItf->IAppFindApplicationByName("app", &r));
    // The interface and the instance are two references, and each is released on its own.
    pItf->Release(pItf);
    pBase->Release(pBase);
  });
}

TEST_F(CmpAppTest, LinkingMapsTheManagersMismatchesToTheDownloadsResults) {
  Start("");
  struct {
    const char* pszName;  // the double answers the name's number
    RTS_RESULT r;
  } cases[] = {{"0", ERR_OK},
               {"30", ERR_APP_LINK_SIGNATURE_MISMATCH},
               {"31", ERR_APP_LINK_VERSION_MISMATCH},
               {"16", ERR_APP_LINK_FUNCTION_NOT_FOUND},
               {"15", ERR_APP_LINK_FUNCTION_NOT_FOUND}};
  for (auto& c : cases) {
    // Signature and version go in and come out: the caller's 5 and 6 have to be replaced by the
    // found values, whatever the result is.
    RTS_VOID_FCTPTR pf = nullptr;
    RTS_UI32 ulSig = 5, ulVer = 6;
    EXPECT_EQ(c.r, AppGetAPI(c.pszName, &pf, &ulSig, &ulVer)) << c.pszName;
    EXPECT_EQ(ulSig, 0x1111u) << "the found signature is written back";
    EXPECT_EQ(ulVer, 0x2222u);
    EXPECT_EQ(g_cm.lastExternal, 1);
  }
}

TEST_F(CmpAppTest, TheExternalsAreOfferedByNameInOrder) {
  Start("");
  RTS_RESULT r = 1;
  std::vector<testcm::Offer> offers = testcm::Exports(CMPID_CmpApp, &r);
  EXPECT_EQ(r, ERR_OK);
  std::vector<std::string> names;
  for (auto& o : offers) {
    names.push_back(o.name);
    EXPECT_EQ(o.ext, 1);
    // One external carries a signature, the others offer 0. Its place in the list is checked
    // below, as the order of the names is fixed too.
    EXPECT_EQ(o.sig, o.name == "appgetprojectinformation" ? 0xA736D4E6u : 0u) << o.name;
  }
  ASSERT_EQ(names.size(), 23u);
  EXPECT_EQ(names.front(), "appgetapplicationinfo");
  EXPECT_EQ(names[7], "appgetprojectinformation");
  EXPECT_EQ(names.back(), "appfindapplicationbyname");
}

TEST_F(CmpAppTest, TheCurrentApplicationOutsideAnIecTaskIsTheOneBeingDownloaded) {
  Start("");
  // Created first, so an answer that merely took the first application of the registry would be
  // wrong.
  Create("Idle");
  APPLICATION* pLoading = Create("Loading");
  InTask([&] {
    appgetcurrent_struct rec{};
    static RTS_RESULT s_r;
    rec.pResult.set(&s_r);
    ASSERT_TRUE(testcm::CallExport(CMPID_CmpApp, "appgetcurrent", &rec));
    // This fixture has no task manager and nothing is being downloaded yet, so there is no current
    // application.
    EXPECT_EQ(rec.App.get(), nullptr);
    EXPECT_EQ(s_r, ERR_FAILED);
    AppSetOperatingState(pLoading, PLC_STATE_DOWNLOAD);
    testcm::CallExport(CMPID_CmpApp, "appgetcurrent", &rec);
    EXPECT_EQ(rec.App.get(), pLoading);
    EXPECT_EQ(s_r, ERR_OK);
  });
}

TEST_F(CmpAppTest, AnArchiveToTheControllerIsASourceDownloadAndAnXmlReplacesTheBootXml) {
  Start("", true, true);
  APPLICATION* pApp = Create("App");
  settgtest::PutFile("App.xml", "<new/>");
  settgtest::PutFile("App.boot.xml", "<old/>");
  // The extension is in capitals on purpose; the archive must be recognised all the same.
  static char s_szArchive[] = "ARCHIVE.PRJ";
  static char s_szXml[] = "App.xml";
  // Posts one step of a file transfer. Direction 1 leads to the controller, and phase 0 is the end
  // of the transfer, as the checks below show.
  auto transfer = [&](char* pszFile, RTS_UI16 usDirection, RTS_UI8 byPhase) {
    InTask([&] {
      static EVTPARAM_AppFileTransfer s_rec;
      s_rec = {};
      s_rec.pszFileName.set(pszFile);
      s_rec.usDirection = usDirection;
      s_rec.byPhase = byPhase;
      EventPost2(m_hFileTransfer, 1, 1, &s_rec);
    });
  };
  transfer(s_szArchive, 1, 1);
  transfer(s_szArchive, 1, 0);
  // The other direction is no source download, so the count stays at two.
  transfer(s_szArchive, 0, 1);
  ASSERT_EQ(2, Count(EVT_SourceDownload));
  EXPECT_EQ(g_seen[0].aulWords[0], Raw(s_szArchive));
  // Just the low byte of this word is the phase; the rest of the word is left out of the
  // comparison.
  EXPECT_EQ(g_seen[0].aulWords[1] & 0xFF, 1u);
  EXPECT_EQ(g_seen[1].aulWords[1] & 0xFF, 0u);

  transfer(s_szXml, 1, 0);
  EXPECT_EQ(settgtest::GetFile("App.boot.xml"), "<old/>") << "no valid boot project";
  // Set directly in the record. From here on the same transfer may replace the boot project's XML,
  // but not before its last phase.
  pApp->ulOperatingState |= PLC_STATE_BOOTPROJECT_VALID;
  transfer(s_szXml, 1, 1);
  EXPECT_EQ(settgtest::GetFile("App.boot.xml"), "<old/>") << "only at the end";
  transfer(s_szXml, 1, 0);
  EXPECT_EQ(settgtest::GetFile("App.boot.xml"), "<new/>");
}

TEST_F(CmpAppTest, TheExitHooksRemoveTheObjectAndEveryRecord) {
  Start("");
  Create("A");
  Create("B");
  InTask([&] {
    testcm::CallHook(CH_EXIT3, 0, 0, true);
    testcm::CallHook(CH_EXIT2, 0, 0, true);
  });
  EXPECT_EQ(0, AppGetNumOfApplications());
  EXPECT_EQ(AppGetEvent(EVT_PrepareStart), RTS_INVALID_HANDLE);
  const auto& objects = settgtest::UserMgr().objects;
  EXPECT_EQ(std::find(objects.begin(), objects.end(), "Device.PlcLogic"), objects.end());
  // The test's own exit runs the hooks once more: nothing is left to free.
}

/* ---- life cycle ----------------------------------------------------------- */

// Listens to the life-cycle events; a deny flag is set for the application
// named in g_denyName.
std::string g_denyName;
// Records before it decides, so a refused operation still shows its deny event. The application is
// read from word 0. While the name is set, stop, delete and start are refused alike, each through
// its own record type.
void RecordDeny(EventParam* p) {
  Record(p);
  APPLICATION* pApp = static_cast<Ptr32<APPLICATION>*>(p->pParamData.get())->get();
  if (g_denyName.empty() || g_denyName != pApp->szName) return;
  if (p->ulEvent == EVT_DenyStop) static_cast<EVTPARAM_CmpApp_DenyStop*>(p->pParamData.get())->bDeny = 1;
  if (p->ulEvent == EVT_DenyDelete) static_cast<EVTPARAM_CmpApp_DenyDelete*>(p->pParamData.get())->bDeny = 1;
  if (p->ulEvent == EVT_DenyStart) static_cast<EVTPARAM_CmpApp_Deny*>(p->pParamData.get())->bDeny = 1;
}

class LifeCycle : public CmpAppTest {
 protected:
  // Call it after Start and after the applications are created: the events must exist to be
  // opened, and clearing g_seen at the end drops what the set-up posted. It also switches off a
  // veto left in the component manager's double.
  void Listen() {
    g_denyName.clear();
    g_cm.disabledOperation = 0;
    InTask([&] {
      for (RTS_UI32 id : {EVT_DenyStart, EVT_PrepareStart, EVT_StartDone, EVT_DenyStop, EVT_PrepareStop, EVT_StopDone,
                          EVT_DenyDelete, EVT_PrepareDelete, EVT_DeleteDone, EVT_PrepareExit, EVT_ExitDone,
                          EVT_PrepareReset, EVT_GlobalExitOnResetDone, EVT_ResetDone, EVT_Exception}) {
        RTS_HANDLE h = EventOpen(id, CMPID_CmpApp, nullptr);
        EventRegisterCallbackFunction(h, RecordDeny, 0);
        m_listened.push_back(h);
      }
    });
    g_seen.clear();
  }
  // The listeners go before the base runs the exit hooks, so a name still set in g_denyName cannot
  // refuse the shutdown's stops.
  void TearDown() override {
    InTask([&] {
      for (RTS_HANDLE h : m_listened) {
        EventUnregisterCallbackFunction(h, RecordDeny);
        EventClose(h);
      }
    });
    g_denyName.clear();
    CmpAppTest::TearDown();
  }
  // Hands the ids out and empties the list, so each check covers the events since the previous
  // one. Some calls below use it just to discard.
  std::vector<RTS_UI32> Events() {
    std::vector<RTS_UI32> v;
    for (const Seen& s : g_seen) v.push_back(s.ulEvent);
    g_seen.clear();
    return v;
  }
  std::vector<RTS_HANDLE> m_listened;
};

TEST_F(LifeCycle, EventsComeInTheirFixedOrder) {
  Start("");
  APPLICATION* pApp = Create("App");
  Listen();
  InTask([&] {
    pApp->ulState = AS_STOP;
    EXPECT_EQ(ERR_OK, AppStartApplication(pApp));
    EXPECT_EQ((std::vector<RTS_UI32>{EVT_DenyStart, EVT_PrepareStart, EVT_StartDone}), Events());
    EXPECT_EQ(ERR_OK, AppStartApplication(pApp));
    EXPECT_TRUE(Events().empty()) << "running already";
    EXPECT_EQ(ERR_OK, AppStopApplication(pApp, -2, 4));
    EXPECT_EQ((std::vector<RTS_UI32>{EVT_DenyStop, EVT_PrepareStop, EVT_StopDone}), Events());
    EXPECT_EQ(ERR_OK, AppStopApplication(pApp, -2, 4));
    EXPECT_TRUE(Events().empty()) << "stopped already";
    AppStartApplication(pApp);
    // A reset needs this function; an application without it is refused with
    // ERR_APP_RESET_NO_INIT.
    AppSetGlobalInit(pApp, reinterpret_cast<RTS_VOID_FCTPTR>(GlobalInit));
    Events();
    EXPECT_EQ(ERR_OK, AppReset(pApp, 0, 0));
    // The application is running, so the reset first goes through a full stop with its own deny
    // event.
    EXPECT_EQ((std::vector<RTS_UI32>{EVT_DenyStop, EVT_PrepareStop, EVT_StopDone, EVT_PrepareReset,
                                     EVT_GlobalExitOnResetDone, EVT_ResetDone}),
              Events());
    EXPECT_EQ(static_cast<RTS_UI32>(AS_STOP), pApp->ulState) << "a reset leaves the application stopped";
    AppStartApplication(pApp);
    AppSetProgramLoaded(pApp, 1);
    Events();
    EXPECT_EQ(ERR_OK, AppDeleteApplication(pApp, 0));
    // The deny event for the delete comes before the stop, so a refusal leaves the application
    // running. The exit of the loaded program stands between PrepareDelete and DeleteDone.
    EXPECT_EQ((std::vector<RTS_UI32>{EVT_DenyDelete, EVT_DenyStop, EVT_PrepareStop, EVT_StopDone, EVT_PrepareDelete,
                                     EVT_PrepareExit, EVT_ExitDone, EVT_DeleteDone}),
              Events());
    EXPECT_EQ(nullptr, AppFindApplicationByName("App", nullptr));
  });
}

TEST_F(LifeCycle, VetoesKeepTheApplicationAsItIs) {
  Start("");
  APPLICATION* pApp = Create("App");
  Listen();
  InTask([&] {
    pApp->ulState = AS_RUN;
    g_denyName = "App";
    EXPECT_EQ(ERR_FAILED, AppStopApplication(pApp, -2, 4));
    EXPECT_EQ(static_cast<RTS_UI32>(AS_RUN), pApp->ulState);
    g_denyName.clear();
    // The second kind of veto comes from the component manager instead of a listener. It holds for
    // the stop reason 4, but not for reason 6 below.
    g_cm.disabledOperation = 1;
    g_cm.disabledBy = 0x1000;
    EXPECT_EQ(ERR_FAILED, AppStopApplication(pApp, -2, 4));
    EXPECT_EQ(static_cast<RTS_UI32>(AS_RUN), pApp->ulState);
    EXPECT_EQ(ERR_OK, AppStopApplication(pApp, -2, 6)) << "only a stop from outside is vetoed so";
    g_cm.disabledOperation = 0;
    // Set directly. As long as this bit is set a start is refused, and the state does not matter.
    pApp->ulOperatingState |= PLC_STATE_EXCEPTION;
    EXPECT_EQ(29, AppStartApplication(pApp));
  });
}

TEST_F(LifeCycle, DeletingAllLeavesTheRefusedOneAndItsResult) {
  Start("");
  Create("One");
  Create("Two");
  APPLICATION* pChild = Create("Child", nullptr, "One");
  ASSERT_NE(nullptr, pChild);
  Create("Three");
  Listen();
  InTask([&] {
    g_denyName = "Two";
    // The refusal of one application does not end the run: "Three" comes after "Two" and is
    // deleted all the same, and "Child" goes with its parent. The result of the refused one is
    // what is returned.
    EXPECT_EQ(ERR_NOT_SUPPORTED, AppDeleteApplications(0));
    EXPECT_EQ(1, AppGetNumOfApplications());
    EXPECT_NE(nullptr, AppFindApplicationByName("Two", nullptr));
    g_denyName.clear();
    EXPECT_EQ(ERR_OK, AppDeleteApplications(0));
    EXPECT_EQ(0, AppGetNumOfApplications());
  });
}

std::vector<APPLICATION*> g_bootprojectsDeleted;
// Takes the place of the real deletion and just notes the application, so the tests can check
// which boot projects would go and in what order.
RTS_RESULT RecordBootprojectDeletion(APPLICATION* pApp) {
  g_bootprojectsDeleted.push_back(pApp);
  return ERR_OK;
}

// With the IEC task manager's double and the boot project's deletion
// recorded.
class Protocol : public LifeCycle {
 protected:
  void SetUp() override {
    m_bIecTask = true;
    g_bootprojectsDeleted.clear();
    AppNeighbours::m_pfnDeleteBootproject = RecordBootprojectDeletion;
    g_initFlags.clear();
  }
  // The replaced function is put back after the base has run, since the exit hooks may still need
  // it. It is a static member, so the recorder would otherwise stay in use in later tests.
  void TearDown() override {
    LifeCycle::TearDown();
    AppNeighbours::m_pfnDeleteBootproject = AppDeleteBootproject;
  }
  // Gives an application what a reset asks for: an initialisation function and a loaded program.
  // The running state is set directly, so neither start events nor calls to the task manager come
  // from here.
  APPLICATION* Loaded(const char* pszName, const char* pszParent = nullptr) {
    APPLICATION* pApp = Create(pszName, nullptr, pszParent);
    InTask([&] {
      AppSetGlobalInit(pApp, reinterpret_cast<RTS_VOID_FCTPTR>(GlobalInit));
      AppSetProgramLoaded(pApp, 1);
      pApp->ulState = AS_RUN;
    });
    return pApp;
  }
};

TEST_F(Protocol, TheShutdownStopsEachApplicationWithTheTaskManagersDefaultWaitingTime) {
  Start("");
  Loaded("App");
  // Runs the first exit hook by itself. TearDown runs it again later, when the application is
  // stopped already.
  InTask([&] { testcm::CallHook(CH_EXIT_COMM, 0, 0, true); });
  ASSERT_EQ(g_iecTask.waits.size(), 1u);
  // As an unsigned number this is 0xFFFFFFFE, the same special value the other tests pass to
  // AppStopApplication as -2.
  EXPECT_EQ(g_iecTask.waits[0].first, static_cast<RTS_UI32>(-2)) << "bounded, not for ever";
  EXPECT_EQ(g_iecTask.waits[0].second, APP_STOP_REASON_SHUTDOWN);
}

TEST_F(Protocol, ResetsRunTheTaskManagersProtocolAndRefuseWhatCannotBeReset) {
  Start("");
  APPLICATION* pApp = Loaded("App");
  APPLICATION* pBare = Create("Bare");
  Listen();
  InTask([&] {
    EXPECT_EQ(ERR_OK, AppReset(pApp, 1, 0));
    EXPECT_EQ((std::vector<std::string>{"allowed", "prepare 0", "done 0", "enable"}), g_iecTask.calls);
    EXPECT_EQ(g_initFlags, (std::vector<RTS_UI32>{1})) << "cold";
    // The first three cases are refused before the task manager is asked, so their lists are
    // empty. Once the preparation has been asked for, "done" has to follow even if it failed; a
    // refusal at "allowed" needs no such end.
    struct {
      const char* pszWhat;
      RTS_UI16 usKind;
      RTS_UI32 ulSetBits;
      RTS_UI32 ulException;
      RTS_RESULT rAllowed, rPrepare, rExpected;
      std::vector<std::string> calls;
    } cases[] = {
        {"unknown kind", 3, 0, 0, ERR_OK, ERR_OK, ERR_PARAMETER, {}},
        {"unresolved references", 0, PLC_STATE_EXCEPTION, 24, ERR_OK, ERR_OK, ERR_FAILED, {}},
        {"warm after a retain mismatch", 0, PLC_STATE_RETAIN_MISMATCH, 0, ERR_OK, ERR_OK, ERR_NOT_SUPPORTED, {}},
        {"refused by the task manager", 0, 0, 0, 0x12, ERR_OK, 0x12, {"allowed"}},
        {"preparation failed", 1, 0, 0, ERR_OK, 0x13, 0x13, {"allowed", "prepare 0", "done 0"}},
    };
    for (const auto& c : cases) {
      pApp->ulState = AS_RUN;
      pApp->ulOperatingState |= c.ulSetBits;
      pApp->ulException = c.ulException;
      g_iecTask.calls.clear();
      g_iecTask.rAllowed = c.rAllowed;
      g_iecTask.rPrepare = c.rPrepare;
      EXPECT_EQ(c.rExpected, AppReset(pApp, c.usKind, 0)) << c.pszWhat;
      EXPECT_EQ(c.calls, g_iecTask.calls) << c.pszWhat;
      // A refused reset leaves no trace: the application is still running and the reset bit is
      // gone.
      EXPECT_EQ(static_cast<RTS_UI32>(AS_RUN), pApp->ulState) << c.pszWhat;
      EXPECT_EQ(0u, pApp->ulOperatingState & PLC_STATE_RESET) << c.pszWhat;
      // Takes this case's bits away again, otherwise the exception or the retain mismatch would
      // refuse the next case for the wrong reason.
      pApp->ulOperatingState &= ~c.ulSetBits;
    }
    g_iecTask.rAllowed = g_iecTask.rPrepare = ERR_OK;
    // The mismatch that stopped the warm reset above is set again, this time with an exception
    // code other than 24; the cold reset has to clear both bits and the code.
    pApp->ulOperatingState |= PLC_STATE_RETAIN_MISMATCH | PLC_STATE_EXCEPTION;
    pApp->ulException = 5;
    EXPECT_EQ(ERR_OK, AppReset(pApp, 1, 0)) << "a cold reset mends a retain mismatch";
    EXPECT_EQ(0u, pApp->ulOperatingState & (PLC_STATE_RETAIN_MISMATCH | PLC_STATE_EXCEPTION));
    EXPECT_EQ(0u, pApp->ulException);
    EXPECT_EQ(ERR_APP_RESET_NO_INIT, AppReset(pBare, 0, 0)) << "nothing loaded";
    // The double now refuses the reset instead of the stop. The id 0x77 comes back in the log
    // text, written with eight digits.
    g_cm.disabledOperation = 7;
    g_cm.disabledBy = 0x77;
    g_log.texts.clear();
    EXPECT_EQ(ERR_FAILED, AppReset(pApp, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"2/65540/1/52 Reset denied on <app>App</app> from <cmpid>0x00000077</cmpid>"}),
              g_log.texts);
    g_cm.disabledOperation = 0;
  });
}

TEST_F(Protocol, AnOriginResetRemovesEveryApplicationThatCanBeResetWithItsBootProject) {
  Start("");
  APPLICATION* pOne = Loaded("One");
  APPLICATION* pChild = Loaded("Child", "One");
  APPLICATION* pBare = Create("Bare");
  APPLICATION* pThree = Loaded("Three");
  Listen();
  InTask([&] {
    // "Bare" has nothing loaded and cannot be reset, which gives the result, but the run goes on
    // to "Three" behind it.
    EXPECT_EQ(ERR_APP_RESET_NO_INIT, AppResetAllApplications(2));
    EXPECT_EQ(1, AppGetNumOfApplications());
    EXPECT_EQ(pBare, AppFindApplicationByName("Bare", nullptr));
    EXPECT_EQ((std::vector<APPLICATION*>{pChild, pOne, pThree}), g_bootprojectsDeleted)
        << "the child is reset and deleted by its parent, first";
    EXPECT_TRUE(g_initFlags.empty()) << "an origin reset initialises nothing";
    EXPECT_EQ(0, Count(EVT_GlobalExitOnResetDone));
  });
}

TEST_F(Protocol, AnExceptionOutsideAnIecTaskDisablesTheApplicationAndDropsItsBootProject) {
  Start("");
  APPLICATION* pApp = Loaded("App");
  Listen();
  InTask([&] {
    EXPECT_EQ(ERR_FAILED, AppGenerateException(nullptr, 38)) << "no current application";
    EXPECT_EQ(ERR_OK, AppGenerateException(pApp, 38));
    // The third number in the log line is the exception's code: 38 here and 5 below, where the
    // code has no text and is called "Unknown".
    EXPECT_EQ((std::vector<std::string>{
                  "2/8/38/19 *EXCEPTION* <exception>Library target mismatch</exception> in application <app>App</app>"}),
              g_log.texts);
    EXPECT_EQ((std::vector<std::string>{"disable"}), g_iecTask.calls);
    EXPECT_EQ((std::vector<APPLICATION*>{pApp}), g_bootprojectsDeleted);
    EXPECT_NE(0u, pApp->ulOperatingState & PLC_STATE_EXCEPTION);
    EXPECT_EQ(38u, pApp->ulException);
    ASSERT_EQ(1, Count(EVT_Exception));
    EXPECT_EQ(0xFFFFFFFFu, g_seen.back().aulWords[1]) << "no task raised it";
    EXPECT_EQ(38u, g_seen.back().aulWords[2]);
    g_log.texts.clear();
    EXPECT_EQ(ERR_OK, AppGenerateException(pApp, 5));
    EXPECT_EQ((std::vector<std::string>{
                  "2/8/5/19 *EXCEPTION* <exception>Unknown</exception> in application <app>App</app>"}),
              g_log.texts);
  });
}

TEST_F(Protocol, AnExceptionFromAnIecTaskStopsTheApplicationAndExitKeepsItOnlyWhenAsked) {
  Start("");
  APPLICATION* pApp = Loaded("App");
  APPLICATION* pChild = Loaded("Child", "App");
  Listen();
  InTask([&] {
    // Not zero, so that keeping it at the first exit and clearing it at the second can be told
    // apart.
    RTS_GUID guid = {1, 2, 3, {4}};
    pApp->DataGuid = guid;
    // Makes the caller a task of this application. The external names no application, so it has to
    // be found through the current task.
    g_iecTask.bInTask = true;
    g_iecTask.task.pAppl = pApp;
    appgenerateexception_struct rec{};
    rec.ulException = 38;
    ASSERT_TRUE(testcm::CallExport(CMPID_CmpApp, "appgenerateexception", &rec));
    EXPECT_EQ(ERR_OK, rec.AppGenerateException);
    // The path through the task differs from the one outside: scheduling is not disabled and the
    // boot project stays.
    EXPECT_EQ((std::vector<std::string>{"task exception 38"}), g_iecTask.calls);
    EXPECT_TRUE(g_bootprojectsDeleted.empty());
    EXPECT_TRUE(g_log.texts.empty()) << "the task manager logs a task's exception";
    EXPECT_EQ(static_cast<RTS_UI32>(AS_STOP), pApp->ulState);
    EXPECT_EQ(static_cast<RTS_UI32>(AS_STOP), pChild->ulState) << "derived applications stop too";
    EXPECT_NE(0u, pApp->ulOperatingState & PLC_STATE_EXCEPTION);
    EXPECT_EQ(29, AppStartApplication(pApp));
    // Parent and child each go through a whole stop before the exception bit is posted; the
    // exception event comes last.
    EXPECT_EQ((std::vector<RTS_UI32>{EVT_DenyStop, EVT_PrepareStop, EVT_StopDone, EVT_DenyStop, EVT_PrepareStop,
                                     EVT_StopDone, EVT_OperatingStateChanged, EVT_Exception}),
              Events());
    g_iecTask.bInTask = false;
    EXPECT_EQ(ERR_OK, AppExitApplication(pApp, 1));
    EXPECT_NE(0u, pApp->ulOperatingState & PLC_STATE_EXCEPTION) << "kept for a reload";
    EXPECT_EQ(38u, pApp->ulException);
    EXPECT_EQ(0, memcmp(&guid, &pApp->DataGuid, sizeof guid));
    // The first exit has left its mark and unloaded the program. Both are undone here, so that the
    // second exit has something to do again.
    pApp->ulOperatingState &= ~PLC_STATE_EXIT;
    AppSetProgramLoaded(pApp, 1);
    // Without the wish to keep them, the exception bit, its code and the data GUID are cleared.
    EXPECT_EQ(ERR_OK, AppExitApplication(pApp, 0));
    EXPECT_EQ(0u, pApp->ulOperatingState & PLC_STATE_EXCEPTION);
    EXPECT_EQ(0u, pApp->ulException);
    const RTS_GUID zero{};
    EXPECT_EQ(0, memcmp(&zero, &pApp->DataGuid, sizeof guid));
  });
}

TEST_F(Protocol, AWarmResetClearsTheOutputSegmentAndAStopRefusedEndsThePreparation) {
  Start("");
  APPLICATION* pApp = Loaded("App");
  GiveAreas(pApp);
  PutSegmentTable({{8, 1, 16, 32, 0}});
  pApp->usSegmentTable = 1;
  pApp->usSegmentTableArea = 0;
  pApp->ulSegmentTableOffset = 8;
  // Covers the segment, which is bytes 16 to 47 of area 1, and some bytes on both sides, so that
  // clearing too much would show as well.
  memset(g_area1, 0xAA, 64);
  Listen();
  InTask([&] {
    g_denyName = "App";
    EXPECT_EQ(ERR_FAILED, AppReset(pApp, 0, 0));
    // The stop is refused after the preparation, so "done" still ends it, but "enable" does not
    // follow because nothing was reset.
    EXPECT_EQ((std::vector<std::string>{"allowed", "prepare 0", "done 0"}), g_iecTask.calls);
    EXPECT_EQ(static_cast<RTS_UI32>(AS_RUN), pApp->ulState);
    EXPECT_EQ(0u, pApp->ulOperatingState & PLC_STATE_RESET);
    EXPECT_EQ(0xAA, g_area1[16]);
    g_denyName.clear();
    EXPECT_EQ(ERR_OK, AppReset(pApp, 0, 0));
  });
  // Bytes 15 and 48 are the neighbours of the segment and must keep the pattern; the 32 bytes
  // between them are 0.
  EXPECT_EQ(0xAA, g_area1[15]);
  for (int i = 16; i < 48; i++) EXPECT_EQ(0, g_area1[i]) << i;
  EXPECT_EQ(0xAA, g_area1[48]);
  EXPECT_EQ(g_initFlags, (std::vector<RTS_UI32>{0})) << "warm";
}

}  // namespace
