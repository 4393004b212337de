// The serial-port user switch on the layer's serial channel, with the
// legacy server's connect and disconnect recorded by tick.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Diag.h"
#include "Kel7ParCom1User.h"
#include "Kel7TestObjects.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"
#include "ttyDrv.h"

namespace {

// Both lists hold tick numbers, not counts, so a test can check how often the port was connected
// or disconnected and at which tick. They are globals because the two recorders are installed as
// plain function pointers and cannot carry a test object with them.
std::vector<uint64_t> s_connects, s_disconnects;

bool recordConnect() {
  s_connects.push_back(tickGet());
  return true;
}
void recordDisconnect() { s_disconnects.push_back(tickGet()); }

class Com1Switch : public ::testing::Test {
 protected:
  // The old clock rate is saved before 4000 is set, because TearDown puts it back. Every tick
  // figure in the virtual-clock tests rests on this rate: 4000 ticks are one second, 400 a tenth
  // of a second and 12 ticks three milliseconds. Changing it moves all of them.
  void SetUp() override {
    m_iOldRate = sysClkRateGet();
    sysClkRateSet(4000);
    s_connects.clear();
    s_disconnects.clear();
    CL_Kel7Com1Neighbours::m_pfnVezSerConnectCom1 = &recordConnect;
    CL_Kel7Com1Neighbours::m_pfnVezSerDisconnectCom1 = &recordDisconnect;
  }
  // The recorders are taken out again so that later tests do not write into these lists. ttyStop
  // is called for every test here, also for those that did not start a port.
  void TearDown() override {
    CL_Kel7Com1Neighbours::m_pfnVezSerConnectCom1 = nullptr;
    CL_Kel7Com1Neighbours::m_pfnVezSerDisconnectCom1 = nullptr;
    host::ttyStop();
    sysClkRateSet(m_iOldRate);
  }
  // Runs f in a task below the switch's priority, so that the switch
  // acts on a write before the writer goes on; the switch's task ends
  // with it.
  template <class F>
  void run(CL_Kel7ParCom1UserState& state, F&& f) {
    // VxWorks priorities run backwards: 254 is less urgent than the switch's own 251, so a write
    // that wakes the switch lets it run up to its next wait before f continues. This is why the
    // tests can check the new state directly after a write, without advancing the clock.
    host::runInTaskFn(
        [&] {
          // A failing ASSERT inside f returns from f alone, so the deletion below still happens.
          // It has to: the switch's task works on the caller's local state object and must be gone
          // before that object is destroyed. GibTaskId gives ERROR when Init was not reached or
          // failed, and then there is nothing to delete.
          f();
          if (state.GibTaskId() != ERROR) taskDelete(state.GibTaskId());
        },
        254);
  }
  int m_iOldRate = 60;
};

// The argument is taken by value to give SchreibPar an address to read from, so tests can pass
// literals. The result is the parameter's own code: 0 for accepted, -103 for a value outside the
// limits 0 to 3.
int32_t write(CL_Kel7Par& par, int32_t l) { return par.SchreibPar(&l); }

TEST_F(Com1Switch, SelectionZeroConnectsOnceThenTwoWatchesDsrWithADtrPulsePerSecond) {
  ASSERT_TRUE(host::ttyStart(1));
  CL_Kel7ParCom1User user(false, 0, 3, 0, 1, "", "Com1User", nullptr);
  CL_Kel7ParCom1UserState state(&user);
  run(state, [&] {
    ASSERT_NE(state.Init(), ERROR);
    EXPECT_EQ(state.GibState(), COM1_USER_STATE_LEGACY);
    host::vclockAdvance(40000);  // ten seconds asleep
    EXPECT_EQ(s_connects.size(), 1u);
    EXPECT_EQ(write(user, 0), 0);  // one extra turn, nothing changes
    EXPECT_EQ(s_connects.size(), 1u);
    EXPECT_TRUE(s_disconnects.empty());

    // All later times count from t1, the tick of the write. The old connection is dropped in that
    // same tick, while the new selection takes effect only after one idle second, at t1 + 4000.
    const uint64_t t1 = tickGet();
    EXPECT_EQ(write(user, 2), 0);
    ASSERT_EQ(s_disconnects, std::vector<uint64_t>{t1});
    EXPECT_EQ(state.GibState(), COM1_USER_STATE_IDLE);
    host::vclockAdvance(3999);
    EXPECT_EQ(state.GibState(), COM1_USER_STATE_IDLE);
    host::vclockAdvance(1);
    EXPECT_EQ(state.GibState(), COM1_USER_STATE_WATCH_DSR);
    EXPECT_TRUE(host::ttyDtrChanges(0).empty());
    host::vclockAdvance(8024);  // two pulses, DSR absent
    auto dtr = host::ttyDtrChanges(0);
    ASSERT_EQ(dtr.size(), 4u);
    // A watch cycle is 4000 ticks of sleep plus a 12-tick pulse, 4012 in all. The watch starts at
    // t1 + 4000, so DTR rises at t1 + 8000 and falls at t1 + 8012; the next pair follows 4012
    // later, at t1 + 12012 and t1 + 12024. Even entries are the rising edges.
    const uint64_t expect[] = {t1 + 8000, t1 + 8012, t1 + 12012, t1 + 12024};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(dtr[i].tick, expect[i]) << i;
      EXPECT_EQ(dtr[i].on, i % 2 == 0) << i;
    }
    EXPECT_EQ(state.GibState(), COM1_USER_STATE_WATCH_DSR);

    // DSR comes up at t1 + 12024, just after a read, so it is noticed one full cycle later: 12024
    // + 4012 = 16036. One tick earlier the state must still be the watching one.
    host::ttySetDsr(0, true);
    host::vclockAdvance(4011);
    EXPECT_EQ(state.GibState(), COM1_USER_STATE_WATCH_DSR);
    host::vclockAdvance(1);  // the read of t1 + 16036
    EXPECT_EQ(state.GibState(), COM1_USER_STATE_DSR_SEEN);
    // A single sighting does not connect. DSR is checked again after 400 ticks and another 12-tick
    // pulse, so the connect falls at t1 + 16036 + 412 = t1 + 16448.
    host::vclockAdvance(412);
    ASSERT_EQ(s_connects.size(), 2u);
    EXPECT_EQ(s_connects[1], t1 + 16036 + 412);
    EXPECT_EQ(state.GibState(), COM1_USER_STATE_DSR_LEGACY);
    host::vclockAdvance(4012);  // DSR still there: connected
    EXPECT_EQ(state.GibState(), COM1_USER_STATE_DSR_LEGACY);
    EXPECT_EQ(s_disconnects.size(), 1u);

    host::ttySetDsr(0, false);
    host::vclockAdvance(4012);
    ASSERT_EQ(s_disconnects.size(), 2u);
    // Two cycles lie between the connect and the disconnect: the first read still finds DSR, the
    // second finds it gone. That gives t1 + 16448 + 2 * 4012 = t1 + 24472.
    EXPECT_EQ(s_disconnects[1], t1 + 16448 + 8024);
    EXPECT_EQ(state.GibState(), COM1_USER_STATE_WATCH_DSR);
    EXPECT_EQ(s_connects.size(), 2u);
  });
}

TEST_F(Com1Switch, SelectionThreeLeavesThePortUntilTheSelectionChanges) {
  ASSERT_TRUE(host::ttyStart(1));
  CL_Kel7ParCom1User user(false, 0, 3, 3, 1, "", "Com1User", nullptr);
  CL_Kel7ParCom1UserState state(&user);
  run(state, [&] {
    ASSERT_NE(state.Init(), ERROR);
    EXPECT_EQ(state.GibState(), COM1_USER_STATE_NONE);
    host::vclockAdvance(8000);
    EXPECT_EQ(write(user, 3), 0);
    EXPECT_EQ(state.GibState(), COM1_USER_STATE_NONE);
    EXPECT_EQ(write(user, 5), -103);  // still wakes the task, which finds 3
    EXPECT_EQ(user.GibUser(), 3);
    EXPECT_EQ(state.GibState(), COM1_USER_STATE_NONE);

    // Leaving the untouched state also passes through the idle second, although nothing was
    // connected before. No disconnect is recorded on this way, as the last check on s_disconnects
    // shows.
    EXPECT_EQ(write(user, 1), 0);
    EXPECT_EQ(state.GibState(), COM1_USER_STATE_IDLE);
    host::vclockAdvance(4000);
    EXPECT_EQ(state.GibState(), COM1_USER_STATE_USER1);
    host::vclockAdvance(8000);  // stays while the selection is 1
    EXPECT_EQ(state.GibState(), COM1_USER_STATE_USER1);

    EXPECT_EQ(write(user, 0), 0);
    EXPECT_EQ(state.GibState(), COM1_USER_STATE_IDLE);
    const uint64_t t = tickGet();
    host::vclockAdvance(4000);
    EXPECT_EQ(s_connects, std::vector<uint64_t>{t + 4000});
    EXPECT_EQ(state.GibState(), COM1_USER_STATE_LEGACY);
    EXPECT_TRUE(s_disconnects.empty());
    EXPECT_TRUE(host::ttyDtrChanges(0).empty()) << "only selection 2 touches the lines";
  });
}

TEST_F(Com1Switch, DsrSeenButGoneAfterATenthOfASecondWatchesAgain) {
  ASSERT_TRUE(host::ttyStart(1));
  CL_Kel7ParCom1User user(false, 0, 3, 2, 1, "", "Com1User", nullptr);
  CL_Kel7ParCom1UserState state(&user);
  run(state, [&] {
    ASSERT_NE(state.Init(), ERROR);
    host::ttySetDsr(0, true);
    // With selection 2 from the start there is no idle second: the watch begins in Init, so the
    // first read comes after one cycle, 4000 + 12 ticks.
    host::vclockAdvance(4012);
    EXPECT_EQ(state.GibState(), COM1_USER_STATE_DSR_SEEN);
    host::ttySetDsr(0, false);
    host::vclockAdvance(412);
    EXPECT_EQ(state.GibState(), COM1_USER_STATE_WATCH_DSR);
    host::ttySetDsr(0, true);
    host::vclockAdvance(4012);
    EXPECT_EQ(state.GibState(), COM1_USER_STATE_DSR_SEEN);
    EXPECT_EQ(write(user, 3), 0);  // selection changed meanwhile
    EXPECT_EQ(state.GibState(), COM1_USER_STATE_IDLE);
    EXPECT_TRUE(s_connects.empty());
    // A state written from outside moves the switch at its next turn.
    EXPECT_EQ(write(user, 0), 0);
    // No clock advance lies between the write and this check: a write during the idle second cuts
    // the wait short, and selection 0 connects at once. The following write of 1 then has a
    // connection to drop, hence the one disconnect.
    EXPECT_EQ(s_connects.size(), 1u);
    EXPECT_EQ(write(user, 1), 0);
    EXPECT_EQ(s_disconnects.size(), 1u);
  });
}

TEST(Com1SwitchPar, RegisteredBothAreReachedThroughTheOwner) {
  CL_Kel7ParCom1User* pUser = nullptr;
  CL_Kel7ParCom1UserState* pState = nullptr;
  TestObj obj(0x3C020000, [&](TestObj* p) {
    // The low part of each identification is the number used with the owner: 0x3C000001 is reached
    // as 1 and 0x3C000002 as 2. The lambda keeps the pointers so that the test can look at the
    // objects directly and delete them at the end.
    pUser = new CL_Kel7ParCom1User(true, 0, 3, 3, 0x3C000001, "ED", "Com1User", p);
    // Limits without 0: the state starts at 0 all the same.
    pState = new CL_Kel7ParCom1UserState(pUser, 1, 10, 5, 0x3C000002, "ED", "Com1UserState", p);
  });
  host::runInTaskFn([&] {
    int32_t l = -1;
    EXPECT_EQ(obj.LesePar(1, &l), 0);
    EXPECT_EQ(l, 3);
    EXPECT_EQ(obj.LesePar(2, &l), 0);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(semTake(pUser->GibSem(), NO_WAIT), ERROR) << "no write yet";
    // Limits are 0 to 3, so 7 and -1 are refused with -103 and leave the stored value alone. The
    // list ends with 0 so that the final GibUser check differs from the starting value 3.
    const std::pair<int32_t, int32_t> writes[] = {{2, 0}, {7, -103}, {-1, -103}, {0, 0}};
    for (auto [lIn, lResult] : writes) {
      int lSize = 4;
      EXPECT_EQ(obj.SchreibParCom(1, &lIn, &lSize), lResult) << lIn;
      EXPECT_EQ(semTake(pUser->GibSem(), NO_WAIT), OK) << "every write wakes the switch: " << lIn;
      EXPECT_EQ(semTake(pUser->GibSem(), NO_WAIT), ERROR) << "once: " << lIn;
    }
    EXPECT_EQ(pUser->GibUser(), 0);
    int32_t lState = 9;
    int lSize = 4;
    EXPECT_EQ(obj.SchreibParCom(2, &lState, &lSize), 0);
    EXPECT_EQ(pState->GibState(), 9);
    pState->SetState(COM1_USER_STATE_IDLE);  // unchecked
    EXPECT_EQ(pState->GibState(), 0);
    EXPECT_EQ(pState->GibTaskId(), ERROR);
  });
  // The state object was built with the address of the user object, so it goes first. Both are
  // deleted while their owner still exists.
  delete pState;
  delete pUser;
}

TEST_F(Com1Switch, TaskPriorityIsTakenOnlyOnceTheTaskExists) {
  CL_Kel7ParCom1User user(false, 0, 3, 3, 1, "", "Com1User", nullptr);
  CL_Kel7ParCom1UserState state(&user);
  run(state, [&] {
    // Before Init there is no task to change: the call returns 0 and the value is not kept, so the
    // task starts at 251 and not at 100. With the task running, the same call returns 1 and takes
    // effect.
    EXPECT_EQ(state.SetConnectTaskPrio(100), 0);
    const TASK_ID tid = state.Init();
    ASSERT_NE(tid, ERROR);
    int prio = 0;
    EXPECT_EQ(taskPriorityGet(tid, &prio), OK);
    EXPECT_EQ(prio, 251);
    EXPECT_EQ(state.SetConnectTaskPrio(100), 1);
    EXPECT_EQ(taskPriorityGet(tid, &prio), OK);
    EXPECT_EQ(prio, 100);
    EXPECT_EQ(state.GibTaskPrio(), 100);
  });
}

TEST_F(Com1Switch, WithoutThePortNoLineIsEverPresent) {
  // No serial ports: the task's open fails.
  CL_Kel7ParCom1User user(false, 0, 3, 2, 1, "", "Com1User", nullptr);
  CL_Kel7ParCom1UserState state(&user);
  run(state, [&] {
    ASSERT_NE(state.Init(), ERROR);
    host::vclockAdvance(20000);
    EXPECT_EQ(state.GibState(), COM1_USER_STATE_WATCH_DSR);
    EXPECT_FALSE(state.GetDSR(true));
    EXPECT_FALSE(state.GetDCD());
    EXPECT_TRUE(s_connects.empty());
  });
}

TEST_F(Com1Switch, DcdFollowsTheOtherEndAndChangesAreTraced) {
  ASSERT_TRUE(host::ttyStart(1));
  CL_Kel7ParCom1User user(false, 0, 3, 3, 1, "", "Com1User", nullptr);
  CL_Kel7ParCom1UserState state(&user);
  g_ulKel7TestSwitch = 0x20000;
  testing::internal::CaptureStdout();
  // Only changes are written out. The second GetDCD with the line still up adds nothing, so four
  // reads give two DCD lines. The first expected line comes from Init with selection 3, which
  // moves the state from 0 to the untouched state.
  run(state, [&] {
    ASSERT_NE(state.Init(), ERROR);
    EXPECT_FALSE(state.GetDCD());
    host::ttySetDcd(0, true);
    EXPECT_TRUE(state.GetDCD());
    EXPECT_TRUE(state.GetDCD());
    host::ttySetDcd(0, false);
    EXPECT_FALSE(state.GetDCD());
  });
  const std::string out = testing::internal::GetCapturedStdout();
  g_ulKel7TestSwitch = 0;
  EXPECT_EQ(out,
            "CL_Kel7ParCom1UserState::SetState(8) <- 0\n"
            "CL_Kel7ParCom1UserState::GetDCD() DCD 0->1\n"
            "CL_Kel7ParCom1UserState::GetDCD() DCD 1->0\n");
}

TEST_F(Com1Switch, RealClockConnectsOnDsr) {
  const char* c = std::getenv("TALO4_CLOCK");
  if (!c || std::string(c) != "real") { GTEST_SKIP() << "needs the real clock"; }
  sysClkRateSet(1000);
  ASSERT_TRUE(host::ttyStart(1));
  CL_Kel7ParCom1User user(false, 0, 3, 2, 1, "", "Com1User", nullptr);
  CL_Kel7ParCom1UserState state(&user);
  // DSR is present before the task starts, so the first read already sees it. The loop below polls
  // every 100 ticks up to 600 times, which at 1000 ticks per second allows 60 seconds before the
  // state check fails.
  host::ttySetDsr(0, true);
  run(state, [&] {
    ASSERT_NE(state.Init(), ERROR);
    // About 2.1 s of clock; generous on a loaded machine.
    for (int i = 0; i < 600 && state.GibState() != COM1_USER_STATE_DSR_LEGACY; ++i) taskDelay(100);
    EXPECT_EQ(state.GibState(), COM1_USER_STATE_DSR_LEGACY);
    EXPECT_EQ(s_connects.size(), 1u);
  });
}

}  // namespace
