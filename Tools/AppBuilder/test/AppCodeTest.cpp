// Generated code run as talo4 runs it: areas in low memory, the code
// area executable and known as IEC code, externals in their cells, every
// entry called through SysCpuCallIecFuncWithParams.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppBuilder.h"
#include "AppTestUtil.h"
#include "SysCpuHandling.h"
#include "SysMem.h"
#include "SysSem.h"
#include "TestCM.h"
#include "kernelHost.h"
#include "lowmem.h"
#include "talo4app.h"
#include "taskLib.h"

using namespace appbuild;

namespace {

uint32_t A32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
template <class T = uint8_t>
T* P(uint32_t a) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(a));
}

// What the externals saw.
struct Calls {
  std::vector<std::string> log;   // slots and I/O calls in order
  uint32_t hTaskSeen = 0;
  uint32_t itf = 0, unregistered = 0;
  struct {
    int16_t n = 0;
    uint32_t name = 0, infos = 0;
  } setup;
  uint32_t connectors = 0, connectorCount = 99, taskMaps = 0, taskMapCount = 0;
  uint16_t inputValue = 0;
} g;

void RtsCycle2(void* p) {
  auto* r = static_cast<int32_t*>(p);
  EXPECT_EQ(r[0], r[1]);
  g.log.push_back(std::to_string(r[0]));
  g.hTaskSeen = static_cast<uint32_t>(r[2]);
}
void SetupTasks(void* p) {
  auto* b = static_cast<uint8_t*>(p);
  memcpy(&g.setup.n, b + 2, 2);
  memcpy(&g.setup.name, b + 4, 4);
  memcpy(&g.setup.infos, b + 8, 4);
}
void SysTimeGetMsStub(void* p) { *static_cast<uint32_t*>(p) = 1234; }
void RegisterInstance3(void* p) {
  auto* w = static_cast<uint32_t*>(p);
  g.itf = w[0];
  w[2] = 0x4711;
}
void UnregisterInstance(void* p) { g.unregistered = static_cast<uint32_t*>(p)[0]; }
void UpdateConfiguration(void* p) {
  auto* w = static_cast<uint32_t*>(p);
  g.connectors = w[0];
  g.connectorCount = w[1];
  g.log.push_back("config");
}
void UpdateMapping(void* p) {
  auto* w = static_cast<uint32_t*>(p);
  g.taskMaps = w[0];
  g.taskMapCount = w[1];
}
// Stands in for a driver: the first channel of the map gets the input.
void ReadInputs(void* p) {
  auto* map = P<TALO4_IO_TASK_MAP>(static_cast<uint32_t*>(p)[0]);
  auto* cm = P<TALO4_IO_CONNECTOR_MAP>(map->pConnectorMapList);
  auto* ch = P<TALO4_IO_CHANNEL_MAP>(cm->pChannelMapList);
  *P<uint16_t>(ch[0].pbyIecAddress) = g.inputValue;
  g.log.push_back("read");
}
void WriteOutputs(void*) { g.log.push_back("write"); }
void EmptyFun(void*) {}

}  // namespace

namespace {

void Start();

// The externals the tests record, by name.
apptest::LoadedApp::IecFn Resolve(const std::string& name) {
  static const std::map<std::string, void (*)(void*)> kExternals = {
      {"__sys__rts__cycle__2", RtsCycle2},
      {"__sys__setup__tasks", SetupTasks},
      {"systimegetms", SysTimeGetMsStub},
      {"iecvaraccregisterinstance3", RegisterInstance3},
      {"iecvaraccunregisterinstance", UnregisterInstance},
      {"iomgrupdateconfiguration", UpdateConfiguration},
      {"iomgrupdatemapping", UpdateMapping},
      {"iomgrreadinputs", ReadInputs},
      {"iomgrwriteoutputs", WriteOutputs}};
  auto it = kExternals.find(name);
  return it == kExternals.end() ? EmptyFun : it->second;
}

const Image& Started(const Image& img) {
  Start();
  return img;
}

// One application laid out as a download lays it out, on a fresh set of
// components and with the record of external calls cleared.
class Loaded : public apptest::LoadedApp {
 public:
  explicit Loaded(const Image& img) : LoadedApp(Started(img), Resolve) {}
  static RTS_VOID_FCTPTR Fn(uint32_t a) { return reinterpret_cast<RTS_VOID_FCTPTR>(static_cast<uintptr_t>(a)); }
  TALO4_TASK_INFO* Task(int i) { return P<TALO4_TASK_INFO>(P<uint32_t>(g.setup.infos)[i]); }
  void Cycle(int i, uint32_t hTask = 0x5150) {
    TALO4_TASK_INFO* ti = Task(i);
    uint32_t block[4] = {A32(ti), 0xA0A0, hTask, 0};
    CallCell(ti->dwTaskEntryFunctionPointer, block, 16);
  }
};

// A fault in generated code suspends the task; the test must see it did
// not get to its end.
template <class F>
void InTask(F f) {
  bool done = false;
  testcm::InTask([&] {
    f();
    done = true;
  });
  EXPECT_TRUE(done) << "the test's task stopped early (a fault in generated code?)";
}

void Start() {
  testcm::Reset();
  EXPECT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, SysCpuHandling__Entry}));
  testcm::CallHook(CH_INIT_SYSTEM);
  g = Calls();
}

}  // namespace

namespace {

// A method of a function block (the symbol configuration, a driver),
// called through its table as the runtime does: {instance, arguments...,
// return word}.
struct Methods {
  uint32_t ref;
  uint32_t Call(int slot, std::vector<uint32_t> args, uint32_t* pResult = nullptr) {
    uint32_t table = *P<uint32_t>(ref);
    uint32_t instance = ref - P<uint32_t>(table)[0];
    uint32_t cell = P<uint32_t>(table)[slot];
    std::vector<uint32_t> block = {instance};
    block.insert(block.end(), args.begin(), args.end());
    block.push_back(0xDEADBEEF);
    Loaded::CallCell(cell, block.data(), static_cast<int>(4 * block.size()));
    if (pResult) *pResult = block.back();
    return block.back();
  }
};
// Slots of the table registered through iecvaraccregisterinstance3.
enum {
  kBrowseDown = 3, kBrowseGetNext = 4, kBrowseGetRoot = 5, kBrowseUp = 6, kGetAccessRights = 8, kGetAddress = 9,
  kGetNode = 10, kGetNodeFullPath = 11, kGetNodeName = 12, kGetNodeType = 13, kGetSize = 14,
  kGetTypeClass = 17, kGetValue = 20, kSetValue = 22, kSwap = 23
};

std::string CStr(uint32_t a) { return a ? std::string(P<char>(a)) : std::string("(null)"); }

}  // namespace

TEST(AppCode, CounterRelocatesItselfAndRunsItsTask) {
  InTask([] {
    for (bool bLinkTable : {true, false}) {
      const Image& img = apptest::Example("counter");
      Loaded app(img);
      app.Ready(bLinkTable);
      // __sys__setup__tasks with the application's name and its Task_Info.
      ASSERT_EQ(1, g.setup.n);
      EXPECT_EQ("Counter", CStr(g.setup.name));
      TALO4_TASK_INFO* ti = app.Task(0);
      EXPECT_EQ("MainTask", CStr(ti->pszName));
      EXPECT_EQ(5, ti->nPriority);
      EXPECT_EQ(0, ti->KindOfTask);
      EXPECT_EQ(1, ti->bWatchdog);
      EXPECT_EQ(1000000u, ti->tWatchdogTime);
      EXPECT_EQ(10000u, ti->tInterval);
      EXPECT_EQ(1u, ti->dwWatchdogSensitivity);
      EXPECT_EQ(2u, ti->dwVersion);
      // Three cycles: the counter in the data area, the external through
      // its cell, the four slots around the program with the task handle.
      for (int i = 0; i < 3; i++) app.Cycle(0);
      EXPECT_EQ(3u, *app.Sym<uint32_t>("counter"));
      EXPECT_EQ(1234u, *app.Sym<uint32_t>("last_ms"));
      std::vector<std::string> want;
      for (int i = 0; i < 3; i++) want.insert(want.end(), {"50", "15000", "45000", "75000"});
      EXPECT_EQ(want, g.log);
      EXPECT_EQ(0x5150u, g.hTaskSeen);
      // Global exit gives the symbol configuration back.
      uint32_t none = 0;
      Loaded::CallCell(A32(app.At(*img.globalExit)), &none, 4);
      EXPECT_EQ(0x4711u, g.unregistered);
    }
  });
}

TEST(AppCode, SymbolConfigurationFindsReadsAndWritesTheCounter) {
  InTask([] {
    const Image& img = apptest::Example("counter");
    Loaded app(img);
    app.Ready();
    ASSERT_NE(0u, g.itf);
    Methods s{g.itf};
    uint32_t r = 99;
    uint32_t root = s.Call(kBrowseGetRoot, {A32(&r)});
    EXPECT_EQ(0u, r);
    EXPECT_EQ("Counter", CStr(s.Call(kGetNodeName, {root, A32(&r)})));
    uint32_t prg = s.Call(kBrowseDown, {root, A32(&r)});
    EXPECT_EQ("PLC_PRG", CStr(s.Call(kGetNodeName, {prg, A32(&r)})));
    EXPECT_EQ(0x131Cu, s.Call(kGetNodeType, {prg, A32(&r)}));
    EXPECT_EQ(root, s.Call(kBrowseUp, {prg, A32(&r)}));
    uint32_t first = s.Call(kBrowseDown, {prg, A32(&r)});
    EXPECT_EQ("counter", CStr(s.Call(kGetNodeName, {first, A32(&r)})));
    EXPECT_EQ("step", CStr(s.Call(kGetNodeName, {s.Call(kBrowseGetNext, {first, A32(&r)}), A32(&r)})));

    // By name, with or without the application, in any case.
    uint32_t off = 7;
    uint32_t node = s.Call(kGetNode, {A32("PLC_PRG.counter"), A32(&off), A32(&r)});
    EXPECT_EQ(first, node);
    EXPECT_EQ(0u, off);
    EXPECT_EQ(node, s.Call(kGetNode, {A32("counter.plc_prg.COUNTER"), A32(&off), A32(&r)}));
    EXPECT_EQ(0u, s.Call(kGetNode, {A32("PLC_PRG.nothing"), A32(&off), A32(&r)}));
    EXPECT_EQ(1u, r);
    EXPECT_EQ(0x060Du, s.Call(kGetNodeType, {node, A32(&r)}));
    EXPECT_EQ(12u, s.Call(kGetTypeClass, {node, A32(&r)}));
    EXPECT_EQ(4u, s.Call(kGetSize, {node, A32(&r)}));
    EXPECT_EQ(3u, s.Call(kGetAccessRights, {node, A32(&r)}));
    EXPECT_EQ(A32(app.Sym("counter")), s.Call(kGetAddress, {node, A32(&r)}));
    char path[64] = {};
    EXPECT_EQ(1u, s.Call(kGetNodeFullPath, {node, A32(path), sizeof path, A32(&r)}));
    EXPECT_STREQ("Counter.PLC_PRG.counter", path);
    EXPECT_EQ(0u, s.Call(kGetNodeFullPath, {node, A32(path), 8, A32(&r)})) << "a short buffer fails";
    EXPECT_EQ(1u, r);

    // Read the counter the task keeps, write it, and see the task go on from there.
    app.Cycle(0);
    app.Cycle(0);
    uint32_t value = 0;
    EXPECT_EQ(4u, s.Call(kGetValue, {node, A32(&value), 0, 4, A32(&r)}));
    EXPECT_EQ(2u, value);
    uint32_t newValue = 100;
    EXPECT_EQ(0u, s.Call(kSetValue, {node, A32(&newValue), 0, 4, A32(&r)}));
    app.Cycle(0);
    EXPECT_EQ(101u, *app.Sym<uint32_t>("counter"));
    // Parts of it, and nothing past its end.
    uint8_t byte = 0;
    EXPECT_EQ(1u, s.Call(kGetValue, {node, A32(&byte), 0, 1, A32(&r)}));
    EXPECT_EQ(101, byte);
    EXPECT_EQ(0u, s.Call(kGetValue, {node, A32(&value), 4, 4, A32(&r)}));
    EXPECT_EQ(1u, r);
    // A read-only symbol refuses writes.
    uint32_t last = s.Call(kGetNode, {A32("PLC_PRG.lastMs"), A32(&off), A32(&r)});
    ASSERT_NE(0u, last);
    EXPECT_EQ(1u, s.Call(kGetAccessRights, {last, A32(&r)}));
    EXPECT_EQ(1u, s.Call(kSetValue, {last, A32(&newValue), 0, 4, A32(&r)}));
    EXPECT_EQ(1234u, *app.Sym<uint32_t>("last_ms"));
    // Byte order for a peer of the other order.
    uint32_t swapped = 0x11223344;
    s.Call(kSwap, {node, A32(&swapped), 4, 1, A32(&r)});
    EXPECT_EQ(0x44332211u, swapped);
  });
}

TEST(AppCode, PropertyFunctionsAnswerTheirKeys) {
  InTask([] {
    const Image& img = apptest::Example("counter");
    Loaded app(img);
    app.Relocate(true);
    std::map<std::string, uint32_t> fn;
    for (const auto& [name, ref] : img.properties) fn[name] = A32(app.At(ref));
    ASSERT_EQ(4u, fn.size());
    auto call = [&](const char* kind, const char* key, uint8_t* rec, int size) {
      memset(rec, 0, static_cast<size_t>(size));
      for (int i = 0; key[i]; i++) rec[2 * i] = static_cast<uint8_t>(key[i]);
      ASSERT_EQ(ERR_OK, SysCpuCallIecFuncWithParams(Loaded::Fn(fn[std::string("talo4_prop_") + kind]), rec, size));
    };
    alignas(4) uint8_t rec[324];
    call("version", "Version", rec, 170);
    uint16_t v[4];
    memcpy(v, rec + 162, 8);
    EXPECT_EQ(3, v[0]);
    EXPECT_EQ(4, v[1]);
    EXPECT_EQ(1, v[2]);
    EXPECT_EQ(7, v[3]);
    call("text", "title", rec, 324);
    std::string title;
    for (int i = 0; rec[162 + 2 * i]; i++) title += static_cast<char>(rec[162 + 2 * i]);
    EXPECT_EQ("Cyclic counter", title);
    call("text", "Unknown", rec, 324);
    EXPECT_EQ(0, rec[162]) << "an unknown key leaves the value alone";
    call("number", "Answer", rec, 168);
    uint32_t n;
    memcpy(&n, rec + 164, 4);
    EXPECT_EQ(42u, n);
    call("bool", "Simulation", rec, 164);
    EXPECT_EQ(1, rec[162]);
  });
}

TEST(AppCode, IoTreeIsHandedOverAndCopiedAroundTheProgram) {
  InTask([] {
    const Image& img = apptest::Example("io");
    Loaded app(img);
    app.Ready();
    // The tree, its pointers moved to where the areas lie.
    ASSERT_EQ(2u, g.connectorCount);
    auto* con = P<TALO4_IO_CONNECTOR>(g.connectors);
    EXPECT_EQ(0x1000, con[0].wType);
    EXPECT_EQ(0u, con[0].dwFlags);
    EXPECT_EQ(0u, con[0].pFather);
    EXPECT_EQ(0x8001, con[1].wType);
    EXPECT_EQ(A32(&con[0]), con[1].pFather);
    ASSERT_EQ(3u, con[1].dwNumOfParameters);
    auto* par = P<TALO4_IO_PARAMETER>(con[1].pParameterList);
    EXPECT_EQ(1u, par[0].dwParameterId);
    EXPECT_EQ(4u, par[0].dwFlags);
    EXPECT_EQ(0x70000001u, par[2].dwParameterId);
    EXPECT_EQ(2u, par[2].dwFlags);
    EXPECT_EQ(A32(app.Sym("module_watchdog")), par[2].dwValue);
    // The task map: one connector map with both channels.
    ASSERT_EQ(1u, g.taskMapCount);
    auto* tm = P<TALO4_IO_TASK_MAP>(g.taskMaps);
    ASSERT_EQ(1, tm->wNumOfConnectorMap);
    auto* cm = P<TALO4_IO_CONNECTOR_MAP>(tm->pConnectorMapList);
    EXPECT_EQ(A32(&con[1]), cm->pConnector);
    ASSERT_EQ(2u, cm->dwNumOfChannels);
    auto* ch = P<TALO4_IO_CHANNEL_MAP>(cm->pChannelMapList);
    EXPECT_EQ(A32(&par[0]), ch[0].pParameter);
    EXPECT_EQ(A32(app.Sym("in_word")), ch[0].pbyIecAddress);
    EXPECT_EQ(A32(&par[1]), ch[1].pParameter);
    EXPECT_EQ(A32(app.Sym("out_word")), ch[1].pbyIecAddress);
    EXPECT_EQ(16, ch[0].wSize);
    EXPECT_EQ(3, ch[0].wBaseTypeClass);
    // A cycle reads inputs after slot 50 and writes outputs before 75000.
    g.log.clear();
    g.inputValue = 41;
    app.Cycle(0);
    EXPECT_EQ((std::vector<std::string>{"50", "read", "15000", "45000", "write", "75000"}), g.log);
    EXPECT_EQ(42, *app.Sym<uint16_t>("out_word"));
    // The segment table names the input and output words.
    ASSERT_TRUE(img.segmentTable.has_value());
    uint32_t* seg = app.At<uint32_t>(*img.segmentTable);
    ASSERT_EQ(2u, seg[0]);
    uint8_t* e = P(seg[1]);
    EXPECT_EQ(4, apptest::U16(e));
    EXPECT_EQ(A32(app.Sym("in_word")), A32(app.At({apptest::U16(e + 2), apptest::U32(e + 4)})));
    EXPECT_EQ(2u, apptest::U32(e + 8));
    EXPECT_EQ(8, apptest::U16(e + 16));
    // Exit hands an empty configuration over.
    uint32_t none = 0;
    Loaded::CallCell(A32(app.At(*img.globalExit)), &none, 4);
    EXPECT_EQ(0u, g.connectors);
    EXPECT_EQ(0u, g.connectorCount);
  });
}

TEST(AppCode, EventTaskFiresOnItsCheckFunction) {
  InTask([] {
    Loaded app(apptest::Example("event"));
    app.Ready(false);
    TALO4_TASK_INFO* ti = app.Task(0);
    EXPECT_EQ(1, ti->KindOfTask);
    ASSERT_NE(0u, ti->dwEventFunctionPointer);
    auto check = [&] {
      uint32_t block = 0;
      Loaded::CallCell(ti->dwEventFunctionPointer, &block, 4);
      return block & 0xFF;
    };
    EXPECT_EQ(0u, check());
    *app.Sym<uint32_t>("trigger") = 1;
    EXPECT_EQ(1u, check());
    app.Cycle(0);
    EXPECT_EQ(1u, *app.Sym<uint32_t>("events"));
    EXPECT_EQ(0u, check());
  });
}

TEST(AppCode, TwoTasksOfDifferentPriority) {
  InTask([] {
    Loaded app(apptest::Example("twotasks"));
    app.Ready();
    ASSERT_EQ(2, g.setup.n);
    EXPECT_EQ("Fast", CStr(app.Task(0)->pszName));
    EXPECT_EQ(2, app.Task(0)->nPriority);
    EXPECT_EQ(2000u, app.Task(0)->tInterval);
    EXPECT_EQ("Slow", CStr(app.Task(1)->pszName));
    EXPECT_EQ(12, app.Task(1)->nPriority);
    app.Cycle(0);
    app.Cycle(0);
    app.Cycle(1);
    EXPECT_EQ(2u, *app.Sym<uint32_t>("fast"));
    EXPECT_EQ(1u, *app.Sym<uint32_t>("slow"));
  });
}

TEST(AppCode, WatchdogAndFaultExamplesRunUntilAsked) {
  InTask([] {
    {
      Loaded app(apptest::Example("watchdog"));
      app.Ready();
      EXPECT_EQ(1, app.Task(0)->bWatchdog);
      EXPECT_EQ(100000u, app.Task(0)->tWatchdogTime);
      app.Cycle(0);   // hold clear: the cycle ends
      EXPECT_EQ(1u, *app.Sym<uint32_t>("cycles"));
    }
    Loaded app(apptest::Example("fault"));
    app.Ready();
    EXPECT_EQ(3u, *app.Sym<uint32_t>("fault_at"));
    app.Cycle(0);
    app.Cycle(0);   // the third cycle would write through null
    EXPECT_EQ(2u, *app.Sym<uint32_t>("counter"));
  });
}

namespace {
struct Held {
  Loaded* app;
  volatile bool ended;
};
int RunHeldCycle(_Vx_usr_arg_t p) {
  auto* h = reinterpret_cast<Held*>(p);
  h->app->Cycle(0);
  h->ended = true;
  return 0;
}
}  // namespace

// The held cycle spins in IEC code: the layer takes the processor from it
// there, and it ends once released.
TEST(AppCode, HeldCycleStaysInIecCodeUntilReleased) {
  InTask([] {
    const Image& img = apptest::Example("watchdog");
    Loaded app(img);
    app.Ready();
    *app.Sym<uint8_t>("hold") = 1;
    Held h{&app, false};
    TASK_ID t = taskSpawn("tHeld", 200, VX_FP_TASK, 64 * 1024, reinterpret_cast<FUNCPTR>(RunHeldCycle),
                          reinterpret_cast<_Vx_usr_arg_t>(&h));
    ASSERT_NE(TASK_ID_ERROR, t);
    host::vclockAdvance(10);
    EXPECT_FALSE(h.ended);
    EXPECT_EQ(1u, *app.Sym<uint32_t>("cycles"));
    WIND_TCB* tcb = taskTcb(t);
    ASSERT_NE(nullptr, tcb);
    const Area& code = img.areas[0];
    auto pc = reinterpret_cast<uintptr_t>(tcb->regs.pc);
    EXPECT_GE(pc, reinterpret_cast<uintptr_t>(app.At({static_cast<uint16_t>(code.index), 0})));
    EXPECT_LT(pc, reinterpret_cast<uintptr_t>(app.At({static_cast<uint16_t>(code.index), code.size})));
    *app.Sym<uint8_t>("hold") = 0;
    for (int i = 0; i < 1000 && taskIdVerify(t) == OK; i++) host::vclockAdvance(1);
    EXPECT_TRUE(h.ended);
  });
}

// Retain data survive a download: no code block touches the retain area,
// and global init clears it only when the runtime asks for it.
TEST(AppCode, RetainAreaIsClearedOnlyWhenAsked) {
  apptest::TempDir tmp;
  const std::string& dir = tmp.path;
  std::ofstream(dir + "/r.c") << "#include \"talo4app.h\"\n"
                                 "__attribute__((section(\".retain\"))) uint32_t kept;\n"
                                 "uint32_t plain = 5;\n"
                                 "void cyc(const TALO4_TASK_PARAMS* p) { (void)p; kept += plain; }\n";
  AppDesc d;
  std::string err;
  ASSERT_TRUE(ParseDesc("application Ret\narea 0 code\narea 1 data\narea 2 retain\nsource r.c\ntask T body=cyc\n", dir,
                        &d, &err))
      << err;
  Image img;
  ASSERT_TRUE(Build(d, {}, &img, &err)) << err;
  ASSERT_EQ(3u, img.areas.size());
  std::vector<apptest::Tag> tags;
  Bytes dl = DownloadContents(img, 1)[0];
  ASSERT_TRUE(apptest::ReadTags(dl.data(), dl.size(), &tags));
  for (const apptest::Tag& t : tags) {
    if (t.id != 0x82) continue;
    for (const apptest::Tag& blk : t.kids) EXPECT_NE(2, apptest::U16(blk.Find(0x21)->data.data()));
  }
  InTask([&] {
    for (uint32_t retainInit : {0u, 1u}) {
      Loaded app(img);
      *app.Sym<uint32_t>("kept") = 0xAAAA;   // what the retain memory held
      app.Relocate(true);
      uint32_t flag = retainInit;
      Loaded::CallCell(A32(app.At(*img.globalInit)), &flag, 4);
      EXPECT_EQ(retainInit ? 0u : 0xAAAAu, *app.Sym<uint32_t>("kept"));
      uint32_t none = 0;
      Loaded::CallCell(A32(app.At(*img.last)), &none, 4);
      app.Cycle(0);
      EXPECT_EQ((retainInit ? 0u : 0xAAAAu) + 5, *app.Sym<uint32_t>("kept"));
    }
  });
}

// A program's own method table, the shape IEC driver blocks use.
TEST(AppCode, ProgramMethodTableReachesItsInstance) {
  apptest::TempDir tmp;
  const std::string& dir = tmp.path;
  std::ofstream(dir + "/fb.c") << "#include \"talo4app.h\"\n"
                                  "extern uint32_t drv_itf[];\n"
                                  "struct { uint32_t base, itf, value; } drv;\n"
                                  "void drv_init(void) { drv.itf = TALO4_A32(drv_itf); }\n"
                                  "void drv_get(void* p) { uint32_t* w = p; w[1] = ((uint32_t*)TALO4_PTR(w[0]))[2]; }\n"
                                  "void drv_set(void* p) { uint32_t* w = p; ((uint32_t*)TALO4_PTR(w[0]))[2] = w[1]; }\n";
  AppDesc d;
  std::string err;
  ASSERT_TRUE(ParseDesc("application Fb\nsource fb.c\ninit drv_init\nmethodtable drv_itf 4 drv_get drv_set\n", dir, &d,
                        &err))
      << err;
  Image img;
  ASSERT_TRUE(Build(d, {}, &img, &err)) << err;
  InTask([&] {
    Loaded app(img);
    app.Relocate(true);
    uint32_t flag = 0;
    Loaded::CallCell(A32(app.At(*img.globalInit)), &flag, 4);
    uint32_t ref = A32(app.Sym("drv")) + 4;
    EXPECT_EQ(4u, P<uint32_t>(*P<uint32_t>(ref))[0]);
    Methods m{ref};
    uint32_t none = 0;
    m.Call(2, {77}, &none);
    EXPECT_EQ(77u, app.Sym<uint32_t>("drv")[2]);
    EXPECT_EQ(77u, m.Call(1, {}));
  });
}
