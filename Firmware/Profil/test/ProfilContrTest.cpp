// The profile table: the entry state machine, ids and the free-index
// stack, loading by key word and from files, evaluation, shape changes,
// deletion with its waits, deleting everything while a cam evaluates,
// the read-only parameters and the shell dumps.
#include "ProfilContr.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "Kel7LogicalAddress.h"
#include "Profil.h"
#include "ProfilAnwender.h"
#include "ProfilGerade.h"
#include "ProfilTableFixture.h"
#include "ProfilTestFiles.h"
#include "card.h"
#include "kernelHost.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

// ProfilLoad takes a non-const char pointer, so literals need the cast. It holds only as long as
// the callee does not write through the pointer, because writing to a literal is undefined.
char* Name(const char* pc) { return const_cast<char*>(pc); }

class ProfilContrTest : public ProfilTableTest {};

// -1 can serve as the marker because the tested states run from 0 to 6.
constexpr int U = -1;  // state unchanged
// What one SetProfileState call should do. The deltas are added to counts that start at 1, so a
// decrement shows as 0 and stays apart from no change at all.
struct Outcome {
  int32_t lResult;
  int32_t lState;  // U: unchanged
  int32_t lDeltaC, lDeltaA;
};

TEST_F(ProfilContrTest, StateMachineOverEveryStateAndEvent) {
  // Rows: events 1 to 9; columns: states 0 to 6. Each entry starts with
  // one evaluation and one access counted.
  const Outcome k100 = {-100, U, 0, 0}, k200 = {-200, U, 0, 0}, kNone = {0, U, 0, 0};
  // Read together, the rows show what the busy states mean: 3 is evaluating, 4 is accessed, 5 is
  // both. Event 6 takes 2 to 3 and 4 to 5 and counts an evaluation; event 7 takes it back, 3 to 2
  // and 5 to 4. Events 8 and 9 do the same for accesses, 2 to 4 and back. Event 3 is accepted in
  // state 2 alone, so an entry in use cannot go to state 6.
  const Outcome table[9][7] = {
      {{0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}},
      {{0, 2, 0, 0}, {0, 2, 0, 0}, {0, 2, 0, 0}, {0, 2, 0, 0}, {0, 2, 0, 0}, {0, 2, 0, 0}, {0, 2, 0, 0}},
      {k200, k200, {0, 6, 0, 0}, k200, k200, k200, k200},
      {{0, 2, 0, 0}, {0, 2, 0, 0}, {0, 2, 0, 0}, {0, 2, 0, 0}, {0, 2, 0, 0}, {0, 2, 0, 0}, {0, 2, 0, 0}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {k100, k100, {0, 3, 1, 0}, {0, 3, 1, 0}, {0, 5, 1, 0}, {0, 5, 1, 0}, k100},
      {kNone, kNone, kNone, {0, 2, -1, 0}, kNone, {0, 4, -1, 0}, kNone},
      {k100, k100, {0, 4, 0, 1}, {0, 5, 0, 1}, {0, 4, 0, 1}, {0, 5, 0, 1}, k100},
      {kNone, kNone, kNone, kNone, {0, 2, 0, -1}, {0, 3, 0, -1}, kNone},
  };
  InTask([&] {
    const int32_t lId = m_pContr->ProfilLoad(Name("poly5"), false);
    ASSERT_GT(lId, 0);
    S_PROFILE_ELEMENT& e = Entry(lId);
    CL_Profil* p = e.lProfileInstance.get();
    for (int ev = 1; ev <= 9; ev++) {
      for (int32_t s = 0; s <= 6; s++) {
        // The state is written directly, so every pair of event and state is tried whether or not
        // a normal sequence leads to it. State and counts are set again each round because the
        // previous event may have changed them.
        e.lCurrentState = s;
        p->m_lComputeCount = 1;
        p->m_lAccessCount = 1;
        // The call gets the address of a copy, so p stays usable for the count checks even if the
        // callee changes the pointer it is given.
        CL_Profil* pOut = p;
        const Outcome& o = table[ev - 1][s];
        SCOPED_TRACE("event " + std::to_string(ev) + " state " + std::to_string(s));
        EXPECT_EQ(o.lResult, m_pContr->SetProfileState(static_cast<E_PROFILE_EVENT>(ev), lId, &pOut));
        EXPECT_EQ(o.lState == U ? s : o.lState, e.lCurrentState);
        EXPECT_EQ(1 + o.lDeltaC, p->m_lComputeCount);
        EXPECT_EQ(1 + o.lDeltaA, p->m_lAccessCount);
        EXPECT_EQ(lId, e.lProfileID);
      }
    }
    // The loop leaves state 6 and both counts at 1. The entry is made an idle, ready one again
    // before the remaining calls, which must not move it.
    e.lCurrentState = PROFILE_STATE_READY;
    p->m_lComputeCount = p->m_lAccessCount = 0;
    EXPECT_EQ(0, m_pContr->SetProfileState(PROFILE_EVENT_NONE, lId, nullptr));
    EXPECT_EQ(0, m_pContr->SetProfileState(static_cast<E_PROFILE_EVENT>(10), lId, nullptr));
    EXPECT_EQ(PROFILE_STATE_READY, e.lCurrentState);
    // Id 0, an index outside the table, another check value.
    for (int32_t lBad : {0, 0x0FA10001, static_cast<int32_t>(0xFFFF0001u), 0x5, lId + 1})
      EXPECT_EQ(-300, m_pContr->SetProfileState(PROFILE_EVENT_COMPUTE_BEGIN, lBad, &p)) << std::hex << lBad;
    EXPECT_EQ(-300, m_pContr->SetProfileState(PROFILE_EVENT_RESERVE, 0, nullptr));
    EXPECT_EQ(-300, m_pContr->SetProfileState(PROFILE_EVENT_LOADED, 0x0FA10001, nullptr));
    EXPECT_EQ(PROFILE_STATE_READY, e.lCurrentState);
  });
}

TEST_F(ProfilContrTest, IdsCarryIndexAndCheckValue) {
  InTask([&] {
    const int32_t lFirst = m_pContr->ProfilLoad(Name("poly5"), false);
    // Upper 16 bits: index plus one. Low 12 bits: a check value that goes up with each load. A
    // segment-only load also sets 0x1000, so the second id 0x00021002 reads as index 1,
    // segment-only, check value 2.
    EXPECT_EQ(0x00010001, lFirst);
    const int32_t lSeg = m_pContr->ProfilLoad(Name("poly5"), true);
    EXPECT_EQ(0x00021002, lSeg);
    EXPECT_EQ(24, Entry(lSeg).lProfileInstance->GetProfileType());
    // Setting the counter saves thousands of loads on the way to its wrap. 4094 is 0xFFE and is
    // still handed out; the next load gets 1, so no id here carries check value 0 or 0xFFF.
    m_pContr->m_lNextCheckValue = 4094;
    EXPECT_EQ(0x00030FFE, m_pContr->ProfilLoad(Name("poly5"), false));
    EXPECT_EQ(0x00040001, m_pContr->ProfilLoad(Name("poly5"), false));

    // The old id of a reused entry is stale.
    EXPECT_EQ(0, m_pContr->ProfilDelete(lFirst));
    const int32_t lReuse = m_pContr->ProfilLoad(Name("straight"), false);
    // The freed index 0 is used again, and the check value has wrapped to 1 and moved on to 2.
    // Only those low bits tell this id from the old 0x00010001, and they are what makes the calls
    // with lFirst below fail.
    EXPECT_EQ(0x00010002, lReuse);
    double dY = 0;
    EXPECT_EQ(-1, m_pContr->ProfilCompute(lFirst, 0.5, 0, 0, 1, 1, &dY));
    EXPECT_EQ(-1, m_pContr->ProfilDelete(lFirst));
    EXPECT_EQ(-1, m_pContr->ProfilSetLambda(lFirst, 0.5));
    EXPECT_EQ(0, m_pContr->ProfilCompute(lReuse, 0.5, 0, 0, 1, 1, &dY));
  });
}

TEST_F(ProfilContrTest, FreedIndexesComeBackLastFreedFirst) {
  InTask([&] {
    std::vector<int32_t> ids;
    for (int i = 0; i < 6; i++) ids.push_back(m_pContr->ProfilLoad(Name("simplsin"), false));
    EXPECT_EQ(0, m_pContr->ProfilDelete(ids[3]));
    EXPECT_EQ(0, m_pContr->ProfilDelete(ids[5]));
    EXPECT_EQ(4, m_pContr->m_lNumberOfUsedProfiles);
    // The six loads took indexes 0 to 5. Index 3 was freed first and 5 last, so the stack gives
    // back 5 and then 3.
    EXPECT_EQ(5, CL_ProfilContr::ProfilGetIndex(m_pContr->ProfilLoad(Name("simplsin"), false)));
    EXPECT_EQ(3, CL_ProfilContr::ProfilGetIndex(m_pContr->ProfilLoad(Name("simplsin"), false)));
    const int32_t lNext = m_pContr->m_lNextCheckValue;
    m_pContr->ProfilDeleteAllData();
    EXPECT_EQ(0, m_pContr->m_lInstanzZaehler);
    EXPECT_EQ(0, m_pContr->m_lNumberOfUsedProfiles);
    const int32_t lId = m_pContr->ProfilLoad(Name("simplsin"), false);
    EXPECT_EQ(0, CL_ProfilContr::ProfilGetIndex(lId));
    // Deleting everything resets the order of the indexes but not the check value counter. If the
    // counter restarted too, an id held from before could match a new profile at the same index.
    EXPECT_EQ(lNext, lId & 0xFFF);
  });
}

TEST_F(ProfilContrTest, FullTableRefusesTheNextLoadAndKeepsNoObject) {
  InTask([&] {
    for (int i = 0; i < CL_ProfilContr::m_lMaxNumberOfProfiles; i++)
      ASSERT_GT(m_pContr->ProfilLoad(Name("straight"), false), 0) << i;
    EXPECT_EQ(4000, m_pContr->m_lInstanzZaehler);
    // The count of objects must stay at 4000 as well as the count of used entries: a refused load
    // may not leave behind an object that no entry refers to.
    EXPECT_EQ(-2, m_pContr->ProfilLoad(Name("straight"), false));
    EXPECT_EQ(4000, m_pContr->m_lInstanzZaehler);
    EXPECT_EQ(4000, m_pContr->m_lNumberOfUsedProfiles);
  });
}

TEST_F(ProfilContrTest, NamesThatAreNoKeyWordAreFilesOnTheCard) {
  Put("CAM1.QVK", ProfilLineFile());
  Put("BAD.QVK", ProfilLineFile(std::string(62, 'H') + "\n"));
  std::string sNaN = ProfilLineFile();
  const double dNaN = std::numeric_limits<double>::quiet_NaN();
  // Eight bytes replace eight, so the file keeps its length and differs from the good one in a
  // single coefficient. The load refuses it with -6, where the file with the other header argument
  // gives -5.
  sNaN.replace(72 + 32, sizeof dNaN, reinterpret_cast<const char*>(&dNaN), sizeof dNaN);  // a0 of interval 1
  Put("NAN.QVK", sNaN);
  InTask([&] {
    // Key words are case-sensitive: "Straight" is taken as a file name, and the card has no such
    // file.
    EXPECT_EQ(-1, m_pContr->ProfilLoad(Name("Straight"), false));
    EXPECT_EQ(-1, m_pContr->ProfilLoad(Name("CAM1.QVK"), false));  // looks for CAM1.QVK.QVK
    const int32_t lId = m_pContr->ProfilLoad(Name("CAM1"), false);
    ASSERT_GT(lId, 0);
    EXPECT_STREQ("profile_user", Entry(lId).lProfileInstance->m_szProfilName);
    double dY = 0;
    EXPECT_EQ(0, m_pContr->ProfilCompute(lId, 30, 0, 0, 100, 10, &dY));
    // The file holds a straight line: (30 - 0) / 100 = 0.3 of the range, times the y scale 10,
    // gives 3.0.
    EXPECT_DOUBLE_EQ(3.0, dY);
    // A name with a device and path is opened as given. No CAM1.QVK.QVK exists yet, so success
    // here shows that no second extension was added.
    EXPECT_GT(m_pContr->ProfilLoad(Name("ide0:\\CAM1.QVK"), false), 0);
    EXPECT_EQ(2, m_pContr->m_lInstanzZaehler);
    EXPECT_EQ(-5, m_pContr->ProfilLoad(Name("BAD"), false));
    EXPECT_EQ(-6, m_pContr->ProfilLoad(Name("NAN"), false));
    // The two refused files took neither an object nor an index; both counts still show the two
    // good loads.
    EXPECT_EQ(2, m_pContr->m_lInstanzZaehler);
    EXPECT_EQ(2, m_pContr->m_lNumberOfUsedProfiles);
  });
  // With this file on the card, the bare name that failed above now loads, which shows that the
  // extension is appended even to a name that already ends in it.
  Put("CAM1.QVK.QVK", ProfilLineFile());
  InTask([&] { EXPECT_GT(m_pContr->ProfilLoad(Name("CAM1.QVK"), false), 0); });
}

TEST_F(ProfilContrTest, ComputeScalesTheLawAndRefusesWithoutTouchingY) {
  InTask([&] {
    const int32_t lId = m_pContr->ProfilLoad(Name("poly5"), false);
    double dY = -7;
    EXPECT_EQ(0, m_pContr->ProfilCompute(lId, 20, 10, 100, 20, 50, &dY));
    // y = y0 + ys * f((x - x0) / xs). Here (20 - 10) / 20 = 0.5, the law gives 0.5 at its middle,
    // and 100 + 50 * 0.5 = 125.
    EXPECT_DOUBLE_EQ(125.0, dY);
    dY = -7;
    // An x scale of 0 would mean dividing by zero. The refusal must still end the evaluation: the
    // state is back at ready and the count at 0, or the profile would look in use from then on.
    EXPECT_EQ(-2, m_pContr->ProfilCompute(lId, 20, 10, 100, 0, 50, &dY));
    EXPECT_EQ(-7, dY);
    EXPECT_EQ(PROFILE_STATE_READY, Entry(lId).lCurrentState);
    EXPECT_EQ(0, Entry(lId).lProfileInstance->m_lComputeCount);
    // Evaluations overlapping an access leave it accessed.
    Entry(lId).lCurrentState = PROFILE_STATE_ACCESSED;
    EXPECT_EQ(-2, m_pContr->ProfilCompute(lId, 20, 10, 100, 0, 50, &dY));
    EXPECT_EQ(PROFILE_STATE_ACCESSED, Entry(lId).lCurrentState);
    SetStateOfProfileElementeByIndex(0, PROFILE_STATE_DELETING);
    // An entry being deleted answers -30 to evaluations and shape changes alike, distinct from the
    // -1 for an id that names no profile.
    EXPECT_EQ(-30, m_pContr->ProfilCompute(lId, 20, 10, 100, 20, 50, &dY));
    EXPECT_EQ(-30, m_pContr->ProfilSetC(lId, 0.5));
    SetStateOfProfileElementeByIndex(0, PROFILE_STATE_READY);
    EXPECT_EQ(0, m_pContr->ProfilDelete(lId));
    EXPECT_EQ(-1, m_pContr->ProfilCompute(lId, 20, 10, 100, 20, 50, &dY));
    EXPECT_EQ(-1, m_pContr->ProfilCompute(0, 20, 10, 100, 20, 50, &dY));
    // dY was last set to -7 before the first refusal, so this one check covers all the refused
    // calls since.
    EXPECT_EQ(-7, dY);
  });
}

// An entry whose id matches but that holds no object is no profile: the
// cam must not take a y never written, and no change or deletion may
// report success.
TEST_F(ProfilContrTest, EntryWithoutObjectIsRefusedAsNoSuchId) {
  InTask([&] {
    const int32_t lId = m_pContr->ProfilLoad(Name("poly5"), false);
    CL_Profil* p = Entry(lId).lProfileInstance.get();
    // Takes the pointer out of the entry without destroying the object, which lives on through p.
    // It is put back at the end so that the table owns it again.
    Entry(lId).lProfileInstance.setRaw(0);
    double dY = -7, d = 0;
    EXPECT_EQ(-1, m_pContr->ProfilCompute(lId, 20, 10, 100, 20, 50, &dY));
    EXPECT_EQ(-7, dY);
    EXPECT_EQ(-1, m_pContr->ProfilSetC(lId, 0.5));
    EXPECT_EQ(-1, m_pContr->ProfilSetLambda(lId, 0.5));
    EXPECT_EQ(-1, m_pContr->ProfilSetKoeff(lId, 1, 2, 3, 4, 5));
    EXPECT_EQ(-1, m_pContr->ProfilSetParam(lId, 0, 0, &d, &d, &d, &d, &d, &d, &d));
    EXPECT_EQ(-1, m_pContr->SetMembers(lId, 1, &d, &d, &d, &d, &d));
    EXPECT_EQ(-1, m_pContr->ProfilDelete(lId));
    // The refused deletion may not be half done: id and state are as before.
    EXPECT_EQ(lId, Entry(lId).lProfileID);
    EXPECT_EQ(PROFILE_STATE_READY, Entry(lId).lCurrentState);
    Entry(lId).lProfileInstance.set(p);
  });
}

TEST_F(ProfilContrTest, ShapeChangesCheckTheirRanges) {
  struct Row {
    double d;
    int32_t lC, lLambda;
  };
  // C is accepted from 0.0001 to 1 and lambda from 0 to 1, both ends included, so 0.00005 and 0.0
  // separate the two checks. The 0.5 row has to stay last, since the curve value is compared with
  // 0.5 after the loop.
  const Row rows[] = {{0.00005, -2, 0}, {1.5, -2, -2}, {0.0001, 0, 0}, {1.0, 0, 0},
                      {0.0, -2, 0},     {-0.1, -2, -2}, {0.5, 0, 0}};
  InTask([&] {
    const int32_t lId = m_pContr->ProfilLoad(Name("modisin"), false);
    for (const Row& r : rows) {
      EXPECT_EQ(r.lC, m_pContr->ProfilSetC(lId, r.d)) << r.d;
      EXPECT_EQ(r.lLambda, m_pContr->ProfilSetLambda(lId, r.d)) << r.d;
    }
    // NaN compares false with any bound, so a test for "below the minimum or above the maximum"
    // would let it through. It has to be refused explicitly or by a test that demands being inside
    // the range.
    EXPECT_EQ(-2, m_pContr->ProfilSetC(lId, std::nan("")));
    EXPECT_EQ(-2, m_pContr->ProfilSetLambda(lId, std::nan("")));
    EXPECT_DOUBLE_EQ(0.5, Entry(lId).lProfileInstance->m_dCurve);
    const int32_t lPoly = m_pContr->ProfilLoad(Name("poly5"), false);
    EXPECT_EQ(-20, m_pContr->ProfilSetKoeff(lPoly, 1, 2, 3, 4, 5));
    EXPECT_EQ(PROFILE_STATE_READY, Entry(lPoly).lCurrentState);
    // poly5 takes no coefficients. The refused change must give its access back, otherwise the
    // entry would stay marked as in use.
    EXPECT_EQ(0, Entry(lPoly).lProfileInstance->m_lAccessCount);
  });
}

TEST_F(ProfilContrTest, DeletionWaitsFiftyTimesForAProfileInUse) {
  CL_ProfilContr::m_pfnSysClkRate = [] { return 4000; };
  InTask([&] {
    const int32_t lId = m_pContr->ProfilLoad(Name("poly5"), false);
    // No evaluation is really running, so nothing will end this state and the deletion has to use
    // up all its waits.
    Entry(lId).lCurrentState = PROFILE_STATE_COMPUTING;
    int32_t r = 1;
    // The job lives on this task's stack. That holds because this task takes job.sem before it
    // goes on, and the deleting task gives it last.
    struct Job {
      CL_ProfilContr* p;
      int32_t lId;
      int32_t* pr;
      SEM_ID sem;
      ULONG ulTicks;
    } job{m_pContr, lId, &r, semBCreate(SEM_Q_FIFO, SEM_EMPTY), 0};
    // Deletion needs a task of its own because this one has to advance the virtual clock while the
    // other waits. The unary plus turns the captureless lambda into a plain function pointer that
    // can be cast to FUNCPTR.
    taskSpawn("tDel", 120, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](Job* j) {
                const ULONG ulStart = tickGet();
                *j->pr = j->p->ProfilDeleteIEC(j->lId);
                j->ulTicks = tickGet() - ulStart;
                semGive(j->sem);
                return 0;
              }),
              reinterpret_cast<_Vx_usr_arg_t>(&job));
    while (semTake(job.sem, NO_WAIT) != OK) host::vclockAdvance(1);
    semDelete(job.sem);
    EXPECT_EQ(-30, r);
    // At 4000 ticks per second, 50 waits in 200 ticks are 4 ticks each, or 1 ms.
    EXPECT_EQ(200u, job.ulTicks);
    EXPECT_EQ(PROFILE_STATE_COMPUTING, Entry(lId).lCurrentState);
    EXPECT_EQ(lId, Entry(lId).lProfileID);

    // Not deletable: a segment-only profile, or bit 16; back to ready.
    const int32_t lSeg = m_pContr->ProfilLoad(Name("poly5"), true);
    EXPECT_EQ(-1, m_pContr->ProfilDelete(lSeg));
    EXPECT_EQ(PROFILE_STATE_READY, Entry(lSeg).lCurrentState);
    // The same profile goes away once the segment test is left out, so that test alone had kept
    // it.
    EXPECT_EQ(0, m_pContr->ProfilDelete_WithoutSegTest(lSeg));
    const int32_t lKept = m_pContr->ProfilLoad(Name("straight"), false);
    Entry(lKept).lProfileInstance->SetProfileNotDeletable();
    EXPECT_EQ(-1, m_pContr->ProfilDelete(lKept));
    EXPECT_EQ(PROFILE_STATE_READY, Entry(lKept).lCurrentState);
    EXPECT_EQ(lKept, Entry(lKept).lProfileID);
  });
}

// A profile whose destructor poisons it and wakes the cam stand-in of
// the motion cycle, which evaluates at once: it must never reach a
// profile being destroyed, and falls back to y0 when refused.
int s_lPoisonedEvaluations = 0;
// Created before the poisoned profiles and deleted after them, since their destructors give it.
SEM_ID s_semCam = nullptr;

class PoisonProfil : public CL_ProfilGerade {
 public:
  ~PoisonProfil() override {
    // The flag is set before the semaphore is given because the cam may run inside semGive. While
    // this body runs the object is still a PoisonProfil, so an evaluation reaching it would land
    // in the override below and be counted.
    m_bPoisoned = true;
    semGive(s_semCam);
  }
  int32_t Compute(double dX, double* pdY) override {
    if (m_bPoisoned) s_lPoisonedEvaluations++;
    return CL_ProfilGerade::Compute(dX, pdY);
  }
  bool m_bPoisoned = false;
};

// In the two-dimensional arrays the first index is the wake and the second the profile.
struct CamRun {
  int32_t alId[2];
  int32_t alResult[2][2];
  double adY[2][2];
  SEM_ID semDone;
};

int CamStandIn(CamRun* pRun) {
  // One wake for each destroyed profile. A binary semaphore does not count, so two gives before a
  // take would merge into one; the loop relies on the cam running between the two destructors.
  for (int lWake = 0; lWake < 2; lWake++) {
    semTake(s_semCam, WAIT_FOREVER);
    for (int i = 0; i < 2; i++) {
      double dY = 0;
      pRun->alResult[lWake][i] = g_pProfilContr->ProfilCompute(pRun->alId[i], 0.5, 0, 0, 1, 100, &dY);
      pRun->adY[lWake][i] = pRun->alResult[lWake][i] == 0 ? dY : -1.0;  // y0 of the cam: -1
    }
  }
  semGive(pRun->semDone);
  return 0;
}

TEST_F(ProfilContrTest, DeletingAllClearsEachEntryBeforeItsObjectGoes) {
  InTask([&] {
    s_semCam = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    s_lPoisonedEvaluations = 0;
    CamRun run{};
    run.alId[0] = m_pContr->AddObjekt(new PoisonProfil(), false);
    run.alId[1] = m_pContr->AddObjekt(new PoisonProfil(), false);
    run.semDone = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    // The lower number is the higher priority in VxWorks. At 20 the cam is meant to preempt the
    // deleting task as soon as a destructor wakes it.
    taskSpawn("tCam", 20, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(CamStandIn),
              reinterpret_cast<_Vx_usr_arg_t>(&run));
    m_pContr->ProfilDeleteAllData();
    // Taking without waiting shows that both wakes were finished by the time ProfilDeleteAllData
    // returned.
    ASSERT_EQ(OK, semTake(run.semDone, NO_WAIT));
    EXPECT_EQ(0, s_lPoisonedEvaluations);
    // The last index goes first: the other profile still evaluates.
    EXPECT_EQ(0, run.alResult[0][0]);
    // First wake, inside the destructor of index 1: index 0 is still whole, and its straight line
    // gives 0.5 * 100 = 50. Index 1 already answers -1 because its entry was cleared first. At the
    // second wake both are gone.
    EXPECT_DOUBLE_EQ(50.0, run.adY[0][0]);
    EXPECT_EQ(-1, run.alResult[0][1]);
    EXPECT_EQ(-1, run.alResult[1][0]);
    EXPECT_EQ(-1, run.alResult[1][1]);
    EXPECT_EQ(0, m_pContr->m_lInstanzZaehler);
    semDelete(run.semDone);
    semDelete(s_semCam);
  });
}

TEST_F(ProfilContrTest, ParametersShowTheFirstEntries) {
  InTask([&] {
    EXPECT_STREQ("PROFIL", m_pContr->GibTypName());
    const int32_t lId = m_pContr->ProfilLoad(Name("poly5"), false);
    // The number in brackets is hexadecimal: 1F is 31, and 334 - 31 puts entry 0 of the states at
    // 303.
    EXPECT_EQ(334u, m_pContr->GetParLogAdrByName("StateArray[1F]").ulParameterId);
    EXPECT_EQ(403u, m_pContr->GetParLogAdrByName("ProfileIDArray[0]").ulParameterId);
    EXPECT_EQ(302u, m_pContr->GetParLogAdrByName("NumberOfUsedProfiles").ulParameterId);
    EXPECT_EQ(100u, m_pContr->GetParLogAdrByName("StackArray[63]").ulParameterId);
    int32_t l = 0;
    ASSERT_EQ(0, m_pContr->LesePar(CL_ProfilContr::kLogAdr | 201, &l));
    // The parameter shows the object's address as a 32-bit number, so the expected pointer is
    // narrowed the same way.
    EXPECT_EQ(static_cast<int32_t>(reinterpret_cast<uintptr_t>(Entry(lId).lProfileInstance.get())), l);
    ASSERT_EQ(0, m_pContr->LesePar(CL_ProfilContr::kLogAdr | 403, &l));
    EXPECT_EQ(lId, l);
    ASSERT_EQ(0, m_pContr->LesePar(CL_ProfilContr::kLogAdr | 2, &l));
    EXPECT_EQ(1, l);
    ASSERT_EQ(0, m_pContr->LesePar(CL_ProfilContr::kLogAdr | 301, &l));
    EXPECT_EQ(1, l);
    EXPECT_NE(0, m_pContr->SchreibPar(CL_ProfilContr::kLogAdr | 303, &l));
  });
}

TEST_F(ProfilContrTest, ShellDumpsAndAddresses) {
  InTask([&] {
    const int32_t lId = m_pContr->ProfilLoad(Name("poly5"), false);
    m_pContr->ProfilLoad(Name("straight"), false);
    // Only output is collected here; the texts are compared after the capture has ended, so that
    // failure messages are not swallowed by it.
    testing::internal::CaptureStdout();
    ProfilContrShowAll();
    EXPECT_EQ(0, ProfilContrShow(lId));
    EXPECT_EQ(0, m_pContr->ProfilDelete(lId));
    EXPECT_EQ(-2, ProfilContrShow(lId));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("*****Tabellen der Profile werden ausgegeben*****\n")) << out;
    EXPECT_NE(std::string::npos, out.find("Name=poly5\n")) << out;
    EXPECT_NE(std::string::npos, out.find("Name=straight\n")) << out;
    char acStale[40];
    snprintf(acStale, sizeof acStale, "invalid ProfilId = 0x%X", static_cast<unsigned>(lId));
    EXPECT_NE(std::string::npos, out.find(acStale)) << out;
    // 4000 is the first index past the table and -1 the one before it; both answer 0 instead of an
    // address.
    EXPECT_EQ(0, GetAddrOfProfileElementByIndex(4000));
    EXPECT_EQ(0, GetAddrOfProfileElementByIndex(-1));
    EXPECT_EQ(static_cast<int>(reinterpret_cast<uintptr_t>(&m_pContr->m_pProfileTable[1])),
              GetAddrOfProfileElementByIndex(1));
    // Turning the int back into a pointer works only where the address fits in 32 bits.
    EXPECT_STREQ("straight", reinterpret_cast<const char*>(static_cast<uintptr_t>(GetAddrOfProfileNameByIndex(1))));
    // Index 0 lost its object with the deletion above, so there is no name to point to.
    EXPECT_EQ(0, GetAddrOfProfileNameByIndex(0));
    EXPECT_EQ(0, SetStateOfProfileElementeByIndex(4000, 3));
  });
}

// A plain TEST without the fixture, so no table is made for it. The shell functions then answer -1
// and the Iec wrappers -90, which keeps a missing table apart from a bad id.
TEST(ProfilContrWithoutTable, ShellAndWrappersAnswerWithoutTable) {
  host::runInTaskFn([] {
    ASSERT_EQ(nullptr, g_pProfilContr);
    EXPECT_EQ(-1, GetAddrOfProfileElementByIndex(0));
    EXPECT_EQ(-1, GetAddrOfProfileNameByIndex(0));
    EXPECT_EQ(-1, SetStateOfProfileElementeByIndex(0, 0));
    double d = 0;
    EXPECT_EQ(-90, CL_ProfilContr::IecProfilSetC(0x10001, 0.5));
    EXPECT_EQ(-90, CL_ProfilContr::IecProfilSetParam(0x10001, 0, 0, &d, &d, &d, &d, &d, &d, &d));
    EXPECT_EQ(-90, CL_ProfilContr::IecProfilCompute(0x10001, 0, 0, 0, 1, 1, &d));
  });
}

}  // namespace
