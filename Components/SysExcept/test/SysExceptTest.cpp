// Exceptions: vector mapping and names, the handler list and its growth,
// jump-buffer contexts, the exception event, suspension of the faulting
// task, and a real processor fault in a task reaching the handlers while
// the other tasks go on.
#include "SysExcept.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "CmpEventMgr.h"
#include "CmpMemPool.h"
#include "SysMem.h"
#include "SysEvent.h"
#include "SysInt.h"
#include "SysSem.h"
#include "SysTask.h"
#include "SysTime.h"
#include "SysTimer.h"
#include "TestCM.h"
#include "fppLib.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"

// The task component's functions, found by name: every OS task is a
// runtime task here, with a task object of its own; anything else (a
// timer's handle) is none.
static std::vector<std::unique_ptr<SYS_TASK_INFO>> g_tasks;
RTS_HANDLE SysTaskGetByOSHandle(RTS_UI32 ulOSHandle) {
  for (auto& p : g_tasks)
    if (p->ulOSHandle == ulOSHandle) return p.get();
  if (taskIdVerify(static_cast<TASK_ID>(ulOSHandle)) != OK) return nullptr;
  g_tasks.push_back(std::make_unique<SYS_TASK_INFO>());
  g_tasks.back()->ulOSHandle = ulOSHandle;
  return g_tasks.back().get();
}
RTS_RESULT SysTaskSuspend(RTS_HANDLE hTask) {
  SYS_TASK_INFO* p = static_cast<SYS_TASK_INFO*>(hTask);
  p->ulFlags |= SYSTASK_FLAG_SUSPENDED;
  return taskSuspend(static_cast<TASK_ID>(p->ulOSHandle)) == OK ? ERR_OK : ERR_FAILED;
}

namespace {

struct Seen {
  int who;
  RTS_UI32 task, code;
  RegContext ctx;
};
std::vector<Seen> g_seen;
RTS_RESULT g_answer[8];

template <int N>
RTS_RESULT Handler(RTS_UI32 ulTask, RTS_UI32 ulCode, RegContext ctx) {
  g_seen.push_back({N, ulTask, ulCode, ctx});
  return g_answer[N];
}

std::vector<EVTPARAM_SysExcept> g_events;
void OnException(EventParam* p) {
  g_events.push_back(*static_cast<EVTPARAM_SysExcept*>(p->pParamData.get()));
  EXPECT_EQ(2, p->usParamVersion);
}

void Load() {
  g_tasks.clear();  // ids of ended tasks come back
  testcm::Reset();
  ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, SysCpuHandling__Entry,
                                   CmpEventMgr__Entry, SysExcept__Entry}));
  for (RTS_UI32 h : {CH_INIT_SYSTEM, CH_INIT, CH_INIT2}) testcm::CallHook(h);
  g_seen.clear();
  g_events.clear();
  for (RTS_RESULT& r : g_answer) r = ERR_OK;
}

void Unload() {
  for (RTS_UI32 h : {CH_EXIT2, CH_EXIT, CH_EXIT_SYSTEM}) testcm::CallHook(h, 0, 0, true);
}

ExceptionCode Code(RTS_UI32 c, RTS_I32 os = 0) { return ExceptionCode{c, os}; }

TEST(SysExcept, VectorsMapToCodesWithNames) {
  struct {
    RTS_UI32 vec, code;
    const char* name;
  } cases[] = {{0, 258, "DivisionByZero"}, {4, 259, "Overflow"},     {5, 257, "ArrayBounds"},
               {6, 89, "InvalidOpCode"},   {8, 88, "DoubleFault"},   {9, 341, "FPU Overflow"},
               {12, 342, "FPU StackCheck"}, {13, 82, "PriviledgedInstruction"},
               {14, 81, "AccessViolation"}, {16, 336, "FPU Error"},      {17, 256, "Misalignment"},
               {19, 336, "FPU Error"}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.code, SysExceptMapException(c.vec)) << c.vec;
    char sz[40] = {};
    EXPECT_EQ(ERR_OK, SysExceptConvertToString(c.code, sz, sizeof sz));
    EXPECT_STREQ(c.name, sz);
  }
  for (RTS_UI32 v : {1u, 2u, 3u, 7u, 10u, 11u, 15u, 18u, 255u}) EXPECT_EQ(0xFFFFFFFFu, SysExceptMapException(v));
  char sz[8] = "keep";
  EXPECT_EQ(ERR_PARAMETER, SysExceptConvertToString(0xFFFFFFFFu, sz, sizeof sz));
  EXPECT_STREQ("keep", sz);
  EXPECT_EQ(ERR_OK, SysExceptConvertToString(338, sz, sizeof sz));
  EXPECT_STREQ("FPU Div", sz);
}

TEST(SysExcept, AllHandlersAreCalledAndTheListGrows) {
  testcm::InTask([] {
    Load();
    RegContext ctx{1, 2, 3};
    EXPECT_EQ(ERR_OK, SysExceptGenerateException(77, Code(16), ctx));
    EXPECT_TRUE(g_seen.empty());
    PF_EXCPT_HANDLER hs[6] = {Handler<0>, Handler<1>, Handler<2>, Handler<3>, Handler<4>, Handler<5>};
    for (PF_EXCPT_HANDLER h : hs) ASSERT_EQ(ERR_OK, SysExceptRegisterInterface(h));
    g_answer[1] = g_answer[5] = ERR_EXCEPTION;
    EXPECT_EQ(ERR_EXCEPTION, SysExceptGenerateException(77, Code(14, 1), ctx));
    ASSERT_EQ(6u, g_seen.size());
    EXPECT_EQ(5, g_seen[5].who);
    EXPECT_EQ(81u, g_seen[0].code);
    EXPECT_EQ(77u, g_seen[0].task);
    EXPECT_EQ(3u, g_seen[0].ctx.SP);
    ASSERT_EQ(1u, g_events.size() + 1);  // nobody listens yet
    EXPECT_EQ(ERR_OK, SysExceptUnregisterInterface(Handler<5>));
    EXPECT_EQ(ERR_FAILED, SysExceptUnregisterInterface(Handler<5>));
    Unload();
  });
}

TEST(SysExcept, CallingTaskAndCallersContextAreFilledIn) {
  testcm::InTask([] {
    Load();
    ASSERT_EQ(ERR_OK, SysExceptRegisterInterface(Handler<0>));
    RTS_HANDLE h = EventOpen(EVT_GenerateException, CMPID_SysExcept, nullptr);
    ASSERT_EQ(ERR_OK, EventRegisterCallbackFunction(h, OnException, 0));
    EXPECT_EQ(ERR_OK, SysExceptGenerateException(SYSEXCEPT_CURRENT_TASK, Code(258), RegContext{}));
    ASSERT_EQ(1u, g_seen.size());
    EXPECT_EQ(static_cast<RTS_UI32>(taskIdSelf()), g_seen[0].task);
    EXPECT_NE(0u, g_seen[0].ctx.IP);
    EXPECT_NE(0u, g_seen[0].ctx.BP);
    ASSERT_EQ(1u, g_events.size());
    EXPECT_EQ(258u, g_events[0].ulException);
    EXPECT_EQ(g_seen[0].ctx.IP, g_events[0].Context.IP);
    Unload();
  });
}

TEST(SysExcept, EnabledContextRecordsInsteadOfCallingHandlers) {
  testcm::InTask([] {
    Load();
    ASSERT_EQ(ERR_OK, SysExceptRegisterInterface(Handler<0>));
    static int s_jmp;
    ASSERT_EQ(ERR_OK, SysExceptRegisterJmpBuf(&s_jmp, 1));
    EXPECT_EQ(&s_jmp, SysExceptGetCurrentJmpBuf());
    EXPECT_EQ(ERR_EXCEPTION, SysExceptGenerateException(5, Code(22), RegContext{7, 8, 9}));
    EXPECT_TRUE(g_seen.empty());
    RTS_UI32 ulResult = 1234;
    RegContext ctx{};
    EXPECT_EQ(ERR_OK, SysExceptCatch(&s_jmp, &ulResult, &ctx));
    EXPECT_EQ(1234u, ulResult);  // no handler on its stack
    EXPECT_EQ(7u, ctx.IP);
    EXPECT_EQ(9u, ctx.SP);
    EXPECT_EQ(ERR_OK, SysExceptDisableSEH());
    EXPECT_EQ(nullptr, SysExceptGetCurrentJmpBuf());
    EXPECT_EQ(ERR_OK, SysExceptGenerateException(5, Code(22), RegContext{}));
    EXPECT_EQ(1u, g_seen.size());
    EXPECT_EQ(ERR_NOT_SUPPORTED, SysExceptEnableSEH());
    EXPECT_EQ(ERR_NOT_SUPPORTED, SysExceptEnableSEH2(nullptr, 0));
    EXPECT_EQ(ERR_OK, SysExceptUnregisterJmpBuf(&s_jmp));
    EXPECT_EQ(ERR_FAILED, SysExceptDisableSEH());
    EXPECT_EQ(ERR_PARAMETER, SysExceptRegisterJmpBuf(nullptr, 1));
    Unload();
  });
}

TEST(SysExcept, EleventhJumpBufferGrowsThePool) {
  testcm::InTask([] {
    Load();
    static int s_bufs[12];
    for (int& b : s_bufs) ASSERT_EQ(ERR_OK, SysExceptRegisterJmpBuf(&b, 0));
    for (int& b : s_bufs) EXPECT_EQ(ERR_OK, SysExceptUnregisterJmpBuf(&b));
    Unload();
  });
}

RTS_RESULT g_r2;
int g_iAfter;
int RaiseAndSuspend(_Vx_usr_arg_t bSuspend) {
  g_r2 = SysExceptGenerateException2(SYSEXCEPT_CURRENT_TASK, Code(258), RegContext{}, static_cast<RTS_I32>(bSuspend));
  g_iAfter++;
  return 0;
}

TEST(SysExcept, SecondFormSuspendsTheFaultingTaskUnlessTakenAndNotForced) {
  testcm::InTask([] {
    Load();
    ASSERT_EQ(ERR_OK, SysExceptRegisterInterface(Handler<0>));
    g_answer[0] = ERR_EXCEPTION;
    g_iAfter = 0;
    TASK_ID t = taskSpawn("tExc0", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(RaiseAndSuspend), 0);
    EXPECT_EQ(1, g_iAfter);
    EXPECT_EQ(ERR_EXCEPTION, g_r2);
    t = taskSpawn("tExc1", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(RaiseAndSuspend), 1);
    EXPECT_EQ(1, g_iAfter);
    EXPECT_TRUE(taskIsSuspended(t));
    ASSERT_EQ(OK, taskResume(t));
    EXPECT_EQ(2, g_iAfter);
    EXPECT_EQ(ERR_EXCEPTION, g_r2);
    Unload();
  });
}

volatile int* g_pNull = nullptr;
volatile int g_iFaulted;
int WriteNull(_Vx_usr_arg_t) {
  g_iFaulted = 1;
  *g_pNull = 42;
  g_iFaulted = 2;
  return 0;
}
int g_iOther;
int Other(_Vx_usr_arg_t) {
  g_iOther++;
  return 0;
}

// "Already suspended" is the runtime task's own flag, not the state of
// its OS task.
TEST(SysExcept, SecondFormSuspendsOnlyATaskTheTaskComponentHasNotSuspended) {
  testcm::InTask([] {
    Load();
    TASK_ID t = taskSpawn("tIdle", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](_Vx_usr_arg_t) {
                            taskSuspend(0);
                            return 0;
                          }));
    ASSERT_TRUE(taskIsSuspended(t));
    auto* p = static_cast<SYS_TASK_INFO*>(SysTaskGetByOSHandle(static_cast<RTS_UI32>(t)));
    RTS_UI32 ulOS = static_cast<RTS_UI32>(t);
    EXPECT_EQ(ERR_EXCEPTION, SysExceptGenerateException2(ulOS, Code(258), RegContext{}, 1));
    EXPECT_TRUE(p->ulFlags & SYSTASK_FLAG_SUSPENDED);
    EXPECT_EQ(ERR_OK, SysExceptGenerateException2(ulOS, Code(258), RegContext{}, 1));
    EXPECT_EQ(OK, taskDelete(t));
    Unload();
  });
}

int g_iTimerCalls;
void CountTimer(void*) { g_iTimerCalls++; }

// No runtime task has the handle: the timer whose OS handle it is stops.
TEST(SysExcept, SecondFormStopsTheTimerWithThatOSHandle) {
  testcm::InTask([] {
    sysClkRateSet(4000);
    testcm::Reset();
    ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, SysCpuHandling__Entry,
                                     CmpEventMgr__Entry, SysExcept__Entry, SysInt__Entry, SysTime__Entry,
                                     SysEvent__Entry, SysTimer__Entry}));
    for (RTS_UI32 h : {CH_INIT_SYSTEM, CH_INIT, CH_INIT2}) testcm::CallHook(h);
    g_iTimerCalls = 0;
    RTS_RESULT r = 77;
    RTS_HANDLE hOther = SysTimerCreateCallback(CountTimer, nullptr, 0, 4000000, 0, nullptr, &r);
    RTS_HANDLE h = SysTimerCreateCallback(CountTimer, nullptr, 0, 1000000, 0, nullptr, &r);
    ASSERT_EQ(ERR_OK, r);
    ASSERT_EQ(ERR_OK, SysTimerStart(h));
    host::vclockAdvance(40);
    EXPECT_EQ(10, g_iTimerCalls);
    RTS_UI32 ulOS = 0;
    ASSERT_TRUE(Addr32From(static_cast<SYS_TIMER_INFO*>(h)->pBinding, &ulOS));
    EXPECT_EQ(ERR_EXCEPTION, SysExceptGenerateException2(ulOS, Code(258), RegContext{}, 1));
    host::vclockAdvance(40);
    EXPECT_EQ(10, g_iTimerCalls);
    // A handle of no task and no timer suspends nothing.
    EXPECT_EQ(ERR_OK, SysExceptGenerateException2(0x1234, Code(258), RegContext{}, 1));
    SysTimerDelete(h);
    SysTimerDelete(hOther);
    Unload();
  });
}

TEST(SysExcept, NullPointerWriteInATaskReachesTheHandlersAndSuspendsOnlyThatTask) {
  testcm::InTask([] {
    Load();
    ASSERT_EQ(ERR_OK, SysExceptRegisterInterface(Handler<0>));
    RTS_HANDLE h = EventOpen(EVT_GenerateException, CMPID_SysExcept, nullptr);
    ASSERT_EQ(ERR_OK, EventRegisterCallbackFunction(h, OnException, 0));
    g_iFaulted = 0;
    TASK_ID t = taskSpawn("tNull", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(WriteNull));
    EXPECT_EQ(1, g_iFaulted);
    EXPECT_TRUE(taskIsSuspended(t));
    ASSERT_EQ(1u, g_seen.size());
    EXPECT_EQ(RTSEXCPT_ACCESS_VIOLATION, g_seen[0].code);
    EXPECT_EQ(static_cast<RTS_UI32>(t), g_seen[0].task);
    EXPECT_NE(0u, g_seen[0].ctx.IP);
    ASSERT_EQ(1u, g_events.size());
    EXPECT_EQ(RTSEXCPT_ACCESS_VIOLATION, g_events[0].ulException);
    g_iOther = 0;
    taskSpawn("tOther", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(Other));
    EXPECT_EQ(1, g_iOther);
    EXPECT_EQ(OK, taskDelete(t));
    Unload();
  });
}

volatile double g_dLeft = 0.0, g_dRight = 0.0;
int DivideFloats(_Vx_usr_arg_t) {
  volatile double d = g_dLeft / g_dRight;
  (void)d;
  return 0;
}

// A floating-point fault reaches the handlers with the exception the unit
// raised, not the bare vector, which names none.
TEST(SysExcept, FloatingPointFaultsReachTheHandlersWithTheirException) {
  const struct {
    double dLeft, dRight;
    RTS_UI32 ulCode;
    const char* pcName;
  } cases[] = {{1.0, 0.0, RTSEXCPT_FPU_DIVIDEBYZERO, "FPU DivisionByZero"},
               {0.0, 0.0, RTSEXCPT_FPU_INVALID_OPERATION, "FPU InvalidOperation"},
               {1e300, 1e-300, RTSEXCPT_FPU_OVERFLOW, "FPU Overflow"}};
  for (const auto& c : cases) {
    testcm::InTask([&] {
      Load();
      ASSERT_EQ(ERR_OK, SysExceptRegisterInterface(Handler<0>));
      g_dLeft = c.dLeft;
      g_dRight = c.dRight;
      TASK_ID t = taskCreate("tFloat", 90, VX_FP_TASK, 64 * 1024, reinterpret_cast<FUNCPTR>(DivideFloats));
      // Invalid operation, division by zero and overflow unmasked.
      FPREG_SET st{0x0372};
      ASSERT_EQ(OK, fppTaskRegsSet(t, &st));
      taskActivate(t);
      EXPECT_TRUE(taskIsSuspended(t)) << c.pcName;
      ASSERT_EQ(1u, g_seen.size()) << c.pcName;
      EXPECT_EQ(c.ulCode, g_seen[0].code) << c.pcName;
      char sz[40] = {};
      EXPECT_EQ(ERR_OK, SysExceptConvertToString(g_seen[0].code, sz, sizeof sz));
      EXPECT_STREQ(c.pcName, sz);
      EXPECT_EQ(OK, taskDelete(t));
      Unload();
    });
  }
}

void StoreAt16(void*) { *g_pNull = 1; }
void StoreIn(void* p) { *static_cast<int*>(p) = 7; }
int g_iGuarded = 0;
RTS_UI32 g_ulGuardedException = 0;
int GuardedTwice(_Vx_usr_arg_t) {
  RTS_UI32 ul = 0;
  if (SysExceptCallGuarded(StoreAt16, nullptr, &ul) == ERR_EXCEPTION) g_iGuarded++;
  g_ulGuardedException = ul;
  int i = 0;
  if (SysExceptCallGuarded(StoreIn, &i, &ul) == ERR_OK && i == 7) g_iGuarded++;
  if (SysExceptCallGuarded(StoreAt16, nullptr, &ul) == ERR_EXCEPTION) g_iGuarded++;
  return 0;
}

// A guarded call that faults reaches the handlers as any fault, then ends
// with its exception, and its task runs on: again guarded, and unguarded.
TEST(SysExcept, AGuardedCallEndsAtItsFaultAndTheTaskRunsOn) {
  testcm::InTask([] {
    Load();
    ASSERT_EQ(ERR_OK, SysExceptRegisterInterface(Handler<0>));
    g_iGuarded = 0;
    g_seen.clear();
    TASK_ID t = taskSpawn("tGuard", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(GuardedTwice));
    EXPECT_EQ(3, g_iGuarded);
    EXPECT_EQ(RTSEXCPT_ACCESS_VIOLATION, g_ulGuardedException);
    EXPECT_EQ(2u, g_seen.size());
    EXPECT_FALSE(taskIsSuspended(t));
    Unload();
  });
}

TEST(SysExcept, ExportsWithSignaturesAndObject) {
  testcm::InTask([] {
    Load();
    auto offers = testcm::Exports(CMPID_SysExcept);
    ASSERT_EQ(4u, offers.size());
    EXPECT_EQ("sysexceptdisableseh", offers[0].name);
    EXPECT_EQ(0x8C7B1A37u, offers[0].sig);
    EXPECT_EQ("sysexceptenableseh2", offers[3].name);
    EXPECT_EQ(0x03030100u, offers[3].ver);
    ISysExcept* p = testcm::Get<ISysExcept>(CLASSID_CSysExcept, ITFID_ISysExcept);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(81u, p->ISysExceptMapException(14));
    Unload();
  });
}

}  // namespace
