// The I/O-area reset registry with objects that count their resets: the
// occasions each mode selects, the order of the walks, objects leaving,
// entries that stand for no object, the shell functions and two walks at
// once.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "IOAreaReset.h"
#include "IOAreaResetController.h"
#include "IOAreaResetRefObject.h"
#include "IoDrvOrim.h"
#include "Kel7ObjMitPar.h"
#include "QuorvaneTestBoard.h"
#include "msgQLib.h"
#include "semLib.h"
#include "taskLib.h"

namespace {

using quorvanetest::QuorvaneFixture;
using quorvanetest::TestBoard;

// Who was reset, in order, by which task.
struct S_Reset {
  std::string sName;
  TASK_ID tid;
};
// Shared by the probes, the counting board and the tests. It has no lock: where two tasks reset
// objects in one test, semaphores keep their entries from being added at the same time.
std::vector<S_Reset>& Resets() {
  static std::vector<S_Reset> v;
  return v;
}
std::vector<std::string> Names() {
  std::vector<std::string> v;
  for (const S_Reset& r : Resets()) v.push_back(r.sName);
  return v;
}

// An object with a parameter table whose mode is its IOReset at 0x7E000001.
class Probe : public CL_Kel7ObjMitPar, public CL_IOAreaReset {
 public:
  static constexpr int32_t kTyp = 0x7E000000;
  Probe(const char* pcName, int32_t lMode) : CL_Kel7ObjMitPar(kTyp | 0x10000, 2, nullptr), m_sName(pcName) {
    // The parameter has to be registered before SetMode writes it. In this constructor's body
    // virtual calls already reach Probe's own overrides.
    RegisterParameter(0);
    SetMode(lMode);
  }
  void RegisterBaseParameter() override { RegisterIOReset(kTyp | 1, this); }
  // Hands back the parameter write's result; the constructor ignores it, so a probe built with a
  // mode outside 0 to 3 would not report the refusal.
  int32_t SetMode(int32_t lMode) { return SchreibPar(1, &lMode); }
  // The entry is added before the hook runs, so a reset that blocks in the hook is already on
  // record, and the task id tells which walk made it.
  void ResetIO() override {
    Resets().push_back({m_sName, taskIdSelf()});
    if (m_pfnInside != nullptr) m_pfnInside(this);
  }
  std::string m_sName;
  // Null for a plain probe. A test sets it to hold a walk inside this object's reset; the hook
  // gets the probe so that it can unset itself.
  void (*m_pfnInside)(Probe*) = nullptr;
};

// The controller object counting its own resets.
class CountingBoard : public TestBoard {
 public:
  // Replaces the controller's own reset, so a walk only leaves an entry here.
  void ResetIO() override { Resets().push_back({"controller", taskIdSelf()}); }
};

enum class Occasion { Download, Reset, Stop, AllResetIO };

class IOAreaResetFixture : public QuorvaneFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    Resets().clear();
    // Kept for TearDown, because AllResetIO leaves the switch off whatever it was before.
    m_bGlobalDebug = CL_GlobalDebug::m_bGlobalDebug;
    // The print task stays off: the test reads the queued lines.
    if (CL_GlobalDebug::m_pMsgQueue == nullptr) {
      CL_GlobalDebug::m_pMsgQueue = msgQCreate(CL_GlobalDebug::kQueueRecords, sizeof(S_GlobalDebugMsg), MSG_Q_FIFO);
      m_bOwnQueue = true;
    }
    // Throws away lines queued earlier, so that a test's first Logged() holds its own lines only.
    Logged();
    // The registry has to exist before a test builds its probes: an object built earlier is not
    // entered.
    InTask([this] { m_pRegistry = new CL_IOAreaResetController(); });
  }
  void TearDown() override {
    InTask([this] {
      // The probes go before the registry, while their entries can still be taken out. A test that
      // deletes a probe itself must also erase it from m_vProbes, or it would be deleted twice
      // here.
      for (Probe* p : m_vProbes) delete p;
      // A test that has deleted the registry sets the pointer to null, which makes this delete do
      // nothing.
      delete m_pRegistry;
    });
    m_vProbes.clear();
    Logged();
    // Only a queue made by SetUp is deleted; the null pointer then lets the next SetUp make a new
    // one.
    if (m_bOwnQueue) {
      msgQDelete(CL_GlobalDebug::m_pMsgQueue);
      CL_GlobalDebug::m_pMsgQueue = nullptr;
    }
    CL_GlobalDebug::m_bGlobalDebug = m_bGlobalDebug;
    QuorvaneFixture::TearDown();
  }

  Probe* Make(const char* pcName, int32_t lMode) {
    Probe* p = nullptr;
    // The probe's place in the registry follows from the order of these calls. InTask has finished
    // the lambda when it returns, so p is set for the next line.
    InTask([&] { p = new Probe(pcName, lMode); });
    m_vProbes.push_back(p);
    return p;
  }
  void Destroy(Probe* p) {
    InTask([p] { delete p; });
    std::erase(m_vProbes, p);
  }

  // The occasion as the main component or the shell makes it.
  void Run(Occasion e) {
    // The first three occasions go through the seam, which is null without a registry, so a test
    // may run only AllResetIO after deleting it.
    InTask([e] {
      switch (e) {
        case Occasion::Download: CL_IoDrvOrim::m_pfnIOAreaResetController(CL_IoDrvOrim::kIOAreaDownloadIECPrg); break;
        case Occasion::Reset: CL_IoDrvOrim::m_pfnIOAreaResetController(CL_IoDrvOrim::kIOAreaResetIO); break;
        case Occasion::Stop: CL_IoDrvOrim::m_pfnIOAreaResetController(CL_IoDrvOrim::kIOAreaStopIECPrgEnd); break;
        case Occasion::AllResetIO: AllResetIO(); break;
      }
    });
  }

  // The debug log's queued lines since the last call.
  static std::string Logged() {
    // Receives without waiting until the queue is empty. The lines are used up, so comparing a
    // later call's result for equality sees only what was logged in between.
    std::string s;
    S_GlobalDebugMsg msg;
    while (CL_GlobalDebug::m_pMsgQueue != nullptr &&
           msgQReceive(CL_GlobalDebug::m_pMsgQueue, reinterpret_cast<char*>(&msg), sizeof msg, NO_WAIT) ==
               static_cast<ssize_t>(sizeof msg))
      s += msg.acText;
    return s;
  }

  CL_IOAreaResetController* m_pRegistry = nullptr;
  std::vector<Probe*> m_vProbes;
  bool m_bOwnQueue = false;
  bool m_bGlobalDebug = false;
};

TEST_F(IOAreaResetFixture, EachModeIsResetAtTheOccasionsItSelects) {
  const char* const apcNames[] = {"mode0", "mode1", "mode2", "mode3"};
  for (int32_t l = 0; l <= 3; l++) Make(apcNames[l], l);
  // A higher mode keeps the occasions of the lower ones and adds one: mode 1 is reset at the
  // download, mode 2 also at the reset, mode 3 also at the stop. The stop therefore finds mode3
  // alone. AllResetIO selects the same modes as the reset.
  const struct {
    Occasion e;
    std::vector<std::string> vWant;
  } aCases[] = {
      {Occasion::Download, {"mode1", "mode2", "mode3"}},
      {Occasion::Reset, {"mode2", "mode3"}},
      {Occasion::Stop, {"mode3"}},
      {Occasion::AllResetIO, {"mode2", "mode3"}},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(static_cast<int>(c.e));
    Resets().clear();
    Run(c.e);
    EXPECT_EQ(c.vWant, Names());
  }
}

TEST_F(IOAreaResetFixture, WritingTheControllersIOResetChangesItsNextWalks) {
  CountingBoard* pBoard = nullptr;
  InTask([&] { pBoard = new CountingBoard(); });
  // The test doesn't delete the board itself; the pointer goes to the fixture's member.
  m_pBoard = pBoard;
  // Takes the value by copy, as SchreibPar wants an address, and brings the result out of the
  // task. 0 means accepted.
  auto write = [&](int32_t l) {
    int32_t lResult = 0;
    InTask([&] { lResult = pBoard->SchreibPar(CL_Quorvane::kParIOReset, &l); });
    return lResult;
  };
  // The parameter's default.
  EXPECT_EQ(2, pBoard->GetIOResetMode());
  const struct {
    int32_t lMode;
    bool bDownload, bReset, bStop;
  } aCases[] = {{0, false, false, false}, {1, true, false, false}, {3, true, true, true}, {2, true, true, false}};
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.lMode);
    ASSERT_EQ(0, write(c.lMode));
    // AllResetIO has no column of its own and is expected to act as the reset does: with mode 1 it
    // leaves the controller alone, with mode 2 it resets it once.
    const std::pair<Occasion, bool> aWant[] = {
        {Occasion::Download, c.bDownload}, {Occasion::Reset, c.bReset}, {Occasion::Stop, c.bStop},
        {Occasion::AllResetIO, c.bReset}};
    for (const auto& [e, bWant] : aWant) {
      Resets().clear();
      Run(e);
      EXPECT_EQ(bWant ? 1u : 0u, Resets().size()) << static_cast<int>(e);
    }
  }
  // Out of range: refused by the parameter, the mode stays.
  for (const int32_t l : {-1, 4}) EXPECT_NE(0, write(l)) << l;
  // The table's last row wrote this 2, so neither -1 nor 4, the nearest values outside the range,
  // has changed it.
  EXPECT_EQ(2, pBoard->GetIOResetMode());
}

TEST_F(IOAreaResetFixture, WalksFollowTheOrderOfBuildingAndSkipADestroyedObject) {
  // Mode 3 is selected at all four occasions, so the same list is expected from every walk and a
  // difference can only come from the order or from B's leaving.
  Make("A", 3);
  Probe* pB = Make("B", 3);
  Make("C", 3);
  for (const Occasion e : {Occasion::Download, Occasion::Reset, Occasion::Stop, Occasion::AllResetIO}) {
    Resets().clear();
    Run(e);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), Names()) << static_cast<int>(e);
  }
  Destroy(pB);
  // B's destruction took out its entry; the walks below show that the gap doesn't disturb the
  // order of A and C.
  EXPECT_EQ(2u, m_pRegistry->Entries());
  for (const Occasion e : {Occasion::Download, Occasion::Reset, Occasion::Stop, Occasion::AllResetIO}) {
    Resets().clear();
    Run(e);
    EXPECT_EQ((std::vector<std::string>{"A", "C"}), Names()) << static_cast<int>(e);
  }
}

// Built before the registry existed: never entered, never reset.
TEST_F(IOAreaResetFixture, AnObjectBuiltBeforeTheRegistryIsNotEntered) {
  InTask([this] {
    delete m_pRegistry;
    m_pRegistry = nullptr;
  });
  Probe* pEarly = Make("early", 3);
  InTask([this] { m_pRegistry = new CL_IOAreaResetController(); });
  Make("late", 3);
  Run(Occasion::Download);
  EXPECT_EQ((std::vector<std::string>{"late"}), Names());
  // Destroying an object that has no entry must not take out another one: the count stays at 1,
  // for "late".
  Destroy(pEarly);
  EXPECT_EQ(1u, m_pRegistry->Entries());
}

TEST_F(IOAreaResetFixture, CopiesAndFactoryEntriesStandForNoObjectAndAreNotListed) {
  Probe* pA = Make("A", 3);
  // The entry the object itself has in the registry, the only one here that may cause resets.
  CL_IOAreaResetRefObject* pOwn = pA->GetIOAreaResetRefObject();
  ASSERT_NE(pOwn, nullptr);
  InTask([&] {
    RWCollectable* pCopy = pOwn->copy();
    RWCollectable* pMade = RWFactoryCreate(CLASSID_IOAREARESETREFOBJECT);
    RWCollectable* pSpecies = pOwn->newSpecies();
    for (RWCollectable* p : {pCopy, pMade, pSpecies}) {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(CLASSID_IOAREARESETREFOBJECT, p->isA());
      EXPECT_TRUE(p->isEqual(p));
      // Equality is identity: even the copy, which refers to the same object as pOwn, is equal to
      // itself only.
      EXPECT_FALSE(p->isEqual(pOwn));
      EXPECT_FALSE(pOwn->isEqual(p));
      auto* pEntry = static_cast<CL_IOAreaResetRefObject*>(p);
      // Called directly, as a walk would. The copy refers to A, whose mode 3 is selected at all
      // three occasions, and still must not reset it; the empty list after the task proves that.
      pEntry->DownloadIECPrg();
      pEntry->ResetIO();
      pEntry->StopIECPrgEnd();
    }
    EXPECT_EQ(pA, static_cast<CL_IOAreaResetRefObject*>(pCopy)->GetIOAreaResetRef());
    EXPECT_EQ(nullptr, static_cast<CL_IOAreaResetRefObject*>(pMade)->GetIOAreaResetRef());
    // Checked before the deletes, so it shows that making the three entries put none of them in
    // the list.
    EXPECT_EQ(1u, m_pRegistry->Entries());
    // Deleting them leaves the object's own entry in the list.
    delete pCopy;
    delete pMade;
    delete pSpecies;
  });
  EXPECT_TRUE(Resets().empty());
  EXPECT_EQ(1u, m_pRegistry->Entries());
  // A's own entry still works after the others are gone.
  Run(Occasion::Stop);
  EXPECT_EQ((std::vector<std::string>{"A"}), Names());
}

TEST_F(IOAreaResetFixture, AllResetIOTracesAndLeavesTheSwitchOff) {
  // Mode 2 is the lowest that AllResetIO selects.
  Make("A", 2);
  CL_GlobalDebug::SetModuleLevel(kIOAreaResetDebugComponent, 2, 0);
  // Both starting states end with the switch off, so AllResetIO doesn't restore the earlier one.
  for (const bool bBefore : {false, true}) {
    SCOPED_TRACE(bBefore);
    CL_GlobalDebug::m_bGlobalDebug = bBefore;
    Resets().clear();
    Run(Occasion::AllResetIO);
    EXPECT_FALSE(CL_GlobalDebug::m_bGlobalDebug);
    EXPECT_EQ((std::vector<std::string>{"A"}), Names());
    // The line is expected even when the switch was off before the call, so AllResetIO has to turn
    // it on for the walk. Reading the log here also empties it for the exact comparison further
    // down.
    EXPECT_NE(std::string::npos, Logged().find("ENTRY void CL_IOAreaResetController::ResetIO()"));
  }
  InTask([this] {
    delete m_pRegistry;
    m_pRegistry = nullptr;
  });
  Resets().clear();
  Run(Occasion::AllResetIO);
  EXPECT_TRUE(Resets().empty());
  EXPECT_FALSE(CL_GlobalDebug::m_bGlobalDebug);
  EXPECT_EQ("No g_pIOAreaResetController!\n", Logged());
  // The main component's walks find the seam unlinked with the registry.
  EXPECT_EQ(nullptr, CL_IoDrvOrim::m_pfnIOAreaResetController);
}

TEST_F(IOAreaResetFixture, ShowListsEveryEntryWithItsMode) {
  Make("A", 1);
  Make("B", 3);
  // Off first, so that the next check shows the call turning it on.
  CL_GlobalDebug::m_bGlobalDebug = false;
  InTask([] { SetIOAreaResetGlobalDebug(); });
  EXPECT_TRUE(CL_GlobalDebug::m_bGlobalDebug);
  std::string sOut;
  InTask([&] {
    testing::internal::CaptureStdout();
    ShowIOAreaResetController();
    sOut = testing::internal::GetCapturedStdout();
  });
  const std::string sStars = std::string(50, '*') + "\n";
  // Standard output gets only the frame, numbered from 0; the modes go to the debug log and are
  // looked for there.
  EXPECT_EQ("CL_IOAreaResetController::ShowAllIOAreaReset\n" + std::string(44, '=') +
                "\nNum of all IOAreaResets: 2\n\nIOAreaResets No.: 0\n" + sStars + "IOAreaResets No.: 1\n" + sStars,
            sOut);
  const std::string sLog = Logged();
  const size_t first = sLog.find("m_lIOReset 1\n");
  EXPECT_NE(std::string::npos, first) << sLog;
  // The search starts at A's line, so B's mode has to come after it. Had A's line been missing,
  // this search would fail too.
  EXPECT_NE(std::string::npos, sLog.find("m_lIOReset 3\n", first)) << sLog;
  EXPECT_NE(std::string::npos, sLog.find("CL_IOAreaResetRefObject::this 0x")) << sLog;

  InTask([this] {
    delete m_pRegistry;
    m_pRegistry = nullptr;
  });
  InTask([&] {
    testing::internal::CaptureStdout();
    ShowIOAreaResetController();
    sOut = testing::internal::GetCapturedStdout();
  });
  // Without a registry even the heading is left out of the output; the message goes to the log
  // alone.
  EXPECT_EQ("", sOut);
  EXPECT_EQ("No g_pIOAreaResetController!\n", Logged());
}

// A walk held inside B's reset while a second walk runs whole and A leaves
// the list: each walk still visits every entry once, in order.
SEM_ID s_semEntered = nullptr;
// At namespace scope because the hook and the task's entry are lambdas turned into plain function
// pointers, which can't capture.
SEM_ID s_semRelease = nullptr;
SEM_ID s_semDone = nullptr;

TEST_F(IOAreaResetFixture, TwoWalksAtOnceEachVisitEveryEntryOnce) {
  Probe* pA = Make("A", 2);
  Probe* pB = Make("B", 2);
  Make("C", 2);
  Make("D", 2);
  s_semEntered = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
  s_semRelease = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
  s_semDone = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
  // Only the first walk's call blocks.
  pB->m_pfnInside = [](Probe* p) {
    // Unset before blocking: the second walk resets B as well and would otherwise wait for a
    // release that is given only after that walk has ended.
    p->m_pfnInside = nullptr;
    semGive(s_semEntered);
    semTake(s_semRelease, WAIT_FOREVER);
  };
  TASK_ID tidFirst = TASK_ID_NULL;
  InTask([&] {
    // The unary plus turns the lambda into a function pointer, which the cast to FUNCPTR needs.
    tidFirst = taskSpawn(const_cast<char*>("tWalk1"), 150, VX_FP_TASK, 64 * 1024,
                         reinterpret_cast<FUNCPTR>(+[] {
                           g_pIOAreaResetController->ResetIO();
                           semGive(s_semDone);
                           return 0;
                         }),
                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // From here on the first walk has reset A and stands inside B.
    ASSERT_EQ(OK, semTake(s_semEntered, WAIT_FOREVER));
    // Doesn't block, since the first walk has already left A.
    delete pA;
    // Walks the list but resets nothing, as mode 2 isn't selected at the stop. The second task's
    // entries thus come from AllResetIO alone.
    g_pIOAreaResetController->StopIECPrgEnd();
    AllResetIO();
    semGive(s_semRelease);
    ASSERT_EQ(OK, semTake(s_semDone, WAIT_FOREVER));
  });
  // Already deleted above, so TearDown must not see it again.
  std::erase(m_vProbes, pA);
  std::vector<std::string> vFirst, vSecond;
  // The joint list is A, B, B, C, D, C, D; split by task it becomes A, B, C, D for the held walk
  // and B, C, D for the one that ran after A had left.
  for (const S_Reset& r : Resets()) (r.tid == tidFirst ? vFirst : vSecond).push_back(r.sName);
  EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "D"}), vFirst);
  EXPECT_EQ((std::vector<std::string>{"B", "C", "D"}), vSecond);
  for (SEM_ID s : {s_semEntered, s_semRelease, s_semDone}) semDelete(s);
}

}  // namespace

namespace {

// Set by the deleting task once the destructor has returned; volatile makes the polling loop read
// it anew.
volatile bool s_bDeleted = false;

// B is destroyed by another task while a walk is inside B's reset: its
// destruction waits until the walk has left it, and the walk goes on with C.
TEST_F(IOAreaResetFixture, DestroyingAnObjectWaitsForTheWalkInsideIt) {
  Make("A", 2);
  Probe* pB = Make("B", 2);
  Make("C", 2);
  s_semEntered = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
  s_semRelease = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
  s_semDone = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
  s_bDeleted = false;
  pB->m_pfnInside = [](Probe*) {
    semGive(s_semEntered);
    semTake(s_semRelease, WAIT_FOREVER);
  };
  // Dropped from the list beforehand, because the second task does the deleting.
  std::erase(m_vProbes, pB);
  // Starts as true so that the test also fails if a failed ASSERT leaves the lambda before the
  // value is taken; ASSERT ends only the lambda.
  bool bDeletedWhileInside = true;
  InTask([&] {
    taskSpawn(const_cast<char*>("tWalk"), 150, VX_FP_TASK, 64 * 1024, reinterpret_cast<FUNCPTR>(+[] {
                g_pIOAreaResetController->ResetIO();
                semGive(s_semDone);
                return 0;
              }),
              0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(OK, semTake(s_semEntered, WAIT_FOREVER));
    // Priority 120 goes before the walk's 150, as lower numbers are more urgent in VxWorks, so the
    // walk can't delay this task by using the processor.
    taskSpawn(const_cast<char*>("tDelete"), 120, VX_FP_TASK, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](Probe* p) {
                delete p;
                s_bDeleted = true;
                return 0;
              }),
              reinterpret_cast<_Vx_usr_arg_t>(pB), 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // Gives the deleting task time to finish if it didn't wait; the flag is copied before the walk
    // is released.
    host::vclockAdvance(20);
    bDeletedWhileInside = s_bDeleted;
    semGive(s_semRelease);
    // Limited to 100 steps, so a destruction that never ends shows as a failed check on the flag.
    for (int i = 0; i < 100 && !s_bDeleted; i++) host::vclockAdvance(1);
    ASSERT_EQ(OK, semTake(s_semDone, WAIT_FOREVER));
  });
  EXPECT_FALSE(bDeletedWhileInside);
  EXPECT_TRUE(s_bDeleted);
  EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), Names());
  EXPECT_EQ(2u, m_pRegistry->Entries());
  for (SEM_ID s : {s_semEntered, s_semRelease, s_semDone}) semDelete(s);
}

}  // namespace
