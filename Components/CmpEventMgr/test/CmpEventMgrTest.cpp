// Event manager: create and open rules, wildcard delivery, limits and
// duplicates, callback order and user data, pool growth, stale handles
// after block reuse, re-entrant callbacks, two tasks on one event, and
// the IEC binding with its application clean-up.
#include "CmpEventMgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CmpMemPool.h"
#include "SysCpuHandling.h"
#include "SysExcept.h"
#include "SysMem.h"
#include "SysSem.h"
#include "TestCM.h"
#include "kernelHost.h"
#include "semLib.h"
#include "taskLib.h"

// The application manager's address check: an application is a range.
struct tagAPPLICATION {
  const void* pBegin;
  // One past the last address: the range is half open, so an address equal to pEnd already belongs
  // to something else.
  const void* pEnd;
};
// Has the signature of PF_APP_HAS_ADDRESS. A null argument and an address outside the range give
// different codes, but both are non-zero and so count as "not in this application".
RTS_RESULT AppHasAddress(tagAPPLICATION* pApp, void* pAddress) {
  if (pApp == nullptr || pAddress == nullptr) return ERR_PARAMETER;
  return pAddress >= pApp->pBegin && pAddress < pApp->pEnd ? ERR_OK : ERR_NO_OBJECT;
}

// The application manager's report of a fault in an application's code.
struct IecFault {
  // The address of the code itself, not of the cell that holds it; the fault test compares it with
  // the function.
  void* pCode;
  RTS_UI32 ulException;
  std::string runBy;
};
std::vector<IecFault> g_iecFaults;
// Appends instead of overwriting, so that a test can also check how often a fault was reported.
void AppIecCodeFaulted(void* pCode, RTS_UI32 ulException, const char* pszRunBy) {
  g_iecFaults.push_back({pCode, ulException, pszRunBy});
}

namespace {

// One entry per call of a C callback, in call order. Tests clear it before a post when earlier
// steps may have logged something.
std::vector<std::string> g_log;
// The event that the re-entrant callbacks work on. A callback gets just the event record, which
// holds no handle, so a test must set this before it posts.
RTS_HANDLE g_h;

// Writes name, event id and user data in hex, such as "B:20005:b" for CbB with user data 0xB. The
// user data is read during the call, because the manager sets that field anew for each callback. A
// post without a record gives "B:null".
void Note(const char* who, EventParam* p) {
  std::string s = who;
  if (p != nullptr) {
    char buf[64];
    snprintf(buf, sizeof buf, ":%x:%lx", p->ulEvent, static_cast<unsigned long>(p->pUserData.raw()));
    s += buf;
  } else {
    s += ":null";
  }
  g_log.push_back(s);
}
void CbA(EventParam* p) { Note("A", p); }
void CbB(EventParam* p) { Note("B", p); }
void CbC(EventParam* p) { Note("C", p); }

// The reference methods count nothing and free nothing, so the lifetime of the object is up to the
// test. The tests make their instances static, so an object outlives a registration that is still
// there when the test body ends.
struct ItfCb final : public ICmpEventCallback {
  const char* name;
  explicit ItfCb(const char* n) : name(n) {}
  RTS_I32 AddRef(IBase*) override { return 1; }
  RTS_I32 Release(IBase*) override { return 1; }
  void* QueryInterface(IBase*, ITFID, RTS_RESULT*) override { return this; }
  void IEventCallback(EventParam* p) override { Note(name, p); }
};

class EventMgr : public ::testing::Test {
 protected:
  // The manager is loaded last, after the components it works with, and the system hook runs
  // before the general one. Reset comes first so that nothing loaded by an earlier test remains.
  void SetUp() override {
    g_log.clear();
    testcm::InTask([] {
      testcm::Reset();
      ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, SysCpuHandling__Entry,
                                       CmpEventMgr__Entry}));
      testcm::CallHook(CH_INIT_SYSTEM);
      testcm::CallHook(CH_INIT);
    });
  }
  void TearDown() override {
    testcm::InTask([] { testcm::CallHook(CH_EXIT, 0, 0, true); });
  }
};

// The default of -1 sets no limit that these tests reach, whereas 0 refuses even the first
// registration. The result starts at 99 so that a call which leaves it unwritten fails the check.
RTS_HANDLE Create(RTS_UI32 id, CMPID cmp, RTS_I32 max = -1) {
  RTS_RESULT r = 99;
  RTS_HANDLE h = EventCreate2(id, cmp, max, &r);
  EXPECT_EQ(ERR_OK, r);
  return h;
}

// Kind, version and both pointers stay zero. The id matters most: a post with a record compares it
// with the event's own id and calls nothing when they differ.
EventParam Param(RTS_UI32 id, CMPID cmp) {
  EventParam p{};
  p.ulEvent = id;
  p.ulProvider = cmp;
  return p;
}

TEST_F(EventMgr, CreateTwiceIsRefusedOtherProviderIsASecondEvent) {
  testcm::InTask([] {
    RTS_HANDLE h = Create(0x20001, 500);
    RTS_RESULT r = 0;
    EXPECT_EQ(RTS_INVALID_HANDLE, EventCreate(0x20001, 500, &r));
    EXPECT_EQ(ERR_DUPLICATE, r);
    // Id and provider together form the key, so the same id under provider 501 is a new event with
    // its own handle.
    RTS_HANDLE h2 = Create(0x20001, 501);
    EXPECT_NE(h, h2);
    EXPECT_EQ(h, EventOpen(0x20001, 500, &r));
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(ERR_OK, EventClose(h));
  });
}

TEST_F(EventMgr, OpenOfUnknownEventGives16AfterTheOpenNotification) {
  testcm::InTask([] {
    // This open happens before CbA is registered and so leaves no entry. The single entry checked
    // below therefore comes from the open that fails, which shows that the notification is posted
    // whether or not the event is found.
    RTS_HANDLE hOpen = EventOpen(EVT_EventOpen, CMPID_CmpEventMgr, nullptr);
    ASSERT_EQ(ERR_OK, EventRegisterCallbackFunction(hOpen, CbA, 0));
    RTS_RESULT r = 0;
    EXPECT_EQ(RTS_INVALID_HANDLE, EventOpen(0x20002, 500, &r));
    EXPECT_EQ(ERR_NO_OBJECT, r);
    ASSERT_EQ(1u, g_log.size());
    EXPECT_EQ("A:10003:0", g_log[0]);
  });
}

TEST_F(EventMgr, WildcardReceivesEveryClassOneEventOfEveryProvider) {
  testcm::InTask([] {
    RTS_RESULT r = 99;
    // Class 1, any number. Unlike an ordinary id, a wildcard need not be created first: the open
    // makes the entry, and a second open returns the same handle. Provider 5 does not narrow it,
    // since events of provider 600 are delivered below.
    RTS_HANDLE w = EventOpen(0x0001FFFF, 5, &r);
    ASSERT_EQ(ERR_OK, r);
    EXPECT_EQ(w, EventOpen(0x0001FFFF, 5, nullptr));
    ASSERT_EQ(ERR_OK, EventRegisterCallbackFunction(w, CbA, 0));
    RTS_HANDLE h1 = Create(0x10042, 600);
    RTS_HANDLE h2 = Create(0x20042, 600);
    // Creating an event posts 0x10001, which is itself of class 1 and so can reach the wildcard
    // callback. The log is cleared to leave just the posts under test.
    g_log.clear();
    // The class of 0x10042 is 1 and matches; the class of 0x20042 is 2, so the second post logs
    // nothing.
    EventParam p1 = Param(0x10042, 600), p2 = Param(0x20042, 600);
    EXPECT_EQ(ERR_OK, EventPost(h1, &p1));
    EXPECT_EQ(ERR_OK, EventPost(h2, &p2));
    // Posting the wildcard entry itself: its own pass and the wildcard pass.
    EventParam p3 = Param(0x10007, 7);
    EXPECT_EQ(ERR_OK, EventPost(w, &p3));
    std::vector<std::string> want = {"A:10042:0", "A:10007:0", "A:10007:0"};
    EXPECT_EQ(want, g_log);
    // Without a record nothing is filtered.
    g_log.clear();
    // The event is of class 2, yet the class 1 wildcard is called, because there is no id to
    // compare. It is called once, as h2 has no callbacks of its own.
    EXPECT_EQ(ERR_OK, EventPost(h2, nullptr));
    EXPECT_EQ(std::vector<std::string>{"A:null"}, g_log);
  });
}

TEST_F(EventMgr, LimitsAndDuplicates) {
  testcm::InTask([] {
    RTS_HANDLE h = Create(0x20003, 500, 2);
    static ItfCb a("I");
    EXPECT_EQ(ERR_OK, EventRegisterCallbackFunction2(h, CbA, 0, reinterpret_cast<void*>(1)));
    // The function alone identifies a registration; different user data does not make it a second
    // one.
    EXPECT_EQ(ERR_DUPLICATE, EventRegisterCallbackFunction2(h, CbA, 0, reinterpret_cast<void*>(2)));
    EXPECT_EQ(ERR_OK, EventRegisterCallback(h, &a));
    // Functions and interfaces share one limit: CbA and the interface already fill the two places.
    EXPECT_EQ(ERR_OVERFLOW, EventRegisterCallbackFunction(h, CbB, 0));
    EXPECT_EQ(2, EventRegisteredCallbacks(h, nullptr));
    RTS_HANDLE h0 = Create(0x20004, 500, 0);
    EXPECT_EQ(ERR_OVERFLOW, EventRegisterCallbackFunction(h0, CbA, 0));
    EXPECT_EQ(ERR_NO_OBJECT, EventUnregisterCallbackFunction(h0, CbA));
    EXPECT_EQ(ERR_PARAMETER, EventUnregisterCallbackFunction(nullptr, CbA));
    EXPECT_EQ(ERR_PARAMETER, EventUnregisterCallback(h, nullptr));
    RTS_RESULT r = 0;
    // Readable memory that is no event. An address that can be read must not be enough to pass as
    // a handle.
    static int s_foreign[16];
    EXPECT_EQ(0, EventRegisteredCallbacks(reinterpret_cast<RTS_HANDLE>(s_foreign), &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(ERR_PARAMETER, EventRegisterCallbackFunction(RTS_INVALID_HANDLE, CbA, 0));
    EXPECT_EQ(ERR_PARAMETER, EventDelete(reinterpret_cast<RTS_HANDLE>(s_foreign)));
  });
}

TEST_F(EventMgr, CallbacksRunNewestFirstWithTheirOwnUserData) {
  testcm::InTask([] {
    RTS_HANDLE h = Create(0x20005, 500);
    static ItfCb i("I");
    ASSERT_EQ(ERR_OK, EventRegisterCallbackFunction2(h, CbA, 0, reinterpret_cast<void*>(0xA)));
    ASSERT_EQ(ERR_OK, EventRegisterCallback2(h, &i, reinterpret_cast<void*>(0x1)));
    ASSERT_EQ(ERR_OK, EventRegisterCallbackFunction2(h, CbB, 0, reinterpret_cast<void*>(0xB)));
    RTS_UI32 data = 0;
    // The caller gives no event id here, so the 20005 in the log shows that the manager fills the
    // record from the event itself.
    ASSERT_EQ(ERR_OK, EventPost2(h, 1, 1, &data));
    std::vector<std::string> want = {"B:20005:b", "I:20005:1", "A:20005:a"};
    EXPECT_EQ(want, g_log);
    // A record for another event calls none of them.
    g_log.clear();
    EventParam other = Param(0x20006, 500);
    EXPECT_EQ(ERR_OK, EventPost(h, &other));
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(ERR_OK, EventUnregisterCallback(h, &i));
    // Without a record the id filter does not apply, so both remaining functions run. The log was
    // empty before, hence the two entries.
    EXPECT_EQ(ERR_OK, EventPostByEvent(0x20005, 500, nullptr));
    EXPECT_EQ(2u, g_log.size());
    EXPECT_EQ(ERR_NO_OBJECT, EventPostByEvent(0x20005, 501, nullptr));
  });
}

TEST_F(EventMgr, PoolsGrowPastFiftyEventsAndTenRegistrations) {
  testcm::InTask([] {
    std::vector<RTS_HANDLE> hs;
    // Sixty events go past the fifty of the test's name, so later ones need a grown pool. Handles
    // given out before the growth must stay valid, which the post and the deletions below check.
    for (RTS_UI32 i = 0; i < 60; i++) hs.push_back(Create(0x30000 + i, 700));
    PF_EVENTCALLBACK fns[3] = {CbA, CbB, CbC};
    // Three functions on each of the first five events: i = 12, 13 and 14 put CbA, CbB and CbC on
    // hs[4], whose id is 0x30004. Fifteen registrations go past ten.
    for (int i = 0; i < 15; i++) ASSERT_EQ(ERR_OK, EventRegisterCallbackFunction(hs[i / 3], fns[i % 3], 0)) << i;
    EventParam p = Param(0x30004, 700);
    EXPECT_EQ(ERR_OK, EventPost(hs[4], &p));
    EXPECT_EQ(3u, g_log.size());
    // The first five events still hold three callbacks each; an event may be deleted without
    // unregistering them first.
    for (RTS_HANDLE h : hs) EXPECT_EQ(ERR_OK, EventDelete(h));
  });
}

TEST_F(EventMgr, StaleHandleOfAReusedBlockCallsNothing) {
  testcm::InTask([] {
    RTS_HANDLE hOld = Create(0x20007, 500);
    ASSERT_EQ(ERR_OK, EventDelete(hOld));
    EXPECT_EQ(ERR_PARAMETER, EventPost(hOld, nullptr));
    EXPECT_EQ(ERR_PARAMETER, EventDelete(hOld));
    // The next event gets the same block.
    RTS_HANDLE hNew = Create(0x20008, 500);
    ASSERT_EQ(ERR_OK, EventRegisterCallbackFunction(hNew, CbA, 0));
    // The low half of a handle is the block's address, so equal low halves prove the reuse. What
    // tells the two handles apart must then be in the high half.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(hOld) & 0xFFFFFFFFu, reinterpret_cast<uintptr_t>(hNew) & 0xFFFFFFFFu);
    // A null record passes the id filter. If the old handle were taken for the new event, CbA
    // would run and the log would show it.
    EXPECT_EQ(ERR_PARAMETER, EventPost(hOld, nullptr));
    EXPECT_EQ(ERR_PARAMETER, EventPost2(hOld, 1, 1, nullptr));
    EXPECT_EQ(ERR_PARAMETER, EventRegisterCallbackFunction(hOld, CbB, 0));
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(ERR_OK, EventPost(hNew, nullptr));
    EXPECT_EQ(1u, g_log.size());
  });
}

// Removes its own registration while the post is standing on it, so the walk must still find its
// way to the next callback.
void CbSelfRemoving(EventParam* p) {
  Note("S", p);
  EXPECT_EQ(ERR_OK, EventUnregisterCallbackFunction(g_h, CbSelfRemoving));
  // Added during the post: ahead of the walk, not called now.
  EXPECT_EQ(ERR_OK, EventRegisterCallbackFunction(g_h, CbC, 0));
}
// Takes away the event and its whole list under the running post, which must then end without
// calling the older callbacks.
void CbDeletingItsEvent(EventParam* p) {
  Note("D", p);
  EXPECT_EQ(ERR_OK, EventDelete(g_h));
}
void CbRemovingNext(EventParam* p) {
  Note("R", p);
  // The result is not checked: in the second post CbA is already gone and there is nothing to
  // remove.
  EventUnregisterCallbackFunction(g_h, CbA);
}

TEST_F(EventMgr, CallbacksMayChangeTheirOwnEventWhileItIsPosted) {
  testcm::InTask([] {
    g_h = Create(0x20009, 500);
    ASSERT_EQ(ERR_OK, EventRegisterCallbackFunction(g_h, CbA, 0));
    ASSERT_EQ(ERR_OK, EventRegisterCallbackFunction(g_h, CbRemovingNext, 0));
    ASSERT_EQ(ERR_OK, EventRegisterCallbackFunction(g_h, CbSelfRemoving, 0));
    // The list starts as S, R, A. S removes itself and puts C at the head, giving C, R, A; the
    // walk goes on to R, which removes A before its turn. That leaves C and R, the two
    // registrations counted below.
    ASSERT_EQ(ERR_OK, EventPost(g_h, nullptr));
    std::vector<std::string> want = {"S:null", "R:null"};
    EXPECT_EQ(want, g_log);
    EXPECT_EQ(2, EventRegisteredCallbacks(g_h, nullptr));
    g_log.clear();
    ASSERT_EQ(ERR_OK, EventPost(g_h, nullptr));
    want = {"C:null", "R:null"};
    EXPECT_EQ(want, g_log);

    // The newest registration runs first, so the event is deleted while C and R are still waiting;
    // neither may appear in the log.
    ASSERT_EQ(ERR_OK, EventRegisterCallbackFunction(g_h, CbDeletingItsEvent, 0));
    g_log.clear();
    ASSERT_EQ(ERR_OK, EventPost(g_h, nullptr));
    EXPECT_EQ(std::vector<std::string>{"D:null"}, g_log);
    EXPECT_EQ(ERR_PARAMETER, EventPost(g_h, nullptr));
    // The blocks came back: the next event starts clean.
    RTS_HANDLE h = Create(0x20009, 500);
    EXPECT_EQ(0, EventRegisteredCallbacks(h, nullptr));
  });
}

SEM_ID g_inCallback;
// Counts the helper tasks that ran to their end; the waiting loops stop at two.
int g_iDone;
void CbSlow(EventParam*) {
  // Let the other task run while this post is in its callback, then
  // register on the same event from inside the post.
  semGive(g_inCallback);
  // Blocks the posting task in the middle of its callback, so that the other task can register
  // while the post is under way.
  taskDelay(2);
  EXPECT_EQ(ERR_OK, EventRegisterCallbackFunction(g_h, CbC, 0));
}
int Poster(_Vx_usr_arg_t) {
  EventPost(g_h, nullptr);
  g_iDone++;
  return 0;
}
int Registrar(_Vx_usr_arg_t) {
  // Waits for the callback to start, which puts the registration inside the post and not before
  // it.
  semTake(g_inCallback, WAIT_FOREVER);
  EXPECT_EQ(ERR_OK, EventRegisterCallbackFunction(g_h, CbB, 0));
  g_iDone++;
  return 0;
}

TEST_F(EventMgr, RegistrationFromAnotherTaskDuringAPostDoesNotDeadlock) {
  testcm::InTask([] {
    g_h = Create(0x2000A, 500);
    ASSERT_EQ(ERR_OK, EventRegisterCallbackFunction(g_h, CbSlow, 0));
    g_inCallback = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    g_iDone = 0;
    // A lower number is a higher priority in VxWorks: the registering task reaches its wait before
    // the poster runs, and takes over as soon as the callback gives the semaphore.
    taskSpawn("tReg", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(Registrar));
    taskSpawn("tPost", 110, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(Poster));
    // The bound turns a deadlock into a failed count after 20 ticks instead of a test that hangs.
    for (int i = 0; i < 20 && g_iDone < 2; i++) host::vclockAdvance(1);
    EXPECT_EQ(2, g_iDone);
    // CbSlow itself, CbB from the other task and CbC from inside the callback.
    EXPECT_EQ(3, EventRegisteredCallbacks(g_h, nullptr));
    semDelete(g_inCallback);
  });
}

// A callback holds none of the manager's locks: it may wait for another
// task that uses the manager on the same event meanwhile.
SEM_ID g_other, g_otherDone;
int g_iWaitResult;
void CbWaitsForAnotherTask(EventParam*) {
  semGive(g_other);
  // The time-out of 200 ticks lets the post end even if the other task is stuck on a lock; the
  // semTake result then tells the two cases apart.
  g_iWaitResult = semTake(g_otherDone, 200);
}
// Calls the manager on the posted event and also creates, posts and deletes a second one, so that
// a lock held around the callback would stop it at one of these steps.
int OtherTask(_Vx_usr_arg_t) {
  semTake(g_other, WAIT_FOREVER);
  EXPECT_EQ(ERR_OK, EventRegisterCallbackFunction(g_h, CbB, 0));
  EXPECT_EQ(2, EventRegisteredCallbacks(g_h, nullptr));
  RTS_HANDLE h = EventCreate(0x20012, 500, nullptr);
  EXPECT_EQ(ERR_OK, EventPost(h, nullptr));
  EXPECT_EQ(ERR_OK, EventDelete(h));
  semGive(g_otherDone);
  g_iDone++;
  return 0;
}

TEST_F(EventMgr, CallbackMayWaitForAnotherTaskThatCallsTheManager) {
  testcm::InTask([] {
    g_h = Create(0x2000F, 500);
    ASSERT_EQ(ERR_OK, EventRegisterCallbackFunction(g_h, CbWaitsForAnotherTask, 0));
    g_other = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    g_otherDone = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    g_iDone = 0;
    // Neither OK nor ERROR, so a callback that never ran is noticed too.
    g_iWaitResult = -2;
    taskSpawn("tOther", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(OtherTask));
    taskSpawn("tWaitPost", 110, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(Poster));
    // Must allow more ticks than the 200 of the callback's wait; otherwise the loop could end
    // before the time-out and leave tasks using semaphores that are deleted below.
    for (int i = 0; i < 400 && g_iDone < 2; i++) host::vclockAdvance(1);
    EXPECT_EQ(OK, g_iWaitResult);  // not the time-out of a deadlock
    EXPECT_EQ(2, g_iDone);
    EXPECT_EQ(2, EventRegisteredCallbacks(g_h, nullptr));
    semDelete(g_other);
    semDelete(g_otherDone);
  });
}

TEST_F(EventMgr, OwnEventsReportCreateDeleteAndCommCycle) {
  testcm::InTask([] {
    for (RTS_UI32 id : {EVT_EventCreate, EVT_EventDelete, EVT_EventCommCycle}) {
      RTS_HANDLE h = EventOpen(id, CMPID_CmpEventMgr, nullptr);
      ASSERT_NE(RTS_INVALID_HANDLE, h);
      // The same function is registered on three events; this is no duplicate, since duplicates
      // are looked for within one event.
      ASSERT_EQ(ERR_OK, EventRegisterCallbackFunction(h, CbA, 0));
    }
    RTS_HANDLE h = Create(0x2000B, 500);
    EXPECT_EQ(ERR_OK, EventDelete(h));
    testcm::CallHook(CH_COMM_CYCLE);
    std::vector<std::string> want = {"A:10001:0", "A:10002:0", "A:10005:0"};
    EXPECT_EQ(want, g_log);
  });
}

// IEC side: a function block instance with an interface word at offset 4.
struct FbInstance {
  // Keeps the interface word away from offset 0, so that the address of the word and that of the
  // instance differ.
  RTS_UI32 header;
  Ptr32<RTS_UI32> itf;  // points to the interface table
  RTS_UI32 seen;
};
FbInstance g_fb1, g_fb2;
// Entry 0 is the offset of the interface word in the instance, entry 1 the address of the method's
// cell.
RTS_UI32 g_table1[2], g_table2[2];
RTS_UI32 g_cells[4];  // the "application code": cells of methods and functions
RTS_UI32 g_ulInstance, g_ulParam, g_ulUser;
int g_iIecCalls;

// A method gets the instance in word 0 and the event record in word 1. The record's address
// arrives as 32 bits, so the record must lie in the low 4 GB to be read here.
void FbMethod(void* pBlock) {
  const RTS_UI32* b = static_cast<const RTS_UI32*>(pBlock);
  g_ulInstance = b[0];
  g_ulParam = b[1];
  const EventParam* p = reinterpret_cast<const EventParam*>(static_cast<uintptr_t>(b[1]));
  g_ulUser = p->pUserData.raw();
  g_iIecCalls++;
}
// A function has no instance, so the record is already in word 0. Adding 100 instead of 1 lets one
// counter show which kind of callback ran.
void IecFunction(void* pBlock) {
  const RTS_UI32* b = static_cast<const RTS_UI32*>(pBlock);
  g_ulParam = b[0];
  g_iIecCalls += 100;
}

// Drops the high half, so the value leads back to the object just for addresses below 4 GB.
RTS_UI32 Low(const void* p) { return static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(p)); }
// The block an event handle points at (its low half).
const void* AddrOfHandle(RTS_HANDLE h) {
  return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(h) & 0xFFFFFFFFu);
}

void SetUpFb(FbInstance* fb, RTS_UI32* table, RTS_UI32* cell) {
  *cell = Low(reinterpret_cast<void*>(&FbMethod));
  // The offset leads from the interface reference back to the instance: the reference is the
  // address of itf, and 4 less is the address of the block. The code is reached through itf, the
  // table, the cell and then the function.
  table[0] = 4;
  table[1] = Low(cell);
  fb->itf.set(table);
}

template <class R>
void CallExport(const char* name, R* rec) {
  EXPECT_TRUE(testcm::CallExport(CMPID_CmpEventMgr, name, rec)) << name;
}

// The handle IEC code holds for an event, as eventopen gives it.
RTS_UI32 Iec(RTS_UI32 ulEventId, CMPID CmpId) {
  static RTS_RESULT s_r;
  eventopen_struct rec{};
  rec.ulEventId = ulEventId;
  rec.CmpIdProvider = CmpId;
  rec.pResult.set(&s_r);
  CallExport("eventopen", &rec);
  EXPECT_EQ(ERR_OK, s_r);
  // A value of its own, not the native handle cut to 32 bits: the manager refuses the low half of
  // a native handle.
  return rec.EventCreate;
}

TEST_F(EventMgr, FunctionBlockReceivesInstanceEventParamAndUserData) {
  testcm::InTask([] {
    RTS_HANDLE h = Create(0x2000C, 500);
    SetUpFb(&g_fb1, g_table1, &g_cells[0]);
    static RTS_RESULT s_r;
    eventregistercallback2_struct rec{};
    rec.hEvent = Iec(0x2000C, 500);
    rec.pItfRef.set(&g_fb1.itf);
    // An arbitrary number, not an address: user data is passed through and never followed.
    rec.pUserData.setRaw(0x5555);
    rec.pResult.set(&s_r);
    CallExport("eventregistercallback2", &rec);
    ASSERT_EQ(ERR_OK, s_r);
    ASSERT_TRUE(rec.pICallback);
    // The same instance is accepted twice, unlike a C function. Each registration gets its own
    // callback interface and keeps its own user data.
    eventregistercallback2_struct rec2 = rec;
    rec2.pUserData.setRaw(0x6666);
    CallExport("eventregistercallback2", &rec2);
    ASSERT_EQ(ERR_OK, s_r);
    EXPECT_NE(rec.pICallback.raw(), rec2.pICallback.raw());
    EXPECT_EQ(2, EventRegisteredCallbacks(h, nullptr));

    static EventParam s_p;
    s_p = Param(0x2000C, 500);
    eventpost_struct post{};
    post.hEvent = rec.hEvent;
    post.pEventParam.set(&s_p);
    g_iIecCalls = 0;
    CallExport("eventpost", &post);
    EXPECT_EQ(ERR_OK, post.Result);
    EXPECT_EQ(2, g_iIecCalls);
    EXPECT_EQ(Low(&g_fb1), g_ulInstance);
    EXPECT_EQ(Low(&s_p), g_ulParam);
    EXPECT_EQ(0x5555u, g_ulUser);  // the older registration runs last

    eventunregistercallback_struct un{};
    un.hEvent = rec.hEvent;
    // The interface returned at registration selects which of the two is removed; the block
    // instance could not tell them apart.
    un.pICallback = rec.pICallback;
    CallExport("eventunregistercallback", &un);
    EXPECT_EQ(ERR_OK, un.Result);
    g_iIecCalls = 0;
    CallExport("eventpost", &post);
    EXPECT_EQ(1, g_iIecCalls);
    EXPECT_EQ(0x6666u, g_ulUser);
  });
}

// An IEC handle names one event: after its deletion, also when the next
// event takes its block, and for a value that never named an event, IEC
// calls answer 2 and reach no callback.
TEST_F(EventMgr, IecHandleNamesOnlyItsOwnLiveEvent) {
  testcm::InTask([] {
    RTS_HANDLE hOld = Create(0x20010, 500);
    const RTS_UI32 ulOld = Iec(0x20010, 500);
    EXPECT_NE(0xFFFFFFFFu, ulOld);
    ASSERT_EQ(ERR_OK, EventDelete(hOld));
    RTS_HANDLE hNew = Create(0x20011, 500);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(hOld) & 0xFFFFFFFFu, reinterpret_cast<uintptr_t>(hNew) & 0xFFFFFFFFu);
    ASSERT_EQ(ERR_OK, EventRegisterCallbackFunction(hNew, CbA, 0));
    const RTS_UI32 ulNew = Iec(0x20011, 500);
    EXPECT_NE(ulOld, ulNew);
    // A block of readable zeros: no event, and no address to be followed.
    static RTS_UI32 s_zeros[32];
    const RTS_UI32 ulZeros = Low(s_zeros);
    // In order: the deleted event, the zeroed block, the bare block address of a live event, zero
    // and the invalid handle value. None may reach CbA.
    for (RTS_UI32 ul : {ulOld, ulZeros, Low(AddrOfHandle(hNew)), 0u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(ul);
      eventpost_struct post{};
      post.hEvent = ul;
      CallExport("eventpost", &post);
      EXPECT_EQ(ERR_PARAMETER, post.Result);
      eventregisteredcallbacks_struct count{};
      count.hEvent = ul;
      CallExport("eventregisteredcallbacks", &count);
      EXPECT_EQ(ERR_PARAMETER, count.Result);
      eventdelete_struct del{};
      del.hEvent = ul;
      CallExport("eventdelete", &del);
      EXPECT_EQ(ERR_PARAMETER, del.Result);
    }
    EXPECT_TRUE(g_log.empty());
    eventpost_struct post{};
    post.hEvent = ulNew;
    CallExport("eventpost", &post);
    EXPECT_EQ(ERR_OK, post.Result);
    EXPECT_EQ(std::vector<std::string>{"A:null"}, g_log);
  });
}

TEST_F(EventMgr, IecRegistrationsNeedCpuHandling) {
  testcm::InTask([] {
    // Drops what SetUp loaded, so that the manager starts here without SysCpuHandling.
    testcm::Reset();
    ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, CmpEventMgr__Entry}));
    testcm::CallHook(CH_INIT_SYSTEM);
    testcm::CallHook(CH_INIT);
    RTS_HANDLE h = Create(0x2000D, 500);
    g_cells[1] = Low(reinterpret_cast<void*>(&IecFunction));
    eventregistercallbackfunction_struct rec{};
    rec.hEvent = Iec(0x2000D, 500);
    rec.pfCell.set(&g_cells[1]);
    CallExport("eventregistercallbackfunction", &rec);
    EXPECT_EQ(ERR_NOT_SUPPORTED, rec.Result);
    // A refused registration must leave no entry behind.
    EXPECT_EQ(0, EventRegisteredCallbacks(h, nullptr));
  });
}

TEST_F(EventMgr, PrepareDownloadRemovesOnlyThatApplicationsIecRegistrations) {
  testcm::InTask([] {
    // The application manager's events exist before CH_INIT3.
    RTS_HANDLE hDl = Create(EVT_PrepareDownload, CMPID_CmpApp);
    // From this hook on the manager listens to the application manager's events. An event created
    // later would not have been there to register on.
    testcm::CallHook(CH_INIT3);
    static tagAPPLICATION s_app = {&g_cells[0], &g_cells[2]};  // cells 0 and 1
    RTS_HANDLE h = Create(0x2000E, 500);
    RTS_HANDLE w = EventOpen(0x0002FFFF, 0xFFFFFFFFu, nullptr);
    SetUpFb(&g_fb1, g_table1, &g_cells[0]);
    // Cell 2 is the end of the range and so outside it. The check goes by the code's cell, not by
    // the block instance, which lies outside the range for both blocks.
    SetUpFb(&g_fb2, g_table2, &g_cells[2]);  // another application
    g_cells[1] = Low(reinterpret_cast<void*>(&IecFunction));
    static RTS_RESULT s_r;
    const RTS_UI32 ulIecH = Iec(0x2000E, 500), ulIecW = Iec(0x0002FFFF, 0xFFFFFFFFu);
    for (RTS_HANDLE x : {h, w}) {
      eventregistercallback_struct fb{};
      fb.hEvent = x == h ? ulIecH : ulIecW;
      fb.pItfRef.set(&g_fb1.itf);
      fb.pResult.set(&s_r);
      CallExport("eventregistercallback", &fb);
      ASSERT_EQ(ERR_OK, s_r);
      fb.pItfRef.set(&g_fb2.itf);
      CallExport("eventregistercallback", &fb);
      ASSERT_EQ(ERR_OK, s_r);
      eventregistercallbackfunction2_struct fn{};
      fn.hEvent = fb.hEvent;
      fn.pfCell.set(&g_cells[1]);
      CallExport("eventregistercallbackfunction2", &fn);
      ASSERT_EQ(ERR_OK, fn.Result);
      ASSERT_EQ(ERR_OK, EventRegisterCallbackFunction(x, CbA, 0));
    }
    // Two function blocks, the IEC function and CbA.
    EXPECT_EQ(4, EventRegisteredCallbacks(h, nullptr));
    Ptr32<tagAPPLICATION> rec;
    // The event's data is a record with a 32-bit pointer to the application, so the address of
    // this pointer is posted, not that of the application.
    rec.set(&s_app);
    EXPECT_EQ(ERR_OK, EventPost2(hDl, 1, 0, &rec));  // version 0: nothing
    EXPECT_EQ(4, EventRegisteredCallbacks(h, nullptr));
    EXPECT_EQ(ERR_OK, EventPost2(hDl, 1, 1, &rec));
    EXPECT_EQ(2, EventRegisteredCallbacks(h, nullptr));
    // The clean-up must also go through the wildcard entries, or their callbacks would still lead
    // into replaced code.
    EXPECT_EQ(2, EventRegisteredCallbacks(w, nullptr));
    // What is left: the other application's block and the C function.
    g_log.clear();
    g_iIecCalls = 0;
    EventParam p = Param(0x2000E, 500);
    EXPECT_EQ(ERR_OK, EventPost(h, &p));
    // An IEC function left behind would add 100 to the count.
    EXPECT_EQ(2, g_iIecCalls);  // own list and wildcard
    EXPECT_EQ(Low(&g_fb2), g_ulInstance);
    EXPECT_EQ(2u, g_log.size());
    testcm::CallHook(CH_EXIT3);
  });
}

// The target and the pointer are both volatile, so the compiler must load the address and carry
// out the store. Address 16 is expected to be unmapped, which makes the store fault.
volatile RTS_UI32* volatile g_pUnmapped = reinterpret_cast<volatile RTS_UI32*>(static_cast<uintptr_t>(16));
void IecFaulting(void*) {
  // Counted before the fault, since nothing after the store runs.
  g_iIecCalls += 1000;
  *g_pUnmapped = 1;
}

// An application's callback that faults ends its own call: the post goes
// on to the other callbacks and returns, the posting task runs on, the
// application manager hears of the fault, and the callback is not called
// again.
TEST_F(EventMgr, AFaultingIecCallbackEndsOnlyItsCall) {
  bool bEnded = false;
  testcm::InTask([&] {
    RTS_HANDLE h = Create(0x2000F, 500);
    ASSERT_EQ(ERR_OK, EventRegisterCallbackFunction(h, CbA, 0));
    g_cells[3] = Low(reinterpret_cast<void*>(&IecFaulting));
    eventregistercallbackfunction_struct rec{};
    rec.hEvent = Iec(0x2000F, 500);
    rec.pfCell.set(&g_cells[3]);
    CallExport("eventregistercallbackfunction", &rec);
    ASSERT_EQ(ERR_OK, rec.Result);
    // Newest first gives CbB, the faulting function, CbA. CbA in the log therefore shows that the
    // post went on after the fault.
    ASSERT_EQ(ERR_OK, EventRegisterCallbackFunction(h, CbB, 0));
    g_iecFaults.clear();
    g_iIecCalls = 0;
    EventParam p = Param(0x2000F, 500);
    EXPECT_EQ(3, EventRegisteredCallbacks(h, nullptr));
    for (int i = 1; i <= 2; i++) {
      g_log.clear();
      EXPECT_EQ(ERR_OK, EventPost(h, &p));
      // The counter is not reset between the rounds: a second call would make it 2000.
      EXPECT_EQ(1000, g_iIecCalls) << "the faulted callback is not called again";
      EXPECT_EQ((std::vector<std::string>{"B:2000f:0", "A:2000f:0"}), g_log) << "both C callbacks ran";
      EXPECT_EQ(2, EventRegisteredCallbacks(h, nullptr));
    }
    // Two posts, one report: the second post no longer finds the callback.
    ASSERT_EQ(1u, g_iecFaults.size());
    EXPECT_EQ(reinterpret_cast<void*>(&IecFaulting), g_iecFaults[0].pCode);
    EXPECT_EQ(static_cast<RTS_UI32>(RTSEXCPT_ACCESS_VIOLATION), g_iecFaults[0].ulException);
    EXPECT_EQ("by the event manager", g_iecFaults[0].runBy);
    // Reached only if the posting task survives the fault and no ASSERT has left the lambda early.
    bEnded = true;
  });
  EXPECT_TRUE(bEnded) << "the posting task ran on";
}

TEST_F(EventMgr, ExportsInRegistrationOrder) {
  testcm::InTask([] {
    auto offers = testcm::Exports(CMPID_CmpEventMgr);
    ASSERT_EQ(16u, offers.size());
    // The offers follow the order of CMPEVENTMGR_EXPORTS, which starts with eventpostbyevent and
    // ends with eventcreate.
    EXPECT_EQ("eventpostbyevent", offers.front().name);
    EXPECT_EQ("eventcreate", offers.back().name);
    EXPECT_EQ(1, offers.front().ext);
    ICmpEventMgr* p = testcm::Get<ICmpEventMgr>(CLASSID_CCmpEventMgr, ITFID_ICmpEventMgr);
    ASSERT_NE(nullptr, p);
    // The event number is the low half of 0x56781234 and the class is the high half.
    EXPECT_EQ(0x1234, p->IEventGetEvent(0x56781234));
    EXPECT_EQ(0x5678, p->IEventGetClass(0x56781234));
  });
}

}  // namespace
