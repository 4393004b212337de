// Events: named events shared by name, one pending signal at most, waits
// timed in system ticks, signals from interrupt level, the object form and
// the IEC functions.
#include "SysEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestCM.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"
#include "wdLib.h"

namespace {

// Loads the component and gives it the named-object table.
void Load() {
  testcm::Reset();
  ASSERT_EQ(ERR_OK, testcm::Load({SysEvent__Entry}));
  testcm::CallHook(CH_INIT_SYSTEM);
  sysClkRateSet(4000);
}

void Unload() { testcm::CallHook(CH_EXIT_SYSTEM); }

struct Waiter {
  RTS_HANDLE hEvent;
  RTS_I32 iTimeout;
  RTS_RESULT result = 99;
  ULONG ticks = 0;
  bool done = false;
};

int WaitBody(_Vx_usr_arg_t a) {
  Waiter* w = reinterpret_cast<Waiter*>(a);
  ULONG t0 = tickGet();
  w->result = SysEventWait(w->hEvent, w->iTimeout);
  w->ticks = tickGet() - t0;
  w->done = true;
  return 0;
}

// A waiter more urgent than the test task: it is waiting when this returns.
void StartWaiter(Waiter* w) {
  taskSpawn("tWaiter", 50, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(WaitBody),
            reinterpret_cast<_Vx_usr_arg_t>(w));
}

TEST(SysEvent, CreatingByOneNameTwiceGivesOneEventThatDeleteLeaves) {
  testcm::InTask([] {
    Load();
    RTS_RESULT r = 77;
    RTS_HANDLE h1 = SysEventCreate("PlcTick", &r);
    ASSERT_EQ(ERR_OK, r);
    ASSERT_NE(RTS_INVALID_HANDLE, h1);
    RTS_HANDLE h2 = SysEventCreate("PlcTick", &r);
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(h1, h2);
    EXPECT_NE(h1, SysEventCreate("plctick", nullptr));

    EXPECT_EQ(ERR_OK, SysEventDelete(h1));
    EXPECT_EQ(h1, SysEventCreate("PlcTick", nullptr));
    // The semaphore is still there: it can be signalled and waited for.
    EXPECT_EQ(ERR_OK, SysEventSet(h1));
    EXPECT_EQ(ERR_OK, SysEventWait(h1, 0));
    Unload();
  });
}

TEST(SysEvent, UnnamedEventsAreNewEachTimeAndDeleted) {
  testcm::InTask([] {
    Load();
    RTS_HANDLE h1 = SysEventCreate(nullptr, nullptr);
    RTS_HANDLE h2 = SysEventCreate(nullptr, nullptr);
    ASSERT_NE(RTS_INVALID_HANDLE, h1);
    ASSERT_NE(RTS_INVALID_HANDLE, h2);
    EXPECT_NE(h1, h2);
    EXPECT_EQ(ERR_OK, SysEventDelete(h1));
    EXPECT_EQ(ERR_FAILED, SysEventSet(h1));  // gone
    EXPECT_EQ(ERR_OK, SysEventDelete(h2));
    Unload();
  });
}

TEST(SysEvent, HoldsOneSignalAtMost) {
  testcm::InTask([] {
    Load();
    RTS_HANDLE h = SysEventCreate(nullptr, nullptr);
    EXPECT_EQ(ERR_OK, SysEventSet(h));
    EXPECT_EQ(ERR_OK, SysEventSet(h));
    EXPECT_EQ(ERR_OK, SysEventWait(h, 0));
    EXPECT_EQ(ERR_TIMEOUT, SysEventWait(h, 0));
    SysEventDelete(h);
    Unload();
  });
}

TEST(SysEvent, InvalidHandleIsRefusedAndTouchesNothing) {
  testcm::InTask([] {
    Load();
    EXPECT_EQ(ERR_PARAMETER, SysEventDelete(RTS_INVALID_HANDLE));
    EXPECT_EQ(ERR_PARAMETER, SysEventSet(RTS_INVALID_HANDLE));
    EXPECT_EQ(ERR_PARAMETER, SysEventWait(RTS_INVALID_HANDLE, 0));
    EXPECT_EQ(ERR_PARAMETER, SysEventSet(nullptr));
    Unload();
  });
}

TEST(SysEvent, TimedWaitLastsTheConvertedTicks) {
  testcm::InTask([] {
    Load();
    Waiter w;
    w.hEvent = SysEventCreate(nullptr, nullptr);
    w.iTimeout = 100;  // 400 ticks at 4000 Hz
    StartWaiter(&w);
    host::vclockAdvance(399);
    EXPECT_FALSE(w.done);
    host::vclockAdvance(1);
    ASSERT_TRUE(w.done);
    EXPECT_EQ(ERR_TIMEOUT, w.result);
    EXPECT_EQ(400u, w.ticks);
    SysEventDelete(w.hEvent);
    Unload();
  });
}

TEST(SysEvent, WaitWithoutLimitEndsOnlyWithTheSignal) {
  testcm::InTask([] {
    Load();
    Waiter w;
    w.hEvent = SysEventCreate(nullptr, nullptr);
    w.iTimeout = -1;
    StartWaiter(&w);
    host::vclockAdvance(100000);
    EXPECT_FALSE(w.done);
    EXPECT_EQ(ERR_OK, SysEventSet(w.hEvent));
    ASSERT_TRUE(w.done);
    EXPECT_EQ(ERR_OK, w.result);
    SysEventDelete(w.hEvent);
    Unload();
  });
}

TEST(SysEvent, AWaitOnAnEventDeletedMeanwhileIsATimeout) {
  testcm::InTask([] {
    Load();
    Waiter w;
    w.hEvent = SysEventCreate(nullptr, nullptr);
    w.iTimeout = -1;
    StartWaiter(&w);
    EXPECT_EQ(ERR_OK, SysEventDelete(w.hEvent));
    host::vclockAdvance(1);
    ASSERT_TRUE(w.done);
    EXPECT_EQ(ERR_TIMEOUT, w.result);
    Unload();
  });
}

int SetFromInterrupt(_Vx_usr_arg_t a) {
  SysEventSet(reinterpret_cast<RTS_HANDLE>(a));
  return 0;
}

TEST(SysEvent, SetFromInterruptLevelWakesTheWaiter) {
  testcm::InTask([] {
    Load();
    Waiter w;
    w.hEvent = SysEventCreate(nullptr, nullptr);
    w.iTimeout = -1;
    StartWaiter(&w);
    WDOG_ID wd = wdCreate();
    wdStart(wd, 3, reinterpret_cast<FUNCPTR>(SetFromInterrupt),
            reinterpret_cast<_Vx_usr_arg_t>(w.hEvent));
    host::vclockAdvance(3);
    ASSERT_TRUE(w.done);
    EXPECT_EQ(ERR_OK, w.result);
    EXPECT_EQ(3u, w.ticks);
    wdDelete(wd);
    SysEventDelete(w.hEvent);
    Unload();
  });
}

TEST(SysEvent, ObjectFormCarriesItsOwnEvent) {
  testcm::InTask([] {
    Load();
    ISysEvent* p1 = testcm::Get<ISysEvent>(CLASSID_CSysEvent, ITFID_ISysEvent);
    ISysEvent* p2 = testcm::Get<ISysEvent>(CLASSID_CSysEvent, ITFID_ISysEvent);
    ASSERT_NE(nullptr, p1);
    ASSERT_NE(p1, p2);
    RTS_RESULT r = 77;
    EXPECT_EQ(p1, p1->ISysEventCreate(nullptr, &r));
    EXPECT_EQ(ERR_OK, r);
    p2->ISysEventCreate(nullptr, nullptr);
    EXPECT_EQ(ERR_OK, p1->ISysEventSet());
    EXPECT_EQ(ERR_TIMEOUT, p2->ISysEventWait(0));
    EXPECT_EQ(ERR_OK, p1->ISysEventWait(0));
    RTS_RESULT q = 77;
    EXPECT_EQ(nullptr, p1->QueryInterface(p1, 4711, &q));
    EXPECT_EQ(ERR_NOTIMPLEMENTED, q);
    EXPECT_EQ(ERR_OK, p1->ISysEventDelete());
    EXPECT_EQ(ERR_OK, p2->ISysEventDelete());
    Unload();
  });
}

TEST(SysEvent, IecFunctionsAreOfferedInOrderAndWork) {
  testcm::InTask([] {
    Load();
    RTS_RESULT r = 77;
    std::vector<testcm::Offer> offers = testcm::Exports(CMPID_SysEvent, &r);
    ASSERT_EQ(ERR_OK, r);
    std::vector<std::string> names;
    for (const auto& o : offers) {
      names.push_back(o.name);
      EXPECT_EQ(0u, o.sig);
    }
    EXPECT_EQ((std::vector<std::string>{"syseventwait", "syseventset", "syseventdelete",
                                        "syseventcreate"}),
              names);

    RTS_RESULT created = 77;
    syseventcreate_struct c = {};
    c.pszName.set(const_cast<char*>("IecEvent"));
    c.pResult.set(&created);
    reinterpret_cast<void (*)(syseventcreate_struct*)>(offers[3].fn)(&c);
    EXPECT_EQ(ERR_OK, created);
    ASSERT_NE(0xFFFFFFFFu, c.SysEventCreate);
    EXPECT_EQ(reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(c.SysEventCreate)),
              SysEventCreate("IecEvent", nullptr));

    syseventset_struct s = {c.SysEventCreate, 77};
    reinterpret_cast<void (*)(syseventset_struct*)>(offers[1].fn)(&s);
    EXPECT_EQ(ERR_OK, s.SysEventSet);
    syseventwait_struct w = {c.SysEventCreate, 0, 77};
    reinterpret_cast<void (*)(syseventwait_struct*)>(offers[0].fn)(&w);
    EXPECT_EQ(ERR_OK, w.SysEventWait);
    reinterpret_cast<void (*)(syseventwait_struct*)>(offers[0].fn)(&w);
    EXPECT_EQ(ERR_TIMEOUT, w.SysEventWait);
    syseventdelete_struct d = {0xFFFFFFFFu, 77};
    reinterpret_cast<void (*)(syseventdelete_struct*)>(offers[2].fn)(&d);
    EXPECT_EQ(ERR_PARAMETER, d.SysEventDelete);

    testcm::FailOfferAfter(1);
    testcm::Exports(CMPID_SysEvent, &r);
    EXPECT_EQ(ERR_FAILED, r);
    testcm::FailOfferAfter(-1);
    Unload();
  });
}

}  // namespace
