// The I/O manager with test drivers: registry, configuration and mapping,
// the I/O cycle with two tasks, bus cycles, channel copies, the watchdog
// trigger and the parameter file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CmpApp.h"
#include "CmpEventMgr.h"
#include "CmpIoMgr.h"
#include "IoMgrTestEnv.h"
#include "SettgTestEnv.h"
#include "SysTime.h"
#include "TestCM.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"

using iotest::InTask;
using iotest::TestDriver;

namespace {

// Gives an address in the 32-bit form that a parameter's value field holds. A failed conversion
// marks the test as failed but does not end it, as EXPECT_TRUE lets the function go on.
template <class T>
RTS_UI32 A32(T* p) {
  RTS_UI32 ul = 0;
  EXPECT_TRUE(Addr32From(p, &ul));
  return ul;
}

// A tree of a root and up to seven modules, each with parameters 1 and 2
// (16-bit values) and the watchdog parameter; one task map over the
// modules in the order given. Lives in static memory, below 4 GiB.
struct Tree {
  // Index i of con, par, watchdog, value and ch belongs to the same module, and index 0 is the
  // root, which gets no parameters. maps is shifted by one: Build lets maps[i - 1] point to
  // con[i].
  IoConfigConnector con[8];
  IoConfigParameter par[8][3];
  RTS_UI16 watchdog[8];
  RTS_UI16 value[8][2];
  IoConfigChannelMap ch[8][2];
  IoConfigConnectorMap maps[8];
  IoConfigTaskMap task;
  RTS_UI16 iecIn[8], iecOut[8];
  int n = 0;

  // Modules of these types under a root of type 0x1000.
  void Build(const std::vector<RTS_UI16>& types) {
    // Wipes what an earlier configuration or mapping left in the tree, such as driver handles,
    // flags and group counts. It clears n as well, so n has to be set after it.
    memset(static_cast<void*>(this), 0, sizeof(*this));
    n = static_cast<int>(types.size()) + 1;
    con[0].wType = 0x1000;
    for (int i = 1; i < n; i++) {
      con[i].wType = types[static_cast<size_t>(i - 1)];
      con[i].pFather.set(&con[0]);
      con[i].dwNumOfParameters = 3;
      con[i].pParameterList.set(par[i]);
      for (int k = 0; k < 2; k++) {
        // The values tell module and parameter apart: 0x100 * i + k makes the second parameter of
        // module 1 read 0x101, which two tests below rely on.
        par[i][k] = {static_cast<RTS_UI32>(k + 1), A32(&value[i][k]), 3, 16, PVF_POINTER, 0};
        value[i][k] = static_cast<RTS_UI16>(0x100 * i + k);
      }
      // The watchdog time is 0 after Build; a test that wants one writes watchdog[i] before it
      // configures the tree.
      par[i][2] = {IOMGR_PARAM_WATCHDOG, A32(&watchdog[i]), 3, 16, PVF_POINTER, 0};
      ch[i][0] = {};
      ch[i][0].pParameter.set(&par[i][0]);
      ch[i][0].pbyIecAddress.set(reinterpret_cast<RTS_UI8*>(&iecIn[i]));
      ch[i][0].wSize = 16;
      // The second channel is a copy of the first with its parameter and IEC address replaced:
      // channel 0 fills iecIn[i], channel 1 is read from iecOut[i], both 16 bits wide.
      ch[i][1] = ch[i][0];
      ch[i][1].pParameter.set(&par[i][1]);
      ch[i][1].pbyIecAddress.set(reinterpret_cast<RTS_UI8*>(&iecOut[i]));
      maps[i - 1].pConnector.set(&con[i]);
      maps[i - 1].dwNumOfChannels = 2;
      maps[i - 1].pChannelMapList.set(ch[i]);
    }
    task.wNumOfConnectorMap = static_cast<RTS_UI16>(n - 1);
    task.pConnectorMapList.set(maps);
  }
  // Hands it over as the application's code does.
  RTS_RESULT Configure(const char* pszApp = nullptr) {
    // Goes through the exported external by its name instead of the C function, so the request's
    // layout is tested too. Without pszApp the name pointer stays null and the manager has to find
    // the owner itself.
    iomgrupdateconfiguration2_struct r{};
    r.pConnectorList.set(con);
    r.nCount = n;
    if (pszApp != nullptr) r.pszConfigApplication.set(const_cast<char*>(pszApp));
    // No test expects 99, so an external that leaves the result field alone is noticed.
    r.Result = 99;
    EXPECT_TRUE(testcm::CallExport(CMPID_CmpIoMgr, "iomgrupdateconfiguration2", &r));
    return r.Result;
  }
  // The manager sorts the connector maps in place unless the settings forbid it, so after this
  // call maps[i] need not belong to con[i + 1] any more.
  RTS_RESULT Map() { return IoMgrUpdateMapping(&task, 1); }
};
Tree g_tree;
// A second tree at another address, for an application that must not replace the configuration
// held in g_tree.
Tree g_other;

TestDriver g_a(0x8001, "IoDrvA"), g_b(0x8002, "IoDrvB"), g_c(0x8003, "IoDrvC");
// One driver more than the five records the pool offers before it has to allocate.
TestDriver g_extra[6];

// Clears what a test may have recorded or switched on a driver. The module type wType is not among
// it, so a test that changes wType has to put it back itself.
void Reset(TestDriver& d) {
  d.calls.clear();
  d.refs = 0;
  d.inReads = d.maxInReads = 0;
  d.barrier = nullptr;
  d.rConfig = d.rMapping = ERR_OK;
  d.bInfo = true;
  d.bParameters = true;
  d.written.clear();
  memset(d.in, 0, sizeof(d.in));
  memset(d.out, 0, sizeof(d.out));
}

// Gives each test fresh drivers and a stopped runtime at its end. The start is left to the tests,
// since they need different settings and parameter files; those that start and stop in a loop get
// one further Stop from TearDown.
class IoMgr : public ::testing::Test {
 protected:
  void SetUp() override {
    for (TestDriver* d : {&g_a, &g_b, &g_c}) Reset(*d);
  }
  void TearDown() override { iotest::Stop(); }
  // Registers drivers as the component manager announces new instances.
  static void Announce(std::initializer_list<TestDriver*> drivers) {
    // The order of the list becomes the order of registration, which is also the order of a walk
    // through the registry.
    for (TestDriver* d : drivers)
      testcm::CallHook(CH_ON_REGISTER_INSTANCE, 0, reinterpret_cast<RTS_UINTPTR>(d->Base()));
  }
  // A restart with stored parameters, and the owner's first update after
  // it: the stored values reach the driver.
  static void RestartAndConfigure() {
    // Only the settings are handed over, no file text: the records that come back must stem from
    // the file the earlier run left.
    iotest::Restart("StoreChangedParameters=1\r\n");
    InTask([] {
      Announce({&g_a});
      // Cleared between registration and configuration, so what is in the list afterwards was
      // written by the update itself.
      g_a.written.clear();
      g_tree.Build({0x8001});
      EXPECT_EQ(ERR_OK, g_tree.Configure("IoApp"));
    });
  }
};

/* ---- registry ------------------------------------------------------------ */

TEST_F(IoMgr, SameDriverTwiceGivesTwoRecordsAndTheFirstIsFoundAndRemovedFirst) {
  iotest::Start();
  InTask([] {
    RTS_RESULT r = 1;
    RTS_HANDLE h1 = IoMgrRegisterInstance(g_a.Base(), &r);
    EXPECT_EQ(ERR_OK, r);
    RTS_HANDLE h2 = IoMgrRegisterInstance(g_a.Base(), &r);
    EXPECT_EQ(ERR_OK, r);
    ASSERT_NE(h1, h2);
    // A handle is the address of the driver's record, so it compares directly with the look-up's
    // answer. With two records for one driver the look-up stops at the older one.
    EXPECT_EQ(h1, FindDriverEntry(g_a.Base(), &r));
    // 7 is neither yes nor no, so the 0 checked below must have been written by the call.
    int bIec = 7;
    EXPECT_EQ(g_a.Base(), IoMgrGetFirstDriverInstance(&bIec, &r));
    EXPECT_EQ(0, bIec);
    // The step to the next driver looks up the given instance first, and that is the first record
    // each time. A loop that runs until null would therefore not end while a driver is registered
    // twice.
    EXPECT_EQ(g_a.Base(), IoMgrGetNextDriverInstance(g_a.Base(), nullptr, &r))
        << "the walk finds the first record again";
    EXPECT_EQ(ERR_OK, IoMgrUnregisterInstance(g_a.Base()));
    EXPECT_EQ(h2, FindDriverEntry(g_a.Base(), &r)) << "the first record went";
    EXPECT_EQ(ERR_OK, IoMgrUnregisterInstance(g_a.Base()));
    EXPECT_EQ(nullptr, IoMgrGetFirstDriverInstance(nullptr, &r));
    EXPECT_EQ(ERR_NO_OBJECT, r);
    EXPECT_EQ(ERR_PARAMETER, IoMgrUnregisterInstance(g_a.Base()));
    EXPECT_EQ(ERR_PARAMETER, IoMgrUnregisterInstance(nullptr));
    EXPECT_EQ(RTS_INVALID_HANDLE, IoMgrRegisterInstance(nullptr, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(0, g_a.refs) << "the registry keeps no reference";
  });
}

TEST_F(IoMgr, TheSixthRegistrationExtendsThePoolAndFailsWithoutMemory) {
  iotest::Start();
  InTask([] {
    RTS_RESULT r = 1;
    // These five use up the records at hand, so the sixth registration depends on an allocation.
    for (int i = 0; i < 5; i++) ASSERT_NE(RTS_INVALID_HANDLE, IoMgrRegisterInstance(g_extra[i].Base(), &r));
    iotest::FailAllocations(true);
    EXPECT_EQ(RTS_INVALID_HANDLE, IoMgrRegisterInstance(g_extra[5].Base(), &r));
    EXPECT_EQ(ERR_NOMEMORY, r);
    iotest::FailAllocations(false);
    // The same driver registers once memory is back, so the failed attempt has left nothing half
    // done in the pool; the walk below checks that the order held as well.
    EXPECT_NE(RTS_INVALID_HANDLE, IoMgrRegisterInstance(g_extra[5].Base(), &r));
    EXPECT_EQ(ERR_OK, r);
    // All six in registration order.
    IBase* p = IoMgrGetFirstDriverInstance(nullptr, &r);
    // Each driver has one record here, so the walk moves on by one per step, and the step after
    // the sixth driver gives null with ERR_NO_OBJECT.
    for (int i = 0; i < 6; i++) {
      EXPECT_EQ(g_extra[i].Base(), p) << i;
      p = IoMgrGetNextDriverInstance(p, nullptr, &r);
    }
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(ERR_NO_OBJECT, r);
    for (TestDriver& d : g_extra) IoMgrUnregisterInstance(d.Base());
  });
}

TEST_F(IoMgr, InstanceHooksRegisterOnlyDriversAndPropertiesAreSharedByPointer) {
  iotest::Start();
  struct NotADriver final : public IBase {
    RTS_I32 AddRef(IBase*) override { return 1; }
    RTS_I32 Release(IBase*) override { return 0; }
    // Refusing every interface is what makes the hook pass this instance over: the hook is called
    // for any new instance and learns from this query whether it is a driver.
    void* QueryInterface(IBase*, ITFID, RTS_RESULT* pResult) override {
      if (pResult != nullptr) *pResult = ERR_NOTIMPLEMENTED;
      return nullptr;
    }
  };
  // Static, so that the lambda below can use it without a capture.
  static NotADriver s_other;
  InTask([] {
    testcm::CallHook(CH_ON_REGISTER_INSTANCE, 0, reinterpret_cast<RTS_UINTPTR>(static_cast<IBase*>(&s_other)));
    RTS_RESULT r = 0;
    EXPECT_EQ(nullptr, IoMgrGetFirstDriverInstance(nullptr, &r));
    EXPECT_EQ(ERR_NO_OBJECT, r);
    Announce({&g_a});
    EXPECT_EQ(g_a.Base(), IoMgrGetFirstDriverInstance(nullptr, &r));
    EXPECT_EQ(0, g_a.refs) << "the hook gives the reference of its query back";
    // The pointer leads into the driver's record, so the two setters below show their effect
    // through it without another call.
    RTS_UI32* pul = nullptr;
    EXPECT_EQ(ERR_OK, IoMgrGetDriverProperties(g_a.Base(), &pul));
    ASSERT_NE(nullptr, pul);
    EXPECT_EQ(ERR_OK, IoMgrSetDriverProperties(g_a.Base(), 0x80000100));
    EXPECT_EQ(ERR_OK, IoMgrSetDriverProperty(g_a.Base(), DRVPROP_WATCHDOG, 1));
    // 0x80000100 with the watchdog bit added gives 0x80000102. Clearing 0x80000000 afterwards
    // leaves 0x102, so each call touches just the bits it is given.
    EXPECT_EQ(0x80000102u, *pul) << "other bits are kept as they are";
    EXPECT_EQ(ERR_OK, IoMgrSetDriverProperty(g_a.Base(), 0x80000000, 0));
    EXPECT_EQ(0x102u, *pul);
    // Two different answers: a driver that is not registered gives ERR_NO_OBJECT, a missing result
    // pointer gives ERR_FAILED.
    EXPECT_EQ(ERR_NO_OBJECT, IoMgrSetDriverProperties(g_b.Base(), 1));
    EXPECT_EQ(ERR_FAILED, IoMgrGetDriverProperties(g_a.Base(), nullptr));
    testcm::CallHook(CH_ON_UNREGISTER_INSTANCE, 0, reinterpret_cast<RTS_UINTPTR>(g_a.Base()));
    EXPECT_EQ(nullptr, IoMgrGetFirstDriverInstance(nullptr, &r));
  });
}

/* ---- configuration ------------------------------------------------------- */

TEST_F(IoMgr, ConfigurationBindsDriversAndMarksARootWithoutDriver) {
  iotest::Start();
  std::vector<EventParam> seen;
  InTask([&] {
    Announce({&g_a, &g_b});
    // No driver in these tests takes type 0x9999, so the third module stays unbound.
    g_tree.Build({0x8001, 0x8002, 0x9999});
    // Set beforehand to show that the flags for a connector without driver are added to those it
    // has and do not replace them.
    g_tree.con[3].dwFlags = 0x1;
    EXPECT_EQ(ERR_OK, g_tree.Configure());
    // Four is the root plus three modules: each driver is handed the whole list, not just the
    // connectors of its type.
    EXPECT_EQ(std::vector<std::string>{"config 4"}, g_a.calls);
    EXPECT_EQ(std::vector<std::string>{"config 4"}, g_b.calls);
    EXPECT_EQ(g_a.Raw(), g_tree.con[1].hIoDrv);
    EXPECT_EQ(CF_ROOT_FLAGS, g_tree.con[0].dwFlags);
    EXPECT_EQ(CF_ROOT_FLAGS, g_tree.con[1].dwFlags);
    EXPECT_EQ(CF_ROOT_FLAGS | 0x1u, g_tree.con[3].dwFlags) << "a child without driver gets the four too";
    // The stored configuration answers the tree functions.
    IoConfigConnector* pList = nullptr;
    int n = 0;
    EXPECT_EQ(ERR_OK, IoMgrConfigGetConnectorList(&pList, &n));
    EXPECT_EQ(g_tree.con, pList);
    EXPECT_EQ(4, n);
    RTS_RESULT r = 1;
    EXPECT_EQ(&g_tree.con[2], IoMgrConfigGetConnectorByDriver(g_b.Base(), 0, &r));
    // The index counts the connectors of one driver; g_b has a single one, so index 1 is already
    // past the end.
    EXPECT_EQ(nullptr, IoMgrConfigGetConnectorByDriver(g_b.Base(), 1, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    n = 4;
    // n goes in as the number of connectors from the start pointer on and comes out as the number
    // from the found one on: con[1] of four leaves 3, con[2] leaves 2. A new walk from con[0]
    // therefore needs n set to 4 again.
    EXPECT_EQ(&g_tree.con[1], IoMgrConfigGetFirstChild(g_tree.con, &n, &g_tree.con[0]));
    EXPECT_EQ(3, n);
    EXPECT_EQ(&g_tree.con[2], IoMgrConfigGetNextChild(&g_tree.con[1], &n, &g_tree.con[0]));
    EXPECT_EQ(2, n);
    n = 4;
    EXPECT_EQ(nullptr, IoMgrConfigGetNextConnector(g_tree.con, &n, 0x9999))
        << "the first match is the current one: a type that appears once has no next";
    n = 4;
    EXPECT_EQ(&g_tree.con[3], IoMgrConfigGetFirstConnector(g_tree.con, &n, 0x9999));
    EXPECT_EQ(1, n);
    EXPECT_EQ(&g_tree.con[2], IoMgrConfigGetConnector(nullptr, nullptr, 0x8002, 0));
    EXPECT_EQ(0x101u, IoMgrConfigGetParameterValueWord(&g_tree.par[1][1], &r));
    EXPECT_EQ(ERR_OK, r);
    // This parameter holds its value in the field itself. A byte read gives the lowest byte, 0x78,
    // and there is no address to return; with neither flag set, as below, there is no value at
    // all.
    IoConfigParameter inl = {5, 0x12345678, 4, 32, PVF_VALUE, 0};
    EXPECT_EQ(0x78u, IoMgrConfigGetParameterValueByte(&inl, &r));
    EXPECT_EQ(nullptr, IoMgrConfigGetParameterValuePointer(&inl, &r));
    EXPECT_EQ(ERR_FAILED, r);
    inl.dwFlags = 0;
    EXPECT_EQ(0u, IoMgrConfigGetParameterValueDword(&inl, &r));
    EXPECT_EQ(ERR_FAILED, r);

    // A root with a driver keeps its bits; connectors with drivers get 0x10.
    g_tree.Build({0x8001});
    // Changing the type after Build gives the root to g_b, so this time the root is bound to a
    // driver as well.
    g_tree.con[0].wType = 0x8002;
    EXPECT_EQ(ERR_OK, g_tree.Configure());
    EXPECT_EQ(static_cast<RTS_UI32>(CF_ENABLE), g_tree.con[0].dwFlags);
    EXPECT_EQ(static_cast<RTS_UI32>(CF_ENABLE), g_tree.con[1].dwFlags);
  });
}

// Set to 0 by the test that counts, right before it registers the callback, as the variable
// outlives a test and another one passes it as a length.
int s_iPosted = 0;
void CountPost(EventParam*) { s_iPosted++; }

TEST_F(IoMgr, ASecondApplicationIsRefusedWithoutCallingDrivers) {
  iotest::Start();
  InTask([] {
    Announce({&g_a});
    RTS_HANDLE hPrepare = EventOpen(EVT_PrepareUpdateConfiguration, CMPID_CmpIoMgr, nullptr);
    s_iPosted = 0;
    // The event tells whether an update got past the owner check: the accepted one raises the
    // count to 1, the refused one must leave it there.
    EventRegisterCallbackFunction(hPrepare, CountPost, 0);
    g_tree.Build({0x8001});
    EXPECT_EQ(ERR_OK, g_tree.Configure("A"));
    EXPECT_EQ(1, s_iPosted);
    char sz[64];
    int iLen = sizeof(sz);
    EXPECT_EQ(ERR_OK, IoMgrGetConfigApplication(sz, &iLen));
    EXPECT_STREQ("A", sz);
    g_a.calls.clear();
    iotest::Log().clear();
    // Three connectors against the owner's two, so address and count both show whose list is
    // stored afterwards.
    g_other.Build({0x8001, 0x8001});
    EXPECT_EQ(ERR_DUPLICATE, g_other.Configure("B"));
    EXPECT_TRUE(g_a.calls.empty());
    EXPECT_EQ(1, s_iPosted);
    EXPECT_EQ(std::vector<std::string>{"4 18 3 Io-Config not possible in <app>B</app>"}, iotest::Log());
    // The owner's configuration stays the stored one.
    IoConfigConnector* pList = nullptr;
    int n = 0;
    EXPECT_EQ(ERR_OK, IoMgrConfigGetConnectorList(&pList, &n));
    EXPECT_EQ(g_tree.con, pList);
    EXPECT_EQ(2, n);
    EXPECT_EQ(&g_tree.con[1], IoMgrConfigGetConnector(nullptr, nullptr, 0x8001, 0));
    iLen = sizeof(sz);
    EXPECT_EQ(ERR_OK, IoMgrGetConfigApplication(sz, &iLen));
    EXPECT_STREQ("A", sz);
    // Nor does the refused application's removal of its configuration
    // touch the owner's.
    iomgrupdateconfiguration2_struct u{};
    u.pszConfigApplication.set(const_cast<char*>("B"));
    EXPECT_TRUE(testcm::CallExport(CMPID_CmpIoMgr, "iomgrupdateconfiguration2", &u));
    EXPECT_EQ(ERR_DUPLICATE, u.Result);
    EXPECT_EQ(ERR_OK, IoMgrConfigGetConnectorList(&pList, &n));
    EXPECT_EQ(g_tree.con, pList);
    EXPECT_EQ(ERR_DUPLICATE, IoMgrUnregisterConfigApplication(const_cast<char*>("B")));
    EXPECT_EQ(ERR_OK, IoMgrUnregisterConfigApplication(const_cast<char*>("A")));
    EXPECT_EQ(ERR_NO_OBJECT, IoMgrGetConfigApplication(sz, &iLen));
    EXPECT_EQ(ERR_OK, g_tree.Configure("B")) << "free again";
    // The callback goes before the handle it was registered with is closed.
    EventUnregisterCallbackFunction(hPrepare, CountPost);
    EventClose(hPrepare);
  });
}

TEST_F(IoMgr, TheDownloadingApplicationBecomesTheOwnerAndItsStartAndStopArePassedOn) {
  iotest::Start();
  // Static, because the event callback is a plain function pointer and cannot capture; cleared by
  // hand, as it keeps its content if the test is repeated.
  static std::vector<RTS_UI32> s_events;
  s_events.clear();
  InTask([] {
    APPLICATION* pA = AppCreateApplication("Alpha", nullptr, nullptr);
    APPLICATION* pB = AppCreateApplication("Beta", nullptr, nullptr);
    ASSERT_NE(nullptr, pB);
    AppSetOperatingState(pB, PLC_STATE_DOWNLOAD);
    g_tree.Build({0x8001});
    // No name is passed. Alpha was created first, but Beta is in the download state, and that
    // decides who becomes the owner.
    EXPECT_EQ(ERR_OK, g_tree.Configure());
    char sz[64];
    int iLen = sizeof(sz);
    EXPECT_EQ(ERR_OK, IoMgrGetConfigApplication(sz, &iLen));
    EXPECT_STREQ("Beta", sz);
    // With a null buffer the call reports the length needed: four characters of "Beta" and the
    // terminator make 5.
    iLen = 0;
    EXPECT_EQ(ERR_OK, IoMgrGetConfigApplication(nullptr, &iLen));
    EXPECT_EQ(5, iLen);
    // Beta's start and stop are reported with the stored tree; Alpha's not.
    for (RTS_UI32 id : {EVT_ConfigAppStarted, EVT_ConfigAppStopped}) {
      RTS_HANDLE h = EventOpen(id, CMPID_CmpIoMgr, nullptr);
      EventRegisterCallbackFunction(h, [](EventParam* p) {
        auto* rec = static_cast<EVTPARAM_CmpIoMgr*>(p->pParamData.get());
        // Counts an event only if it carries the stored list and its length, so a post with other
        // data would be missing from the comparison below.
        if (rec->pConnectorList.get() == g_tree.con && rec->nCount == g_tree.n) s_events.push_back(p->ulEvent);
      }, 0);
    }
    // Four posts in all, Alpha's two first. Just Beta's may be passed on, so s_events ends with
    // one start and one stop.
    for (APPLICATION* p : {pA, pB})
      for (RTS_UI32 id : {EVT_PrepareStart, EVT_StopDone}) {
        Ptr32<APPLICATION> rec;
        rec.set(p);
        RTS_HANDLE h = EventOpen(id, CMPID_CmpApp, nullptr);
        EventPost2(h, 1, 1, &rec);
        EventClose(h);
      }
    EXPECT_EQ((std::vector<RTS_UI32>{EVT_ConfigAppStarted, EVT_ConfigAppStopped}), s_events);
    // The exit hands an empty configuration over: the owner is cleared.
    AppResetOperatingState(pB, PLC_STATE_DOWNLOAD);
    AppSetOperatingState(pB, PLC_STATE_PROGRAM_LOADED | PLC_STATE_EXIT);
    iomgrupdateconfiguration_struct none{};
    EXPECT_TRUE(testcm::CallExport(CMPID_CmpIoMgr, "iomgrupdateconfiguration", &none));
    EXPECT_EQ(ERR_OK, none.Result);
    EXPECT_EQ(ERR_NO_OBJECT, IoMgrGetConfigApplication(nullptr, &iLen));
  });
}

TEST_F(IoMgr, DriverFailuresAreLoggedAndResult29RaisesTheException) {
  iotest::Start();
  InTask([] {
    Announce({&g_a, &g_b});
    // The second number of each log entry is the driver's result, so two different results show
    // which driver an entry comes from.
    g_a.rConfig = 5;
    g_b.rConfig = 7;
    // Without its info the driver cannot be named, and the log says "Unknown".
    g_b.bInfo = false;
    g_tree.Build({0x8001});
    iotest::Log().clear();
    // A driver's failure does not fail the update. g_b has no module in this tree and is called,
    // and logged, all the same.
    EXPECT_EQ(ERR_OK, g_tree.Configure());
    EXPECT_EQ((std::vector<std::string>{"4 5 1 Update configuration failed from driver <iodriver>IoDrvA</iodriver>",
                                        "4 7 1 Update configuration failed from driver <iodriver>Unknown</iodriver>"}),
              iotest::Log());
    iotest::Log().clear();
    // g_b fails in an ordinary way next to it, which shows that the drivers after an exception are
    // still called.
    g_a.rMapping = ERR_IODRV_EXCEPTION;
    g_b.rMapping = 3;
    EXPECT_EQ(ERR_OK, IoMgrUpdateMapping(&g_tree.task, 1));
    EXPECT_EQ(std::vector<std::string>{"4 3 2 Update mapping failed from driver <iodriver>Unknown</iodriver>"},
              iotest::Log())
        << "29 without an application name raises nothing and logs nothing";
    EXPECT_TRUE(iotest::Exceptions().empty());
    // With the name of an application the exception goes to it.
    AppCreateApplication("IoApp", nullptr, nullptr);
    iotest::Log().clear();
    // With g_b in order again, an empty log proves that the exception itself is not logged.
    g_b.rMapping = ERR_OK;
    EXPECT_EQ(ERR_OK, IoMgrUpdateMapping2(&g_tree.task, 1, const_cast<char*>("IoApp")));
    EXPECT_EQ(std::vector<std::string>{"IoApp 18 empty"}, iotest::Exceptions());
    EXPECT_TRUE(iotest::Log().empty());
  });
}

/* ---- mapping ------------------------------------------------------------- */

// The drivers of a task map's connector maps, in order, with the group
// counts of the maps that start a group.
std::string Order() {
  std::string s;
  for (int i = 0; i < g_tree.task.wNumOfConnectorMap; i++) {
    RTS_UI32 d = g_tree.maps[i].pConnector->hIoDrv;
    // One letter per map in its present order; "-" stands for a connector bound to neither of the
    // two drivers.
    s += d == g_a.Raw() ? "A" : d == g_b.Raw() ? "B" : "-";
  }
  return s;
}

TEST_F(IoMgr, MappingGroupsTheMapsOfOneDriver) {
  struct Case {
    const char* settings;
    std::vector<RTS_UI16> types;
    std::vector<std::string> orders;  // either is right: drivers sort by address
    // groups[k] goes with orders[k]. A 0 marks a map that does not start a group, whose count is
    // not checked: for "AAB" the first map carries 2 and the third 1.
    std::vector<std::vector<RTS_UI32>> groups;
  };
  const Case cases[] = {
      {"", {0x8001, 0x8002, 0x8001}, {"AAB", "BAA"}, {{2, 0, 1}, {1, 2, 0}}},
      {"DisableTaskMapListSorting=1\r\n", {0x8001, 0x8002, 0x8001}, {"ABA"}, {{1, 1, 1}}},
      {"", {0x8001, 0x9999, 0x8001, 0x9999}, {"-A-A"}, {}},
  };
  for (const Case& c : cases) {
    // Each case gets its own start, because the settings are handed over there.
    iotest::Start(c.settings);
    InTask([&] {
      Announce({&g_a, &g_b});
      g_tree.Build(c.types);
      g_tree.Configure();
      EXPECT_EQ(ERR_OK, g_tree.Map());
      std::string order = Order();
      size_t k = 0;
      while (k < c.orders.size() && c.orders[k] != order) k++;
      // Empty groups mark the case that is checked right here. Its "-A-A" is the order as built,
      // not the expected one.
      if (c.groups.empty()) {
        // Maps without driver sort first (driver 0) and group among themselves.
        EXPECT_EQ("--AA", order);
        EXPECT_EQ(2u, g_tree.maps[0].dwIoMgrSpecific);
        EXPECT_EQ(2u, g_tree.maps[2].dwIoMgrSpecific);
        // Leaves the lambda only, so the Stop after it still runs.
        return;
      }
      ASSERT_LT(k, c.orders.size()) << order;
      for (size_t i = 0; i < c.groups[k].size(); i++)
        if (c.groups[k][i] != 0) {
          EXPECT_EQ(c.groups[k][i], g_tree.maps[i].dwIoMgrSpecific) << c.settings << i;
        }
      // One call per group in the cycle.
      g_a.calls.clear();
      g_b.calls.clear();
      EXPECT_EQ(ERR_OK, IoMgrReadInputs(&g_tree.task));
      // A setting text means that sorting is off: the two maps of g_a stay apart as two groups and
      // cost two calls per cycle. Sorted, one call serves both.
      EXPECT_EQ(*c.settings ? 2 : 1, g_a.Count("read"));
      EXPECT_EQ(1, g_b.Count("read"));
    });
    iotest::Stop();
  }
}

/* ---- the I/O cycle -------------------------------------------------------- */

TEST_F(IoMgr, ACycleCopiesInputsAndOutputsAndSkipsMapsWithoutDriver) {
  iotest::Start();
  InTask([] {
    Announce({&g_a});
    // The second module has no driver. If its map were not skipped, the cycle would have nothing
    // to call for it.
    g_tree.Build({0x8001, 0x9999});
    g_tree.Configure();
    g_tree.Map();
    // The low byte comes first, so 0x34, 0x12 arrive as 0x1234; 0xBEEF goes out as 0xEF, 0xBE.
    g_a.in[0] = 0x34;
    g_a.in[1] = 0x12;
    g_tree.iecOut[1] = 0xBEEF;
    EXPECT_EQ(ERR_OK, IoMgrReadInputs(&g_tree.task));
    EXPECT_EQ(0x1234, g_tree.iecIn[1]);
    EXPECT_EQ(ERR_OK, IoMgrWriteOutputs(&g_tree.task));
    EXPECT_EQ(0xEF, g_a.out[0]);
    EXPECT_EQ(0xBE, g_a.out[1]);
    // The update counts the root and both modules, while a single read and a single write show
    // that the map without driver was left out.
    EXPECT_EQ((std::vector<std::string>{"config 3", "mapping 1", "read 1", "write 1"}), g_a.calls);
    EXPECT_EQ(ERR_PARAMETER, IoMgrReadInputs(nullptr));
    // Calls through the connector reach the driver's answer.
    EXPECT_EQ(77u, IoMgrGetModuleDiagnosis(&g_tree.con[1]));
    EXPECT_EQ(78u, IoMgrIdentify(&g_tree.con[1]));
    EXPECT_EQ(ERR_NO_OBJECT, IoMgrIdentify(&g_tree.con[2]));
    EXPECT_EQ(ERR_NOTIMPLEMENTED, IoMgrNominate(&g_tree.con[1])) << "no PROFINET interface";
  });
}

// A driver registered through another of its interfaces than the base
// one, by which it names its connectors, is still found for them.
TEST_F(IoMgr, ADriverRegisteredByAnotherInterfaceServesItsConnectors) {
  iotest::Start();
  InTask([] {
    // The casts pick the IBase part of ICmpIoDrvParameter, another address in the same object than
    // Base(). The connectors carry the driver's own handle, so the look-up must not rely on the
    // two addresses being equal.
    testcm::CallHook(CH_ON_REGISTER_INSTANCE, 0,
                     reinterpret_cast<RTS_UINTPTR>(static_cast<IBase*>(static_cast<ICmpIoDrvParameter*>(&g_a))));
    g_tree.Build({0x8001});
    g_tree.Configure();
    g_tree.Map();
    g_a.calls.clear();
    // Taken after configuration and mapping, so that the comparison shows just what the two calls
    // below add.
    const RTS_I32 refs = g_a.refs;
    EXPECT_EQ(ERR_OK, IoMgrReadInputs(&g_tree.task));
    EXPECT_EQ(1, g_a.Count("read"));
    EXPECT_EQ(78u, IoMgrIdentify(&g_tree.con[1]));
    EXPECT_EQ(refs, g_a.refs) << "the look-up keeps no reference";
  });
}

// Shared with the spawned tasks, whose entry functions get no arguments. barrier holds a caller
// inside the driver, and done is given by each spawned task at its end.
struct Concurrency {
  SEM_ID barrier;
  SEM_ID done;
  IoConfigTaskMap* map;
};
Concurrency g_conc;

void Reader() {
  IoMgrReadInputs(g_conc.map);
  // Given after the whole call has returned, so whoever takes it knows that the manager's work
  // after the driver's read, such as a deferred start, is over too.
  semGive(g_conc.done);
}

TEST_F(IoMgr, ASecondTaskSkipsARunningDriverUnlessItAllowsOneMoreCaller) {
  for (bool bSecond : {false, true}) {
    iotest::Start();
    InTask([&] {
      Announce({&g_a});
      g_tree.Build({0x8001});
      g_tree.Configure();
      g_tree.Map();
      if (bSecond) IoMgrSetDriverProperty(g_a.Base(), DRVPROP_CONSISTENCY, 1);
      // Both semaphores start empty, so a reader blocks at once. They count, so two gives in a row
      // release two readers and neither is lost.
      g_conc = {semCCreate(SEM_Q_PRIORITY, 0), semCCreate(SEM_Q_PRIORITY, 0), &g_tree.task};
      g_a.barrier = g_conc.barrier;
      g_a.calls.clear();
      // A more urgent reader enters the driver and waits at the barrier.
      taskSpawn("tIoRead1", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(Reader));
      EXPECT_EQ(1, g_a.inReads);
      if (bSecond) {
        // The second caller enters too, and waits; a third one skips.
        taskSpawn("tIoRead2", 91, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(Reader));
        EXPECT_EQ(2, g_a.inReads);
      }
      // The call must come back without entering the driver, and with ERR_OK. If it entered, this
      // task would wait at a barrier that it alone gives, and the test would hang.
      EXPECT_EQ(ERR_OK, IoMgrReadInputs(&g_tree.task));
      EXPECT_EQ(bSecond ? 2 : 1, g_a.Count("read")) << "this reader skipped the group";
      // A bus-cycle start meets the running read and is deferred; the
      // first start of a driver knows no connector, so none follows.
      EXPECT_EQ(ERR_FAILED, IoMgrStartBusCycle(&g_tree.con[1]));
      // One give for each reader inside: the skipped call of this task never reached the barrier.
      for (int i = 0; i < (bSecond ? 2 : 1); i++) semGive(g_conc.barrier);
      for (int i = 0; i < (bSecond ? 2 : 1); i++) semTake(g_conc.done, WAIT_FOREVER);
      EXPECT_EQ(bSecond ? 2 : 1, g_a.maxInReads);
      EXPECT_EQ(0, g_a.Count("bus"));
      // Now a start goes through and names the connector; the next one
      // that meets a read is started when that read ends.
      EXPECT_EQ(ERR_OK, IoMgrStartBusCycle(&g_tree.con[1]));
      EXPECT_EQ(1, g_a.Count("bus"));
      taskSpawn("tIoRead3", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(Reader));
      EXPECT_EQ(ERR_FAILED, IoMgrStartBusCycle(&g_tree.con[1]));
      EXPECT_EQ(1, g_a.Count("bus"));
      semGive(g_conc.barrier);
      semTake(g_conc.done, WAIT_FOREVER);
      // One direct start and one that was made up for when the read ended.
      EXPECT_EQ(2, g_a.Count("bus")) << "the deferred start";
      // Each entry into the driver must have been matched by an exit; a count left over would
      // block later callers and bus cycles.
      EXPECT_EQ(0u, FindDriverEntry(g_a.Base(), nullptr)->ulBusy);
      // Taken from the driver before the semaphore is deleted, so that no later read waits on it.
      g_a.barrier = nullptr;
      semDelete(g_conc.barrier);
      semDelete(g_conc.done);
    });
    iotest::Stop();
  }
}

// Runs in a task of its own, because the call waits until no one is inside the driver. Made by the
// test's task it would wait for a reader that only this task can release.
void Unregister() {
  IoMgrUnregisterInstance(g_a.Base());
  semGive(g_conc.done);
}

TEST_F(IoMgr, ADriverUnregisteredWhileATaskIsInsideItKeepsItsRecordUntilTheCallEnds) {
  iotest::Start();
  iotest::TickerStart();
  InTask([] {
    Announce({&g_a});
    g_tree.Build({0x8001});
    g_tree.Configure();
    g_tree.Map();
    // Makes the connector known, so that the later deferred start has a target. Without it the
    // final count would be no proof that the start was dropped.
    EXPECT_EQ(ERR_OK, IoMgrStartBusCycle(&g_tree.con[1]));
    g_conc = {semCCreate(SEM_Q_PRIORITY, 0), semCCreate(SEM_Q_PRIORITY, 0), &g_tree.task};
    g_a.barrier = g_conc.barrier;
    taskSpawn("tIoRead", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(Reader));
    // A start deferred behind the read: the read's end looks at it in
    // the record, which must not have been handed back meanwhile.
    EXPECT_EQ(ERR_FAILED, IoMgrStartBusCycle(&g_tree.con[1]));
    // More urgent than the reader, so the driver is already out of the registry and the task is
    // waiting when taskSpawn returns.
    taskSpawn("tIoUnreg", 80, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(Unregister));
    RTS_RESULT r = 0;
    EXPECT_EQ(nullptr, IoMgrGetFirstDriverInstance(nullptr, &r)) << "no new walk finds it";
    semGive(g_conc.barrier);
    // Two takes, one for the reader and one for the unregistering task; the order in which they
    // finish does not matter.
    semTake(g_conc.done, WAIT_FOREVER);
    semTake(g_conc.done, WAIT_FOREVER);
    // The one start counted is the direct one made before the read.
    EXPECT_EQ(1, g_a.Count("bus")) << "the driver is gone: its deferred start is dropped";
    EXPECT_EQ(1, g_a.Count("read"));
    // The record is free again: the next registration takes it.
    EXPECT_NE(RTS_INVALID_HANDLE, IoMgrRegisterInstance(g_b.Base(), &r));
    g_a.barrier = nullptr;
    semDelete(g_conc.barrier);
    semDelete(g_conc.done);
  });
  iotest::TickerStop();
}

/* ---- channel copies ------------------------------------------------------- */

TEST(IoMgrCopy, ChannelsAreCopiedInEitherByteOrder) {
  struct Case {
    const char* name;
    void (*pf)(IoConfigChannelMap*, void*);
    // d is the bit offset on the driver's side and e the one on the IEC side, as the assignments
    // below show.
    RTS_UI16 d, e, size, type;
    // Both sides are compared after the copy, so a copy that writes to its source is noticed too.
    std::vector<RTS_UI8> drv, iecBefore, iecAfter, drvAfter;
  };
  // In the first case driver bit 13 is bit 5 of byte 1, 0x20, and IEC bit 2 is 0x04: 0xF0 becomes
  // 0xF4 and its other bits stay. Big-endian copies swap by the type's size, so type 0xFF is
  // copied without a swap. Twelve bits give one whole byte, which leaves 0x0F behind.
  const Case cases[] = {
      {"1-bit input", IoMgrCopyInputLE, 13, 2, 1, 0, {0x00, 0x20, 0}, {0xF0, 0}, {0xF4, 0}, {0x00, 0x20, 0}},
      {"1-bit input, bit clear", IoMgrCopyInputLE, 13, 2, 1, 0, {0xFF, 0xDF, 0}, {0xFF, 0}, {0xFB, 0}, {0xFF, 0xDF, 0}},
      {"1-bit output", IoMgrCopyOutputLE, 13, 2, 1, 0, {0x00, 0x00, 0}, {0x04, 0}, {0x04, 0}, {0x00, 0x20, 0}},
      {"big-endian 16 bits", IoMgrCopyInputBE, 16, 0, 16, 3, {0, 0, 0xAA, 0xBB}, {0, 0}, {0xBB, 0xAA}, {0, 0, 0xAA, 0xBB}},
      {"big-endian output", IoMgrCopyOutputBE, 16, 0, 16, 3, {0, 0, 0, 0}, {0x11, 0x22}, {0x11, 0x22}, {0, 0, 0x22, 0x11}},
      {"big-endian 32 bits", IoMgrCopyInputBE, 0, 0, 32, 4, {1, 2, 3, 4}, {0, 0, 0, 0}, {4, 3, 2, 1}, {1, 2, 3, 4}},
      {"big-endian, no type size", IoMgrCopyInputBE, 0, 0, 16, 0xFF, {1, 2}, {0, 0}, {1, 2}, {1, 2}},
      {"little-endian 12 bits", IoMgrCopyInputLE, 8, 0, 12, 3, {0, 0x5A, 0x0F}, {0, 0}, {0x5A, 0}, {0, 0x5A, 0x0F}},
      {"little-endian output", IoMgrCopyOutputLE, 8, 0, 16, 3, {0, 0, 0}, {0x11, 0x22}, {0x11, 0x22}, {0, 0x11, 0x22}},
  };
  iotest::Start();
  InTask([&] {
    for (const Case& c : cases) {
      // The IEC address is stored as a 32-bit pointer, which static memory allows. Static buffers
      // keep their bytes, hence the clearing for each case.
      static RTS_UI8 s_drv[8], s_iec[8];
      memset(s_drv, 0, sizeof(s_drv));
      memset(s_iec, 0, sizeof(s_iec));
      memcpy(s_drv, c.drv.data(), c.drv.size());
      memcpy(s_iec, c.iecBefore.data(), c.iecBefore.size());
      IoConfigChannelMap ch = {};
      ch.pbyIecAddress.set(s_iec);
      ch.wParameterBitOffset = c.d;
      ch.wIecAddressBitOffset = c.e;
      ch.wSize = c.size;
      ch.wBaseTypeClass = c.type;
      c.pf(&ch, s_drv);
      EXPECT_EQ(c.iecAfter, std::vector<RTS_UI8>(s_iec, s_iec + c.iecAfter.size())) << c.name;
      EXPECT_EQ(c.drvAfter, std::vector<RTS_UI8>(s_drv, s_drv + c.drvAfter.size())) << c.name;
    }
  });
  // This test does without the fixture, so no TearDown stops the runtime for it.
  iotest::Stop();
}

/* ---- watchdog -------------------------------------------------------------- */

TEST_F(IoMgr, TheShortestWatchdogSetsTheSleepTimeOfTheWatchdogTask) {
  iotest::Start();
  iotest::TickerStart();
  InTask([] {
    Announce({&g_a, &g_b, &g_c});
    // Set before the configuration, as the update looks at this property when it picks the
    // shortest watchdog time.
    IoMgrSetDriverProperty(g_a.Base(), DRVPROP_WATCHDOG, 1);
    IoMgrSetDriverProperty(g_b.Base(), DRVPROP_WATCHDOG, 1);
    g_tree.Build({0x8001, 0x8002, 0x8003});
    g_tree.watchdog[1] = 600;
    g_tree.watchdog[2] = 90;
    g_tree.watchdog[3] = 10;  // its driver has no watchdog property
    EXPECT_EQ(ERR_OK, g_tree.Configure());
    // 90 is the shortest time among the drivers with the property, and the task sleeps a third of
    // it. The 10 of the third module would have given a far shorter sleep.
    EXPECT_EQ(30u, IoMgrGetWatchdogSleepTime());
    EXPECT_TRUE(IoMgrWatchdogTaskRunning());
    // The task triggers both drivers with a watchdog; the third never.
    taskDelay(sysClkRateGet());
    EXPECT_GT(g_a.Count("watchdog"), 0);
    EXPECT_GT(g_b.Count("watchdog"), 0);
    EXPECT_EQ(0, g_c.Count("watchdog"));
    // Without watchdog parameters the task ends.
    g_tree.par[1][2].dwParameterId = 0x70000002;
    g_tree.par[2][2].dwParameterId = 0x70000002;
    EXPECT_EQ(ERR_OK, g_tree.Configure());
    EXPECT_FALSE(IoMgrWatchdogTaskRunning());
    // The sleep time falls back to 100 when no driver needs the watchdog.
    EXPECT_EQ(100u, IoMgrGetWatchdogSleepTime());
  });
  iotest::TickerStop();
}

TEST_F(IoMgr, ADriverIsTriggeredOnceMoreThanHalfItsWatchdogTimeHasPassed) {
  if (host::kernelClockMode() == host::ClockMode::Real) { GTEST_SKIP() << "steps the virtual clock to the millisecond"; }
  // With a coarser tick the clock could not stop at exactly 50 and 51 ms.
  InTask([] { sysClkRateSet(1000); });  // whole milliseconds per tick
  iotest::Start();
  InTask([] {
    Announce({&g_a});
    IoMgrSetDriverProperty(g_a.Base(), DRVPROP_WATCHDOG, 1);
    static RTS_UI16 s_usTime;
    s_usTime = 100;
    IoMgrDriverEntry* e = FindDriverEntry(g_a.Base(), nullptr);
    // Written straight into the record. No tree is configured here, so the hook calls below are
    // what triggers the driver, at moments the test chooses.
    e->pusWatchdogTime.set(&s_usTime);
    e->ulLastWatchdogTrigger = SysTimeGetMs();
    auto advanceMs = [](RTS_UI32 ms) {
      RTS_UI32 ulStart = SysTimeGetMs();
      while (SysTimeGetMs() - ulStart < ms) host::vclockAdvance(1);
    };
    testcm::CallHook(CH_COMM_CYCLE);
    EXPECT_EQ(0, g_a.Count("watchdog"));
    advanceMs(50);
    testcm::CallHook(CH_COMM_CYCLE);
    EXPECT_EQ(0, g_a.Count("watchdog")) << "50 ms is not more than half of 100";
    advanceMs(1);
    testcm::CallHook(CH_COMM_CYCLE);
    EXPECT_EQ(1, g_a.Count("watchdog"));
    // A last trigger after now: the counter wrapped, trigger at once.
    e->ulLastWatchdogTrigger = SysTimeGetMs() + 10;
    testcm::CallHook(CH_COMM_CYCLE);
    EXPECT_EQ(2, g_a.Count("watchdog"));
    // Time 0 never triggers.
    s_usTime = 0;
    advanceMs(200);
    testcm::CallHook(CH_COMM_CYCLE);
    EXPECT_EQ(2, g_a.Count("watchdog"));
  });
}

/* ---- parameters ------------------------------------------------------------ */

const char* const kHeader =
    ";Parameter storage\n;ConfigApplication=%s\n\nModuleType, Instance, ParameterId, BitSize, BitOffset, Value\n";

// Built from the test's own copy of the text and not from IoParHeader, so a change of the file's
// header is noticed here.
std::string Header(const char* pszApp) {
  char sz[256];
  snprintf(sz, sizeof(sz), kHeader, pszApp);
  return sz;
}

TEST_F(IoMgr, WithoutStoringParametersGoToTheDriversAndNoFileIsWritten) {
  iotest::Start();
  InTask([] {
    Announce({&g_a});
    g_tree.Build({0x8001});
    RTS_UI32 ul = 10;
    EXPECT_EQ(ERR_FAILED, IoMgrWriteParameter(0x8001, 0, 1, &ul, 32, 0)) << "no configuration stored";
    g_tree.Configure();
    EXPECT_EQ(ERR_OK, IoMgrWriteParameter(0x8001, 0, 1, &ul, 32, 0));
    EXPECT_FALSE(settgtest::HasFile(IOMGR_PARAMETER_FILE));
    EXPECT_EQ(ERR_PARAMETER, IoMgrWriteParameter(0x8001, 1, 1, &ul, 32, 0)) << "no second module";
    EXPECT_EQ(ERR_PARAMETER, IoMgrReadParameter(0x8001, 0, 1, nullptr, 32, 0));
    // Reading falls back to the configured value without the driver's answer.
    g_a.bParameters = false;
    RTS_UI16 us = 0;
    EXPECT_EQ(ERR_OK, IoMgrReadParameter(0x8001, 0, 2, &us, 16, 0));
    EXPECT_EQ(0x101, us);
    // 16 bits from offset 8 end at bit 24, while the parameter has 16.
    EXPECT_EQ(ERR_PARAMETER, IoMgrReadParameter(0x8001, 0, 2, &us, 16, 8)) << "past the parameter's length";
  });
}

TEST_F(IoMgr, WrittenParametersAreStoredInTheFileOneLineEach) {
  iotest::Start("StoreChangedParameters=1\r\n");
  InTask([] {
    Announce({&g_a});
    g_tree.Build({0x8001});
    g_tree.con[1].wType = 32914;
    g_tree.par[1][0].dwParameterId = 268435457;
    g_tree.par[1][0].wLen = 64;
    // The type is changed on the connector and on the driver alike; otherwise the module would
    // find no driver.
    g_a.wType = 32914;
    EXPECT_EQ(ERR_OK, g_tree.Configure("IoApp"));
    // Two values for the same parameter: the file must show one line with the second, 10, as
    // 0000000a.
    RTS_UI32 ulFirst = 9, ul = 10;
    EXPECT_EQ(ERR_OK, IoMgrWriteParameter(32914, 0, 268435457, &ulFirst, 32, 0));
    EXPECT_EQ(ERR_OK, IoMgrWriteParameter(32914, 0, 268435457, &ul, 32, 0));
    RTS_UI8 ab[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(ERR_OK, IoMgrWriteParameter(32914, 0, 2, ab, 64, 0));
    RTS_UI8 bit = 0x10;
    EXPECT_EQ(ERR_OK, IoMgrWriteParameter(32914, 0, 7, &bit, 1, 4));
    // A later write that is shorter than the first is taken as far as it goes.
    RTS_UI8 b = 0xEE;
    // The record keeps its 64 bits and just its lowest byte changes. As the highest byte is
    // written first, ee replaces the last two digits.
    EXPECT_EQ(ERR_OK, IoMgrWriteParameter(32914, 0, 2, &b, 8, 0));
    EXPECT_EQ(Header("IoApp") +
                  "32914, 0, 268435457, 32, 0, 0000000a\n"
                  "32914, 0, 2, 64, 0, 08070605040302ee\n"
                  "32914, 0, 7, 1, 4, 10\n",
              settgtest::GetFile(IOMGR_PARAMETER_FILE));
  });
  // Reset does not restore the type, and the tests after this one expect 0x8001.
  g_a.wType = 0x8001;
}

TEST_F(IoMgr, StoredParametersReachTheDriversAtTheFirstUpdateAfterARestart) {
  // 32769 is 0x8001. The header names another application, and IoApp gets the records nonetheless.
  // The third record announces 4000 bits, thus 500 bytes, but carries one, and the fourth has two
  // fields.
  iotest::Start("StoreChangedParameters=1\r\n",
                ";Parameter storage\n;ConfigApplication=Old\n\nModuleType, Instance, ParameterId, BitSize, BitOffset, "
                "Value\n"
                "32769, 0, 1, 16, 0, abcd\n"
                "32769, 0, 2, 64, 0, 0102030405060708\n"
                "32769, 0, 9, 4000, 0, 00\n"
                "32769, 0\n"
                "\n");
  InTask([] {
    Announce({&g_a});
    g_tree.Build({0x8001});
    EXPECT_EQ(ERR_OK, g_tree.Configure("IoApp"));
    // Also guards the indexes below. ASSERT_EQ leaves the lambda only, so the rest of the test
    // still runs.
    ASSERT_EQ(2u, g_a.written.size()) << "the overlong and the short line are dropped";
    EXPECT_EQ(1u, g_a.written[0].first);
    // "abcd" has the high byte first, so memory gets 0xCD, 0xAB, which the read below returns as
    // 0xABCD.
    EXPECT_EQ((std::vector<RTS_UI8>{0xCD, 0xAB}), g_a.written[0].second);
    EXPECT_EQ((std::vector<RTS_UI8>{8, 7, 6, 5, 4, 3, 2, 1}), g_a.written[1].second);
    RTS_UI16 us = 0;
    EXPECT_EQ(ERR_OK, IoMgrReadParameter(0x8001, 0, 1, &us, 16, 0));
    EXPECT_EQ(0xABCD, us);
  });
  // Clearing the owner at shutdown with its boot project on the card
  // keeps the file for the next start; the owner's deletion removes it.
  InTask([] {
    // The file is kept if three things hold together: the runtime is exiting, an application of
    // this name exists, and its boot project file is not empty. These lines provide them before
    // the owner is cleared.
    AppCreateApplication("IoApp", nullptr, nullptr);
    settgtest::PutFile("IoApp.app", "boot project");
    iotest::SetExit(true);
    EXPECT_EQ(ERR_OK, IoMgrUpdateConfiguration2(nullptr, 0, const_cast<char*>("IoApp")));
    // The owner is gone although its file stays. s_iPosted merely serves as the length the call
    // asks for.
    EXPECT_EQ(ERR_NO_OBJECT, IoMgrGetConfigApplication(nullptr, &s_iPosted));
  });
  EXPECT_TRUE(settgtest::HasFile(IOMGR_PARAMETER_FILE));
  RestartAndConfigure();
  EXPECT_EQ(2u, g_a.written.size());
  InTask([] { EXPECT_EQ(ERR_OK, IoMgrUnregisterConfigApplication(const_cast<char*>("IoApp"))); });
  EXPECT_FALSE(settgtest::HasFile(IOMGR_PARAMETER_FILE));
}

TEST_F(IoMgr, ABitParameterComesBackAfterARestart) {
  iotest::Start("StoreChangedParameters=1\r\n");
  InTask([] {
    Announce({&g_a});
    g_tree.Build({0x8001});
    EXPECT_EQ(ERR_OK, g_tree.Configure("IoApp"));
    // Bit 9 lies in the second byte, so 9 / 8 + 1 = 2 bytes are stored, as "0200". Bit 0 needs one
    // byte, "01".
    RTS_UI8 ab[2] = {0x00, 0x02};  // bit 9
    EXPECT_EQ(ERR_OK, IoMgrWriteParameter(0x8001, 0, 7, ab, 1, 9));
    RTS_UI8 one = 0x01;
    EXPECT_EQ(ERR_OK, IoMgrWriteParameter(0x8001, 0, 8, &one, 1, 0));
  });
  EXPECT_EQ(Header("IoApp") +
                "32769, 0, 7, 1, 9, 0200\n"
                "32769, 0, 8, 1, 0, 01\n",
            settgtest::GetFile(IOMGR_PARAMETER_FILE));
  RestartAndConfigure();
  ASSERT_EQ(2u, g_a.written.size());
  // The bit has to come back at its old place, in the second byte. With one byte stored it would
  // be lost.
  EXPECT_EQ((std::vector<RTS_UI8>{0x00, 0x02}), g_a.written[0].second);
  EXPECT_EQ((std::vector<RTS_UI8>{0x01}), g_a.written[1].second);
}

/* ---- externals -------------------------------------------------------------- */

TEST_F(IoMgr, FortyFourExternalsAndTheCopyFunctionsCarryTheirSignatures) {
  iotest::Start();
  InTask([] {
    RTS_RESULT r = 1;
    std::vector<testcm::Offer> offers = testcm::Exports(CMPID_CmpIoMgr, &r);
    EXPECT_EQ(ERR_OK, r);
    ASSERT_EQ(44u, offers.size());
    EXPECT_EQ("iomgrregisterinstance", offers.front().name);
    EXPECT_EQ("iomgrstartbuscycle", offers.back().name);
    for (const testcm::Offer& o : offers) {
      EXPECT_EQ(1, o.ext) << o.name;
      // A search from position 0 backwards can match at the start alone, so this is a test for the
      // prefix.
      bool bCopy = o.name.rfind("iomgrcopy", 0) == 0;
      EXPECT_EQ(bCopy ? static_cast<RTS_UI32>(IOMGR_EXTERNAL_VERSION) : 0u, o.ver) << o.name;
      if (o.name == "iomgrcopyinputbe") {
        EXPECT_EQ(IOMGR_SIG_COPYINPUTBE, o.sig);
      }
      if (!bCopy) {
        EXPECT_EQ(0u, o.sig) << o.name;
      }
    }
    // The copy externals answer 0 in their result field.
    static RTS_UI8 s_drv[2] = {0x12, 0x34}, s_iec[2];
    static IoConfigChannelMap s_ch;
    s_ch = {};
    s_ch.pbyIecAddress.set(s_iec);
    s_ch.wSize = 16;
    iomgrcopy_struct c{};
    c.pChannel.set(&s_ch);
    c.pAddress.set(s_drv);
    // Not 0, so the 0 expected below must come from the external.
    c.Result = 99;
    EXPECT_TRUE(testcm::CallExport(CMPID_CmpIoMgr, "iomgrcopyinputle", &c));
    EXPECT_EQ(0u, c.Result);
    EXPECT_EQ(0x12, s_iec[0]);
  });
}

}  // namespace
