#include "SchedTestEnv.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CM.h"
#include "CmpBinTagUtil.h"
#include "CmpEventMgr.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "CmpStubs.h"
#include "SettgTestEnv.h"
#include "SysCpuHandling.h"
#include "SysEvent.h"
#include "SysExcept.h"
#include "SysFile.h"
#include "SysInt.h"
#include "SysMem.h"
#include "SysMsgQ.h"
#include "SysSem.h"
#include "SysTask.h"
#include "SysTime.h"
#include "SysTimer.h"
#include "TestCM.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"

// Weak: a test binary without test task code has no such section.
extern "C" char __start_talo4_iec_sched_test[] __attribute__((weak));
extern "C" char __stop_talo4_iec_sched_test[] __attribute__((weak));

namespace schedtest {

namespace {

std::vector<std::string> s_log;
AppCalls s_app;

struct LogStub : public CmpStubObject<ICmpLog, ITFID_ICmpLog> {
  CMP_STUBS(CMPLOG_API)
};
struct LogDouble final : public LogStub {
  RTS_RESULT ILogAdd(RTS_HANDLE, CMPID CmpId, int, RTS_RESULT, int iInfoID, const char* pszInfo, ...) override {
    char sz[512];
    va_list ap;
    va_start(ap, pszInfo);
    vsnprintf(sz, sizeof(sz), pszInfo, ap);
    va_end(ap);
    s_log.push_back(std::to_string(CmpId) + "/" + std::to_string(iInfoID) + ": " + sz);
    return ERR_OK;
  }
};
LogDouble s_logDouble;
IBase* CreateLog(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpLog*>(&s_logDouble);
}

struct AppForward : public CmpStubObject<ICmpApp, ITFID_ICmpApp> {
  CMP_FORWARDERS(CMPAPP_API)
};
struct AppDouble final : public AppForward {
  RTS_RESULT IAppExceptionHandler(APPLICATION* pApp, RTS_UI32 ulException, RegContexttag*) override {
    s_app.exceptions.push_back(ulException);
    if (pApp != nullptr) pApp->ulState = AS_STOP;
    return ERR_OK;
  }
  RTS_RESULT IAppStopApplication(APPLICATION* pApp, RTS_I32, RTS_UI32) override {
    s_app.stops++;
    if (pApp != nullptr) pApp->ulState = AS_STOP;
    return ERR_OK;
  }
};
AppDouble s_appDouble;
IBase* CreateApp(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpApp*>(&s_appDouble);
}

}  // namespace

std::vector<std::string>& Log() { return s_log; }
bool LogHas(const std::string& text) {
  for (const auto& s : s_log)
    if (s.find(text) != std::string::npos) return true;
  return false;
}
AppCalls& App() { return s_app; }

void InitTask(TestTask* t, const char* pszName, void (*pfCode)(void*), RTS_I16 kind, RTS_UI32 ulIntervalUs,
              RTS_I16 nPriority) {
  memset(static_cast<void*>(&t->info), 0, sizeof(t->info));
  snprintf(t->szName, sizeof(t->szName), "%s", pszName);
  t->info.dwVersion = 2;
  t->info.pszName.set(t->szName);
  t->info.KindOfTask = kind;
  t->info.nPriority = nPriority;
  t->info.tInterval = ulIntervalUs;
  Addr32From(reinterpret_cast<void*>(pfCode), &t->ulCell);
  t->info.dwTaskEntryFunctionPointer.set(&t->ulCell);
}

RTS_UI64 NowUs() {
  RTS_UI64 ull = 0;
  SysTimeGetUs(&ull);
  return ull;
}

void RunFor(RTS_UI64 ullUs) {
  if (host::kernelClockMode() == host::ClockMode::Real) {
    SysTaskWaitSleepUs(RTS_INVALID_HANDLE, &ullUs);
    return;
  }
  RTS_UI64 until = NowUs() + ullUs;
  while (NowUs() < until) host::vclockAdvance(1);
}

namespace {
volatile bool g_bTickerStop = false;
int TickerBody(_Vx_usr_arg_t max) {
  for (long i = 0; i < max && !g_bTickerStop; i++) host::vclockAdvance(1);
  return 0;
}
}  // namespace

Ticker::Ticker() {
  if (host::kernelClockMode() != host::ClockMode::Virtual) return;
  g_bTickerStop = false;
  m_tid = taskSpawn("tTicker", 254, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(TickerBody), 400000);
}

Ticker::~Ticker() {
  if (m_tid == 0) return;
  g_bTickerStop = true;
  while (taskIdVerify(static_cast<TASK_ID>(m_tid)) == OK) host::vclockAdvance(1);
}

void InTask(void (*fn)(void*), void* arg) {
  testcm::EnsureKernel();
  host::runInTask(fn, arg, 200);
}

void SchedTest::SetUpTestSuite() {
  static bool s_bRegistered = false;
  if (s_bRegistered) return;
  s_bRegistered = true;
  if (__start_talo4_iec_sched_test == nullptr || +__stop_talo4_iec_sched_test <= +__start_talo4_iec_sched_test) return;
  host::iecCodeAreaRegister(__start_talo4_iec_sched_test,
                            static_cast<size_t>(__stop_talo4_iec_sched_test - __start_talo4_iec_sched_test));
}

void SchedTest::Start(const std::string& cfg, const char* pszApp) {
  settgtest::NewCard();
  // The card's files end their lines as on the board.
  std::string text;
  for (char c : cfg) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
  settgtest::PutFile("QSYSTEM/talo4.cfg", text);
  s_log.clear();
  s_app = AppCalls();
  testcm::Reset();
  // The firmware's system clock rate: the auxiliary clock's ticks spread
  // evenly over it.
  sysClkRateSet(4000);
  settgtest::AddDoubles(true);
  ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, CmpSettings__Entry, SysFile__Entry,
                                  SysCpuHandling__Entry, SysInt__Entry, SysExcept__Entry, SysTime__Entry, SysEvent__Entry,
                                  SysMsgQ__Entry, SysTimer__Entry, SysTask__Entry, CmpBinTagUtil__Entry,
                                  CmpEventMgr__Entry, CmpApp__Entry}));
  // The components under test import the doubles.
  testcm::AddClass(CLASSID_CCmpLog, CreateLog);
  testcm::AddClass(CLASSID_CCmpApp, CreateApp);
  ASSERT_EQ(ERR_OK, testcm::Load({CmpIecTask__Entry, CmpSchedule__Entry}));
  InTask([&] {
    Ticker ticker;  // the start may wait for its tasks
    testcm::StartUp(SettgSetDatabaseName, CH_INIT_TASKS);
    m_pApp = AppCreateApplication(pszApp, nullptr, nullptr);
    if (m_pApp != nullptr) {
      AppSetProgramLoaded(m_pApp, 1);
      m_pApp->ulState = AS_RUN;
    }
  });
  ASSERT_NE(m_pApp, nullptr);
  m_bStarted = true;
}

void SchedTest::TearDown() {
  if (!m_bStarted) return;
  InTask([&] {
    Ticker ticker;
    testcm::CallHook(CH_EXIT_TASKS, 0, 0, true);
    testcm::CallHook(CH_EXIT3, 0, 0, true);
    testcm::CallHook(CH_EXIT2, 0, 0, true);
    testcm::CallHook(CH_EXIT, 0, 0, true);
    testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
  });
  m_bStarted = false;
}

void SchedTest::DownloadDone() {
  InTask([&] {
    static EVTPARAM_CmpApp rec;
    rec.pApp.set(m_pApp);
    EventPost2(AppGetEvent(EVT_DownloadDone), EVTPARAMID_CmpApp, EVTVERSION_CmpApp, &rec);
  });
}

void SchedTest::Run(RTS_UI64 ullUs) {
  InTask([&] { RunFor(ullUs); });
}

void SchedTest::Setup(std::vector<TestTask*> tasks) {
  // IEC code holds these in 32-bit fields: static storage, not the heap.
  static Ptr32<Task_Info> s_ptrs[16];
  static char s_szApp[] = "App";
  static sys_setup_tasks_struct rec;
  ASSERT_LE(tasks.size(), 16u);
  for (size_t i = 0; i < tasks.size(); i++) s_ptrs[i].set(&tasks[i]->info);
  rec.nCountTasks = static_cast<RTS_I16>(tasks.size());
  rec.pszAppName.set(s_szApp);
  rec.ppTaskInfo.set(s_ptrs);
  InTask([&] { ASSERT_TRUE(testcm::CallExport(CMPID_CmpIecTask, "__sys__setup__tasks", &rec)); });
}

}  // namespace schedtest
