// The main component's event callbacks and task queries: binding of
// external-event tasks to the trigger sources during and after the boot,
// their unbinding, the task intervals, the application manager's and
// scheduler's reactions, the user call stack and the overrun reset.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "CmpApp.h"
#include "CmpOrimImports.h"
#include "CmpOrimTestDoubles.h"
#include "Diag.h"
#include "DiagTestDoubles.h"
#include "IoDrvOrim.h"
#include "ObjVerwBootStatus.h"
#include "NvramController.h"
#include "ObjVerwObjektContr.h"
#include "kernelHost.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

using namespace orimtest;

namespace {

// The task list, recording slot callbacks.
struct SlotIecTask final : public IecTaskList {
  // Keeps the registration instead of calling pf, so a test can compare the handle, slot and
  // function pointer afterwards.
  RTS_RESULT IIecTaskRegisterSlotCallback(RTS_HANDLE h, RTS_I32 iSlot, void* pf, int bIec) override {
    m_vSlots.push_back({h, iSlot, pf, bIec});
    return ERR_OK;
  }
  struct Slot {
    RTS_HANDLE h;
    RTS_I32 iSlot;
    void* pf;
    int bIec;
  };
  std::vector<Slot> m_vSlots;
};

struct AppStub : public CmpStubObject<ICmpApp, ITFID_ICmpApp> {
  CMP_STUBS(CMPAPP_API)
};

struct SysExceptStub : public CmpStubObject<ISysExcept, ITFID_ISysExcept> {
  CMP_STUBS(SYSEXCEPT_API)
};
struct SysExceptDouble final : public SysExceptStub {
  // Taking the messages empties the diagnosis queue, so the count stored here is what had been
  // queued before the exception was raised. The initial -1 of m_lMessagesBefore tells "not called"
  // from "called with nothing queued".
  RTS_RESULT ISysExceptGenerateException2(RTS_UI32 ulTask, ExceptionCode e, RegContext c, RTS_I32 b) override {
    m_lMessagesBefore = static_cast<int>(diagtest::TakeMessages().size());
    // IP, BP and SP are ORed together, so a 0 in the text proves that all three were zero.
    m_vCalls.push_back(Hex(ulTask) + " " + Hex(e.ulCode) + " " + std::to_string(c.IP | c.BP | c.SP) + " " +
                       std::to_string(b));
    return ERR_OK;
  }
  std::vector<std::string> m_vCalls;
  int m_lMessagesBefore = -1;
};

// An IEC task as the scheduler keeps it: descriptor, information and
// the scheduler's record with the task's own event.
struct Task {
  Task(const char* pcName, RTS_I16 kind, const char* pcEvent = "") {
    snprintf(acName, sizeof acName, "%s", pcName);
    snprintf(acEvent, sizeof acEvent, "%s", pcEvent);
    // The information points into this object's own character arrays, and the descriptor,
    // scheduler record and event parameter point at its members. A Task must therefore not be
    // copied or moved; the tests hold it by unique_ptr.
    info.pszName.set(acName);
    info.pszExternalEvent.set(acEvent);
    info.KindOfTask = kind;
    desc.pInfo = &info;
    desc.hSched = &sched;
    sched.ptd = &desc;
    sched.hEvent = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    rec.pTaskDesc.set(&desc);
    // The second copy of the own semaphore. A binding overwrites sched.hEvent, while rec.hEvent
    // keeps the original handle, which makes hOwn() a fixed reference for the comparisons.
    Addr32From(sched.hEvent, &rec.hEvent);
  }
  // Deletes through hOwn() and not through sched.hEvent: a task still bound at the end of a test
  // has the shared trigger semaphore there, and TearDown deletes that one.
  ~Task() { semDelete(static_cast<SEM_ID>(hOwn())); }
  RTS_HANDLE hOwn() const { return reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(rec.hEvent)); }
  char acName[32];
  char acEvent[32];
  Task_Info info{};
  Task_Desc desc{};
  SchedTaskTag sched{};
  EVTPARAM_CmpSchedule rec{};
};

// The arguments of one binding call, without the output pointer. The two zero parameters are
// recorded by position.
struct FastSync {
  int lTaskId, lZero;
  RTS_HANDLE hOld;
  int lTrigger, lArgument, lZero2;
};
std::vector<FastSync>& FastSyncCalls() {
  static std::vector<FastSync> v;
  return v;
}
SEM_ID& TriggerSem() {
  static SEM_ID s = nullptr;
  return s;
}
// Stands in for the system call that ties a task to a trigger. The call is recorded before the
// trigger is judged, so rejected calls are counted too.
int FastSyncDouble(int lTaskId, int lZero, RTS_HANDLE hOld, RTS_HANDLE* phSem, int lTrigger, int lArgument,
                   int lZero2) {
  FastSyncCalls().push_back({lTaskId, lZero, hOld, lTrigger, lArgument, lZero2});
  // 14 is the highest trigger the name table test expects (MDT_WRITE_ACCESS). Above it *phSem
  // stays untouched, as there is no semaphore to hand out.
  if (lTrigger > 14) return -2;
  *phSem = TriggerSem();
  return 0;
}

std::vector<int>& RegistryCalls() {
  static std::vector<int> v;
  return v;
}

class IoDrvOrimEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The kernel is shared by all tests of the process and started by whichever runs first. Under
    // the virtual clock, time passes when a test calls vclockAdvance, which makes the tick checks
    // repeatable.
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    host::runInTaskFn([] { CL_Diag::Create(); });
    // Drops whatever was queued so far, so that a test sees its own messages.
    diagtest::TakeMessages();
    new CL_NvramController();
    // The boot state and its check word are redirected to two words of the fixture before the boot
    // status object is built, so that it works on this memory.
    g_pNvramController->m_pwNvramBootState = &m_awNvram[0];
    g_pNvramController->m_pwNvramBootStateCRC = &m_awNvram[1];
    host::runInTaskFn([this] { m_pBoot = new CL_ObjVerwBootStatus(); });
    m_drv.m_pIecTask = &m_iecTask;
    m_drv.m_pApp = &m_app;
    TriggerSem() = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    FastSyncCalls().clear();
    RegistryCalls().clear();
    // These hooks are static members and outlive the fixture; TearDown sets them back to null so
    // that the next test does not inherit them.
    CL_IoDrvOrim::m_pfnSetFastSyncTask = FastSyncDouble;
    CL_IoDrvOrim::m_pfnIOAreaResetController = [](int l) { RegistryCalls().push_back(l); };
  }
  void TearDown() override {
    CL_IoDrvOrim::m_pfnSetFastSyncTask = nullptr;
    CL_IoDrvOrim::m_pfnIOAreaResetController = nullptr;
    CL_IoDrvOrim::m_pfnCamSwitchGroupTicks = nullptr;
    semDelete(TriggerSem());
    // Taken down in the reverse order of SetUp: boot status, diagnosis, then the NVRAM controller.
    host::runInTaskFn([this] {
      delete m_pBoot;
      delete g_pDiag;
    });
    delete g_pNvramController;
  }
  // Ends the boot phase. Before this call a reported task is merely noted in the set; afterwards
  // it is bound inside the event callback itself.
  void BootDone() {
    host::runInTaskFn([this] { m_pBoot->SetEnd(); });
  }
  // The version comes before the kind in this parameter list. Post(p, e, d, 2) thus sends version
  // 2 of kind 1, and Post(p, e, d, 1, 2) sends version 1 of kind 2.
  void Post(CMPID provider, RTS_UI32 ulEvent, void* pData, RTS_UI16 usVersion = 1, RTS_UI16 usKind = 1) {
    EventParam ep{};
    ep.ulEvent = ulEvent;
    ep.ulProvider = provider;
    ep.usParamKind = usKind;
    ep.usParamVersion = usVersion;
    ep.pParamData.set(pData);
    // The event record lives on this stack frame; that holds because runInTaskFn returns after the
    // callback has finished.
    host::runInTaskFn([&] { m_drv.IEventCallback(&ep); });
  }
  void Created(Task& t) { Post(25, EVT_ExternalEventTaskCreateDone, &t.rec); }
  void Deleted(Task& t) { Post(25, EVT_PrepareExternalEventTaskDelete, &t.rec); }
  // Gives one text per message as code, module type in hex and text, such as "56 0x8012
  // ApplicationWit". Reading empties the queue, so a second call shows just what came in between.
  std::vector<std::string> Messages() {
    std::vector<std::string> v;
    for (const S_DiagMessage& st : diagtest::TakeMessages())
      v.push_back(std::to_string(st.lCode) + " " + Hex(st.stSource.ulModuleType) + " " + st.acText);
    return v;
  }

  uint16_t m_awNvram[2] = {};
  CL_ObjVerwBootStatus* m_pBoot = nullptr;
  // The stubs are declared before m_drv and so are destroyed after it, since the driver holds
  // pointers to both.
  SlotIecTask m_iecTask;
  AppStub m_app;
  DrvDouble m_drv;
};

// Atomic because a kernel task increments it while the test's thread reads it.
std::atomic<int> g_lWoken{0};

}  // namespace

TEST_F(IoDrvOrimEventsTest, TaskReportedDuringTheBootIsBoundWhenTheTasksStart) {
  auto pT = std::make_unique<Task>("TaskAxis", 2, "RTP_AXIS");
  Task& t = *pT;
  g_lWoken = 0;
  // Spawned by a lower task, it takes the processor at once and is waiting
  // on its own event when the spawn returns. Spawned from the test's own
  // thread it would run whenever the host gets to its thread, and a flush
  // that comes first finds nobody to release.
  TASK_ID tid = TASK_ID_ERROR;
  // In VxWorks the smaller number is the higher priority: the new task at 150 preempts this
  // function, which runs at 200.
  host::runInTaskFn(
      [&] {
        tid = taskSpawn(t.acName, 150, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](_Vx_usr_arg_t a) -> int {
                          // The handle was passed by value at the spawn, so the task goes on
                          // waiting on its own semaphore even after the binding has replaced
                          // sched.hEvent. Without a release by the driver it would hang there.
                          semTake(reinterpret_cast<SEM_ID>(a), WAIT_FOREVER);
                          g_lWoken++;
                          return 0;
                        }),
                        reinterpret_cast<_Vx_usr_arg_t>(t.sched.hEvent), 0, 0, 0, 0, 0, 0, 0, 0, 0);
      },
      200);
  ASSERT_NE(TASK_ID_ERROR, tid);
  ASSERT_TRUE(taskIsPended(tid));
  Created(t);
  Created(t);  // the same event twice: one tag
  EXPECT_EQ(1u, m_drv.m_setEventConnection.size());
  // During the boot there is a tag but no binding: the system call has not been made and the
  // scheduler still uses the own event.
  EXPECT_TRUE(FastSyncCalls().empty());
  EXPECT_EQ(t.hOwn(), t.sched.hEvent);
  // Works through the tags gathered during the boot and binds each task to its trigger.
  host::runInTaskFn([&] { m_drv.ReplaceExternVezEvents(); });
  host::vclockAdvance(1);
  ASSERT_EQ(1u, FastSyncCalls().size());
  const FastSync& c = FastSyncCalls()[0];
  // The record carries no task ID; the driver had to find the running kernel task that belongs to
  // it.
  EXPECT_EQ(tid, c.lTaskId);
  EXPECT_EQ(10, c.lTrigger);
  EXPECT_EQ(0, c.lArgument);
  EXPECT_EQ(t.hOwn(), c.hOld);
  EXPECT_EQ(static_cast<RTS_HANDLE>(TriggerSem()), t.sched.hEvent);
  // The task waiting on its own event returned: the step of the clock ran
  // it until it ended.
  EXPECT_EQ(1, g_lWoken.load());
  // Its deletion after the boot gives the own event back.
  BootDone();
  // Unbinding also removes the tag, which holds a pointer into the task's scheduler record.
  Deleted(t);
  EXPECT_EQ(t.hOwn(), t.sched.hEvent);
  EXPECT_TRUE(m_drv.m_setEventConnection.empty());
}

TEST_F(IoDrvOrimEventsTest, AfterTheBootATaskIsBoundAtOnce) {
  BootDone();
  auto pT = std::make_unique<Task>("TaskClock", 2, "CLOCK");
  Created(*pT);
  // ReplaceExternVezEvents was not called here, so the binding was made from within the event
  // callback.
  ASSERT_EQ(1u, FastSyncCalls().size());
  EXPECT_EQ(6, FastSyncCalls()[0].lTrigger);
  EXPECT_EQ(static_cast<RTS_HANDLE>(TriggerSem()), pT->sched.hEvent);
  // A failed binding leaves the task on its own event, restored alike.
  CL_IoDrvOrim::m_pfnSetFastSyncTask = nullptr;
  auto pU = std::make_unique<Task>("TaskIrq", 2, "INIRQ1");
  Created(*pU);
  EXPECT_EQ(pU->hOwn(), pU->sched.hEvent);
  // The task whose binding failed keeps its tag as well, so there are two. Its deletion then has
  // to remove that one and leave the tag of TaskClock.
  EXPECT_EQ(2u, m_drv.m_setEventConnection.size());
  Deleted(*pU);
  EXPECT_EQ(pU->hOwn(), pU->sched.hEvent);
  EXPECT_EQ(1u, m_drv.m_setEventConnection.size());
}

TEST_F(IoDrvOrimEventsTest, ShowListsTheBindings) {
  auto pT = std::make_unique<Task>("TaskAxis", 2, "RTP_AXIS");
  Created(*pT);
  testing::internal::CaptureStdout();
  m_drv.Show();
  const std::string s = testing::internal::GetCapturedStdout();
  EXPECT_NE(s.find("m_setEventConnection.size() 1\npCSysEvent 0x"), std::string::npos) << s;
  // The task was reported during the boot and not yet bound: the trigger 10 is already known from
  // the name, while task ID and old semaphore still show -1 as 0xffffffff.
  EXPECT_NE(s.find(" lTriggerEnum 10 lTaskId 0xffffffff semidOld 0xffffffff\npCSysEvent->hEvent 0x"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("m_ulCrcConfigParaAllOld 0x0\n"), std::string::npos) << s;
}

TEST_F(IoDrvOrimEventsTest, NameOutsideTheTableGivesNoTag) {
  auto pT = std::make_unique<Task>("TaskOther", 2, "SOMETHING");
  Created(*pT);
  auto pU = std::make_unique<Task>("TaskEleven", 2, "INIRQ5");
  Created(*pU);
  EXPECT_TRUE(m_drv.m_setEventConnection.empty());
  // The comparison must cover the whole name and its case. INIRQ1_4 begins with INIRQ1 yet gives 5
  // and not 1, and rtp_axis is not found. -1 means no trigger, for which no tag is made.
  struct Case {
    const char* pc;
    int lEnum;
  } cases[] = {{"INIRQ1", 1},   {"INIRQ1_4", 5},         {"CLOCK", 6},
               {"RTP_AXIS", 10}, {"CAMSWITCHGROUP0", 12}, {"MDT_WRITE_ACCESS", 14},
               {"rtp_axis", -1}, {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(c.lEnum, CL_IoDrvOrim::TriggerOfExternalEvent(c.pc)) << c.pc;
}

// A task reported and deleted during the boot (a boot project loaded
// again) must leave no tag: the registry would later bind the deleted
// task and write into its freed record.
TEST_F(IoDrvOrimEventsTest, TaskDeletedDuringTheBootLeavesNoTag) {
  auto pT = std::make_unique<Task>("TaskAxis", 2, "RTP_AXIS");
  Created(*pT);
  Deleted(*pT);
  EXPECT_TRUE(m_drv.m_setEventConnection.empty());
  host::runInTaskFn([&] { m_drv.ReplaceExternVezEvents(); });
  EXPECT_TRUE(FastSyncCalls().empty());
  EXPECT_EQ(pT->hOwn(), pT->sched.hEvent);
}

// The key is the address of the event cell, not its content, because the content changes with each
// binding. &ah[1] lies above &ah[0], so b comes first.
TEST_F(IoDrvOrimEventsTest, SetOrdersByEventCellLargerFirst) {
  CL_CompareVez2EventConnection less;
  Vez2EventConnectionTag a, b;
  RTS_HANDLE ah[2];
  a.pCSysEvent = &ah[0];
  b.pCSysEvent = &ah[1];
  EXPECT_TRUE(less(b, a));
  EXPECT_FALSE(less(a, b));
  // A strict order must not place an element before itself, or a set could no longer recognise an
  // equal key and would take the same cell twice.
  EXPECT_FALSE(less(a, a));
}

TEST_F(IoDrvOrimEventsTest, IntervalsOfTheCallingTask) {
  int32_t lCamTicks = 3;
  // A plain function pointer cannot capture, so the 3 is written out in the lambda. Group 0 has a
  // tick count; other groups report failure.
  CL_IoDrvOrim::m_pfnCamSwitchGroupTicks = [](int lGroup, int32_t* pl) {
    if (lGroup != 0) return false;
    *pl = 3;
    return true;
  };
  (void)lCamTicks;
  const int lRate = sysClkRateGet();
  // At 4000 ticks per second a tick lasts 250 us. CLOCK therefore yields 250, and cam switch group
  // 0 with its 3 ticks yields 750.
  sysClkRateSet(4000);
  struct Case {
    RTS_I16 kind;
    const char* pcEvent;
    RTS_UI32 ulInterval;
    // lCurrent is in microseconds, with -1 for an interrupt source and -2 where no interval can be
    // given. lMs comes from the configured interval alone, by whole division: 2500 gives 2, and
    // event tasks with 0 give 0.
    int lCurrent, lMs;
  } cases[] = {
      {0, "", 2500, 2500, 2},
      {2, "CLOCK", 0, 250, 0},
      {2, "RTP_AXIS", 0, 1000, 0},
      {2, "INIRQ1_4", 0, -1, 0},
      {2, "UNKNOWN", 0, -2, 0},
      {2, "CAMSWITCHGROUP0", 0, 750, 0},
      {2, "CAMSWITCHGROUP1", 0, -2, 0},
      {1, "", 5000, -2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcEvent);
    auto pT = std::make_unique<Task>("T", c.kind, c.pcEvent);
    Task& t = *pT;
    t.info.tInterval = c.ulInterval;
    t.info.nPriority = 7;
    t.info.dwCycleCount = 42;
    m_iecTask.m_pCurrent = &t.desc;
    EXPECT_EQ(c.lCurrent, m_drv.VezTaskGetCurrentIntervalIec());
    EXPECT_EQ(c.lMs, m_drv.VezTaskGetIntervalIec());
    EXPECT_EQ(7, m_drv.VezTaskGetPriorityIec());
    EXPECT_EQ(42, m_drv.VezTaskGetCycleCountIec());
    // Cleared before the task is freed at the end of this pass, so that the list does not keep a
    // dangling descriptor.
    m_iecTask.m_pCurrent = nullptr;
  }
  sysClkRateSet(lRate);
  // With the registry: its Sercos cycle time in ms.
  auto pT = std::make_unique<Task>("T", 2, "RTP_AXIS");
  m_iecTask.m_pCurrent = &pT->desc;
  const int32_t lOld = CL_ObjVerwObjektContr::s_lSercosCycleTime;
  CL_ObjVerwObjektContr::s_lSercosCycleTime = 2;
  CL_ObjVerwObjektContr* pOldReg = g_pObjVerwObjektContr;
  // Serves just as a non-null value: the cycle time is read from the static member, and 2 ms give
  // 2000 us instead of the 1000 us expected without a registry.
  g_pObjVerwObjektContr = reinterpret_cast<CL_ObjVerwObjektContr*>(&lCamTicks);
  EXPECT_EQ(2000, m_drv.VezTaskGetCurrentIntervalIec());
  g_pObjVerwObjektContr = pOldReg;
  CL_ObjVerwObjektContr::s_lSercosCycleTime = lOld;
  // No IEC task.
  m_iecTask.m_pCurrent = nullptr;
  // Each query has its own answer for a caller that is no IEC task: -2, -1, 0 and -1.
  EXPECT_EQ(-2, m_drv.VezTaskGetCurrentIntervalIec());
  EXPECT_EQ(-1, m_drv.VezTaskGetPriorityIec());
  EXPECT_EQ(0, m_drv.VezTaskGetCycleCountIec());
  EXPECT_EQ(-1, m_drv.VezTaskGetIntervalIec());
}

TEST_F(IoDrvOrimEventsTest, TaskCreateDoneRegistersTheOverrunCheck) {
  auto pT = std::make_unique<Task>("Cyclic", 0);
  Task& t = *pT;
  // Set beforehand so that the later check for 0 proves the callback cleared it.
  t.info.bOverrunReported = 1;
  Post(25, EVT_SchedTaskCreateDone, &t.rec);
  ASSERT_EQ(1u, m_iecTask.m_vSlots.size());
  EXPECT_EQ(static_cast<RTS_HANDLE>(&t.desc), m_iecTask.m_vSlots[0].h);
  EXPECT_EQ(75000, m_iecTask.m_vSlots[0].iSlot);
  EXPECT_EQ(reinterpret_cast<void*>(CmpOrimBaseOverrunCheckCallback), m_iecTask.m_vSlots[0].pf);
  EXPECT_EQ(0, t.info.bOverrunReported);
  // Wrong parameter id or version: ignored.
  Post(25, EVT_SchedTaskCreateDone, &t.rec, 2);
  Post(25, EVT_SchedTaskCreateDone, &t.rec, 1, 2);
  EXPECT_EQ(1u, m_iecTask.m_vSlots.size());
}

TEST_F(IoDrvOrimEventsTest, ResetOverrunDiagClearsEveryTask) {
  auto pA = std::make_unique<Task>("A", 0);
  auto pB = std::make_unique<Task>("B", 0);
  Task& a = *pA;
  Task& b = *pB;
  a.info.bOverrunReported = b.info.bOverrunReported = 1;
  m_iecTask.m_vTasks = {&a.desc, &b.desc};
  CL_IoDrvOrim::CmpOrimBaseResetOverrunDiag();
  EXPECT_EQ(0, a.info.bOverrunReported);
  EXPECT_EQ(0, b.info.bOverrunReported);
}

TEST_F(IoDrvOrimEventsTest, ApplicationEvents) {
  // The records the runtime hands over lie in low memory.
  auto pAppRec = std::make_unique<APPLICATION>();
  // The event data is the address of a 32-bit pointer to the application record, not the record
  // itself, hence the second allocation.
  auto ppApp = std::make_unique<Ptr32<APPLICATION>>();
  APPLICATION& app = *pAppRec;
  Ptr32<APPLICATION>& pApp = *ppApp;
  snprintf(app.szName, sizeof app.szName, "%s", "ApplicationWithALongName");
  pApp.set(&app);
  // The counter is static and carries over between tests, so the check is made against its earlier
  // value.
  const int32_t lChanges = CL_IoDrvOrim::m_lOnlineChangeCounter;
  Post(2, 0x10008, ppApp.get(), 3);
  // The name is cut to its first 14 characters in the message.
  EXPECT_EQ((std::vector<std::string>{"56 0x8012 ApplicationWit"}), Messages());
  EXPECT_EQ(lChanges + 1, CL_IoDrvOrim::m_lOnlineChangeCounter);
  // PrepareDownload of either version clears the reset-relevant flag.
  for (RTS_UI16 us : {1, 2}) {
    m_drv.m_bResetRelevant = true;
    Post(2, 0x10009, ppApp.get(), us);
    EXPECT_FALSE(m_drv.m_bResetRelevant);
  }
  // Stop and reset brackets reach the I/O-area registry; versions other
  // than the stated ones are ignored.
  Post(2, 0x10003, ppApp.get(), 2);
  Post(2, 0x10004, ppApp.get(), 2);
  Post(2, 0x10006, ppApp.get(), 1);
  EXPECT_TRUE(RegistryCalls().empty());
  // The same events with the versions that count: 0x10004 in version 1 and 0x10006 in version 2
  // each produce one registry call, in this order.
  Post(2, 0x10004, ppApp.get(), 1);
  Post(2, 0x10005, ppApp.get(), 2);  // no trace to clean: no message
  Post(2, 0x10006, ppApp.get(), 2);
  EXPECT_EQ((std::vector<int>{CL_IoDrvOrim::kIOAreaStopIECPrgEnd, CL_IoDrvOrim::kIOAreaResetIO}), RegistryCalls());
  EXPECT_TRUE(Messages().empty());
  // DownloadDone during the boot: no message, the registry's download.
  RegistryCalls().clear();
  Post(2, 0x1000A, ppApp.get(), 1, 1);
  EXPECT_TRUE(Messages().empty());
  BootDone();
  Post(2, 0x1000A, ppApp.get(), 1, 1);
  EXPECT_EQ((std::vector<std::string>{"333 0x8012 ApplicationWit"}), Messages());
  // Both downloads reach the registry, the one during the boot too; the boot phase suppresses just
  // the message.
  EXPECT_EQ((std::vector<int>{CL_IoDrvOrim::kIOAreaDownloadIECPrg, CL_IoDrvOrim::kIOAreaDownloadIECPrg}),
            RegistryCalls());
  // Other providers are ignored.
  Post(7, 0x10008, ppApp.get(), 1);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(IoDrvOrimEventsTest, UserCallStackQueuesTheCodeBeforeTheException) {
  SysExceptDouble exc;
  ISysExcept* pOld = pISysExcept;
  pISysExcept = &exc;
  TASK_ID tid = TASK_ID_NULL;
  int r = -1;
  host::runInTaskFn([&] {
    tid = taskIdSelf();
    r = CL_IoDrvOrim::SysUserCallStackIec(7);
  });
  // Put back before the checks, as the double is a local object and the global pointer must not
  // outlive it.
  pISysExcept = pOld;
  EXPECT_EQ(0, r);
  EXPECT_EQ(1, exc.m_lMessagesBefore);
  EXPECT_EQ((std::vector<std::string>{"0xffffffff 0x2000 0 1"}), exc.m_vCalls);
}

TEST_F(IoDrvOrimEventsTest, ExtendedConfigurationAndOneTick) {
  IoExtendedConfiguration* pOld = s_pCmpOrimExtendedConfig;
  const RTS_I32 lOld = s_diCmpOrimExtendedConfigCount;
  IoExtendedConfiguration ext[2] = {};
  EXPECT_EQ(1, CL_IoDrvOrim::UpdateIoExtendedConfigurationIec(ext, 2));
  // The driver keeps the caller's pointer and makes no copy, so the array has to stay valid while
  // it is registered. This one is on the stack, which is why the old values are restored below.
  EXPECT_EQ(ext, s_pCmpOrimExtendedConfig);
  EXPECT_EQ(2, s_diCmpOrimExtendedConfigCount);
  s_pCmpOrimExtendedConfig = pOld;
  s_diCmpOrimExtendedConfigCount = lOld;
  static std::atomic<int> s_lDone{0};
  s_lDone = 0;
  TASK_ID tid = taskSpawn("tOneTick", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](_Vx_usr_arg_t) -> int {
                            // 0 means still waiting, 1 a wait that returned OK and 2 a wait that
                            // ended with another status.
                            s_lDone = OrimSysTaskWaitSleepOneTick() == OK ? 1 : 2;
                            return 0;
                          }),
                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  ASSERT_NE(TASK_ID_ERROR, tid);
  EXPECT_EQ(0, s_lDone.load());
  host::vclockAdvance(1);
  EXPECT_EQ(1, s_lDone.load());
}

TEST_F(IoDrvOrimEventsTest, ABindingAgainKeepsTheOwnSemaphoreAndTakesTheNewTrigger) {
  BootDone();
  auto pT = std::make_unique<Task>("TaskAxis", 2, "RTP_AXIS");
  Created(*pT);
  EXPECT_EQ(static_cast<RTS_HANDLE>(TriggerSem()), pT->sched.hEvent);
  // The program binds the same task to another stage, then undoes it.
  host::runInTaskFn([&] { m_drv.SetExternalEvent(&pT->rec, 7, 30); });
  // Trigger 0 stands for undoing the binding, and this call goes to the system function too.
  host::runInTaskFn([&] { m_drv.SetExternalEvent(&pT->rec, 0, 0); });
  ASSERT_EQ(3u, FastSyncCalls().size());
  EXPECT_EQ(7, FastSyncCalls()[1].lTrigger);
  EXPECT_EQ(30, FastSyncCalls()[1].lArgument);
  EXPECT_EQ(0, FastSyncCalls()[2].lTrigger);
  // Every binding names the task's own semaphore, never a trigger's.
  for (const FastSync& c : FastSyncCalls()) EXPECT_EQ(pT->hOwn(), c.hOld);
  EXPECT_EQ(1u, m_drv.m_setEventConnection.size());
  // The double hands out the trigger semaphore even for trigger 0, so the own event here was put
  // back by the driver from the tag.
  EXPECT_EQ(pT->hOwn(), pT->sched.hEvent);
  // Had the second binding saved the current event as the old one, the trigger's semaphore would
  // be stored here and the own one lost.
  EXPECT_EQ(pT->hOwn(), m_drv.m_setEventConnection.begin()->semidOld);
}
