// The component manager while the runtime runs: components loaded,
// initialised, exited, unloaded and removed one at a time, look-ups,
// requests of components, and the exit sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CM.h"
#include "CMMain.h"
#include "CmDoubles.h"
#include "kernelHost.h"
#include "symLib.h"
#include "taskLib.h"

using namespace cmtest;

namespace {

const char* kCfg = "ide0:\\QSYSTEM\\talo4.cfg";

// What the probe components do; reset for every test.
struct ProbeBehaviour {
  int iExitCommPending = 0;       // CH_EXIT_COMM passes answered with 10; -1: always
  RTS_UI32 ulMsPerExitComm = 0;   // time that passes in each CH_EXIT_COMM
  void (*pfOnCommCycle)() = nullptr;
};
ProbeBehaviour s_probe;
// Names that came with hooks 23, 24 and 25, as "<receiver>:<hook>:<name>".
std::vector<std::string> s_named;

template <int N>
struct Probe {
  static inline const char* name;
  static RTS_RESULT Hook(RTS_UI32 h, RTS_UINTPTR p1, RTS_UINTPTR) {
    world().hooks.emplace_back(name, h);
    if (h == CH_COMPONENT_INITIALISED || h == CH_COMPONENT_EXITING || h == CH_COMPONENT_LOADED)
      s_named.push_back(std::string(name) + ":" + std::to_string(h) + ":" +
                        reinterpret_cast<const char*>(p1));
    if (N == 0 && h == CH_EXIT_COMM) {
      world().ulTimeMs += s_probe.ulMsPerExitComm;
      if (s_probe.iExitCommPending != 0) {
        if (s_probe.iExitCommPending > 0) s_probe.iExitCommPending--;
        return ERR_PENDING;
      }
    }
    if (N == 0 && h == CH_COMM_CYCLE && s_probe.pfOnCommCycle != nullptr) s_probe.pfOnCommCycle();
    return ERR_OK;
  }
  static RTS_UI32 Version() { return 0x03040300; }
  static RTS_RESULT Entry(INIT_STRUCT* s, const char* pszName, CMPID id) {
    name = pszName;
    world().entries.push_back(pszName);
    s->CmpId = id;
    s->pfHookFunction = Hook;
    s->pfGetVersion = Version;
    return ERR_OK;
  }
};

}  // namespace

// A component loaded at run time, and the system components that the
// exit sequence keeps to the end; found by their entry names as any
// component is.
RTS_RESULT CmpProbe__Entry(INIT_STRUCT* s) { return Probe<0>::Entry(s, "CmpProbe", 0x7100); }
RTS_RESULT CmpMemGC__Entry(INIT_STRUCT* s) { return Probe<1>::Entry(s, "CmpMemGC", 31); }
RTS_RESULT SysSem__Entry(INIT_STRUCT* s) { return Probe<2>::Entry(s, "SysSem", 271); }
RTS_RESULT SysOut__Entry(INIT_STRUCT* s) { return Probe<3>::Entry(s, "SysOut", 267); }

namespace {

class CMRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    resetWorld();
    s_probe = ProbeBehaviour();
    s_named.clear();
    world().settingsFiles.insert(kCfg);
  }
  void TearDown() override {
    host::runInTaskFn([] { CMExit(); });
  }
  void Start(std::vector<const char*> listed) {
    for (size_t i = 0; i < listed.size(); i++)
      setting("ComponentManager", "Component." + std::to_string(i + 1), listed[i]);
    RTS_RESULT r = 99;
    host::runInTaskFn([&] { r = CMInit(kCfg, nullptr); });
    ASSERT_EQ(ERR_OK, r);
  }
  static RTS_HANDLE Load(const char* pszName, RTS_RESULT* pResult) {
    RTS_HANDLE h = nullptr;
    host::runInTaskFn([&] { h = CMLoadComponent(pszName, pResult); });
    return h;
  }
  template <class F>
  static RTS_RESULT Run(F f) {
    RTS_RESULT r = 99;
    host::runInTaskFn([&] { r = f(); });
    return r;
  }
  static void CommCycle() {
    host::runInTaskFn([] { CMCallHook(CH_COMM_CYCLE, 0, 0, 0); });
  }
  // The hooks of these receivers (and the posted events) in delivery order.
  static std::vector<std::string> Trace(std::vector<std::string> receivers) {
    std::vector<std::string> v;
    for (auto& h : world().hooks)
      for (auto& r : receivers)
        if (h.first == r) {
          char buf[64];
          if (r == "event")
            snprintf(buf, sizeof(buf), "event 0x%x", h.second);
          else
            snprintf(buf, sizeof(buf), "%s %u", r.c_str(), h.second);
          v.push_back(buf);
        }
    return v;
  }
};

// Its own init hooks, then the news of its initialisation, which every
// component gets.
const std::vector<RTS_UI32> kOwnInitHooks = {2, 3, 7, 4, 5, 6, CH_COMPONENT_INITIALISED};

TEST_F(CMRuntime, UnknownComponentIsNotLoaded) {
  Start({"CmpTestA"});
  RTS_RESULT r = 99;
  EXPECT_EQ(RTS_INVALID_HANDLE, Load("Nope", &r));
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_FAILED), r);
  r = 99;
  EXPECT_EQ(RTS_INVALID_HANDLE, Load(nullptr, &r));
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_FAILED), r);
}

TEST_F(CMRuntime, LoadedComponentWaitsForItsInitHooks) {
  Start({"CmpTestA"});
  size_t before = hooksOf("CmpTestA").size();
  RTS_RESULT r = 99;
  RTS_HANDLE h = Load("CmpProbe", &r);
  ASSERT_NE(RTS_INVALID_HANDLE, h);
  EXPECT_EQ(ERR_OK, r);
  // Everybody already in the list hears of the new component.
  std::vector<RTS_UI32> a = hooksOf("CmpTestA");
  EXPECT_EQ((std::vector<RTS_UI32>{CH_COMPONENT_LOADED}), std::vector<RTS_UI32>(a.begin() + before, a.end()));
  EXPECT_NE(std::find(s_named.begin(), s_named.end(), "SysSem:25:CmpProbe"), s_named.end());
  EXPECT_TRUE(hooksOf("CmpProbe").empty());
  CMPID id = 0;
  EXPECT_EQ(ERR_OK, Run([&] { return CMGetCmpId("CmpProbe", &id); }));
  EXPECT_EQ(0x7100u, id);

  // Loaded only: the communication cycle passes it by.
  CommCycle();
  EXPECT_TRUE(hooksOf("CmpProbe").empty());

  EXPECT_EQ(ERR_OK, Run([&] { return CMInitComponent(h); }));
  EXPECT_EQ(kOwnInitHooks, hooksOf("CmpProbe"));
  const LogLine* l = logFind("Call <cmp>CmpProbe</cmp> init hooks");
  ASSERT_NE(nullptr, l);
  EXPECT_EQ(1, l->iClass);
  EXPECT_EQ(49, l->iInfo);
  EXPECT_EQ(CH_COMPONENT_INITIALISED, hooksOf("CmpTestA").back());
  EXPECT_NE(std::find(s_named.begin(), s_named.end(), "SysSem:23:CmpProbe"), s_named.end());

  CommCycle();
  EXPECT_EQ(static_cast<RTS_UI32>(CH_COMM_CYCLE), hooksOf("CmpProbe").back());
  // A second init is refused: it is initialised already.
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_FAILED), Run([&] { return CMInitComponent(h); }));
}

TEST_F(CMRuntime, ExitedComponentGetsItsExitHooksAndNoMoreCycles) {
  Start({"CmpTestA"});
  RTS_HANDLE h = Load("CmpProbe", nullptr);
  ASSERT_NE(RTS_INVALID_HANDLE, h);
  // Loaded but not initialised: nothing to exit.
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_FAILED), Run([&] { return CMExitComponent(h); }));
  ASSERT_EQ(ERR_OK, Run([&] { return CMInitComponent(h); }));
  world().hooks.clear();

  EXPECT_EQ(ERR_OK, Run([&] { return CMExitComponent(h); }));
  EXPECT_EQ((std::vector<RTS_UI32>{CH_COMPONENT_EXITING, 10, 11, 12, 13, 14}), hooksOf("CmpProbe"));
  EXPECT_EQ((std::vector<RTS_UI32>{CH_COMPONENT_EXITING}), hooksOf("CmpTestA"));
  EXPECT_TRUE(logHas("Call <cmp>CmpProbe</cmp> exit hooks"));

  world().hooks.clear();
  CommCycle();
  EXPECT_TRUE(hooksOf("CmpProbe").empty());
  EXPECT_EQ((std::vector<RTS_UI32>{CH_COMM_CYCLE}), hooksOf("CmpTestA"));

  // Exited components can be initialised again.
  world().hooks.clear();
  EXPECT_EQ(ERR_OK, Run([&] { return CMInitComponent(h); }));
  EXPECT_EQ(kOwnInitHooks, hooksOf("CmpProbe"));
}

TEST_F(CMRuntime, UnloadedComponentIsGoneAndItsHandleRefused) {
  Start({"CmpTestA", "CmpTestB"});
  RTS_HANDLE h = Load("CmpProbe", nullptr);
  ASSERT_NE(RTS_INVALID_HANDLE, h);
  ASSERT_EQ(ERR_OK, Run([&] { return CMInitComponent(h); }));
  int count = CMGetNumOfComponents();

  world().hooks.clear();
  EXPECT_EQ(ERR_OK, Run([&] { return CMUnloadComponent(h); }));
  // Everybody hears of it, the component itself included.
  for (const char* who : {"SysSem", "CmpProbe"})
    EXPECT_NE(std::find(s_named.begin(), s_named.end(), std::string(who) + ":24:CmpProbe"), s_named.end());
  EXPECT_EQ((std::vector<RTS_UI32>{CH_COMPONENT_EXITING}), hooksOf("CmpTestB"));
  RTS_RESULT r = 99;
  RTS_HANDLE gone = nullptr;
  host::runInTaskFn([&] { gone = CMGetComponentByName("CmpProbe", &r); });
  EXPECT_EQ(RTS_INVALID_HANDLE, gone);
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_FAILED), r);
  // The count tells how many were ever added.
  EXPECT_EQ(count, CMGetNumOfComponents());

  // The old handle, and anything that is no record at all, is refused.
  static RTS_UI32 notARecord[32];
  for (RTS_HANDLE bad : {h, RTS_INVALID_HANDLE, static_cast<RTS_HANDLE>(nullptr),
                         static_cast<RTS_HANDLE>(notARecord)}) {
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), Run([&] { return CMInitComponent(bad); }));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), Run([&] { return CMExitComponent(bad); }));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), Run([&] { return CMUnloadComponent(bad); }));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), Run([&] { return CMRemoveComponent(bad); }));
  }

  // It can be loaded again, and comes last.
  h = Load("CmpProbe", nullptr);
  ASSERT_NE(RTS_INVALID_HANDLE, h);
  EXPECT_EQ(h, CMGetComponentByIndex(count - 1));
}

TEST_F(CMRuntime, ComponentInTheListIsNotLoadedTwice) {
  Start({"CmpTestA"});
  int entries = 0;
  for (auto& e : world().entries) entries += e == "CmpTestA";
  for (const char* name : {"CmpTestA", "CmpLog"}) {
    SCOPED_TRACE(name);
    RTS_RESULT r = 99;
    EXPECT_EQ(RTS_INVALID_HANDLE, Load(name, &r));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_DUPLICATE), r);
  }
  int after = 0;
  for (auto& e : world().entries) after += e == "CmpTestA";
  EXPECT_EQ(entries, after);  // its entry function was not run again
}

TEST_F(CMRuntime, RemoveByIdTakesOnlyLoadedComponents) {
  Start({"CmpTestA"});
  RTS_HANDLE h = Load("CmpProbe", nullptr);
  ASSERT_NE(RTS_INVALID_HANDLE, h);
  struct Case {
    const char* what;
    CMPID id;
    RTS_RESULT result;
  } cases[] = {
      {"id 0", 0, ERR_PARAMETER},
      {"initialised component", 0x7000, ERR_PARAMETER},
      {"no such id", 0x7777, ERR_PARAMETER},
      {"loaded component", 0x7100, ERR_OK},
      {"removed already", 0x7100, ERR_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, Run([&] { return CMRemoveComponentById(c.id); }));
  }
  EXPECT_EQ(nullptr, CMGetComponent(0x7100));
  EXPECT_NE(nullptr, CMGetComponent(0x7000));
}

TEST_F(CMRuntime, LookUpsByIdNameAndIndex) {
  Start({"CmpTestA", "CmpTestB"});
  char name[32];
  struct Case {
    CMPID id;
    RTS_SIZE size;
    RTS_RESULT result;
    const char* name;
  } cases[] = {
      {0, sizeof(name), ERR_OK, "CM"},       {1, sizeof(name), ERR_OK, "CM"},
      {264, sizeof(name), ERR_OK, "SysMem"}, {0x7001, sizeof(name), ERR_OK, "CmpTestB"},
      {0x7001, 5, ERR_BUFFERSIZE, "CmpT"},   {0x7777, sizeof(name), ERR_FAILED, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    strcpy(name, "");
    EXPECT_EQ(c.result, Run([&] { return CMGetCmpName(c.id, name, c.size); }));
    EXPECT_STREQ(c.name, name);
  }
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), Run([] { return CMGetCmpName(1, nullptr, 8); }));

  CMPID id = 0;
  EXPECT_EQ(ERR_OK, Run([&] { return CMGetCmpId("CmpTestB", &id); }));
  EXPECT_EQ(0x7001u, id);
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_FAILED), Run([&] { return CMGetCmpId("cmptestb", &id); }));
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), Run([] { return CMGetCmpId("CmpTestB", nullptr); }));
  RTS_RESULT r = 99;
  EXPECT_EQ(0u, Run([&] { return CMGetComponentByName(nullptr, &r) == RTS_INVALID_HANDLE ? 0u : 1u; }));
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), r);

  // Walking the list: by index and first/next agree, and end with 16.
  std::vector<COMPONENT_ENTRY*> byIndex, byWalk;
  host::runInTaskFn([&] {
    for (int i = 0; i < CMGetNumOfComponents(); i++) byIndex.push_back(CMGetComponentByIndex(i));
    EXPECT_EQ(nullptr, CMGetComponentByIndex(CMGetNumOfComponents()));
    EXPECT_EQ(nullptr, CMGetComponentByIndex(-1));
    RTS_RESULT res = 99;
    for (COMPONENT_ENTRY* p = CMGetFirstComponent(&res); p != nullptr; p = CMGetNextComponent(p, &res))
      byWalk.push_back(p);
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NO_OBJECT), res);
  });
  EXPECT_EQ(byIndex, byWalk);
  ASSERT_FALSE(byWalk.empty());
  EXPECT_STREQ("CM", byWalk.front()->pszName);
  EXPECT_STREQ("CmpTestB", byWalk.back()->pszName);
  EXPECT_EQ(byWalk.back(), CMGetComponent(0x7001));
}

TEST_F(CMRuntime, OperationDisabledIsAskedThroughItsEvent) {
  struct Case {
    const char* what;
    bool eventMgr;
    const char* disabling;
    void (*answer)(RTS_UI32, void*);
    RTS_RESULT result;
    int disabled;
  } cases[] = {
      {"switched off", true, "0", nullptr, ERR_NOT_SUPPORTED, -1},
      {"no event manager", false, nullptr, nullptr, ERR_NOT_SUPPORTED, -1},
      {"nobody answers", true, nullptr, nullptr, ERR_FAILED, 0},
      {"answered: disabled", true, nullptr,
       [](RTS_UI32 id, void* p) {
         auto* w = static_cast<RTS_UI32*>(p);
         if (id == EVT_CM_DisableOperation && w[0] == 7 && w[1] == 0x55) w[2] = w[3] = 1;
       },
       ERR_OK, 1},
      {"answered: allowed", true, nullptr,
       [](RTS_UI32 id, void* p) {
         if (id == EVT_CM_DisableOperation) static_cast<RTS_UI32*>(p)[3] = 1;
       },
       ERR_OK, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (c.disabling) setting("ComponentManager", "DisablingOperations", c.disabling);
    Start(c.eventMgr ? std::vector<const char*>{"CmpEventMgr"} : std::vector<const char*>{});
    world().pfOnPost = c.answer;
    int disabled = -1;
    EXPECT_EQ(c.result, Run([&] { return CMIsOperationDisabled(7, 0x55, &disabled); }));
    EXPECT_EQ(c.disabled, disabled);
    world().pfOnPost = nullptr;
  }
}

TEST_F(CMRuntime, ExitFlagAndExtraCycleRequest) {
  Start({"CmpTestA"});
  EXPECT_EQ(0u, CMGetExit());
  EXPECT_EQ(ERR_OK, Run([] { return CMSetExit(); }));
  EXPECT_EQ(1u, CMGetExit());
  size_t before = world().hooks.size();
  world().ulTimeMs += 100000;
  EXPECT_EQ(ERR_OK, Run([] { return CMCallExtraCommCycleHook(0, 0); }));
  EXPECT_EQ(before, world().hooks.size());
}

TEST_F(CMRuntime, IecWrappersWorkOnTheirRecords) {
  Start({"CmpTestA"});
  host::runInTaskFn([] {
    auto get = [](const char* n) {
      RTS_VOID_FCTPTR fn = nullptr;
      EXPECT_EQ(ERR_OK, CMGetAPI3(n, &fn, 1, nullptr, nullptr)) << n;
      return fn;
    };
    // IEC records hold 32-bit addresses: static, so they lie low.
    static char name[] = "CmpProbe";
    static RTS_RESULT r;
    static cmloadcomponent_struct load;
    load = {};
    load.pszComponentName.set(name);
    load.pResult.set(&r);
    reinterpret_cast<void (*)(cmloadcomponent_struct*)>(get("cmloadcomponent"))(&load);
    EXPECT_EQ(ERR_OK, r);
    ASSERT_NE(0xFFFFFFFFu, load.hComponent);

    static cmcomponent_struct c;
    auto call = [&](const char* fn, RTS_UI32 h) {
      c.hComponent = h;
      c.Result = 99;
      reinterpret_cast<void (*)(cmcomponent_struct*)>(get(fn))(&c);
      return c.Result;
    };
    EXPECT_EQ(ERR_OK, call("cminitcomponent", load.hComponent));
    EXPECT_EQ(ERR_OK, call("cmexitcomponent", load.hComponent));
    EXPECT_EQ(ERR_OK, call("cmunloadcomponent", load.hComponent));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), call("cminitcomponent", load.hComponent));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), call("cminitcomponent", 0x1000));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), call("cmremovecomponent", 0xFFFFFFFFu));

    static cmshutdown_struct s;
    s.Result = 99;
    reinterpret_cast<void (*)(cmshutdown_struct*)>(get("cmshutdown"))(&s);
    EXPECT_EQ(ERR_OK, s.Result);
    EXPECT_EQ(1u, CMGetExit());
  });
}

// A component removed by a higher-priority task while the main loop's
// walk stands on it: the walk goes on to the next component, and the
// record is freed once the walk has left.
TEST_F(CMRuntime, RemovalDuringACommunicationCycleWaitsForTheWalk) {
  Start({"CmpTestA"});
  RTS_HANDLE h = Load("CmpProbe", nullptr);
  ASSERT_NE(RTS_INVALID_HANDLE, h);
  ASSERT_EQ(ERR_OK, Run([&] { return CMInitComponent(h); }));
  // A follows the probe in the list from now on.
  RTS_HANDLE hA = nullptr;
  host::runInTaskFn([&] {
    hA = CMGetComponentByName("CmpTestA", nullptr);
    CMExitComponent(hA);
    CMUnloadComponent(hA);
  });
  RTS_HANDLE hA2 = Load("CmpTestA", nullptr);
  ASSERT_NE(RTS_INVALID_HANDLE, hA2);
  ASSERT_EQ(ERR_OK, Run([&] { return CMInitComponent(hA2); }));

  static RTS_HANDLE s_hProbe;
  s_hProbe = h;
  s_probe.pfOnCommCycle = [] {
    s_probe.pfOnCommCycle = nullptr;
    taskSpawn("tUnload", 50, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](long) -> int {
                return static_cast<int>(CMUnloadComponent(s_hProbe));
              }),
              0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  };
  world().hooks.clear();
  CommCycle();
  EXPECT_EQ((std::vector<RTS_UI32>{CH_COMM_CYCLE, CH_COMPONENT_EXITING}), hooksOf("CmpProbe"));
  EXPECT_EQ((std::vector<RTS_UI32>{CH_COMPONENT_EXITING, CH_COMM_CYCLE}), hooksOf("CmpTestA"));
  EXPECT_EQ(nullptr, CMGetComponent(0x7100));

  // The next cycle walks a clean list.
  world().hooks.clear();
  CommCycle();
  EXPECT_TRUE(hooksOf("CmpProbe").empty());
  EXPECT_EQ((std::vector<RTS_UI32>{CH_COMM_CYCLE}), hooksOf("CmpTestA"));
}

TEST_F(CMRuntime, ExitDeliversTheExitHooksInReverseOrderAndUnloadsEverything) {
  Start({"CmpEventMgr", "CmpMemGC", "CmpTestA", "CmpTestB"});
  world().hooks.clear();
  s_named.clear();
  ASSERT_EQ(ERR_OK, Run([] { return CMExit(); }));

  std::vector<std::string> expect = {
      "event 0x10001", "event 0x10002", "CmpTestB 10", "CmpTestA 10", "event 0x10003",
      "CmpTestB 11",   "CmpTestA 11",   "event 0x10004", "CmpTestB 12", "CmpTestA 12",
      "event 0x10005", "CmpTestB 13",   "CmpTestA 13", "CmpTestB 14", "CmpTestA 14",
      "CmpTestB 17",   "CmpTestA 17",   "CmpTestB 15", "CmpTestA 15",
      // Unloaded from the head of the list: the event manager, then A, then B.
      "CmpTestA 24", "CmpTestB 24", "CmpTestA 24", "CmpTestB 24", "CmpTestB 24"};
  EXPECT_EQ(expect, Trace({"event", "CmpTestA", "CmpTestB"}));
  EXPECT_EQ(1u, CMGetExit());

  // The exit hooks reach the system components after the others.
  std::vector<std::string> sem = Trace({"SysSem", "CmpTestA"});
  auto at = [&](const std::string& s) { return std::find(sem.begin(), sem.end(), s) - sem.begin(); };
  EXPECT_LT(at("CmpTestA 14"), at("SysSem 14"));

  // What the last component standing heard being unloaded, in order.
  std::vector<std::string> unloads;
  for (auto& n : s_named)
    if (n.rfind("SysSem:24:", 0) == 0) unloads.push_back(n.substr(10));
  EXPECT_EQ((std::vector<std::string>{"CmpEventMgr", "CmpTestA", "CmpTestB", "SysTime", "CmpSettings",
                                      "CmpLog"}),
            unloads);

  // The memory, console and garbage collector go last; the garbage
  // collector's report comes after everything else.
  std::vector<std::string> tail = Trace({"CmpMemGC", "SysMem", "SysOut"});
  ASSERT_GE(tail.size(), 4u);
  EXPECT_EQ((std::vector<std::string>{"CmpMemGC 24", "CmpMemGC 16", "SysMem 24", "SysOut 24"}),
            std::vector<std::string>(tail.end() - 4, tail.end()));
  EXPECT_EQ("SysOut 24", Trace({"CmpMemGC", "SysMem", "SysOut", "SysSem", "CmpTestA", "CmpTestB",
                                "CmpLog", "event"})
                             .back());
  EXPECT_TRUE(logHas("Kavanel Control shutdown..."));
  EXPECT_TRUE(logHas("Kavanel Control shutdown done"));
  EXPECT_EQ(nullptr, CMGetFirstComponent(nullptr));
}

TEST_F(CMRuntime, BusyExitCommIsRepeatedForAtMostTenSeconds) {
  struct Case {
    const char* what;
    int pending;
    int passes;
  } cases[] = {
      {"answers 10 twice", 2, 3},
      {"always 10: 10 s", -1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Start({"CmpTestA"});
    RTS_HANDLE h = Load("CmpProbe", nullptr);
    ASSERT_EQ(ERR_OK, Run([&] { return CMInitComponent(h); }));
    s_probe.iExitCommPending = c.pending;
    s_probe.ulMsPerExitComm = 1000;
    world().hooks.clear();
    Run([] { return CMExit(); });
    int n = 0;
    for (RTS_UI32 x : hooksOf("CmpTestA")) n += x == CH_EXIT_COMM;
    EXPECT_EQ(c.passes, n);
    EXPECT_TRUE(logHas("CH_EXIT_COMM done"));
    EXPECT_TRUE(logHas("Kavanel Control shutdown done"));
  }
}

}  // namespace

namespace {
RTS_HANDLE s_hUnloaded;
RTS_RESULT s_rUnload;
RTS_RESULT FakeSysModuleUnload(RTS_HANDLE hModule) {
  s_hUnloaded = hModule;
  return s_rUnload;
}
}  // namespace

// A module of its own is unloaded through the module component, whose 1
// means unloaded; a component in the image has no module.
TEST_F(CMRuntime, UnloadingAComponentUnloadsItsModule) {
  RTS_HANDLE hModule = reinterpret_cast<RTS_HANDLE>(0x4711);
  EXPECT_EQ(ERR_FAILED, MainUnloadComponent("CmpX", hModule));  // no module component
  ASSERT_EQ(OK, symAdd(sysSymTbl, "SysModuleUnload", reinterpret_cast<char*>(&FakeSysModuleUnload),
                       SYM_TEXT | SYM_GLOBAL, 0));
  struct Case {
    RTS_RESULT rUnload;
    RTS_RESULT rWant;
  } cases[] = {{1, ERR_OK}, {0, ERR_FAILED}};
  for (const Case& c : cases) {
    s_hUnloaded = nullptr;
    s_rUnload = c.rUnload;
    EXPECT_EQ(c.rWant, MainUnloadComponent("CmpX", hModule));
    EXPECT_EQ(hModule, s_hUnloaded);
  }
  s_hUnloaded = nullptr;
  EXPECT_EQ(ERR_OK, MainUnloadComponent("CmpX", RTS_INVALID_HANDLE));
  EXPECT_EQ(nullptr, s_hUnloaded);
  symRemove(sysSymTbl, "SysModuleUnload", SYM_TEXT | SYM_GLOBAL);
}
