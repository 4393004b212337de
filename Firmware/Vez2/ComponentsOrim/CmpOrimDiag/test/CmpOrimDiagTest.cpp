// The DiagQuit event on the real event manager and diagnosis manager:
// its creation by hook, callbacks registered through the component and
// run in the acknowledging task, one acknowledgement at a time in the
// order of the tasks' priorities, and the two ways nothing is posted.
#include "CmpOrimDiag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CmpEventMgr.h"
#include "CmpMemPool.h"
#include "Diag.h"
#include "DiagNeighbours.h"
#include "DiagPropertiesContr.h"
#include "SysCpuHandling.h"
#include "SysMem.h"
#include "SysSem.h"
#include "TestCM.h"
#include "msgQLib.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

// What a callback saw: the task it ran in, the event's fields, and how
// many messages were queued when it ran.
struct Seen {
  std::string sTask;
  RTS_UI32 ulEvent;
  RTS_UI32 ulProvider;
  RTS_UI16 usKind;
  RTS_UI16 usVersion;
  void* pUser;
  int lQueued;
};

struct Callback final : public ICmpEventCallback {
  RTS_I32 AddRef(IBase*) override { return 1; }
  RTS_I32 Release(IBase*) override { return 1; }
  void* QueryInterface(IBase*, ITFID, RTS_RESULT*) override { return this; }
  void IEventCallback(EventParam* p) override {
    const char* pcTask = taskName(taskIdSelf());
    vSeen.push_back({pcTask != nullptr ? pcTask : "", p->ulEvent, p->ulProvider, p->usParamKind, p->usParamVersion,
                     p->pUserData.get(), msgQNumMsgs(g_pDiag->GetMsgQueue())});
    vOrder.push_back(vSeen.back().sTask + " in");
    if (pfnDuring != nullptr) pfnDuring(*this);
    vOrder.push_back(vSeen.back().sTask + " out");
  }
  std::vector<Seen> vSeen;
  std::vector<std::string> vOrder;
  void (*pfnDuring)(Callback&) = nullptr;
  SEM_ID semHold = nullptr;  // the first callback waits on it
  int lInner = 99;           // what an acknowledgement from a callback returned
};

int s_lUser = 0;

int CountQuitMessages() {
  int n = 0;
  S_DiagMessage st;
  while (msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&st), sizeof st, NO_WAIT) ==
         static_cast<ssize_t>(sizeof st)) {
    EXPECT_EQ(CL_Diag::kCodeQuit, st.lCode);
    EXPECT_STREQ("Error Quit", st.acText);
    EXPECT_EQ(GLOBAL_MSG_TYPE_DEFAULT, st.eMsgType);
    n++;
  }
  return n;
}

bool QuitSemaphoreFree() {
  if (semTake(g_pDiag->GetQuitSemaphore(), NO_WAIT) != OK) return false;
  semGive(g_pDiag->GetQuitSemaphore());
  return true;
}

class CmpOrimDiagEvent : public ::testing::Test {
 protected:
  void SetUp() override { Start(true, CH_INIT2); }
  void TearDown() override {
    testcm::InTask([this] {
      for (RTS_UI32 ulHook : {CH_EXIT3, CH_EXIT2, CH_EXIT, CH_EXIT_SYSTEM}) testcm::CallHook(ulHook, 0, 0, true);
      delete g_pDiag;
      delete m_pContr;
    });
    CL_DiagNeighbours::ClearAll();
  }
  // Loads the component with or without event manager and runs the
  // start-up hooks up to ulLast.
  void Start(bool bEventMgr, RTS_UI32 ulLast) {
    CL_DiagNeighbours::ClearAll();
    testcm::InTask([&] {
      m_pContr = new CL_DiagPropertiesContr();
      CL_Diag::Create();
      testcm::Reset();
      std::vector<PF_COMPONENT_ENTRY> v{SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, SysCpuHandling__Entry};
      if (bEventMgr) v.push_back(CmpEventMgr__Entry);
      v.push_back(CmpOrimDiag__Entry);
      ASSERT_EQ(ERR_OK, testcm::Load(v));
      for (RTS_UI32 ulHook : {CH_INIT_SYSTEM, CH_INIT, CH_INIT2, CH_INIT3, CH_INIT_TASKS, CH_INIT_COMM})
        if (ulHook <= ulLast) testcm::CallHook(ulHook);
    });
  }
  // The component's hook alone.
  static RTS_RESULT Hook(RTS_UI32 ulHook) { return CL_CmpOrimDevice<CmpOrimDiagRow>::HookFunction(ulHook, 0, 0); }
  static RTS_HANDLE OpenEvent(RTS_RESULT* pResult) {
    RTS_HANDLE h = EventOpen(EVT_CmpOrimDiag_DiagQuit, CLASSID_CCmpOrimDiag, pResult);
    if (h != RTS_INVALID_HANDLE) EventClose(h);
    return h;
  }

  CL_DiagPropertiesContr* m_pContr = nullptr;
  Callback m_cb;
};

// Spawns a task that acknowledges through the diagnosis manager and
// gives semDone when it is through.
TASK_ID SpawnAcknowledger(const char* pcName, int lPriority, SEM_ID semDone) {
  return taskSpawn(pcName, lPriority, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](_Vx_usr_arg_t a) -> int {
                     g_pDiag->DiagQuit();
                     semGive(reinterpret_cast<SEM_ID>(a));
                     return 0;
                   }),
                   reinterpret_cast<_Vx_usr_arg_t>(semDone), 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

}  // namespace

// Only CH_INIT2 creates the event, and only with an event manager; the
// component makes no instance on the way.
TEST(CmpOrimDiagHooks, OnlyTheSecondInitCreatesTheEvent) {
  struct Case {
    bool bEventMgr;
    RTS_UI32 ulLast;
    bool bEvent;
  };
  for (const Case& c : {Case{true, CH_INIT, false}, Case{true, CH_INIT2, true}, Case{true, CH_INIT_COMM, true},
                        Case{false, CH_INIT_COMM, false}}) {
    SCOPED_TRACE(std::to_string(c.ulLast) + (c.bEventMgr ? " with" : " without") + " event manager");
    testcm::InTask([&] {
      testcm::Reset();
      std::vector<PF_COMPONENT_ENTRY> v{SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, SysCpuHandling__Entry};
      if (c.bEventMgr) v.push_back(CmpEventMgr__Entry);
      v.push_back(CmpOrimDiag__Entry);
      ASSERT_EQ(ERR_OK, testcm::Load(v));
      for (RTS_UI32 ulHook : {CH_INIT_SYSTEM, CH_INIT, CH_INIT2, CH_INIT3, CH_INIT_TASKS, CH_INIT_COMM})
        if (ulHook <= c.ulLast) testcm::CallHook(ulHook);
      // Without event manager there is none to ask; with it, the event
      // exists exactly from CH_INIT2 on.
      if (c.bEventMgr) {
        RTS_RESULT r = ERR_OK;
        RTS_HANDLE h = EventOpen(EVT_CmpOrimDiag_DiagQuit, CLASSID_CCmpOrimDiag, &r);
        EXPECT_EQ(c.bEvent, h != RTS_INVALID_HANDLE);
        if (h != RTS_INVALID_HANDLE) EventClose(h);
      }
      // The family's hook handler is not called: no instance anywhere.
      EXPECT_EQ(0, CL_CmpOrimDevice<CmpOrimDiagRow>::s_nLive);
      for (RTS_UI32 ulHook : {CH_EXIT, CH_EXIT_SYSTEM}) testcm::CallHook(ulHook, 0, 0, true);
    });
  }
  CL_DiagNeighbours::ClearAll();
}

// An acknowledgement from a task runs the callback once in that task,
// after its message is queued, with the event's fields and the user
// parameter; once unregistered it is not called again.
TEST_F(CmpOrimDiagEvent, CallbackRunsInTheAcknowledgingTaskAfterTheMessage) {
  testcm::InTask([this] {
    RTS_RESULT r = ERR_FAILED;
    EXPECT_NE(RTS_INVALID_HANDLE, OpenEvent(&r));
    ASSERT_EQ(ERR_OK, ICmpOrimDiag::IRegisterDiagQuitCallback(&m_cb, &s_lUser));
    SEM_ID semDone = semCCreate(SEM_Q_FIFO, 0);
    ASSERT_NE(TASK_ID_ERROR, SpawnAcknowledger("tAck", 150, semDone));
    ASSERT_EQ(OK, semTake(semDone, sysClkRateGet()));
    ASSERT_EQ(1u, m_cb.vSeen.size());
    const Seen& s = m_cb.vSeen[0];
    EXPECT_EQ("tAck", s.sTask);
    EXPECT_EQ(0x10001u, s.ulEvent);
    EXPECT_EQ(0x2020u, s.ulProvider);
    EXPECT_EQ(1, s.usKind);
    EXPECT_EQ(1, s.usVersion);
    EXPECT_EQ(&s_lUser, s.pUser);
    EXPECT_EQ(1, s.lQueued);
    EXPECT_EQ(1, CountQuitMessages());

    ASSERT_EQ(ERR_OK, ICmpOrimDiag::IUnRegisterDiagQuitCallback(&m_cb));
    ASSERT_NE(TASK_ID_ERROR, SpawnAcknowledger("tAck2", 150, semDone));
    ASSERT_EQ(OK, semTake(semDone, sysClkRateGet()));
    EXPECT_EQ(1u, m_cb.vSeen.size());
    EXPECT_EQ(1, CountQuitMessages());
    EXPECT_TRUE(QuitSemaphoreFree());
    semDelete(semDone);
  });
}

// The diagnosis manager reaches the component only while it is loaded.
TEST_F(CmpOrimDiagEvent, AcknowledgementStepIsLinkedFromLoadToExit) {
  EXPECT_NE(nullptr, CL_DiagNeighbours::m_pfnDiagQuitCallback);
  testcm::InTask([] { EXPECT_EQ(ERR_OK, Hook(CH_EXIT_SYSTEM)); });
  EXPECT_EQ(nullptr, CL_DiagNeighbours::m_pfnDiagQuitCallback);
}

// A null callback goes to the event manager, which refuses it.
TEST_F(CmpOrimDiagEvent, NullCallbackIsTheEventManagersToRefuse) {
  testcm::InTask([] {
    RTS_RESULT r = ERR_OK;
    RTS_HANDLE h = EventOpen(EVT_CmpOrimDiag_DiagQuit, CLASSID_CCmpOrimDiag, &r);
    ASSERT_NE(RTS_INVALID_HANDLE, h);
    EXPECT_EQ(EventRegisterCallback2(h, nullptr, nullptr), ICmpOrimDiag::IRegisterDiagQuitCallback(nullptr, nullptr));
    EXPECT_NE(ERR_OK, ICmpOrimDiag::IRegisterDiagQuitCallback(nullptr, nullptr));
    EventClose(h);
  });
}

// The same managers, started by the test itself.
class CmpOrimDiagEarly : public CmpOrimDiagEvent {
 protected:
  void SetUp() override {}
};

// Before CH_INIT2 the post goes to handle 0 and returns what the event
// manager says of it; the turn is given back all the same.
TEST_F(CmpOrimDiagEarly, BeforeTheEventExistsThePostGetsTheManagersAnswer) {
  Start(true, CH_INIT);
  testcm::InTask([] {
    EVTPARAM_CmpOrimDiag_DiagQuit st;
    EventParam ep{};
    const RTS_RESULT rManager = EventPost(nullptr, &ep);
    EXPECT_NE(ERR_OK, rManager);
    EXPECT_EQ(rManager, ICmpOrimDiag::ICallDiagQuitCallback(&st));
    EXPECT_TRUE(QuitSemaphoreFree());
  });
}

// Without event manager nothing is registered or posted, every answer is
// 0, and the turn is given back.
TEST_F(CmpOrimDiagEarly, WithoutEventManagerEverythingAnswersZero) {
  Start(false, CH_INIT2);
  testcm::InTask([this] {
    EVTPARAM_CmpOrimDiag_DiagQuit st;
    EXPECT_EQ(0, ICmpOrimDiag::IRegisterDiagQuitCallback(&m_cb, nullptr));
    EXPECT_EQ(0, ICmpOrimDiag::ICallDiagQuitCallback(&st));
    EXPECT_EQ(0, ICmpOrimDiag::IUnRegisterDiagQuitCallback(&m_cb));
    EXPECT_TRUE(m_cb.vSeen.empty());
    EXPECT_TRUE(QuitSemaphoreFree());
  });
}

// Three tasks acknowledging while the first one's callback waits: the
// others post only after it returned, the higher priority first.
TEST_F(CmpOrimDiagEvent, AcknowledgementsPostOneAfterTheOtherByPriority) {
  host::runInTaskFn(
      [this] {
        m_cb.semHold = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        m_cb.pfnDuring = [](Callback& cb) {
          if (cb.vSeen.size() == 1) semTake(cb.semHold, WAIT_FOREVER);
        };
        ASSERT_EQ(ERR_OK, ICmpOrimDiag::IRegisterDiagQuitCallback(&m_cb, nullptr));
        SEM_ID semDone = semCCreate(SEM_Q_FIFO, 0);
        ASSERT_NE(TASK_ID_ERROR, SpawnAcknowledger("tFirst", 100, semDone));
        ASSERT_NE(TASK_ID_ERROR, SpawnAcknowledger("tLow", 150, semDone));
        ASSERT_NE(TASK_ID_ERROR, SpawnAcknowledger("tHigh", 120, semDone));
        // All three messages are queued; only the first callback runs.
        EXPECT_EQ(std::vector<std::string>{"tFirst in"}, m_cb.vOrder);
        EXPECT_EQ(3, msgQNumMsgs(g_pDiag->GetMsgQueue()));
        semGive(m_cb.semHold);
        for (int i = 0; i < 3; i++) ASSERT_EQ(OK, semTake(semDone, sysClkRateGet()));
        EXPECT_EQ((std::vector<std::string>{"tFirst in", "tFirst out", "tHigh in", "tHigh out", "tLow in", "tLow out"}),
                  m_cb.vOrder);
        EXPECT_EQ(3, CountQuitMessages());
        EXPECT_TRUE(QuitSemaphoreFree());
        semDelete(semDone);
        semDelete(m_cb.semHold);
      },
      200);
}

// A callback that acknowledges again is answered -1 at once instead of
// waiting 100 s on its own task; the outer post completes and both
// acknowledgements are queued.
TEST_F(CmpOrimDiagEvent, CallbackAcknowledgingItselfIsRefusedAtOnce) {
  testcm::InTask([this] {
    m_cb.pfnDuring = [](Callback& cb) {
      if (cb.vSeen.size() != 1) return;
      const ULONG ulBefore = tickGet();
      g_pDiag->DiagQuit();
      EVTPARAM_CmpOrimDiag_DiagQuit st;
      cb.lInner = ICmpOrimDiag::ICallDiagQuitCallback(&st);
      EXPECT_EQ(ulBefore, tickGet());
    };
    ASSERT_EQ(ERR_OK, ICmpOrimDiag::IRegisterDiagQuitCallback(&m_cb, nullptr));
    EXPECT_EQ(0, g_pDiag->DiagQuit());
    EXPECT_EQ(-1, m_cb.lInner);
    EXPECT_EQ(1u, m_cb.vSeen.size());
    EXPECT_EQ(2, CountQuitMessages());
    EXPECT_TRUE(QuitSemaphoreFree());
  });
}

// A turn that never comes within 100 s: nothing is posted, and the
// result says so instead of reading as delivered.
TEST_F(CmpOrimDiagEvent, TurnNotComingWithinTheTimeOutIsAFailure) {
  struct Waiter {
    int lResult = 99;
    SEM_ID semDone = nullptr;
  };
  static Waiter s_w;
  s_w = Waiter{};
  host::runInTaskFn(
      [this] {
        ASSERT_EQ(ERR_OK, ICmpOrimDiag::IRegisterDiagQuitCallback(&m_cb, nullptr));
        s_w.semDone = semCCreate(SEM_Q_FIFO, 0);
        ASSERT_EQ(OK, semTake(g_pDiag->GetQuitSemaphore(), NO_WAIT));
        ASSERT_NE(TASK_ID_ERROR,
                  taskSpawn("tWait", 100, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](_Vx_usr_arg_t) -> int {
                              EVTPARAM_CmpOrimDiag_DiagQuit st;
                              s_w.lResult = ICmpOrimDiag::ICallDiagQuitCallback(&st);
                              semGive(s_w.semDone);
                              return 0;
                            }),
                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
        const int lRate = sysClkRateGet();
        host::vclockAdvance(static_cast<uint64_t>(99) * lRate);
        EXPECT_EQ(99, s_w.lResult);
        host::vclockAdvance(static_cast<uint64_t>(lRate) + 1);
        ASSERT_EQ(OK, semTake(s_w.semDone, NO_WAIT));
        EXPECT_EQ(-1, s_w.lResult);
        EXPECT_TRUE(m_cb.vSeen.empty());
        semGive(g_pDiag->GetQuitSemaphore());
        semDelete(s_w.semDone);
      },
      200);
}
