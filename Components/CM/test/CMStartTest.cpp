// The component manager's start sequence, objects, functions by name and
// string utilities, against doubles of the system components.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "CM.h"
#include "CMMain.h"
#include "CMPriv.h"
#include "CmDoubles.h"
#include "kernelHost.h"

using namespace cmtest;

namespace {

const char* kCfg = "ide0:\\QSYSTEM\\talo4.cfg";

class CMStart : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    resetWorld();
    world().settingsFiles.insert(kCfg);
  }
  void TearDown() override {
    host::runInTaskFn([] { CMExit(); });
  }
  RTS_RESULT Init(const char* pszName = kCfg) {
    RTS_RESULT r = 99;
    host::runInTaskFn([&] { r = CMInit(pszName, nullptr); });
    return r;
  }
};

const std::vector<RTS_UI32> kInitHooks = {1, 8, 2, 3, 7, 4, 5, 6};

}  // namespace

TEST_F(CMStart, ListedComponentsGetEveryInitHookInListOrder) {
  setting("ComponentManager", "Component.1", "CmpTestA");
  setting("ComponentManager", "Component.2", "CmpTestB");
  setting("ComponentManager", "Component.4", "CmpTestC");  // behind the gap at .3
  ASSERT_EQ(ERR_OK, Init());

  EXPECT_EQ(kInitHooks, hooksOf("CmpTestA"));
  EXPECT_EQ(kInitHooks, hooksOf("CmpTestB"));
  EXPECT_TRUE(hooksOf("CmpTestC").empty());
  std::vector<std::string> listed;
  for (auto& e : world().entries)
    if (e.rfind("CmpTest", 0) == 0) listed.push_back(e);
  EXPECT_EQ((std::vector<std::string>{"CmpTestA", "CmpTestB"}), listed);

  // In list order: A's hook 3 comes before B's hook 3.
  size_t a3 = 0, b3 = 0;
  for (size_t i = 0; i < world().hooks.size(); i++) {
    if (world().hooks[i] == std::make_pair(std::string("CmpTestA"), 3u)) a3 = i;
    if (world().hooks[i] == std::make_pair(std::string("CmpTestB"), 3u)) b3 = i;
  }
  EXPECT_LT(a3, b3);

  // System components see hooks 1 and 8 exactly once.
  EXPECT_EQ(kInitHooks, hooksOf("CmpLog"));
  EXPECT_EQ(kInitHooks, hooksOf("SysMem"));
  EXPECT_TRUE(logHas("Kavanel Control ready"));

  host::runInTaskFn([] {
    CMCallHook(CH_COMM_CYCLE, 0, 0, 0);
    CMCallHook(CH_COMM_CYCLE, 0, 0, 0);
  });
  std::vector<RTS_UI32> expect = kInitHooks;
  expect.push_back(20);
  expect.push_back(20);
  EXPECT_EQ(expect, hooksOf("CmpTestA"));
}

TEST_F(CMStart, MissingFirstEntryIsSkippedAndAListedSystemComponentIsNotLoadedTwice) {
  setting("ComponentManager", "Component.0", "CmpLog");
  setting("ComponentManager", "Component.1", "CmpTestA");
  ASSERT_EQ(ERR_OK, Init());
  int n = 0;
  for (auto& e : world().entries) n += e == "CmpLog";
  EXPECT_EQ(1, n);
  EXPECT_EQ(kInitHooks, hooksOf("CmpLog"));
  EXPECT_EQ(kInitHooks, hooksOf("CmpTestA"));
}

TEST_F(CMStart, SecondInitEndIsRefused) {
  setting("ComponentManager", "Component.1", "CmpTestA");
  ASSERT_EQ(ERR_OK, Init());
  RTS_RESULT r = 0;
  host::runInTaskFn([&] { r = CMInitEnd(); });
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_DUPLICATE), r);
  EXPECT_EQ(kInitHooks, hooksOf("CmpTestA"));
}

TEST_F(CMStart, FailingComponentsAreLoggedAndGetNoHooks) {
  struct Case {
    const char* what;
    void (*arrange)();
    const char* message;
    int iInfo;
  } cases[] = {
      {"entry fails", [] { behaviour("CmpTestA").entryResult = ERR_FAILED; },
       "Init function failed of <cmp>CmpTestA</cmp>", 16},
      {"import fails", [] { behaviour("CmpTestA").importResult = ERR_FAILED; },
       "Import function failed of <name>CmpTestA</name>", 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.arrange();
    setting("ComponentManager", "Component.1", "CmpTestA");
    setting("ComponentManager", "Component.2", "CmpTestB");
    Init();
    const LogLine* l = logFind(c.message);
    ASSERT_NE(nullptr, l);
    EXPECT_EQ(4, l->iClass);
    EXPECT_EQ(c.iInfo, l->iInfo);
    EXPECT_TRUE(hooksOf("CmpTestA").empty());
    EXPECT_EQ(kInitHooks, hooksOf("CmpTestB"));
  }
}

TEST_F(CMStart, UnknownComponentIsLoggedAndTheOthersComeUp) {
  setting("ComponentManager", "Component.1", "CmpNoSuchComponent");
  setting("ComponentManager", "Component.2", "CmpTestB");
  Init();
  const LogLine* l = logFind("*** Error: <cmp>CmpNoSuchComponent</cmp> NOT loaded");
  ASSERT_NE(nullptr, l);
  EXPECT_EQ(4, l->iClass);
  EXPECT_EQ(12, l->iInfo);
  EXPECT_EQ(kInitHooks, hooksOf("CmpTestB"));
}

TEST_F(CMStart, ComponentTakingOverInitEndHoldsBackTheLaterHooks) {
  behaviour("CmpTestA").takeOverInitEnd = true;
  setting("ComponentManager", "Component.1", "CmpTestA");
  setting("ComponentManager", "Component.2", "CmpTestB");
  ASSERT_EQ(ERR_OK, Init());
  EXPECT_EQ((std::vector<RTS_UI32>{1, 8, 2}), hooksOf("CmpTestB"));
  EXPECT_FALSE(logHas("Kavanel Control ready"));

  // Nobody is in state 4 yet: a communication cycle reaches no one.
  host::runInTaskFn([] { CMCallHook(CH_COMM_CYCLE, 0, 0, 0); });
  EXPECT_EQ((std::vector<RTS_UI32>{1, 8, 2}), hooksOf("CmpTestB"));

  // That pass was the first communication cycle: InitEnd is now too late.
  RTS_RESULT r = 0;
  host::runInTaskFn([&] { r = CMInitEnd(); });
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_DUPLICATE), r);
}

// The boot task may load and initialise a component while the start
// still delivers its init hooks: each of them reaches it once.
TEST_F(CMStart, ComponentInitialisedDuringTheStartGetsEachInitHookOnce) {
  behaviour("CmpTestA").takeOverInitEnd = true;
  setting("ComponentManager", "Component.1", "CmpTestA");
  ASSERT_EQ(ERR_OK, Init());
  EXPECT_EQ(0, CMIsStarted());
  RTS_RESULT r = 99;
  host::runInTaskFn([&] {
    RTS_HANDLE h = CMLoadComponent("CmpTestB", &r);
    ASSERT_NE(RTS_INVALID_HANDLE, h);
    r = CMInitComponent(h);
  });
  EXPECT_EQ(ERR_OK, r);
  host::runInTaskFn([&] { r = CMInitEnd(); });
  EXPECT_EQ(ERR_OK, r);
  EXPECT_EQ(1, CMIsStarted());
  EXPECT_EQ((std::vector<RTS_UI32>{2, 3, 7, 4, 5, 6, CH_COMPONENT_INITIALISED}), hooksOf("CmpTestB"));
}

// Loaded before the start's CH_INIT walk reaches it: that walk gives it
// CH_INIT, its own initialisation the rest.
TEST_F(CMStart, ComponentLoadedBeforeTheInitWalkIsNotGivenCH_INITTwice) {
  setting("ComponentManager", "Component.1", "CmpTestA");
  ASSERT_EQ(ERR_OK, Init());
  host::runInTaskFn([] {
    RTS_HANDLE h = CMLoadComponent("CmpTestB", nullptr);
    ASSERT_NE(RTS_INVALID_HANDLE, h);
    CMCallHook(CH_INIT, 0, 0, 0);
    EXPECT_EQ(ERR_OK, CMInitComponent(h));
  });
  EXPECT_EQ((std::vector<RTS_UI32>{2, 3, 7, 4, 5, 6, CH_COMPONENT_INITIALISED}), hooksOf("CmpTestB"));
}

TEST_F(CMStart, TakenOverInitEndDeliversTheRest) {
  behaviour("CmpTestA").takeOverInitEnd = true;
  setting("ComponentManager", "Component.1", "CmpTestA");
  ASSERT_EQ(ERR_OK, Init());
  RTS_RESULT r = 99;
  host::runInTaskFn([&] { r = CMInitEnd(); });
  EXPECT_EQ(ERR_OK, r);
  EXPECT_EQ(kInitHooks, hooksOf("CmpTestA"));
  EXPECT_TRUE(logHas("Kavanel Control ready"));
}

// An instance registered during CH_INIT delivers hook 27 to everybody;
// that notification must not be taken for the end of the init phase.
TEST_F(CMStart, InstanceRegisteredAtInitStillLetsTheStartFinish) {
  behaviour("CmpTestA").registerInstanceAtInit = true;
  setting("ComponentManager", "Component.1", "CmpTestA");
  setting("ComponentManager", "Component.2", "CmpTestB");
  ASSERT_EQ(ERR_OK, Init());
  EXPECT_TRUE(logHas("Kavanel Control ready"));
  std::vector<RTS_UI32> b = hooksOf("CmpTestB");
  ASSERT_EQ(9u, b.size());
  EXPECT_EQ(CH_ON_REGISTER_INSTANCE | (0x7000u << 16), b[2]);  // class id of A's instance
  EXPECT_EQ(static_cast<RTS_UI32>(CH_INIT2), b[4]);
}

TEST_F(CMStart, SettingsFileChoice) {
  struct Case {
    const char* given;
    std::vector<std::string> accepted;
    std::vector<std::string> tried;
    RTS_RESULT result;
    const char* message;
  } cases[] = {
      {kCfg, {kCfg}, {kCfg}, ERR_OK, nullptr},
      {"x.cfg", {"KavanelControl"}, {"x.cfg", "KavanelControl"}, ERR_OK, nullptr},
      {"x.cfg", {}, {"x.cfg", "KavanelControl"}, ERR_FAILED, "Cannot find configuration <file>x.cfg</file>"},
      {nullptr, {"KavanelSP"}, {"KavanelControl", "KavanelSP"}, ERR_OK, nullptr},
      {nullptr, {}, {"KavanelControl", "KavanelSP"}, ERR_FAILED,
       "Cannot find configuration <file>KavanelControl</file>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given ? c.given : "(null)");
    TearDown();
    SetUp();
    world().settingsFiles.clear();
    for (auto& a : c.accepted) world().settingsFiles.insert(a);
    EXPECT_EQ(c.result, Init(c.given));
    EXPECT_EQ(c.tried, world().settingsTried);
    if (c.message) {
      EXPECT_TRUE(logHas(c.message));
    }
  }
}

TEST_F(CMStart, WrongByteOrderRefusesToStart) {
  auto saved = CMNeighbours::m_pfnStoreLE;
  CMNeighbours::m_pfnStoreLE = [](void* p, RTS_UI32 v, int n) {
    auto* b = static_cast<RTS_UI8*>(p);
    for (int i = 0; i < n; i++) b[i] = static_cast<RTS_UI8>(v >> (8 * (n - 1 - i)));
  };
  setting("ComponentManager", "Component.1", "CmpTestA");
  RTS_RESULT r = Init();
  CMNeighbours::m_pfnStoreLE = saved;
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_FAILED), r);
  EXPECT_TRUE(logHas("<cmp>CMBasicChecks</cmp>: SWAP16u failed with values <swap>{d3, 72}</swap>"));
  EXPECT_TRUE(logHas("RtsBasicChecks failed. Cannot start the runtime system"));
  EXPECT_TRUE(hooksOf("CmpTestA").empty());
}

TEST_F(CMStart, ObjectsByClassAndInterface) {
  setting("ComponentManager", "Component.1", "CmpTestA");
  setting("ComponentManager", "Component.2", "CmpTestB");
  ASSERT_EQ(ERR_OK, Init());
  host::runInTaskFn([] {
    RTS_RESULT r = 99;
    IBase* a = CMCreateInstance(0x7000, &r);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, CMCreateInstance(0x7000, nullptr));
    RTS_I32 before = a->AddRef(a) - 1;
    a->Release(a);
    EXPECT_EQ(a, a->QueryInterface(a, 0, &r));
    EXPECT_EQ(before + 1, a->Release(a) + 1);
    r = 0;
    EXPECT_EQ(nullptr, a->QueryInterface(a, 0x1234, &r));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NOTIMPLEMENTED), r);
    EXPECT_EQ(nullptr, CMCreateInstance(0x6FFF, nullptr));

    // The manager's own object: ICM, ICMUtils and the basic checks.
    IBase* cm = CMCreateInstance(CLASSID_CCM, nullptr);
    ASSERT_NE(nullptr, cm);
    auto* utl = static_cast<ICMUtils*>(cm->QueryInterface(cm, ITFID_ICMUtils, nullptr));
    ASSERT_NE(nullptr, utl);
    EXPECT_EQ(0, utl->ICMUtlStrICmp("abc", "ABC"));
    auto* icm = static_cast<ICM*>(cm->QueryInterface(cm, ITFID_ICM, nullptr));
    ASSERT_NE(nullptr, icm);
    EXPECT_EQ(0, icm->ICMUtlStrICmp("x", "X"));
    EXPECT_NE(nullptr, cm->QueryInterface(cm, ITFID_ICmpMgrBasicChecks, nullptr));

    // Instances: hook 27 to all; lookup by class and instance id.
    EXPECT_EQ(ERR_OK, CMRegisterInstance(0x7001, 5, a));
    EXPECT_EQ(a, CMGetInstance(0x7001, 5, &r));
    EXPECT_EQ(nullptr, CMGetInstance(0x7001, 6, &r));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_FAILED), r);
    EXPECT_EQ(ERR_OK, CMUnregisterInstance(a));
    EXPECT_EQ(nullptr, CMGetInstance(0x7001, 5, &r));
  });
  for (const char* cmp : {"CmpTestA", "CmpTestB"}) {
    std::vector<RTS_UI32> h = hooksOf(cmp);
    ASSERT_GE(h.size(), 2u);
    EXPECT_EQ(CH_ON_REGISTER_INSTANCE | (0x7001u << 16), h[h.size() - 2]);
  }
  EXPECT_EQ(28u, hooksOf("CmpTestB").back());
}

TEST_F(CMStart, ClassListHoldsTwoHundred) {
  ASSERT_EQ(ERR_OK, Init());
  host::runInTaskFn([] {
    CLASSID cid = 0x50000;
    int n = 0;
    RTS_HANDLE first = CMRegisterClass(0x50000, cid++);
    ASSERT_NE(RTS_INVALID_HANDLE, first);
    // A known id is updated, not added.
    RTS_HANDLE again = CMRegisterClass(0x50001, 0x50000);
    EXPECT_EQ(first, again);
    EXPECT_EQ(static_cast<CMPID>(0x50001), static_cast<CLASS_ENTRY*>(again)->CmpId);
    while (CMRegisterClass(0x50000, cid++) != RTS_INVALID_HANDLE) n++;
    // Every class of the start plus n more make 200.
    EXPECT_GT(n, 150);
    EXPECT_EQ(RTS_INVALID_HANDLE, CMRegisterClass(1, 0x6FFFF));
    // A full list refuses before it looks: also a known id.
    EXPECT_EQ(RTS_INVALID_HANDLE, CMRegisterClass(0x50002, 0x50000));
    EXPECT_EQ(static_cast<CMPID>(0x50001), static_cast<CLASS_ENTRY*>(first)->CmpId);
  });
}

TEST_F(CMStart, FunctionsByNameWithSignatureAndVersion) {
  setting("ComponentManager", "Component.1", "CmpTestA");
  ASSERT_EQ(ERR_OK, Init());
  host::runInTaskFn([] {
    struct Case {
      const char* name;
      int ext;
      RTS_UI32 sig;
      RTS_UI32 ver;
      RTS_RESULT result;
      RTS_UI32 sigAfter;
      RTS_UI32 verAfter;
    } cases[] = {
        {"cmaddcomponent", 1, 0x0BB7EC56, 0x03040100, ERR_OK, 0x0BB7EC56, 0x03040100},
        {"cmaddcomponent", 1, 0x0BB7EC56, 0x03FF0000, ERR_OK, 0x0BB7EC56, 0x03FF0000},
        {"cmaddcomponent", 1, 0x0BB7EC56, 0x04000000, ERR_VERSION_MISMATCH, 0x0BB7EC56, 0x03040100},
        {"cmaddcomponent", 1, 0x11111111, 0x03040100, ERR_SIGNATURE_MISMATCH, 0x0BB7EC56, 0x03040100},
        {"cmaddcomponent", 1, 0, 0, ERR_OK, 0, 0},
        {"CMUTLSTRICMP", 1, 0, 0, ERR_OK, 0, 0},
        {"CMUTLSTRICMP", 0, 0, 0, ERR_FAILED, 0, 0},
        {"nosuchfunction", 1, 0, 0, ERR_FAILED, 0, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.ver));
      RTS_VOID_FCTPTR fn = reinterpret_cast<RTS_VOID_FCTPTR>(1);
      RTS_UI32 sig = c.sig, ver = c.ver;
      EXPECT_EQ(c.result, CMGetAPI3(c.name, &fn, c.ext, &sig, &ver));
      EXPECT_EQ(c.result == ERR_OK, fn != nullptr);
      EXPECT_EQ(c.sigAfter, sig);
      EXPECT_EQ(c.verAfter, ver);
    }
    std::string n63(63, 'a'), n64(64, 'a');
    RTS_VOID_FCTPTR fn;
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_FAILED), CMGetAPI3(n63.c_str(), &fn, 1, nullptr, nullptr));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_BUFFERSIZE), CMGetAPI3(n64.c_str(), &fn, 1, nullptr, nullptr));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), CMGetAPI3(nullptr, &fn, 1, nullptr, nullptr));

    // No component offers "CMExitLoop": the manager offers MainExitLoop.
    EXPECT_EQ(ERR_OK, CMGetAPI3("CMExitLoop", &fn, 1, nullptr, nullptr));
    EXPECT_EQ(reinterpret_cast<RTS_VOID_FCTPTR>(MainExitLoop), fn);

    // The found wrapper works on its parameter record.
    ASSERT_EQ(ERR_OK, CMGetAPI3("cmaddcomponent", &fn, 1, nullptr, nullptr));
    static char name[] = "CmpAddedByIec";
    static RTS_RESULT r = 99;  // IEC records hold 32-bit addresses: static, low
    cmaddcomponent_struct rec{};
    rec.pszComponentName.set(name);
    rec.CmpId = 0x4444;
    rec.pResult.set(&r);
    reinterpret_cast<void (*)(cmaddcomponent_struct*)>(fn)(&rec);
    EXPECT_EQ(ERR_OK, r);
    CMPID id = 0;
    EXPECT_EQ(ERR_OK, CMGetCmpId("CmpAddedByIec", &id));
    EXPECT_EQ(0x4444u, id);
  });
}

TEST_F(CMStart, OverloadableFunctionsLetTheLaterExporterWin) {
  for (int overloadable = 0; overloadable <= 1; overloadable++) {
    SCOPED_TRACE(overloadable);
    TearDown();
    SetUp();
    behaviour("CmpTestA").exportName = "dupfunc";
    behaviour("CmpTestB").exportName = "dupfunc";
    setting("ComponentManager", "Component.1", "CmpTestA");
    setting("ComponentManager", "Component.2", "CmpTestB");
    setting("ComponentManager", "OverloadableFunctions", overloadable ? "1" : "0");
    ASSERT_EQ(ERR_OK, Init());
    RTS_VOID_FCTPTR fn = nullptr;
    host::runInTaskFn([&] { EXPECT_EQ(ERR_OK, CMGetAPI3("dupfunc", &fn, 1, nullptr, nullptr)); });
    EXPECT_EQ(overloadable ? exportedByB : exportedByA, fn);
  }
}

TEST_F(CMStart, ManagerEventsAreCreatedAfterInit) {
  setting("ComponentManager", "Component.1", "CmpEventMgr");
  ASSERT_EQ(ERR_OK, Init());
  EXPECT_EQ((std::vector<RTS_UI32>{0x10001, 0x10002, 0x10003, 0x10005, 0x10004, 0x10006}),
            world().eventsCreated);
}
