// Binding IEC tasks to the controller's triggers: the trigger table with
// its semaphores, priorities and ticks, the refusals, the task ids and
// names a program may give, the main component's path through its seam,
// and the service tasks' priorities by kind.
#include "SysBauFastTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Addr32.h"
#include "CamSwitchGroup.h"
#include "CamSwitchGroupContr.h"
#include "CmpApp.h"
#include "CmpOrimTestDoubles.h"
#include "Diag.h"
#include "DiagTestDoubles.h"
#include "IoDrvOrim.h"
#include "NvramController.h"
#include "ObjVerwBootStatus.h"
#include "QuorvaneHwType.h"
#include "Rtp.h"
#include "SysTask.h"
#include "Vez2.h"
#include "kernelHost.h"
#include "remLib.h"
#include "semLib.h"
#include "taskLib.h"

using namespace orimtest;

namespace {

// Address in the 32-bit form that pFastSem, the own-semaphore field and the task ids use, so the
// tests can compare them with plain integers.
uint32_t Id(const void* p) {
  uint32_t ul = 0;
  Addr32From(p, &ul);
  return ul;
}

// Returns -1 for a task that no longer exists, because a failed taskPriorityGet leaves the preset
// value. VxWorks priorities run from 0 (most urgent) to 255, so -1 cannot be mistaken for one.
int PriorityOf(TASK_ID tid) {
  int l = -1;
  taskPriorityGet(tid, &l);
  return l;
}

// Global because the lambda put into m_pfnFastInputSem captures nothing and so cannot reach a
// member of the fixture.
SEM_ID g_semFastInput3 = nullptr;

struct AppStub : public CmpStubObject<ICmpApp, ITFID_ICmpApp> {
  CMP_STUBS(CMPAPP_API)
};
// One application.
struct AppOne final : public AppStub {
  APPLICATION* IAppGetFirstApp(RTS_RESULT* pr) override {
    *pr = ERR_OK;
    return &m_app;
  }
  // Ends a walk over the applications after the first one, whichever application is passed in.
  APPLICATION* IAppGetNextApp(APPLICATION*, RTS_RESULT* pr) override {
    *pr = ERR_FAILED;
    return nullptr;
  }
  APPLICATION m_app{};
};

// Blocks until the semaphore passed as its argument is given. The task does no work: it exists so
// that its priority can be read and changed.
int ParkedTask(_Vx_usr_arg_t a) {
  semTake(reinterpret_cast<SEM_ID>(a), WAIT_FOREVER);
  return 0;
}

// Base fixture: a running kernel, the diagnosis, the motion object and one parked task. The
// globals it changes are saved in SetUp and put back in TearDown, since later tests in the process
// share them.
class FastTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The kernel is started once per process and stays up for the tests that follow, hence the
    // check.
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    // The diagnosis is created before the motion object and deleted after it in TearDown.
    host::runInTaskFn([this] {
      CL_Diag::Create();
      m_pRtp = new CL_Rtp();
    });
    // Discards what the construction reported, so that a test which compares messages sees just
    // its own.
    diagtest::TakeMessages();
    m_semPark = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    m_tid = Spawn("TskFast", 150);
    m_bStartedBefore = CL_Vez2::m_bIsStarted;
    // With this flag false, priorities are converted from the IEC scale (5 becomes 225) and task
    // ids are refused. Tests that clear it rely on TearDown to restore it.
    CL_Vez2::m_bIsStarted = true;
    m_eHwBefore = GetHwType();
    g_semFastInput3 = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    // Input 3 alone has a semaphore; another input number gets null.
    CL_SysBauFastTaskNeighbours::m_pfnFastInputSem = [](int l) { return l == 3 ? g_semFastInput3 : nullptr; };
  }
  void TearDown() override {
    CL_SysBauFastTaskNeighbours::m_pfnFastInputSem = nullptr;
    // Cleared before the group is deleted below, so that the global table does not keep a pointer
    // to a dead object.
    for (auto& p : g_pCamSwitchGroup) p = nullptr;
    CL_Vez2::m_bIsStarted = m_bStartedBefore;
    SetHwType(m_eHwBefore);
    // The tasks go before m_semPark, on which they are blocked.
    for (TASK_ID t : m_vTasks) taskDelete(t);
    host::runInTaskFn([this] {
      // Still null in tests that made no group, where delete does nothing.
      delete m_pGroup;
      delete m_pRtp;
      delete g_pDiag;
    });
    semDelete(m_semPark);
    semDelete(g_semFastInput3);
  }
  TASK_ID Spawn(const char* pcName, int lPriority) {
    // The semaphore handle travels as the first task argument, and ParkedTask casts it back. The
    // remaining arguments are unused.
    const TASK_ID t = taskSpawn(pcName, lPriority, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(&ParkedTask),
                                reinterpret_cast<_Vx_usr_arg_t>(m_semPark), 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_NE(TASK_ID_ERROR, t);
    m_vTasks.push_back(t);
    return t;
  }
  // The group's task priority matters because trigger 12 derives the bound task's priority from
  // it: 60 here gives 59, one step more urgent.
  void MakeGroup0(int32_t lTaskPriority) {
    host::runInTaskFn([this] { m_pGroup = new CL_CamSwitchGroup(0x33010000, 0, nullptr); });
    m_pGroup->m_lTaskPriority = lTaskPriority;
    g_pCamSwitchGroup[0] = m_pGroup;
  }
  // Flattens each message to "code module type text". Taking the messages empties the record, so a
  // second call returns just what came later.
  std::vector<std::string> Messages() {
    std::vector<std::string> v;
    for (const S_DiagMessage& st : diagtest::TakeMessages())
      v.push_back(std::to_string(st.lCode) + " " + std::to_string(st.stSource.ulModuleType) + " " +
                  std::to_string(st.eMsgType) + " " + st.acText);
    return v;
  }
  CL_Rtp* m_pRtp = nullptr;
  CL_CamSwitchGroup* m_pGroup = nullptr;
  SEM_ID m_semPark = nullptr;
  TASK_ID m_tid = 0;
  std::vector<TASK_ID> m_vTasks;
  bool m_bStartedBefore = false;
  E_GlobalHwType m_eHwBefore = GLOBAL_HW_TYPE_0;
};

// Names the expected semaphore symbolically, because group 0's does not exist yet when the table
// is built. Unchanged means the output field was not written and still holds its seed; None means
// it was written with 0.
enum class Sem { Unchanged, None, Stage0, Stage3, Stage4, FastInput3, Group0 };

struct TriggerCase {
  const char* pcWhat;
  // Inputs of the call. A priority of 0 asks for the trigger's own default, as trigger 10 gives
  // 20; a positive one such as 33 is taken as it is, except by trigger 12.
  int32_t lTrigger, lPriority, lTicks;
  E_GlobalHwType eHw;
  bool bGroup;
  int lResult;
  int32_t lTriggerOut;
  Sem eSem;
  // 77 is the seed and marks a field left alone. Otherwise 0 ticks come back as -1, 7 stays 7, and
  // the clock trigger turns -5 into 1.
  int32_t lTicksOut;
  int lPriorityAfter;  // -1: unchanged
};

}  // namespace

TEST_F(FastTaskTest, EachTriggerGivesItsSemaphorePriorityAndTicks) {
  // Refusals return -2 for a trigger outside 0 to 14 and -3 for a missing cam switch group. Both
  // set the trigger to 0 but leave semaphore, ticks and priority as they were. The first row that
  // wants a group creates group 0, which then stays; slot 1 remains empty, so trigger 13 is
  // refused.
  const TriggerCase kCases[] = {
      {"above 14", 15, 0, 0, GLOBAL_HW_TYPE_0, false, -2, 0, Sem::Unchanged, 77, -1},
      {"negative", -1, 0, 0, GLOBAL_HW_TYPE_0, false, -2, 0, Sem::Unchanged, 77, -1},
      {"MDT write", 14, 0, 0, GLOBAL_HW_TYPE_0, false, 0, 14, Sem::Stage4, -1, 20},
      {"fast input, type 0", 3, 0, 0, GLOBAL_HW_TYPE_0, false, 0, 3, Sem::FastInput3, -1, 13},
      {"fast input, type 1", 3, 0, 0, GLOBAL_HW_TYPE_1, false, 0, 3, Sem::Unchanged, -1, 13},
      {"clock", 6, 0, -5, GLOBAL_HW_TYPE_0, false, 0, 6, Sem::None, 1, 16},
      {"group 0 above its task", 12, 40, 0, GLOBAL_HW_TYPE_0, true, 0, 12, Sem::Group0, -1, 59},
      {"group 1 missing", 13, 0, 0, GLOBAL_HW_TYPE_0, true, -3, 0, Sem::Unchanged, 77, -1},
      {"axes with ticks", 10, 0, 7, GLOBAL_HW_TYPE_0, false, 0, 10, Sem::Stage3, 7, 20},
      {"read, priority given", 7, 33, 0, GLOBAL_HW_TYPE_0, false, 0, 7, Sem::Stage0, -1, 33},
      {"legacy control task, not built", 11, 0, 3, GLOBAL_HW_TYPE_0, false, 0, 11, Sem::None, 3, 220},
  };
  for (const TriggerCase& c : kCases) {
    SCOPED_TRACE(c.pcWhat);
    if (c.bGroup && m_pGroup == nullptr) MakeGroup0(60);
    SetHwType(c.eHw);
    // The rows share one task, so the priority left by the previous row has to be undone first.
    taskPrioritySet(m_tid, 150);
    const uint32_t ulBefore = 0xABCD0;
    // Seeds that no row expects as a written result, so a field the call skipped can be told from
    // one it set.
    SYSFUNC_FASTTASK_DEF_OUT stOut{-7, ulBefore, 77};
    // The first argument holds the OS task, its normal priority and its own semaphore; 0 means it
    // has none.
    const int r = SetFastSyncTask({m_tid, 150, 0}, &stOut, c.lTrigger, c.lPriority, c.lTicks);
    EXPECT_EQ(c.lResult, r);
    EXPECT_EQ(c.lTriggerOut, stOut.eTrigger);
    uint32_t ulSem = ulBefore;
    switch (c.eSem) {
      case Sem::Unchanged: break;
      case Sem::None: ulSem = 0; break;
      case Sem::Stage0: ulSem = Id(m_pRtp->m_pSemStage[0]); break;
      case Sem::Stage3: ulSem = Id(m_pRtp->m_pSemStage[3]); break;
      case Sem::Stage4: ulSem = Id(m_pRtp->m_pSemStage[4]); break;
      case Sem::FastInput3: ulSem = Id(g_semFastInput3); break;
      case Sem::Group0: ulSem = Id(m_pGroup->GetTriggerSem()); break;
    }
    EXPECT_EQ(ulSem, stOut.pFastSem);
    EXPECT_EQ(c.lTicksOut, stOut.lTicks);
    EXPECT_EQ(c.lPriorityAfter < 0 ? 150 : c.lPriorityAfter, PriorityOf(m_tid));
  }
}

TEST_F(FastTaskTest, ClockIsAcceptedWithANotSupportedMessage) {
  SYSFUNC_FASTTASK_DEF_OUT stOut{};
  EXPECT_EQ(0, SetFastSyncTask({m_tid, 150, 0}, &stOut, 6, 0, 0));
  // Read as code 307, module type 0, message type 2, then the text. The call still returns 0, so
  // this message is the sole sign that the clock is not supported.
  EXPECT_EQ(std::vector<std::string>{"307 0 2 E_VEZ_TASK_FAST_TRIGGER_CLOCK not supported"}, Messages());
}

TEST_F(FastTaskTest, UnbindingRestoresThePriorityAndGivesTheOwnSemaphoreOnce) {
  SEM_ID semOwn = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  // Puts the task where an axes binding would leave it, so that the return to 150 below is a
  // visible change.
  taskPrioritySet(m_tid, 20);
  SYSFUNC_FASTTASK_DEF_OUT stOut{10, Id(m_pRtp->m_pSemStage[3]), 4};
  // Trigger 0 unbinds. The 9 ticks passed along are ignored: the output's ticks become 0.
  EXPECT_EQ(0, SetFastSyncTask({m_tid, 150, Id(semOwn)}, &stOut, 0, 0, 9));
  EXPECT_EQ(0, stOut.eTrigger);
  EXPECT_EQ(0u, stOut.pFastSem);
  EXPECT_EQ(0, stOut.lTicks);
  EXPECT_EQ(150, PriorityOf(m_tid));
  EXPECT_EQ(OK, semTake(semOwn, NO_WAIT));
  EXPECT_EQ(ERROR, semTake(semOwn, NO_WAIT));  // given once, not flushed or given twice
  // The legacy runtime keeps IEC priorities 0..31.
  CL_Vez2::m_bIsStarted = false;
  // With the flag cleared, 5 is read as an IEC priority and mapped to 220 + 5 = 225.
  EXPECT_EQ(0, SetFastSyncTask({m_tid, 5, 0}, &stOut, 0, 0, 0));
  EXPECT_EQ(225, PriorityOf(m_tid));
  semDelete(semOwn);
}

TEST_F(FastTaskTest, AWrongTaskIdIsReportedNotAnsweredWithSuccess) {
  SEM_ID semOwn = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  SYSFUNC_FASTTASK_DEF_OUT stOut{};
  EXPECT_EQ(-1, SetFastSyncTask({0x7FFFFFF0, 150, 0}, &stOut, 10, 0, 0));
  EXPECT_EQ(-1, SetFastSyncTask({0x7FFFFFF0, 150, Id(semOwn)}, &stOut, 0, 0, 0));
  // A failed unbinding must not give the own semaphore either, or a waiting task would run once
  // for nothing.
  EXPECT_EQ(ERROR, semTake(semOwn, NO_WAIT));
  EXPECT_EQ(-1, SetFastSyncTask({m_tid, 150, 0}, nullptr, 10, 0, 0));
  semDelete(semOwn);
}

// The service tasks by kind: the diagnosis records every call.
TEST_F(FastTaskTest, ServiceTaskPriorityByKind) {
  struct Case {
    uint16_t uwKind;
    int32_t lPriority;
    int lResult;
    const char* pcText;
  };
  // The rows with -1 are refused, yet they are reported like the others. The text is
  // "kind/priority" exactly as passed in, so 136 with 1 reads "136/1".
  const Case kCases[] = {
      {83, 40, 0, "83/40"},  {5, 40, -1, "5/40"},   {136, 1, -1, "136/1"}, {0, 3, -1, "0/3"},
      {70, 40, 0, "70/40"},  {4, 9, 0, "4/9"},      {1, 40, -1, "1/40"},   {26, 40, -1, "26/40"},
      {32, 30, 0, "32/30"},  {3, 30, 0, "3/30"},    {10, 30, 0, "10/30"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pcText);
    EXPECT_EQ(c.lResult, SetTaskPriorityIec(c.uwKind, c.lPriority));
    const std::vector<S_DiagMessage> v = diagtest::TakeMessages();
    // Exactly one message per call, whether it succeeded or was refused.
    ASSERT_EQ(1u, v.size());
    EXPECT_EQ(22, v[0].lCode);
    EXPECT_EQ(1u, v[0].eMsgType);
    EXPECT_EQ(CL_Diag::kIecModuleType, v[0].stSource.ulModuleType);
    EXPECT_STREQ(c.pcText, v[0].acText);
  }
  // Kind 83 addresses the motion task, whose priority is read back here after the whole table has
  // run.
  EXPECT_EQ(40, PriorityOf(m_pRtp->m_lTaskId));
  // A named task that runs: its priority follows.
  const TASK_ID tLed = Spawn("TskLed", 200);
  EXPECT_EQ(0, SetTaskPriorityIec(25, 61));
  EXPECT_EQ(61, PriorityOf(tLed));
  // This kind ends up in the remLib variable rlogTaskPriority, so the variable is checked instead
  // of a task.
  EXPECT_EQ(0, SetTaskPriorityIec(76, 44));
  EXPECT_EQ(44, rlogTaskPriority);
}

// IEC tasks as the runtime keeps them: a registered system task whose
// parameter is the scheduler's record of an IEC task of an application.
std::vector<SYS_TASK_INFO*>& Registry() {
  // Static so that the lambdas without captures can reach it. It holds plain pointers; the records
  // belong to m_vInfos of the running fixture, which is why SetUp and TearDown both clear it.
  static std::vector<SYS_TASK_INFO*> v;
  return v;
}

// Adds what turns a task id or name into a binding: a task registry behind the two function
// pointers, an IEC task list, one application, and a driver double that records the connections.
class FastTaskIdTest : public FastTaskTest {
 protected:
  void SetUp() override {
    FastTaskTest::SetUp();
    m_drv.m_pIecTask = &m_iecTask;
    m_drv.m_pApp = &m_app;
    m_pDrvBefore = g_pCIoDrvOrim;
    g_pCIoDrvOrim = &m_drv;
    Registry().clear();
    CL_SysBauFastTaskNeighbours::m_pfnTaskGet = [](int i) {
      // An index outside the registry answers null instead of reading past the vector.
      return i >= 0 && i < static_cast<int>(Registry().size()) ? Registry()[static_cast<size_t>(i)] : nullptr;
    };
    CL_SysBauFastTaskNeighbours::m_pfnTaskGetNumOfTasks = [] { return static_cast<int>(Registry().size()); };
  }
  void TearDown() override {
    // The real functions go back in, not null, because code outside these tests calls through the
    // same pointers.
    CL_SysBauFastTaskNeighbours::m_pfnTaskGet = TaskGet;
    CL_SysBauFastTaskNeighbours::m_pfnTaskGetNumOfTasks = TaskGetNumOfTasks;
    Registry().clear();
    g_pCIoDrvOrim = m_pDrvBefore;
    FastTaskTest::TearDown();
  }
  // The members point at one another and at acName, so an instance must stay at its address. It is
  // therefore held by unique_ptr, and growth of m_vIec does not move it.
  struct Iec {
    Task_Info info{};
    Task_Desc desc{};
    SchedTaskTag sched{};
    char acName[32] = {};
  };
  // A registered system task with that parameter and OS task.
  SYS_TASK_INFO* SysTask(const char* pcName, const void* pParam, TASK_ID tid = 0, uint32_t ulOSPriority = 0) {
    auto p = std::make_unique<SYS_TASK_INFO>();
    snprintf(p->szName, sizeof p->szName, "%s", pcName);
    // This 32-bit parameter is the link from the system task to the scheduler's record, and
    // following it tells an IEC task from a plain one.
    p->tp.pParam = Id(pParam);
    p->ulOSHandle = static_cast<uint32_t>(tid);
    p->ulOSPriority = ulOSPriority;
    Registry().push_back(p.get());
    // Moving the unique_ptr leaves the object in place, so the pointer stored in the registry
    // stays valid.
    m_vInfos.push_back(std::move(p));
    return Registry().back();
  }
  SYS_TASK_INFO* IecTask(const char* pcName, bool bWithApp = true, SEM_ID semOwn = nullptr, TASK_ID tid = 0,
                         uint32_t ulOSPriority = 0) {
    auto p = std::make_unique<Iec>();
    snprintf(p->acName, sizeof p->acName, "%s", pcName);
    p->info.pszName.set(p->acName);
    p->desc.pInfo = &p->info;
    // Descriptor and scheduler record refer to each other. Both directions must agree for the id
    // to be accepted; a test below breaks this one to get a refusal.
    p->desc.hSched = &p->sched;
    p->desc.pAppl = bWithApp ? &m_app.m_app : nullptr;
    p->sched.ptd = &p->desc;
    p->sched.hEvent = semOwn != nullptr ? semOwn : m_semPark;
    m_iecTask.m_vTasks.push_back(&p->desc);
    SYS_TASK_INFO* pInfo = SysTask(pcName, &p->sched, tid, ulOSPriority);
    m_vIec.push_back(std::move(p));
    return pInfo;
  }
  IecTaskList m_iecTask;
  AppOne m_app;
  DrvDouble m_drv;
  CL_IoDrvOrim* m_pDrvBefore = nullptr;
  std::vector<std::unique_ptr<SYS_TASK_INFO>> m_vInfos;
  std::vector<std::unique_ptr<Iec>> m_vIec;
};

TEST_F(FastTaskIdTest, OnlyAnIecTaskIsBoundAndARefusalRecordsNothing) {
  SYS_TASK_INFO* pIec = IecTask("TaskAxis");
  int lOther = 0;
  // Its parameter is the address of an ordinary int, which matches no scheduler record in the task
  // list.
  SYS_TASK_INFO* pPlain = SysTask("TaskAxisPlain", &lOther);
  IecTask("TaskNoApp", false);
  // Ids no IEC task has: null, an address the registry does not hold, a
  // task whose parameter is no scheduler record.
  EXPECT_EQ(-1, SetFastSyncTaskByVezTaskId(0, 10, 0, 0));
  EXPECT_EQ(-1, SetFastSyncTaskByVezTaskId(0x1234, 10, 0, 0));
  EXPECT_EQ(-1, SetFastSyncTaskByVezTaskId(Id(pPlain), 10, 0, 0));
  m_vIec[0]->desc.hSched = RTS_INVALID_HANDLE;
  EXPECT_EQ(-1, SetFastSyncTaskByVezTaskId(Id(pIec), 10, 0, 0));
  // The link is restored because the calls that follow must get past the id check to reach the
  // trigger checks.
  m_vIec[0]->desc.hSched = &m_vIec[0]->sched;
  EXPECT_TRUE(m_drv.m_setEventConnection.empty());
  // Refused triggers record nothing.
  EXPECT_EQ(-2, SetFastSyncTaskByVezTaskId(Id(pIec), 15, 0, 0));
  EXPECT_EQ(-3, SetFastSyncTaskByVezTaskId(Id(pIec), 13, 0, 0));
  EXPECT_TRUE(m_drv.m_setEventConnection.empty());
  EXPECT_EQ(0, SetFastSyncTaskByVezTaskId(Id(pIec), 10, 25, 0));
  // The two refusals left no entry, so the one found here comes from the accepted call. Its
  // argument is the priority passed in, 25.
  ASSERT_EQ(1u, m_drv.m_setEventConnection.size());
  EXPECT_EQ(10, m_drv.m_setEventConnection.begin()->lTriggerEnum);
  EXPECT_EQ(25, m_drv.m_setEventConnection.begin()->lTriggerArgument);
  // By name: a plain task of a matching name is passed over, one without
  // an application is none; the first 20 characters count.
  EXPECT_EQ(-1, SetFastSyncTaskByName("TaskAxisPlain", 7, 0, 0));
  EXPECT_EQ(-1, SetFastSyncTaskByName("TaskNoApp", 7, 0, 0));
  EXPECT_EQ(-1, SetFastSyncTaskByName(nullptr, 7, 0, 0));
  EXPECT_EQ(1u, m_drv.m_setEventConnection.size());
  EXPECT_EQ(0, SetFastSyncTaskByName("TaskAxis", 7, 0, 0));
  // The binding by name replaces trigger 10, which the binding by id had recorded.
  EXPECT_EQ(7, m_drv.m_setEventConnection.begin()->lTriggerEnum);
  // The legacy runtime's ids need its task table, not built: -1.
  CL_Vez2::m_bIsStarted = false;
  EXPECT_EQ(-1, SetFastSyncTaskByVezTaskId(3, 10, 0, 0));
  EXPECT_EQ(-1, SetFastSyncTaskByName("TaskAxis", 10, 0, 0));
  EXPECT_EQ(-1, SetFastSyncTaskIdSelf(10, 0, 0));
}

namespace {

// The main component with the runtime's task lists and a current task.
struct MainDrv final : public CL_IoDrvOrim {
  // These three getters are the whole replacement: the binding code of the real component runs,
  // but on the fixture's lists.
  ICmpIecTask* GetICmpIecTask() override { return m_pIecTask; }
  ICmpApp* GetICmpAppRef() override { return m_pApp; }
  SYS_TASK_INFO* GetCurrentSysTaskInfo() override { return m_pCurrent; }
  ICmpIecTask* m_pIecTask = nullptr;
  ICmpApp* m_pApp = nullptr;
  // Decides which task SetFastSyncTaskIdSelf takes as the caller; the test sets it, since the call
  // comes from a helper task.
  SYS_TASK_INFO* m_pCurrent = nullptr;
};

// An IEC task's body as the scheduler runs it: waits on what its event
// cell holds at each wait.
std::atomic<int> g_lRuns{0};
// Looked at only between waits, so a blocked task must also be woken before it can end.
std::atomic<bool> g_bStop{false};
int CellTask(_Vx_usr_arg_t a) {
  auto* phCell = reinterpret_cast<RTS_HANDLE*>(a);
  while (!g_bStop) {
    // The cell is read anew for each wait. A rebinding therefore takes effect at the next wait,
    // while a task already blocked stays on the old semaphore until that one releases it.
    semTake(static_cast<SEM_ID>(*phCell), WAIT_FOREVER);
    g_lRuns++;
  }
  return 0;
}

// Waits (on the host's clock: the task runs on its own thread) until the
// count reached n or the time is up, then a little longer for any run too
// many.
int RunsAfter(int n, int lMaxMs = 10000) {
  for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(lMaxMs);
       g_lRuns.load() < n && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // A surplus run would be counted in this pause. To show that nothing runs, callers pass a count
  // one too high with a short limit, and the loop then waits out the full time.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return g_lRuns.load();
}

}  // namespace

// Replaces the driver double by the real component with the boot already ended, so that a reported
// task is bound immediately.
class FastTaskMainPathTest : public FastTaskIdTest {
 protected:
  void SetUp() override {
    FastTaskIdTest::SetUp();
    new CL_NvramController();
    // The boot state and its checksum are redirected to two words of the fixture, which must be in
    // place before the boot status object is built.
    g_pNvramController->m_pwNvramBootState = &m_awNvram[0];
    g_pNvramController->m_pwNvramBootStateCRC = &m_awNvram[1];
    host::runInTaskFn([this] { m_pBoot = new CL_ObjVerwBootStatus(); });
    host::runInTaskFn([this] { m_pBoot->SetEnd(); });
    m_main.m_pIecTask = &m_iecTask;
    m_main.m_pApp = &m_app;
    g_pCIoDrvOrim = &m_main;
    m_pRtp->m_bFastTaskSemTriggerEnable = true;
  }
  void TearDown() override {
    // The global must stop naming m_main before the objects around it are taken down; the base
    // fixture then restores the original driver.
    g_pCIoDrvOrim = &m_drv;
    host::runInTaskFn([this] { delete m_pBoot; });
    delete g_pNvramController;
    FastTaskIdTest::TearDown();
  }
  // semFlush releases the tasks waiting at that moment and leaves the semaphore empty. A flush
  // with no waiter is lost, so a test has to let the task get back to its wait before the next
  // one.
  void Flush(int lStage) { semFlush(m_pRtp->m_pSemStage[lStage]); }
  uint16_t m_awNvram[2] = {};
  CL_ObjVerwBootStatus* m_pBoot = nullptr;
  MainDrv m_main;
};

TEST_F(FastTaskMainPathTest, AnAxesTaskRunsOncePerFlushAndComesBackToItsOwnEvent) {
  SEM_ID semOwn = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  auto pInfo = std::make_unique<Iec>();
  Iec& iec = *pInfo;
  static char s_acEvent[] = "RTP_AXIS";
  snprintf(iec.acName, sizeof iec.acName, "TaskAxis");
  iec.info.pszName.set(iec.acName);
  iec.info.pszExternalEvent.set(s_acEvent);
  iec.info.KindOfTask = 2;
  iec.desc.pInfo = &iec.info;
  iec.desc.hSched = &iec.sched;
  iec.desc.pAppl = &m_app.m_app;
  iec.sched.ptd = &iec.desc;
  iec.sched.hEvent = semOwn;
  m_iecTask.m_vTasks.push_back(&iec.desc);
  g_lRuns = 0;
  g_bStop = false;
  // The task gets the address of its event cell, not the semaphore, so that it notices when the
  // cell is changed.
  const TASK_ID tid = taskSpawn("TaskAxis", 150, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(&CellTask),
                                reinterpret_cast<_Vx_usr_arg_t>(&iec.sched.hEvent), 0, 0, 0, 0, 0, 0, 0, 0, 0);
  ASSERT_NE(TASK_ID_ERROR, tid);
  // The 150 recorded here is the normal priority that the unbinding at the end must bring back.
  SYS_TASK_INFO* pSys = SysTask("TaskAxis", &iec.sched, tid, 150);
  m_vIec.push_back(std::move(pInfo));

  // The scheduler reports the task: bound at once, to the axes' stage.
  // The record lives low, as the scheduler's does: the event holds its
  // address in 32 bits.
  auto pRec = std::make_unique<EVTPARAM_CmpSchedule>();
  EVTPARAM_CmpSchedule& rec = *pRec;
  rec.pTaskDesc.set(&iec.desc);
  Addr32From(semOwn, &rec.hEvent);
  EventParam ep{};
  ep.ulEvent = EVT_ExternalEventTaskCreateDone;
  ep.ulProvider = 25;
  ep.usParamKind = 1;
  ep.usParamVersion = 1;
  ASSERT_TRUE(ep.pParamData.set(&rec));
  host::runInTaskFn([&] { m_main.IEventCallback(&ep); });
  EXPECT_EQ(static_cast<RTS_HANDLE>(m_pRtp->m_pSemStage[3]), iec.sched.hEvent);
  EXPECT_EQ(20, PriorityOf(tid));
  // The binding's flush of the own event lets the task go on to the stage.
  const int lBound = RunsAfter(1);
  // Run 1 comes from the own event. With lBound = 1, the axes flush below makes run 2.
  EXPECT_EQ(1, lBound);
  Flush(3);
  EXPECT_EQ(lBound + 1, RunsAfter(lBound + 1));
  Flush(0);  // another stage: nothing
  EXPECT_EQ(lBound + 1, RunsAfter(lBound + 2, 200));

  // The task binds itself to the read stage, then undoes it.
  m_main.m_pCurrent = pSys;
  // A value the call is not expected to return, so a helper task that did not run would show up.
  int r = -9;
  host::runInTaskFn([&] { r = SetFastSyncTaskIdSelf(7, 0, 0); });
  EXPECT_EQ(0, r);
  EXPECT_EQ(static_cast<RTS_HANDLE>(m_pRtp->m_pSemStage[0]), iec.sched.hEvent);
  EXPECT_EQ(17, PriorityOf(tid));
  // Makes run 3, after which the task reads the cell again and waits on the read stage. The flush
  // of stage 0 then makes run 4.
  Flush(3);  // it still waited on the axes' stage
  EXPECT_EQ(lBound + 2, RunsAfter(lBound + 2));
  Flush(0);
  EXPECT_EQ(lBound + 3, RunsAfter(lBound + 3));
  host::runInTaskFn([&] { r = SetFastSyncTaskIdSelf(0, 0, 0); });
  EXPECT_EQ(0, r);
  EXPECT_EQ(static_cast<RTS_HANDLE>(semOwn), iec.sched.hEvent);
  EXPECT_EQ(150, PriorityOf(tid));
  // Released from the read stage it runs on the own event given once,
  // then waits there: the stages no longer reach it.
  Flush(0);
  // Two runs from one flush: the task was still blocked on stage 0, giving run 5, and then found
  // its own event already given, giving run 6.
  EXPECT_EQ(lBound + 5, RunsAfter(lBound + 5));
  Flush(0);
  Flush(3);
  EXPECT_EQ(lBound + 5, RunsAfter(lBound + 6, 200));
  ASSERT_EQ(1u, m_main.m_setEventConnection.size());
  // After two bindings and an unbinding there is still one record, and it keeps the task's
  // original event rather than the axes' semaphore that the second binding replaced.
  EXPECT_EQ(static_cast<RTS_HANDLE>(semOwn), m_main.m_setEventConnection.begin()->semidOld);

  // Set before the semaphore is given; the other way round, the task could wake, see false and
  // block again for good.
  g_bStop = true;
  semGive(semOwn);
  // Waits for the last run to be counted, so that the task has left the semaphore before it is
  // deleted.
  RunsAfter(lBound + 6);
  m_main.m_setEventConnection.clear();
  semDelete(semOwn);
}
