// The recursive, priority-inheriting lock: nesting, waiting order,
// refusal in interrupt context, the object form and the IEC wrappers.
#include "SysSem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestCM.h"
#include "kernelHost.h"
#include "semLib.h"
#include "taskLib.h"
#include "wdLib.h"

namespace {

// Drives the lock from simulated kernel tasks and compares the order of events with the expected
// one. The globals carry the handle, the helper semaphores and the event list into the task
// functions, so each test sets the ones it uses before it spawns a task. Priorities do the
// scheduling: a lower number is more urgent, so a spawned task at 50 or 90 runs before the test
// body goes on, while one at 200 waits until the body blocks.
std::vector<std::string> g_events;
RTS_HANDLE g_hSem;
SEM_ID g_gate;

// Starts from a fresh component manager with this one component loaded, so no test depends on what
// an earlier one left behind. Call it inside the task, before any SysSem call.
void LoadSysSem() {
  testcm::Reset();
  ASSERT_EQ(ERR_OK, testcm::Load({SysSem__Entry}));
  testcm::CallHook(CH_INIT_SYSTEM);
}

TEST(SysSem, InvalidHandleIsRefused) {
  testcm::InTask([] {
    LoadSysSem();
    EXPECT_EQ(ERR_PARAMETER, SysSemDelete(RTS_INVALID_HANDLE));
    EXPECT_EQ(ERR_PARAMETER, SysSemEnter(RTS_INVALID_HANDLE));
    EXPECT_EQ(ERR_PARAMETER, SysSemLeave(RTS_INVALID_HANDLE));
    EXPECT_EQ(ERR_PARAMETER, SysSemTry(RTS_INVALID_HANDLE));
    // The preset 77 differs from every result expected here, so a call that forgets to write its
    // result is noticed.
    RTS_RESULT r = 77;
    RTS_HANDLE h = SysSemCreate(&r);
    ASSERT_NE(RTS_INVALID_HANDLE, h);
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(ERR_OK, SysSemDelete(h));
  });
}

// Records one event before and one after the blocking enter; the gap between them in the list
// shows how long the lock was held against this task.
int Contender(_Vx_usr_arg_t) {
  g_events.push_back("B waits");
  SysSemEnter(g_hSem);
  g_events.push_back("B in");
  SysSemLeave(g_hSem);
  return 0;
}

TEST(SysSem, EnteredTwiceNeedsTwoLeaves) {
  testcm::InTask([] {
    LoadSysSem();
    g_events.clear();
    g_hSem = SysSemCreate(nullptr);
    ASSERT_EQ(ERR_OK, SysSemEnter(g_hSem));
    ASSERT_EQ(ERR_OK, SysSemEnter(g_hSem));
    // B is more urgent: it runs at once and waits for the lock.
    taskSpawn("tB", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(Contender));
    // The lock count is 2 here and B is already blocked. The first leave brings it to 1 and B
    // stays out; the second brings it to 0, and B runs to its end inside that call, which is why
    // "B in" stands before "A done".
    g_events.push_back("A leaves once");
    EXPECT_EQ(ERR_OK, SysSemLeave(g_hSem));
    g_events.push_back("A leaves twice");
    EXPECT_EQ(ERR_OK, SysSemLeave(g_hSem));
    g_events.push_back("A done");
    EXPECT_EQ((std::vector<std::string>{"B waits", "A leaves once", "A leaves twice", "B in",
                                        "A done"}),
              g_events);
    EXPECT_EQ(ERR_OK, SysSemDelete(g_hSem));
  });
}

// Reports through the pointer given as task argument, and gives the lock back if it got it, so the
// final delete finds it free.
int TryOther(_Vx_usr_arg_t pResult) {
  RTS_RESULT r = SysSemTry(g_hSem);
  *reinterpret_cast<RTS_RESULT*>(pResult) = r;
  if (r == ERR_OK) SysSemLeave(g_hSem);
  return 0;
}

TEST(SysSem, TryOnALockHeldByAnotherTaskFailsAtOnce) {
  testcm::InTask([] {
    LoadSysSem();
    g_hSem = SysSemCreate(nullptr);
    ASSERT_EQ(ERR_OK, SysSemTry(g_hSem));
    ASSERT_EQ(ERR_OK, SysSemTry(g_hSem));  // the owner may take it again
    static RTS_RESULT s_other;
    s_other = 77;
    taskSpawn("tTry", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(TryOther),
              reinterpret_cast<_Vx_usr_arg_t>(&s_other));
    // The spawned task has finished by now: with NO_WAIT the take fails instead of blocking, so 77
    // has already been replaced by ERR_FAILED.
    EXPECT_EQ(ERR_FAILED, s_other);
    // Two leaves for the two successful tries; with one, the second task would still be refused.
    SysSemLeave(g_hSem);
    SysSemLeave(g_hSem);
    s_other = 77;
    taskSpawn("tTry2", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(TryOther),
              reinterpret_cast<_Vx_usr_arg_t>(&s_other));
    EXPECT_EQ(ERR_OK, s_other);
    SysSemDelete(g_hSem);
  });
}

SEM_ID g_ready;
SEM_ID g_done;

// Signals g_ready once it owns the lock, then parks on g_gate so that the test can look at its
// priority while it is still the owner.
int LowOwner(_Vx_usr_arg_t) {
  SysSemEnter(g_hSem);
  semGive(g_ready);
  semTake(g_gate, WAIT_FOREVER);
  SysSemLeave(g_hSem);
  g_events.push_back("low left");
  semGive(g_done);
  return 0;
}

int HighWaiter(_Vx_usr_arg_t) {
  SysSemEnter(g_hSem);
  g_events.push_back("high in");
  SysSemLeave(g_hSem);
  return 0;
}

TEST(SysSem, LowOwnerInheritsTheWaitersPriority) {
  testcm::InTask([] {
    LoadSysSem();
    g_events.clear();
    g_hSem = SysSemCreate(nullptr);
    // All three start empty, so the first take of each blocks until the other side gives; that
    // fixes the order of the steps without any delay.
    g_gate = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    g_ready = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    g_done = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    TASK_ID low = taskSpawn("tLow", 200, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(LowOwner));
    semTake(g_ready, WAIT_FOREVER);  // the low task now holds the lock
    int prio = 0;
    taskPriorityGet(low, &prio);
    EXPECT_EQ(200, prio);
    // The high task runs at once and blocks on the lock, which lifts the owner from 200 to 50
    // through SEM_INVERSION_SAFE.
    taskSpawn("tHigh", 50, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(HighWaiter));
    taskPriorityGet(low, &prio);
    EXPECT_EQ(50, prio);  // raised while the high task waits
    // The raised owner runs before us, leaves, and the waiter gets in; the
    // owner then drops back below us.
    semGive(g_gate);
    EXPECT_EQ((std::vector<std::string>{"high in"}), g_events);
    // Blocking here lets the low task run again at 200; it had lost the processor inside its
    // leave, before it could record "low left".
    semTake(g_done, WAIT_FOREVER);
    EXPECT_EQ((std::vector<std::string>{"high in", "low left"}), g_events);
    SysSemDelete(g_hSem);
    semDelete(g_gate);
    semDelete(g_ready);
    semDelete(g_done);
  });
}

RTS_RESULT g_isr[3];
// Runs as a watchdog routine, thus in interrupt context, where the three calls must return an
// error instead of reaching the kernel semaphore.
int InInterrupt(_Vx_usr_arg_t) {
  g_isr[0] = SysSemEnter(g_hSem);
  g_isr[1] = SysSemLeave(g_hSem);
  g_isr[2] = SysSemTry(g_hSem);
  return 0;
}

TEST(SysSem, InterruptContextIsRefused) {
  testcm::InTask([] {
    LoadSysSem();
    g_hSem = SysSemCreate(nullptr);
    for (auto& r : g_isr) r = 77;
    WDOG_ID wd = wdCreate();
    wdStart(wd, 1, reinterpret_cast<FUNCPTR>(InInterrupt), 0);
    // One tick is the delay given to wdStart, so the routine has run when this returns and the
    // results can be read.
    host::vclockAdvance(1);
    for (auto r : g_isr) EXPECT_EQ(ERR_FAILED, r);
    // Nothing was taken: another task still gets it without waiting.
    EXPECT_EQ(ERR_OK, SysSemTry(g_hSem));
    SysSemLeave(g_hSem);
    wdDelete(wd);
    SysSemDelete(g_hSem);
  });
}

TEST(SysSem, ObjectPerInstance) {
  testcm::InTask([] {
    LoadSysSem();
    ISysSem* a = testcm::Get<ISysSem>(CLASSID_CSysSem, ITFID_ISysSem);
    ISysSem* b = testcm::Get<ISysSem>(CLASSID_CSysSem, ITFID_ISysSem);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(a, b);
    // The constructor leaves m_hSem at RTS_INVALID_HANDLE, which SysSemEnter refuses before it
    // asks the kernel.
    EXPECT_EQ(ERR_PARAMETER, a->ISysSemEnter());  // no semaphore yet
    RTS_RESULT r = 77;
    EXPECT_EQ(a, a->ISysSemCreate(&r));
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(ERR_OK, a->ISysSemEnter());
    // A successful try by the owner counts like an enter, hence the two leaves that follow.
    EXPECT_EQ(ERR_OK, a->ISysSemTry());
    EXPECT_EQ(ERR_OK, a->ISysSemLeave());
    EXPECT_EQ(ERR_OK, a->ISysSemLeave());
    EXPECT_EQ(nullptr, a->QueryInterface(a, 0x1234, &r));
    EXPECT_EQ(ERR_NOTIMPLEMENTED, r);
    b->Release(b);
    b->Release(b);

    // The helper the pools and the tracker use: one reference, given back
    // by ISysSemDelete.
    ISysSem* c = SysSemCreateObject(testcm::CreateInstance, &r);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(ERR_OK, r);
    // The helper leaves one reference: QueryInterface adds one and the release of pBase takes one
    // back. AddRef therefore answers 2, and the Release below returns to the single one that
    // ISysSemDelete gives up.
    EXPECT_EQ(2, c->AddRef(c));
    c->Release(c);
    EXPECT_EQ(ERR_OK, c->ISysSemDelete());
    // Without a create function no object is made, so the helper's initial ERR_FAILED is what the
    // caller gets.
    EXPECT_EQ(nullptr, SysSemCreateObject(nullptr, &r));
    EXPECT_EQ(ERR_FAILED, r);
  });
}

// Calls a wrapper by its exported name, as an IEC program would reach it, with R being the record
// type that belongs to that name; the compiler cannot check that the two match.
template <class R>
void Call(const char* pszName, R* p) {
  EXPECT_TRUE(testcm::CallExport(CMPID_SysSem, pszName, p)) << pszName;
}

TEST(SysSem, IecWrappers) {
  testcm::InTask([] {
    LoadSysSem();
    RTS_RESULT r = ERR_FAILED;
    auto offers = testcm::Exports(CMPID_SysSem, &r);
    EXPECT_EQ(ERR_OK, r);
    const char* names[] = {"syssemcreate", "syssemdelete", "syssementer", "syssemleave",
                           "syssemtry"};
    // Checked before the loop, which compares by position: names must list the wrappers in the
    // order of SYSSEM_EXPORTS.
    ASSERT_EQ(std::size(names), offers.size());
    for (size_t i = 0; i < offers.size(); i++) EXPECT_EQ(names[i], offers[i].name);

    static RTS_RESULT s_r;
    s_r = 77;
    syssemcreate_struct c{};
    // The record holds this address in 32 bits, so the variable must lie where such a field can
    // reach it.
    c.pResult.set(&s_r);
    Call("syssemcreate", &c);
    EXPECT_EQ(ERR_OK, s_r);
    ASSERT_NE(0xFFFFFFFFu, c.SysSemCreate);
    syssementer_struct e{c.SysSemCreate, 77};
    Call("syssementer", &e);
    EXPECT_EQ(ERR_OK, e.SysSemEnter);
    syssemtry_struct t{c.SysSemCreate, 77};
    Call("syssemtry", &t);
    EXPECT_EQ(ERR_OK, t.SysSemTry);
    syssemleave_struct l{c.SysSemCreate, 77};
    // Enter and try have each taken the lock once, so it needs two leaves before the delete.
    Call("syssemleave", &l);
    Call("syssemleave", &l);
    EXPECT_EQ(ERR_OK, l.SysSemLeave);
    syssemdelete_struct d{c.SysSemCreate, 77};
    Call("syssemdelete", &d);
    EXPECT_EQ(ERR_OK, d.SysSemDelete);
    // All bits set is the IEC form of the invalid handle; it is turned back into
    // RTS_INVALID_HANDLE and so ends in ERR_PARAMETER.
    syssemtry_struct bad{0xFFFFFFFFu, 77};
    Call("syssemtry", &bad);
    EXPECT_EQ(ERR_PARAMETER, bad.SysSemTry);
  });
}

}  // namespace
