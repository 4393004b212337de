// A trace of an application made by the application builder, run in
// place as a download leaves it, on the real application manager and IEC
// task manager: the packet is attached to the application's task when it
// is completed, its record samples the counter at the end of every cycle
// the test runs, and the application's deletion takes the packet along.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AppBuilder.h"
#include "AppTestUtil.h"
#include "CmpApp.h"
#include "CmpEventMgr.h"
#include "CmpIecTask.h"
#include "CmpMemPool.h"
#include "CmpSchedule.h"
#include "CmpSettings.h"
#include "CmpTraceMgr.h"
#include "CmpStubs.h"
#include "SettgTestEnv.h"
#include "SysCpuHandling.h"
#include "SysFile.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysTime.h"
#include "TestCM.h"

using settgtest::InTask;

namespace {

void ExtTimeGetMs(void* p) { *static_cast<RTS_UI32*>(p) = SysTimeGetMs(); }

// The scheduler takes the tasks but never runs them: the test runs
// their cycles.
struct ScheduleStub : public CmpStubObject<ICmpSchedule, ITFID_ICmpSchedule> {
  CMP_STUBS(CMPSCHEDULE_API)
};
struct ScheduleDouble final : public ScheduleStub {
  RTS_HANDLE ISchedAddTask(struct tagTask_Desc* pTaskDesc, RTS_RESULT* pResult) override {
    if (pResult != nullptr) *pResult = ERR_OK;
    return pTaskDesc;
  }
};
ScheduleDouble g_sched;
IBase* CreateSchedule(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpSchedule*>(&g_sched);
}

apptest::LoadedApp::IecFn Resolve(const std::string& name) {
  if (name == "systimegetms") return ExtTimeGetMs;
  return reinterpret_cast<apptest::LoadedApp::IecFn>(testcm::Export(CMPID_CmpIecTask, name.c_str()));
}

class TraceApp : public ::testing::Test {
 protected:
  void SetUp() override {
    settgtest::NewCard();
    settgtest::PutFile("QSYSTEM/talo4.cfg", "[CmpSettings]\r\n");
    testcm::Reset();
    settgtest::AddDoubles(true);
    testcm::AddClass(CLASSID_CCmpSchedule, CreateSchedule);
    ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, CmpSettings__Entry, SysFile__Entry,
                                    SysCpuHandling__Entry, SysTime__Entry, CmpBinTagUtil__Entry, CmpEventMgr__Entry,
                                    CmpApp__Entry, CmpIecTask__Entry, CmpTraceMgr__Entry}));
    InTask([&] {
      testcm::StartUp(SettgSetDatabaseName, CH_INIT3);
      m_pApp = AppCreateApplication("Counter", nullptr, nullptr);
      ASSERT_NE(nullptr, m_pApp);
      AppSetProgramLoaded(m_pApp, 1);
      m_pApp->ulState = AS_RUN;
    });
    m_bStarted = true;
  }
  void TearDown() override {
    if (!m_bStarted) return;
    InTask([&] {
      testcm::CallHook(CH_EXIT3, 0, 0, true);
      testcm::CallHook(CH_EXIT2, 0, 0, true);
      testcm::CallHook(CH_EXIT, 0, 0, true);
      testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
    });
  }
  // The image's areas become the application's, as a download makes them.
  void GiveAreas(const appbuild::Image& img, apptest::LoadedApp& app) {
    for (const appbuild::Area& a : img.areas) {
      appbuild::Ref r;
      r.area = static_cast<uint16_t>(a.index);
      m_pApp->apArea[a.index].set(app.At(r));
      m_pApp->aulAreaSize[a.index] = a.size;
      m_pApp->ausAreaType[a.index] = (a.type & appbuild::kAreaCode) != 0 ? DA_CODE : 0;
    }
  }
  APPLICATION* m_pApp = nullptr;
  bool m_bStarted = false;
};

TEST_F(TraceApp, TheCounterIsSampledAtTheEndOfEachCycleOfItsTask) {
  const appbuild::Image& img = apptest::Example("counter");
  bool bDone = false;
  InTask([&] {
    apptest::LoadedApp app(img, Resolve);
    app.Ready();
    GiveAreas(img, app);
    RTS_HANDLE hTask = IecTaskGetHandle("Counter", "MainTask", nullptr);
    ASSERT_NE(RTS_INVALID_HANDLE, hTask);

    const appbuild::Ref counter = img.symbols.at("counter");
    char szName[] = "count", szApp[] = "Counter", szTask[] = "MainTask", szVar[] = "PLC_PRG.counter";
    TracePacketConfiguration c;
    memset(static_cast<void*>(&c), 0, sizeof(c));
    c.pszName.set(szName);
    c.pszApplicationName.set(szApp);
    c.pszIecTaskName.set(szTask);
    c.BufferEntries = 4;
    RTS_RESULT r = ERR_FAILED;
    RTS_HANDLE hPacket = TraceMgrPacketCreate(&c, &r);
    ASSERT_EQ(ERR_OK, r);
    EXPECT_EQ(hTask, static_cast<TracePacket*>(hPacket)->hTask);
    TraceRecordConfiguration rc;
    memset(static_cast<void*>(&rc), 0, sizeof(rc));
    rc.pszVariableName.set(szVar);
    rc.Address.AddrFlags = TRACE_ADDR_AREA | TRACE_ADDR_FETCH;
    rc.Address.AreaOffset.Area = counter.area;
    rc.Address.AreaOffset.Offset = counter.offset;
    rc.Class = TYPE3_UDINT;
    rc.Size = 4;
    RTS_HANDLE hRecord = TraceMgrRecordAdd(hPacket, &rc, &r);
    ASSERT_EQ(ERR_OK, r);
    ASSERT_EQ(ERR_OK, TraceMgrPacketComplete(hPacket));
    ASSERT_EQ(ERR_OK, TraceMgrPacketStart(hPacket));

    for (int i = 0; i < 6; i++) ASSERT_EQ(ERR_OK, IecTaskCycle(hTask));
    EXPECT_EQ(6u, *app.Sym<RTS_UI32>("counter"));
    RTS_UI8 ab[4 * 8];
    RTS_UI32 ulSize = sizeof(ab);
    EXPECT_EQ(ERR_OK, TraceMgrPacketRead(hPacket, hRecord, ab, &ulSize));
    ASSERT_EQ(4u * 8, ulSize);
    std::vector<RTS_UI32> values;
    for (RTS_UI32 o = 0; o < ulSize; o += 8) {
      RTS_UI32 v = 0;
      memcpy(&v, ab + o + 4, 4);
      values.push_back(v);
    }
    EXPECT_EQ((std::vector<RTS_UI32>{3, 4, 5, 6}), values) << "the newest four, after the task's code ran";

    // Stopped, the cycles go on without samples.
    ASSERT_EQ(ERR_OK, TraceMgrPacketStop(hPacket));
    ASSERT_EQ(ERR_OK, IecTaskCycle(hTask));
    ulSize = sizeof(ab);
    TraceMgrPacketRead(hPacket, hRecord, ab, &ulSize);
    RTS_UI32 ulLast = 0;
    memcpy(&ulLast, ab + ulSize - 4, 4);
    EXPECT_EQ(6u, ulLast);

    // The application's deletion deletes its packet; the task's slot
    // callback stays and finds nothing to do.
    // The areas stay the loader's.
    IecFreeTasks(m_pApp);
    for (int i = 0; i < APP_NUM_OF_AREAS; i++) {
      m_pApp->apArea[i].set(nullptr);
      m_pApp->aulAreaSize[i] = 0;
    }
    EXPECT_EQ(ERR_OK, AppDeleteApplication(m_pApp, 0));
    EXPECT_EQ(RTS_INVALID_HANDLE, TraceMgrPacketOpen("count", &r));
    bDone = true;
  });
  EXPECT_TRUE(bDone) << "the test's task stopped early (a fault in generated code?)";
}

}  // namespace
